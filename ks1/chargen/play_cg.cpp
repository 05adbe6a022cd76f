/*
 * Passes a decision, stamped with the state hash, to a host that wants one while no step hook is
 * set; an agent-driven host is first notified with a snapshot of record and clock.
 */
#include "ks1/chargen/play_cg.h"

#include "ks1/chargen/context.h"
#include "ks1/play/prompts.h"

namespace ks1::play_cg {

void raise(CgContext& cg, engine::play::Decision decision) {
    if (cg.step_hook || !cg.host->wants_decision()) return;
    if (cg.host->agent_driven()) {
        prompts::DecisionSnapshot snapshot;
        snapshot.scene.kind = scene::ScreenKind::Cg;
        snapshot.cg_state = engine::Bytes(cg.record.begin(), cg.record.end());
        snapshot.clock = cg.clock->now();
        cg.host->notify(engine::AnyRef(snapshot));
    }
    decision.state_hash = cg::state_hash(cg);
    cg.host->present_decision(std::move(decision));
}

}  // namespace ks1::play_cg
