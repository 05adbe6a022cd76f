/*
 * Decodes world entries into records and map words, and writes single records back in the same
 * byte order. read_entry chooses the indoor or outdoor path by the opening mark; both reach
 * read_area, which charges a LoadBudget before expand_words builds the map. load_world is
 * stricter: it walks the entries against fixed limits without expanding them, and only when all
 * pass does it decode the file through load_entries.
 */
#include "engine/data/world.h"

#include <algorithm>

#include "engine/data/container.h"
#include "engine/data/fields.h"

namespace engine::world {

using bin::ByteReader;
using bin::Decoded;
using bin::fail;

namespace {

// The mark overlays an area header: the two ones are its block counts and the letters start its
// name. A marked entry therefore holds a single block of 240 words.
constexpr std::array<std::uint8_t, 8> kInsideMark = {1, 1, 'I', 'N', 'S', 'I', 'D', 'E'};

// Appends what a writer put together.
void append(Bytes& out, bin::ByteWriter&& w) {
    const Bytes bytes = std::move(w).take();
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

bool is_inside(ByteView entry) {
    return entry.size() >= kInsideMark.size() &&
           std::equal(kInsideMark.begin(), kInsideMark.end(), entry.begin());
}

Decoded<LevelRecord> read_level(ByteReader& r) {
    // The 616 bytes are taken as one piece, so a short record fails before its first field is
    // read, and the field reads below cannot run into the data that follows.
    auto slice = bin::read_slice(r, kLevelBytes);
    if (!slice) return fail(slice.error());
    ByteReader p(*slice);
    bin::FieldReader f(p);
    LevelRecord l;
    l.value0 = f.u64();
    l.byte8 = f.u8();
    l.value9 = f.u32();
    l.byte13 = f.u8();
    l.value14 = f.u32();
    l.value18 = f.u16();
    l.byte20 = f.u8();
    l.bytes21 = f.bytes<7>();
    l.value28 = f.u32();
    l.value32 = f.u16();
    l.value34 = f.u16();
    l.table36 = f.bytes<150>();
    l.table186 = f.bytes<150>();
    l.table336 = f.bytes<80>();
    for (auto& t : l.tables416) t = f.bytes<40>();
    return f.finish(l);
}

Decoded<ObjectRecord> read_object(ByteReader& r) {
    // Fields come straight from the caller's reader here, so a shortage fails at the field that
    // ran out. Their widths must add up to kObjectBytes, which walk_entry uses to skip objects.
    bin::FieldReader f(r);
    ObjectRecord o;
    o.value0 = f.u16();
    o.byte2 = f.u8();
    o.value3 = f.u16();
    o.value5 = f.u16();
    o.bytes7 = f.single_bytes<5>();
    o.field12 = f.bytes<14>();
    o.value26 = f.u16();
    o.value28 = f.u32();
    return f.finish(o);
}

Decoded<ExtraRecord> read_extra(ByteReader& r) {
    bin::FieldReader f(r);
    ExtraRecord e;
    e.value0 = f.u16();
    e.value2 = f.u32();
    return f.finish(e);
}

namespace {

bin::Value word_count_error(std::size_t produced, std::size_t count) {
    return {"wrle word count", static_cast<std::int64_t>(produced),
            static_cast<std::int64_t>(count)};
}

}  // namespace

Decoded<std::vector<std::uint16_t>> expand_words(ByteReader& r, std::size_t count) {
    std::vector<std::uint16_t> out;
    // The count comes from file data, so it is not trusted with a large reservation; the vector
    // grows as runs are read.
    out.reserve(std::min<std::size_t>(count, 4));
    while (out.size() < count) {
        auto control = bin::read_u16(r);
        if (!control) return fail(control.error());
        // The control word is signed. A negative one repeats the next word, so 0xFFFD is -3 and
        // gives three copies; a positive one is followed by that many literal words. Zero adds
        // nothing and the loop goes on to the next control word.
        const auto n = static_cast<std::int16_t>(*control);
        if (n < 0) {
            auto value = bin::read_u16(r);
            if (!value) return fail(value.error());
            // Negation is done in 32 bits because 0x8000 is -32768, and 32768 does not fit a
            // signed 16-bit value.
            const auto times = static_cast<std::size_t>(-std::int32_t{n});
            // A repeat past the count fails before it is expanded.
            if (out.size() + times > count)
                return fail(word_count_error(out.size() + times, count));
            out.insert(out.end(), times, *value);
        } else {
            for (std::int16_t i = 0; i < n; ++i) {
                auto word = bin::read_u16(r);
                if (!word) return fail(word.error());
                out.push_back(*word);
            }
        }
    }
    // Literal runs are not measured in advance, so one may overshoot the count and is caught here.
    if (out.size() > count) return fail(word_count_error(out.size(), count));
    return out;
}

std::expected<void, bin::DecodeError> charge(LoadBudget& budget, std::size_t blocks) {
    // read_area and walk_area pass at most 255 * 255 = 65,025 blocks, so the product stays far
    // inside 64 bits.
    const std::int64_t cost = static_cast<std::int64_t>(blocks) * kBudgetPerBlock;
    if (cost > budget.left) return fail(bin::Bad{"world load budget exceeded"});
    budget.left -= cost;
    return {};
}

Decoded<Area> read_area(ByteReader& r, LoadBudget& budget) {
    auto head = bin::read_slice(r, kAreaHeaderBytes);
    if (!head) return fail(head.error());
    ByteReader p(*head);
    bin::FieldReader f(p);
    Area a;
    a.header.block_rows = f.u8();
    a.header.blocks_per_row = f.u8();
    a.header.name = f.bytes<8>();
    a.header.rest = f.bytes<16>();
    // Either factor may be zero here, which gives an area with a header and no words; walk_area
    // refuses such an area.
    const std::size_t blocks = std::size_t{a.header.block_rows} * a.header.blocks_per_row;
    // The charge must precede the expansion, since a repeat of four bytes can produce up to 32,768
    // words.
    if (auto ok = charge(budget, blocks); !ok) return fail(ok.error());
    auto words = expand_words(r, blocks * kBlockWords);
    if (!words) return fail(words.error());
    a.words = std::move(*words);
    return a;
}

Decoded<Outdoor> read_outdoor(ByteView entry) {
    LoadBudget budget;
    return read_outdoor(entry, budget);
}

Decoded<Outdoor> read_outdoor(ByteView entry, LoadBudget& budget) {
    return bin::parse_exact(entry, [&budget](ByteReader& r) -> Decoded<Outdoor> {
        if (r.remaining() < kLevelBytes) return fail(bin::Short{0, kLevelBytes, r.remaining()});
        Outdoor w;
        auto level = read_level(r);
        if (!level) return fail(level.error());
        w.level = *level;
        for (auto& word : w.words) {
            auto v = bin::read_u16(r);
            if (!v) return fail(v.error());
            word = *v;
        }
        // Areas have no count of their own. They are read one after another until the position,
        // counted from the start of the entry, reaches this offset.
        const std::size_t objects_at = w.words[5];
        while (r.position() < objects_at) {
            w.area_offsets.push_back(r.position());
            auto area = read_area(r, budget);
            if (!area) return fail(area.error());
            w.areas.push_back(std::move(*area));
        }
        // The areas must end exactly at the object list. This fails when the last area runs past
        // the offset, and also when the offset is below 628, where no area is read at all.
        if (r.position() != objects_at) {
            return fail(bin::Value{"area object-list offset",
                                   static_cast<std::int64_t>(r.position()),
                                   static_cast<std::int64_t>(objects_at)});
        }
        auto k = bin::read_u8(r);
        if (!k) return fail(k.error());
        auto objects = bin::read_records(r, *k, kObjectBytes, read_object);
        if (!objects) return fail(objects.error());
        w.objects = std::move(*objects);
        auto x = bin::read_u8(r);
        if (!x) return fail(x.error());
        auto extras = bin::read_records(r, *x, kExtraBytes, read_extra);
        if (!extras) return fail(extras.error());
        w.extras = std::move(*extras);
        return w;
    });
}

Decoded<Inside> read_inside(ByteView entry) {
    LoadBudget budget;
    return read_inside(entry, budget);
}

Decoded<Inside> read_inside(ByteView entry, LoadBudget& budget) {
    return bin::parse_exact(entry, [&budget](ByteReader& r) -> Decoded<Inside> {
        // The mark is not skipped, because its bytes are part of the header that read_area
        // expects.
        auto area = read_area(r, budget);
        if (!area) return fail(area.error());
        return Inside{std::move(*area)};
    });
}

Decoded<Entry> read_entry(ByteView entry) {
    LoadBudget budget;
    return read_entry(entry, budget);
}

Decoded<Entry> read_entry(ByteView entry, LoadBudget& budget) {
    if (is_inside(entry)) {
        auto inside = read_inside(entry, budget);
        if (!inside) return fail(inside.error());
        return Entry{std::move(*inside)};
    }
    auto outdoor = read_outdoor(entry, budget);
    if (!outdoor) return fail(outdoor.error());
    return Entry{std::move(*outdoor)};
}

// ---- the game's loader

namespace {

// These limits bind load_world only; read_entry takes whatever the one-byte counts can hold, as
// long as the budget lasts.
constexpr std::size_t kMaxEntries = 31;
constexpr std::size_t kMaxBlocks = 91;
constexpr std::size_t kMaxObjects = 40;
constexpr std::size_t kMaxExtras = 30;

// Walks one area map without expanding it: the header's limits, the budget, and runs that
// come to exactly A x B x 240 words.
bool walk_area(ByteReader& r, LoadBudget& budget) {
    auto head = bin::read_array<kAreaHeaderBytes>(r);
    if (!head) return false;
    const std::size_t blocks = std::size_t{(*head)[0]} * (*head)[1];
    if ((*head)[0] < 1 || (*head)[1] < 1 || blocks > kMaxBlocks) return false;
    if (!charge(budget, blocks)) return false;

    const std::size_t count = blocks * kBlockWords;
    std::size_t produced = 0;
    while (produced < count) {
        auto control = bin::read_u16(r);
        if (!control) return false;
        const auto n = static_cast<std::int16_t>(*control);
        const std::size_t run =
            n < 0 ? static_cast<std::size_t>(-std::int32_t{n}) : static_cast<std::size_t>(n);
        // A repeat stores one word whatever its length, a literal run stores them all: control 5
        // skips 10 bytes and -5 skips 2, yet both produce five words.
        if (!bin::read_slice(r, n < 0 ? 2 : 2 * run)) return false;
        produced += run;
        if (produced > count) return false;
    }
    return true;
}

// Follows the same order as read_outdoor or read_inside, but skips over records and reports only
// pass or fail. Nothing may be left over at the end.
bool walk_entry(ByteView entry, LoadBudget& budget) {
    if (entry.size() < kInsideMark.size()) return false;
    ByteReader r(entry);
    if (is_inside(entry)) return walk_area(r, budget) && r.remaining() == 0;

    if (entry.size() < kFirstArea) return false;
    // This is the sixth word after the level record, at 616 + 2 * 5 = 626. It is read early so
    // that its range can be checked before any area is walked; exactly 628 means a world without
    // areas.
    const std::size_t objects_at = entry[626] | std::size_t{entry[627]} << 8;
    if (objects_at < kFirstArea || objects_at > entry.size()) return false;
    (void)r.take(kFirstArea);
    while (r.position() < objects_at) {
        if (!walk_area(r, budget)) return false;
    }
    if (r.position() != objects_at) return false;

    auto k = bin::read_u8(r);
    if (!k || *k > kMaxObjects || !bin::read_slice(r, kObjectBytes * *k)) return false;
    auto x = bin::read_u8(r);
    if (!x || *x > kMaxExtras || !bin::read_slice(r, kExtraBytes * *x)) return false;
    return r.remaining() == 0;
}

}  // namespace

std::optional<std::vector<Entry>> load_world(ByteView wdat) {
    if (wdat.size() < 4) return std::nullopt;
    // The count is tested straight from the first four bytes, so an oversized table is refused
    // before the container is parsed.
    const std::uint32_t n = wdat[0] | wdat[1] << 8 | wdat[2] << 16 | std::uint32_t{wdat[3]} << 24;
    if (n > kMaxEntries) return std::nullopt;
    auto entries = container::entries(wdat);
    if (!entries) return std::nullopt;

    // One budget spans the loop, so the limit applies to the sum of all entries.
    LoadBudget budget;
    for (ByteView entry : *entries) {
        if (!walk_entry(entry, budget)) return std::nullopt;
    }
    // The walk's budget is not carried over: load_entries charges the same blocks again, starting
    // from a full one.
    auto decoded = container::load_entries(wdat);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

// ---- writers

void write_level(const LevelRecord& l, Bytes& out) {
    // The order of the puts is the file layout and must mirror read_level, with widths adding up
    // to 616; swapping two fields of equal width would keep the size but corrupt the record.
    bin::ByteWriter w(kLevelBytes);
    w.put_u64(l.value0)
        .put_u8(l.byte8)
        .put_u32(l.value9)
        .put_u8(l.byte13)
        .put_u32(l.value14)
        .put_u16(l.value18)
        .put_u8(l.byte20)
        .put_bytes(l.bytes21)
        .put_u32(l.value28)
        .put_u16(l.value32)
        .put_u16(l.value34)
        .put_bytes(l.table36)
        .put_bytes(l.table186)
        .put_bytes(l.table336);
    for (const auto& t : l.tables416) w.put_bytes(t);
    append(out, std::move(w));
}

// Writes only the 26 header bytes, 1 + 1 + 8 + 16; the area's run-length coded words are not
// included.
void write_area_header(const AreaHeader& h, Bytes& out) {
    bin::ByteWriter w(kAreaHeaderBytes);
    w.put_u8(h.block_rows).put_u8(h.blocks_per_row).put_bytes(h.name).put_bytes(h.rest);
    append(out, std::move(w));
}

void write_object(const ObjectRecord& o, Bytes& out) {
    bin::ByteWriter w(kObjectBytes);
    w.put_u16(o.value0).put_u8(o.byte2).put_u16(o.value3).put_u16(o.value5).put_bytes(o.bytes7);
    w.put_bytes(o.field12).put_u16(o.value26).put_u32(o.value28);
    append(out, std::move(w));
}

void write_extra(const ExtraRecord& e, Bytes& out) {
    bin::ByteWriter w(kExtraBytes);
    w.put_u16(e.value0).put_u32(e.value2);
    append(out, std::move(w));
}

}  // namespace engine::world

namespace engine::container {

bin::Decoded<std::vector<world::Entry>> load_entries(ByteView wdat) {
    auto entries = container::entries(wdat);
    if (!entries) return bin::fail(entries.error());
    world::LoadBudget budget;
    // The lambda owns its index, so successive calls take successive entries, while the budget is
    // captured by reference so that charges add up across them.
    return bin::collect<world::Entry>(entries->size(), [&, i = std::size_t{0}]() mutable {
        return world::read_entry((*entries)[i++], budget);
    });
}

}  // namespace engine::container
