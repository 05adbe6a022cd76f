#pragma once

// What the running game and the MCP tools see of one another: the message-box texts not yet
// reported, the story journal, the latest decision snapshot, the scenario continuation and the
// identity of the loaded game. One per server run, shared by counted reference in an
// ExclusiveCell: single-threaded, a second taker at once is a broken invariant.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/ovrel/journal.h"
#include "engine/core/exclusive_cell.h"
#include "ks1/play/prompts.h"

namespace app::mcp {

// The texts that `messages` keeps; the next one drops the oldest.
inline constexpr std::size_t kMaxMessages = 500;

// The party's system and planet (party-block bytes 6 and 7) and the ground level
// (data-segment byte 232) of the game the host serves.
using Identity = std::array<std::uint8_t, 3>;

struct SharedView {
    static constexpr const char* kWhat = "mcp: the shared view";

    std::deque<std::string> messages;  // oldest first, at most kMaxMessages
    // The faults the game went on past since the last answer, oldest first, at most
    // kMaxMessages.
    std::deque<std::string> faults;
    journal::Journal journal;
    // The scenario continuation as compact JSON; empty until the boot builds the game's
    // scenario state.
    std::string continuation;
    std::optional<ks1::prompts::DecisionSnapshot> snapshot;  // the latest one reported
    std::optional<Identity> identity;
    // Kept by the boot's scenario hooks; none of the host's operations touch it.
    std::shared_ptr<std::string> pending_scenario;
};

using SharedViewCell = engine::ExclusiveCell<SharedView>;
using SharedViewRef = std::shared_ptr<SharedViewCell>;

}  // namespace app::mcp
