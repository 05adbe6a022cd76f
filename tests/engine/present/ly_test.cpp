/*
 * Checks the drawings parser on hand-built bytes, then on a file made by the kit's builder. A file
 * starts with a count of drawings, and each drawing with a count of its ten-byte primitives.
 * Refusals are compared by their exact text, so the reported offsets and sizes are tested too.
 */
#include "engine/present/ly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/pictures.h"

namespace present_ly_test {

namespace {

using engine::Bytes;
namespace ly = engine::ly;

// Reduces a parse to one comparable line: the error text, or ok followed by the primitive count of
// each drawing.
std::string outcome(const Bytes& file) {
    auto out = ly::parse(file);
    if (!out) return out.error().to_text();
    std::string s = "ok";
    for (const auto& d : *out) s += " " + std::to_string(d.size());
    return s;
}

TEST(Ly, ParsesAndRefusesFiles) {
    // Both counts are 1, so the primitive starts at offset 2, and nine bytes are one too few.
    Bytes nine_short = {1, 1};
    nine_short.insert(nine_short.end(), 9, 0);
    Bytes one_prim = {1, 1};
    one_prim.insert(one_prim.end(), 10, 0);
    Bytes extra = one_prim;
    extra.push_back(0);
    struct Case {
        const char* name;
        Bytes file;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"empty file", {}, "Short { at: 0, need: 1, have: 0 }"},
        {"no drawings", {0}, "ok"},
        {"one empty drawing", {1, 0}, "ok 0"},
        {"primitive cut short", nine_short, "Short { at: 2, need: 10, have: 9 }"},
        {"second drawing missing", {2, 0}, "Short { at: 2, need: 1, have: 0 }"},
        {"one primitive", one_prim, "ok 1"},
        {"a byte left over", extra, R"(Value { what: "trailing bytes", got: 1, want: 0 })"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.file), c.want) << c.name;
}

TEST(Ly, DecodesFieldsAndKeepsPrimitivesAfterTheEnd) {
    // The all-zero primitive has another after it, which must survive the parse.
    const ly::Drawings drawings = {
        {{-1, 300, -32768, 32767, 3, 15}, {0, 0, 0, 0, 0, 0}, {5, 6, 7, 8, 4, 16}},
        {},
        {{1, 2, 3, 4, 6, 0}},
    };
    const Bytes file = kit::build_ly(drawings);
    // Field order on file: op, argument, then the coordinates little-endian.
    EXPECT_EQ(Bytes(file.begin() + 2, file.begin() + 12),
              (Bytes{3, 15, 0xFF, 0xFF, 0x2C, 0x01, 0x00, 0x80, 0xFF, 0x7F}));
    auto out = ly::parse(file);
    ASSERT_TRUE(out) << out.error().to_text();
    EXPECT_EQ(*out, drawings);
}

}  // namespace

}  // namespace present_ly_test
