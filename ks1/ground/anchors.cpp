/*
 * Freezes a running ground game into an anchor and builds an equal game from one. Capturing reads
 * the live game only when nothing is pending, adds the squad and play parts to an ordinary save
 * and leaves the game's combat state untouched by cloning it. The decision number and start tick
 * are known later than the rest, so they can be stamped into the encoded bytes in place, with a
 * full decode and encode as the fallback. Resuming takes the two extra parts out of the save
 * first, applies the rest, and then lays squad, screen and host transport over it in that order.
 */
#include "ks1/ground/anchors.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/play/journal.h"
#include "engine/present/textlog.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"

namespace ks1::anchors {

bool quiet_loop_top(const GroundGame& game) {
    return game.loop.initialized && state::peek_ds(game, state::kKeyByte, 1) == 0 &&
           state::peek_ds(game, kPendingEvent, 1) == kNoPendingEvent && !game.mouse_seen &&
           !game.launch_requested && !game.game_ended && !game.pending_restore &&
           !game.pending_start && !game.continuation_enabled && !game.fixed_seed;
}

void offer_loop_anchor(GroundGame& game, std::uint8_t phase) {
    if (!game.host->agent_driven() || !game.host->wants_decision()) return;
    // Asked here only to learn whether there is a transport state; capture_anchor asks again for
    // the one it stores.
    if (!game.host->take_transport()) return;
    // Must be set before the capture, which copies it into the play part as the point to resume
    // at.
    game.resume_phase = phase;
    auto anchor = capture_anchor(game, 0, 0);
    if (!anchor) return;
    AnchorRecordQuery query;
    // The host fills query.record during this call, so the record is complete when the next line
    // moves it into the anchor, ahead of the encoding.
    game.host->notify(engine::AnyRef(query));
    anchor->play->host_state = std::move(query.record);
    // The end record is left to a host that keeps the anchor: its checksum costs more than the
    // capture and the encoding together.
    Bytes body = save::encode_body(*anchor);
    // Offered before the body is moved away below. The seal function goes along so that the host
    // can add the end record when it needs one.
    game.host->store_save(kAnchorTag, engine::OfferedSave(body, &save::seal));
    // The decision that follows hashes this image: its encoding serves the hash too.
    prompts::keep_encoded_anchor(std::move(*anchor), std::move(body));
}

engine::Result<SaveState> capture_anchor(GroundGame& game, std::uint64_t decision,
                                         std::uint32_t start_tick) {
    if (!quiet_loop_top(game)) return engine::fail(std::string(kNotQuiet));
    std::optional<squad::CombatState> combat;
    // A clone, because the live game goes on with its own combat state after the capture.
    if (game.combat) combat = round::clone_combat_state(*game.combat);
    SaveState anchor = save::capture(game, kSavedOnGround, "");
    // Two levels of optional: the outer one says that the anchor has a squad part, the inner one
    // whether a combat state was running. The part is therefore present even without combat, and
    // decode_anchor accepts the anchor.
    anchor.squad.emplace(std::move(combat));

    image::PlayImage& play = anchor.play.emplace();
    play.decision = decision;
    play.start_tick = start_tick;
    play.last_key = game.last_key;
    play.mouse = game.mouse;
    play.grenade_range = game.grenade_range;
    play.npc_selective_autofire = game.npc_selective_autofire;
    play.keep_party_bytes = game.keep_party_bytes;
    play.loop_point = game.resume_phase;
    play.planes = game.screen.planes;
    // A host without a transport state gets a default one, so a capture outside offer_loop_anchor
    // does not fail for lack of it.
    play.transport = game.host->take_transport().value_or(engine::play::TransportState{});
    play.surface = engine::textlog::export_surface(game.screen);
    return anchor;
}

engine::Result<Bytes> decode_anchor(ByteView anchor, std::uint64_t decision,
                                    std::uint32_t start_tick) {
    auto state = save::decode(anchor);
    if (!state) return engine::fail(std::move(state.error()));
    if (!state->play) return engine::fail(std::string(kMissingPlay));
    if (!state->squad) return engine::fail(std::string(kMissingSquad));
    state->play->decision = decision;
    state->play->start_tick = start_tick;
    return save::encode(*state);
}

namespace {

// The play part's version, decision and start tick: its first 16 bytes.
constexpr std::size_t kStampBytes = 16;

// Writes the low byte first: 0x0102 with width 2 becomes 02 01. There is no bounds check, so the
// caller must know that at + width lies inside the bytes.
void put_le(Bytes& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le(ByteView bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
    return value;
}

// The offset of the play part's decision when `sections` hold a current play part.
std::optional<std::size_t> stamp_at(ByteView bytes, const save::TypedSections& sections) {
    if (!sections.play || sections.play_bytes < kStampBytes) return std::nullopt;
    // The fixed offsets hold for the current version only, so a part of another version is not
    // stamped in place. After the 4 version bytes come 8 of decision and 4 of start tick, 16 in
    // all.
    if (get_le(bytes, *sections.play, 4) != engine::play::kHashVersion) return std::nullopt;
    return *sections.play + 4;
}

}  // namespace

engine::Result<void> stamp_anchor(Bytes& image, std::uint64_t decision, std::uint32_t start_tick) {
    const save::TypedSections sections = save::typed_sections(image);
    const std::optional<std::size_t> at = stamp_at(image, sections);
    // In-place stamping needs a known play part, a squad part and nothing but the end record after
    // the sections. Any other image takes the slow way, which also supplies the error text; on
    // failure the image is unchanged.
    if (!at || !sections.squad || image.size() != sections.end + save::kEndRecordBytes) {
        auto stamped = decode_anchor(image, decision, start_tick);
        if (!stamped) return engine::fail(std::move(stamped.error()));
        image = std::move(*stamped);
        return {};
    }
    // With both values already in place the existing seal still fits, and the checksum is not
    // computed again.
    if (get_le(image, *at, 8) == decision && get_le(image, *at + 8, 4) == start_tick) return {};
    put_le(image, *at, decision, 8);
    put_le(image, *at + 8, start_tick, 4);
    // The old end record covers the old stamp, so it is cut off before the image is sealed anew.
    image.resize(sections.end);
    save::seal(image);
    return {};
}

void stamp_body(Bytes& body, std::uint64_t decision, std::uint32_t start_tick) {
    const save::TypedSections sections = save::typed_sections(body);
    const std::optional<std::size_t> at = stamp_at(body, sections);
    // Sections that end before the body does mean that something follows them, such as an end
    // record; a stamp would then no longer agree with its checksum.
    if (!at || sections.end != body.size()) return;
    put_le(body, *at, decision, 8);
    put_le(body, *at + 8, start_tick, 4);
}

engine::Result<GroundGame> resume_exact(SaveState saved, std::unique_ptr<engine::GameHost> host,
                                        std::unique_ptr<engine::Clock> clock,
                                        std::unique_ptr<engine::files::GameFiles> files) {
    if (saved.mode != kSavedOnGround || !saved.loop_state || !saved.loop_state->initialized) {
        return engine::fail(std::string(kNotGroundAnchor));
    }
    GroundGame game = state::new_game(Bytes(0x10000, 0), Bytes(kPartyBlockBytes, 0),
                                      std::move(host), std::move(clock), std::move(files));
    // Exchanged rather than moved: a moved-from optional still counts as filled, whereas
    // save::apply now sees a state without either part.
    auto squad = std::exchange(saved.squad, std::nullopt);
    auto play = std::exchange(saved.play, std::nullopt);
    save::apply(std::move(saved), game);

    // A save without a squad part keeps the combat and mode that save::apply left. A part with no
    // combat inside sets headless mode.
    if (squad) {
        game.combat = std::move(*squad);
        game.mode = game.combat ? kModeSquad : kModeHeadless;
    }
    if (play) {
        // A state built in memory may carry screens of other sizes than a decoded one.
        const std::size_t pixels = play->transport.frame.size();
        // The planes must have their exact size; the frame may also be empty, which stands for no
        // picture. The test comes before any of the play part reaches the game or the host.
        if (play->planes.size() != image::kPlanesBytes ||
            (pixels != 0 && pixels != image::kFramePixels)) {
            return engine::fail(std::string(image::kInvalidFrameSize));
        }
        game.grenade_range = play->grenade_range;
        game.npc_selective_autofire = play->npc_selective_autofire;
        game.last_key = play->last_key;
        game.mouse = play->mouse;
        game.resume_phase = play->loop_point;
        game.screen.planes = std::move(play->planes);
        auto imported =
            engine::textlog::import_surface(game.screen, play->surface, play->transport.frame);
        if (!imported) return engine::fail(std::move(imported.error()));
        game.keep_party_bytes = play->keep_party_bytes;
        // Copied because the transport is moved into the host next, and the frame is shown only
        // once the host has accepted it.
        std::vector<std::uint32_t> frame = play->transport.frame;
        // install_transport answers with a value when it refuses, so a true result is the failure.
        if (game.host->install_transport(std::move(play->transport))) {
            return engine::fail(std::string(kTransportRefused));
        }
        if (!frame.empty()) game.host->present(frame);
    }
    return game;
}

}  // namespace ks1::anchors

namespace ks1::save {

// Hides the three things that make a take-off moment look busy, captures, and puts them back. The
// key and event bytes live in the game's data segment, so they are really changed for the length
// of the capture.
engine::Result<SaveState> capture_for_launch(GroundGame& game) {
    const bool launch = game.launch_requested;
    const std::uint32_t key = state::peek_ds(game, state::kKeyByte, 1);
    const std::uint32_t event = state::peek_ds(game, anchors::kPendingEvent, 1);
    game.launch_requested = false;
    state::poke_ds_byte(game, state::kKeyByte, 0);
    state::poke_ds_byte(game, anchors::kPendingEvent, anchors::kNoPendingEvent);
    auto anchor = anchors::capture_anchor(game, 0, 0);
    // Restored before the result is looked at, so a failed capture leaves the game as it was too.
    game.launch_requested = launch;
    state::poke_ds_byte(game, state::kKeyByte, key);
    state::poke_ds_byte(game, anchors::kPendingEvent, event);
    // The captured segment holds the quieted bytes; copying the restored memory over it brings the
    // real key and event into the anchor.
    if (anchor) anchor->ds.assign(game.memory.ds.begin(), game.memory.ds.end());
    return anchor;
}

}  // namespace ks1::save
