#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/clock.h"
#include "engine/io/step.h"
#include "ks1/ground/state/state.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground.h"

namespace services_test {

// A copy of a step record, taken while the record's borrowed data is alive.
struct StepCopy {
    std::vector<std::uint16_t> draws;
    std::vector<engine::TextRecord> texts;
    std::string program;
    std::size_t planes = 0;
    engine::Bytes regs;
    std::vector<std::pair<std::string, std::int64_t>> vars;
    std::vector<std::pair<std::string, engine::Bytes>> files;
    std::uint32_t counter = 0;
    std::uint32_t rng_state = 0;

    const engine::Bytes& file(const std::string& name) const {
        static const engine::Bytes none;
        for (const auto& [n, bytes] : files)
            if (n == name) return bytes;
        return none;
    }
};

// The fake host with a script: scripted input is pending while its queue holds events, the
// pointer is a field, and step records and overlay dumps are copied.
class ScriptedHost : public kit::FakeHost {
public:
    engine::PointerState pointer_state;
    std::vector<StepCopy> step_copies;
    std::vector<std::pair<std::string, engine::Bytes>> overlay_dumps;

    bool scripted_input_pending() override {
        kit::FakeHost::scripted_input_pending();
        return scripted || !events.empty();
    }
    engine::PointerState pointer() override {
        calls.emplace_back("pointer");
        return pointer_state;
    }
    void write_step(const engine::StepRecord& r) override {
        kit::FakeHost::write_step(r);
        StepCopy c;
        c.draws.assign(r.draws.begin(), r.draws.end());
        c.texts.assign(r.texts.begin(), r.texts.end());
        c.program = std::string(r.program);
        c.planes = r.planes.size();
        c.regs.assign(r.regs.begin(), r.regs.end());
        c.vars.assign(r.vars.begin(), r.vars.end());
        c.files.assign(r.files.begin(), r.files.end());
        c.counter = r.counter;
        c.rng_state = r.rng_state;
        step_copies.push_back(std::move(c));
    }
    void write_dumps(std::span<const std::pair<std::string, engine::Bytes>> files) override {
        calls.emplace_back("write_dumps");
        overlay_dumps.assign(files.begin(), files.end());
    }

    // The calls whose names are in `names`, in order.
    std::vector<std::string> calls_among(const std::set<std::string>& names) const {
        std::vector<std::string> out;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                     [&](const std::string& c) { return names.contains(c); });
        return out;
    }
};

// A ground game over a scripted host and a virtual clock standing at `now`.
inline ks1::GroundGame make_game(const engine::Bytes& ds = kit::DsImage().image(),
                                 std::uint32_t now = 0) {
    return ks1::state::new_game(
        ds, kit::PartyBlockBuilder().block(), std::make_unique<ScriptedHost>(),
        std::make_unique<engine::VirtualClock>(now), std::make_unique<kit::FakeFiles>());
}

inline ScriptedHost& host_of(ks1::GroundGame& game) {
    return static_cast<ScriptedHost&>(*game.host);
}

// A game of a recorded run whose host takes dumps and traces host calls.
inline ks1::GroundGame recorded_game(const engine::Bytes& ds = kit::DsImage().image(),
                                     std::uint32_t now = 0) {
    ks1::GroundGame game = make_game(ds, now);
    game.recording = true;
    game.trace_host_calls = true;
    host_of(game).dumps = true;
    return game;
}

}  // namespace services_test
