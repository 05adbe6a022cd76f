// A Choices click as the window host applies it: the row's key press and release answer a menu
// decision with its tone. The decision is put back on show in every iteration (its copy is part
// of the figure, as it is of every real click's answer).

#include <benchmark/benchmark.h>

#include "app/window/commands.h"
#include "app/window/host.h"

namespace {

engine::play::Decision menu_decision() {
    engine::play::Decision d;
    d.kind = 0;
    for (char c = 'a'; c < 'a' + 12; ++c) {
        engine::play::DecisionOption o;
        o.id = std::string(1, c);
        o.label = "Option " + o.id;
        o.input = {engine::input::Key{static_cast<std::uint16_t>(c)}};
        d.options.push_back(o);
    }
    return d;
}

void BM_ApplyUiCommandsChoicesClick(benchmark::State& state) {
    namespace ui = app::window::ui;
    app::window::WindowApp app;  // no window: the redraw request is a flag
    const engine::play::Decision decision = menu_decision();
    const app::window::UiCommands click = {ui::Input{engine::input::Key{'k'}},
                                           ui::Input{engine::input::KeyUp{'k'}}};
    for (auto _ : state) {
        app.ui_state.view.pending = decision;
        app::window::forward_panel_commands(app, "Choices", click);
        benchmark::DoNotOptimize(app.decision_input.events.size());
        app.decision_input.events.clear();
        app.menu_tones.clear();
    }
}
BENCHMARK(BM_ApplyUiCommandsChoicesClick);

}  // namespace
