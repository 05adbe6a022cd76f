#pragma once

#include <array>
#include <cstdint>

#include "engine/core/result.h"
#include "ks1/stage_state/space_image.h"

namespace ks1 {
struct GroundGame;
struct SpaceGame;
}  // namespace ks1

// Starting the space stage from the ground, resuming it from a save made in flight, and handing
// the party back to the ground when it ends. Each returns true when the game ended in space and
// false when the party has landed again.
namespace ks1::state {

// Takes the party off from the ground: a fresh stage from S.DAT and the ground's party block,
// the space entry and the flight, then the hand-back.
engine::Result<bool> launch_from_ground(GroundGame& ground);

// Resumes a flight saved at a decision point: `save` is the save file the session started from,
// `saved` the space part of its play image.
engine::Result<bool> launch(GroundGame& ground, engine::Bytes save, SpacePlayImage saved);

// Gives the lent host, clock, files and hooks back to the ground, copies the party block to the
// ground's shared block and lands the party when `ended` is false. Consumes the stage.
engine::Result<bool> return_to_ground(GroundGame& ground, SpaceGame space, bool ended);

}  // namespace ks1::state
