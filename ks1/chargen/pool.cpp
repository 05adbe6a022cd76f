/*
 * Runs one generation over a fresh roster and returns the outcome byte with the party's records.
 * While it runs, the context points at the roster's names.
 */
#include "ks1/chargen/pool.h"

#include "ks1/chargen/context.h"

namespace ks1::pool {

namespace {

// Lets the party box read the roster's records while a generation runs.
class RosterNames {
public:
    RosterNames(CgContext& cg, const Roster& roster) : cg_(cg), names_(roster.records.names()) {
        cg_.roster_names = &names_;
    }
    ~RosterNames() { cg_.roster_names = nullptr; }
    RosterNames(const RosterNames&) = delete;
    RosterNames& operator=(const RosterNames&) = delete;

private:
    CgContext& cg_;
    engine::record::RecordTable names_;
};

}  // namespace

PartyOutcome generate_party(CgContext& cg) {
    Roster roster = record::new_roster(cg.image);
    PartyOutcome out;
    {
        // The inner scope clears cg.roster_names before `roster` is destroyed on return.
        RosterNames names(cg, roster);
        out.outcome = run_chargen(roster, cg);
    }
    out.party = record::encode_party_slots(roster);
    return out;
}

}  // namespace ks1::pool
