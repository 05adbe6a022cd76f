// The main window's picture: a ground scene's docked panels in a 1280x800 modern window (layout,
// every panel drawn, composed with the screen effect) and the plain screen at 640x480, each
// beside a memcpy of a 1280x800 frame's bytes; the title's logo step redrawn from the last
// picture and drawn whole.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/panels/game_view.h"
#include "app/panels/registry.h"
#include "app/panels/render.h"
#include "app/panels/view.h"
#include "bench/ratio.h"

namespace {

constexpr std::size_t kFrameBytes = std::size_t{1280} * 800 * 4;

// Stands for the panels whose own drawing is elsewhere: a filled canvas with a border.
class Filled : public app::panels::PanelView {
public:
    explicit Filled(std::uint8_t index) : index_(index) {}
    bool active(const app::panels::GameView&) const override { return true; }
    void draw(const ks1::scene::Scene&, const app::panels::GameView&,
              app::panels::PanelCanvas& canvas) const override {
        std::ranges::fill(canvas.pixels, index_);
        app::panels::frame_rect(canvas, {0, 0, canvas.width, canvas.height}, 15);
    }
    app::window::UiCommands pointer(const ks1::scene::Scene&, app::panels::GameView&,
                                    const app::window::PointerEvent&, std::int32_t,
                                    std::int32_t) override {
        return {};
    }

private:
    std::uint8_t index_;
};

app::panels::GameView frame_view() {
    app::panels::GameView view;
    for (std::size_t i = 0; i < view.frame.indices.size(); ++i)
        view.frame.indices[i] = static_cast<std::uint8_t>((i / 7 + i / 320) % 16);
    return view;
}

void BM_RenderPanelsGround1280x800(benchmark::State& state) {
    app::panels::PanelRegistry registry = app::panels::build_registry();
    std::uint8_t index = 1;
    for (auto& e : registry.entries)
        if (!e.view) e.view = std::make_shared<Filled>(index++ % 15 + 1);
    const ks1::scene::Scene scene{ks1::scene::ScreenKind::Ground};
    const app::panels::GameView view = frame_view();
    app::Look look;
    look.screen = app::Screen::Scanlines;
    bench::VsMemcpy vs(kFrameBytes);
    vs.start();
    for (auto _ : state) {
        auto out = app::render::render_panels(registry, scene, view, look, 1280, 800);
        benchmark::DoNotOptimize(out.data());
    }
    vs.report(state);
}
BENCHMARK(BM_RenderPanelsGround1280x800)->Unit(benchmark::kMillisecond);

void BM_RenderPanelsPlain640x480(benchmark::State& state) {
    app::panels::PanelRegistry registry = app::panels::build_registry();
    const ks1::scene::Scene scene{ks1::scene::ScreenKind::Picture};
    const app::panels::GameView view = frame_view();
    const app::Look look;
    bench::VsMemcpy vs(kFrameBytes);
    vs.start();
    for (auto _ : state) {
        auto out = app::render::render_panels(registry, scene, view, look, 640, 480);
        benchmark::DoNotOptimize(out.data());
    }
    vs.report(state);
}
BENCHMARK(BM_RenderPanelsPlain640x480)->Unit(benchmark::kMillisecond);

// The title's step in a 985 x 1003 window area: the logo's box (81 rows by 80 columns) changes
// between two frames, the last picture and its memory lent to the next; beside a memcpy of the
// picture's bytes. Without the memory, the same frames drawn whole.
void title_steps(benchmark::State& state, bool remembered) {
    constexpr std::uint64_t w = 985, h = 1003;
    app::panels::PanelRegistry registry = app::panels::build_registry();
    const ks1::scene::Scene scene{ks1::scene::ScreenKind::Startup};
    app::panels::GameView views[2] = {frame_view(), frame_view()};
    for (std::size_t r = 62; r < 143; ++r)
        for (std::size_t c = 120; c < 200; ++c) views[1].frame.indices[r * 320 + c] = 5;
    const app::Look look;
    app::Pixels picture;
    app::render::FrameMemory memory;
    std::size_t n = 0;
    bench::VsMemcpy vs(std::size_t{w} * h * 4);
    vs.start();
    for (auto _ : state) {
        picture = app::render::render_panels(registry, scene, views[n++ % 2], look, w, h,
                                             std::move(picture), remembered ? &memory : nullptr);
        benchmark::DoNotOptimize(picture.data());
    }
    vs.report(state);
}
void BM_RenderTitleStepRemembered(benchmark::State& state) {
    title_steps(state, true);
}
BENCHMARK(BM_RenderTitleStepRemembered)->Unit(benchmark::kMicrosecond);
void BM_RenderTitleStepWhole(benchmark::State& state) {
    title_steps(state, false);
}
BENCHMARK(BM_RenderTitleStepWhole)->Unit(benchmark::kMicrosecond);

}  // namespace
