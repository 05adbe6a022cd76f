/*
 * Turns parsed TOML nodes into checked values, and values back into TOML text. The readers return
 * nothing on a wrong kind or range and leave it to the caller what a bad field means. One word
 * table serves both directions, through `read_word` and `word_of`. `Writer` appends to a single
 * string, passes keys through `key_text` and takes values already rendered by `quoted`, `array`,
 * `pair` or `boolean`. The last function works on a parsed tree instead, pruning it in place.
 */
#include "app/look/look_toml.h"

#include <algorithm>
#include <array>

#include "engine/core/panic.h"
#include "engine/core/utf8.h"

namespace app::look_toml {

std::optional<std::uint8_t> read_word(const toml::node& node, std::span<const Word> words) {
    std::string_view text;
    if (const auto* string = node.as_string()) {
        text = string->get();
    } else if (const auto* table = node.as_table(); table && table->size() == 1) {
        for (auto&& [key, value] : *table) {
            // `{fill = {}}` and `{fill = []}` both read as the word `fill`, while `{fill = 1}` is
            // refused.
            const bool empty = (value.is_table() && value.as_table()->empty()) ||
                               (value.is_array() && value.as_array()->empty());
            if (!empty) return std::nullopt;
            text = key.str();
        }
    } else {
        return std::nullopt;
    }
    for (const Word& word : words)
        if (word.text == text) return word.number;
    return std::nullopt;
}

// The first match wins, so where several words share a number the order of the table decides which
// is written: 0 in `kOnOff` gives "on", not "a".
std::string_view word_of(std::span<const Word> words, std::uint8_t number) {
    for (const Word& word : words)
        if (word.number == number) return word.text;
    engine::panic("look.toml: no word for value " + std::to_string(number));
}

std::optional<std::int64_t> read_int(const toml::node& node, std::int64_t min, std::int64_t max) {
    const auto* integer = node.as_integer();
    if (!integer) return std::nullopt;
    const std::int64_t value = integer->get();
    // Both bounds are allowed. The test is made in 64 bits, so callers that pass a narrower type's
    // limits can cast the result without loss.
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::optional<std::vector<std::int64_t>> read_ints(const toml::node& node, std::size_t count,
                                                   std::int64_t min, std::int64_t max) {
    const auto* array = node.as_array();
    if (!array || array->size() != count) return std::nullopt;
    std::vector<std::int64_t> out;
    out.reserve(count);
    for (const toml::node& element : *array) {
        const std::optional<std::int64_t> value = read_int(element, min, max);
        // One bad element refuses the whole array; no partial result gets out.
        if (!value) return std::nullopt;
        out.push_back(*value);
    }
    return out;
}

// The value goes out verbatim, so a string has to come through `quoted` first.
void Writer::key(std::string_view key, std::string_view value) {
    text_ += key_text(key);
    text_ += " = ";
    text_ += value;
    text_ += '\n';
}

void Writer::section(std::initializer_list<std::string_view> path) {
    text_ += "\n[";
    bool first = true;
    for (std::string_view part : path) {
        if (!first) text_ += '.';
        first = false;
        // Each part is quoted on its own, so a dot inside a panel name does not split it into two
        // keys.
        text_ += key_text(part);
    }
    text_ += "]\n";
}

std::string quoted(std::string_view raw) {
    // Repairing the UTF-8 first lets the loop work byte by byte: bytes of multi-byte characters
    // are above 0x7F, match no escape and are copied as they are.
    const std::string text = engine::utf8::lossy(raw);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string key_text(std::string_view key) {
    // `all_of` is true for an empty range, hence the separate test: an empty key must be written
    // as a pair of quotes.
    const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    return bare ? std::string(key) : quoted(key);
}

std::string array(std::span<const std::int64_t> values) {
    if (values.size() < 2) {
        return values.empty() ? "[]" : "[" + std::to_string(values.front()) + "]";
    }
    std::string out = "[\n";
    for (const std::int64_t value : values) out += "    " + std::to_string(value) + ",\n";
    out += "]";
    return out;
}

std::string pair(std::int64_t first, std::int64_t second) {
    const std::array<std::int64_t, 2> values{first, second};
    return array(values);
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

}  // namespace app::look_toml

namespace app::look {

void retain_known_components(toml::table& root, std::span<const std::string> names) {
    toml::table* layout = root["layout"].as_table();
    if (!layout) return;
    toml::table* components = (*layout)["components"].as_table();
    if (!components) return;
    for (auto it = components->begin(); it != components->end();) {
        const bool known = std::find(names.begin(), names.end(), it->first.str()) != names.end();
        // `erase` returns the iterator after the removed entry, which is why the loop header does
        // not advance it.
        it = known ? std::next(it) : components->erase(it);
    }
}

}  // namespace app::look
