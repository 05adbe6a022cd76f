#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/result.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/save/state.h"

// Resume anchors: saves taken at quiet tops of the ground main loop (or at the launch into
// space) with their loop, squad and play parts, from which a ground game is rebuilt exactly.
namespace ks1::anchors {

// The tag under which the ground loop hands anchors to the host.
inline constexpr std::string_view kAnchorTag = "t.6923";
// Byte: the pending ground event, 0xFF when none waits.
inline constexpr std::uint16_t kPendingEvent = dseg::kPendingEvent;
inline constexpr std::uint8_t kNoPendingEvent = 0xFF;
// The mode byte after an exact resume that installed a party-combat state.
inline constexpr std::uint8_t kModeSquad = 7;

inline constexpr std::string_view kNotQuiet = "play: not a quiescent ground loop top";
inline constexpr std::string_view kMissingPlay = "play: anchor missing PLAY";
inline constexpr std::string_view kMissingSquad = "play: anchor missing SQD";
inline constexpr std::string_view kNotGroundAnchor =
    "play: exact resume requires a ground anchor with initialized LOOP state";
// A host refused the saved transport state.
inline constexpr std::string_view kTransportRefused =
    "play: cannot install transport state in an active session";

// Asked through GameHost::notify while a loop-top anchor is taken: a host that keeps anchors
// fills in its own record for the play section (its continuation), so that the anchor is
// encoded once, with it. Every other host leaves it empty.
struct AnchorRecordQuery {
    Bytes record;
};

// The loop is initialised and nothing waits: no key, no event, no mouse event, no launch, end,
// restore or start, no continuation calls and no fixed seed.
bool quiet_loop_top(const GroundGame& game);

// At each of the five main-loop points (phase 0..4): when the host is agent-driven, wants
// decisions and has a transport state, records the phase as the resume point and hands a fresh
// anchor, its end record still to be sealed, to GameHost::store_save under kAnchorTag. A capture
// that fails is silent.
void offer_loop_anchor(GroundGame& game, std::uint8_t phase);

// The anchor of this loop top, with `decision` and `start_tick` in its play part.
engine::Result<SaveState> capture_anchor(GroundGame& game, std::uint64_t decision,
                                         std::uint32_t start_tick);

// The anchor file re-encoded with `decision` and `start_tick` stamped into its play part.
engine::Result<Bytes> decode_anchor(ByteView anchor, std::uint64_t decision,
                                    std::uint32_t start_tick);

// The session's own anchor image (sealed) with `decision` and `start_tick` stamped into its play
// part in place, sealed again only when they change; the bytes decode_anchor gives, without
// decoding and encoding the image. An image whose sections do not hold a play part of the
// current version and a squad part goes through decode_anchor, and fails as it does.
engine::Result<void> stamp_anchor(Bytes& image, std::uint64_t decision, std::uint32_t start_tick);

// The same stamp put into an anchor's body before its end record (an engine::AnchorStamp): a
// body without a play part is left as it is, for the seal and the stamp after it to judge.
void stamp_body(Bytes& body, std::uint64_t decision, std::uint32_t start_tick);

// A new game rebuilt from a ground anchor (or a ground save without play part), ready to
// re-enter the main loop at its resume point. On error the host objects are dropped.
engine::Result<GroundGame> resume_exact(SaveState state, std::unique_ptr<engine::GameHost> host,
                                        std::unique_ptr<engine::Clock> clock,
                                        std::unique_ptr<engine::files::GameFiles> files);

}  // namespace ks1::anchors

namespace ks1::save {

// The anchor of the moment of take-off. The capture sees a quiet key byte and event cell and
// no launch request, but the anchor's data segment holds their real values.
engine::Result<SaveState> capture_for_launch(GroundGame& game);

}  // namespace ks1::save
