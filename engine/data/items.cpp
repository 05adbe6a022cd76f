#include "engine/data/items.h"

namespace engine::bin {

Decoded<ItemRecord> read_item_record(ByteReader& r) {
    ItemRecord rec;
    auto head = read_array<29>(r);
    if (!head) return fail(head.error());
    rec.head = *head;
    auto v29 = read_u16(r);
    if (!v29) return fail(v29.error());
    rec.value29 = *v29;
    auto v31 = read_u16(r);
    if (!v31) return fail(v31.error());
    rec.value31 = *v31;
    auto v33 = read_u32(r);
    if (!v33) return fail(v33.error());
    rec.value33 = *v33;
    for (auto& b : rec.bytes37) {
        auto v = read_u8(r);
        if (!v) return fail(v.error());
        b = *v;
    }
    return rec;
}

Decoded<std::vector<ItemRecord>> read_item_file(ByteView bytes) {
    return parse_exact(bytes, [](ByteReader& r) -> Decoded<std::vector<ItemRecord>> {
        auto n = read_u16(r);
        if (!n) return fail(n.error());
        const std::int64_t want = 46 * std::int64_t{*n} + 2;
        const auto got = static_cast<std::int64_t>(r.bytes().size());
        if (got != want) return fail(Value{"itm file size", got, want});
        return read_records(r, *n, kItemRecordBytes, read_item_record);
    });
}

Decoded<CountedTable> read_counted_table(ByteView bytes) {
    return parse_exact(bytes, [](ByteReader& r) -> Decoded<CountedTable> {
        auto k = read_u8(r);
        if (!k) return fail(k.error());
        auto lo = read_u8(r);
        if (!lo) return fail(lo.error());
        auto hi = read_u8(r);
        if (!hi) return fail(hi.error());
        CountedTable out;
        out.value = static_cast<std::uint16_t>(*lo | *hi << 8);
        auto records = read_records(r, *k, 6, read_array<6>);
        if (!records) return fail(records.error());
        out.records = std::move(*records);
        return out;
    });
}

}  // namespace engine::bin
