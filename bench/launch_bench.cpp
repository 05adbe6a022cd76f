#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/mcp/host/play_host.h"
#include "app/mcp/launch.h"
#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/play/answerer.h"
#include "engine/play/replay.h"
#include "tests/kit/play_stage.h"

namespace {

namespace play = engine::play;

constexpr std::size_t kEntries = 1000;

// A window that answers every poll with a key press.
class KeyWindow final : public engine::GameHost {
public:
    std::uint16_t read_key() override { return 'z'; }
    bool key_available() override { return true; }
    engine::input::InputEvent poll_event(engine::Clock&) override {
        return engine::input::Key{'z'};
    }
};

play::Root toy_root() {
    play::Root root;
    root.kind = play::RootKind::NewGame;
    root.start_tick = 40;
    return root;
}

// The toy stage played under the MCP play-session host, `kEntries` decisions answered, the
// snapshot taken at the next one.
play::Snapshot recorded() {
    app::mcp::PlaySessionHost host(std::make_shared<app::mcp::SharedViewCell>(), true);
    std::optional<play::Snapshot> taken;
    host.session.answer_hook = [&](play::PlaySession& s) {
        if (s.journal.size() < kEntries) {
            const std::string pick = s.journal.size() % 2 ? "cmd:b" : "cmd:a";
            (void)engine::answerer::choose(s, {s.pending()->id, play::PickId{pick}});
            return;
        }
        auto snapshot = engine::replay::snapshot(s, toy_root(), "bench", "", "", "");
        if (snapshot) taken = std::move(*snapshot);
        play::resume_panic(play::PlayError(play::AwaitingDecision{}));
    };
    engine::VirtualClock clock(40);
    kit::ToyStage stage(host, clock);
    try {
        stage.run(static_cast<int>(kEntries) + 1);
    } catch (const play::PlayError&) {
    }
    return taken.value_or(play::Snapshot{});
}

}  // namespace

// The replay of a 1,000-entry journal through the launch host up to the hand-off (a fake
// window), against a memcpy of the journal entries' bytes.
static void BM_LaunchReplayToHandOff(benchmark::State& state) {
    const play::Snapshot snapshot = recorded();
    if (snapshot.journal.entries.size() != kEntries) state.SkipWithError("no snapshot recorded");
    bench::VsMemcpy vs(kEntries * sizeof(play::JournalEntry));
    vs.start();
    for (auto _ : state) {
        app::launch::LaunchHost host(std::make_shared<app::mcp::SharedViewCell>(), "saves", [] {
            return engine::Result<app::launch::LaunchedWindow>(app::launch::LaunchedWindow{
                std::make_unique<KeyWindow>(), std::make_unique<engine::VirtualClock>()});
        });
        if (!engine::play::start_session(host.session_host.session, snapshot)) {
            state.SkipWithError("the session did not start");
            break;
        }
        auto clock = host.wrap_clock(std::make_unique<engine::VirtualClock>(40));
        kit::ToyStage stage(host, *clock);
        stage.run(static_cast<int>(kEntries) + 1);
        if (!host.live) state.SkipWithError("no hand-off");
        benchmark::DoNotOptimize(stage.keys.data());
    }
    vs.report(state);
}
BENCHMARK(BM_LaunchReplayToHandOff)->Unit(benchmark::kMillisecond);

// A counter read through a launch clock handle (the cell borrowed, the offset added), against
// a direct read of a virtual clock in the same run.
static void BM_LaunchClockCounter(benchmark::State& state) {
    auto cell = std::make_shared<engine::ExclusiveCell<app::launch::ClockState>>();
    cell->take()->offset = 0x1234;
    app::launch::LaunchClock clock(cell);
    engine::VirtualClock direct(7);
    engine::Clock& plain = direct;
    const double direct_ns = bench::call_ns(
        [&] {
            std::uint32_t c = plain.counter();
            benchmark::DoNotOptimize(c);
        },
        1 << 16);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::uint32_t c = clock.counter();
        benchmark::DoNotOptimize(c);
    }
    const double per =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["direct_ns"] = direct_ns;
    state.counters["vs_direct"] = direct_ns > 0 ? per / direct_ns : 0;
}
BENCHMARK(BM_LaunchClockCounter);
