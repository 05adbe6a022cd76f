/*
 * Reaches far pointers, the party block, strings and whole segments of the ground image on top of
 * the header's peek and poke. Party accesses load the stored far pointer again at each call, so a
 * change to that pointer redirects the next access. Writes made with poke enter the trace before
 * the image changes, while alloc_segment swaps a buffer without recording anything. The string and
 * byte readers return copies; segment_9000 returns a view into the image itself.
 */
#include "ks1/machine/memory_access.h"

#include "engine/core/latin1.h"

namespace ks1::state {

void poke_far_ptr(Machine& game, std::uint16_t at, FarPtr ptr) {
    poke_ds_word(game, at, ptr.offset);
    poke_ds_word(game, static_cast<std::uint16_t>(at + 2), ptr.segment);
}

FarPtr peek_far_ptr(const Machine& game, std::uint16_t at) {
    return FarPtr{static_cast<std::uint16_t>(peek(game, kDataSegment, at, 2)),
                  static_cast<std::uint16_t>(
                      peek(game, kDataSegment, static_cast<std::uint16_t>(at + 2), 2))};
}

namespace {

// The index wraps within the segment and never carries into it: a pointer of 9000:FFF0 with index
// 0x20 gives 9000:0010.
FarPtr party_place(const Machine& game, std::uint16_t index) {
    const FarPtr ptr = peek_far_ptr(game, kPartyPointer);
    return FarPtr{static_cast<std::uint16_t>(ptr.offset + index), ptr.segment};
}

}  // namespace

std::uint32_t party_peek_byte(const Machine& game, std::uint16_t index) {
    const FarPtr at = party_place(game, index);
    return peek(game, at.segment, at.offset, 1);
}

std::uint32_t party_peek_word(const Machine& game, std::uint16_t index) {
    const FarPtr at = party_place(game, index);
    return peek(game, at.segment, at.offset, 2);
}

void party_poke_byte(Machine& game, std::uint16_t index, std::uint32_t value) {
    const FarPtr at = party_place(game, index);
    poke(game, at.segment, at.offset, value, 1);
}

void party_poke_word(Machine& game, std::uint16_t index, std::uint32_t value) {
    const FarPtr at = party_place(game, index);
    poke(game, at.segment, at.offset, value, 2);
}

void set_flag_6d17(Machine& game, std::uint32_t value) {
    poke_ds_byte(game, kStarportDrawn, value);
}

void poke_ds_641a(Machine& game, std::uint32_t value) {
    poke_ds_word(game, kScenarioPhase, value);
}

std::string peek_c_string(const Machine& game, std::uint16_t segment, std::uint16_t offset) {
    std::string out;
    // The bound ends the read of a segment that holds no zero byte; a 16-bit counter would wrap
    // and never reach it.
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        const auto byte = static_cast<std::uint8_t>(
            peek(game, segment, static_cast<std::uint16_t>(offset + i), 1));
        if (byte == 0) break;
        engine::latin1::append_utf8(out, byte);
    }
    return out;
}

namespace {

std::uint8_t far_string_byte(const Machine& game, FarPtr p, std::uint32_t i) {
    return static_cast<std::uint8_t>(
        peek(game, p.segment, static_cast<std::uint16_t>(p.offset + i), 1));
}

}  // namespace

Bytes read_far_bytes(const Machine& game, FarPtr ptr, std::uint32_t start, std::uint32_t end) {
    Bytes out;
    // Tested first because end - start is unsigned and would wrap to a huge reservation.
    if (start >= end) return out;
    out.reserve(end - start);
    for (std::uint32_t i = start; i < end; ++i) out.push_back(far_string_byte(game, ptr, i));
    return out;
}

Bytes read_c_string(const Machine& game, FarPtr ptr, std::uint32_t start, std::uint32_t end) {
    Bytes out;
    // A zero byte before start goes unseen, so a start past the terminator reads whatever follows
    // it.
    for (std::uint32_t i = start; i < end; ++i) {
        const std::uint8_t b = far_string_byte(game, ptr, i);
        if (b == 0) break;
        out.push_back(b);
    }
    return out;
}

FarPtr find_text(const Machine& game, std::string_view text) {
    const std::string_view ds(reinterpret_cast<const char*>(game.memory.ds.data()),
                              game.memory.ds.size());
    std::string pattern(text);
    // With the terminator in the pattern, "ab" does not match inside "abc" but does match the tail
    // of "cab".
    pattern.push_back('\0');
    const std::size_t at = ds.find(pattern);
    // Null is 0000:0000; a match at offset 0 still differs from it by its segment.
    if (at == std::string_view::npos) return FarPtr{};
    return FarPtr{static_cast<std::uint16_t>(at), kDataSegment};
}

std::uint32_t read_u32_at(ByteView bytes, std::uint16_t pos) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const std::size_t at = static_cast<std::uint16_t>(pos + i);
        if (at < bytes.size()) value |= std::uint32_t{bytes[at]} << (8 * i);
    }
    return value;
}

void alloc_segment(Machine& game, std::uint16_t segment, std::size_t size) {
    // Views taken earlier of this segment's buffer must not be used after this.
    game.memory.segments[segment] = Bytes(size, 0);
}

ByteView segment_9000(const Machine& game) {
    const auto it = game.memory.segments.find(kPartySegment);
    return it == game.memory.segments.end() ? ByteView() : ByteView(it->second);
}

}  // namespace ks1::state
