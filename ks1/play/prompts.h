#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/play/decision.h"
#include "engine/play/hash.h"
#include "ks1/ui/scene.h"

// The prompt layer every stage shares: the decisions built at the 1990 choice points, their
// options, and the snapshot and state observation handed to the host beside them. The ground
// game raises its decisions through ks1/ground/prompts/raise.h.
namespace ks1::prompts {

using engine::play::Decision;
using engine::play::DecisionOption;
using engine::play::Events;
using engine::play::fnv1a_write;
using engine::play::format_hash;

// A decision of a kind and site with everything else empty: no options, no default, no title,
// no kind parts, empty id and state hash, depth 0.
Decision new_prompt(std::uint8_t kind, std::string_view program, std::string_view routine);

DecisionOption new_option(std::string_view id, std::string_view label, const Events& input);
DecisionOption new_option_owned(std::string_view id, std::string label, Events input);

// The compact form in which families hand options to list_prompt.
struct OptionEntry {
    std::string_view id;
    std::string_view label;
    std::uint16_t key = 0;
};

// One option per entry, answered by a press of its key; the first option is the default.
Decision list_prompt(std::string_view program, std::string_view routine, std::uint8_t kind,
                     std::span<const OptionEntry> entries);

// 8-bit game text as text: every byte becomes the character of the same code.
std::string latin1_to_string(engine::ByteView text);

// A party member at its map cell.
struct MemberCell {
    std::uint16_t slot = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool operator==(const MemberCell&) const = default;
};

// What the space stage adds to its snapshots.
struct SpaceView {
    std::int16_t ship_x = 0;
    std::int16_t ship_y = 0;
    std::int16_t velocity_x = 0;
    std::int16_t velocity_y = 0;
    std::int16_t drawing = 0;
    std::int16_t thrust = 0;
    std::int16_t station = 0;
    std::int16_t group = 0;
    bool operator==(const SpaceView&) const = default;
};

// Handed to an agent-driven host through GameHost::notify just before each decision: what the
// player could see and what an agent needs besides the picture. Built for the note alone: the
// host may move it out.
struct DecisionSnapshot {
    scene::Scene scene;
    std::vector<MemberCell> members;
    std::optional<engine::Bytes> cg_state;  // the character-generation stage's own snapshots
    std::optional<std::string> encounter;
    // NPC 1..32 to its hits while a party-combat state exists; none for an NPC that cannot be
    // hurt.
    std::map<std::uint8_t, std::optional<std::int32_t>> npc_hits;
    std::uint32_t clock = 0;
    std::optional<SpaceView> space;
};

// What a state observation tells of the ground stage.
struct GroundSummary {
    engine::Bytes map;         // the current level's map: row size x rows x 3 bytes
    engine::Bytes seen_cells;  // the current level's seen-cells record
    std::uint16_t first = 0;   // party position, in cells
    std::uint16_t second = 0;
    std::uint16_t row_size = 0;
    std::uint16_t rows = 0;
    std::uint16_t place = 0;
    std::uint8_t level = 0;

    bool operator==(const GroundSummary&) const = default;
};

// The small state observation handed to an observing host after input.
struct StateProbe {
    std::string hash;                         // the stage's state hash
    std::optional<engine::Bytes> seen_cells;  // the current level's seen-cells record
    std::optional<std::string> scenario;      // the running scenario's probe text
    std::uint8_t flag = 0;
    std::optional<GroundSummary> ground = std::nullopt;  // the ground stage's summary
};

}  // namespace ks1::prompts
