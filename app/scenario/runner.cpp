/*
 * Swaps a prepared scenario into the running game and keeps the encounter definitions in step with
 * the party's place. `ScenarioRunner` owns the lasting state and lends it by reference, through
 * `InstallState`, to the free functions that do the work. A waiting path is loaded and installed
 * first; without one, or when the load fails, control falls through to the comparison of places.
 * Seeds and space values left by an installation stay in the extensions until they are taken, once
 * each.
 */
#include "app/scenario/runner.h"

#include <cstdio>
#include <utility>

#include "app/scenario/assets.h"
#include "app/scenario/load.h"
#include "app/scenario/space.h"
#include "app/scenario/squad.h"
#include "engine/core/utf8.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"

namespace app::scenario {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRunnerLevelByte = 0xE8;
constexpr std::uint8_t kNoPendingScene = ks1::kModeHeadless;

void print_error_line(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
}

// The prepared game takes the live game's place, keeping what belongs to the running session.
void install(InstallState& st, PreparedScenario prepared, ks1::GroundGame& game) {
    const std::string report = report_text(prepared);
    // The report and the faults go out before anything is moved out of `prepared`. The report's
    // stream is flushed here because `print_faults` flushes standard output only, and `report_to`
    // may be another stream.
    std::fwrite(report.data(), 1, report.size(), st.report_to);
    std::fflush(st.report_to);
    print_faults(prepared);
    ks1::GroundGame& next = *prepared.game;
    // From here `next` talks to the session's host, which the pump and the start scene below rely
    // on.
    std::swap(next.host, game.host);
    if (st.carry_clock) {
        // The tick is read before the prepared clock is replaced. With the prepared clock at 500
        // and the live one at 9000, the live clock object goes on from 500.
        const std::uint32_t ticks = next.clock->now();
        next.clock = std::move(game.clock);
        next.clock->set(ticks);
    }
    next.mouse = game.mouse;
    next.grenade_range = game.grenade_range;
    next.npc_selective_autofire = game.npc_selective_autofire;
    next.save_location = game.save_location;
    next.host->pump();
    // The live game's mode decides here, so this must come before `game` is overwritten.
    if (game.mode != kNoPendingScene) push_initial_scene(next);
    // Whether combat state exists follows the live game: without it the prepared one is dropped,
    // and with it a missing one is created around the live compendium. When both have one, the
    // prepared state stays as it is.
    if (!game.combat) {
        next.combat.reset();
    } else if (!next.combat) {
        next.combat = ks1::round::combat_state_new();
        next.combat->compendium = std::move(game.combat->compendium);
    }
    // The session's continuation (observers, decisions) serves the installed game too.
    next.continuation = std::move(game.continuation);
    next.continuation_enabled = game.continuation_enabled;
    st.extensions = std::move(prepared.extensions);
    // `next` is moved from after this line, so the steps below work on `game`. Recording its place
    // makes the next world-init at the same place return early.
    game = std::move(next);
    st.place = place_of(game);
    set_scripted_triggers(game, st.extensions.encounter_defs, st.extensions.npc_sheets);
    st.probe.reset();
    ks1::round::push_log(game, prepared.label + " loaded");
}

// The data file's encounter definitions for the place; the previous ones stay on a failure.
void reload_definitions(InstallState& st, const Place& place) {
    // The lambda gives the three steps that can fail one common error exit.
    const auto reloaded = [&]() -> engine::Result<std::vector<engine::json::Value>> {
        auto folder = assets::default_data_folder();
        if (!folder) return engine::fail(folder.error());
        auto data = assets::kept_scenario_data(st.gamefiles, *folder);
        if (!data) return engine::fail(data.error());
        engine::json::Value at = engine::json::Value::object();
        at["world"] = place[0];
        at["area"] = place[1];
        // The level byte is read as signed: 255 becomes -1.
        at["level"] = static_cast<std::int8_t>(place[2]);
        return assets::encounters_for_place(**data, at);
    }();
    if (reloaded)
        st.extensions.encounter_defs = std::move(*reloaded);
    else
        print_error_line("scenario encounter_defs: " + reloaded.error());
}

}  // namespace

Place place_of(const ks1::GroundGame& game) {
    const ks1::Ds& ds = game.memory.ds;
    return {static_cast<std::uint8_t>(ks1::state::party_peek_byte(game, 6)),
            static_cast<std::uint8_t>(ks1::state::party_peek_byte(game, 7)),
            kRunnerLevelByte < ds.size() ? ds[kRunnerLevelByte] : std::uint8_t{0}};
}

bool install_at_world_init(InstallState st, std::optional<fs::path> path, ks1::GroundGame& game) {
    if (path) {
        ks1::round::push_log(
            game, "Loading scenario " + engine::utf8::lossy(path->stem().native()) + "...");
        auto prepared = load(*path, st.gamefiles);
        if (prepared) {
            install(st, std::move(*prepared), game);
            return true;
        }
        print_error_line(prepared.error());
        ks1::round::push_log(game, "Scenario load failed: " + prepared.error());
        st.probe = prepared.error();
    }
    const Place here = place_of(game);
    if (st.place && *st.place == here) return false;
    if (st.place) {
        // Sheets are keyed by record numbers of the place just left. Clearing before the reload
        // means a failure here leaves no definitions instead of those of the old place.
        st.extensions.encounter_defs.clear();
        st.extensions.npc_sheets.clear();
        reload_definitions(st, here);
    } else if (st.extensions.encounter_defs.empty()) {
        reload_definitions(st, here);
    }
    set_scripted_triggers(game, st.extensions.encounter_defs, st.extensions.npc_sheets);
    st.place = here;
    return false;
}

std::optional<std::string> enter_pending_space(Extensions& extensions, ks1::SpaceGame& space) {
    // Emptied before it is applied, so a failed part is not tried again at the next entry.
    const auto pending = std::exchange(extensions.pending_space, {});
    if (pending.empty()) return std::nullopt;
    if (auto applied = space::apply_pending_space(space, pending); !applied)
        return "scenario launch: " + applied.error();
    return std::nullopt;
}

std::optional<std::uint32_t> take_seed(Extensions& extensions, std::string_view program) {
    const auto it = extensions.pending_srand.find(std::string(program));
    if (it == extensions.pending_srand.end()) return std::nullopt;
    const std::uint32_t seed = it->second;
    // A second start of the same program finds no seed.
    extensions.pending_srand.erase(it);
    return seed;
}

ScenarioRunner::ScenarioRunner(fs::path gamefiles, Extensions extensions,
                               main::ScenarioRequest request)
    : gamefiles_(std::move(gamefiles)),
      extensions_(std::move(extensions)),
      request_(std::move(request)) {}

bool ScenarioRunner::apply(ks1::GroundGame& game) {
    std::optional<fs::path> path;
    // Emptying the cell before the load makes each request a single attempt: `pending` turns false
    // even if the load fails.
    if (request_) path = std::exchange(request_->path, std::nullopt);
    return install_at_world_init({gamefiles_, extensions_, probe_, place_, carry_clock_},
                                 std::move(path), game);
}

bool ScenarioRunner::pending() {
    return request_ && request_->path.has_value();
}

std::optional<std::string> ScenarioRunner::enter_space(ks1::SpaceGame& space) {
    return enter_pending_space(extensions_, space);
}

std::optional<std::uint32_t> ScenarioRunner::note(std::string_view program) {
    return take_seed(extensions_, program);
}

std::unique_ptr<ks1::ScenarioHooks> runner(const fs::path& gamefiles, Extensions extensions,
                                           main::ScenarioRequest request) {
    return std::make_unique<ScenarioRunner>(gamefiles, std::move(extensions), std::move(request));
}

}  // namespace app::scenario
