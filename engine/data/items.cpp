/*
 * Decodes an item table and a counted object list from whole byte buffers. Both file readers run
 * inside parse_exact, take a count first and then pass a record reader to read_records.
 */
#include "engine/data/items.h"

#include "engine/data/fields.h"

namespace engine::bin {

Decoded<ItemRecord> read_item_record(ByteReader& r) {
    FieldReader f(r);
    ItemRecord rec;
    rec.head = f.bytes<29>();
    rec.value29 = f.u16();
    rec.value31 = f.u16();
    rec.value33 = f.u32();
    // These nine bytes cover offsets 37 to 45 and complete the 46-byte record.
    rec.bytes37 = f.single_bytes<9>();
    return f.finish(rec);
}

Decoded<std::vector<ItemRecord>> read_item_file(ByteView bytes) {
    return parse_exact(bytes, [](ByteReader& r) -> Decoded<std::vector<ItemRecord>> {
        auto n = read_u16(r);
        if (!n) return fail(n.error());
        // The total size is checked before the first record is read: a count of 3 needs 46 * 3 + 2
        // = 140 bytes.
        const std::int64_t want = 46 * std::int64_t{*n} + 2;
        const auto got = static_cast<std::int64_t>(r.bytes().size());
        if (got != want) return fail(Value{"itm file size", got, want});
        return read_records(r, *n, kItemRecordBytes, read_item_record);
    });
}

Decoded<CountedTable> read_counted_table(ByteView bytes) {
    return parse_exact(bytes, [](ByteReader& r) -> Decoded<CountedTable> {
        FieldReader f(r);
        const std::uint8_t k = f.u8();
        const auto value = f.single_bytes<2>();  // the 16-bit value, a byte at a time
        // Only the error matters here, the 0 is a dummy; a failed read leaves k at zero, which
        // would otherwise look like an empty list.
        if (auto head = f.finish(0); !head) return fail(head.error());
        CountedTable out;
        out.value = static_cast<std::uint16_t>(value[0] | value[1] << 8);
        auto records = read_records(r, k, 6, read_array<6>);
        if (!records) return fail(records.error());
        out.records = std::move(*records);
        return out;
    });
}

}  // namespace engine::bin
