/*
 * Builds the bytes of record files in memory, each a count followed by its records or tables.
 * Counts are cast to their field's width without a check, so 256 roster records would give a count
 * byte of 0.
 */
#include "tests/kit/records.h"

#include <algorithm>

namespace kit {

Bytes char_record(std::string_view name, std::uint8_t seed) {
    Bytes out(256);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto v = static_cast<std::uint8_t>(seed + i);
        // With seed 1, offset 255 comes to 256, which wraps to 0 and is stored as 0xFF.
        out[i] = v ? v : 0xFF;
    }
    // At most 19 characters, so the zero byte lands at offset 19 or earlier.
    const std::size_t n = std::min<std::size_t>(name.size(), 19);
    std::copy_n(name.begin(), n, out.begin());
    out[n] = 0;
    return out;
}

Bytes roster_file(const std::vector<Bytes>& records) {
    ByteWriter w;
    w.put_u8(static_cast<std::uint8_t>(records.size()));
    for (const auto& r : records) w.put_bytes(r);
    return std::move(w).take();
}

Bytes item_table(std::uint16_t count) {
    ByteWriter w;
    w.put_u16(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const auto fill = static_cast<std::uint8_t>(i + 1);
        // Each record takes 29 + 2 + 15 = 46 bytes; the fill wraps to 0 at record 255.
        w.put_fill(29, fill).put_u16(static_cast<std::uint16_t>(0x1000 + i)).put_fill(15, fill);
    }
    return std::move(w).take();
}

Bytes stp_file(std::uint16_t value, const std::vector<std::array<std::uint8_t, 6>>& objects) {
    ByteWriter w;
    w.put_u8(static_cast<std::uint8_t>(objects.size())).put_u16(value);
    for (const auto& o : objects) w.put_bytes(o);
    return std::move(w).take();
}

Bytes messages_file(const std::vector<std::vector<std::uint16_t>>& messages) {
    ByteWriter w;
    w.put_u16(static_cast<std::uint16_t>(messages.size()));
    // Offsets count from the end of the message count.
    std::uint32_t offset = 6 * static_cast<std::uint32_t>(messages.size());
    // Messages of 3 and 1 tokens have a 12-byte table, so their offsets are 12 and 18.
    for (const auto& m : messages) {
        w.put_u16(static_cast<std::uint16_t>(m.size())).put_u32(offset);
        offset += 2 * static_cast<std::uint32_t>(m.size());
    }
    for (const auto& m : messages)
        for (std::uint16_t token : m) w.put_u16(token);
    return std::move(w).take();
}

}  // namespace kit
