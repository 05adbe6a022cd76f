#include "ks1/ground/anchors.h"

#include <string>
#include <utility>
#include <vector>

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
    if (!game.host->take_transport()) return;
    game.resume_phase = phase;
    auto anchor = capture_anchor(game, 0, 0);
    if (!anchor) return;
    AnchorRecordQuery query;
    game.host->notify(engine::AnyRef(query));
    anchor->play->host_state = std::move(query.record);
    // The end record is left to a host that keeps the anchor: its checksum costs more than the
    // capture and the encoding together.
    Bytes body = save::encode_body(*anchor);
    game.host->store_save(kAnchorTag, engine::OfferedSave(body, &save::seal));
    // The decision that follows hashes this image: its encoding serves the hash too.
    prompts::keep_encoded_anchor(std::move(*anchor), std::move(body));
}

engine::Result<SaveState> capture_anchor(GroundGame& game, std::uint64_t decision,
                                         std::uint32_t start_tick) {
    if (!quiet_loop_top(game)) return engine::fail(std::string(kNotQuiet));
    std::optional<squad::CombatState> combat;
    if (game.combat) combat = round::clone_combat_state(*game.combat);
    SaveState anchor = save::capture(game, kSavedOnGround, "");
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

engine::Result<GroundGame> resume_exact(SaveState saved, std::unique_ptr<engine::GameHost> host,
                                        std::unique_ptr<engine::Clock> clock,
                                        std::unique_ptr<engine::files::GameFiles> files) {
    if (saved.mode != kSavedOnGround || !saved.loop_state || !saved.loop_state->initialized) {
        return engine::fail(std::string(kNotGroundAnchor));
    }
    GroundGame game = state::new_game(Bytes(0x10000, 0), Bytes(kPartyBlockBytes, 0),
                                      std::move(host), std::move(clock), std::move(files));
    auto squad = std::exchange(saved.squad, std::nullopt);
    auto play = std::exchange(saved.play, std::nullopt);
    save::apply(std::move(saved), game);

    if (squad) {
        game.combat = std::move(*squad);
        game.mode = game.combat ? kModeSquad : kModeHeadless;
    }
    if (play) {
        // A state built in memory may carry screens of other sizes than a decoded one.
        const std::size_t pixels = play->transport.frame.size();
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
        std::vector<std::uint32_t> frame = play->transport.frame;
        if (game.host->install_transport(std::move(play->transport))) {
            return engine::fail(std::string(kTransportRefused));
        }
        if (!frame.empty()) game.host->present(frame);
    }
    return game;
}

}  // namespace ks1::anchors

namespace ks1::save {

engine::Result<SaveState> capture_for_launch(GroundGame& game) {
    const bool launch = game.launch_requested;
    const std::uint32_t key = state::peek_ds(game, state::kKeyByte, 1);
    const std::uint32_t event = state::peek_ds(game, anchors::kPendingEvent, 1);
    game.launch_requested = false;
    state::poke_ds_byte(game, state::kKeyByte, 0);
    state::poke_ds_byte(game, anchors::kPendingEvent, anchors::kNoPendingEvent);
    auto anchor = anchors::capture_anchor(game, 0, 0);
    game.launch_requested = launch;
    state::poke_ds_byte(game, state::kKeyByte, key);
    state::poke_ds_byte(game, anchors::kPendingEvent, event);
    if (anchor) anchor->ds.assign(game.memory.ds.begin(), game.memory.ds.end());
    return anchor;
}

}  // namespace ks1::save
