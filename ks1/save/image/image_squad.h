#pragma once

#include <optional>

#include "engine/core/result.h"
#include "ks1/save/image/image.h"
#include "ks1/stage_state/combat_state.h"

namespace ks1::image {

inline constexpr std::string_view kUnsupportedSqd = "play: unsupported SQD hash version";
inline constexpr std::string_view kTrailingSqd = "play: trailing SQD bytes";
inline constexpr std::string_view kInvalidContinuation = "play: invalid NPC continuation";

// Appends the party-combat record, field by field.
void encode_squad(Writer& w, const squad::CombatState& s);

// The payload of the "SQD " section: the version, the present flag and, when present, the
// record. A save without a squad entry has no section at all; that is the save writer's choice.
Bytes encode_sqd(const std::optional<squad::CombatState>& s);
// The same appended to `out`.
void append_sqd(Bytes& out, const std::optional<squad::CombatState>& s);

// The inverse of encode_sqd: absence, a record, or the first failure's text.
engine::Result<std::optional<squad::CombatState>> decode_sqd(ByteView payload);

}  // namespace ks1::image
