/*
 * Builds world-map entries as bytes for fixtures. An area is a header followed by run-length coded
 * words; an outdoor entry wraps such areas between a level record and counted lists of objects and
 * extras, and an inside entry is one small area by itself. The sample records and generated words
 * follow simple counting patterns, so a field read from the wrong place shows up as a wrong value.
 */
#include "tests/kit/world.h"

#include <algorithm>

namespace kit {

namespace world = engine::world;

// A negative count repeats the next word, and a positive count is followed by that many literal
// words. The words 5 5 5 5 1 2 become 0xFFFC 5, then 2 1 2. The limits follow from the signed
// 16-bit count: 32768 repeats fit as 0x8000, but a literal stops at 32767. Empty input gives empty
// output.
Bytes encode_map_words(std::span<const std::uint16_t> words) {
    ByteWriter w;
    std::size_t i = 0;
    while (i < words.size()) {
        std::size_t same = 1;
        while (i + same < words.size() && words[i + same] == words[i] && same < 32768) ++same;
        if (same >= 3) {
            w.put_u16(static_cast<std::uint16_t>(-static_cast<std::int32_t>(same)))
                .put_u16(words[i]);
            i += same;
            continue;
        }
        // A literal up to the next run of three.
        std::size_t end = i;
        // Takes at least one word, because a run of three at `i` was handled above; so no zero
        // count is written and the outer loop moves on.
        while (end < words.size() && end - i < 32767) {
            if (end + 2 < words.size() && words[end] == words[end + 1] &&
                words[end] == words[end + 2])
                break;
            ++end;
        }
        w.put_u16(static_cast<std::uint16_t>(end - i));
        for (; i < end; ++i) w.put_u16(words[i]);
    }
    return std::move(w).take();
}

world::AreaHeader area_header(std::uint8_t rows, std::uint8_t cols, std::string_view name) {
    world::AreaHeader h;
    h.block_rows = rows;
    h.blocks_per_row = cols;
    // A name longer than eight characters is cut to eight.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 8), h.name.begin());
    for (std::size_t i = 0; i < h.rest.size(); ++i) h.rest[i] = static_cast<std::uint8_t>(0xA0 + i);
    return h;
}

std::vector<std::uint16_t> map_words(const world::AreaHeader& header, std::uint16_t base) {
    std::vector<std::uint16_t> out(std::size_t{header.block_rows} * header.blocks_per_row *
                                   world::kBlockWords);
    // In a 240-word block words 0 to 6 hold `base`, and the last value, `base` + 34, has just two
    // words. Coding such a map therefore gives both repeats and a closing literal.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint16_t>(base + i / 7);
    return out;
}

Bytes area_bytes(const world::AreaHeader& header, std::span<const std::uint16_t> words) {
    return area_runs(header, encode_map_words(words));
}

Bytes area_runs(const world::AreaHeader& header, ByteView runs) {
    Bytes out;
    world::write_area_header(header, out);
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

// A given object_list_offset changes only the number written: the object list still follows the
// areas, so a test can make the two disagree. The object and extra counts are single bytes, which
// limits each list to 255 records.
Bytes outdoor_entry(const OutdoorPlan& plan) {
    Bytes out;
    world::write_level(plan.level, out);
    std::size_t areas = 0;
    for (const auto& a : plan.areas) areas += a.size();
    const auto offset =
        plan.object_list_offset.value_or(static_cast<std::uint16_t>(world::kFirstArea + areas));
    ByteWriter w;
    for (auto v : plan.words) w.put_u16(v);
    w.put_u16(offset);
    for (const auto& a : plan.areas) w.put_bytes(a);
    const Bytes middle = std::move(w).take();
    out.insert(out.end(), middle.begin(), middle.end());
    out.push_back(static_cast<std::uint8_t>(plan.objects.size()));
    for (const auto& o : plan.objects) world::write_object(o, out);
    out.push_back(static_cast<std::uint8_t>(plan.extras.size()));
    for (const auto& e : plan.extras) world::write_extra(e, out);
    out.insert(out.end(), plan.tail.begin(), plan.tail.end());
    return out;
}

Bytes inside_entry(std::uint16_t base) {
    const auto header = area_header(1, 1, "INSIDE");
    return area_bytes(header, map_words(header, base));
}

// Up to table36 the bytes count up from 1, low byte first within a value: byte8 is 9, value9
// starts at 0x0A and value34 ends with 0x24. A swapped or shifted field thus breaks the sequence.
world::LevelRecord sample_level() {
    world::LevelRecord l;
    l.value0 = 0x0807060504030201ULL;
    l.byte8 = 9;
    l.value9 = 0x0D0C0B0A;
    l.byte13 = 0x0E;
    l.value14 = 0x1211100F;
    l.value18 = 0x1413;
    l.byte20 = 0x15;
    for (std::size_t i = 0; i < 7; ++i) l.bytes21[i] = static_cast<std::uint8_t>(0x16 + i);
    l.value28 = 0x201F1E1D;
    l.value32 = 0x2221;
    l.value34 = 0x2423;
    for (std::size_t i = 0; i < 150; ++i) l.table36[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < 150; ++i) l.table186[i] = static_cast<std::uint8_t>(150 - i);
    for (std::size_t i = 0; i < 80; ++i) l.table336[i] = static_cast<std::uint8_t>(0x80 + i);
    for (std::size_t t = 0; t < 5; ++t)
        for (std::size_t i = 0; i < 40; ++i)
            l.tables416[t][i] = static_cast<std::uint8_t>(t * 40 + i);
    return l;
}

// `n` goes into several fields so that records can be told apart: for 2, value0 is 0x102 and
// value28 is 0x2828282A.
world::ObjectRecord sample_object(std::uint8_t n) {
    world::ObjectRecord o;
    o.value0 = static_cast<std::uint16_t>(0x100 + n);
    o.byte2 = n;
    o.value3 = 0x0303;
    o.value5 = 0x0505;
    o.bytes7 = {7, 8, 9, 10, n};
    o.field12[0] = 'N';
    o.field12[13] = n;
    o.value26 = 0x2626;
    o.value28 = 0x28282828u + n;
    return o;
}

}  // namespace kit
