#pragma once

// The state observation: the JSON object that tells an agent where the game stands at the
// pending decision, built from that decision and the latest decision snapshot alone. Reads
// only; missing party-block bytes read as 0, missing snapshot parts become null or [].

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/mcp/host/shared_view.h"
#include "engine/core/json/read.h"
#include "engine/core/result.h"
#include "engine/play/decision.h"
#include "ks1/play/prompts.h"
#include "ks1/stage_state/round.h"

namespace app::mcp::state {

using engine::json::Value;

// The observation: {"ref", "program"} alone before the first snapshot, else the full object.
Value observe(const engine::play::Decision& decision, const SharedView& view);

// One step of the walk over party slots 0..4 from `slot`: the member object of the next slot
// whose presence bit is set, with `slot` moved past it; nothing when no slot is left.
std::optional<Value> party_member_json(const ks1::prompts::DecisionSnapshot& snapshot,
                                       std::size_t& slot);

// One step of the walk over the scene's NPC records from index `next` (record number next+1):
// the NPC object of the next record in use on the scene's level, with `next` moved past it.
std::optional<Value> npc_json(const ks1::prompts::DecisionSnapshot& snapshot, std::size_t& next);

// The gear object of gear slot `gear` of the member record at `member`; nothing for a slot code
// outside 1..256.
std::optional<Value> inventory_slot_json(engine::ByteView party, std::size_t member,
                                         std::size_t gear);

// Initiative-queue entries as unit ids: "npc/<n>" for an NPC, "skyfarer/<n>" otherwise.
std::vector<std::string> unit_ids(const std::vector<ks1::round::Unit>& units);

// Helpers shared with the route assertions: party-block reads past the end give 0.
std::uint8_t byte_at(engine::ByteView party, std::size_t at);
std::uint32_t u16_at(engine::ByteView party, std::size_t at);
// The bytes of a NUL-terminated text of at most `max` bytes from `at`.
engine::ByteView text_at(engine::ByteView party, std::size_t at, std::size_t max);
// A half-cell position halved (arithmetic shift, towards minus infinity).
Value cell_of(std::int16_t x, std::int16_t y);

}  // namespace app::mcp::state
