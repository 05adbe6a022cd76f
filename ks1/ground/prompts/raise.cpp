#include "ks1/ground/prompts/raise.h"

#include <optional>
#include <string>

#include "engine/core/fnv.h"
#include "engine/io/profile_scope.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_text.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/scene_build.h"
#include "ks1/save/file.h"

namespace ks1::prompts {

namespace {

// The state hash starts from its own value, not the usual offset basis.
constexpr std::uint64_t kGroundHashStart = 0x40499c997962230fULL;

// The field-by-field text of the party-combat state: None, or Some with the record. The text of
// the record last written is kept beside a copy of it: outside a fight the record stays as it
// was from one decision to the next, and comparing it costs a small part of writing its text
// (the compendium alone is some hundred lines). One per thread serves any game. The hash fed
// with the text is kept too, with the hash it was fed from: between decisions that change
// neither the image nor the record it is the same, and feeding the text costs a pass over it.
std::uint64_t feed_combat_text(std::uint64_t h, const GroundGame& game) {
    struct KeptText {
        bool valid = false;
        std::optional<squad::CombatState> state;
        std::string text;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> fed;  // from, to
    };
    thread_local KeptText kept;
    if (!kept.valid || kept.state != game.combat) {
        kept.valid = false;
        kept.fed.reset();
        kept.text = ks1::combat_text::state_text(game.combat);
        kept.state = game.combat;
        kept.valid = true;
    } else if (kept.state) {
        // Equal rules tables of another block (a restored game's) are shared from here on, so
        // the next comparison finds the same block.
        kept.state->compendium = game.combat->compendium;
    }
    if (!kept.fed || kept.fed->first != h) kept.fed.emplace(h, fnv1a_write(h, kept.text));
    return kept.fed->second;
}

std::uint64_t feed(std::uint64_t h, std::uint64_t value, int width) {
    return engine::play::fnv1a_le(h, value, width);
}

// The state hash's part from the save image with mode byte 0 and no label, as the save file
// writes it: its size with the end record, its body, and the end record of the body's checksum
// (the checksum and the hash taken in one pass).
std::uint64_t body_digest(ByteView body) {
    const std::uint64_t h = feed(kGroundHashStart, body.size() + save::kEndRecordBytes, 8);
    const auto [checksum, running] = engine::fnv::update_two(engine::fnv::kOffsetBasis, h, body);
    Bytes end;
    save::append_end(end, checksum);
    return engine::fnv::update(running, end);
}

// The machine state the image digest was last taken of, or the anchor last encoded whose plain
// sections are that image's bytes. Compared by value, so one per thread serves any game.
struct KeptImage {
    bool valid = false;
    SaveState state;
    Bytes body;  // an anchor's encoded body, until its digest is taken
    std::optional<std::uint64_t> digest;
};

KeptImage& kept_image() {
    thread_local KeptImage kept;
    return kept;
}

std::uint64_t image_digest(const GroundGame& game) {
    KeptImage& kept = kept_image();
    if (kept.valid && save::captured_matches(kept.state, game)) {
        if (!kept.digest) {
            kept.digest = body_digest(ByteView(kept.body).first(save::plain_body_bytes(kept.body)));
            kept.body = Bytes{};
        }
        return *kept.digest;
    }
    kept.valid = false;
    kept.state = save::capture(game, 0, "");
    kept.body = Bytes{};
    kept.digest = body_digest(save::encode_body(kept.state));
    kept.valid = true;
    return *kept.digest;
}

}  // namespace

DecisionSnapshot anchor_snapshot(GroundGame& game, std::uint32_t clock) {
    DecisionSnapshot snapshot;
    const std::uint8_t mode = game.mode == 7 || game.mode == 8 ? 3 : game.mode;
    snapshot.scene = scene::build_scene(game, scene::screen_kind_of(mode));
    // Positions are kept row first, as the image's x words are rows.
    for (const std::uint8_t slot : round::acting_members(game, 0, 5)) {
        const round::Cell cell = round::member_cell(game, slot);
        snapshot.members.push_back(MemberCell{slot, static_cast<std::uint16_t>(cell.row),
                                              static_cast<std::uint16_t>(cell.col)});
    }
    if (game.combat && game.combat->p1.encounter)
        snapshot.encounter = game.combat->p1.encounter->def;
    if (game.combat) {
        for (std::uint8_t n = 1; n <= 32; ++n) {
            if (const auto pool = game.combat->pools.find(n); pool != game.combat->pools.end()) {
                snapshot.npc_hits[n] = pool->second;
                continue;
            }
            snapshot.npc_hits[n] = adapters::npc_hits(game, n, game.combat->compendium);
        }
    }
    snapshot.clock = clock;
    return snapshot;
}

std::string ground_hash(const GroundGame& game) {
    auto scope = engine::harness::profile_scope("ground_hash");
    std::uint64_t h = image_digest(game);
    h = feed_combat_text(h, game);
    // The input-poll and loop fields the save image does not hold.
    h = feed(h, game.in_key_wait, 1);
    h = feed(h, game.resume_phase, 1);
    h = feed(h, game.last_key, 2);
    h = feed(h, game.key_toggle, 1);
    h = feed(h, game.mouse_seen, 1);
    if (game.mouse_seen)
        for (std::uint16_t v : game.mouse_event) h = feed(h, v, 2);
    h = feed(h, game.announce_pending, 1);
    h = feed(h, game.announce_unit, 1);
    h = feed(h, game.scenario != nullptr, 1);
    h = feed(h, game.landed, 1);
    h = feed(h, game.launch_requested, 1);
    h = feed(h, game.pending_start.has_value(), 1);
    if (game.pending_start) {
        h = feed(h, game.pending_start->size(), 8);
        h = engine::fnv::update(h, *game.pending_start);
    }
    h = feed(h, game.fixed_seed.has_value(), 1);
    if (game.fixed_seed) h = feed(h, *game.fixed_seed, 2);
    return format_hash(h);
}

void keep_encoded_anchor(SaveState anchor, Bytes body) {
    KeptImage& kept = kept_image();
    // Only an anchor without label and of mode 0 has the state hash's image for its plain part.
    kept.valid = anchor.mode == 0 && anchor.label.empty();
    anchor.squad.reset();
    anchor.play.reset();
    kept.state = std::move(anchor);
    kept.body = std::move(body);
    kept.digest.reset();
}

void raise(GroundGame& game, Decision decision) {
    // A fight that pins the clock brings it to the pinned tick first.
    round::pin_clock_for_prompt(game);
    if (game.host->agent_driven()) {
        DecisionSnapshot snapshot = anchor_snapshot(game, game.clock->now());
        game.host->notify(engine::AnyRef(snapshot));
    }
    decision.state_hash = ground_hash(game);
    game.host->present_decision(std::move(decision));
}

}  // namespace ks1::prompts
