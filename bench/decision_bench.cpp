#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/ratio.h"
#include "engine/core/fnv.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "engine/play/hash.h"
#include "engine/play/session.h"
#include "ks1/ground/anchors.h"
#include "ks1/ground/combat/combat_text.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/state/state.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_observe.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "tests/kit/play_images.h"

namespace {

// Registers every presented decision in its session and answers nothing, as the agent's host
// does at a choice point.
class SessionHost final : public engine::GameHost {
public:
    engine::play::PlaySession session;
    bool agent_driven() override { return true; }
    void present_decision(engine::play::Decision&& decision) override {
        engine::play::register_decision(session, decision);
        session.decisions.clear();  // keep the pending list at one decision
    }
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
};

// A SessionHost that wants decisions and keeps each anchor, as the agent's host does at a quiet
// loop top.
class AnchorKeepingHost final : public engine::GameHost {
public:
    engine::play::PlaySession session;
    engine::KeptSave anchor;
    bool agent_driven() override { return true; }
    bool wants_decision() override { return true; }
    std::optional<engine::play::TransportState> take_transport() override {
        return engine::play::TransportState{};
    }
    void store_save(std::string_view, engine::OfferedSave save) override {
        anchor = engine::KeptSave(save);
    }
    void present_decision(engine::play::Decision&& decision) override {
        engine::play::register_decision(session, decision);
        session.decisions.clear();
    }
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
};

// An observing host that keeps the latest probe, as the window does.
class ObservingHost final : public engine::GameHost {
public:
    ks1::prompts::StateProbe kept;
    bool observes_state() override { return true; }
    void notify(engine::AnyRef value) override {
        if (const auto* probe = value.get<ks1::prompts::StateProbe>()) kept = *probe;
    }
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
};

// A full ground image: 65,536 data-segment bytes and the party block, all non-zero.
ks1::GroundGame full_game(
    std::unique_ptr<engine::GameHost> host = std::make_unique<SessionHost>()) {
    engine::Bytes ds(0x10000);
    std::uint32_t x = 0x12345678;
    for (auto& b : ds) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return ks1::state::new_game(ds, engine::Bytes(ks1::kPartyBlockBytes, 0x33), std::move(host),
                                std::make_unique<engine::VirtualClock>(),
                                std::make_unique<engine::files::OverlayFiles>());
}

// A shop list of 20 rows with its amount keys: the largest kind part a decision hash renders.
engine::play::Decision shop_decision() {
    engine::play::Decision d = ks1::prompts::new_prompt(engine::play::kList, "t", "11571");
    engine::play::List list;
    for (int i = 0; i < 20; ++i)
        list.rows.push_back({"list:11571/" + std::to_string(i),
                             "Item " + std::to_string(i),
                             true,
                             100u + static_cast<unsigned>(i),
                             9,
                             0,
                             0,
                             {engine::input::Key{0x150}}});
    list.money = 10000;
    list.increase = {engine::input::Key{'+'}};
    list.decrease = {engine::input::Key{'-'}};
    list.submit = {engine::input::Key{13}};
    d.list = std::move(list);
    d.options.push_back(ks1::prompts::new_option("exit", "Exit", {engine::input::Key{27}}));
    d.default_id = "exit";
    return d;
}

// The ground hash at a new choice point: the state changed since the last hash (a data-segment
// byte written each round, as a step of the game does), so the image is captured, encoded and
// hashed anew; against one plain FNV-1a pass over as many bytes as the save image it hashes.
void BM_GroundHash(benchmark::State& state) {
    ks1::GroundGame game = full_game();
    const std::size_t bytes = ks1::save::encode(ks1::save::capture(game, 0, "")).size();
    bench::VsMemcpy ratio(bytes);
    std::uint8_t value = 0;
    ratio.start();
    for (auto _ : state) {
        ks1::state::poke_ds_byte(game, 0x8000, ++value);
        benchmark::DoNotOptimize(ks1::prompts::ground_hash(game));
    }
    const double per = ratio.per_iteration(state);
    ratio.report(state);
    const engine::Bytes image(bytes, 0x5A);
    const double pass =
        bench::call_ns([&] { benchmark::DoNotOptimize(engine::fnv::hash(image)); }, 64);
    state.counters["fnv_ns"] = pass;
    state.counters["vs_fnv"] = per / pass;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 0x10000);
}
BENCHMARK(BM_GroundHash);

// The ground hash asked again of a state that did not change (the same choice point raised
// twice): the kept digest.
void BM_GroundHashKeptDigest(benchmark::State& state) {
    const ks1::GroundGame game = full_game();
    const std::size_t bytes = ks1::save::encode(ks1::save::capture(game, 0, "")).size();
    bench::VsMemcpy ratio(bytes);
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(ks1::prompts::ground_hash(game));
    ratio.report(state);
}
BENCHMARK(BM_GroundHashKeptDigest);

// The party-combat record's part of the ground hash: its text form of the largest usual record
// (64 log lines, 32 NPCs, 25 roles) fed to FNV-1a, against a memcpy of that text.
void BM_CombatStateText(benchmark::State& state) {
    const std::optional<ks1::squad::CombatState> combat = kit::large_combat_state();
    const std::size_t bytes = ks1::combat_text::state_text(combat).size();
    bench::VsMemcpy ratio(bytes);
    ratio.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::play::fnv1a_write(engine::fnv::kOffsetBasis,
                                                           ks1::combat_text::state_text(combat)));
    ratio.report(state);
    state.counters["text_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CombatStateText);

// The whole ground hash of a full image that holds that record, its state changed each round.
void BM_GroundHashWithCombat(benchmark::State& state) {
    ks1::GroundGame game = full_game();
    game.combat = kit::large_combat_state();
    const std::size_t bytes = ks1::combat_text::state_text(game.combat).size();
    bench::VsMemcpy ratio(bytes);
    std::uint8_t value = 0;
    ratio.start();
    for (auto _ : state) {
        ks1::state::poke_ds_byte(game, 0x8000, ++value);
        benchmark::DoNotOptimize(ks1::prompts::ground_hash(game));
    }
    ratio.report(state);
}
BENCHMARK(BM_GroundHashWithCombat);

// What an idle window's input poll costs the game: the state probe offered over a game that did
// not change since the last poll (a full image holding the large party-combat record), against
// a memcpy of the data segment.
void BM_ObserveUnchangedGround(benchmark::State& state) {
    ks1::GroundGame game = full_game(std::make_unique<ObservingHost>());
    game.combat = kit::large_combat_state();
    ks1::state::offer_observation(game);
    bench::VsMemcpy ratio(0x10000);
    ratio.start();
    for (auto _ : state) ks1::state::offer_observation(game);
    ratio.report(state);
}
BENCHMARK(BM_ObserveUnchangedGround);

void BM_RegisterDecision(benchmark::State& state) {
    engine::play::PlaySession session;
    engine::play::Decision d = shop_decision();
    d.state_hash = "s:0123456789abcdef";
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::play::register_decision(session, d));
        session.decisions.clear();
    }
}
BENCHMARK(BM_RegisterDecision);

// What a choice point costs an agent-driven run: snapshot, ground hash and registration.
void BM_RaiseOverFullImage(benchmark::State& state) {
    ks1::GroundGame game = full_game();
    const engine::play::Decision d = shop_decision();
    for (auto _ : state) ks1::prompts::raise(game, d);
}
BENCHMARK(BM_RaiseOverFullImage);

// A ground decision at a quiet loop top: the anchor offered and kept, then the decision raised
// and hashed, against a memcpy of the data segment.
void BM_LoopTopAnchorAndRaise(benchmark::State& state) {
    ks1::GroundGame game = full_game(std::make_unique<AnchorKeepingHost>());
    game.loop.initialized = true;
    ks1::state::poke_ds_byte(game, ks1::state::kKeyByte, 0);
    ks1::state::poke_ds_byte(game, ks1::anchors::kPendingEvent, ks1::anchors::kNoPendingEvent);
    const engine::play::Decision d = shop_decision();
    const std::uint64_t first = ks1::save::body_encodings();
    bench::VsMemcpy ratio(0x10000);
    ratio.start();
    for (auto _ : state) {
        ks1::anchors::offer_loop_anchor(game, 4);
        ks1::prompts::raise(game, d);
    }
    ratio.report(state);
    state.counters["encodings"] =
        static_cast<double>(ks1::save::body_encodings() - first) / state.iterations();
}
BENCHMARK(BM_LoopTopAnchorAndRaise);

}  // namespace
