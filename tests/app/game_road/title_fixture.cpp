/*
 * Builds a synthetic title state and runs a title on it over a virtual clock, keeping what the
 * host saw. Keys are given per logo frame, turned into ticks and queued in the host, which
 * releases each once the clock reaches it. At each present the callback reads the logo's position
 * back from the shown page, so tests can check frames without comparing pictures.
 */
#include "tests/app/game_road/title_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/present/fb.h"
#include "tests/kit/pictures.h"
#include "tests/ks1/chargen/fixture.h"

namespace titletest {

namespace {
constexpr std::size_t kHeader = 32;
}  // namespace

ks1::TitleState title_state() {
    // All zero except for the fields set below, whose offsets count from the end of the header.
    engine::Bytes image(kHeader + 0x91BB, 0);
    // The header's size in 16-byte paragraphs, as in a DOS executable: 2 * 16 = 32, which must
    // agree with kHeader.
    image[8] = 2;
    const auto put = [&image](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) image[kHeader + at++] = b;
    };
    put(0x8284, {0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17});
    put(0x8498, {1, 1, 1, 1, 2, 1, 1, 1});
    put(0x84A0, {0, 1, 0, 0, 1, 0, 0, 0});
    put(0x84A8, {0, 1, 2, 3, 4, 5, 6, 7});
    put(0x8A83, {'s', 'p', 'i', 'n', 0});
    // 90 rows of 16 pixels, matching the 90 rows and 2 byte columns of 8 pixels passed to
    // make_pic.
    engine::Bytes pixels;
    for (int r = 0; r < 90; ++r)
        for (int c = 0; c < 16; ++c) pixels.push_back(static_cast<std::uint8_t>((r + c) % 16));
    auto state = ks1::title::load_title(image, {}, cgtest::test_glyphs(),
                                        kit::make_pic(1, 1, engine::Bytes(8, 0)),
                                        kit::make_pic(90, 2, pixels));
    if (!state) ADD_FAILURE() << "load_title refused the fixture";
    return std::move(*state);
}

bool TitleHost::key_available() {
    calls.emplace_back("key_available");
    // The signed difference keeps the order across the counter's wrap: at 0xFFFFFFF0 a key due at
    // 0x14 is 36 ticks away and gives -36, so it is not yet available. Only the front key is
    // looked at, so keys must be queued in tick order.
    return !timed_keys.empty() &&
           static_cast<std::int32_t>(clock_.now() - timed_keys.front().first) >= 0;
}

std::uint16_t TitleHost::read_key() {
    calls.emplace_back("read_key");
    // Needs a queued key and does not check its tick again; key_available has to be asked first.
    const std::uint16_t key = timed_keys.front().second;
    timed_keys.pop_front();
    return key;
}

void TitleHost::present(std::span<const std::uint32_t> pixels) {
    FakeHost::present(pixels);
    present_ticks.push_back(clock_.now());
    if (on_present) on_present();
}

std::size_t TitleHost::count(std::string_view name) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
}

std::uint32_t key_tick(std::uint32_t start, std::uint32_t frame) {
    // Frames 1, 2, 3 and 4 look at start + 36, 44, 46 and 48; the sum may wrap.
    return frame == 1 ? start + 36 : start + 44 + 2 * (frame - 2);
}

TitleRun run_title(const TitleRunner& title, std::uint32_t start,
                   const std::vector<std::pair<std::uint32_t, std::uint16_t>>& keys, bool decisions,
                   bool agent) {
    ks1::TitleState state = title_state();
    engine::VirtualClock clock(start);
    TitleHost host(clock);
    host.decisions = decisions;
    host.agent = agent;
    for (const auto& [frame, key] : keys) host.timed_keys.emplace_back(key_tick(start, frame), key);
    TitleRun run;
    host.on_present = [&] {
        // The first set pixel on row 63 gives the frame: x = 152 is byte column 19, hence frame 4.
        // It stays -1 when columns 120 to 199 are blank there.
        int frame = -1;
        for (int x = 120; x < 200 && frame < 0; ++x)
            if (engine::fb::pixel_index(state.screen.view(), state.shown_page, 63, x) != 0)
                frame = x / 8 - 15;
        run.logo_frames.push_back(frame);
    };
    host.on_notify = [&](engine::AnyRef value) {
        if (const auto* s = value.get<ks1::prompts::DecisionSnapshot>())
            run.snapshots.push_back(*s);
        if (const auto* s = value.get<ks1::scene::Scene>()) {
            EXPECT_EQ(s->kind, ks1::scene::ScreenKind::Startup);
            ++run.scenes;
        }
    };
    run.escape = title(state, clock, host);
    run.present_ticks = host.present_ticks;
    run.decisions = std::move(host.presented);
    run.key_polls = host.count("key_available");
    EXPECT_EQ(state.style.colour, 0);  // the model takes both style bytes as 0
    EXPECT_EQ(state.style.mode, 0);
    return run;
}

}  // namespace titletest
