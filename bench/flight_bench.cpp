#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "bench/idle_host.h"
#include "bench/ratio.h"
#include "bench/space_game.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/state/state.h"
#include "ks1/save/file.h"
#include "ks1/space/encounters.h"
#include "ks1/space/flight_loop.h"
#include "ks1/space/fuel_panel.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_save.h"
#include "ks1/space/system_objects.h"
#include "ks1/space/system_view.h"
#include "tests/kit/play_images.h"

// The flight loop's hot paths: one free-flight pass with the view scrolling, and the in-flight
// save an agent host gets at every decision point.
namespace {

using ks1::state::space_poke_word;

// Each read a tick later, so that the frame pacing's waits end after a few reads.
class SteppingClock final : public engine::Clock {
public:
    std::uint32_t now() override { return count_++; }
    void set(std::uint32_t tick) override { count_ = tick; }
    void wait_tick() override { ++count_; }
    std::uint32_t counter() override { return count_; }

private:
    std::uint32_t count_ = 0;
};

struct Stop {};

// Runs the benchmark's iterations from inside the loop: one a presented frame, that is one a
// pass. Each frame puts the ship back at the middle of the system at full speed east, so that
// every pass scrolls the view. The first key read (the pause banner of a fresh flight) gets a
// space.
class PassHost final : public engine::GameHost {
public:
    PassHost(benchmark::State& state) : state_(state) {}
    ks1::SpaceGame* game = nullptr;
    std::optional<std::chrono::steady_clock::time_point> t0;

    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override {
        if (key_given_) return engine::input::Idle{};
        key_given_ = true;
        return engine::input::Key{' '};
    }
    void present(std::span<const std::uint32_t> pixels) override {
        benchmark::DoNotOptimize(pixels.data());
        if (!t0) t0 = std::chrono::steady_clock::now();
        if (!state_.KeepRunning()) throw Stop{};
        space_poke_word(*game, ks1::state::kShipX, 186);
        space_poke_word(*game, ks1::state::kShipY, 186);
        space_poke_word(*game, ks1::state::kVelocityX, 16);
        space_poke_word(*game, ks1::state::kVelocityY, 0);
        ks1::state::set_party_byte(*game, ks1::state::kFuelByte, 120);
    }

private:
    benchmark::State& state_;
    bool key_given_ = false;
};

// Free flight, ship heading east, patterned planes, the flight screen's texts drawn.
void BM_FlightPass(benchmark::State& state) {
    ks1::SpaceGame game = bench::screen_space_game();
    for (std::size_t i = 0; i < game.assets.fb.planes.size(); ++i)
        game.assets.fb.planes[i] = static_cast<std::uint8_t>(i * 37);
    auto host = std::make_unique<PassHost>(state);
    PassHost& h = *host;
    h.game = &game;
    game.host = std::move(host);
    game.clock = std::make_unique<SteppingClock>();
    game.ui_mode = true;
    space_poke_word(game, ks1::state::kCurrentObject, 0xFFFF);
    space_poke_word(game, ks1::state::kCurrentGroup, 0xFFFF);
    space_poke_word(game, 0x0353, 1);  // heading 1: east
    for (std::uint16_t i = 0; i < 15; ++i)
        space_poke_word(game, static_cast<std::uint16_t>(0x34BA + 2 * i), 0xFFFF);
    ks1::state::LoopPoint record = ks1::SpaceGame::fresh_loop_point();
    try {
        ks1::state::flight_loop(game, record);
        state.SkipWithError("the flight ended");
    } catch (const Stop&) {
    }
    const double per =
        h.t0 ? std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - *h.t0)
                       .count() /
                   static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()))
             : 0;
    // Beside a copy of one 32,768-byte page and of the 256,000-byte frame handed over.
    const double page = bench::memcpy_ns(32768);
    const double frame = bench::memcpy_ns(64000 * 4);
    state.counters["page_memcpy_ns"] = page;
    state.counters["vs_page"] = page > 0 ? per / page : 0;
    state.counters["frame_memcpy_ns"] = frame;
    state.counters["vs_frame"] = frame > 0 ? per / frame : 0;
}
BENCHMARK(BM_FlightPass);

// An agent host that wants decisions and holds a transport: every save point hands it a save.
class SaveHost final : public engine::GameHost {
public:
    std::size_t bytes = 0;
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
    bool agent_driven() override { return true; }
    bool wants_decision() override { return true; }
    std::optional<engine::play::TransportState> take_transport() override {
        return engine::play::TransportState{};
    }
    void store_save(std::string_view, engine::OfferedSave save) override {
        bytes = save.bytes().size() + (save.sealed() ? 0 : ks1::save::kEndRecordBytes);
        benchmark::DoNotOptimize(save.bytes().data());
    }
};

// The launch anchor of a whole ground game with a play part.
engine::Bytes launch_anchor() {
    ks1::GroundGame ground = ks1::state::new_game(
        engine::Bytes(0x10000, 0x5A), kit::pattern(ks1::kPartyBlockBytes, 3),
        std::make_unique<bench::IdleHost>(), std::make_unique<engine::VirtualClock>(),
        std::make_unique<engine::files::OverlayFiles>());
    ks1::SaveState s = ks1::save::capture(ground, ks1::kSavedOnGround, "");
    s.play = kit::full_play_image();
    return ks1::save::encode(s);
}

// The save point: the anchor decoded, the flight's snapshot put in, the save encoded; beside a
// memcpy of the encoded save.
void BM_SpaceSavePoint(benchmark::State& state) {
    ks1::SpaceGame game = bench::screen_space_game();
    auto host = std::make_unique<SaveHost>();
    SaveHost& h = *host;
    game.host = std::move(host);
    game.launch_anchor = launch_anchor();
    const ks1::state::LoopPoint point = ks1::SpaceGame::fresh_loop_point();
    ks1::state::space_save_point(game, point);
    if (h.bytes == 0) state.SkipWithError("no save handed over");
    bench::VsMemcpy vs(h.bytes);
    vs.start();
    for (auto _ : state) ks1::state::space_save_point(game, point);
    vs.report(state);
    state.counters["save_bytes"] = static_cast<double>(h.bytes);
}
BENCHMARK(BM_SpaceSavePoint)->Unit(benchmark::kMicrosecond);

}  // namespace
