#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ks1/ground/state/state.h"
#include "ks1/stage_state/round.h"
#include "tests/kit/ground.h"

// A party-combat fixture on the ground image: NPC and walker records, a map of 3-byte cells
// behind its far pointer, the view window, the party and its members, and an open encounter.
namespace kit {

struct FightNpc {
    std::uint8_t n = 1;
    std::int16_t row = 0;  // whole cells
    std::int16_t col = 0;
    std::uint8_t attitude = 0;  // 0 hostile, 1 police, 2 neutral
    std::uint8_t weapon = 1;
    std::uint16_t id = 0;
    std::uint8_t level = 0;  // the image's current level is 0 unless set
    std::uint8_t willing = 0;
    std::uint8_t hits = 10;
};

struct FightMember {
    std::uint8_t slot = 0;
    std::string_view name = "Member";
    std::uint8_t hits = 10;
    std::uint8_t split = 0;
    std::uint8_t tactics = 0;
    std::uint8_t leader = 0;
    std::uint8_t recon = 0;
};

class FightBuilder {
public:
    // The map lies in the data segment at this offset, `rows12` x 12 rows of `cols` cells whose
    // bytes are (0, 20, 0): outdoors, a tile that lets a line pass.
    static constexpr std::uint16_t kMapAt = 0x8000;

    explicit FightBuilder(std::uint8_t rows12 = 3, std::uint16_t cols = 40);

    FightBuilder& npc(const FightNpc& npc);
    FightBuilder& member(const FightMember& member);
    // The marching order (slot numbers; the rest of bytes 1..5 is 0xFF).
    FightBuilder& order(const std::vector<std::uint8_t>& slots);
    // The party position (whole cells) and the leader byte.
    FightBuilder& party(std::int16_t row, std::int16_t col, std::uint8_t leader = 0);
    // Breaks the party up: a walker record in use for the slot at its own cell.
    FightBuilder& walker(std::uint8_t slot, std::int16_t row, std::int16_t col,
                         const std::vector<std::uint8_t>& route = {}, std::uint8_t kept = 0);
    FightBuilder& cell(std::int16_t row, std::int16_t col, std::uint8_t flags, std::uint8_t tile);
    // The NPC number in byte 2 of the cell (its two flag bits kept).
    FightBuilder& occupant(std::int16_t row, std::int16_t col, std::uint8_t n);
    // The walk routines' direction tables (kit::put_step_tables).
    FightBuilder& step_tables();
    // Puts a new active object of item `item` (magazines left, rounds loaded) into the member's
    // hand cell 21 + hand, makes that hand the one in use, and gives the item's record in the
    // item table (at DS kItemsAt) its class, flags (byte 39) and rounds a magazine (byte 40).
    static constexpr std::uint16_t kItemsAt = 0x1000;
    FightBuilder& hand(std::uint8_t slot, std::uint8_t item, std::uint8_t magazines,
                       std::uint8_t rounds, std::uint16_t item_class = 2, std::uint8_t flags = 0x28,
                       std::uint8_t hand = 0);
    // The view window's top row and left column, in half cells.
    FightBuilder& view(std::int16_t top, std::int16_t left);
    FightBuilder& ds_byte(std::uint16_t at, std::uint8_t v);

    DsImage& ds() { return ds_; }
    PartyBlockBuilder& party_block() { return party_; }

    // A game over the image with an empty party-combat state.
    ks1::GroundGame game(std::uint32_t now = 0) const;

private:
    DsImage ds_;
    PartyBlockBuilder party_;
    std::uint16_t cols_;
    std::uint8_t count_ = 0;
    unsigned objects_ = 0;
};

// Opens an encounter of the definition in the game's party-combat state (which must exist).
void open_encounter(ks1::GroundGame& game, const ks1::round::Def& def,
                    ks1::round::Side side = ks1::round::Side::Party);

// A definition with the given id and boundary, started by sight, open for one round.
ks1::round::Def fight_def(std::string_view id, ks1::round::EncounterBoundary boundary);

}  // namespace kit
