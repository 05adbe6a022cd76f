// What the command line and the world-init installation make of a prepared scenario: the
// read-back report, the state record of the check mode and the start scene.

#include <cstdio>

#include <fmt/format.h>

#include "app/scenario/load.h"
#include "app/scenario/pokes.h"
#include "app/scenario/squad.h"
#include "engine/core/json/write.h"
#include "engine/core/utf8.h"
#include "ks1/ui/scene.h"

namespace app::scenario {

namespace {

constexpr std::uint8_t kPictureKind = 7;

}  // namespace

// Formats one line per read-back entry, then ends in one of two ways: with nothing in
// `pending_space` the scenario counts as applied, otherwise as prepared, followed by one line for
// each pending target. Three entries and one pending value give five lines.
std::string report_text(const PreparedScenario& prepared) {
    const std::string path = engine::utf8::lossy(prepared.path.native());
    std::string out;
    for (const ReadbackEntry& entry : prepared.readback)
        out += fmt::format("scenario {}: {} = {} (read back)\n", path, entry.name,
                           engine::json::compact(entry.value));
    const std::size_t n = prepared.readback.size();
    const auto& pending = prepared.extensions.pending_space;
    if (pending.empty()) {
        out += fmt::format("scenario applied: {} targets, 0 mismatches\n", n);
        return out;
    }
    out += fmt::format(
        "scenario block prepared: {} targets, 0 mismatches; S targets apply at launch\n", n);
    for (const auto& [target, value] : pending)
        out += fmt::format("scenario pending (applied at launch): {} = {}\n", target,
                           engine::json::compact(value));
    return out;
}

void print_report(const PreparedScenario& prepared) {
    const std::string text = report_text(prepared);
    std::fwrite(text.data(), 1, text.size(), stdout);
    print_faults(prepared);
}

void print_faults(const PreparedScenario& prepared) {
    // Standard output may be buffered while standard error usually is not; flushing first keeps
    // the report ahead of the faults when both reach the same terminal.
    std::fflush(stdout);
    for (const std::string& fault : prepared.faults) {
        std::fputs(fault.c_str(), stderr);
        std::fputc('\n', stderr);
    }
}

// Starts from the record `pokes::capture_record` makes of the game and adds the continuation and
// the squad under `scenario`. The prepared scenario is const and stays usable: its maps and
// definitions are copied into JSON, and only the local objects are moved.
engine::json::Value capture_state(const PreparedScenario& prepared) {
    engine::json::Value record = pokes::capture_record(*prepared.game);
    const Extensions& ext = prepared.extensions;
    engine::json::Value srand = engine::json::Value::object();
    for (const auto& [name, seed] : ext.pending_srand) srand[name] = seed;
    engine::json::Value sheets = engine::json::Value::object();
    // JSON object keys are strings, so the sheet of record 3 is stored under "3".
    for (const auto& [k, sheet] : ext.npc_sheets) sheets[std::to_string(k)] = sheet;
    engine::json::Value space = engine::json::Value::object();
    for (const auto& [target, value] : ext.pending_space) space[target] = value;
    engine::json::Value scenario = engine::json::Value::object();
    scenario["pending_srand"] = std::move(srand);
    scenario["npc_sheets"] = std::move(sheets);
    scenario["encounter_defs"] = engine::json::Value(ext.encounter_defs);
    scenario["pending_space"] = std::move(space);
    scenario["squad"] = squad::squad_view(*prepared.game);
    record["scenario"] = std::move(scenario);
    return record;
}

void push_initial_scene(ks1::GroundGame& game) {
    // The game is put in picture mode before the host hears of the scene, so a host that looks at
    // the game during the notification finds the new mode.
    game.scene_map.reset();
    game.shake = 0;
    game.mode = kPictureKind;
    ks1::scene::Scene scene(ks1::scene::ScreenKind::Picture);
    game.host->notify(engine::AnyRef(scene));
}

}  // namespace app::scenario
