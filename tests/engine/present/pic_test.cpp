/*
 * Checks PackBits unpacking alone, then inside picture files, then over a container of several
 * pictures. Two outcome helpers turn a result or an error into one string, so a table row can
 * state an accepted size or an exact refusal. A picture file is a 24-byte header, a packed body
 * and an optional tail, and the header's lengths have to agree with the picture's size and with
 * what unpacking consumed.
 */
#include "engine/present/pic.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine/data/container.h"
#include "tests/kit/pictures.h"

namespace {

using engine::Bytes;
using engine::ByteView;
using engine::bin::ByteWriter;
namespace bin = engine::bin;

std::string packbits_outcome(const Bytes& body, std::size_t expected) {
    auto out = bin::unpack_packbits(body, expected);
    if (!out) return out.error().to_text();
    return fmt::format("{} ({})", std::string(out->bytes.begin(), out->bytes.end()), out->consumed);
}

TEST(Packbits, UnpacksAndRefusesBodies) {
    struct Case {
        Bytes body;
        std::size_t expected;
        std::string want;
    };
    // A control byte n below 0x80 copies the next n + 1 bytes, one above 0x80 repeats the next
    // byte 257 - n times, and 0x80 does nothing. So 0xFE, which is 254, gives 3 copies and 0x81
    // gives 128. Where a run or literal is cut short, the offset in the error is that of the byte
    // after its control byte.
    const std::vector<Case> cases = {
        {{0x02, 'a', 'b', 'c'}, 3, "abc (4)"},
        {{0xFE, 'x'}, 3, "xxx (2)"},
        {{0x81, 'y'}, 128, std::string(128, 'y') + " (2)"},
        {{0x80, 0x80, 0x00, 'q', 0x80}, 1, "q (4)"},  // stops once full; the last byte is unread
        {{0x80}, 0, " (0)"},
        {{}, 0, " (0)"},
        {{0xFE, 'x'}, 2, R"(Value { what: "packbits length", got: 3, want: 2 })"},
        {{0x80}, 1, "Short { at: 1, need: 1, have: 0 }"},
        {{0x00, 'a', 0x03, 'b', 'c'}, 5, "Short { at: 3, need: 4, have: 2 }"},
        {{0xFE}, 3, "Short { at: 1, need: 1, have: 0 }"},
    };
    for (const auto& c : cases) EXPECT_EQ(packbits_outcome(c.body, c.expected), c.want) << c.want;
}

// A header of height 3, width 2 (24 unpacked bytes) with a given packed length field.
Bytes header(std::uint16_t unpacked, std::uint16_t packed) {
    // Height, width, 16 palette bytes and two lengths take 2 + 2 + 16 + 2 + 2 = 24 bytes, so the
    // body starts at offset 24. The unpacked size is 3 rows * 2 bytes * 4 planes = 24 as well.
    ByteWriter w;
    w.put_u16(3).put_u16(2).put_fill(16, 0x11).put_u16(unpacked).put_u16(packed);
    return std::move(w).take();
}

Bytes with(Bytes head, const Bytes& rest) {
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

std::string pic_outcome(const Bytes& file) {
    auto out = bin::unpack_pic(file);
    if (!out) return out.error().to_text();
    return fmt::format("{}x{} data {} tail {}", out->height, out->width, out->data.size(),
                       out->tail.size());
}

TEST(PackedPicture, ReadsAndRefusesFiles) {
    const Bytes full = {0xE9, 0x5A};  // 24 bytes of 0x5A
    const Bytes twenty_four = with(header(24, 2), full);
    struct Case {
        const char* name;
        Bytes file;
        std::string want;
    };
    // Header errors give offsets in the file, but errors found while unpacking count from the
    // start of the body: the cut literal is reported at 3, not 27. Four runs of 0xFB give 4 * 6 =
    // 24 bytes from 8 packed ones, so a packed length of 10 is refused even though the picture is
    // full.
    const std::vector<Case> cases = {
        {"accepted", twenty_four, "3x2 data 24 tail 0"},
        {"tail kept", with(header(24, 2), {0xE9, 0x5A, 1, 2, 3}), "3x2 data 24 tail 3"},
        {"no height", {}, "Short { at: 0, need: 2, have: 0 }"},
        {"height cut", {3}, "Short { at: 0, need: 2, have: 1 }"},
        {"no width", {3, 0, 2}, "Short { at: 2, need: 2, have: 1 }"},
        {"palette cut", Bytes(twenty_four.begin(), twenty_four.begin() + 19),
         "Short { at: 4, need: 16, have: 15 }"},
        {"no unpacked length", Bytes(twenty_four.begin(), twenty_four.begin() + 21),
         "Short { at: 20, need: 2, have: 1 }"},
        {"no packed length", Bytes(twenty_four.begin(), twenty_four.begin() + 22),
         "Short { at: 22, need: 2, have: 0 }"},
        {"unpacked length off by one", with(header(23, 2), {0xEA, 0x5A}),
         R"(Value { what: "pic unpacked length", got: 23, want: 24 })"},
        {"body cut", with(header(24, 5), full), "Short { at: 24, need: 5, have: 2 }"},
        {"body used up early", with(header(24, 10), {0xFB, 1, 0xFB, 2, 0xFB, 3, 0xFB, 4, 9, 9}),
         R"(Value { what: "pic packed length", got: 8, want: 10 })"},
        {"literal cut in the body", with(header(24, 3), {0xF0, 7, 0x09}),
         "Short { at: 3, need: 10, have: 0 }"},
        {"body overshoots", with(header(24, 2), {0xE8, 0}),
         R"(Value { what: "packbits length", got: 25, want: 24 })"},
    };
    for (const auto& c : cases) EXPECT_EQ(pic_outcome(c.file), c.want) << c.name;
}

TEST(PackedPicture, KeepsWhatWasWritten) {
    kit::PicFile file;
    file.height = 200;
    file.width = 40;
    for (std::size_t i = 0; i < 16; ++i) file.palette[i] = static_cast<std::uint8_t>(i * 3);
    std::uint32_t x = 7;
    for (std::size_t i = 0; i < 32000; ++i) {
        // Stretches of 40 equal bytes give the packer runs to shorten, and the generator's high
        // byte fills the gaps between them with varied bytes.
        x = x * 1103515245u + 12345u;
        file.data.push_back(static_cast<std::uint8_t>(i % 97 < 40 ? 0x33 : x >> 24));
    }
    file.tail = {9, 8, 7};
    const Bytes bytes = kit::build_pic(file);
    EXPECT_LT(bytes.size(), file.data.size());
    auto pic = bin::unpack_pic(bytes);
    ASSERT_TRUE(pic) << pic.error().to_text();
    EXPECT_EQ(pic->data, file.data);
    EXPECT_EQ(pic->tail, file.tail);
    EXPECT_EQ(pic->palette, file.palette);
    EXPECT_EQ(pic->height, 200);
    EXPECT_EQ(pic->width, 40);
}

TEST(PackedPicture, UnpacksContainersWholeOrNotAtAll) {
    auto pic_of = [](std::uint16_t height, std::uint8_t colour) {
        kit::PicFile f;
        f.height = height;
        f.width = 1;
        f.data.assign(std::size_t{height} * 4, colour);
        return kit::build_pic(f);
    };
    const Bytes good = kit::build_container({pic_of(1, 0x12), pic_of(2, 0x34), pic_of(3, 0x56)});
    auto entries = engine::container::entries(good);
    ASSERT_TRUE(entries);
    auto pics = bin::unpack_all(*entries);
    ASSERT_TRUE(pics) << pics.error().to_text();
    ASSERT_EQ(pics->size(), 3u);
    EXPECT_EQ((*pics)[2].data, Bytes(12, 0x56));

    // The third entry is empty, so its height can't be read; the two good pictures before it must
    // not come back as a partial result.
    const Bytes bad = kit::build_container({pic_of(1, 0x12), pic_of(2, 0x34), {}, pic_of(1, 0)});
    entries = engine::container::entries(bad);
    ASSERT_TRUE(entries);
    pics = bin::unpack_all(*entries);
    ASSERT_FALSE(pics);
    EXPECT_EQ(pics.error().to_text(), "Short { at: 0, need: 2, have: 0 }");
    EXPECT_TRUE(bin::unpack_all({}).value().empty());
}

}  // namespace
