#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "engine/data/bin.h"

namespace engine::bin {

// Reads the fields of a record in file order without a check after each one. After the first
// failing read no further read moves the cursor and every value is zero; `finish` returns the
// record or that first error.
class FieldReader {
public:
    explicit FieldReader(ByteReader& r) : r_(r) {}

    std::uint8_t u8() { return get(read_u8); }
    std::uint16_t u16() { return get(read_u16); }
    std::uint32_t u32() { return get(read_u32); }
    std::uint64_t u64() { return get(read_u64); }
    template <std::size_t N>
    std::array<std::uint8_t, N> bytes() {
        return get(read_array<N>);
    }
    // N bytes read one at a time: a shortage fails at the first missing byte.
    template <std::size_t N>
    std::array<std::uint8_t, N> single_bytes() {
        std::array<std::uint8_t, N> out{};
        for (auto& b : out) b = u8();
        return out;
    }
    // A group of `n` bytes read as one piece, for its fields to be read from.
    ByteView group(std::size_t n) {
        return get([n](ByteReader& r) { return read_slice(r, n); });
    }

    template <typename T>
    Decoded<T> finish(T value) const {
        if (error_) return fail(*error_);
        return value;
    }

private:
    template <typename Read>
    auto get(Read&& read) -> typename std::invoke_result_t<Read&, ByteReader&>::value_type {
        if (error_) return {};
        auto v = read(r_);
        if (!v) {
            error_ = v.error();
            return {};
        }
        return *v;
    }

    ByteReader& r_;
    std::optional<DecodeError> error_;
};

}  // namespace engine::bin
