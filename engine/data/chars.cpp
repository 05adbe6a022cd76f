/*
 * Converts character records between their 256-byte layout and Record, and builds a roster file
 * from them. read_record() and write_record() go through the same fields in the same order, so a
 * change to one needs its match in the other.
 */
#include "engine/data/chars.h"

#include "engine/data/fields.h"

namespace engine::chars {

bin::Decoded<Record> read_record(bin::ByteReader& r) {
    bin::FieldReader f(r);
    Record rec;
    rec.name_group = f.bytes<20>();
    // The values at 20 and at 26 are read as two 6-byte groups.
    bin::ByteReader g20(f.group(6));
    // The two reads take 4 and 2 bytes; a group too short for them yields 0 here, not an error.
    rec.value20 = bin::read_u32(g20).value_or(0);
    rec.value24 = bin::read_u16(g20).value_or(0);
    bin::ByteReader g26(f.group(6));
    rec.value26 = bin::read_u32(g26).value_or(0);
    rec.value30 = bin::read_u16(g26).value_or(0);
    rec.bytes32 = f.single_bytes<10>();
    rec.block42 = f.bytes<71>();
    rec.value113 = f.u64();
    rec.block121 = f.bytes<80>();
    rec.bytes201 = f.single_bytes<3>();
    // The 19 slots cover offsets 204 to 241, and the five words after them 242 to 251.
    for (auto& w : rec.item_slots) w = f.u16();
    for (auto& w : rec.words242) w = f.u16();
    rec.value252 = f.u32();
    return f.finish(rec);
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
    // Appends without clearing `out`, which lets write_file() chain records behind the count byte.
    out.insert(out.end(), w.view().begin(), w.view().end());
}

bin::Decoded<Bytes> write_file(std::span<const Record> records) {
    // Must precede the cast below, which would turn 256 records into a count of 0.
    if (auto fits = bin::check_fits("chars count", records.size(), 8); !fits) {
        return bin::fail(fits.error());
    }
    Bytes out;
    out.reserve(1 + kRecordBytes * records.size());
    out.push_back(static_cast<std::uint8_t>(records.size()));
    for (const auto& rec : records) write_record(rec, out);
    return out;
}

}  // namespace engine::chars
