/*
 * Serves a game driven through a play session. Decisions and saves go into the session, while
 * notices go into the shared view, from which the host continuation is written into saves. The
 * view allows one taker at a time, so methods here hold it briefly and release it before code that
 * takes it again.
 */
#include "app/mcp/host/play_host.h"

#include <string>
#include <utility>

#include "app/mcp/host/host_state.h"
#include "app/mcp/host/identity.h"
#include "engine/io/host_notes.h"
#include "engine/io/step.h"
#include "ks1/ground/anchors.h"
#include "ks1/save/file.h"

namespace app::mcp {

void PlaySessionHost::present_decision(engine::play::Decision&& decision) {
    const std::uint64_t noted = session.sequence;
    engine::play::register_decision(session, std::move(decision));
    // An unchanged sequence means the decision was not counted, so the observer is not told. The
    // call comes last because the observer may unwind.
    if (session.sequence != noted && observer) observer(session);
}

void PlaySessionHost::store_save(std::string_view tag, engine::OfferedSave save) {
    const bool space = tag == kSpaceSaveTag;
    if (!space && !keep_ground_saves) return;
    const bool anchor = tag == ks1::anchors::kAnchorTag;
    // A loop-top anchor is judged by its plain sections alone; its play section is kept whole.
    auto state = anchor ? ks1::save::decode_plain(save) : ks1::save::decode_offered(save);
    if (!state) return;
    // A ground save must belong to the game whose identity was recorded (as
    // boot::save_matches decides, on the save decoded once).
    if (!space) {
        // The inner block releases the view before host_continuation takes it again below.
        const auto shared = view->take();
        if (!shared->identity || identity_of(*state) != shared->identity) return;
    }
    // An anchor is recorded in the bytes as offered, without the rewriting of the play section
    // below.
    if (anchor) {
        engine::play::record_anchor(session, tag, save);
        return;
    }
    if (state->play) {
        const std::string text = host_continuation(*view->take());
        state->play->host_state.assign(text.begin(), text.end());
    }
    // Sealed only when a snapshot takes the anchor.
    const engine::Bytes body = ks1::save::encode_body(*state);
    engine::play::record_anchor(session, tag, engine::OfferedSave(body, &ks1::save::seal));
}

void PlaySessionHost::release_key() {
    engine::play::release_held_key(session);
}

void PlaySessionHost::present(std::span<const std::uint32_t> pixels) {
    engine::frames::update_copy(session.frame, session.frame_held, pixels, presented_revision());
}

engine::PointerState PlaySessionHost::pointer() {
    const auto& mouse = session.mouse;
    // The session stores unsigned words and the casts keep their bits, so -1 set through
    // set_pointer is held as 65535 and read back as -1.
    return {mouse.buttons, static_cast<std::int16_t>(mouse.col),
            static_cast<std::int16_t>(mouse.row)};
}

void PlaySessionHost::set_pointer(std::int16_t x, std::int16_t y) {
    session.mouse.col = static_cast<std::uint16_t>(x);
    session.mouse.row = static_cast<std::uint16_t>(y);
}

void PlaySessionHost::notify(engine::AnyRef value) {
    // Answered by the base before the view is taken, so the view is not held during that call.
    if (value.get<engine::TimeGrantQuery>()) {
        SessionHostBase::notify(value);
        return;
    }
    const auto shared = view->take();
    if (auto* query = value.get<ks1::anchors::AnchorRecordQuery>()) {
        if (!keep_ground_saves) return;
        const std::string text = host_continuation(*shared);
        query->record.assign(text.begin(), text.end());
    } else if (auto* snapshot = value.get<ks1::prompts::DecisionSnapshot>()) {
        // Must run before the move below, which takes the scene away with the snapshot.
        journal::update_unlocks(shared->journal, snapshot->scene);
        // The stage builds a snapshot for this note alone: it is taken over, not copied.
        shared->snapshot = std::move(*snapshot);
    } else if (const auto* note = value.get<engine::TextNote>()) {
        // Dropping before adding keeps the bound: with 500 texts held, one leaves and the new one
        // makes 500 again.
        if (shared->messages.size() >= kMaxMessages) shared->messages.pop_front();
        shared->messages.push_back(note->text);
    } else if (const auto* fault = value.get<engine::FaultNote>()) {
        if (shared->faults.size() >= kMaxMessages) shared->faults.pop_front();
        shared->faults.push_back(fault->text);
    }
}

}  // namespace app::mcp
