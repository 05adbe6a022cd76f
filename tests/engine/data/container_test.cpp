/*
 * Tests the splitting of a container file: a u32 count, that many u32 offsets from the start of
 * the file, then the entry data. An entry runs to the next offset and the last one to the end of
 * the file, so no sizes are stored. Refusals are compared by their error text.
 */
#include "engine/data/container.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "tests/kit/pictures.h"

namespace {

using engine::Bytes;
using engine::bin::ByteWriter;
namespace container = engine::container;

// "ok" and the entry sizes, or the error's text form.
std::string outcome(const Bytes& file) {
    auto out = container::entries(file);
    if (!out) return out.error().to_text();
    std::string s = "ok";
    for (auto e : *out) s += fmt::format(" {}", e.size());
    return s;
}

// Builds a file from the count and offsets given as dwords, followed by `extra` bytes standing in
// as entry data.
Bytes words(std::vector<std::uint32_t> v, std::size_t extra = 0) {
    ByteWriter w;
    for (auto x : v) w.put_u32(x);
    w.put_fill(extra, 0xAB);
    return std::move(w).take();
}

TEST(Container, SplitsAndRefusesTables) {
    struct Case {
        const char* name;
        Bytes file;
        std::string want;
    };
    // The first offset must equal the table's end, 4 + 4 * count, so one entry has to start at 8.
    // In the last row the file is 16 + 8 = 24 bytes long and offsets 16, 19, 19 give sizes 3, 0
    // and 5. The huge count fails at byte 12, where the table runs out, before its first offset is
    // judged.
    const std::vector<Case> cases = {
        {"no entries", words({0}), "ok"},
        {"no entries, bytes after the count", words({0}, 9), "ok"},
        {"three bytes", Bytes{0, 0, 0}, "Short { at: 0, need: 4, have: 3 }"},
        {"two empty entries", words({2, 12, 12}), "ok 0 0"},
        {"offsets going back", words({2, 12, 11}, 1), R"(Bad("container offsets not sorted"))"},
        {"first offset past the table", words({1, 12}, 4),
         R"(Value { what: "container first offset", got: 12, want: 8 })"},
        {"table cut short", Bytes{1, 0, 0, 0, 8, 0}, "Short { at: 4, need: 4, have: 2 }"},
        {"one empty entry", words({1, 8}), "ok 0"},
        {"huge count", words({0xFFFFFFFF, 16, 20}), "Short { at: 12, need: 4, have: 0 }"},
        {"last offset past the end", words({2, 12, 20}, 3), "Short { at: 20, need: 0, have: 15 }"},
        {"entries to the end", words({3, 16, 19, 19}, 8), "ok 3 0 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.file), c.want) << c.name;
}

TEST(Container, EntriesAreTheWrittenBytes) {
    const std::vector<Bytes> entries = {{1, 2, 3}, {}, {4}, {5, 6, 7, 8, 9}};
    const Bytes file = kit::build_container(entries);
    auto out = container::entries(file);
    ASSERT_TRUE(out) << out.error().to_text();
    ASSERT_EQ(out->size(), entries.size());
    // Sizes alone would not show an entry cut from the wrong place, so the contents are compared
    // too.
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(Bytes((*out)[i].begin(), (*out)[i].end()), entries[i]) << i;
}

}  // namespace
