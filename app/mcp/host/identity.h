#pragma once

// The identity of a ground game, and whether a save belongs to the game whose identity the
// shared view recorded: only such ground saves become resume points of an AI-played game.

#include <optional>

#include "app/mcp/host/shared_view.h"
#include "engine/core/result.h"
#include "ks1/save/state.h"

namespace app::mcp {

// Party-block bytes 6 and 7 (through the far pointer at 0x6D65) and data-segment byte 232. The
// state must hold its party block (as every decoded save does); else nothing.
std::optional<Identity> identity_of(const ks1::SaveState& state);

}  // namespace app::mcp

namespace app::mcp::boot {

// True only when `identity` is present, the bytes decode as a save and the save's identity
// equals it.
bool save_matches(engine::ByteView bytes, const std::optional<Identity>& identity);

}  // namespace app::mcp::boot
