#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/state/state.h"
#include "ks1/stage_state/round.h"

// The fight's queries over the image and the party-combat state: which slot acts, which NPCs
// take part and in which order, who sees whom, the encounter definitions, the combat records of
// NPCs and the side values, the combat log; and the three small writes a fight makes on the
// image (charging a step, making a leader, pinning the clock for a prompt).
namespace ks1::round {

// The NPC ids of the two named characters, whose labels are fixed names.
inline constexpr std::uint16_t kNamedNpcA = 221;
inline constexpr std::uint16_t kNamedNpcB = 321;
// The fixed name of a named character's id, or none.
std::optional<std::string_view> named_npc(std::uint16_t id);

// Chebyshev distance.
std::int32_t distance(Cell a, Cell b);

// The walker slot while the party is broken up, else the leader; 4 for values with bit 2 set.
std::uint8_t acting_slot(const GroundGame& game);
// Slot filled and hits non-zero; false above 4.
bool member_present(const GroundGame& game, std::uint8_t slot);
// The marching order bytes first+1..end (exclusive of end+1), values of 5 or more skipped.
std::vector<std::uint8_t> party_order(const GroundGame& game, std::uint8_t first, std::uint8_t end);
// The acting member nearest to the cell and its distance, the lowest slot among equals.
std::optional<std::pair<std::uint8_t, std::int32_t>> nearest_member(const GroundGame& game,
                                                                    Cell cell);

// NPC n (1..monster_count) sits on the current level with a position.
bool npc_on_level(const GroundGame& game, std::uint8_t n);
// NPC n would fight: its willing flag while DS 0x6D18 is set, hostile, or police after offences.
bool npc_willing(const GroundGame& game, std::uint8_t n);
// NPC n's cell (its half-cell words halved).
Cell npc_cell(const GroundGame& game, std::uint8_t n);
// True when NPC n lets a member step into its cell (the name is the 1990 one): on the level, not
// willing and not police.
bool npc_blocks(const GroundGame& game, std::uint8_t n);
// Whether the cell lies in the ground view window (doubled coordinates compared, signed).
bool cell_in_view(const GroundGame& game, std::int16_t row, std::int16_t col);

// Whether the straight line between two cells is clear; the end cells are not tested.
bool line_of_sight(const GroundGame& game, Cell from, Cell to);
// The nearest acting member within 29 cells that NPC n sees.
std::optional<std::uint8_t> members_by_distance(const GroundGame& game, std::uint8_t n);
// With NPC n in the view window: the nearest acting member it sees, no distance limit.
std::optional<std::uint8_t> members_by_distance_b(const GroundGame& game, std::uint8_t n);
// The sight test that starts encounters: (sees, n).
std::pair<bool, std::uint8_t> npc_sees_party(const GroundGame& game, std::uint8_t n);
// Some NPC of the list is willing, not routed and sees a member within 29 cells.
bool npc_wants_fight(const GroundGame& game, const std::vector<std::uint8_t>& npcs);
// Some NPC of the list is no longer on the level with a position.
bool npc_left_level(const GroundGame& game, const std::vector<std::uint8_t>& npcs);
// NPC n is on the level, not routed and not in the fight list.
bool out_of_reach(const GroundGame& game, std::uint8_t n, const std::vector<std::uint8_t>& fight);

// The built-in definition used when no other applies.
Def default_def();
// The open encounter's definition, else the built-in one.
Def current_def(const RoundState& state);
const Def* find_def(const RoundState& state, std::string_view id);
// The first sighting definition that admits NPC n, else the built-in one.
Def def_for_npc(const GroundGame& game, std::uint8_t n);
// Whether the cell lies inside the definition's boundary.
bool area_contains(const GroundGame& game, const Def& def, std::int16_t row, std::int16_t col);
// NPC n is on the level, armed, and engaged or inside the current definition's boundary.
bool npc_takes_part(const GroundGame& game, std::uint8_t n);
// The NPCs taking part in the open encounter, nearest to the party first, then by number.
std::vector<std::uint8_t> npcs_by_distance(const GroundGame& game);

// NPC n's combat record: its compendium role or its 1990 record, its own skills laid over.
adapters::RulesProfile npc_record(const GroundGame& game, std::uint8_t n);
// The label as the log shows it: the fixed names and "NPC <n>" unchanged, others with " (NPC <n>)".
std::string npc_display_name(std::string_view label, std::uint8_t n);
// "<word> (<label>, NPC <n>)", or "<word> (<label>)" for the named characters.
std::string npc_label(const GroundGame& game, std::uint8_t n, std::string_view word);
// A unit's name for combat messages.
std::string unit_name(const GroundGame& game, Unit unit);

// The Tactics pools of the party and of the NPCs in the fight.
std::pair<std::int32_t, std::int32_t> tactics_pools(const GroundGame& game);
// The best Leader and Recon values of a side, (0, 0) for an empty side.
std::pair<std::int32_t, std::int32_t> side_best_skills(const GroundGame& game, Side side);

// The units still to act in the open round, interleaved from the side whose turn it is.
std::vector<Unit> npc_markers(const GroundGame& game);
// The number of NPC states whose `alerted` is set; 0 without a party-combat state.
std::uint32_t count_fx(const GroundGame& game);
// Appends to the combat log (at most 64 lines, oldest dropped) and counts it in `logged`.
void push_log_line(RoundState& state, std::string line);

// Makes slot m the leader; a broken-up party's member keeps its queued walk and walker byte +3.
void make_leader(GroundGame& game, std::uint8_t slot);
// Brings the clock to the fight's pinned tick before a decision is raised; nothing unpinned.
void pin_clock_for_prompt(GroundGame& game);

}  // namespace ks1::round

namespace ks1::fire {

// Resolves the unit's launcher rounds that have fallen due; true when it resolved any.
bool resolve_pending(GroundGame& game, round::Unit unit);

}  // namespace ks1::fire
