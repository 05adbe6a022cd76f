#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ks1/ground/combat/ground_command.h"
#include "ks1/ground/state/state.h"

// What the ground main loop asks of the party combat at each pass: the squad step, the combat
// tick, the combat keys and the bookkeeping of a walking step. Without a party-combat state
// every one of them leaves the game alone.
namespace ks1::squad {

// Drains the host's commands: the classic-combat switch (kind 24) drops the party-combat state
// or creates an empty one, the balance options (kind 25) go into the game's two flags, a turn
// action of the combat-turn prompt becomes the command that carries it out, values of other
// types are dropped. Returns the other commands in arrival order, for the combat tick.
std::vector<GroundCommand> sync_squad(GroundGame& game);

}  // namespace ks1::squad

namespace ks1::round {

// The combat log keeps its last 64 lines.
inline constexpr std::size_t kLogLines = 64;

// The per-tick step of the party combat: every command through the order commands, in order;
// then in a fight the fight step and nothing else, outside one the deferred walk, the darkness
// notice, the alerted NPCs following and losing interest, the "Alerted: " strip, and the area
// and sighting starts of encounters.
void tick(GroundGame& game, const std::vector<squad::GroundCommand>& commands);
// True when the party combat used up the key: the order keys, then the round keys (who goes
// first, the standing orders, the movement keys refused while the member may not move).
bool combat_key(GroundGame& game, std::uint8_t key);
// True when a fight runs and its definition ends locked.
bool current_def_flags(const GroundGame& game);
// Charges a walking step of `cost` movement points: a broken-up party's acting walker takes the
// party position and facing; outside a fight the step owes 11 ticks a point to the combat clock
// and the exploration counters, in a fight it marks the member moved and lowers its points, not
// below 0.
void set_acting_member(GroundGame& game, std::uint32_t cost);
// Tells the player that NPC `unit` stands in the way ("Waiting for <name> to move" in the combat
// log, "waiting" as the hover text) and waits 18 ticks.
void announce_and_wait(GroundGame& game, std::uint8_t unit);
// Appends a line to the combat log, dropping the oldest beyond 64 and counting it in `logged`;
// nothing without a party-combat state.
void push_log(GroundGame& game, std::string text);

}  // namespace ks1::round
