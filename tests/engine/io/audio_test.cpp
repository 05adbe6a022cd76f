/*
 * Checks how port writes become sound output, in three stages: render_notes turns a log into 8-bit
 * samples, the queue functions line up clips and relative tones, and fill_output plays the queue
 * through a high pass and a low pass filter into floats. The stages share the queue's level, which
 * is held when no clip plays, and its position within the front clip. Whatever removes the front
 * clip must also restart the position. The last test covers the shared wrapper, which goes silent
 * after a holder throws.
 */
#include "engine/io/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

namespace audio = engine::audio;
using audio::PortWrite;
using engine::Bytes;

// Writing 255 to port 0x42 takes one sample of the current level. The cases fit a speaker level
// taken from bit 1 of port 0x61: 2 and 3 give 255, while 0 and 77 (binary 1001101) give 0.
TEST(RenderNotes, LevelChangesAndTimerWrites) {
    struct Case {
        const char* what;
        std::vector<PortWrite> log;
        std::uint16_t data_port;
        Bytes samples;
        std::uint8_t final_level;
    };
    // The first two logs differ only in the closing write to 0x43. Without it the fall to 0
    // overwrites the second sample; with it both samples stay 255 and the 0 shows only in
    // final_level.
    const std::vector<Case> cases = {
        {"last change replaces the last sample",
         {{0x61, 2}, {0x42, 255}, {0x42, 255}, {0x61, 0}},
         0,
         {255, 0},
         0},
        {"a timer write after the change keeps it",
         {{0x61, 2}, {0x42, 255}, {0x42, 255}, {0x61, 0}, {0x43, 0xB6}},
         0,
         {255, 255},
         0},
        {"timer data other than 255 adds nothing", {{0x61, 3}, {0x42, 254}, {0x42, 0}}, 0, {}, 255},
        {"device port sets the level",
         {{0x378, 90}, {0x43, 0}, {0x42, 255}, {0x378, 17}},
         0x378,
         {17},
         17},
        {"a device port that is the speaker port is the speaker",
         {{0x61, 77}, {0x42, 255}},
         0x61,
         {0},
         0},
        {"other ports are ignored",
         {{0x61, 2}, {0x42, 255}, {0x20, 0x20}, {0x300, 9}},
         0x378,
         {255},
         255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto notes = audio::render_notes(c.log, c.data_port);
        EXPECT_EQ(notes.samples, c.samples);
        EXPECT_EQ(notes.final_level, c.final_level);
    }
}

TEST(SoundQueue, SixtyFifthEffectDropsTheOldest) {
    audio::SoundQueue q(48000);
    // Clip i holds the single sample i, so the front clip's sample tells how many clips were
    // dropped.
    for (std::uint8_t i = 0; i < 64; ++i) audio::queue_clip(q, 8000, Bytes{i}, i);
    q.position = 12345;
    audio::queue_clip(q, 8000, Bytes{}, 0);  // nothing to play
    audio::queue_clip(q, 0, Bytes{1}, 0);    // no rate
    EXPECT_EQ(q.clips.size(), 64u);
    EXPECT_EQ(q.position, 12345u);

    // The 65th clip pushes out clip 0. The position belonged to that clip and goes back to 0, or
    // clip 1 would start part-way through.
    audio::queue_clip(q, 8000, Bytes{200}, 200);
    ASSERT_EQ(q.clips.size(), 64u);
    EXPECT_EQ(q.position, 0u);
    EXPECT_EQ(q.clips.front().samples, Bytes{1});
    EXPECT_EQ(q.clips.back().samples, Bytes{200});
    EXPECT_EQ(q.clips.back().relative, 0);
}

TEST(SoundQueue, MenuToneMovesAwayFromTheRestingLevel) {
    audio::SoundQueue high(48000);
    high.level = 200;
    // With nothing queued the base is the resting level. From a high base the samples are
    // subtracted: 200 - 80 = 120, while 200 - 250 stops at 0 instead of wrapping.
    audio::queue_clip_relative(high, 16000, Bytes{80, 250});
    ASSERT_EQ(high.clips.size(), 1u);
    EXPECT_EQ(high.clips[0].samples, (Bytes{120, 0}));
    EXPECT_EQ(high.clips[0].end_level, 200);
    EXPECT_EQ(high.clips[0].relative, 1);

    audio::SoundQueue low(48000);
    low.level = 40;
    audio::queue_clip(low, 8000, Bytes{1, 2}, 40);  // the base is the last clip's end level
    // From a low base the samples are added: 40 + 250 stops at 255, and 40 + 10 = 50.
    audio::queue_clip_relative(low, 16000, Bytes{250, 10});
    EXPECT_EQ(low.clips.back().samples, (Bytes{255, 50}));
}

TEST(SoundQueue, NewToneReplacesPendingTonesOnly) {
    audio::SoundQueue q(48000);
    audio::queue_clip_relative(q, 16000, Bytes{5});  // plays at the front
    audio::queue_clip(q, 8000, Bytes{9}, 255);
    q.position = 777;

    audio::queue_clip_relative(q, 16000, Bytes{7});
    ASSERT_EQ(q.clips.size(), 2u);
    EXPECT_EQ(q.position, 0u);  // the playing tone was cancelled
    EXPECT_EQ(q.clips[0].samples, Bytes{9});
    EXPECT_EQ(q.clips[1].samples, Bytes{248});  // 255 - 7
    EXPECT_EQ(q.clips[1].relative, 1);

    // A tone still waiting behind an effect goes without touching the effect's position.
    q.position = 555;
    audio::queue_clip_relative(q, 16000, Bytes{3});
    ASSERT_EQ(q.clips.size(), 2u);
    EXPECT_EQ(q.position, 555u);
    EXPECT_EQ(q.clips[1].samples, Bytes{252});

    // A tone without a rate or samples is turned away before pending tones are cancelled, so the
    // 252 tone stays queued.
    audio::queue_clip_relative(q, 0, Bytes{1});
    audio::queue_clip_relative(q, 16000, Bytes{});
    EXPECT_EQ(q.clips.size(), 2u);
    EXPECT_EQ(q.clips[1].samples, Bytes{252});
}

TEST(FillOutput, ClipSamplesAreHeldAtTheClipsRate) {
    audio::SoundQueue q(48000);
    audio::queue_clip(q, 8000, Bytes{10, 20, 30, 40}, 99);
    std::vector<float> out(24);
    audio::fill_output(q, out);
    // The position grows by the clip's rate with each output sample, and position / 48000 is the
    // sample index. After 24 outputs it is 192000, index 4, one past the end; the clip is removed
    // only when the next output sample is wanted.
    ASSERT_EQ(q.clips.size(), 1u);  // 4 samples x 6 output samples each
    EXPECT_EQ(q.position, 24u * 8000u);

    std::vector<float> one(1);
    audio::fill_output(q, one);
    EXPECT_TRUE(q.clips.empty());
    EXPECT_EQ(q.level, 99);
}

TEST(FillOutput, FollowingClipStartsInTheSameSample) {
    audio::SoundQueue q(8000);
    audio::queue_clip(q, 8000, Bytes{1}, 7);
    q.clips.push_back(audio::Clip{{}, 8000, 0, 8});  // an empty clip is finished at once
    audio::queue_clip(q, 8000, Bytes{2, 3}, 9);
    std::vector<float> out(2);
    // The first output plays 1. The second finds that clip finished, passes over the empty one and
    // plays 2. The level is therefore 8, from the last clip that finished, and not 9.
    audio::fill_output(q, out);
    ASSERT_EQ(q.clips.size(), 1u);
    EXPECT_EQ(q.clips.front().samples, (Bytes{2, 3}));
    EXPECT_EQ(q.position, 8000u);  // its sample 0 was taken
    EXPECT_EQ(q.level, 8);
}

TEST(FillOutput, FilterSmoothsAStepAndSettlesToSilence) {
    audio::SoundQueue q(48000);
    q.level = 255;
    std::vector<float> out(48000);
    audio::fill_output(q, out);
    // x = 127/128; high pass 0.9921875, low pass 0.29765625, then one more step.
    EXPECT_FLOAT_EQ(out[0], 0.148828125f);
    EXPECT_FLOAT_EQ(out[1], (0.29765625f + (0.9921875f * 0.995f - 0.29765625f) * 0.3f) * 0.5f);
    // A constant level adds no new difference to the high pass, so its state shrinks by 0.995 per
    // sample and the output fades although the level stays 255.
    EXPECT_LT(std::abs(out.back()), 1e-3f);

    audio::SoundQueue middle(48000);
    middle.level = 128;
    audio::fill_output(middle, out);
    for (float s : out) ASSERT_EQ(s, 0.0f);
}

// The filter run sample by sample as written, whatever its state: the model the output has to
// match bit for bit, however the buffers are cut.
struct FilterModel {
    std::uint8_t level = 0;
    float last_input = 0, high_pass = 0, low_pass = 0;
    // The order matters: the high pass needs last_input from the step before, and the low pass
    // needs the high pass value just computed.
    float step(std::uint8_t v) {
        const float x = (static_cast<float>(v) - 128.0f) / 128.0f;
        high_pass = high_pass * 0.995f + (x - last_input);
        low_pass = low_pass + (high_pass - low_pass) * 0.3f;
        last_input = x;
        return std::clamp(low_pass * 0.5f, -1.0f, 1.0f);
    }
};

TEST(FillOutput, SettledSilenceMatchesTheFilterBitForBit) {
    struct Case {
        const char* what;
        std::uint8_t level;
        float high_pass, low_pass;
    };
    // The last two cases start from subnormal floats. Under IEEE rounding, 0.995 times about 100
    // of the smallest steps rounds back to the same value, so a remainder can stall above zero and
    // a shortcut for silence has to keep it.
    const std::vector<Case> cases = {
        {"a step up settles", 255, 0, 0},
        {"a step down settles", 0, 0, 0},
        {"the middle level is silent from the start", 128, 0, 0},
        {"a tiny remainder in the smoother", 128, 0, 1e-40f},
        {"negative remainders", 60, -1e-42f, -3e-39f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        audio::SoundQueue q(48000);
        q.level = c.level;
        q.last_input = (static_cast<float>(c.level) - 128.0f) / 128.0f;
        q.high_pass = c.high_pass;
        q.low_pass = c.low_pass;
        FilterModel m{c.level, q.last_input, c.high_pass, c.low_pass};
        std::vector<float> out, want;
        // Buffers of uneven sizes, long enough for the filter to settle, then a clip that
        // starts in the middle of one.
        for (std::size_t n : {1u, 511u, 4096u, 30000u, 77u, 40000u, 1024u}) {
            std::vector<float> part(n);
            audio::fill_output(q, part);
            out.insert(out.end(), part.begin(), part.end());
            for (std::size_t i = 0; i < n; ++i) want.push_back(m.step(m.level));
        }
        audio::queue_clip(q, 16000, Bytes{255, 0, 255}, 90);
        std::vector<float> part(700);
        audio::fill_output(q, part);
        out.insert(out.end(), part.begin(), part.end());
        // At 16000 into 48000 each clip sample lasts three outputs, so the clip covers the first 9
        // and its end level 90 the rest.
        for (std::uint8_t v : {255, 0, 255})
            for (int r = 0; r < 3; ++r) want.push_back(m.step(v));
        m.level = 90;
        for (std::size_t i = 9; i < part.size(); ++i) want.push_back(m.step(m.level));
        ASSERT_EQ(out.size(), want.size());
        // Comparing bytes tells -0.0 from 0.0, which a float comparison would treat as equal.
        EXPECT_EQ(std::memcmp(out.data(), want.data(), out.size() * sizeof(float)), 0);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(q.low_pass),
                  std::bit_cast<std::uint32_t>(m.low_pass));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(q.high_pass),
                  std::bit_cast<std::uint32_t>(m.high_pass));
    }
}

TEST(FillOutput, OutputStaysInRange) {
    audio::SoundQueue q(44100);
    Bytes square(4000);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 2) % 2 ? 255 : 0;
    // Each sample is held for two outputs, so the 8 clips last 64000 outputs and the full swing
    // covers the whole buffer of 44100.
    for (int k = 0; k < 8; ++k) audio::queue_clip(q, 22050, square, 255);
    std::vector<float> out(44100);

    audio::fill_output(q, out);
    for (float s : out) {
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
}

TEST(SharedSoundQueue, HolderThatThrowsSilencesTheOutput) {
    audio::SharedSoundQueue shared(48000);
    EXPECT_TRUE(shared.with([](audio::SoundQueue& q) { q.level = 255; }));
    EXPECT_THROW(shared.with([](audio::SoundQueue&) { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_TRUE(shared.failed());

    bool ran = false;
    EXPECT_FALSE(shared.with([&](audio::SoundQueue&) { ran = true; }));
    EXPECT_FALSE(ran);
    // The buffer starts at 0.5 so that a render that wrote nothing would show, and the level of
    // 255 set above would be heard if the queue were still played.
    std::vector<float> out(16, 0.5f);
    shared.render(out);
    for (float s : out) EXPECT_EQ(s, 0.0f);
}

}  // namespace
