/*
 * Builds ground games for combat tests by writing bytes into two images, the data segment and the
 * party block, which game() hands to new_game. The builder calls patch records in place and return
 * the builder, so they chain, and a later call for the same record overwrites the earlier one.
 * Cell addresses depend on the column count fixed in the constructor. The combat state starts
 * without an encounter: open_encounter puts one into the finished game, using a definition such as
 * fight_def makes.
 */
#include "tests/kit/fight.h"

#include <algorithm>
#include <memory>

#include "engine/io/clock.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_image.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"

namespace kit {

namespace {

constexpr std::uint16_t kMonsterCount = 0x6418;
constexpr std::uint16_t kMonsters = 0x63F4;
constexpr std::uint16_t kWalkers = 0x5C54;
constexpr std::uint16_t kMapPtr = 0xBC;
constexpr std::uint16_t kMapCols = 0x6D2B;
constexpr std::uint16_t kMapRows12 = 0x5C3A;

// Positions are stored in half cells while the fixture takes whole ones: 5 becomes 10, and -1
// becomes 0xFFFE, the two's complement of -2.
std::uint16_t half(std::int16_t v) {
    return static_cast<std::uint16_t>(2 * v);
}

}  // namespace

FightBuilder::FightBuilder(std::uint8_t rows12, std::uint16_t cols) : cols_(cols) {
    ds_.far_ptr(kMapPtr, kMapAt, ks1::kDataSegment);
    ds_.word(kMapCols, cols);
    ds_.byte(kMapRows12, rows12);
    // Rows come in units of 12, so the defaults (3, 40) give 1440 cells, or 4320 bytes from
    // 0x8000. Only byte 1 of a cell is written here; bytes 0 and 2 rely on the image starting as
    // zeros.
    for (std::uint32_t i = 0; i < 12u * rows12 * cols; ++i)
        ds_.byte(static_cast<std::uint16_t>(kMapAt + 3 * i + 1), 20);
    ds_.word(0x6415, 0x8000);  // no cell is in view until the window is set
    ds_.word(0x6266, 0x8000);
    // 0xFF marks a free place in the marching order, because 0 would name slot 0.
    for (std::size_t i = 1; i <= 5; ++i) party_.byte(i, 0xFF);
}

FightBuilder& FightBuilder::npc(const FightNpc& npc) {
    // NPC numbers start at 1, whose record lies at 0x6422. A record 0 would cover 0x63F4 to 0x6421
    // and so overwrite the count byte, the party column and the view's top row.
    const auto at = static_cast<std::uint16_t>(kMonsters + 46 * npc.n);
    ds_.word(at, npc.id);
    ds_.byte(at + 0x02, npc.level);
    ds_.byte(at + 0x0A, npc.hits);
    ds_.byte(at + 0x0D, npc.attitude);
    ds_.byte(at + 0x1F, npc.weapon);
    ds_.word(at + 0x20, half(npc.row));
    ds_.word(at + 0x22, half(npc.col));
    ds_.byte(at + 0x26, npc.willing);
    // The count is the highest number used, not the number of calls: adding only NPC 3 gives 3 and
    // leaves records 1 and 2 blank.
    count_ = std::max(count_, npc.n);
    ds_.byte(kMonsterCount, count_);
    return *this;
}

FightBuilder& FightBuilder::member(const FightMember& m) {
    const std::size_t record = PartyBlockBuilder::kMembers + 0x100 * m.slot;
    // Adds the slot's bit to those already set: slot 2 after slot 0 gives 0x05. The marching order
    // is not touched, so order() has to name the member separately.
    party_.byte(0, static_cast<std::uint8_t>(party_.block()[0] | 1u << m.slot));
    for (std::size_t i = 0; i < m.name.size() && i < 19; ++i)
        party_.byte(record + i, static_cast<std::uint8_t>(m.name[i]));
    party_.byte(record + 0x24, m.split);
    party_.byte(record + 0x25, m.hits);
    party_.byte(record + 41 + 66, m.tactics);
    party_.byte(record + 41 + 39, m.leader);
    party_.byte(record + 41 + 48, m.recon);
    return *this;
}

FightBuilder& FightBuilder::order(const std::vector<std::uint8_t>& slots) {
    for (std::size_t i = 0; i < 5; ++i) party_.byte(i + 1, i < slots.size() ? slots[i] : 0xFF);
    return *this;
}

FightBuilder& FightBuilder::party(std::int16_t row, std::int16_t col, std::uint8_t leader) {
    ds_.word(0x6B6C, half(row));
    ds_.word(0x63F5, half(col));
    ds_.byte(0x6B8F, leader);
    return *this;
}

FightBuilder& FightBuilder::walker(std::uint8_t slot, std::int16_t row, std::int16_t col,
                                   const std::vector<std::uint8_t>& route, std::uint8_t kept) {
    // Records are 86 bytes, indexed from slot 0: slot 2 lies at 0x5D00. The route starts at byte
    // 23, so it may have at most 63 steps before it reaches the next record. Byte 2 belongs to
    // hand() and is left alone.
    const auto at = static_cast<std::uint16_t>(kWalkers + 86 * slot);
    ds_.word(0x6D0E, 1);
    ds_.byte(at, 1);
    ds_.byte(at + 3, kept);
    ds_.word(at + 8, half(row));
    ds_.word(at + 10, half(col));
    ds_.byte(at + 22, static_cast<std::uint8_t>(route.size()));
    for (std::size_t i = 0; i < route.size(); ++i)
        ds_.byte(static_cast<std::uint16_t>(at + 23 + i), route[i]);
    return *this;
}

FightBuilder& FightBuilder::cell(std::int16_t row, std::int16_t col, std::uint8_t flags,
                                 std::uint8_t tile) {
    // Cells lie row by row: with 40 columns, cell (2, 5) is number 85, at 0x80FF. Byte 2 is not
    // written, so an occupant set earlier stays.
    const auto at = static_cast<std::uint16_t>(kMapAt + 3 * (row * cols_ + col));
    ds_.byte(at, flags);
    ds_.byte(at + 1, tile);
    return *this;
}

FightBuilder& FightBuilder::occupant(std::int16_t row, std::int16_t col, std::uint8_t n) {
    const auto at = static_cast<std::uint16_t>(kMapAt + 3 * (row * cols_ + col) + 2);
    // Reads the byte back to keep its top two bits, so 0x80 with NPC 5 becomes 0x85. Numbers above
    // 63 lose their upper bits.
    ds_.byte(at, static_cast<std::uint8_t>((ds_.image()[at] & 0xC0) | (n & 0x3F)));
    return *this;
}

FightBuilder& FightBuilder::step_tables() {
    put_step_tables(ds_);
    return *this;
}

FightBuilder& FightBuilder::hand(std::uint8_t slot, std::uint8_t item, std::uint8_t magazines,
                                 std::uint8_t rounds, std::uint16_t item_class, std::uint8_t flags,
                                 std::uint8_t hand) {
    ds_.far_ptr(0x6D6D, kItemsAt, ks1::kDataSegment);
    // The record belongs to the item, not the member: two members holding the same item share it,
    // and the last call decides its class and flags.
    const auto record = static_cast<std::uint16_t>(kItemsAt + 46 * item);
    ds_.word(record + 29, item_class);
    ds_.byte(record + 39, flags);
    ds_.byte(record + 40, 30);
    party_.object(objects_, {item, magazines, rounds, 0, 0});  // object k + 1 is slot k
    // Counted up before the hand cell is written, because the cell holds the object's number from
    // 1: the first object, at index 0, is stored as 1.
    ++objects_;
    party_.word(PartyBlockBuilder::kMembers + 0x100 * slot + 0xF6 + 2 * hand,
                static_cast<std::uint16_t>(objects_));
    ds_.byte(static_cast<std::uint16_t>(kWalkers + 86 * slot + 2), hand);
    return *this;
}

FightBuilder& FightBuilder::view(std::int16_t top, std::int16_t left) {
    ds_.word(0x6415, static_cast<std::uint16_t>(top));
    ds_.word(0x6266, static_cast<std::uint16_t>(left));
    return *this;
}

FightBuilder& FightBuilder::ds_byte(std::uint16_t at, std::uint8_t v) {
    ds_.byte(at, v);
    return *this;
}

ks1::GroundGame FightBuilder::game(std::uint32_t now) const {
    ks1::GroundGame game = ks1::state::new_game(
        ds_.image(), party_.block(), std::make_unique<FakeHost>(),
        std::make_unique<engine::VirtualClock>(now), std::make_unique<FakeFiles>());
    // open_encounter dereferences this state, so it has to exist before the game is returned.
    game.combat = ks1::round::combat_state_new();
    return game;
}

void open_encounter(ks1::GroundGame& game, const ks1::round::Def& def, ks1::round::Side side) {
    ks1::round::RoundState& p1 = game.combat->p1;
    // A definition whose id is already listed is not replaced, even if its contents differ. The
    // encounter refers to it by id alone.
    if (std::ranges::find(p1.defs, def.id, &ks1::round::Def::id) == p1.defs.end())
        p1.defs.push_back(def);
    ks1::round::Encounter e;
    e.def = def.id;
    e.round = 1;
    e.side = side;
    p1.encounter = e;
    game.combat->encounter = true;
    game.combat->round = 1;
}

ks1::round::Def fight_def(std::string_view id, ks1::round::EncounterBoundary boundary) {
    ks1::round::Def def;
    def.id = std::string(id);
    def.start = ks1::round::start::Sight{};
    def.end = ks1::round::ending::Open{1};
    def.boundary = std::move(boundary);
    return def;
}

}  // namespace kit
