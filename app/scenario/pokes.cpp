/*
 * Reads and writes named places in the ground image and keeps a record of the writes. write_target
 * sends a value through symbolic::poke_byte one byte at a time, checks it with read_target and
 * only then enters it in model.written; write_byte_run repeats this for a run of bytes, and
 * read_back later compares the entries with the live game. Names are resolved by form: map cells
 * first, then the whole seed, then the symbol table, with "+<i>" naming a single byte.
 * capture_record works without the model and builds a JSON record straight from the game.
 */
#include "app/scenario/pokes.h"

#include <string>

#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace app::pokes {
namespace {

namespace st = ks1::state;
using schema::Value;

constexpr std::uint16_t kSeg = ks1::kDataSegment;
constexpr std::uint16_t kPartyPtr = 0x6D65;
constexpr std::uint16_t kWorldLawPtr = ks1::dseg::kWorldRecord;
constexpr std::uint16_t kWorldTech = 0x5E1B;
constexpr std::uint16_t kVehicleCondition = ks1::dseg::kVehicleCondition;
constexpr std::uint16_t kVehicleRented = 0x6D31;
constexpr std::uint16_t kVehicleModel = 0x6D30;
constexpr std::uint16_t kOfficeOpen = 0x5DFB;
constexpr std::uint16_t kMapPtr = ks1::dseg::kMapPointer;
constexpr std::uint16_t kMapCols = ks1::dseg::kMapColumns;
constexpr std::uint16_t kMapRows12 = 0x5C3A;
constexpr std::uint16_t kBiosTicks = 0x6C;
constexpr std::string_view kSeed = "rng.T";

std::string with_name(std::string_view name, std::string_view text) {
    std::string out(name);
    out += text;
    return out;
}

std::uint8_t byte_at(const ks1::GroundGame& game, st::FarPtr at) {
    return static_cast<std::uint8_t>(st::peek(game, at.segment, at.offset, 1));
}

// A byte target whose base is an indirect target reads the byte it reaches; none when the
// base is no indirect target.
std::optional<engine::Result<std::uint32_t>> read_indirect_byte(const ks1::GroundGame& game,
                                                                std::string_view name) {
    // The last plus splits base from index. The result has three states: nothing means the name is
    // not of this form and the caller tries its next rule, an error means the base is indirect but
    // the index is not 0, and otherwise it holds the byte. Only +0 is accepted because an indirect
    // target is one byte long.
    const auto plus = name.rfind('+');
    if (plus == std::string_view::npos) return std::nullopt;
    const auto index = schema::parse_index(name.substr(plus + 1));
    if (!index) return std::nullopt;
    const auto at = symbolic::is_map_cell_target(game, name.substr(0, plus));
    if (!at) return std::nullopt;
    if (*index != 0) return engine::fail(with_name(name, ": byte outside indirect target"));
    return std::uint32_t{byte_at(game, *at)};
}

// SHA-1 of the current map: 36 x map_cols x map_rows12 bytes behind the map pointer. The part
// of the span inside the segment is hashed as the image holds it, the rest as zeros, so the
// span is never held at once.
std::string map_sha1(const ks1::GroundGame& game) {
    // The column count is a signed word; zero or less gives length 0, and the digest is then that
    // of no bytes. With 10 columns and a map_rows12 of 2 the length is 36 * 10 * 2 = 720.
    const auto cols = static_cast<std::int16_t>(st::peek_ds(game, kMapCols, 2));
    const std::uint64_t rows12 = st::peek_ds(game, kMapRows12, 1);
    const std::uint64_t length = 36 * (cols > 0 ? static_cast<std::uint64_t>(cols) : 0) * rows12;
    const st::FarPtr p = st::peek_far_ptr(game, kMapPtr);
    // The span stops at the end of the 64 KiB segment and does not wrap to offset 0. From offset
    // 0xFF00 only 256 bytes are inside, so a length of 720 leaves 464 to be hashed as zeros.
    const std::uint64_t inside = std::min<std::uint64_t>(length, 0x10000u - p.offset);
    schema::Sha1 digest;
    if (const auto segment = st::plain_segment(game.memory, p.segment)) {
        // The segment's storage may be shorter than 64 KiB: held counts the bytes it really has
        // past the offset, and the gap up to inside is hashed as zeros.
        const std::uint64_t held = segment->size() > p.offset
                                       ? std::min<std::uint64_t>(inside, segment->size() - p.offset)
                                       : 0;
        if (held > 0) digest.update(segment->subspan(p.offset, static_cast<std::size_t>(held)));
        digest.update_zeros(inside - held);
    } else {
        for (std::uint64_t i = 0; i < inside; ++i) {
            const std::uint8_t b =
                byte_at(game, {static_cast<std::uint16_t>(p.offset + i), p.segment});
            digest.update(engine::ByteView(&b, 1));
        }
    }
    digest.update_zeros(length - inside);
    return digest.hex();
}

Value ground_object(const ks1::GroundGame& game, const Value& t_node) {
    // The decoded structure is the base; an assignment below to a key that it already holds
    // replaces the decoded value.
    Value t = schema::decode_struct(t_node, engine::ByteView(game.memory.ds));
    // The law byte lies 6 bytes past the address this pointer holds; the offset is cut to 16 bits,
    // so it wraps within the segment.
    const st::FarPtr law = st::peek_far_ptr(game, kWorldLawPtr);
    t["world_law"] =
        std::uint64_t{byte_at(game, {static_cast<std::uint16_t>(law.offset + 6), law.segment})};
    t["world_tech"] = std::uint64_t{st::peek_ds(game, kWorldTech, 1)};
    t["vehicle_condition"] = std::uint64_t{st::peek_ds(game, kVehicleCondition, 1)};
    t["vehicle_rented"] = std::uint64_t{st::peek_ds(game, kVehicleRented, 1)};
    t["vehicle_model"] = std::uint64_t{st::peek_ds(game, kVehicleModel, 1)};
    Value office = Value::array();
    for (std::uint16_t i = 0; i < 20; ++i)
        office.push_back(
            std::uint64_t{st::peek_ds(game, static_cast<std::uint16_t>(kOfficeOpen + i), 1)});
    t["office_open"] = std::move(office);
    t["map_sha1"] = map_sha1(game);
    Value monsters = Value::array();
    // Monsters are numbered from 1, so array element 0 holds monster 1.
    for (unsigned i = 1; i <= 32; ++i) monsters.push_back(monster_json(game, i));
    t["monsters"] = std::move(monsters);
    const symbolic::SymbolTable& table = symbolic::build_symbol_table();
    for (const schema::SymbolEntry& entry : table.entries())
        symbolic::capture_indirect(t, game, table, entry.name);
    return t;
}

}  // namespace

engine::Result<void> write_target(SymbolicModel& model, ks1::GroundGame& game,
                                  std::string_view name, std::uint32_t value) {
    const symbolic::SymbolTable& symbols = *model.symbols;
    // A map cell is one byte and goes to poke_byte under its bare name, without a "+<i>".
    if (symbolic::is_map_cell_target(game, name)) {
        if (value > 0xFF) return engine::fail(with_name(name, ": byte overflow"));
        if (auto poked = symbolic::poke_byte(game, symbols, name, static_cast<std::uint8_t>(value));
            !poked)
            return poked;
    } else {
        const bool byte_target = name.find('+') != std::string_view::npos;
        std::uint64_t width = 4;
        // The seed's width is fixed here, ahead of the table lookup; its bytes go out as rng.T+0
        // to rng.T+3.
        if (name == kSeed) {
            width = 4;
        } else if (byte_target) {
            width = 1;
        } else {
            const schema::SymbolEntry* entry = symbols.find(name);
            if (entry == nullptr) return engine::fail(with_name(name, ": unknown symbolic target"));
            // The value holds four bytes at most, so a longer span has to be written as single
            // bytes, as write_byte_run does.
            if (entry->width > 4)
                return engine::fail(with_name(name, ": value does not fit target"));
            width = entry->width;
        }
        // The width is tested first because shifting a 32-bit value by 32 is undefined. For a
        // two-byte target 0x10000 >> 16 is 1 and is refused, while 0xFFFF gives 0 and passes.
        if (width < 4 && value >> (8 * width) != 0)
            return engine::fail(with_name(name, ": value does not fit target"));
        for (std::uint64_t i = 0; i < width; ++i) {
            // A byte target already carries its index and goes round once. Other names get one
            // index per byte, low byte first: 0x1234 in two bytes puts 0x34 at +0 and 0x12 at +1.
            const std::string target =
                byte_target ? std::string(name) : with_name(name, "+" + std::to_string(i));
            const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
            if (auto poked = symbolic::poke_byte(game, symbols, target, byte); !poked) return poked;
        }
    }
    const auto back = read_target(model, game, name);
    if (!back) return engine::fail(back.error());
    if (*back != value) return engine::fail(with_name(name, ": write read-back mismatch"));
    // The entry is made only after the value was seen in the game. Writing the same name again
    // replaces the value that read_back will expect.
    model.written.insert_or_assign(std::string(name), value);
    return {};
}

engine::Result<std::uint32_t> read_target(const SymbolicModel& model, const ks1::GroundGame& game,
                                          std::string_view name) {
    if (const auto at = symbolic::is_map_cell_target(game, name))
        return std::uint32_t{byte_at(game, *at)};
    if (name == kSeed) return game.rng_state;
    if (auto indirect = read_indirect_byte(game, name)) return *indirect;
    const symbolic::SymbolTable& symbols = *model.symbols;
    const auto target = symbolic::parse_byte_target(symbols, name);
    if (!target) return engine::fail(target.error());
    unsigned width = 1;
    // Only a name without a plus takes the table's width; with a plus one byte is read, even from
    // a wider entry.
    if (name.find('+') == std::string_view::npos) {
        const schema::SymbolEntry* entry = symbols.find(name);
        if (entry == nullptr || entry->width < 1 || entry->width > 4)
            return engine::fail(with_name(name, ": use byte targets for a byte span"));
        width = static_cast<unsigned>(entry->width);
    }
    // For rng.T+2 the shift is 16, which yields bits 16 to 23.
    if (target->part == kSeed)  // "rng.T+<i>": byte i of the seed
        return (game.rng_state >> (8 * target->address)) & 0xFF;
    // Party addresses count from the place the far pointer gives, and the pointer is fetched anew
    // at each read.
    if (target->part == "party" && target->address < schema::kPartyBytes)
        return st::peek_far(game, st::peek_far_ptr(game, kPartyPtr),
                            static_cast<std::uint32_t>(target->address), width);
    // The bound includes the width, so the whole value lies in the segment: two bytes at 0xFFFE
    // pass, at 0xFFFF they do not. It also keeps the cast to 16 bits lossless.
    if (target->part == "t" && target->address + width <= 0x10000)
        return st::peek(game, kSeg, static_cast<std::uint16_t>(target->address), width);
    return engine::fail("unmodeled poke " + target->part + "+" + std::to_string(target->address));
}

engine::Result<void> write_byte_run(SymbolicModel& model, ks1::GroundGame& game,
                                    std::string_view base, engine::ByteView bytes) {
    std::string name(base);
    name += '+';
    // head marks the end of "<base>+", where each turn cuts off the old index and appends the
    // next. Each byte gets its own entry in the model; an empty run writes nothing and succeeds.
    const std::size_t head = name.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        name.resize(head);
        name += std::to_string(i);
        if (auto written = write_target(model, game, name, bytes[i]); !written) return written;
    }
    return {};
}

engine::Result<std::vector<scenario::ReadbackEntry>> read_back(const SymbolicModel& model,
                                                               const ks1::GroundGame& game) {
    std::vector<scenario::ReadbackEntry> out;
    out.reserve(model.written.size());
    for (const auto& [name, value] : model.written) {
        const auto now = read_target(model, game, name);
        if (!now) return engine::fail(now.error());
        // The target changed after its own write was verified. Overlapping names can cause this:
        // after 0x1234 goes to a two-byte target and 0x56 to its +1 byte, the whole reads 0x5634
        // and fails.
        if (*now != value)
            return engine::fail(name + ": final read-back mismatch (expected " +
                                std::to_string(value) + ", got " + std::to_string(*now) + ")");
        out.push_back({name, Value(std::uint64_t{value})});
    }
    return out;
}

Value capture_record(const ks1::GroundGame& game) {
    const Value& props = schema::reviewed_schema().at("properties");
    Value record = Value::object();
    record["v"] = 1;
    record["step"] = 0;
    record["key"] = nullptr;
    record["prog"] = "T";
    Value rng = Value::object();
    // This game holds only T's generator state, so the other programs stay null, which cannot be
    // taken for a seed of 0.
    rng["STARTUP"] = nullptr;
    rng["CG"] = nullptr;
    rng["T"] = std::uint64_t{game.rng_state};
    rng["S"] = nullptr;
    record["rng"] = std::move(rng);
    record["party"] = schema::decode_struct(props.at("party"), st::segment_9000(game));
    record["t"] = ground_object(game, props.at("t"));
    Value bios = Value::object();
    bios["ticks"] = std::uint64_t{st::peek(game, ks1::kBiosSegment, kBiosTicks, 4)};
    record["bios"] = std::move(bios);
    return record;
}

}  // namespace app::pokes
