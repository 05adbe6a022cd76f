#pragma once

#include <cstdint>
#include <string>

#include "ks1/ground/state/state.h"

// How a fight ends and is cleared, and the small hooks through which other code moves a fight
// along: after an attack, at the end of a member's turn, the answer who goes first, and the
// start of an NPC's turn.
namespace ks1::round {

// Ends the running fight when its definition's end rule says so; quiet rounds of an open fight
// are counted only with `count_quiet`. True when the fight was ended.
bool end_encounter(GroundGame& game, bool count_quiet);
// Clears the running fight: due attacks go off, the fight's NPCs stay alerted when
// `keep_alert`, the message is logged and shown, a broken-up party is regrouped.
void clear_fight(GroundGame& game, const std::string& message, bool keep_alert);
// After an attack on NPC n: marks it engaged; outside a fight it starts one, the party
// attacking.
void after_attack(GroundGame& game, std::uint8_t npc);
// Ends the acting member's turn ("<name>: turn over"), its grenades go off, and runs the fight
// step.
void after_melee(GroundGame& game);
// The answer who goes first at a round start, then the fight step.
void start_round_key(GroundGame& game, bool npcs_first);
// Plays NPC n's turn with a fresh effects record and "NPC turn: <name>" in the strip.
void begin_npc_turn(GroundGame& game, std::uint8_t npc);

// A fresh effects record for NPC n's turn, holding its cell as the walk's start.
void fresh_npc_fx(GroundGame& game, std::uint8_t npc);
// After an NPC's turn: unless a scene is being built, the view is redrawn.
void show_npc_turn(GroundGame& game);

}  // namespace ks1::round
