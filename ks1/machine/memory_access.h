#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ks1/machine/ds_cells.h"
#include "ks1/machine/machine.h"

// Reads and writes of the ground image by segment and offset, as the 1990 code addressed it.
// They never fail: offsets wrap at 16 bits within their segment, a segment outside the image
// reads 0 and ignores writes, and so do positions past the end of a segment's buffer.
namespace ks1::state {

// Data-segment cells named by these accessors.
inline constexpr std::uint16_t kStarportDrawn = 0x6D17;  // byte: the starport message box drew
inline constexpr std::uint16_t kScenarioPhase =
    dseg::kWalkPhase;  // word: cleared by scenario application

// A segment:offset far pointer as the image stores it: the offset word, then the segment word.
struct FarPtr {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    bool operator==(const FarPtr&) const = default;
};

namespace detail {
// `width` (at most 4) little-endian bytes from `bytes`.
inline std::uint32_t little_endian(const std::uint8_t* bytes, unsigned width) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
    return value;
}
}  // namespace detail

inline std::uint32_t peek(const GroundMemory& memory, std::uint16_t segment, std::uint16_t offset,
                          unsigned width) {
    const unsigned w = width > 4 ? 4 : width;
    if (segment != kDataSegment) return memory.read_other(segment, offset, w);
    if (offset <= 0x10000 - w) return detail::little_endian(memory.ds.data() + offset, w);
    std::uint32_t value = 0;
    for (unsigned i = 0; i < w; ++i)
        value |= std::uint32_t{memory.ds[static_cast<std::uint16_t>(offset + i)]} << (8 * i);
    return value;
}

// `width` bytes at segment:offset, little-endian; widths above 4 count as 4, width 0 reads 0.
inline std::uint32_t peek(const Machine& game, std::uint16_t segment, std::uint16_t offset,
                          unsigned width) {
    return peek(game.memory, segment, offset, width);
}

// What peek reads at positions 0, 1, ... of a segment, for reading many bytes with one lookup:
// the data segment, a segment's buffer (positions past its end read 0; an absent segment is an
// empty slice), or none for the BIOS segment, whose reads are not plain bytes.
inline std::optional<ByteView> plain_segment(const GroundMemory& memory, std::uint16_t segment) {
    if (segment == kDataSegment) return ByteView(memory.ds);
    if (segment == kBiosSegment) return std::nullopt;
    const auto it = memory.segments.find(segment);
    return it == memory.segments.end() ? ByteView() : ByteView(it->second);
}

// Writes the bytes at offset, offset + 1, ...; every call is first recorded in the ground trace.
inline void write_bytes(Machine& game, std::uint16_t segment, std::uint16_t offset,
                        ByteView bytes) {
    trace::record_write(game.trace, segment, offset, bytes);
    if (segment == kDataSegment && bytes.size() <= 0x10000u - offset) {
        std::uint8_t* const at = game.memory.ds.data() + offset;
        // A few bytes (a poke's) one by one: the library's copy of a size known only at run
        // time is a call that costs more.
        if (bytes.size() <= 4) {
            for (std::size_t i = 0; i < bytes.size(); ++i) at[i] = bytes[i];
        } else {
            std::copy(bytes.begin(), bytes.end(), at);
        }
        return;
    }
    game.memory.store(segment, offset, bytes);
}

// Writes the low `width` bytes of the value little-endian; widths above 4 count as 4.
inline void poke(Machine& game, std::uint16_t segment, std::uint16_t offset, std::uint32_t value,
                 unsigned width) {
    const unsigned w = width > 4 ? 4 : width;
    std::uint8_t bytes[4];
    for (unsigned i = 0; i < w; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    write_bytes(game, segment, offset, ByteView(bytes, w));
}

// `width` bytes at `by` bytes past the far pointer, as peek: the offset wraps within the segment.
inline std::uint32_t peek_far(const Machine& game, FarPtr p, std::uint32_t by, unsigned width) {
    return peek(game.memory, p.segment, static_cast<std::uint16_t>(p.offset + by), width);
}
// Writes as poke at `by` bytes past the far pointer, the offset wrapping within the segment.
inline void poke_far(Machine& game, FarPtr p, std::uint32_t by, std::uint32_t value,
                     unsigned width) {
    poke(game, p.segment, static_cast<std::uint16_t>(p.offset + by), value, width);
}

// `width` bytes of the data segment at offset, as peek.
inline std::uint32_t peek_ds(const Machine& game, std::uint16_t offset, unsigned width) {
    return peek(game.memory, kDataSegment, offset, width);
}

inline void poke_ds_byte(Machine& game, std::uint16_t offset, std::uint32_t value) {
    poke(game, kDataSegment, offset, value, 1);
}
inline void poke_ds_word(Machine& game, std::uint16_t offset, std::uint32_t value) {
    poke(game, kDataSegment, offset, value, 2);
}
inline void poke_ds_dword(Machine& game, std::uint16_t offset, std::uint32_t value) {
    poke(game, kDataSegment, offset, value, 4);
}

// Two 2-byte writes: the offset word at `at`, the segment word two bytes further.
void poke_far_ptr(Machine& game, std::uint16_t at, FarPtr ptr);
// The far pointer at data-segment offset `at`, read directly from the data segment.
FarPtr peek_far_ptr(const Machine& game, std::uint16_t at);

// The party block, through the far pointer at 0x6D65; the index is added to its offset.
std::uint32_t party_peek_byte(const Machine& game, std::uint16_t index);
std::uint32_t party_peek_word(const Machine& game, std::uint16_t index);
void party_poke_byte(Machine& game, std::uint16_t index, std::uint32_t value);
void party_poke_word(Machine& game, std::uint16_t index, std::uint32_t value);

void set_flag_6d17(Machine& game, std::uint32_t value);
void poke_ds_641a(Machine& game, std::uint32_t value);

// The bytes from segment:offset up to the first zero byte (at most 65,536, wrapping within the
// segment), each byte the character of the same code, as UTF-8.
std::string peek_c_string(const Machine& game, std::uint16_t segment, std::uint16_t offset);

// Bytes start .. end - 1 from the far pointer, each read with peek (offsets wrap).
Bytes read_far_bytes(const Machine& game, FarPtr ptr, std::uint32_t start, std::uint32_t end);
// The same, stopping before the first zero byte: the 1990 string at the far pointer.
Bytes read_c_string(const Machine& game, FarPtr ptr, std::uint32_t start, std::uint32_t end);

// The first data-segment offset holding the text followed by a zero byte, as a far pointer into
// the data segment; null when there is none.
FarPtr find_text(const Machine& game, std::string_view text);

// The u32 at positions pos, pos + 1, ... (each a 16-bit value) of a slice; bytes past it read 0.
std::uint32_t read_u32_at(ByteView bytes, std::uint16_t pos);

// The segment becomes a new zero-filled buffer of `size` bytes, replacing an earlier one.
void alloc_segment(Machine& game, std::uint16_t segment, std::size_t size);

// The party block (segment 0x9000), or an empty slice when there is none.
ByteView segment_9000(const Machine& game);

}  // namespace ks1::state
