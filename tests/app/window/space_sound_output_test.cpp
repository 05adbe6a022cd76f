#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/window/host.h"
#include "engine/io/audio.h"
#include "ks1/space/space_sound.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/space.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace {

namespace audio = engine::audio;
using std::chrono::milliseconds;

// A sound state with clip 1: a square wave of 2,000 samples at 8,000 a second.
ks1::sounds::SpaceSound clip_state(const engine::Bytes& image) {
    ks1::sounds::SpaceSound sound = ks1::sounds::new_space_sound(image);
    engine::Bytes samples(2000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 10) % 2 ? 0x20 : 0xE0;
    sound.clips[1] = {samples, 8000};
    return sound;
}

engine::Bytes sound_image() {
    return kit::SpaceImage().byte(0x3B78, 1).byte(0x4627, 1).word(0x1A28, 8).image();
}

TEST(SpaceSoundOutput, AClipReachesTheDiskDriverAsItsRenderedLevels) {
    kit::TempDir dir;
    const kit::ChildRun run = kit::run_child([&] {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        ::unsetenv("KS_FRAME_DUMP");
        app::window::set_sound_log_path(dir / "sound.log");
        auto host = app::window::run_gui_at(dir / "look.toml", 0, false, false, false);
        if (!host || !(*host)->app.audio) return 9;
        std::printf("%d\n", (*host)->app.audio->device_format().freq);
        std::fflush(stdout);
        const engine::Bytes image = sound_image();
        ks1::sounds::SpaceSound sound = clip_state(image);
        if (!ks1::sounds::play_space_sound(sound, image, **host, 1)) return 10;
        // A second of output written after the clip was queued, however long the device ran
        // before it (a loaded machine starts the window slowly).
        const auto written = [&] {
            std::error_code ec;
            const std::uintmax_t size = std::filesystem::file_size(dir / "out.raw", ec);
            return ec ? std::uintmax_t{0} : size;
        };
        const std::uintmax_t queued_at = written();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (written() < queued_at + 48000 * 8 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
        host->reset();
        return 0;
    });
    ASSERT_EQ(run.code, 0) << run.err;
    const int freq = std::stoi(run.out);
    ASSERT_GT(freq, 0);

    // The levels the stage hands to a host, and the queue's rendering of them as the model.
    kit::FakeHost fake;
    const engine::Bytes image = sound_image();
    ks1::sounds::SpaceSound sound = clip_state(image);
    ASSERT_TRUE(ks1::sounds::play_space_sound(sound, image, fake, 1));
    ASSERT_EQ(fake.sounds.size(), 1u);
    const auto& played = fake.sounds[0];
    EXPECT_EQ(played.rate, 8008u);

    const std::string raw = kit::read_file(dir / "out.raw");
    std::vector<float> left(raw.size() / 8);
    for (std::size_t i = 0; i < left.size(); ++i) {
        float lr[2];
        std::memcpy(lr, raw.data() + 8 * i, 8);
        left[i] = lr[0];
        ASSERT_EQ(lr[0], lr[1]) << "frame " << i;
    }
    // Silence while the device is paused, then an empty queue until the clip arrives.
    std::size_t start = 0;
    while (start < left.size() && left[start] == 0.0f) ++start;
    const std::size_t count = left.size() - start;
    const auto model = [&](std::size_t arrival) {
        audio::SoundQueue q(static_cast<std::uint32_t>(freq));
        std::vector<float> out(count);
        audio::fill_output(q, std::span(out).first(arrival));
        audio::queue_clip(q, played.rate, played.levels, played.end_level);
        audio::fill_output(q, std::span(out).subspan(arrival));
        return out;
    };
    const auto empty = model(count);
    std::size_t arrival = 0;
    while (arrival < count && std::memcmp(&left[start + arrival], &empty[arrival], 4) == 0)
        ++arrival;
    ASSERT_LT(arrival + 12000, count) << "the clip did not play";
    // The clip shows only where its levels leave the resting level 0, a few output samples after
    // the first of them: search back from there for the sample at which it was queued.
    const auto quiet = static_cast<std::size_t>(
        std::ranges::find_if(played.levels, [](std::uint8_t v) { return v != 0; }) -
        played.levels.begin());
    const std::size_t back = (quiet + 1) * static_cast<std::size_t>(freq) / played.rate + 16;
    std::size_t best = 0, best_at = arrival;
    for (std::size_t k = arrival >= back ? arrival - back : 0; k <= arrival; ++k) {
        const auto want = model(k);
        std::size_t same = 0;
        while (same < count && std::memcmp(&left[start + same], &want[same], 4) == 0) ++same;
        if (same > best) best = same, best_at = k;
    }
    EXPECT_EQ(best, count) << "the clip was queued at " << best_at;
}

}  // namespace
