#pragma once

// The one entry of the scenario code: a scenario file turned into a prepared start, booted from
// the game files (or restored from the save it names), every section written through symbolic
// targets and read back. Also what the command line makes of the result: the read-back report,
// the state record and the start scene.

#include <filesystem>
#include <string>
#include <string_view>

#include "app/scenario/records.h"
#include "engine/core/json/read.h"
#include "engine/core/result.h"
#include "ks1/ground/state/state.h"

namespace app::scenario {

// Loads the scenario file at `path` for the game folder. An error reads "scenario <path>: " and
// the message, its line breaks made spaces; a failed load leaves nothing behind.
engine::Result<PreparedScenario> load(const std::filesystem::path& path,
                                      const std::filesystem::path& gamefiles);

// meta.menu, else meta.name, else the file stem of `path` (a name that begins with its only dot,
// and "..", whole).
std::string label(const engine::json::Value& scenario, const std::filesystem::path& path);

// A [save] scenario: the save file `file`, relative to the scenario file's folder, restored and
// proved to read back exactly; its three report entries and the place's encounter definitions.
// A "<file>.tmp" beside the save is a fault of the result (and is named in a refusal's text).
engine::Result<PreparedScenario> load_save_scenario(std::string_view file,
                                                    const std::filesystem::path& path,
                                                    const std::filesystem::path& gamefiles);

// The report's lines, each with its line feed; print_report writes them to standard output,
// then the load's faults (print_faults), one line each, to standard error.
std::string report_text(const PreparedScenario& prepared);
void print_report(const PreparedScenario& prepared);
void print_faults(const PreparedScenario& prepared);

// The canonical state record of the prepared game with its "scenario" member: the continuation
// and the squad view.
engine::json::Value capture_state(const PreparedScenario& prepared);

// Clears the game's pending scene (its map, shake byte and mode kind 7) and hands the host a
// new empty picture scene.
void push_initial_scene(ks1::GroundGame& game);

}  // namespace app::scenario
