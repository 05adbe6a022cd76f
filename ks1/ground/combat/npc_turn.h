#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ks1/ground/combat/weapons.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/stage_state/round.h"
#include "ks1/stage_state/tactics.h"

namespace ks1::npc_turn {

// Data-segment cells of the redraw.
inline constexpr std::uint16_t kShownPageBit = 0x52F4;       // byte: bit 0, the page shown
inline constexpr std::uint16_t kLedValue = dseg::kLedValue;  // byte: the LED value, 0..100
inline constexpr std::uint16_t kLedDrawn = 0x00E5;           // 2 bytes: last drawn per shown page
inline constexpr std::uint16_t kAimToggle = 0x6D19;          // u32: tick of the next aim toggle

// The 1990 routine redraw: the map view with its NPCs and walkers, the LED counter when it
// changed on this page, and while the party is broken up the aim mode toggled on a 9-tick beat.
void redraw(GroundGame& game);

// The turns of the NPCs in party combat. Every one of them needs the party-combat state: without
// it they stop the program ("squad mode").

// NPC n's whole turn: its due launcher rounds, whether it engages, the side's morale test, then
// one action (run, reload, fall back, close in or attack). The caller has set up the turn's
// effects record and redraws afterwards.
void take_turn(GroundGame& game, std::uint8_t n);
// Carries out one action of NPC n; an interrupt leaves the rest of it held for the resumption.
void carry_out_action(GroundGame& game, std::uint8_t n, const tactics::Intent& action);
// Takes the held action out (it is empty afterwards in every case) and carries it out when it is
// NPC n's and NPC n can still act.
void resume_action(GroundGame& game, std::uint8_t n);
// The nearest acting member NPC n sees is within the weapon's reach.
bool target_in_reach(const GroundGame& game, std::uint8_t n, const fire::WeaponDesc& weapon);
// Appends a line to the combat log (round::push_log).
void push_log(GroundGame& game, std::string line);

// The weapon NPC n fights with: its hands while disarmed, else the weapon of its record.
std::optional<fire::WeaponDesc> npc_fighting_weapon(const GroundGame& game, std::uint8_t n);
// The attack that ends an action: target, interrupt test (unless already made), task, fire mode,
// roll, log line, the shot with its damage (a launcher round waits as a pending attack), then the
// bookkeeping of ammunition, the alarm and a due reload.
void npc_attack(GroundGame& game, std::uint8_t n, const fire::WeaponDesc& weapon,
                bool test_interrupt);

// The morale test of the NPC side, at most once per round while the encounter is not withdrawing.
void morale_test(GroundGame& game);
// The morale level 0..3 of NPC n's role; 4 when its profile is not a role's or the role is unknown.
std::uint8_t morale_level(const GroundGame& game, std::uint8_t n);
// The lowest level of the NPCs that have one, never above `start`.
std::uint8_t lowest_morale(const GroundGame& game, const std::vector<std::uint8_t>& npcs,
                           std::uint8_t start);
// The highest Leader value of the NPCs' profiles, never below `start`.
std::int32_t best_leader(const GroundGame& game, const std::vector<std::uint8_t>& npcs,
                         std::int32_t start);
// The participants out of the fight, in list order.
std::vector<std::uint8_t> collect_gone(const GroundGame& game,
                                       const std::vector<std::uint8_t>& participants);
// The participants not in `gone`, in list order.
std::vector<std::uint8_t> collect_standing(const std::vector<std::uint8_t>& participants,
                                           const std::vector<std::uint8_t>& gone);

// Whether NPC n may stand on the cell: on the map, able to move, inside its leash (unless
// ignored), not on the party's cell, a unit or a walker, on terrain of its movement kind.
bool npc_can_enter(const GroundGame& game, std::uint8_t n, std::int16_t row, std::int16_t col,
                   bool ignore_leash);
// The best single step of NPC n away from (toward false) or toward the cell; ties keep the first
// neighbour, rows before columns.
std::optional<round::Cell> best_step(const GroundGame& game, std::uint8_t n, round::Cell target,
                                     bool toward, bool ignore_leash);
// Moves NPC n to the cell, its map marks with it, recording the step in the turn's effects.
void move_npc(GroundGame& game, std::uint8_t n, round::Cell cell);
// NPC n walks toward the party, at most `left` steps, until a member is within the weapon's
// range band (6: no band stops it); the steps made and whether an interrupt stopped it.
std::pair<std::uint64_t, bool> close_in(GroundGame& game, std::uint8_t n, std::uint64_t left,
                                        std::uint8_t max_band);
// The aimless walk of an NPC that does not engage, in half-cell moves, `count` of them and up
// to two more to end on a whole cell; the cells it ends away from its start.
std::int32_t wander(GroundGame& game, std::uint8_t n, std::uint32_t count);

// The names the round code knows these by.
inline void morale(GroundGame& game, std::uint8_t n) {
    take_turn(game, n);
}
inline void npc_turn(GroundGame& game, std::uint8_t n, const tactics::Intent& intent) {
    carry_out_action(game, n, intent);
}
inline void run_npc_turns(GroundGame& game, std::uint8_t n) {
    resume_action(game, n);
}
inline std::pair<std::uint64_t, bool> squad_mode_turn(GroundGame& game, std::uint8_t n,
                                                      std::uint64_t steps, std::uint8_t band) {
    return close_in(game, n, steps, band);
}

}  // namespace ks1::npc_turn
