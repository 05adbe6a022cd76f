#include "ks1/ground/combat/orders_seams.h"

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state_memory.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"

namespace ks1::orders {

namespace {

constexpr std::uint16_t kHandCells = 21;     // cells 21 and 22 are the two hands
constexpr std::uint16_t kItemFlags = 39;     // byte: 0x20 takes magazines
constexpr std::uint16_t kMagazinesLeft = 1;  // byte of the instance
constexpr std::uint16_t kFireArm = 2;        // the item type of fire arms
constexpr std::uint8_t kTakesMagazines = 0x20;
constexpr std::uint16_t kPgmpEntry = 25;  // the weapon that does not reload in a fight

bool is_entry(const GroundGame& game, state::FarPtr record, std::uint16_t entry) {
    const state::FarPtr table = state::peek_far_ptr(game, walk::kItemDefs);
    return record.segment == table.segment && record.offset >= table.offset &&
           (record.offset - table.offset) % walk::kItemDefBytes == 0 &&
           (record.offset - table.offset) / walk::kItemDefBytes == entry;
}

}  // namespace

std::optional<std::string> check_reload(const GroundGame& game, std::uint8_t m) {
    if (m >= 5) return "no such Skyfarer";
    if (!round::member_is_up(game, m)) return "down";
    if (!game.combat) return "Classic 1990 combat";
    const round::RoundState& p1 = game.combat->p1;
    if (p1.encounter) {
        const round::Encounter& e = *p1.encounter;
        if (e.interrupt && e.interrupt->second != m)
            return "finish the interrupting Skyfarer's turn first";
        if (e.choosing) return "choose who goes first: Space = us, N = them";
        if (e.side == round::Side::Npcs) return "not your turn";
        if (p1.turns[m].done) return "has acted";
        if (p1.turns[m].attacked) return "no Attack left";
    }
    const auto walker = static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * m);
    const auto cell = static_cast<std::uint16_t>(
        kHandCells + (state::peek_ds(game, walker + walk::kWalkerHand, 1) & 1));
    const state::FarPtr object = walk::item_ptr(game, m, cell);
    const state::FarPtr record = walk::slot_item_record(game, m, cell);
    if (walk::is_null(object) || walk::is_null(record) ||
        state::peek_far(game, record, walk::kDefType, 2) != kFireArm ||
        (state::peek_far(game, record, kItemFlags, 1) & kTakesMagazines) == 0)
        return "nothing to reload";
    if (state::peek_far(game, object, kMagazinesLeft, 1) == 0) return "no magazine";
    if (p1.encounter && is_entry(game, record, kPgmpEntry)) return "PGMP: not in a fight";
    return std::nullopt;
}

}  // namespace ks1::orders
