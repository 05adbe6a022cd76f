#include "engine/data/chars.h"

#include <algorithm>

namespace engine::chars {

using bin::fail;

namespace {

template <std::size_t N>
bin::Decoded<std::array<std::uint8_t, N>> read_bytes_singly(bin::ByteReader& r) {
    std::array<std::uint8_t, N> out{};
    for (auto& b : out) {
        auto v = bin::read_u8(r);
        if (!v) return fail(v.error());
        b = *v;
    }
    return out;
}

}  // namespace

bin::Decoded<Record> read_record(bin::ByteReader& r) {
    Record rec;
    auto name = bin::read_array<20>(r);
    if (!name) return fail(name.error());
    rec.name_group = *name;

    // Two 6-byte groups, each read as one piece.
    auto g20 = bin::read_slice(r, 6);
    if (!g20) return fail(g20.error());
    bin::ByteReader p20(*g20);
    rec.value20 = *bin::read_u32(p20);
    rec.value24 = *bin::read_u16(p20);
    auto g26 = bin::read_slice(r, 6);
    if (!g26) return fail(g26.error());
    bin::ByteReader p26(*g26);
    rec.value26 = *bin::read_u32(p26);
    rec.value30 = *bin::read_u16(p26);

    auto b32 = read_bytes_singly<10>(r);
    if (!b32) return fail(b32.error());
    rec.bytes32 = *b32;
    auto block42 = bin::read_array<71>(r);
    if (!block42) return fail(block42.error());
    rec.block42 = *block42;
    auto v113 = bin::read_u64(r);
    if (!v113) return fail(v113.error());
    rec.value113 = *v113;
    auto block121 = bin::read_array<80>(r);
    if (!block121) return fail(block121.error());
    rec.block121 = *block121;
    auto b201 = read_bytes_singly<3>(r);
    if (!b201) return fail(b201.error());
    rec.bytes201 = *b201;

    auto slots = bin::read_words(r, rec.item_slots.size());
    if (!slots) return fail(slots.error());
    std::copy(slots->begin(), slots->end(), rec.item_slots.begin());
    for (auto& w : rec.words242) {
        auto v = bin::read_u16(r);
        if (!v) return fail(v.error());
        w = *v;
    }
    auto v252 = bin::read_u32(r);
    if (!v252) return fail(v252.error());
    rec.value252 = *v252;
    return rec;
}

void write_record(const Record& rec, Bytes& out) {
    bin::ByteWriter w(kRecordBytes);
    w.put_bytes(rec.name_group)
        .put_u32(rec.value20)
        .put_u16(rec.value24)
        .put_u32(rec.value26)
        .put_u16(rec.value30)
        .put_bytes(rec.bytes32)
        .put_bytes(rec.block42)
        .put_u64(rec.value113)
        .put_bytes(rec.block121)
        .put_bytes(rec.bytes201);
    for (auto v : rec.item_slots) w.put_u16(v);
    for (auto v : rec.words242) w.put_u16(v);
    w.put_u32(rec.value252);
    out.insert(out.end(), w.view().begin(), w.view().end());
}

bin::Decoded<Bytes> write_file(std::span<const Record> records) {
    if (auto fits = bin::check_fits("chars count", records.size(), 8); !fits) {
        return fail(fits.error());
    }
    Bytes out;
    out.reserve(1 + kRecordBytes * records.size());
    out.push_back(static_cast<std::uint8_t>(records.size()));
    for (const auto& rec : records) write_record(rec, out);
    return out;
}

}  // namespace engine::chars
