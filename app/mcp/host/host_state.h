#pragma once

// The host continuation: what the play-session host knows about a game beyond its machine state
// (the scenario continuation, the story journal, the message texts not yet reported), written as
// one compact JSON object into the play section of every save it keeps and read back when a
// game starts from such a save.
//
// The object's members, in order: "pending_srand", "npc_sheets", "encounter_defs",
// "pending_space" (the scenario continuation inline), "story", "messages". Map members are
// written in ascending key order: names by their bytes, NPC numbers numerically.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "app/mcp/host/shared_view.h"
#include "app/ovrel/journal.h"
#include "app/scenario/records.h"
#include "engine/core/result.h"
#include "ks1/save/state.h"

namespace app::mcp {

struct HostState {
    scenario::Extensions extensions;
    journal::Journal story;
    std::deque<std::string> messages;  // oldest first
};

// Arrays and objects nest at most this deep in either text.
inline constexpr std::size_t kMaxContinuationDepth = 128;

// Appends the four scenario members, `"pending_srand":{...},...,"pending_space":{...}`.
void write_extension_members(std::string& out, const scenario::Extensions& extensions);
// The scenario continuation alone: the four members as one compact object.
std::string encode_extensions(const scenario::Extensions& extensions);
std::string encode_host_state(const HostState& state);

// The document of a save kept now: the view's continuation (empty members when it is empty),
// journal and messages. A continuation that does not read is a broken invariant.
std::string host_continuation(const SharedView& view);

// A scenario continuation text: an object with the four members (others skipped) or an array
// of the four values, and nothing but blanks after it.
engine::Result<scenario::Extensions> read_extensions(std::string_view text);

// A host continuation document. "story" and "messages" are read where they stand and default
// to empty; the four scenario members are matched after the closing brace, so their faults
// come last; unknown members are skipped.
engine::Result<HostState> read_host_state(std::string_view text);

}  // namespace app::mcp

namespace app::mcp {

// A game starting from a save: reads the save's host continuation (an empty one, or a save
// without play section, gives an empty HostState), replaces the view's journal and messages,
// each under its own exclusive use, and returns the scenario continuation for the game's
// scenario state. A document that does not read changes nothing:
// "play: invalid host continuation: " and the reader's text.
engine::Result<scenario::Extensions> restore_host_state(SharedViewCell& view,
                                                        const ks1::SaveState& save);

}  // namespace app::mcp
