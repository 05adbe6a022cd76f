/*
 * Translates symbolic names such as "t.monsters[3].hits+0" into byte locations of the emulated
 * game, then reads or writes them. Names with a fixed place come from one table built on first
 * use, while map cells and the world law record are found through far pointers in game memory at
 * the time of the call. A poke tries the pointer route first, then the table, and ends in a write
 * chosen by the part of the name before its first dot. Capture goes the other way and copies
 * current values into a JSON state. The last functions render a monster record as JSON from a
 * memory image or a running game.
 */
#include "app/lockstep/symbolic.h"

#include <array>
#include <functional>
#include <string>

#include "engine/core/panic.h"
#include "ks1/machine/ds_cells.h"

namespace app::symbolic {
namespace {

namespace st = ks1::state;

constexpr std::uint16_t kSeg = ks1::kDataSegment;
// Holds a far pointer, not the party bytes. It is read again on each party write, so the write
// lands in whatever block the pointer names at that moment.
constexpr std::uint16_t kPartyPtr = 0x6D65;
constexpr std::uint16_t kWorldLawPtr = ks1::dseg::kWorldRecord;
constexpr std::uint16_t kMapPtr = ks1::dseg::kMapPointer;
constexpr std::uint16_t kMapCols = ks1::dseg::kMapColumns;
constexpr std::uint16_t kMapRows12 = 0x5C3A;
constexpr std::uint16_t kLevelMaps = ks1::dseg::kLevelMaps;  // far pointer a level, 4 bytes each
constexpr std::uint16_t kLevelSizes = 24726;  // two size bytes a level, 26 bytes apart
constexpr std::uint16_t kGroundSeed = 0x5C20;
constexpr std::uint16_t kOfficeOpen = 24059;
constexpr std::uint16_t kMonsters = ks1::dseg::kNpcRecords;  // symbolic monster 0 = record 1
constexpr std::uint16_t kMonsterBytes = 46;
constexpr std::uint16_t kWalkers = 0x5C54;
constexpr std::uint16_t kWalkerBytes = 86;

// Offsets are relative to the start of a record when used with add_records. In kFixed they are
// data-segment offsets.
struct Field {
    const char* name;
    std::uint64_t offset;
    std::uint64_t width;
};

// These names get the "t." prefix when the table is built, so "vehicle_row" is looked up as
// "t.vehicle_row".
constexpr Field kFixed[] = {
    {"world_tech", 0x5E1B, 1},
    {"vehicle_condition", 0x6D23, 1},
    {"vehicle_rented", 0x6D31, 1},
    {"vehicle_model", 0x6D30, 1},
    {"vehicle_row", 0x6419, 1},
    {"vehicle_col", 0x63F4, 1},
    {"vehicle_picture_id", 0x02E8, 1},
    {"vehicle_picture_height", 0x62B0, 2},
    {"vehicle_picture_width", 0x62B2, 2},
};

// Offsets 12, 14 to 25, 28, 29 and 42 to 45 have no name here and are reached through the record's
// "raw" entry. monster_view repeats some of these offsets as literals, so a change of layout has
// to be made in both places.
constexpr Field kMonsterFields[] = {
    {"id", 0, 2},      {"level", 2, 1},     {"home_row", 3, 2}, {"home_col", 5, 2},
    {"type", 7, 1},    {"move", 8, 1},      {"picture", 9, 1},  {"hits", 10, 1},
    {"rank", 11, 1},   {"attitude", 13, 1}, {"token", 26, 2},   {"ammo", 30, 1},
    {"weapon", 31, 1}, {"x", 32, 2},        {"y", 34, 2},       {"facing", 36, 1},
    {"steps", 37, 1},  {"reactive", 38, 1}, {"turn", 39, 1},    {"animation", 40, 1},
    {"morale", 41, 1},
};

constexpr Field kWalkerFields[] = {
    {"active", 0, 1},  {"facing", 1, 1},  {"hand", 2, 1},   {"builtin", 3, 1},    {"target", 5, 1},
    {"timer", 6, 1},   {"x", 8, 2},       {"y", 10, 2},     {"aim_x", 12, 2},     {"aim_y", 14, 2},
    {"dest_x", 16, 2}, {"dest_y", 18, 2}, {"phase", 20, 2}, {"route_len", 22, 1},
};

// The fields fill all 9 bytes of a record without gaps, which is why these records are added
// without a "raw" entry.
constexpr Field kGroundFields[] = {
    {"item", 0, 2}, {"next", 2, 1}, {"glyph", 3, 1}, {"row", 4, 2}, {"col", 6, 2}, {"spawn", 8, 1},
};

std::string indexed(std::string_view head, std::uint64_t i) {
    return std::string(head) + "[" + std::to_string(i) + "]";
}

// Adds one entry per field per record at base + stride * d + offset. With a stride of 46, field
// "hits" (offset 10) of record 2 lies at base + 92 + 10 = base + 102. The optional "raw" entry
// spans the whole stride, so any byte of the record can be addressed as "raw+k".
void add_records(std::vector<SymbolEntry>& out, std::string_view head, std::uint64_t count,
                 std::uint64_t base, std::uint64_t stride, std::span<const Field> fields,
                 bool with_raw) {
    for (std::uint64_t d = 0; d < count; ++d) {
        const std::string record = indexed(head, d);
        for (const Field& f : fields)
            out.push_back({record + "." + f.name, base + stride * d + f.offset, f.width});
        if (with_raw) out.push_back({record + ".raw", base + stride * d, stride});
    }
}

// Order matters: the schema's symbols go in first, and the table keeps the first entry of a
// repeated name, so they win over the hand-written ones below. Addresses of "t" entries are
// data-segment offsets, while those of "party" entries count from the start of the party record.
std::vector<SymbolEntry> ground_entries() {
    const Value& props = schema::reviewed_schema().at("properties");
    std::vector<SymbolEntry> out = schema::collect_symbols(props.at("party"), "party", 0);
    const auto t = schema::collect_symbols(props.at("t"), "t", 0);
    out.insert(out.end(), t.begin(), t.end());
    for (const Field& f : kFixed) out.push_back({std::string("t.") + f.name, f.offset, f.width});
    add_records(out, "t.monsters", 32, kMonsters, kMonsterBytes, kMonsterFields, true);
    // Single flags exist for indexes 11 to 19 only, at 24070 to 24078, though capture_indirect
    // reads the flags from index 0.
    for (std::uint64_t i = 11; i <= 19; ++i)
        out.push_back({indexed("t.office_open", i), kOfficeOpen + i, 1});
    out.push_back({"t.starport_area", 0x6D20, 1});
    out.push_back({"t.squad_broken", 0x6D0E, 2});
    add_records(out, "t.walkers", 5, kWalkers, kWalkerBytes, kWalkerFields, true);
    for (std::uint64_t c = 0; c < 8; ++c)
        for (std::uint64_t k = 0; k < 3; ++k)
            out.push_back(
                {indexed(indexed("party.chars", c) + ".grenades", k), 459 + 256 * c + k, 1});
    add_records(out, "party.ground", 128, 1538, 9, kGroundFields, false);
    return out;
}

bool is_rng_name(std::string_view name) {
    return name == "rng.S" || name == "rng.T" || name == "rng.CG" || name == "rng.STARTUP";
}

// The name and byte index of a target split at its last "+"; none when the index is malformed.
struct Split {
    // A view into the caller's target text, so it must not outlive that text.
    std::string_view name;
    std::uint64_t index = 0;
};
// "t.x+1" gives the name "t.x" and index 1. Without a "+" the whole text is the name and the index
// is 0, so a bare name means its first byte.
std::optional<Split> split_target(std::string_view target) {
    const auto plus = target.rfind('+');
    if (plus == std::string_view::npos) return Split{target, 0};
    const auto index = schema::parse_index(target.substr(plus + 1));
    if (!index) return std::nullopt;
    return Split{target.substr(0, plus), *index};
}

const char* const kBadIndex = "invalid poke byte index";

// The column count is read as a signed word. Zero or a negative value gives a count of 0, which
// makes each cell index out of range. With 20 columns and a row byte of 2 the count is 20 * 12 * 2
// = 480, so cells 0 to 479 are accepted.
std::uint64_t cell_count_of_map(const ks1::GroundGame& game) {
    const auto cols = static_cast<std::int16_t>(st::peek_ds(game, kMapCols, 2));
    const std::uint64_t rows12 = st::peek_ds(game, kMapRows12, 1);
    return (cols > 0 ? static_cast<std::uint64_t>(cols) : 0) * 12 * rows12;
}

// Cells take 3 bytes and the attribute is the third, so cell 5 is at p.offset + 17. The sum is cut
// to 16 bits and the segment stays as it is.
st::FarPtr cell_attr(st::FarPtr p, std::uint64_t cell) {
    return {static_cast<std::uint16_t>(p.offset + 3 * cell + 2), p.segment};
}

// The index texts of "t.maps[N].cells[M].attr", or none when the name is not of that form.
struct MapsName {
    std::string_view level;
    std::string_view cell;
};
// "t.maps[2].cells[17].attr" yields "2" and "17". The pieces are not checked to be numbers here;
// is_map_cell_target parses them, and capture_indirect uses them as JSON keys.
std::optional<MapsName> maps_name(std::string_view name) {
    constexpr std::string_view head = "t.maps[";
    constexpr std::string_view middle = "].cells[";
    constexpr std::string_view tail = "].attr";
    if (!name.starts_with(head)) return std::nullopt;
    const auto mid = name.find(middle, head.size());
    if (mid == std::string_view::npos) return std::nullopt;
    const std::string_view rest = name.substr(mid + middle.size());
    if (rest.size() < tail.size() || !rest.ends_with(tail)) return std::nullopt;
    return MapsName{name.substr(head.size(), mid - head.size()),
                    rest.substr(0, rest.size() - tail.size())};
}

// The index text of "t.map_cells[N].attr", or none.
std::optional<std::string_view> map_cells_name(std::string_view name) {
    constexpr std::string_view head = "t.map_cells[";
    constexpr std::string_view tail = "].attr";
    // Head and tail take 12 + 6 characters, so the minimum of 19 demands at least one character of
    // index and turns away "t.map_cells[].attr".
    if (name.size() < 19 || !name.starts_with(head) || !name.ends_with(tail)) return std::nullopt;
    return name.substr(head.size(), name.size() - head.size() - tail.size());
}

// Reads from the data segment, so it fits "t" entries but not "party" ones, whose addresses are
// offsets into another block. Callers pick the entry with next_field_named, which limits the width
// to 4 bytes.
Value read_entry(const ks1::GroundGame& game, const SymbolEntry& entry) {
    return Value(std::uint64_t{st::peek(game, kSeg, static_cast<std::uint16_t>(entry.address),
                                        static_cast<unsigned>(entry.width))});
}

// The object under `key` in `parent`, created empty when missing; null when it is not an object.
Value* object_member(Value& parent, std::string_view key) {
    auto it = parent.find(key);
    if (it == parent.end()) {
        parent[std::string(key)] = Value::object();
        it = parent.find(key);
    }
    return it->is_object() ? &*it : nullptr;
}

// Walks the path, creating missing objects, and sets the last key, replacing an old value. The
// path must not be empty. An existing non-object on the way ends the walk with nothing written,
// and no stray objects are left behind, since a newly created object has no member that could
// block the next step.
void set_nested(Value& t, std::initializer_list<std::string_view> path, Value value) {
    Value* at = &t;
    const auto last = path.end() - 1;
    for (auto it = path.begin(); it != last; ++it) {
        at = object_member(*at, *it);
        if (at == nullptr) return;
    }
    (*at)[std::string(*last)] = std::move(value);
}

}  // namespace

SymbolTable::SymbolTable(std::vector<SymbolEntry> entries) : entries_(std::move(entries)) {
    first_.reserve(entries_.size());
    // try_emplace leaves an existing key alone, so a repeated name stays mapped to its lowest
    // index. The later duplicates remain in entries_, where next_field_named can find them.
    for (std::size_t i = 0; i < entries_.size(); ++i) first_.try_emplace(entries_[i].name, i);
}

// An unknown name gives entries_.size(), so a caller can start a scan at the result without a
// separate check.
std::size_t SymbolTable::first_of(std::string_view name) const {
    const auto it = first_.find(name);
    return it == first_.end() ? entries_.size() : it->second;
}

const SymbolEntry* SymbolTable::find(std::string_view name) const {
    const std::size_t i = first_of(name);
    return i < entries_.size() ? &entries_[i] : nullptr;
}

const SymbolTable& build_symbol_table() {
    // A function-local static is built on the first call, and the returned reference stays valid
    // until the program ends.
    static const SymbolTable table(ground_entries());
    return table;
}

engine::Result<ByteTarget> parse_byte_target(const SymbolTable& table, std::string_view target) {
    const auto split = split_target(target);
    if (!split) return engine::fail(kBadIndex);
    // Generator names have no table entry to check against, so the four byte indexes 0 to 3 are
    // accepted directly and the full name becomes the part. Being accepted here does not make a
    // name writable: write_resolved_byte handles "rng.T" and reports the other three as unmodeled.
    if (is_rng_name(split->name) && split->index <= 3)
        return ByteTarget{std::string(split->name), split->index};
    const SymbolEntry* entry = table.find(split->name);
    // The index must stay below the entry's width, so a target cannot spill into the neighbouring
    // field: a 2-byte "x" takes +0 and +1. Names ending in "_ptr" are refused even when the table
    // has them.
    if (entry == nullptr || split->index >= entry->width || split->name.ends_with("_ptr"))
        return engine::fail("unmapped symbolic poke " + std::string(target));
    // The text before the first dot, such as "t" or "party", tells write_resolved_byte which base
    // the address counts from.
    const auto dot = entry->name.find('.');
    return ByteTarget{entry->name.substr(0, dot), entry->address + split->index};
}

// Resolves names whose place depends on pointers held in game memory, so the result holds just for
// the current state of the game. None covers both a name of another form and an index out of
// range; callers then go on to the table.
std::optional<st::FarPtr> is_map_cell_target(const ks1::GroundGame& game, std::string_view name) {
    if (name == "t.world_law") {
        const st::FarPtr p = st::peek_far_ptr(game, kWorldLawPtr);
        if (p == st::FarPtr{}) return std::nullopt;
        return st::FarPtr{static_cast<std::uint16_t>(p.offset + 6), p.segment};
    }
    if (const auto maps = maps_name(name)) {
        const auto level = schema::parse_index(maps->level, 0xFFFF);
        const auto cell = schema::parse_index(maps->cell);
        if (!level || !cell || *level > 7) return std::nullopt;
        const auto n = static_cast<std::uint16_t>(*level);
        const st::FarPtr p = st::peek_far_ptr(game, static_cast<std::uint16_t>(kLevelMaps + 4 * n));
        // The cell count is the product of the level's two size bytes and 240. For level 2 the
        // bytes are at 24726 + 52 = 24778 and 24779; sizes 2 and 3 would give 2 * 240 * 3 = 1440
        // cells.
        const std::uint64_t count =
            std::uint64_t{st::peek_ds(game, static_cast<std::uint16_t>(kLevelSizes + 26 * n), 1)} *
            240 * st::peek_ds(game, static_cast<std::uint16_t>(kLevelSizes + 1 + 26 * n), 1);
        if (p == st::FarPtr{} || *cell >= count) return std::nullopt;
        return cell_attr(p, *cell);
    }
    if (const auto text = map_cells_name(name)) {
        const auto cell = schema::parse_index(*text);
        if (!cell || *cell >= cell_count_of_map(game)) return std::nullopt;
        return cell_attr(st::peek_far_ptr(game, kMapPtr), *cell);
    }
    return std::nullopt;
}

engine::Result<void> poke_byte(ks1::GroundGame& game, const SymbolTable& table,
                               std::string_view target, std::uint8_t value) {
    // The pointer route is tried before the table, with the byte index removed because
    // is_map_cell_target expects a bare name. A malformed index fails at once, before any memory
    // is written.
    if (const auto plus = target.rfind('+'); plus != std::string_view::npos) {
        const auto index = schema::parse_index(target.substr(plus + 1));
        if (!index) return engine::fail(kBadIndex);
        if (const auto at = is_map_cell_target(game, target.substr(0, plus))) {
            // An indirect target is a single byte, so "+0" is the one index that fits.
            if (*index != 0)
                return engine::fail(std::string(target) + ": byte outside indirect target");
            st::poke(game, at->segment, at->offset, value, 1);
            return {};
        }
    } else if (const auto at = is_map_cell_target(game, target)) {
        st::poke(game, at->segment, at->offset, value, 1);
        return {};
    }
    const auto resolved = parse_byte_target(table, target);
    if (!resolved) return engine::fail(resolved.error());
    return write_resolved_byte(game, resolved->part, resolved->address, value);
}

engine::Result<void> write_resolved_byte(ks1::GroundGame& game, std::string_view part,
                                         std::uint64_t address, std::uint8_t value) {
    if (part == "t" && address <= 0xFFFF) {
        st::poke(game, kSeg, static_cast<std::uint16_t>(address), value, 1);
        return {};
    }
    if (part == "party" && address < schema::kPartyBytes) {
        // The address is an offset into the party record, checked against its size above, and is
        // applied to the far pointer stored at kPartyPtr.
        st::poke_far(game, st::peek_far_ptr(game, kPartyPtr), static_cast<std::uint32_t>(address),
                     value, 1);
        return {};
    }
    if (part == "rng.T" && address <= 3) {
        const unsigned shift = 8 * static_cast<unsigned>(address);
        // Replaces one byte of the state, counting from the lowest. With state 0x11223344, address
        // 1 and value 0xAA, the shift is 8 and the result is 0x1122AA44. Widening value to 32
        // unsigned bits first keeps a shift by 24 out of the sign bit of an int.
        game.rng_state = (game.rng_state & ~(0xFFu << shift)) | std::uint32_t{value} << shift;
        // The generator state exists twice, in rng_state and in the data segment. Both are updated
        // together so that they agree after the poke.
        st::poke_ds_dword(game, kGroundSeed, game.rng_state);
        return {};
    }
    return engine::fail("unmodeled poke " + std::string(part) + "+" + std::to_string(address));
}

// Starts at the first entry of that name and goes on past wide ones, so a name listed first as a
// large block and later as a field of 1 to 4 bytes still gives the readable field. Unknown names
// start at the end and return null.
const SymbolEntry* next_field_named(const SymbolTable& table, std::string_view name) {
    const auto& entries = table.entries();
    for (std::size_t i = table.first_of(name); i < entries.size(); ++i)
        if (entries[i].name == name && entries[i].width < 5) return &entries[i];
    return nullptr;
}

// Adds the current value of the poked field to the JSON state t. Monster fields and plain
// top-level fields are filled in only when absent, while office flags and map attributes are
// overwritten. Names it cannot place are ignored without an error.
void capture_indirect(Value& t, const ks1::GroundGame& game, const SymbolTable& table,
                      std::string_view target) {
    const std::string_view name = target.substr(0, target.find('+'));
    if (!name.starts_with("t.") || !t.is_object()) return;
    const std::string_view rest = name.substr(2);
    if (rest.size() >= 9 && rest.starts_with("monsters[")) {
        const std::string_view after = rest.substr(9);
        const auto close = after.find("].");
        if (close == std::string_view::npos) return;
        const auto index = schema::parse_index(after.substr(0, close));
        const std::string field(after.substr(close + 2));
        const auto list = t.find("monsters");
        // The monster list is never created or extended here; an index beyond its present size is
        // dropped.
        if (!index || list == t.end() || !list->is_array() || *index >= list->size()) return;
        Value& element = (*list)[static_cast<std::size_t>(*index)];
        if (!element.is_object() || element.contains(field)) return;
        if (const SymbolEntry* entry = next_field_named(table, name))
            element[field] = read_entry(game, *entry);
        return;
    }
    if (rest.size() >= 12 && rest.starts_with("office_open[")) {
        // Whichever flag was named, the whole array of 20 is read again, so array positions match
        // the flag indexes.
        Value flags = Value::array();
        for (std::uint16_t i = 0; i < 20; ++i)
            flags.push_back(std::uint64_t{st::peek_ds(game, kOfficeOpen + i, 1)});
        t["office_open"] = std::move(flags);
        return;
    }
    const auto at = is_map_cell_target(game, name);
    if (!at) {
        // Dotted names that reach this point are dropped, among them walker fields such as
        // "t.walkers[0].x" and map cells whose index is out of range.
        if (rest.find('.') != std::string_view::npos || t.contains(rest)) return;
        if (const SymbolEntry* entry = next_field_named(table, name))
            t[std::string(rest)] = read_entry(game, *entry);
        return;
    }
    if (rest.size() < 5) return;
    const Value value(std::uint64_t{st::peek(game, at->segment, at->offset, 1)});
    if (const auto maps = maps_name(name))
        set_nested(t, {"maps", maps->level, "cells", maps->cell, "attr"}, value);
    else if (const auto cells = map_cells_name(name))
        set_nested(t, {"map_cells", *cells, "attr"}, value);
}

}  // namespace app::symbolic

namespace {

// Record 0 of this table starts at the address listed as vehicle_col in kFixed, and vehicle_row
// (0x6419) is its byte 37.
constexpr std::uint16_t kMonsterTable = 0x63F4;

// Monster record i as JSON, reading its bytes through `byte_at` (a data-segment offset).
app::schema::Value monster_view(const std::function<std::uint8_t(std::uint16_t)>& byte_at,
                                unsigned i, bool scenario) {
    const auto base = static_cast<std::uint16_t>(kMonsterTable + 46 * i);
    std::array<std::uint8_t, 46> bytes{};
    for (std::uint16_t k = 0; k < bytes.size(); ++k)
        bytes[k] = byte_at(static_cast<std::uint16_t>(base + k));
    // Joins two bytes, low one first, and sign-extends them: FE FF becomes -2, where an unsigned
    // read would give 65534.
    const auto s16 = [&](unsigned at) {
        return std::int64_t{static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8)};
    };
    app::schema::Value out = app::schema::Value::object();
    out["level"] = std::uint64_t{bytes[2]};
    out["x"] = s16(32);
    out["y"] = s16(34);
    if (scenario) {
        out["attitude"] = std::uint64_t{bytes[13]};
        out["hits"] = std::uint64_t{bytes[10]};
        out["weapon"] = std::uint64_t{bytes[31]};
        out["ammo"] = std::uint64_t{bytes[30]};
    }
    std::string raw;
    app::lockstep::push_hex_bytes(bytes, raw);
    out["raw"] = std::move(raw);
    return out;
}

}  // namespace

namespace app::lockstep {

schema::Value monster_json(engine::ByteView image, unsigned i) {
    return monster_view(
        [image](std::uint16_t at) { return at < image.size() ? image[at] : std::uint8_t{0}; }, i,
        false);
}

}  // namespace app::lockstep

namespace app::pokes {

schema::Value monster_json(const ks1::GroundGame& game, unsigned i) {
    return monster_view(
        [&game](std::uint16_t at) {
            return static_cast<std::uint8_t>(ks1::state::peek_ds(game, at, 1));
        },
        i, true);
}

}  // namespace app::pokes
