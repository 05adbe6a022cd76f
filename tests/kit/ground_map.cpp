/*
 * Builds item definitions and a level map byte by byte, then puts each into a ground game as a
 * memory segment plus the data-segment words that lead to it. The builders keep their own bytes
 * and touch the game only in install(), which replaces what the segment held. A change made to a
 * builder afterwards needs another install() to reach the game.
 */
#include "tests/kit/ground_map.h"

#include <algorithm>

#include "ks1/ground/state/state.h"

namespace kit {

namespace {

// Fixture set-up, not a write of the 1990 code: the image is poked without tracing.
void put_word(ks1::GroundGame& game, std::uint16_t at, std::uint16_t v) {
    game.memory.ds[at] = static_cast<std::uint8_t>(v);
    game.memory.ds[static_cast<std::uint16_t>(at + 1)] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

ItemDef& ItemDef::name(std::string_view text) {
    // Text is cut at 28 characters, so the terminator lands at byte 28 at the latest, just below
    // the type word at 29.
    const std::size_t n = std::min(text.size(), std::size_t{28});
    std::copy_n(text.begin(), n, bytes_.begin());
    bytes_[n] = 0;
    return *this;
}

ItemDef& ItemDef::type(std::uint16_t v) {
    bytes_[29] = static_cast<std::uint8_t>(v);
    bytes_[30] = static_cast<std::uint8_t>(v >> 8);
    return *this;
}

ItemDef& ItemDef::byte(std::size_t at, std::uint8_t v) {
    bytes_.at(at) = v;
    return *this;
}

ItemDef& ItemDef::key(std::uint8_t world, std::uint8_t area, std::uint8_t level,
                      std::uint8_t door) {
    return b39(world).b40(area).b41(level).b43(door);
}

ItemTable& ItemTable::def(std::uint8_t id, const ItemDef& d) {
    defs_[id] = d;
    return *this;
}

void ItemTable::install(ks1::GroundGame& game) const {
    // Room for all 256 ids: an id without a definition reads as 46 zero bytes, and id 3 starts at
    // 138.
    Bytes segment(256 * ItemDef::kBytes, 0);
    for (const auto& [id, d] : defs_)
        std::copy(d.bytes().begin(), d.bytes().end(), segment.begin() + id * ItemDef::kBytes);
    game.memory.segments[kSegment] = std::move(segment);
    put_word(game, 0x6D6D, 0);
    put_word(game, 0x6D6F, kSegment);
}

MapBuilder::MapBuilder(std::uint8_t sectors, std::uint16_t columns)
    : sectors_(sectors), columns_(columns), cells_(3u * 12u * sectors * columns, 0) {}

std::uint16_t MapBuilder::offset_of(std::uint16_t r, std::uint16_t c) const {
    // c must stay below columns_: with 30 columns, (0, 30) gives the same offset as (1, 0), 90.
    return static_cast<std::uint16_t>(3 * (r * columns_ + c));
}

MapBuilder& MapBuilder::cell(std::uint16_t r, std::uint16_t c, std::uint8_t b0, std::uint8_t tile,
                             std::uint8_t b2) {
    const std::size_t at = offset_of(r, c);
    cells_.at(at) = b0;
    cells_.at(at + 1) = tile;
    cells_.at(at + 2) = b2;
    return *this;
}

void MapBuilder::install(ks1::GroundGame& game) const {
    game.memory.segments[kSegment] = cells_;
    put_word(game, 0x00BC, 0);
    put_word(game, 0x00BE, kSegment);
    put_word(game, 0x6D2B, columns_);
    game.memory.ds[0x5C3A] = sectors_;
}

}  // namespace kit
