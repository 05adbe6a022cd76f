/*
 * Answers what the party combat asks about members, NPCs and encounter definitions, from the NPC
 * records and party block in game memory and the NpcSt entries in game.combat->p1. Small tests
 * build on each other: level and attitude give willingness, distance and a clear line give sight,
 * and the definition's boundary gives the list of fighters, nearest first, that the skill totals
 * and turn markers go through. Outside a running encounter that list is empty. The last few
 * functions change state instead: they write the log, pass the lead and hold the clock.
 */
#include "ks1/ground/combat/fight_queries.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state_loop.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1 {

namespace {

constexpr std::uint16_t kMonsterBytes = 46;
constexpr std::uint16_t kNpcLevel = 0x02;
constexpr std::uint16_t kNpcRank = 0x0B;
constexpr std::uint16_t kNpcAttitude = 0x0D;
constexpr std::uint16_t kNpcWeapon = 0x1F;
constexpr std::uint16_t kNpcRow = 0x20;
constexpr std::uint16_t kNpcCol = 0x22;
constexpr std::uint16_t kNpcWilling = 0x26;
constexpr std::uint16_t kWillingCounts = 0x6D18;
constexpr std::uint16_t kWalkerBytes = 86;
constexpr std::uint16_t kWalkerKept = 3;
constexpr std::uint16_t kRouteLen = 22;
constexpr std::uint16_t kRoute = 23;
// A longer stored length is cut to this, so the steps read from byte 23 on stay within the 86-byte
// walker record.
constexpr std::uint8_t kMaxRoute = 62;
constexpr std::uint16_t kMemberRecords = 0x102;
constexpr std::uint16_t kHits = 0x25;
constexpr std::int32_t kSightReach = 29;
// Serves both as a reach without limit and as the distance when there is no member to measure
// from.
constexpr std::int32_t kNoMember = std::numeric_limits<std::int32_t>::max();

// The two named characters: one table for their ids and fixed names.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 2> kNamedNpcs = {{
    {round::kNamedNpcA, "Jorvel"},
    {round::kNamedNpcB, "Brenna Stolte"},
}};

std::uint32_t npc_byte(const GroundGame& game, std::uint8_t n, std::uint16_t field,
                       unsigned width = 1) {
    // For NPC 3 and field 0x20 the offset is 46 * 3 + 32 = 170 from the base. NPC numbers start at
    // 1.
    return state::peek_ds(
        game, static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + kMonsterBytes * n + field),
        width);
}

std::int16_t halved(std::uint32_t word) {
    // The word is taken as signed and rounded down, so half-cell positions 12 and 13 both give
    // cell 6 and -1 stays -1.
    return static_cast<std::int16_t>(static_cast<std::int16_t>(word) >> 1);
}

bool broken_up(const GroundGame& game) {
    return state::peek_ds(game, dseg::kBrokenUp, 2) != 0;
}

// Null means there is no party-combat state or nothing is noted for the NPC; the callers here then
// treat it as not routed, not engaged and without a role.
const round::NpcSt* npc_state(const GroundGame& game, std::uint8_t n) {
    if (!game.combat) return nullptr;
    const auto it = game.combat->p1.npcs.find(n);
    return it == game.combat->p1.npcs.end() ? nullptr : &it->second;
}

bool routed(const GroundGame& game, std::uint8_t n) {
    const round::NpcSt* st = npc_state(game, n);
    return st && st->routed;
}

std::uint16_t walker(std::uint8_t slot) {
    return static_cast<std::uint16_t>(dseg::kWalkers + kWalkerBytes * slot);
}

}  // namespace

namespace round {

std::optional<std::string_view> named_npc(std::uint16_t id) {
    for (const auto& [npc, name] : kNamedNpcs)
        if (npc == id) return name;
    return std::nullopt;
}

std::int32_t distance(Cell a, Cell b) {
    // The larger of the row and column gaps, so a diagonal step counts as one: from (2, 3) to (5,
    // 4) is 3.
    return std::max(std::abs(a.row - b.row), std::abs(a.col - b.col));
}

std::uint8_t acting_slot(const GroundGame& game) {
    // A broken-up party keeps its acting member in a cell of its own; otherwise the leader acts. A
    // value with bit 2 set becomes 4, so 6 gives 4 and 3 stays 3, and the result is always a slot
    // from 0 to 4.
    const std::uint32_t v =
        state::peek_ds(game, broken_up(game) ? dseg::kWalker : dseg::kLeader, 1);
    return static_cast<std::uint8_t>((v & 4) != 0 ? 4 : v & 7);
}

bool member_present(const GroundGame& game, std::uint8_t slot) {
    if (slot > 4) return false;
    // The slot's bit in the first party byte must be set and its hits byte nonzero. For slot 2
    // that byte is at 0x102 + 0x200 + 0x25 = 0x327.
    return (state::party_peek_byte(game, 0) >> slot & 1) != 0 &&
           state::party_peek_byte(game, kMemberRecords + 0x100 * slot + kHits) != 0;
}

std::vector<std::uint8_t> party_order(const GroundGame& game, std::uint8_t first,
                                      std::uint8_t end) {
    std::vector<std::uint8_t> out;
    for (std::uint16_t i = first; i < end; ++i) {
        // Place i is stored in byte i + 1, because byte 0 holds the presence bits. Values of 5 and
        // above are no slots and are left out, so the result can be shorter than the range asked
        // for.
        const auto m = static_cast<std::uint8_t>(state::party_peek_byte(game, i + 1));
        if (m < 5) out.push_back(m);
    }
    return out;
}

std::optional<std::pair<std::uint8_t, std::int32_t>> nearest_member(const GroundGame& game,
                                                                    Cell cell) {
    std::optional<std::pair<std::uint8_t, std::int32_t>> best;
    for (std::uint8_t m : acting_members(game, 0, 5)) {
        const std::int32_t d = distance(member_cell(game, m), cell);
        // The strict comparison leaves a tie with the member who comes first in acting_members.
        if (!best || d < best->second) best = {m, d};
    }
    return best;
}

bool npc_on_level(const GroundGame& game, std::uint8_t n) {
    // Numbers outside 1 to the NPC count are refused before a record is read for them.
    if (n < 1 || n > state::peek_ds(game, dseg::kNpcCount, 1)) return false;
    if (npc_byte(game, n, kNpcLevel) != state::peek_ds(game, dseg::kLevel, 1)) return false;
    // An NPC whose row and column are both 0 or 1 half cells, that is cell (0, 0), counts as not
    // placed.
    return ((npc_byte(game, n, kNpcRow, 2) | npc_byte(game, n, kNpcCol, 2)) & 0xFFFE) != 0;
}

bool npc_willing(const GroundGame& game, std::uint8_t n) {
    // Being willing has two sources. The NPC's own byte, set by damage_npc, counts only while the
    // byte at 0x6D18 is nonzero. Apart from that, attitude 0 is willing at all times and attitude
    // 1 once an offence is noted.
    if (npc_byte(game, n, kNpcWilling) != 0 && state::peek_ds(game, kWillingCounts, 1) != 0)
        return true;
    const std::uint32_t attitude = npc_byte(game, n, kNpcAttitude) & 3;
    return attitude == 0 || (attitude == 1 && state::peek_ds(game, dseg::kOffences, 1) != 0);
}

Cell npc_cell(const GroundGame& game, std::uint8_t n) {
    return {halved(npc_byte(game, n, kNpcRow, 2)), halved(npc_byte(game, n, kNpcCol, 2))};
}

bool npc_blocks(const GroundGame& game, std::uint8_t n) {
    // What remains after these tests is attitude 2 or 3 without a reason to fight; attitude 1 does
    // not block even when unwilling.
    return npc_on_level(game, n) && !npc_willing(game, n) &&
           (npc_byte(game, n, kNpcAttitude) & 3) != 1;
}

bool cell_in_view(const GroundGame& game, std::int16_t row, std::int16_t col) {
    const auto top = static_cast<std::int16_t>(state::peek_ds(game, dseg::kViewTop, 2));
    const auto left = static_cast<std::int16_t>(state::peek_ds(game, dseg::kViewLeft, 2));
    // The view origin is in half cells, so the cell is doubled to compare. With top at 20, rows 10
    // to 16 are in view, and with left at 10, columns 5 to 16.
    const std::int32_t r = 2 * row;
    const std::int32_t c = 2 * col;
    return top <= r && r <= top + 12 && left <= c && c <= left + 22;
}

namespace {

// Floor division for a positive divisor.
std::int32_t floor_div(std::int32_t a, std::int32_t b) {
    // C++ division rounds toward zero, so -3 / 2 gives -1 with a remainder, and the correction
    // makes it -2.
    const std::int32_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

bool line_of_sight(const GroundGame& game, Cell from, Cell to) {
    const std::int32_t n = distance(from, to);
    // The same or a neighbouring cell is seen without a look at the map. For longer lines only the
    // cells between the ends are tested, never the ends themselves.
    if (n <= 1) return true;
    const auto rows = static_cast<std::int32_t>(12 * state::peek_ds(game, dseg::kMapSectors, 1));
    const auto cols = static_cast<std::int32_t>(state::peek_ds(game, dseg::kMapColumns, 2));
    const state::FarPtr map = state::peek_far_ptr(game, dseg::kMapPointer);
    const std::int32_t dr = to.row - from.row;
    const std::int32_t dc = to.col - from.col;
    for (std::int32_t i = 1; i < n; ++i) {
        // Each step i takes the point i/n along the line and rounds it to the nearest cell, halves
        // upward. From (0, 0) to (2, 4) the cells tested are (1, 1), (1, 2) and (2, 3). Because
        // floor_div rounds the same way for both signs, the line back tests the same cells, so
        // sight is mutual.
        const std::int32_t r = from.row + floor_div(n + 2 * i * dr, 2 * n);
        const std::int32_t c = from.col + floor_div(n + 2 * i * dc, 2 * n);
        if (r < 0 || c < 0 || r >= rows || c >= cols) return false;
        // The map stores three bytes per cell, row by row: with 40 columns, row 2, column 5 lies 3
        // * 85 = 255 bytes in. The 64-bit sum cannot wrap before the check below.
        const std::uint64_t at = map.offset + 3ull * (static_cast<std::uint64_t>(r) * cols + c);
        std::uint8_t cell[3] = {0, 0, 0};
        // Bytes beyond the end of the 64 KB segment stay 0 instead of being read from its start.
        for (unsigned b = 0; b < 3; ++b)
            if (at + b < 0x10000)
                cell[b] = static_cast<std::uint8_t>(
                    state::peek(game, map.segment, static_cast<std::uint16_t>(at + b), 1));
        if (!fire::cell_passable(game, cell, static_cast<std::uint8_t>(cell[1] / 20), false))
            return false;
    }
    return true;
}

namespace {

std::optional<std::uint8_t> nearest_seen(const GroundGame& game, std::uint8_t n,
                                         std::int32_t reach) {
    const Cell at = npc_cell(game, n);
    std::optional<std::pair<std::uint8_t, std::int32_t>> best;
    for (std::uint8_t m : acting_members(game, 0, 5)) {
        const Cell cell = member_cell(game, m);
        const std::int32_t d = distance(at, cell);
        // Reach and distance come first, so the line is traced only for a member who would replace
        // the best so far. Of two equally near members, the first one seen is kept.
        if (d > reach || (best && d >= best->second)) continue;
        if (line_of_sight(game, at, cell)) best = {m, d};
    }
    if (!best) return std::nullopt;
    return best->first;
}

}  // namespace

std::optional<std::uint8_t> members_by_distance(const GroundGame& game, std::uint8_t n) {
    return nearest_seen(game, n, kSightReach);
}

std::optional<std::uint8_t> members_by_distance_b(const GroundGame& game, std::uint8_t n) {
    const Cell at = npc_cell(game, n);
    // Here the limit is that the NPC's own cell is on the screen. The member may be at any
    // distance, unlike in members_by_distance with its 29 cells.
    if (!cell_in_view(game, at.row, at.col)) return std::nullopt;
    return nearest_seen(game, n, kNoMember);
}

std::pair<bool, std::uint8_t> npc_sees_party(const GroundGame& game, std::uint8_t n) {
    // The cheap record tests come first, and the lines to the members are traced only for an
    // armed, willing NPC on this level that is not routed.
    const bool sees = npc_on_level(game, n) && npc_byte(game, n, kNpcWeapon) != 0 &&
                      npc_willing(game, n) && !routed(game, n) &&
                      members_by_distance_b(game, n).has_value();
    return {sees, n};
}

bool npc_wants_fight(const GroundGame& game, const std::vector<std::uint8_t>& npcs) {
    return std::ranges::any_of(npcs, [&](std::uint8_t n) {
        // Uses the 29-cell reach, not the screen, so an NPC out of view can still keep an open
        // fight from going quiet.
        return npc_willing(game, n) && !routed(game, n) && members_by_distance(game, n);
    });
}

bool npc_left_level(const GroundGame& game, const std::vector<std::uint8_t>& npcs) {
    return std::ranges::any_of(npcs, [&](std::uint8_t n) { return !npc_on_level(game, n); });
}

bool out_of_reach(const GroundGame& game, std::uint8_t n, const std::vector<std::uint8_t>& fight) {
    // True for an NPC numbered up to 32 that is on the level and not routed but missing from the
    // given list of fighters.
    return n <= 32 && npc_on_level(game, n) && !routed(game, n) &&
           std::ranges::find(fight, n) == fight.end();
}

Def default_def() {
    Def def;
    def.id = "default";
    def.start = start::Sight{};
    // One quiet round is enough to end a fight under this rule.
    def.end = ending::Open{1};
    def.boundary = boundary::Screen{};
    def.alerted_rounds = 10;
    def.auto_break = true;
    def.allow_save = false;
    def.attacker = Side::Npcs;
    def.surprise = Surprise::Roll;
    return def;
}

const Def* find_def(const RoundState& state, std::string_view id) {
    // The first definition with the id wins if the list holds more than one.
    const auto it = std::ranges::find(state.defs, id, &Def::id);
    return it == state.defs.end() ? nullptr : &*it;
}

// Returns a copy, so a caller can keep using it while the list of definitions grows or the
// encounter is reset. Without an encounter, or with an unknown id, the default rules apply.
Def current_def(const RoundState& state) {
    if (state.encounter)
        if (const Def* def = find_def(state, state.encounter->def)) return *def;
    return default_def();
}

bool area_contains(const GroundGame& game, const Def& def, std::int16_t row, std::int16_t col) {
    const Cell cell{row, col};
    return std::visit(
        [&](const auto& b) -> bool {
            using B = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<B, boundary::Radius>) {
                // The radius is measured from every acting member and moves with them; being near
                // one of them is enough.
                return std::ranges::any_of(acting_members(game, 0, 5), [&](std::uint8_t m) {
                    return distance(member_cell(game, m), cell) <= b.cells;
                });
            } else if constexpr (std::is_same_v<B, boundary::Area>) {
                return b.rect.r0 <= row && row <= b.rect.r1 && b.rect.c0 <= col && col <= b.rect.c1;
            } else if constexpr (std::is_same_v<B, boundary::Level>) {
                // Needs no test of its own, since takes_part has already checked that the NPC is
                // on the level.
                return true;
            } else {
                return cell_in_view(game, row, col);
            }
        },
        def.boundary);
}

Def def_for_npc(const GroundGame& game, std::uint8_t n) {
    if (game.combat) {
        const Cell at = npc_cell(game, n);
        // List order is the priority: the first sight definition that admits the NPC is used. A
        // participant list, where there is one, replaces the boundary test.
        for (const Def& def : game.combat->p1.defs) {
            if (!std::holds_alternative<start::Sight>(def.start)) continue;
            const bool admits = def.participants ? std::ranges::find(*def.participants, n) !=
                                                       def.participants->end()
                                                 : area_contains(game, def, at.row, at.col);
            if (admits) return def;
        }
    }
    return default_def();
}

namespace {

bool takes_part(const GroundGame& game, const Def& def, std::uint8_t n) {
    // An unarmed NPC takes no part, even when it is engaged.
    if (!npc_on_level(game, n) || npc_byte(game, n, kNpcWeapon) == 0) return false;
    const NpcSt* st = npc_state(game, n);
    // Engagement overrides the boundary, so an NPC that was attacked stays in the fight when it
    // leaves the area.
    if (st && st->engaged) return true;
    const Cell at = npc_cell(game, n);
    return area_contains(game, def, at.row, at.col);
}

}  // namespace

bool npc_takes_part(const GroundGame& game, std::uint8_t n) {
    if (!game.combat) return false;
    // Outside a fight current_def gives the default rules, so the question becomes whether the NPC
    // is armed and in view or already engaged.
    return takes_part(game, current_def(game.combat->p1), n);
}

std::vector<std::uint8_t> npcs_by_distance(const GroundGame& game) {
    if (!game.combat || !game.combat->p1.encounter) return {};
    const Def def = current_def(game.combat->p1);
    const auto count = static_cast<std::uint8_t>(state::peek_ds(game, dseg::kNpcCount, 1));
    const std::vector<std::uint8_t> members = acting_members(game, 0, 5);
    std::vector<Cell> cells;
    for (std::uint8_t m : members) cells.push_back(member_cell(game, m));
    std::vector<std::pair<std::int32_t, std::uint8_t>> found;
    // The wide counter ends the loop even for a count of 255, where a byte would wrap to 0.
    for (std::uint16_t n = 1; n <= count; ++n) {
        const auto npc = static_cast<std::uint8_t>(n);
        if (!takes_part(game, def, npc)) continue;
        // With no acting member each NPC keeps this largest distance, and the order falls back to
        // the numbers.
        std::int32_t d = kNoMember;
        const Cell at = npc_cell(game, npc);
        for (const Cell& c : cells) d = std::min(d, distance(c, at));
        found.emplace_back(d, npc);
    }
    // Pairs sort by distance and then by number, which makes the order fixed: (3, 7), (3, 2), (1,
    // 9) become NPCs 9, 2, 7.
    std::ranges::sort(found);
    std::vector<std::uint8_t> out;
    out.reserve(found.size());
    for (const auto& [d, n] : found) out.push_back(n);
    return out;
}

adapters::RulesProfile npc_record(const GroundGame& game, std::uint8_t n) {
    static const compendium::Compendium kEmpty;
    adapters::RulesProfile record;
    // A role noted for the NPC picks the source of its profile: the word none shuts the compendium
    // out, a known role takes that entry with the NPC's rank, and an unknown role falls back to
    // the usual lookup.
    const NpcSt* st = npc_state(game, n);
    if (!game.combat) {
        record = adapters::npc_profile(game, n, kEmpty);
    } else if (!st || !st->role) {
        record = adapters::npc_profile(game, n, game.combat->compendium);
    } else if (*st->role == "none") {
        record = adapters::npc_profile(game, n, kEmpty);
    } else if (const auto entry = game.combat->compendium->roles.find(*st->role);
               entry != game.combat->compendium->roles.end()) {
        record = adapters::profile_from_entry(
            entry->second, static_cast<std::uint8_t>(npc_byte(game, n, kNpcRank)));
    } else {
        record = adapters::npc_profile(game, n, game.combat->compendium);
    }
    if (st) {
        // Noted skills are laid over the finished profile. Recon, Leader and Tactics have fields
        // of their own and must be set there as well as in the table, which exists only for the
        // Role kind of skills.
        for (const auto& [skill, level] : st->skills) {
            if (skill == "Recon") record.recon = level;
            if (skill == "Leader") record.leader = level;
            if (skill == "Tactics") record.tactics = level;
            if (auto* table = std::get_if<adapters::skills::Role>(&record.skills))
                table->levels[skill] = level;
        }
    }
    // Done last, so a fixed name replaces whatever label the profile brought.
    if (const auto name = named_npc(static_cast<std::uint16_t>(npc_byte(game, n, 0, 2))))
        record.label = std::string(*name);
    return record;
}

std::string npc_display_name(std::string_view label, std::uint8_t n) {
    // A fixed name stands alone and a plain NPC 3 is not doubled; another label gets the number
    // added, as in Guard (NPC 3).
    for (const auto& [id, name] : kNamedNpcs)
        if (label == name) return std::string(label);
    const std::string plain = fmt::format("NPC {}", n);
    if (label == plain) return plain;
    return fmt::format("{} ({})", label, plain);
}

std::string npc_label(const GroundGame& game, std::uint8_t n, std::string_view word) {
    const std::string label = npc_record(game, n).label;
    if (named_npc(static_cast<std::uint16_t>(npc_byte(game, n, 0, 2))))
        return fmt::format("{} ({})", word, label);
    return fmt::format("{} ({}, NPC {})", word, label, n);
}

std::string unit_name(const GroundGame& game, Unit unit) {
    if (unit.kind == Unit::Kind::Npc)
        return npc_display_name(npc_record(game, unit.index).label, unit.index);
    return member_name(game, unit.index);
}

namespace {

std::uint8_t ablation(const GroundGame& game, std::uint8_t m) {
    // The index is capped at 4, the last slot; without party-combat state nothing is worn.
    return game.combat ? game.combat->ablat_worn[std::min<std::uint8_t>(m, 4)] : 0;
}

}  // namespace

std::pair<std::int32_t, std::int32_t> tactics_pools(const GroundGame& game) {
    std::int32_t p = 0;
    std::int32_t npcs = 0;
    for (std::uint8_t m : acting_members(game, 0, 5))
        p += adapters::member_profile(game, m, ablation(game, m)).tactics;
    // Routed NPCs add nothing to their side's total, while side_best_skills still counts them.
    for (std::uint8_t n : npcs_by_distance(game))
        if (!routed(game, n)) npcs += npc_record(game, n).tactics;
    return {p, npcs};
}

std::pair<std::int32_t, std::int32_t> side_best_skills(const GroundGame& game, Side side) {
    std::optional<std::pair<std::int32_t, std::int32_t>> best;
    auto take = [&](const adapters::RulesProfile& r) {
        // The first profile is taken as it is, so a side whose skills are all below 0 gets its
        // true best and not 0. After that the two skills are compared apart and may come from
        // different units: (2, 0) and (0, 3) give (2, 3).
        if (!best) {
            best = {r.leader, r.recon};
            return;
        }
        best->first = std::max(best->first, r.leader);
        best->second = std::max(best->second, r.recon);
    };
    if (side == Side::Party) {
        for (std::uint8_t m : acting_members(game, 0, 5))
            take(adapters::member_profile(game, m, ablation(game, m)));
    } else {
        for (std::uint8_t n : npcs_by_distance(game)) take(npc_record(game, n));
    }
    // A side with nobody in it counts as 0 and 0.
    return best.value_or(std::pair<std::int32_t, std::int32_t>{0, 0});
}

std::vector<Unit> npc_markers(const GroundGame& game) {
    if (!game.combat || !game.combat->p1.encounter) return {};
    const RoundState& p1 = game.combat->p1;
    // Only units that still have to act are listed: members who are up and not done, in party
    // order, and NPCs not marked as acted, nearest first.
    std::vector<Unit> members;
    for (std::uint8_t m : party_order(game, 0, 5))
        if (member_is_up(game, m) && !p1.turns[m].done)
            members.push_back({Unit::Kind::Skyfarer, m});
    std::vector<Unit> npcs;
    for (std::uint8_t n : npcs_by_distance(game)) {
        const NpcSt* st = npc_state(game, n);
        if (!st || !st->acted) npcs.push_back({Unit::Kind::Npc, n});
    }
    const bool npcs_first = p1.encounter->side == Side::Npcs;
    const std::vector<Unit>& a = npcs_first ? npcs : members;
    const std::vector<Unit>& b = npcs_first ? members : npcs;
    std::vector<Unit> out;
    // The two lists alternate, the side whose turn it is going first, and the longer one runs on
    // alone: members 0, 2, 3 and NPC 5 on the NPCs' side give 5, 0, 2, 3.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size()) out.push_back(a[i]);
        if (i < b.size()) out.push_back(b[i]);
    }
    return out;
}

std::uint32_t count_fx(const GroundGame& game) {
    if (!game.combat) return 0;
    std::uint32_t n = 0;
    for (const auto& [npc, st] : game.combat->p1.npcs)
        if (st.alerted) ++n;
    return n;
}

void push_log_line(RoundState& state, std::string line) {
    // The oldest line makes room, so the log never grows past kLogLines through this function.
    if (state.log.size() >= kLogLines) state.log.erase(state.log.begin());
    state.log.push_back(std::move(line));
    // Counts every line ever added and goes on rising when the log is full and its size no longer
    // changes.
    ++state.logged;
}

void make_leader(GroundGame& game, std::uint8_t slot) {
    // A broken-up party has a stored route for each member. The new leader's route and kept byte
    // are saved before set_leader and written back after it, so a planned walk survives the change
    // of lead.
    if (broken_up(game) && slot <= 4) {
        const std::uint16_t at = walker(slot);
        const auto count = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(state::peek_ds(game, at + kRouteLen, 1), kMaxRoute));
        std::array<std::uint8_t, kMaxRoute> steps{};
        for (std::uint8_t i = 0; i < count; ++i)
            steps[i] = static_cast<std::uint8_t>(
                state::peek_ds(game, static_cast<std::uint16_t>(at + kRoute + i), 1));
        const std::uint32_t kept = state::peek_ds(game, at + kWalkerKept, 1);
        walk::set_leader(game, slot);
        state::poke_ds_byte(game, at + kRouteLen, count);
        for (std::uint8_t i = 0; i < count; ++i)
            state::poke_ds_byte(game, static_cast<std::uint16_t>(at + kRoute + i), steps[i]);
        // Written back only when it was set; a 0 leaves whatever set_leader stored.
        if (kept != 0) state::poke_ds_byte(game, at + kWalkerKept, kept);
    }
    state::poke_ds_byte(game, dseg::kLeader, slot);
    if (game.combat && game.combat->p1.encounter && slot <= 4) {
        const Encounter& e = *game.combat->p1.encounter;
        // Taking the lead during the party's side, with the turn still open and no choice of first
        // side pending, sets off that member's pending attacks. Other changes of lead leave them
        // waiting.
        if (e.side == Side::Party && !e.choosing && !game.combat->p1.turns[slot].done)
            fire::resolve_pending(game, {Unit::Kind::Skyfarer, slot});
    }
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

void pin_clock_for_prompt(GroundGame& game) {
    // The clock is held only if the party combat has one; otherwise the call does nothing.
    if (game.combat && game.combat->p1.clock) state::hold_combat_clock(game);
}

}  // namespace round

}  // namespace ks1
