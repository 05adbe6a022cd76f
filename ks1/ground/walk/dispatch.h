#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"

// The ground key handler: the command bound to each key the main loop reads while the party
// walks, and the aim mode that the fire keys share with the target cycle of a broken-up party.
namespace ks1::walk {

// Data-segment cells of the key commands.
inline constexpr std::uint16_t kQuitMenu = 0x45B3;     // menu record: answer 0 quits
inline constexpr std::uint16_t kGameMenu = 0x45FE;     // menu record: restore, quit, sound
inline constexpr std::uint16_t kItemMenu = 0x4568;     // menu record
inline constexpr std::uint16_t kGrenadeMenu = 0x01DD;  // menu record: the three grenade kinds
inline constexpr std::uint16_t kSoundLabel = 0x4606;   // far pointer: the game menu's sound item
inline constexpr std::uint16_t kSoundLabels = 0x00EA;  // far pointer per sound switch value
inline constexpr std::uint16_t kSoundTexts = 0x00F2;   // far pointer per sound switch value
inline constexpr std::uint16_t kSoundSwitch = dseg::kSoundSetting;  // byte
inline constexpr std::uint16_t kRecordScreenCell = 0x0292;          // byte: cleared after F1..F5
inline constexpr std::uint16_t kMessageFlag =
    dseg::kMessageFlag;  // byte: a command line was logged

// The aim cursor counts ticks from entering aim mode to its first blink.
inline constexpr std::uint32_t kAimDelay = 9;
// The view that the target cycle searches: 7 rows of 12 map cells.
inline constexpr std::int16_t kViewCellRows = 7;
inline constexpr std::int16_t kViewCellCols = 12;

// Runs the command bound to the key (a scan code) at tick `now`; true when the player chose to
// quit the ground game. The key byte is cleared after every command except the quit answers,
// so the main loop never runs a command twice; a key a person typed during a pause of the
// command is kept for the loop. `npc_moved` is the main loop's and not read.
bool dispatch_key(GroundGame& game, std::uint8_t key, std::uint32_t now, std::uint16_t npc_moved);

// Enters aim mode if needed and moves the aim cursor to the next NPC of the view after the
// cursor's cell; the cursor stays where it was when the view holds none.
void cycle_target(GroundGame& game, std::uint32_t now);

// Registers the commands the keys run as walk services, so that every step of a key is one
// named call: "cursor_hide", "cursor_show", "present_menu" (offset, segment, depth, first
// item), "vehicle_menu", "world_uwp", "boost_member", "jump_to_world", "break_party",
// "inventory_command" (member), "light_command" (its line goes to the combat log) and
// "converse".
void add_key_services(RoutineTable& table);

}  // namespace ks1::walk
