#pragma once

// The host an AI-played game runs against: a session host (decisions, polls, key reads, stage
// commands, transport) that also keeps the game's saves with the host continuation, lets held
// keys go, takes the game's notices into the shared view and keeps the last frame.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "app/mcp/host/shared_view.h"
#include "engine/play/session_host.h"

namespace app::mcp {

// The site tag of the space stage's saves; they are kept whatever the game's identity.
inline constexpr std::string_view kSpaceSaveTag = "s.4FCB";

class PlaySessionHost : public engine::play::SessionHostBase {
public:
    // Told after a decision was registered and counted; it may unwind.
    using Observer = std::function<void(engine::play::PlaySession&)>;

    PlaySessionHost(SharedViewRef shared, bool keep_ground)
        : view(std::move(shared)), keep_ground_saves(keep_ground) {}

    SharedViewRef view;
    Observer observer;  // none in the MCP server
    // Saves of other sites than the space stage's may be kept, when they match the identity.
    bool keep_ground_saves;

    void present_decision(engine::play::Decision&& decision) override;
    // Records the save as the session's resume point (kept only while the session is
    // quiescent), its end record sealed when a snapshot takes it, with the host continuation in
    // its play section: a loop-top anchor brings it (AnchorRecordQuery), any other save is
    // decoded, given it and encoded again. A save that does not decode is dropped unreported.
    void store_save(std::string_view tag, engine::OfferedSave save) override;
    // A held key is let go: its release is queued and the last journal entry takes the hold
    // counters.
    void release_key() override;
    void present(std::span<const std::uint32_t> pixels) override;
    engine::PointerState pointer() override;
    void set_pointer(std::int16_t x, std::int16_t y) override;
    // Decision snapshots update the journal's unlocks and become the view's snapshot; text
    // notes join its messages, fault notes its faults; an anchor's record query takes the host
    // continuation when ground saves are kept. Other notices are ignored.
    void notify(engine::AnyRef value) override;
    // An agent reads the decision snapshots' scenes, never the scenes of the frames between.
    bool wants_scenes() override { return false; }
};

}  // namespace app::mcp
