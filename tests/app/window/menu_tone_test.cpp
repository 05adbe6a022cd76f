#include "app/window/menu_tone.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/window/host.h"
#include "app/window/tones.h"
#include "engine/core/fnv.h"
#include "engine/io/audio.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace {

namespace audio = engine::audio;
namespace fs = std::filesystem;
using app::setup::menu_tone;
using std::chrono::milliseconds;

struct Note {
    double frequency, decay;
    std::size_t size;
};

std::vector<Note> notes(std::uint8_t variant) {
    if (variant == 0) return {{1047, 12, 1120}, {1397, 14, 1280}};
    if (variant == 1) return {{880, 12, 1120}, {659, 14, 1280}};
    return {{1319, 12, 2400}};
}

// The same envelope and sine in double precision: the float synthesis stays within 1 of it.
std::vector<double> double_tone(std::uint8_t variant) {
    std::vector<double> out;
    for (const Note& n : notes(variant)) {
        for (std::size_t i = 0; i < n.size; ++i) {
            const double t = static_cast<double>(i) / 16000.0;
            const double v = (std::sin(2 * M_PI * n.frequency * t) + 1) * 120 *
                             std::exp(-n.decay * t) * std::min(t / 0.004, 1.0);
            out.push_back(std::clamp(std::round(v), 0.0, 240.0));
        }
    }
    return out;
}

TEST(MenuToneSynthesis, VariantsOffAndSegments) {
    struct Case {
        std::uint8_t variant;
        std::vector<std::size_t> starts;  // the first sample of each note
    };
    const engine::Bytes single = menu_tone(false, 2);
    for (const Case& c :
         std::vector<Case>{{0, {0, 1120}}, {1, {0, 1120}}, {2, {0}}, {3, {0}}, {255, {0}}}) {
        const engine::Bytes tone = menu_tone(false, c.variant);
        ASSERT_EQ(tone.size(), 2400u) << int{c.variant};
        for (const std::size_t s : c.starts) {
            EXPECT_EQ(tone[s], 0) << int{c.variant} << " at " << s;
            EXPECT_GT(tone[s + 1], 0) << int{c.variant} << " at " << s + 1;  // the attack rises
        }
        EXPECT_LE(*std::ranges::max_element(tone), 240) << int{c.variant};
        EXPECT_GT(*std::ranges::max_element(tone), 200) << int{c.variant};
        if (c.variant >= 2) {
            EXPECT_EQ(tone, single) << int{c.variant};
        }
        EXPECT_TRUE(menu_tone(true, c.variant).empty()) << int{c.variant};
    }
    EXPECT_NE(menu_tone(false, 0), menu_tone(false, 1));
    EXPECT_NE(menu_tone(false, 0), single);
}

// Golden values from tests/app/window/menu_tone_model.py, which repeats every single-precision
// step with the C library's sinf and expf: the hash of all 2,400 samples and a few of them.
TEST(MenuToneSynthesis, MatchesTheSinglePrecisionModel) {
    struct Golden {
        std::uint8_t variant;
        std::uint64_t hash;
        std::array<std::uint8_t, 11> picked;
    };
    constexpr std::array<std::size_t, 11> kIndices = {1,    2,    10,   63,   64,  500,
                                                      1119, 1120, 1121, 1200, 2399};
    const std::vector<Golden> goldens = {
        {0, 0x7A14A744A5D5D028ull, {3, 6, 3, 191, 220, 2, 103, 0, 3, 101, 5}},
        {1, 0xF595C56F1EAEEBFBull, {3, 6, 13, 137, 100, 82, 37, 0, 2, 219, 4}},
        {2, 0x8A3659CB8478040Bull, {3, 7, 2, 218, 227, 163, 104, 97, 79, 27, 0}},
    };
    for (const Golden& g : goldens) {
        const engine::Bytes tone = menu_tone(false, g.variant);
        for (std::size_t k = 0; k < kIndices.size(); ++k)
            EXPECT_EQ(tone[kIndices[k]], g.picked[k]) << int{g.variant} << " at " << kIndices[k];
        EXPECT_EQ(engine::fnv::hash(tone), g.hash) << int{g.variant};
    }
}

TEST(MenuToneSynthesis, WithinOneOfDoublePrecision) {
    for (const std::uint8_t v : {0, 1, 2}) {
        const engine::Bytes tone = menu_tone(false, v);
        const std::vector<double> exact = double_tone(v);
        ASSERT_EQ(exact.size(), tone.size());
        for (std::size_t i = 0; i < tone.size(); ++i)
            ASSERT_LE(std::abs(tone[i] - exact[i]), 1.0) << int{v} << " at " << i;
    }
}

// A local maximum per period: the notes sound at their frequencies.
TEST(MenuToneSynthesis, PeaksFollowTheFrequencies) {
    for (const std::uint8_t v : {0, 1, 2}) {
        const engine::Bytes tone = menu_tone(false, v);
        std::size_t start = 0;
        for (const Note& n : notes(v)) {
            int peaks = 0;
            for (std::size_t i = start + 1; i + 1 < start + n.size; ++i)
                peaks += tone[i - 1] < tone[i] && tone[i] >= tone[i + 1];
            const double expected = n.frequency * static_cast<double>(n.size) / 16000.0;
            EXPECT_NEAR(peaks, expected, 1.5) << int{v} << " note at " << start;
            start += n.size;
        }
    }
}

// --- the event pass's queueing, over a mixer without a device

struct Mixed {
    app::window::WindowApp app;
    std::shared_ptr<audio::SharedSoundQueue> mixer =
        std::make_shared<audio::SharedSoundQueue>(48000);

    Mixed() {
        auto state = std::make_unique<app::window::CallbackState>();
        state->mixer = mixer;
        app.audio.emplace(0, SDL_AudioSpec{}, std::move(state));
    }
    std::deque<audio::Clip> clips() {
        std::deque<audio::Clip> out;
        mixer->with([&](audio::SoundQueue& q) { out = q.clips; });
        return out;
    }
};

engine::Bytes relative(const engine::Bytes& tone, int base) {
    engine::Bytes out;
    for (const std::uint8_t t : tone)
        out.push_back(
            static_cast<std::uint8_t>(std::clamp(base >= 128 ? base - t : base + t, 0, 255)));
    return out;
}

TEST(MenuToneQueue, RequestsOfAPassInOrderFromTheRestingLevel) {
    Mixed m;
    m.mixer->with([](audio::SoundQueue& q) { audio::queue_clip(q, 8000, {9, 9}, 200); });
    // Both requests are queued in turn; a later tone replaces a pending one.
    m.app.menu_tones = {1, 0};
    app::window::play_menu_tones(m.app);
    EXPECT_TRUE(m.app.menu_tones.empty());
    std::deque<audio::Clip> clips = m.clips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].relative, 0);
    EXPECT_EQ(clips[1].relative, 1);
    EXPECT_EQ(clips[1].rate, 16000u);
    EXPECT_EQ(clips[1].end_level, 200);
    EXPECT_EQ(clips[1].samples, relative(menu_tone(false, 0), 200));  // downward from 200

    m.mixer->with([](audio::SoundQueue& q) { q.clips.clear(); });
    m.app.menu_tones = {0, 2};
    app::window::play_menu_tones(m.app);
    clips = m.clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].samples, menu_tone(false, 2));  // upward from the held level 0

    m.app.look.menu_sound = app::OnOff::Off;
    m.mixer->with([](audio::SoundQueue& q) { q.clips.clear(); });
    m.app.menu_tones = {0};
    app::window::play_menu_tones(m.app);
    EXPECT_TRUE(m.clips().empty());

    // A broken lock drops the requests.
    m.app.look.menu_sound = app::OnOff::On;
    EXPECT_THROW(m.mixer->with([](audio::SoundQueue&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    m.app.menu_tones = {0, 1};
    app::window::play_menu_tones(m.app);
    EXPECT_TRUE(m.app.menu_tones.empty());
}

// --- a real window host on SDL's disk audio driver

class MenuToneOutput : public testing::Test {
protected:
    // Runs a window host in a child with the disk driver writing into the temporary folder;
    // `body` gets the host once the device has written something.
    kit::ChildRun in_child(const std::function<void(app::window::WindowHost&)>& body,
                           const char* driver = "disk") {
        return kit::run_child([&] {
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", driver, 1);
            ::setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
            ::setenv("SDL_RENDER_DRIVER", "software", 1);
            ::unsetenv("KS_FRAME_DUMP");
            app::window::set_sound_log_path(dir / "sound.log");
            auto host = app::window::run_gui_at(dir / "look.toml", 0, false, false, false);
            if (!host) {
                std::printf("run_gui: %s\n", host.error().c_str());
                return 9;
            }
            if ((*host)->app.audio) wait_for_frames(4800);
            body(**host);
            std::fflush(stdout);
            return 0;
        });
    }

    // Waits until the disk file holds `frames` stereo float frames (or 20 s have passed).
    void wait_for_frames(std::size_t frames) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        while (fs::file_size(dir / "out.raw", ec) < frames * 8 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
    }
    std::size_t frames_written() {
        std::error_code ec;
        const auto n = fs::file_size(dir / "out.raw", ec);
        return ec ? 0 : static_cast<std::size_t>(n / 8);
    }

    // The left channel of the disk file; the right one must equal it. The silence the device
    // writes while it is still paused (exact zeros; a fresh queue's first sample is not 0) is
    // left out.
    std::vector<float> written() {
        const std::string raw = kit::read_file(dir / "out.raw");
        std::vector<float> left(raw.size() / 8);
        for (std::size_t i = 0; i < left.size(); ++i) {
            float lr[2];
            std::memcpy(lr, raw.data() + 8 * i, 8);
            left[i] = lr[0];
            EXPECT_EQ(lr[0], lr[1]) << "frame " << i;
            if (lr[0] != lr[1]) break;
        }
        const auto sound = std::ranges::find_if(left, [](float v) { return v != 0.0f; });
        left.erase(left.begin(), sound);
        return left;
    }

    kit::TempDir dir;
};

using Action = std::function<void(audio::SoundQueue&)>;

struct Replay {
    std::size_t matched = 0;  // samples of the file the replay gives exactly
    float model = 0;          // the replay's sample where the file leaves it
};

// Replays the output as the audio stream renders it from a fresh queue: each action lands
// between two samples, at the offset the file itself shows (near the first sample where the
// file leaves the replay without that action; a change shows a few samples late when its
// first tone sample is 0).
Replay replay(const std::vector<float>& file, const std::vector<Action>& actions) {
    const auto render = [&](audio::SoundQueue& queue, std::size_t from, std::size_t limit) {
        Replay r{from, 0};
        for (; r.matched < limit; ++r.matched) {
            audio::fill_output(queue, std::span(&r.model, 1));
            if (r.model != file[r.matched]) break;
        }
        return r;
    };
    audio::SoundQueue q(48000);
    std::size_t at = 0;
    for (const Action& action : actions) {
        audio::SoundQueue probe = q;
        const std::size_t leaves = render(probe, at, file.size()).matched;
        std::size_t best = at, best_at = at;
        for (std::size_t k = leaves > at + 8 ? leaves - 8 : at; k <= leaves; ++k) {
            audio::SoundQueue trial = q;
            if (render(trial, at, k).matched < k) continue;
            action(trial);
            const std::size_t matched = render(trial, k, file.size()).matched;
            if (matched > best) best = matched, best_at = k;
        }
        render(q, at, best_at);
        action(q);
        at = best_at;
    }
    return render(q, at, file.size());
}

Action tone_action(std::uint8_t variant) {
    return [tone = menu_tone(false, variant)](audio::SoundQueue& q) {
        audio::queue_clip_relative(q, 16000, tone);
    };
}

TEST_F(MenuToneOutput, OneRequestOnePassReachesTheDevice) {
    const kit::ChildRun run = in_child([&](app::window::WindowHost& host) {
        app::window::queue_tone(host.app, 0);
        app::window::pump_events(host, 0);
        std::printf("left %zu\n", host.app.menu_tones.size());
        wait_for_frames(frames_written() + 14400);
    });
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "left 0\n");
    const std::vector<float> file = written();
    ASSERT_GE(file.size(), 19200u);
    EXPECT_EQ(replay(file, {tone_action(0)}).matched, file.size());
    const Replay silent = replay(file, {});
    ASSERT_LT(silent.matched, file.size());
    EXPECT_GT(file[silent.matched], silent.model) << "from the resting level 0 the tone rises";
}

TEST_F(MenuToneOutput, AfterAClipEndingHighTheToneSwingsDownward) {
    const kit::ChildRun run = in_child([&](app::window::WindowHost& host) {
        host.play_sound(0, 16000, engine::Bytes(800, 200), 200);
        wait_for_frames(frames_written() + 9600);  // the clip has played
        app::window::queue_tone(host.app, 1);
        app::window::pump_events(host, 0);
        wait_for_frames(frames_written() + 14400);
    });
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::vector<float> file = written();
    const Action clip = [](audio::SoundQueue& q) {
        audio::queue_clip(q, 16000, engine::Bytes(800, 200), 200);
    };
    EXPECT_EQ(replay(file, {clip, tone_action(1)}).matched, file.size());
    const Replay before = replay(file, {clip});
    ASSERT_LT(before.matched, file.size());
    EXPECT_LT(file[before.matched], before.model) << "from the resting level 200 the tone falls";
}

TEST_F(MenuToneOutput, MenuSoundOffWritesNothing) {
    kit::write_file(dir / "look.toml", "menu_sound = \"off\"\n");
    const kit::ChildRun run = in_child([&](app::window::WindowHost& host) {
        app::window::queue_tone(host.app, 0);
        std::printf("requests %zu\n", host.app.menu_tones.size());
        host.app.menu_tones.push_back(2);  // a request made before the switch: still silent
        app::window::pump_events(host, 0);
        wait_for_frames(frames_written() + 9600);
    });
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "requests 0\n");
    const std::vector<float> file = written();
    ASSERT_GE(file.size(), 14400u);
    EXPECT_EQ(replay(file, {}).matched, file.size());
}

TEST_F(MenuToneOutput, WithoutADeviceTheRequestIsDropped) {
    const kit::ChildRun run = in_child(
        [&](app::window::WindowHost& host) {
            app::window::queue_tone(host.app, 0);
            app::window::pump_events(host, 0);
            std::printf("audio %d left %zu\n", host.app.audio.has_value(),
                        host.app.menu_tones.size());
        },
        "nosuchdriver");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "audio 0 left 0\n");
    EXPECT_EQ(run.err, "audio: no output device; the game runs silent\n");
}

}  // namespace
