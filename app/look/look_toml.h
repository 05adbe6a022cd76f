#pragma once

// The pieces of look.toml that the look settings and the layout settings share: strict readers
// of parsed TOML values and the emitter of the written layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

namespace app::look_toml {

// One word of an enumeration and the number it stands for. A number may have several words;
// the first is the one written.
struct Word {
    std::string_view text;
    std::uint8_t number;
};

// A word field: the word itself, or a table whose one entry has the word as its key and an
// empty table or an empty array as its value. Words are case-sensitive.
std::optional<std::uint8_t> read_word(const toml::node& node, std::span<const Word> words);

template <typename E, std::size_t N>
std::optional<E> read_enum(const toml::node& node, const std::array<Word, N>& words) {
    const std::optional<std::uint8_t> number = read_word(node, words);
    if (!number) return std::nullopt;
    return static_cast<E>(*number);
}

// Reads a field that may be absent into `out`: an absent field keeps its default; false when
// the value does not read.
template <typename T, typename Read>
bool read_field(const toml::node* node, T& out, Read read) {
    if (!node) return true;
    auto value = read(*node);
    if (!value) return false;
    out = std::move(*value);
    return true;
}

// Reads a field that is set by its presence.
template <typename T, typename Read>
bool read_set(const toml::node* node, std::optional<T>& out, Read read) {
    if (!node) return true;
    out = read(*node);
    return out.has_value();
}

// The written word of a number; a number with no word is a broken invariant.
std::string_view word_of(std::span<const Word> words, std::uint8_t number);

template <typename E, std::size_t N>
std::string quoted_word(const std::array<Word, N>& words, E value);

// An integer from `min` to `max`; a float or any other kind gives nothing.
std::optional<std::int64_t> read_int(const toml::node& node, std::int64_t min, std::int64_t max);

// An array of exactly `count` integers, each from `min` to `max`.
std::optional<std::vector<std::int64_t>> read_ints(const toml::node& node, std::size_t count,
                                                   std::int64_t min, std::int64_t max);

template <typename T>
std::optional<std::pair<T, T>> read_pair(const toml::node& node) {
    const auto values =
        read_ints(node, 2, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (!values) return std::nullopt;
    return std::pair<T, T>{static_cast<T>((*values)[0]), static_cast<T>((*values)[1])};
}

// Written text. Plain keys are written before the first section; every section follows an
// empty line.
class Writer {
public:
    void key(std::string_view key, std::string_view value);
    // A section header from its key path: [a.b."c d"]
    void section(std::initializer_list<std::string_view> path);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A TOML basic string, with the escapes that TOML defines; ill-formed UTF-8 becomes U+FFFD so
// that the file stays readable.
std::string quoted(std::string_view text);
// A key: bare when it is one, else quoted.
std::string key_text(std::string_view key);
// An array of integers: two or more are written one a line, four spaces in, each with a comma,
// the closing bracket alone on its line.
std::string array(std::span<const std::int64_t> values);
std::string pair(std::int64_t first, std::int64_t second);
std::string boolean(bool value);

template <typename E, std::size_t N>
std::string quoted_word(const std::array<Word, N>& words, E value) {
    return quoted(word_of(words, static_cast<std::uint8_t>(value)));
}

}  // namespace app::look_toml

namespace app::look {

// Removes from the parsed file's [layout.components] every entry whose key is none of the
// names, when `layout` is a table whose `components` is a table.
void retain_known_components(toml::table& root, std::span<const std::string> names);

}  // namespace app::look
