/*
 * Checks how sound samples become port writes and how a numbered sound reaches the host. The
 * decoder tests call decode, which collects the port log, and compare it with a sequence built by
 * join from the start writes, the sample writes and the end writes. Order matters as much as the
 * values in that comparison. The DigitizedSound tests go one level up: sound_image lays out the
 * cells for sound 0, and the result is read from the host's sound list and the length cell at
 * 0x4B16.
 */
#include "ks1/ground/walk/sound.h"

#include <gtest/gtest.h>

#include <vector>

#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;
using engine::audio::PortWrite;
using Writes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;

// Keeps port and value in log order, so that a whole playback can be compared with a literal list.
Writes pairs(const std::vector<PortWrite>& log) {
    Writes out;
    for (const PortWrite& w : log) out.emplace_back(w.port, w.value);
    return out;
}

// The start and end writes for speaker state s (no parallel port).
Writes start(std::uint8_t s) {
    // Port 61h gets the old speaker value with bit 0 set, which opens the gate of timer channel 2.
    // For 0x20 that is 0x21.
    return {{0x43, 0x98}, {0x61, s | 1}, {0x42, 0}};
}
Writes end(std::uint8_t s) {
    // Flips bit 4 of the speaker value, so 0x20 gives 0x30, then puts channel 2 back to square
    // wave with the divisor 0x04D0, low byte first.
    return {{0x61, s ^ 0x10}, {0x43, 0xB6}, {0x42, 0xD0}, {0x42, 0x04}};
}
Writes join(std::initializer_list<Writes> parts) {
    Writes out;
    for (const Writes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Playback {
    int result = 0;
    Writes writes;
    std::uint8_t speaker = 0;
};

// Plays the whole buffer. A rate of 0 leaves the choice to the file's header, and device picks the
// output: 0 a port from the table at 0x5592, 5 a parallel port, 8 the speaker.
Playback decode(GroundGame& game, const Bytes& samples, std::uint16_t rate, std::uint16_t device,
                std::uint8_t delta = 0, std::uint8_t stop = 0, std::uint8_t speaker = 0x20) {
    std::vector<PortWrite> log;
    Playback r;
    // The decoder takes this by reference, so it has to hold the starting value before the call
    // and holds the final one after it.
    r.speaker = speaker;
    r.result = walk::decode_speaker_samples(game.memory, samples,
                                            static_cast<std::uint32_t>(samples.size()), rate,
                                            device, delta, stop, r.speaker, log);
    r.writes = pairs(log);
    return r;
}

// Device 0 on port 220h.
GroundGame device_game() {
    return ground_test::make_game(kit::DsImage().word(0x5592, 0x220).image());
}

// The refusal comes before the set-up write to 0x21E that other device playbacks begin with. The
// counter at 0x55A0 has already been set to 10 - 1 = 9.
TEST(SpeakerSamples, RateOfAFullByteEmitsNothing) {
    GroundGame game = device_game();
    const Playback r = decode(game, Bytes(10, 1), 256, 0);
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.writes.empty());
    EXPECT_EQ(state::peek_ds(game, 0x55A0, 4), 9u);
}

TEST(SpeakerSamples, ATwoByteSoundPlaysOneSampleOnTheDevice) {
    GroundGame game = device_game();
    const Playback r = decode(game, Bytes{0x91, 0x33}, 100, 0);
    EXPECT_EQ(r.result, 0);
    // The set-up write goes two ports below the device. The sample then takes two writes, 0xFF to
    // the timer and the level to the device port. The last byte, 0x33, is not played.
    EXPECT_EQ(r.writes,
              join({{{0x21E, 0x20}}, start(0x20), {{0x42, 0xFF}, {0x220, 0x91}}, end(0x20)}));
    EXPECT_EQ(state::peek_ds(game, 0x559A, 2), 0x220u);
    EXPECT_EQ(state::peek_ds(game, 0x558B, 1), 100u);
    // The counter starts at 2 - 1 = 1 and drops before each sample, so a playback that runs to its
    // end leaves -1.
    EXPECT_EQ(state::peek_ds(game, 0x55A0, 4), 0xFFFFFFFFu);
}

TEST(SpeakerSamples, HeaderFiles) {
    kit::DsImage ds;
    // The seven letters in the data segment are what the start of a file is compared with to
    // recognize a header.
    ds.word(0x5592, 0x220).bytes(0x536E, Bytes{'C', 'r', 'e', 'a', 't', 'i', 'v'});
    Bytes file = {'C', 'r', 'e', 'a', 't', 'i', 'v', 0, 7, 0x90};
    file.resize(18, 0x40);
    {
        // Byte 8 is not 8: nothing plays after the device set-up.
        GroundGame game = ground_test::make_game(ds.image());
        const Playback r = decode(game, file, 0, 0);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.writes, (Writes{{0x21E, 0x20}}));
        // The caller passed rate 0, so byte 9 of the header is used. It is stored even though the
        // file is then refused.
        EXPECT_EQ(state::peek_ds(game, 0x558B, 1), 0x90u);  // the file's own rate
    }
    // With 8 in this place the header is accepted. Of the 18 bytes, 16 are header, which leaves
    // two samples, and one of them is played.
    file[8] = 8;
    file[16] = 0x77;
    {
        // The samples start at byte 16; the last byte is not played.
        GroundGame game = ground_test::make_game(ds.image());
        const Playback r = decode(game, file, 0, 0);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.writes,
                  join({{{0x21E, 0x20}}, start(0x20), {{0x42, 0xFF}, {0x220, 0x77}}, end(0x20)}));
    }
}

TEST(SpeakerSamples, DeltaModeOnDeviceAndSpeaker) {
    {
        // Two equal samples: level 128 twice on a device.
        GroundGame game = device_game();
        // Cell 0x558A holds the previous sample. Seeding it with the first sample's value makes
        // the first difference 0.
        game.memory.ds[0x558A] = 0x50;
        const Playback r = decode(game, Bytes{0x50, 0x50, 0}, 10, 0, 1);
        EXPECT_EQ(r.writes, join({{{0x21E, 0x20}},
                                  start(0x20),
                                  {{0x42, 0xFF}, {0x220, 128}, {0x42, 0xFF}, {0x220, 128}},
                                  end(0x20)}));
    }
    {
        // On the speaker (device 8, always delta): equal samples write nothing; a fall of more
        // than 63 toggles bit 4 and pulses with bit 1 set, a rise with it clear; a small step
        // outside 125..131 pulses too.
        GroundGame game = ground_test::make_game();
        game.memory.ds[0x558A] = 0x50;
        // A pulse is two writes to port 61h, the second with bit 0 set. Bit 4 changes with each
        // pulse, from 0x20 to 0x30, 0x20 and 0x30. The last step, from 0x60 to 0x5E, is small but
        // gives level 132, just above the quiet band.
        const Playback r = decode(game, Bytes{0x50, 0x10, 0x60, 0x5E, 0}, 10, 8, 0, 0, 0x20);
        const Writes want = join({start(0x20),
                                  {{0x42, 0xFF}},
                                  {{0x42, 0xFF}, {0x61, 0x30}, {0x61, 0x31}},  // 0x50 - 0x10 > 63
                                  {{0x42, 0xFF}, {0x61, 0x22}, {0x61, 0x23}},  // 0x10 - 0x60 < -63
                                  {{0x42, 0xFF}, {0x61, 0x30}, {0x61, 0x31}},  // y = 132: high
                                  end(0x20)});
        EXPECT_EQ(r.writes, want);
        EXPECT_EQ(r.speaker, 0x30);
        // Both cells end with the last sample played, 0x5E, and not with the unplayed 0 after it.
        EXPECT_EQ(state::peek_ds(game, 0x558A, 1), 0x5Eu);
        EXPECT_EQ(state::peek_ds(game, 0x5589, 1), 0x5Eu);
    }
}

TEST(SpeakerSamples, StopFlagAndParallelPort) {
    {
        GroundGame game = device_game();
        // The stop flag is set from the start, so no sample is written, but the end writes still
        // follow. The counter goes from 5 to 4 before the flag ends the loop.
        const Playback r = decode(game, Bytes(6, 9), 10, 0, 0, 1);
        EXPECT_EQ(r.writes, join({{{0x21E, 0x20}}, start(0x20), end(0x20)}));
        EXPECT_EQ(state::peek_ds(game, 0x55A0, 4), 4u);  // count - 1
    }
    {
        // Device 5: the second parallel port of the BIOS table.
        GroundGame game = ground_test::make_game();
        // The BIOS keeps its parallel port addresses as words from 0x408, so the second one is at
        // 0x40A. It is set to 0x378 here, low byte first; the control port lies two above it, at
        // 0x37A.
        game.memory.segments[0x0000] = Bytes(0x500, 0);
        game.memory.segments[0x0000][0x40A] = 0x78;
        game.memory.segments[0x0000][0x40B] = 0x03;
        const Playback r = decode(game, Bytes{0x44, 0}, 10, 5);
        EXPECT_EQ(r.writes, join({{{0x37A, 4}},
                                  start(0x20),
                                  {{0x42, 0xFF}, {0x378, 0x44}},
                                  end(0x20),
                                  {{0x37A, 0x0C}}}));
    }
}

// Sound 0: 20 bytes at 0x9400:0000, 11,025 Hz, on device 0 (port 220h).
kit::DsImage sound_image() {
    // Sets both sound switches on and gives sound 0 its length, sample pointer and rate. Later
    // tests change one of these cells at a time.
    kit::DsImage ds;
    ds.byte(0x6B68, 1).byte(0x6D0B, 1).word(0x4A98, 1).word(0x5592, 0x220);
    ds.dword(0x6F00, 20).far_ptr(0x6F4C, 0, 0x9400).word(0x4A9E, 11025);
    return ds;
}

TEST(DigitizedSound, PlaysThroughTheHostWithItsLength) {
    GroundGame game = ground_test::make_game(sound_image().image());
    Bytes samples(20, 0x80);
    // One sample that differs from the rest shows that the levels reach the host in place, without
    // a shift.
    samples[3] = 0x20;
    game.memory.segments[0x9400] = samples;
    walk::play_digitized_sound(game, 0);
    // 20 x 182 / 11025 is about 0.33, so rounding down would give a length of 0.
    EXPECT_EQ(state::peek_ds(game, 0x4B16, 2), 1u);  // ceil(20 x 182 / 11025)
    const auto& sounds = ground_test::host_of(game).sounds;
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].number, 0u);
    // The timer runs at 1,193,182 Hz. Divided by 11,025 that gives 108, and 1,193,182 / 108 is
    // about 11,048, the rate that can really be played.
    EXPECT_EQ(sounds[0].rate, 11048u);  // divisor 108
    EXPECT_EQ(state::peek_ds(game, 0x558B, 1), 256u - 108u);
    // One level fewer than the 20 bytes, since the last byte is not played.
    ASSERT_EQ(sounds[0].levels.size(), 19u);
    EXPECT_EQ(sounds[0].levels[3], 0x20);
    EXPECT_EQ(sounds[0].levels[4], 0x80);
}

TEST(DigitizedSound, ASoundThatCannotPlayLeavesNoLength) {
    struct Case {
        const char* what;
        std::uint16_t n;
        void (*setup)(kit::DsImage&);
        std::uint16_t want_time;
    };
    const Case cases[] = {
        {"number 19", 19, [](kit::DsImage&) {}, 0},
        {"not loaded", 1,
         [](kit::DsImage& ds) {
             // Sound 1 gets its own length, pointer and rate, 4, 4 and 6 bytes after those of
             // sound 0, so that none of these is what keeps it from playing.
             ds.dword(0x6F04, 20).far_ptr(0x6F50, 0, 0x9400).word(0x4AA4, 11025);
         },
         0},
        {"too short", 0, [](kit::DsImage& ds) { ds.dword(0x6F00, 15); }, 0},
        {"no samples", 0, [](kit::DsImage& ds) { ds.far_ptr(0x6F4C, 0, 0); }, 0},
        {"no rate", 0, [](kit::DsImage& ds) { ds.word(0x4A9E, 0); }, 0},
        {"sounds off", 0, [](kit::DsImage& ds) { ds.byte(0x6B68, 0); }, 77},
        {"setting off", 0, [](kit::DsImage& ds) { ds.byte(0x6D0B, 0); }, 77},
    };
    for (const Case& c : cases) {
        kit::DsImage ds = sound_image();
        // The old length of 77 tells two kinds of refusal apart: with a switch off the cell is
        // left alone, while a sound that fails a later check has it cleared to 0.
        ds.word(0x4B16, 77);
        // Runs after the valid set-up, so that each case spoils a sound that would otherwise play.
        c.setup(ds);
        GroundGame game = ground_test::make_game(ds.image());
        game.memory.segments[0x9400] = Bytes(20, 0x80);
        walk::WalkCall call = walk::top_level(game);
        walk::call_routine_wide(call, "sound", {c.n});
        EXPECT_EQ(state::peek_ds(game, 0x4B16, 2), c.want_time) << c.what;
        EXPECT_TRUE(ground_test::host_of(game).sounds.empty()) << c.what;
    }
}

}  // namespace
