/*
 * Resolves world, area, level and cell numbers against the decoded W.DAT data and refuses those
 * that do not exist. A caller goes from world_area to level_map and then checks cells or
 * rectangles on the map found. The two lookups return pointers into the caller's data, which must
 * outlive them. Cells and rectangles arrive as JSON arrays and are read through element, which
 * turns anything but a non-negative integer into none.
 */
#include <fmt/format.h>

#include "app/scenario/assets.h"
#include "ks1/ground/state/state_world.h"

namespace app::assets {
namespace {

namespace world = engine::world;

constexpr std::size_t kBlockRows = 12;
constexpr std::size_t kBlockCols = 20;
constexpr std::size_t kLevels = 6;       // the level table's words
constexpr std::size_t kRentalByte = 22;  // of the level record: the models the port rents

// A non-negative integer element of an array.
std::optional<std::uint64_t> element(const Value& cell, std::size_t k) {
    if (!cell.is_array() || cell.size() <= k) return std::nullopt;
    const Value& v = cell[k];
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

engine::Result<const world::Outdoor*> world_area(const AreaSlots& areas, std::int64_t world,
                                                 std::int64_t area) {
    // Negative numbers become huge when cast, so the upper bounds alone refuse them.
    const auto w = static_cast<std::uint64_t>(world);
    const auto a = static_cast<std::uint64_t>(area);
    const auto& first = ks1::state::kWorldFirstEntry;
    // The world is tested first because first[w + 1] is read next. A world's areas run up to the
    // next world's first slot: with first slots 4 and 9, areas 0 to 4 exist and area 2 is slot 6.
    if (w >= ks1::state::kWorlds || a >= std::uint64_t{first[w + 1]} - first[w])
        return engine::fail(fmt::format("place/area: world {} has no area {}", world, area));
    const std::size_t slot = first[w] + static_cast<std::size_t>(a);
    if (slot >= areas.size() || !areas[slot]) return engine::fail("place/area: missing W.DAT area");
    return &*areas[slot];
}

engine::Result<const world::Area*> level_map(const world::Outdoor& area, std::uint64_t level) {
    if (level >= kLevels) return engine::fail("place/level: invalid level");
    const std::uint16_t offset = area.words[static_cast<std::size_t>(level)];
    // Maps are matched by their stored offset, not by level number, so two levels with the same
    // offset share one map.
    for (std::size_t i = 0; i < area.areas.size() && i < area.area_offsets.size(); ++i)
        if (area.area_offsets[i] == offset) return &area.areas[i];
    return engine::fail(fmt::format("place/level: no map for level {}", level));
}

bool is_outdoor(const world::Area& map) {
    // Only the first six bytes count, so a longer name that begins with INSIDE is indoors too,
    // while a mixed-case "Inside" is outdoors.
    const std::string_view name(reinterpret_cast<const char*>(map.header.name.data()), 6);
    return name != "INSIDE" && name != "inside";
}

bool is_event_cell(std::uint16_t word) {
    // The high byte is the code and bit 0 picks the rule; bits 1 to 7 play no part. For example,
    // 0x0400 (even, code 4) and 0x1101 (odd, code 17) are event cells, but 0x0500 and 0x1001 are
    // not.
    const unsigned code = word >> 8;
    if ((word & 1) == 0) return code < 5;
    return code < 15 || code == 17 || code == 19;
}

std::uint8_t rentable_vehicles(const world::Outdoor& area) {
    // bytes21 starts at byte 21 of the level record, so byte 22 is its element 1.
    return area.level.bytes21[kRentalByte - 21];
}

std::uint8_t record_level(const world::ObjectRecord& record) {
    return record.byte2;
}

Value record_cell(const world::ObjectRecord& record) {
    return Value::array({record.value3, record.value5});
}

engine::Result<void> check_cell(const world::Area& map, const Value& cell, std::string_view key) {
    const std::optional<std::uint64_t> row = element(cell, 0);
    if (!row) return engine::fail(fmt::format("{}: invalid row", key));
    const std::optional<std::uint64_t> col = element(cell, 1);
    if (!col) return engine::fail(fmt::format("{}: invalid col", key));
    const std::size_t down = map.header.block_rows;
    const std::size_t across = map.header.blocks_per_row;
    const std::size_t rows = kBlockRows * down;
    const std::size_t cols = kBlockCols * across;
    // Must come before the index is computed: a column past the right edge would otherwise land in
    // another block and pass as a different cell.
    if (*row >= rows || *col >= cols)
        return engine::fail(
            fmt::format("{}: cell [{},{}] outside map {}x{}", key, *row, *col, rows, cols));
    const std::size_t r = static_cast<std::size_t>(*row);
    const std::size_t c = static_cast<std::size_t>(*col);
    // Words are stored block by block, row by row inside each 12 x 20 block. With 3 blocks across,
    // cell [13,25] lies in block 13 / 12 * 3 + 25 / 20 = 4, at word 20 * 1 + 5 = 25 within it.
    const std::size_t index = world::kBlockWords * (r / kBlockRows * across + c / kBlockCols) +
                              kBlockCols * (r % kBlockRows) + c % kBlockCols;
    if (index >= map.words.size()) return engine::fail(fmt::format("{}: missing map cell", key));
    if (is_event_cell(map.words[index]))
        return engine::fail(fmt::format("{}: event cell; stand next to it", key));
    return {};
}

engine::Result<void> check_rect(std::uint8_t down, std::uint8_t across, const Value& rect,
                                std::string_view key) {
    // A missing corner becomes a null value, from which element reads none. It is static because
    // the lambda returns a reference.
    const auto corner = [&rect](std::size_t i) -> const Value& {
        static const Value kNone;
        return rect.is_array() && rect.size() > i ? rect[i] : kNone;
    };
    const auto r0 = element(corner(0), 0);
    const auto c0 = element(corner(0), 1);
    const auto r1 = element(corner(1), 0);
    const auto c1 = element(corner(1), 1);
    // Both corners belong to the rectangle, so a single cell is valid, and on a map of one block
    // [[0,0],[11,19]] is the largest. Event cells inside it are not looked at.
    if (!r0 || !c0 || !r1 || !c1 || *r0 > *r1 || *c0 > *c1 || *r1 >= kBlockRows * down ||
        *c1 >= kBlockCols * across)
        return engine::fail(fmt::format("{}: rect out of order or outside map", key));
    return {};
}

std::uint64_t axis_distance(const Value& a, const Value& b, std::size_t k) {
    const std::uint64_t x = element(a, k).value_or(0);
    const std::uint64_t y = element(b, k).value_or(0);
    // The smaller is taken from the larger because the numbers are unsigned: 3 and 7 give 4, where
    // 3 - 7 would wrap around.
    return x > y ? x - y : y - x;
}

}  // namespace app::assets
