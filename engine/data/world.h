#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/bin.h"

// W.DAT: each container entry is an outdoor world (level record, area maps, objects, extra
// records) or an indoor map. Fields are kept uninterpreted and named by their offset; the
// ground stage writes them back into its image, where the 1990 routines give them meaning.
namespace engine::world {

inline constexpr std::size_t kLevelBytes = 616;
inline constexpr std::size_t kAreaHeaderBytes = 26;
inline constexpr std::size_t kObjectBytes = 32;
inline constexpr std::size_t kExtraBytes = 6;
inline constexpr std::size_t kBlockWords = 240;  // 12 rows of 20 cells
inline constexpr std::size_t kFirstArea = 628;   // after the level record and the six words

struct LevelRecord {
    std::uint64_t value0 = 0;
    std::uint8_t byte8 = 0;
    std::uint32_t value9 = 0;
    std::uint8_t byte13 = 0;
    std::uint32_t value14 = 0;
    std::uint16_t value18 = 0;
    std::uint8_t byte20 = 0;
    std::array<std::uint8_t, 7> bytes21{};
    std::uint32_t value28 = 0;
    std::uint16_t value32 = 0;
    std::uint16_t value34 = 0;
    std::array<std::uint8_t, 150> table36{};
    std::array<std::uint8_t, 150> table186{};
    std::array<std::uint8_t, 80> table336{};
    std::array<std::array<std::uint8_t, 40>, 5> tables416{};
    bool operator==(const LevelRecord&) const = default;
};

struct AreaHeader {
    std::uint8_t block_rows = 0;         // A
    std::uint8_t blocks_per_row = 0;     // B
    std::array<std::uint8_t, 8> name{};  // picture name, zero-ended when shorter
    std::array<std::uint8_t, 16> rest{};
    bool operator==(const AreaHeader&) const = default;
};

// A x B blocks of 240 words in row order, each block 12 rows of 20 words.
struct Area {
    AreaHeader header;
    std::vector<std::uint16_t> words;
    bool operator==(const Area&) const = default;
};

// A non-player character of the world.
struct ObjectRecord {
    std::uint16_t value0 = 0;
    std::uint8_t byte2 = 0;
    std::uint16_t value3 = 0;
    std::uint16_t value5 = 0;
    std::array<std::uint8_t, 5> bytes7{};
    std::array<std::uint8_t, 14> field12{};
    std::uint16_t value26 = 0;
    std::uint32_t value28 = 0;
    bool operator==(const ObjectRecord&) const = default;
};

struct ExtraRecord {
    std::uint16_t value0 = 0;
    std::uint32_t value2 = 0;
    bool operator==(const ExtraRecord&) const = default;
};

struct Outdoor {
    LevelRecord level;
    std::array<std::uint16_t, 6> words{};   // the sixth is the object-list offset
    std::vector<std::size_t> area_offsets;  // entry offsets where the areas start
    std::vector<Area> areas;
    std::vector<ObjectRecord> objects;
    std::vector<ExtraRecord> extras;
    bool operator==(const Outdoor&) const = default;
};

struct Inside {
    Area area;
    bool operator==(const Inside&) const = default;
};

using Entry = std::variant<Outdoor, Inside>;

// Whether an entry begins with the mark 1, 1, "INSIDE".
bool is_inside(ByteView entry);

// What is left of the map memory a W.DAT may expand to: 720 bytes a block, 8,388,608 for the
// whole file (11,650 blocks). Every reader charges an area's blocks before it expands them.
inline constexpr std::int64_t kLoadBudget = 8388608;
inline constexpr std::int64_t kBudgetPerBlock = 720;
struct LoadBudget {
    std::int64_t left = kLoadBudget;
};

// Takes A x B blocks from the budget; Bad "world load budget exceeded" when it would go below
// zero, leaving it unchanged.
std::expected<void, bin::DecodeError> charge(LoadBudget& budget, std::size_t blocks);

// The entry readers without a budget argument give the entry the whole file's budget.
bin::Decoded<Entry> read_entry(ByteView entry);
bin::Decoded<Entry> read_entry(ByteView entry, LoadBudget& budget);
bin::Decoded<Outdoor> read_outdoor(ByteView entry);
bin::Decoded<Outdoor> read_outdoor(ByteView entry, LoadBudget& budget);
bin::Decoded<Inside> read_inside(ByteView entry);
bin::Decoded<Inside> read_inside(ByteView entry, LoadBudget& budget);
bin::Decoded<Area> read_area(bin::ByteReader& r, LoadBudget& budget);
// Run-length coded map words up to exactly `count` words.
bin::Decoded<std::vector<std::uint16_t>> expand_words(bin::ByteReader& r, std::size_t count);

bin::Decoded<LevelRecord> read_level(bin::ByteReader& r);
bin::Decoded<ObjectRecord> read_object(bin::ByteReader& r);
bin::Decoded<ExtraRecord> read_extra(bin::ByteReader& r);

// The game's loader: every entry decoded, or nothing when W.DAT breaks a limit of the 1990
// program's memory layout (fewer than 32 entries, at most 91 blocks an area, 40 objects and
// 30 extra records a world, and a budget on the blocks of the whole file).
std::optional<std::vector<Entry>> load_world(ByteView wdat);

// Record writers: each appends the record in its file layout.
void write_level(const LevelRecord& level, Bytes& out);
void write_area_header(const AreaHeader& header, Bytes& out);
void write_object(const ObjectRecord& object, Bytes& out);
void write_extra(const ExtraRecord& extra, Bytes& out);

}  // namespace engine::world

namespace engine::container {

// Every entry of W.DAT decoded as a world entry, in table order, under one load budget; the
// first entry that fails ends it with its error.
bin::Decoded<std::vector<world::Entry>> load_entries(ByteView wdat);

}  // namespace engine::container
