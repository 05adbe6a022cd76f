#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "ks1/ground/state/state.h"
#include "ks1/save/list.h"

// Slot files of a save folder: quick-save and quick-load, the save and restore dialogs, the
// rotating autosaves, and the pending restore that the main loop applies at its next top.
namespace ks1::save {

// The pending quick key codes.
inline constexpr std::uint8_t kQuickSaveKey = 0x40;
inline constexpr std::uint8_t kQuickLoadKey = 0x43;
inline constexpr std::uint8_t kSaveDialogKey = 0x5B;
inline constexpr std::uint8_t kRestoreDialogKey = 0x5C;
inline constexpr std::uint8_t kAutosaveRequest = 0xFF;

inline constexpr std::string_view kNotInFight = "The game cannot be saved in a fight.";

// The save command key left by the main loop for its next top; one per thread, 0 for none.
std::uint8_t& pending_quick_key();
// The process-wide autosave switch of the look settings; on unless switched off.
void set_autosave_enabled(bool on);
bool autosave_enabled();

// The game's own location, else the host's folder labelled with the build id.
std::optional<SaveLocation> save_location(GroundGame& game);
// A fight is running: the party-combat state's encounter flag.
bool in_fight(const GroundGame& game);
// Save command keys and autosaves act only in an interactive run that a person drives and that
// has somewhere to save.
bool save_commands_apply(GroundGame& game);

// Empty when the game has no save location.
std::vector<SaveEntry> list_saves_at_location(GroundGame& game);

engine::Result<void> save_to_slot(GroundGame& game, std::uint8_t mode, std::string_view file);
engine::Result<SaveState> restore_from_slot(GroundGame& game, std::string_view file);

// At every main-loop top: acts on the pending quick key, then applies a pending restore; true
// when one was applied.
bool handle_quick_key(GroundGame& game);
// Writes the oldest of the three autosave files; failures go to standard error.
void autosave(GroundGame& game, std::uint8_t mode);
// The first loop top after a landing autosaves.
void request_autosave(GroundGame& game);
// The host's observation save at every main-loop top: a ground save under "cuskpv:g.5694" for a
// host that observes the state and is not an agent, outside fights and restores.
void loop_save_point(GroundGame& game);
inline constexpr std::string_view kObservationTag = "cuskpv:g.5694";

// A restored game is never in the middle of a fight.
void end_fight_after_restore(GroundGame& game);

}  // namespace ks1::save

namespace ks1::state {

// A combat-log line with a party-combat state, else the 1990 message box; the screen is redrawn
// at the next loop top either way.
void show_message(GroundGame& game, std::string_view text);

}  // namespace ks1::state
