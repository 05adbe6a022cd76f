/*
 * Opens a fight: start_encounter stores the definition, settles whether the party breaks up or
 * fights grouped, builds the Encounter, decides surprise and runs the first round. The order
 * matters, because npcs_by_distance returns nothing until the encounter is stored, and the list of
 * fighters and the NPC skills in the surprise roll come from it. game.combat must be set on entry;
 * since next_round runs last, a caller tests it again before using it.
 */
#include "ks1/ground/combat/encounter.h"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/rounds.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/items/party.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::round {

namespace {

std::string_view side_word(Side side) {
    return side == Side::Party ? "party" : "NPCs";
}

Side other(Side side) {
    return side == Side::Party ? Side::Npcs : Side::Party;
}

std::int32_t die(GroundGame& game) {
    return static_cast<std::int32_t>(state::random(game, 6)) + 1;
}

}  // namespace

void start_encounter(GroundGame& game, Def def, bool alerted) {
    RoundState& p1 = game.combat->p1;
    // The id decides, so a known definition is not stored twice. current_def later finds the
    // fight's rules through this list.
    if (!find_def(p1, def.id)) p1.defs.push_back(def);
    if (std::holds_alternative<start::Area>(def.start)) p1.done.push_back(def.id);
    const std::string opening = std::holds_alternative<ending::Open>(def.end)
                                    ? "Encounter!"
                                    : "Encounter! No way out but through.";
    push_log_line(p1, opening);

    bool grouped = false;
    if (state::peek_ds(game, dseg::kBrokenUp, 2) == 0) {
        // The tests stand before split_party so that it runs only when the definition and both
        // cells permit a break. A party already broken up skips this block and is not grouped.
        const bool split = def.auto_break && state::peek_ds(game, dseg::kOutsideStarport, 1) != 0 &&
                           state::peek_ds(game, dseg::kVehicle, 1) == 0 &&
                           commands_party::split_party(game);
        if (!split) {
            push_log_line(game.combat->p1, "The party fights as one (no room to break)");
            grouped = true;
        }
    }

    RoundState& state = game.combat->p1;
    game.combat->encounter = true;
    game.combat->round = 1;
    Encounter e;
    e.def = def.id;
    e.round = 1;
    e.side = Side::Party;
    e.first = Side::Party;
    e.grouped = grouped;
    state.encounter = e;
    // Filled only after the encounter is stored, because npcs_by_distance reads the definition id
    // from it.
    state.encounter->npc_start = npcs_by_distance(game);

    const std::vector<std::uint8_t>& fighters = state.encounter->npc_start;
    // One alerted fighter is enough to rule out surprise for both sides, even when another NPC
    // started the fight.
    const bool expected = alerted || std::ranges::any_of(fighters, [&](std::uint8_t n) {
                              const auto it = state.npcs.find(n);
                              return it != state.npcs.end() && it->second.alerted.has_value();
                          });
    std::optional<Side> surprised;
    if (expected) {
        push_log_line(state, "No surprise: they were expecting you");
    } else {
        const Side a = def.attacker;
        const Side d = other(a);
        switch (def.surprise) {
            // The definition names the side that gains from surprise, while surprised holds the
            // side that suffers it.
            case Surprise::Attackers:
                surprised = d;
                break;
            case Surprise::Defenders:
                surprised = a;
                break;
            case Surprise::None:
                break;
            case Surprise::Roll: {
                const auto [l1, r1] = side_best_skills(game, a);
                const auto [l2, r2] = side_best_skills(game, d);
                // Separate statements fix the order of the two draws.
                const std::int32_t d1 = die(game);
                const std::int32_t d2 = die(game);
                const std::int32_t total = d1 + d2 + l1 + r1 - l2 - r2;
                push_log_line(state, fmt::format("Surprise ({} rolls): 2D {}+{} + Leader {} + "
                                                 "Recon {} - {} - {} = {} vs 11",
                                                 side_word(a), d1, d2, l1, r1, l2, r2, total));
                // Dice 6 and 4 with attacker skills 1 and 2 against 1 and 1 make 6 + 4 + 1 + 2 - 1
                // - 1 = 11, so the defenders are surprised. A total of 10 surprises no one.
                if (total >= 11) surprised = d;
                if (total <= 9) surprised = a;
                break;
            }
        }
        push_log_line(state, !surprised                  ? "No surprise"
                             : *surprised == Side::Party ? "Surprised!"
                                                         : "Surprise: the party");
        state.encounter->surprised = surprised;
    }

    state.strip = opening;
    update_reach(game);
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
    next_round(game);
}

}  // namespace ks1::round
