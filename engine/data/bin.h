#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/result.h"

// The byte reader shared by every reader of the 1990 files, its one error type, and the
// little-endian byte writer of the record writers.
namespace engine::bin {

// A read of `need` bytes at offset `at` found only `have` bytes left.
struct Short {
    std::uint64_t at = 0;
    std::uint64_t need = 0;
    std::uint64_t have = 0;
    bool operator==(const Short&) const = default;
};

// A field, count or length differs from the value the format requires.
struct Value {
    std::string_view what;
    std::int64_t got = 0;
    std::int64_t want = 0;
    bool operator==(const Value&) const = default;
};

// Malformed content.
struct Bad {
    std::string_view text;
    bool operator==(const Bad&) const = default;
};

// A value to be written does not fit in a field of `bits` bits.
struct Range {
    std::string_view what;
    std::uint64_t got = 0;
    std::uint64_t bits = 0;
    bool operator==(const Range&) const = default;
};

// Texts are static constants of the program: an error owns no memory, so returning one never
// allocates.
struct DecodeError {
    std::variant<Short, Value, Bad, Range> v;

    DecodeError(Short e) : v(e) {}
    DecodeError(Value e) : v(e) {}
    DecodeError(Bad e) : v(e) {}
    DecodeError(Range e) : v(e) {}

    bool operator==(const DecodeError&) const = default;

    // The structured text form that callers put behind a file name, e.g.
    // `Short { at: 4, need: 16, have: 3 }` or `Bad("EXEPACK overlap")`.
    std::string to_text() const;
};

template <typename T>
using Decoded = std::expected<T, DecodeError>;

// A text in double quotes, with backslash escapes for quotes, backslashes and control
// characters (\u{..} for the others): the quoting of every debug text form.
std::string quoted(std::string_view text);

inline std::unexpected<DecodeError> fail(DecodeError e) {
    return std::unexpected<DecodeError>(e);
}

// A cursor over a borrowed byte slice. The position only moves forward and never passes the end.
class ByteReader {
public:
    explicit ByteReader(ByteView bytes) : bytes_(bytes) {}

    ByteView bytes() const { return bytes_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    // The next n bytes, or a Short error with the position unchanged.
    Decoded<ByteView> take(std::size_t n) {
        if (n > remaining()) return fail(Short{pos_, n, remaining()});
        ByteView out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }

private:
    ByteView bytes_;
    std::size_t pos_ = 0;
};

namespace detail {
template <std::unsigned_integral T>
Decoded<T> read_le(ByteReader& r) {
    auto s = r.take(sizeof(T));
    if (!s) return fail(s.error());
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(T{(*s)[i]} << (8 * i));
    return v;
}
}  // namespace detail

inline Decoded<std::uint8_t> read_u8(ByteReader& r) {
    return detail::read_le<std::uint8_t>(r);
}
inline Decoded<std::uint16_t> read_u16(ByteReader& r) {
    return detail::read_le<std::uint16_t>(r);
}
inline Decoded<std::uint32_t> read_u32(ByteReader& r) {
    return detail::read_le<std::uint32_t>(r);
}
inline Decoded<std::uint64_t> read_u64(ByteReader& r) {
    return detail::read_le<std::uint64_t>(r);
}

template <std::size_t N>
Decoded<std::array<std::uint8_t, N>> read_array(ByteReader& r) {
    auto s = r.take(N);
    if (!s) return fail(s.error());
    std::array<std::uint8_t, N> out{};
    if constexpr (N > 0) std::memcpy(out.data(), s->data(), N);
    return out;
}

inline Decoded<ByteView> read_slice(ByteReader& r, std::size_t n) {
    return r.take(n);
}

// Collections are never sized from a count in the file: the vector starts with room for four
// items and grows as they arrive, so a huge count in a short file costs nothing.
template <typename Item>
Decoded<std::vector<Item>> collect(std::size_t n, auto&& read_one) {
    std::vector<Item> out;
    out.reserve(4);
    for (std::size_t i = 0; i < n; ++i) {
        Decoded<Item> item = read_one();
        if (!item) return fail(item.error());
        out.push_back(std::move(*item));
    }
    return out;
}

Decoded<std::vector<std::uint16_t>> read_words(ByteReader& r, std::size_t n);
Decoded<std::vector<std::uint32_t>> read_dwords(ByteReader& r, std::size_t n);

// Runs `parser` (ByteReader& -> Decoded<T>) over `bytes`; bytes it leaves over are a
// Value "trailing bytes" error.
template <typename Parser>
auto parse_exact(ByteView bytes, Parser&& parser) -> std::invoke_result_t<Parser&, ByteReader&> {
    ByteReader r(bytes);
    auto out = parser(r);
    if (out && r.remaining() != 0)
        return fail(Value{"trailing bytes", static_cast<std::int64_t>(r.remaining()), 0});
    return out;
}

// n records of `size` bytes each, every one parsed exactly by `parser`.
template <typename Parser>
auto read_records(ByteReader& r, std::size_t n, std::size_t size, Parser&& parser)
    -> Decoded<std::vector<typename std::invoke_result_t<Parser&, ByteReader&>::value_type>> {
    using Item = typename std::invoke_result_t<Parser&, ByteReader&>::value_type;
    return collect<Item>(n, [&]() -> Decoded<Item> {
        auto slice = read_slice(r, size);
        if (!slice) return fail(slice.error());
        return parse_exact(*slice, parser);
    });
}

// Appends fields in file layout: bytes as they are, wider values little-endian.
class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(std::size_t reserve) { out_.reserve(reserve); }

    ByteWriter& put_u8(std::uint8_t v) {
        out_.push_back(v);
        return *this;
    }
    ByteWriter& put_u16(std::uint16_t v) { return le(v); }
    ByteWriter& put_u32(std::uint32_t v) { return le(v); }
    ByteWriter& put_u64(std::uint64_t v) { return le(v); }
    ByteWriter& put_bytes(ByteView v) {
        out_.insert(out_.end(), v.begin(), v.end());
        return *this;
    }
    ByteWriter& put_bytes(std::string_view v) {
        out_.insert(out_.end(), v.begin(), v.end());
        return *this;
    }
    ByteWriter& put_fill(std::size_t n, std::uint8_t v) {
        out_.insert(out_.end(), n, v);
        return *this;
    }

    std::size_t size() const { return out_.size(); }
    const Bytes& view() const { return out_; }
    Bytes take() && { return std::move(out_); }

private:
    template <std::unsigned_integral T>
    ByteWriter& le(T v) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }

    Bytes out_;
};

// A count about to be written into a field of `bits` bits: a Range error when it does not fit.
std::expected<void, DecodeError> check_fits(std::string_view what, std::uint64_t got,
                                            std::uint64_t bits);

}  // namespace engine::bin
