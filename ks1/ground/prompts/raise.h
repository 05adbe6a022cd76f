#pragma once

#include <cstdint>
#include <string>

#include "ks1/ground/state/state.h"
#include "ks1/play/prompts.h"
#include "ks1/save/state.h"

// How the ground game raises a decision: the snapshot, the state hash and the host's call.
namespace ks1::prompts {

DecisionSnapshot anchor_snapshot(GroundGame& game, std::uint32_t clock);

// The game's state hash, "s:" + 16 hexadecimal digits: FNV-1a 64 from its own fixed value over
// the encoded save, the party-combat state's text and the poll fields the save does not hold.
std::string ground_hash(const GroundGame& game);

// Keeps a loop-top anchor just encoded to `body` for the state hash: a hash taken while the
// game still holds the anchor's machine state reads the save image from that body instead of
// encoding it again.
void keep_encoded_anchor(SaveState anchor, Bytes body);

// Hands a finished decision to the host: the snapshot first when an agent drives the host,
// then the decision stamped with the state hash.
void raise(GroundGame& game, Decision decision);

}  // namespace ks1::prompts
