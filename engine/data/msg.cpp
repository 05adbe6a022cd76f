/*
 * Splits a dictionary into its words and a message file into its token lists, keeping the bytes
 * after the last parsed part as a tail. Words are found by searching for separators, while
 * messages are found by walking a table with one reader and opening a second reader at each list's
 * offset.
 */
#include "engine/data/msg.h"

#include <algorithm>

namespace engine::bin {

Decoded<Dictionary> read_dictionary(ByteView bytes) {
    const auto at = std::find(bytes.begin(), bytes.end(), '@');
    if (at == bytes.end()) return fail(Bad{"dict: no '@' terminator"});
    // The test for the beginning comes first because at - 1 would otherwise point before the
    // buffer.
    if (at == bytes.begin() || *(at - 1) != '^') {
        return fail(Bad{"dict: last word not '^'-terminated"});
    }
    Dictionary out;
    auto word = bytes.begin();
    const auto end = at - 1;  // the final '^'
    // Stopping at the final '^' avoids an extra empty word at the end: "AB^C^@" gives AB and C.
    // Two adjacent separators do give an empty word, which keeps its index.
    for (;;) {
        const auto sep = std::find(word, end, '^');
        out.words.emplace_back(word, sep);
        if (sep == end) break;
        word = sep + 1;
    }
    out.tail.assign(at + 1, bytes.end());
    return out;
}

}  // namespace engine::bin

namespace engine::msg {

using bin::Decoded;
using bin::fail;

namespace {

// `count` tokens starting at file offset `pos`.
Decoded<std::vector<std::uint16_t>> read_tokens(ByteView bytes, std::uint64_t pos,
                                                std::size_t count) {
    // An empty list needs no bytes, so its offset may lie past the end.
    if (pos > bytes.size()) {
        if (count == 0) return std::vector<std::uint16_t>{};
        return fail(bin::Short{pos, 2, 0});
    }
    bin::ByteReader r(bytes);
    (void)r.take(static_cast<std::size_t>(pos));
    return bin::read_words(r, count);
}

}  // namespace

Decoded<Messages> read_messages(ByteView bytes) {
    bin::ByteReader table(bytes);
    auto n = bin::read_u16(table);
    if (!n) return fail(n.error());

    Messages out;
    // Stored offsets count from just after the leading count word. With two messages the first
    // list is at 2 + 6 * 2 = 14, so its stored offset must be 12.
    std::uint64_t expected = 2 + 6 * std::uint64_t{*n};
    for (std::size_t j = 0; j < *n; ++j) {
        auto count = bin::read_u16(table);
        if (!count) return fail(count.error());
        auto offset = bin::read_u32(table);
        if (!offset) return fail(offset.error());
        const std::uint64_t at = std::uint64_t{*offset} + 2;
        if (at != expected) {
            return fail(bin::Value{"msg token offset", static_cast<std::int64_t>(at),
                                   static_cast<std::int64_t>(expected)});
        }
        auto tokens = read_tokens(bytes, expected, *count);
        if (!tokens) return fail(tokens.error());
        out.messages.push_back(std::move(*tokens));
        expected += 2 * std::uint64_t{*count};
    }
    const auto from = static_cast<std::size_t>(std::min<std::uint64_t>(expected, bytes.size()));
    out.tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
    return out;
}

}  // namespace engine::msg
