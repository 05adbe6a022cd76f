#pragma once

// The play-image encodings shared by the typed save sections: a writer that appends values to a
// growing buffer and a cursor that reads them back with every count, tag and text checked.
// Records are the plain concatenation of their fields; nothing in the image describes itself.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "ks1/stage_state/round.h"

namespace ks1::image {

using engine::Bytes;
using engine::ByteView;

inline constexpr std::string_view kTruncated = "play: truncated SQD/PLAY section";
inline constexpr std::string_view kInvalidBoolean = "play: invalid boolean";
inline constexpr std::string_view kInvalidEnum = "play: invalid enum";
inline constexpr std::string_view kInvalidUtf8 = "play: invalid UTF-8";
inline constexpr std::string_view kInvalidCollection = "play: invalid collection length";
inline constexpr std::string_view kInvalidMap = "play: invalid map length";
inline constexpr std::string_view kDuplicateKey = "play: duplicate map key";
inline constexpr std::string_view kInvalidUnit = "play: invalid unit";

// Both typed sections begin with this version and no other is read.
inline constexpr std::uint32_t kHashVersion = 5;

inline constexpr std::uint32_t kMaxCollection = 0x1000000;
inline constexpr std::uint32_t kMaxMap = 0x10000;

// Appends values; never fails.
class Writer {
public:
    Writer() = default;
    // Appends to `start`, which take() hands back with the values after its bytes.
    explicit Writer(Bytes&& start) : out_(std::move(start)) {}

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { le(v, 2); }
    void u32(std::uint32_t v) { le(v, 4); }
    void u64(std::uint64_t v) { le(v, 8); }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void count(std::size_t n) { u32(static_cast<std::uint32_t>(n)); }
    // Bytes with no count, as for a fixed array of u8.
    void raw(ByteView bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    void bytes(ByteView bytes) {
        count(bytes.size());
        raw(bytes);
    }
    void str(std::string_view text) {
        count(text.size());
        out_.insert(out_.end(), text.begin(), text.end());
    }
    void cell(round::Cell c) {
        i16(c.row);
        i16(c.col);
    }
    void unit(round::Unit u) {
        u8(u.kind == round::Unit::Kind::Npc ? 1 : 0);
        u8(u.index);
    }
    void u16_list(const std::vector<std::uint16_t>& values);
    void u32_list(const std::vector<std::uint32_t>& values);

    template <typename T, typename F>
    void opt(const std::optional<T>& value, F&& each) {
        boolean(value.has_value());
        if (value) each(*this, *value);
    }
    template <typename T, typename F>
    void list(const std::vector<T>& values, F&& each) {
        count(values.size());
        for (const T& v : values) each(*this, v);
    }
    // Ascending key order, as the ordered map yields it: equal maps give equal bytes.
    template <typename K, typename V, typename FK, typename FV>
    void map(const std::map<K, V>& entries, FK&& key, FV&& value) {
        count(entries.size());
        for (const auto& [k, v] : entries) {
            key(*this, k);
            value(*this, v);
        }
    }

    const Bytes& view() const { return out_; }
    Bytes take() { return std::move(out_); }

private:
    void le(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    Bytes out_;
};

// Reads values from the front of a section. The first failure is kept and ends the decode:
// from then on every read yields a zero value and consumes nothing, so the section reader runs
// to its end without branching and reports that first text.
class Cursor {
public:
    explicit Cursor(ByteView bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool ok() const { return !error_; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
    // Records `text` unless an earlier failure is already recorded.
    void fail(std::string_view text);
    const std::string& error() const { return *error_; }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    bool boolean();
    // An option's tag: 0 absent, 1 present; any other byte fails as a boolean.
    bool tag() { return boolean(); }
    // An enum tag below `variants`, else `text`; a failed read gives 0.
    std::uint8_t enum_tag(std::uint8_t variants, std::string_view text = kInvalidEnum);
    round::Cell cell();
    round::Unit unit();

    // A list, byte list or string count, checked against the limit and the bytes left.
    std::uint32_t collection_count();
    std::uint32_t map_count();
    // `n` bytes from the front, or truncation and an empty view.
    ByteView take(std::size_t n);

    Bytes read_vec_bytes();
    std::string read_string();
    std::vector<std::uint16_t> u16_list();
    std::vector<std::uint32_t> u32_list();

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    std::optional<std::string> error_;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(ByteView bytes);

template <typename F>
using Read = std::invoke_result_t<F&, Cursor&>;

template <typename F>
auto read_opt(Cursor& c, F&& each) -> std::optional<Read<F>> {
    if (!c.tag()) return std::nullopt;
    return each(c);
}

template <typename F>
auto read_vec(Cursor& c, F&& each) -> std::vector<Read<F>> {
    std::vector<Read<F>> out;
    const std::uint32_t n = c.collection_count();
    for (std::uint32_t i = 0; i < n && c.ok(); ++i) out.push_back(each(c));
    if (!c.ok()) out.clear();
    return out;
}

template <typename FK, typename FV>
auto read_map(Cursor& c, FK&& key, FV&& value) -> std::map<Read<FK>, Read<FV>> {
    std::map<Read<FK>, Read<FV>> out;
    const std::uint32_t n = c.map_count();
    for (std::uint32_t i = 0; i < n && c.ok(); ++i) {
        auto k = key(c);
        auto v = value(c);
        if (!c.ok()) break;
        // Writers give ascending keys: append at the end then, else a checked insert.
        if (out.empty() || out.rbegin()->first < k) {
            out.emplace_hint(out.end(), std::move(k), std::move(v));
        } else if (!out.emplace(std::move(k), std::move(v)).second) {
            c.fail(kDuplicateKey);
        }
    }
    if (!c.ok()) out.clear();
    return out;
}

template <std::size_t N, typename F>
auto read_array(Cursor& c, F&& each) -> std::array<Read<F>, N> {
    std::array<Read<F>, N> out{};
    for (auto& v : out) v = each(c);
    return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> read_byte_array(Cursor& c) {
    std::array<std::uint8_t, N> out{};
    const ByteView b = c.take(N);
    if (c.ok()) std::copy(b.begin(), b.end(), out.begin());
    return out;
}

// Element readers and writers for the generic collections.
inline void write_str(Writer& w, const std::string& s) {
    w.str(s);
}
inline void write_bytes(Writer& w, const Bytes& b) {
    w.bytes(b);
}
inline std::string read_str(Cursor& c) {
    return c.read_string();
}
inline Bytes read_bytes(Cursor& c) {
    return c.read_vec_bytes();
}

// Five per-slot flags, no count.
inline void write_flags(Writer& w, const std::array<bool, 5>& flags) {
    for (bool f : flags) w.boolean(f);
}
inline std::array<bool, 5> read_flags(Cursor& c) {
    return read_array<5>(c, [](Cursor& c) { return c.boolean(); });
}

// The result of a section reader: the value, or the cursor's first failure.
template <typename T>
engine::Result<std::decay_t<T>> finish(const Cursor& c, T&& value) {
    if (!c.ok()) return engine::fail(c.error());
    return std::forward<T>(value);
}

}  // namespace ks1::image
