// Menu bar: the font-entry refresh over an unchanged folder of 200 fonts (it runs each second
// and before a menu opens), one offscreen frame of the bar with Text open, and the lookup of an
// id among 1,000 scenario entries (the last one: the whole scenario list is searched).

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/menu/draw.h"
#include "app/menu/scenarios.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/ttf.h"

namespace {

namespace menu = app::menu;

// Building the bar and writing the fonts happen before the loop, so only the refresh is timed, and
// since no file changes between iterations each call meets the same folder.
void BM_RefreshFontMenuUnchanged(benchmark::State& state) {
    kit::TempDir dir;
    const engine::Bytes font = kit::ttf::named_font(u"Kit");
    // All 200 files, f0.ttf to f199.ttf, hold the same bytes and so the same font name; the count
    // check below therefore needs one entry per file, not one per name.
    for (int i = 0; i < 200; ++i)
        kit::ttf::write(dir / ("fonts/f" + std::to_string(i) + ".ttf"), font);
    auto bar = menu::build_menu_bar(app::Look{}, dir / "fonts");
    if (!bar || (*bar)->font_items.size() != 200) {
        state.SkipWithError("the fonts were not listed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(menu::refresh_font_menu(**bar));
}
BENCHMARK(BM_RefreshFontMenuUnchanged);

void BM_CommandForScenarioId(benchmark::State& state) {
    kit::TempDir dir;
    // Starting at 1000 keeps every name four digits long (1000.toml to 1999.toml), so sorting by
    // text or by number gives the same order.
    for (int i = 0; i < 1000; ++i)
        kit::write_file(dir / ("s/" + std::to_string(1000 + i) + ".toml"),
                        "[meta]\nmenu = \"Group / " + std::to_string(1000 + i) + "\"\n");
    auto bar = menu::build_menu_bar(app::Look{}, dir / "fonts");
    // The order matters: the bar must exist before the scenario menu is built into it, and the
    // entries are counted only after that.
    if (!bar || !menu::build_scenario_menu(**bar, dir / "s") ||
        (*bar)->scenario_items.size() != 1000) {
        state.SkipWithError("the scenarios were not listed");
        return;
    }
    const std::string id = (*bar)->scenario_items.back().item->id;
    for (auto _ : state) benchmark::DoNotOptimize(menu::command_for_id(**bar, id));
}
BENCHMARK(BM_CommandForScenarioId);

void BM_FrameWithTextOpen(benchmark::State& state) {
    // SDL picks its video driver during SDL_Init, so this has to come first; the final 1 replaces
    // a value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    kit::TempDir dir;
    SDL_Window* window = SDL_CreateWindow("menu", 0, 0, 1080, 1100, 0);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 1080, 1100, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    auto bar = menu::build_menu_bar(app::Look{}, dir / "fonts");
    // If a prerequisite is missing, an empty result takes the place of the created one, and the
    // test below catches both a failed result and a null pointer.
    auto gui = renderer && window && bar ? menu::MenuGui::create(window, renderer)
                                         : engine::Result<std::unique_ptr<menu::MenuGui>>();
    if (!gui || !*gui) {
        state.SkipWithError("no menu drawer");
    } else {
        menu::MenuGui& g = **gui;
        const auto send = [&](Uint32 type, float x, float y) {
            SDL_Event e{};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.x = static_cast<int>(x);
                e.motion.y = static_cast<int>(y);
            } else {
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = static_cast<int>(x);
                e.button.y = static_cast<int>(y);
            }
            g.process_event(e);
        };
        // Runs frames first so that the lookup sees the effect of events already sent. An entry
        // that was not drawn gives (-1, -1), a point outside the window.
        const auto point = [&](const char* label) {
            for (int i = 0; i < 3; ++i) g.frame(**bar);
            const menu::DrawnEntry* e = g.drawn_entry(label);
            return e ? std::pair{e->rect.mid_x(), e->rect.mid_y()} : std::pair{-1.0f, -1.0f};
        };
        const auto [lx, ly] = point("Look");
        send(SDL_MOUSEMOTION, lx, ly);
        send(SDL_MOUSEBUTTONDOWN, lx, ly);
        send(SDL_MOUSEBUTTONUP, lx, ly);
        const auto [tx, ty] = point("Text");
        send(SDL_MOUSEMOTION, tx, ty);
        // Called only for its three frames, which let the hover over Text take effect; the
        // position is dropped.
        point("Text");
        // After SkipWithError the timed loop runs no iterations, and control still reaches the
        // cleanup.
        if (!g.drawn_entry("VT323")) state.SkipWithError("Text did not open");
        for (auto _ : state) g.frame(**bar);
        // The drawer was created on this window and renderer, so it goes before they are
        // destroyed.
        gui->reset();
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_FrameWithTextOpen);

}  // namespace
