#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/idle_host.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "ks1/display/pages.h"
#include "ks1/ground/dialogue/dialogue.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/pictures.h"
#include "tests/kit/records.h"

namespace {

engine::Bytes layout(unsigned items) {
    engine::ly::Drawings drawings;
    for (unsigned i = 0; i < items; ++i)
        drawings.push_back({{1, 1, 3, 3, 2, static_cast<std::uint8_t>(2 + i % 13)}});
    return kit::build_ly(drawings);
}

// A ground game with the page cells of the boot, the game font, GROUND.LY and the message
// files in memory: 40 words, message 5 a 40-token mix of words and characters.
ks1::GroundGame screen_game() {
    auto files = std::make_unique<engine::files::OverlayFiles>();
    const kit::FontFiles font = kit::build_font(kit::FontPlan(), 8);
    (void)files->write("FONT.LY", font.ly);
    (void)files->write("GROUND.LY", layout(60));
    std::vector<std::string> words;
    for (unsigned i = 0; i < 40; ++i) words.push_back("WORD" + std::to_string(i));
    std::vector<std::uint16_t> tokens;
    for (std::uint16_t i = 0; i < 40; ++i)
        tokens.push_back(i % 5 == 4 ? static_cast<std::uint16_t>(0x10000 - '.') : i);
    (void)files->write("SKYF.DAT", kit::dictionary_file(words));
    (void)files->write("SKYF.MSG", kit::message_file({{0}, {1}, {2}, {3}, {4}, tokens}));

    ks1::GroundGame g =
        ks1::state::new_game(engine::Bytes(0x10000, 0), engine::Bytes(ks1::kPartyBlockBytes, 0),
                             std::make_unique<bench::IdleHost>(),
                             std::make_unique<engine::VirtualClock>(), std::move(files));
    const auto table = [&](std::size_t from, std::size_t to) {
        std::copy_n(font.image.begin() + static_cast<std::ptrdiff_t>(from), 256,
                    g.memory.ds.begin() + static_cast<std::ptrdiff_t>(to));
    };
    table(font.width_table, 0x5128);
    table(font.class_table, 0x5637);
    ks1::state::poke_far_ptr(g, 0x716C, {0, 0xA000});
    ks1::state::poke_far_ptr(g, 0x7168, {0, 0xA200});
    ks1::state::poke_far_ptr(g, 0x503A, {0, 0xA200});
    ks1::state::poke_ds_word(g, 0x6E00, 180);
    ks1::state::poke_ds_word(g, 0x6E0E, 60);
    ks1::state::poke_ds_word(g, 0x6E08, 4);
    return g;
}

// Messages as the game shows them: a different text each time (eight of the box's full width,
// mixed words), so that the box is printed, the shown block changes and the frame captured after
// it is converted again.
void BM_ShowMessage(benchmark::State& state) {
    ks1::GroundGame g = screen_game();
    static constexpr const char* kTexts[] = {"THE DOOR IS LOCKED.",
                                             "YOU FOUND 12 CREDITS ON THE FLOOR.",
                                             "NOTHING HAPPENS.",
                                             "THE GUARD SAYS: MOVE ALONG, OFFWORLDER.",
                                             "YOUR ARMOR ABSORBS THE HIT.",
                                             "THE TERMINAL IS DEAD.",
                                             "A COLD WIND BLOWS FROM THE NORTH GATE.",
                                             "YOU CANNOT CARRY ANY MORE."};
    std::vector<engine::Bytes> texts;
    for (const char* t : kTexts) texts.emplace_back(t, t + std::strlen(t));
    std::size_t n = 0;
    for (auto _ : state) {
        ks1::render::show_message(g, texts[n++ % texts.size()]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShowMessage);

// The block show_message copies to the shown page: 31 rows of 24 bytes in four planes.
void BM_ShowMessageBlockMemcpy(benchmark::State& state) {
    ks1::GroundGame g = screen_game();
    std::uint8_t* planes = g.screen.planes.data();
    for (auto _ : state) {
        for (std::size_t p = 0; p < 4; ++p)
            for (std::size_t r = 0; r < 31; ++r)
                std::memcpy(planes + p * 0x10000 + (169 + r) * 40,
                            planes + p * 0x10000 + 0x2000 + (169 + r) * 40, 24);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShowMessageBlockMemcpy);

// The view's block copied from the hidden page to the shown one, as each redraw of the view
// does: the source alternates between two pages of different pictures, so that every copy
// writes new bytes over the last ones.
void BM_ViewPageCopy(benchmark::State& state) {
    ks1::GroundGame g = screen_game();
    std::uint8_t* planes = g.screen.planes.data();
    std::uint32_t x = 0x2468ACE1;
    for (std::size_t p = 0; p < 4; ++p)
        for (std::size_t i = 0; i < 0x2000; ++i) {
            x = x * 1103515245u + 12345u;
            planes[p * 0x10000 + 0x2000 + i] = static_cast<std::uint8_t>(x >> 16);
            planes[p * 0x10000 + 0x4000 + i] = static_cast<std::uint8_t>(x >> 8);
        }
    constexpr std::uint16_t kThirdPageCell = 0xFFF0;  // a cell the game leaves unused
    ks1::state::poke_far_ptr(g, kThirdPageCell, {0, 0xA400});
    const std::uint16_t sources[2] = {0x7168, kThirdPageCell};
    std::size_t n = 0;
    for (auto _ : state) {
        ks1::render::copy_rect(g, sources[n ^= 1], 54, 0, 146, 40, 0x716C, 54, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewPageCopy);

// The same 146 rows of 40 bytes in four planes.
void BM_ViewPageMemcpy(benchmark::State& state) {
    ks1::GroundGame g = screen_game();
    std::uint8_t* planes = g.screen.planes.data();
    for (auto _ : state) {
        for (std::size_t p = 0; p < 4; ++p)
            std::memcpy(planes + p * 0x10000 + 54 * 40, planes + p * 0x10000 + 0x2000 + 54 * 40,
                        146 * 40);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewPageMemcpy);

// The 1990 routine read and parsed both files per call; the game keeps their parses.
void BM_SayMessage40Tokens(benchmark::State& state) {
    ks1::GroundGame g = screen_game();
    for (auto _ : state) {
        auto said = ks1::dialogue::say_message(g, 5, false);
        if (!said) state.SkipWithError(said.error().c_str());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SayMessage40Tokens);

}  // namespace
