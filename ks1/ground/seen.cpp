/*
 * Remembers which cells of each level have been in view, as a chain of records in one segment of
 * the game's memory. A record is three key bytes, the row and column counts as little-endian
 * words, then one bit per cell, row by row. mark_seen and lookup_current both take the key and
 * size from current_level and locate the bits with find_record; the first appends a missing record
 * and sets bits, the second only copies them out.
 */
#include "ks1/ground/seen.h"

#include <algorithm>

#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::seen {

namespace {

constexpr std::uint16_t kWorldKey = 0x5E1F;  // two bytes
constexpr int kViewRows = 7;
constexpr int kViewCols = 12;

struct Level {
    Key key{};
    std::uint16_t rows = 0;
    int columns = 0;  // as stored: may be 0 or negative
};

// Three map sectors give 36 rows. Columns stay signed so that a stored FFFFh reads as -1 and
// callers can turn it away.
Level current_level(const GroundGame& game) {
    Level l;
    l.key = {static_cast<std::uint8_t>(state::peek_ds(game, kWorldKey, 1)),
             static_cast<std::uint8_t>(state::peek_ds(game, kWorldKey + 1, 1)),
             static_cast<std::uint8_t>(state::peek_ds(game, dseg::kLevel, 1))};
    l.rows = static_cast<std::uint16_t>(12 * state::peek_ds(game, dseg::kMapSectors, 1));
    l.columns = static_cast<std::int16_t>(state::peek_ds(game, dseg::kMapColumns, 2));
    return l;
}

// Rounds up to whole bytes: 12 rows of 5 columns are 60 bits and take 8 bytes.
std::size_t bit_bytes(std::size_t rows, std::size_t columns) {
    return (rows * columns + 7) / 8;
}

std::uint16_t word_at(ByteView bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The stored value is halved to get a cell, so 9 gives cell 4; a negative one counts as cell 0.
int view_origin(const GroundGame& game, std::uint16_t cell) {
    const int v = static_cast<std::int16_t>(state::peek_ds(game, cell, 2));
    return v < 0 ? 0 : v / 2;
}

}  // namespace

std::optional<std::size_t> find_record(ByteView bytes, const Key& key, std::uint16_t rows,
                                       std::uint16_t columns) {
    std::size_t at = 0;
    // The size test comes first because the unsigned subtraction would wrap for a segment shorter
    // than a header.
    while (bytes.size() >= kHeaderBytes && at <= bytes.size() - kHeaderBytes) {
        const std::uint16_t r = word_at(bytes, at + 3);
        const std::uint16_t c = word_at(bytes, at + 5);
        // The dimensions must match too, since they fix the bit layout; a record with the same key
        // but another size is passed over.
        if (std::equal(key.begin(), key.end(), bytes.begin() + at) && r == rows && c == columns)
            return at + kHeaderBytes;
        // A 12 by 5 record is stepped over as 7 + 8 bytes. The step is at least 7, so the walk
        // ends even on zero dimensions.
        at += kHeaderBytes + bit_bytes(r, c);
    }
    return std::nullopt;
}

void mark_seen(GroundGame& game) {
    if (game.mode == kModeHeadless) return;
    const Level l = current_level(game);
    if (l.rows == 0 || l.columns <= 0) return;
    const auto columns = static_cast<std::uint16_t>(l.columns);
    const int r0 = view_origin(game, dseg::kViewTop);
    const int c0 = view_origin(game, dseg::kViewLeft);

    Bytes& segment = game.memory.segments[kSeenSegment];
    std::optional<std::size_t> bits = find_record(segment, l.key, l.rows, columns);
    if (!bits) {
        const std::size_t size = kHeaderBytes + bit_bytes(l.rows, columns);
        // Checked before anything is appended, so a full segment never gets half a record.
        if (segment.size() + size > kSegmentLimit) return;
        segment.insert(segment.end(), l.key.begin(), l.key.end());
        // Low byte first, as word_at reads it back.
        for (const std::uint16_t w : {l.rows, columns}) {
            segment.push_back(static_cast<std::uint8_t>(w));
            segment.push_back(static_cast<std::uint8_t>(w >> 8));
        }
        // Taken after the header and before the resize, so it points at the first bit byte.
        bits = segment.size();
        segment.resize(segment.size() + bit_bytes(l.rows, columns), 0);
    }
    // A record cut short (a segment restored from elsewhere) is left alone.
    if (*bits + bit_bytes(l.rows, columns) > segment.size()) return;
    if (r0 >= l.rows || c0 >= l.columns) return;
    // Clipped to the map: with 36 rows and a top row of 33, only rows 33 to 35 are marked.
    for (int r = r0; r < std::min(r0 + kViewRows, int{l.rows}); ++r) {
        for (int c = c0; c < std::min(c0 + kViewCols, l.columns); ++c) {
            const std::size_t i =
                static_cast<std::size_t>(r) * columns + static_cast<std::size_t>(c);
            // With 50 columns, row 2 column 3 is bit 103: byte 12, bit 7. The OR keeps cells seen
            // earlier.
            segment[*bits + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        }
    }
}

Bytes lookup_current(const GroundGame& game) {
    const Level l = current_level(game);
    const auto columns = static_cast<std::uint16_t>(l.columns < 1 ? 0 : l.columns);
    const auto it = game.memory.segments.find(kSeenSegment);
    if (it == game.memory.segments.end()) return {};
    const std::optional<std::size_t> bits = find_record(it->second, l.key, l.rows, columns);
    if (!bits || *bits + bit_bytes(l.rows, columns) > it->second.size()) return {};
    const auto begin = it->second.begin() + static_cast<std::ptrdiff_t>(*bits);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(bit_bytes(l.rows, columns)));
}

}  // namespace ks1::seen
