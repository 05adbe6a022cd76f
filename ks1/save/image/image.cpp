/*
 * Turns counts, words and strings into little-endian bytes and back, with the checks on the
 * reading side. The reads below get their bytes through take, which hands over exactly what was
 * asked for or records a failure and leaves the cursor at its end. Counts are checked before the
 * bytes they announce are taken, so a damaged count fails before memory is set aside for it. A
 * failed read still returns a zero or empty value, so a record reader can run straight through and
 * its caller looks at ok() afterwards.
 */
#include "ks1/save/image/image.h"

#include <bit>
#include <cstring>

namespace ks1::image {

namespace {

// A counted list of little-endian words, written and read in one pass over the buffer; on a
// little-endian host the words are the list's bytes.
template <typename T>
void put_words(Bytes& out, const std::vector<T>& values) {
    // The old size is kept as an offset because resize may move the buffer; the pointer is formed
    // only afterwards.
    const std::size_t at = out.size();
    out.resize(at + sizeof(T) * values.size());
    std::uint8_t* p = out.data() + at;
    if constexpr (std::endian::native == std::endian::little) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!values.empty()) std::memcpy(p, values.data(), sizeof(T) * values.size());
    } else {
        for (T v : values)
            for (std::size_t i = 0; i < sizeof(T); ++i)
                *p++ = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Bytes short of a whole word would be dropped by the division, but the callers take exactly 2 or
// 4 bytes per element. The empty view of a failed take gives an empty list.
template <typename T>
std::vector<T> get_words(ByteView b) {
    std::vector<T> out(b.size() / sizeof(T));
    if constexpr (std::endian::native == std::endian::little) {
        if (!out.empty()) std::memcpy(out.data(), b.data(), out.size() * sizeof(T));
    } else {
        const std::uint8_t* p = b.data();
        for (T& v : out) {
            T x = 0;
            for (std::size_t i = 0; i < sizeof(T); ++i) x = static_cast<T>(x | T{*p++} << (8 * i));
            v = x;
        }
    }
    return out;
}

}  // namespace

// The count is in elements, not bytes: three values take 4 + 6 = 10 bytes.
void Writer::u16_list(const std::vector<std::uint16_t>& values) {
    count(values.size());
    put_words(out_, values);
}

void Writer::u32_list(const std::vector<std::uint32_t>& values) {
    count(values.size());
    put_words(out_, values);
}

void Cursor::fail(std::string_view text) {
    if (!error_) error_ = std::string(text);
    // With nothing left, left() is 0 and no later read can move past the failed field.
    at_ = end_;
}

// The length is compared with left() before the pointer moves, so it never passes the end. Asking
// for 0 bytes succeeds with an empty view, so emptiness alone does not show a failure; ok() does.
ByteView Cursor::take(std::size_t n) {
    if (!ok()) return {};
    if (left() < n) {
        fail(kTruncated);
        return {};
    }
    const ByteView out(at_, n);
    at_ += n;
    return out;
}

namespace {

// Folds from the last byte down: 34 12 gives 0x12, then 0x1234. An empty view gives 0, which is
// how the wider reads yield zero after a failure.
std::uint64_t le(ByteView b) {
    std::uint64_t v = 0;
    for (std::size_t i = b.size(); i-- > 0;) v = (v << 8) | b[i];
    return v;
}

}  // namespace

std::uint8_t Cursor::u8() {
    const ByteView b = take(1);
    return b.empty() ? 0 : b[0];
}
std::uint16_t Cursor::u16() {
    return static_cast<std::uint16_t>(le(take(2)));
}
std::uint32_t Cursor::u32() {
    return static_cast<std::uint32_t>(le(take(4)));
}
std::uint64_t Cursor::u64() {
    return le(take(8));
}

bool Cursor::boolean() {
    const std::uint8_t b = u8();
    if (b > 1) fail(kInvalidBoolean);
    return b == 1;
}

std::uint8_t Cursor::enum_tag(std::uint8_t variants, std::string_view text) {
    const std::uint8_t t = u8();
    if (t >= variants) {
        fail(text);
        // Callers cast or switch on the result, so a failure must still give a tag that exists,
        // here the first one.
        return 0;
    }
    return t;
}

round::Cell Cursor::cell() {
    round::Cell c;
    c.row = i16();
    c.col = i16();
    return c;
}

round::Unit Cursor::unit() {
    const std::uint8_t kind = u8();
    if (kind > 1) fail(kInvalidUnit);
    const std::uint8_t index = u8();
    if (!ok()) return {};
    return {kind == 1 ? round::Unit::Kind::Npc : round::Unit::Kind::Skyfarer, index};
}

std::uint32_t Cursor::collection_count() {
    const std::uint32_t n = u32();
    // Elements take at least one byte, so a count above the bytes left cannot be honest. Wider
    // elements are caught later: with 10 bytes left, a u16 count of 8 passes here, then take(16)
    // fails as truncated.
    if (ok() && (n > kMaxCollection || n > left())) fail(kInvalidCollection);
    return ok() ? n : 0;
}

std::uint32_t Cursor::map_count() {
    const std::uint32_t n = u32();
    if (ok() && (n > kMaxMap || n > left())) fail(kInvalidMap);
    return ok() ? n : 0;
}

Bytes Cursor::read_vec_bytes() {
    const ByteView b = take(collection_count());
    return Bytes(b.begin(), b.end());
}

std::string Cursor::read_string() {
    const ByteView b = take(collection_count());
    if (!ok()) return {};
    if (!valid_utf8(b)) {
        fail(kInvalidUtf8);
        return {};
    }
    return std::string(b.begin(), b.end());
}

std::vector<std::uint16_t> Cursor::u16_list() {
    const std::uint32_t n = collection_count();
    return get_words<std::uint16_t>(take(std::size_t{2} * n));
}

std::vector<std::uint32_t> Cursor::u32_list() {
    const std::uint32_t n = collection_count();
    return get_words<std::uint32_t>(take(std::size_t{4} * n));
}

bool valid_utf8(ByteView bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;  // overlong
            if (b == 0xED) hi = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;  // overlong
            if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            // A stray continuation byte (80 to BF), C0 or C1, which could only begin overlong
            // forms, or F5 and above.
            return false;
        }
        // Must come before the bytes after the lead are read, as the text may end in the middle of
        // a character.
        if (n - i < len) return false;
        if (bytes[i + 1] < lo || bytes[i + 1] > hi) return false;
        // Only the second byte has a narrowed range. E2 82 AC passes, while ED A0 80 has already
        // failed because A0 is above 9F.
        for (std::size_t k = 2; k < len; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace ks1::image
