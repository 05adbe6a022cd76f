/*
 * Applies the `[npcs]` section to the NPC records and keeps the map cells in step with them. A
 * record's number stands in the low six bits of the attribute of the cell it occupies, so moving a
 * record means clearing the old cell, writing the record and marking the new cell. `apply_npcs`
 * sets the hostility of the whole level first, then vacates the cells of all moving records, then
 * applies the entries one by one. Reads and writes of records and cells go through symbolic
 * targets, and the first failure ends the work.
 */
#include <fmt/format.h>

#include "app/scenario/sections.h"
#include "app/scenario/sections_values.h"
#include "ks1/machine/ds_cells.h"

namespace app::scenario {
namespace {

using namespace sections;
using engine::Result;

constexpr std::size_t kNpcsLevel = 0xE8;
constexpr std::size_t kNpcsMonsterCount = ks1::dseg::kNpcCount;
constexpr std::size_t kMapRows12 = 0x5C3A;
constexpr std::size_t kMapCols = ks1::dseg::kMapColumns;
constexpr std::size_t kLevelPointers = ks1::dseg::kLevelMaps;
constexpr std::size_t kLevelRecords = 0x6096;
// Level value that marks a record as removed; it lies above the cached levels 0..7, so such a
// record has no cell to clear or mark.
constexpr std::uint64_t kRemovedLevel = 20;
// Ids below this have a bit in `party.object_bits`: 400 bits, bytes +0 to +49.
constexpr std::uint64_t kSavedIds = 400;

// A byte beyond the image reads as 0, so a short image yields no records and no cached levels
// instead of a read out of bounds.
std::uint8_t byte_of(engine::ByteView image, std::size_t at) {
    return at < image.size() ? image[at] : 0;
}

Result<std::uint32_t> read(const SymbolicModel& model, const ks1::GroundGame& game,
                           const std::string& target) {
    return pokes::read_target(model, game, target);
}

// Reads the target and writes it back with its low two bits replaced.
Result<void> set_attitude(SymbolicModel& model, ks1::GroundGame& game, std::int64_t k,
                          std::uint32_t bits) {
    const std::string target = monster_target(k, "attitude");
    auto v = read(model, game, target);
    if (!v) return engine::fail(v.error());
    // Low bits 0 mean hostile and 2 not hostile; the upper bits survive. An attitude of 0x0D made
    // not hostile becomes 0x0E.
    return pokes::write_target(model, game, target, (*v & ~3u) | bits);
}

// Touches only records on the current level. Any value other than `all_hostile` and `none`,
// including the default `as_map`, leaves the attitudes as they are.
Result<void> apply_hostility(const Value& npcs, ks1::GroundGame& game, SymbolicModel& model) {
    const std::string hostility = str_field_or(npcs, "hostility", "as_map");
    std::uint32_t bits = 0;
    if (hostility == "all_hostile")
        bits = 0;
    else if (hostility == "none")
        bits = 2;
    else
        return {};
    const engine::ByteView image(game.memory.ds);
    const auto level = static_cast<std::int8_t>(byte_of(image, kNpcsLevel));
    const std::uint8_t count = byte_of(image, kNpcsMonsterCount);
    for (std::int64_t k = 1; k <= count; ++k) {
        auto on = read(model, game, monster_target(k, "level"));
        if (!on) return engine::fail(on.error());
        if (static_cast<std::int64_t>(*on) != level) continue;
        if (auto r = set_attitude(model, game, k, bits); !r) return r;
    }
    return {};
}

// Whether the entry takes the record off its present cell. Removal counts too; an entry that
// changes only hits, weapon, ammo or hostility leaves the cell alone.
bool moves(const Value& entry) {
    return assets::has(entry, "cell") || assets::has(entry, "level") ||
           assets::is_bool(entry, "present", false);
}

Result<void> remove_record(const Value&, std::int64_t k, ks1::GroundGame& game,
                           SymbolicModel& model) {
    auto id = read(model, game, monster_target(k, "id"));
    if (!id) return engine::fail(id.error());
    // Checked before any write, since the bit of a larger id would fall outside the span. For id
    // 37 the bit is number 5 of byte 4, so 0x20 is set in `party.object_bits+4`.
    if (*id >= kSavedIds)
        return engine::fail(fmt::format("npc_remove/{}: id outside saved kill-bit span", k));
    const std::string bits = fmt::format("party.object_bits+{}", *id / 8);
    auto v = read(model, game, bits);
    if (!v) return engine::fail(v.error());
    if (auto r = pokes::write_target(model, game, bits, *v | (1u << (*id % 8))); !r) return r;
    return pokes::write_target(model, game, monster_target(k, "level"), kRemovedLevel);
}

// The cell coordinate: the given element when it is a non-negative integer, else the record's
// half-cell position halved.
std::uint64_t coordinate(const Value* cell, std::size_t i, std::uint32_t half) {
    if (cell && cell->is_array() && i < cell->size())
        if (const auto v = non_negative(&(*cell)[i])) return *v;
    return half / 2;
}

// Writes the record's level, home and position, then marks the cell. Positions count half cells,
// so row 7 is stored as 14. An entry that gives only a level keeps the record's row and column,
// and an odd position is rounded down: 15 gives row 7 and is written back as 14.
Result<void> place_record(const Value& entry, std::int64_t k, std::uint64_t level,
                          ks1::GroundGame& game, SymbolicModel& model) {
    auto x = read(model, game, monster_target(k, "x"));
    if (!x) return engine::fail(x.error());
    auto y = read(model, game, monster_target(k, "y"));
    if (!y) return engine::fail(y.error());
    const Value* cell = member(entry, "cell");
    const std::uint64_t row = coordinate(cell, 0, *x);
    const std::uint64_t col = coordinate(cell, 1, *y);
    const std::pair<std::string_view, std::uint64_t> fields[] = {{"level", level},
                                                                 {"home_row", 2 * row},
                                                                 {"home_col", 2 * col},
                                                                 {"x", 2 * row},
                                                                 {"y", 2 * col}};
    for (const auto& [field, value] : fields)
        if (auto r = pokes::write_target(model, game, monster_target(k, field), low32(value)); !r)
            return r;
    auto target = cell_attr_target(game.memory.ds, low32(level), static_cast<std::uint16_t>(row),
                                   static_cast<std::uint16_t>(col));
    if (!target) return engine::fail(target.error());
    // A level that is not cached has no cells to mark; the record's fields alone carry the move.
    if (!*target) return {};
    auto v = read(model, game, **target);
    if (!v) return engine::fail(v.error());
    // 0 means a free cell, and finding k itself is no conflict. The top two bits belong to the
    // cell and are kept: 0xC0 marked with record 9 becomes 0xC9.
    const std::uint32_t held = *v & 0x3F;
    if (held != 0 && static_cast<std::int64_t>(held) != k)
        return engine::fail(fmt::format("npc_move/{}: destination occupied by record {}", k, held));
    return pokes::write_target(model, game, **target, (*v & 0xC0) | static_cast<std::uint32_t>(k));
}

Result<void> apply_entry(const Value& entry, ks1::GroundGame& game, SymbolicModel& model) {
    const std::int64_t k = int_field_or(entry, "record", 0);
    const std::optional<bool> present = boolean(entry, "present");
    // Removal ends the entry, so its other keys have no effect. An absent `present` equals neither
    // false nor true and passes both tests.
    if (present == false) return remove_record(entry, k, game, model);
    auto level = read(model, game, monster_target(k, "level"));
    if (!level) return engine::fail(level.error());
    std::uint64_t on = *level;
    if (const auto given = integer(entry, "level")) on = static_cast<std::uint64_t>(*given);
    // A removed record still reads level 20, so bringing it back takes an explicit level; a cell
    // alone would leave it removed.
    if (present == true && on == kRemovedLevel)
        return engine::fail(fmt::format("npcs/set/{}/present: removed record needs a level", k));
    if (assets::has(entry, "cell") || assets::has(entry, "level"))
        if (auto r = place_record(entry, k, on, game, model); !r) return r;
    if (const auto hostile = boolean(entry, "hostile"))
        if (auto r = set_attitude(model, game, k, *hostile ? 0 : 2); !r) return r;
    for (std::string_view key : {"hits", "weapon", "ammo"})
        if (const auto v = non_negative(entry, key))
            if (auto r = pokes::write_target(model, game, monster_target(k, key), low32(*v)); !r)
                return r;
    return {};
}

}  // namespace

engine::Result<void> apply_npcs(const engine::json::Value& scenario, ks1::GroundGame& game,
                                SymbolicModel& model) {
    const Value& npcs = assets::member_or_null(scenario, "npcs");
    if (auto r = apply_hostility(npcs, game, model); !r) return r;
    const Value* set = member(npcs, "set");
    if (!set || !set->is_array()) return {};
    // All moving records leave their cells before any is placed, so two records can trade cells.
    // In a single pass the first would find its destination still held by the second and fail.
    for (const Value& entry : *set)
        if (moves(entry))
            if (auto r = vacate_record_cell(game, model, int_field_or(entry, "record", 0)); !r)
                return r;
    for (const Value& entry : *set)
        if (auto r = apply_entry(entry, game, model); !r) return r;
    return {};
}

engine::Result<void> vacate_record_cell(ks1::GroundGame& game, SymbolicModel& model,
                                        std::int64_t k) {
    std::uint32_t values[3];
    const std::string_view fields[] = {"level", "x", "y"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto v = read(model, game, monster_target(k, fields[i]));
        if (!v) return engine::fail(v.error());
        values[i] = *v;
    }
    // Halves as a signed number: 15 gives 7, and 0xFFFD, which is -3, gives -1, which
    // `cell_attr_target` refuses as outside a cached level.
    const auto half = [](std::uint32_t v) {
        return static_cast<std::uint16_t>(
            static_cast<std::int16_t>(static_cast<std::int16_t>(v) / 2));
    };
    auto target = cell_attr_target(game.memory.ds, values[0], half(values[1]), half(values[2]));
    if (!target) return engine::fail(target.error());
    if (!*target) return {};
    auto v = read(model, game, **target);
    if (!v) return engine::fail(v.error());
    // The cell may carry another record's number or none; only k's own mark is cleared.
    if (static_cast<std::int64_t>(*v & 0x3F) != k) return {};
    return pokes::write_target(model, game, **target, *v & 0xC0);
}

engine::Result<std::string> loaded_cell_target(engine::ByteView image, std::int16_t row,
                                               std::int16_t col) {
    const auto off_map = [] { return engine::fail("npc_move: cell outside loaded map"); };
    if (row < 0 || col < 0 || image.size() <= kMapRows12) return off_map();
    const int rows = 12 * int{image[kMapRows12]};
    // The column count is a little-endian 16-bit value. An image that ends after its low byte
    // supplies that byte alone, and a shorter one leaves 0 columns, which puts every cell off the
    // map.
    int cols = 0;
    if (image.size() > kMapCols + 1)
        cols = static_cast<std::int16_t>(image[kMapCols] | (image[kMapCols + 1] << 8));
    else if (image.size() == kMapCols + 1)
        cols = image[kMapCols];
    if (row >= rows || col >= cols) return off_map();
    return fmt::format("t.maps[{}].cells[{}].attr", byte_of(image, kNpcsLevel),
                       std::int64_t{row} * cols + col);
}

engine::Result<std::optional<std::string>> cell_attr_target(engine::ByteView image,
                                                            std::uint32_t level, std::uint16_t row,
                                                            std::uint16_t col) {
    // An empty optional is a success that means there is no cell to touch, while a cell outside a
    // cached level is an error.
    if (level > 7) return std::nullopt;
    bool cached = false;
    // A level counts as cached when any of the four bytes of its pointer is non-zero.
    for (std::size_t i = 0; i < 4; ++i)
        cached |= byte_of(image, kLevelPointers + 4 * level + i) != 0;
    if (!cached) return std::nullopt;
    // Each level has a 26-byte record that starts with its size in blocks of 12 rows and 20
    // columns. Bytes 2 and 3 give 24 rows by 60 columns, so row 5, column 7 is cell 5 * 60 + 7 =
    // 307.
    const int rows = 12 * int{byte_of(image, kLevelRecords + 26 * level)};
    const int cols = 20 * int{byte_of(image, kLevelRecords + 26 * level + 1)};
    // Values from 0x8000 up turn negative here and are refused with the other cells off the map.
    const auto r = static_cast<std::int16_t>(row), c = static_cast<std::int16_t>(col);
    if (r < 0 || c < 0 || r >= rows || c >= cols)
        return engine::fail(fmt::format("npc_move: cell outside cached level {}", level));
    return fmt::format("t.maps[{}].cells[{}].attr", level, int{r} * cols + c);
}

}  // namespace app::scenario
