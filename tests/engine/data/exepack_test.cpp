/*
 * Tests the unpacking of EXEPACK-compressed DOS executables against files packed by the test kit
 * or assembled from hand-written parts. The unpacker finds the EXEPACK header through the CS field
 * of the MZ header, runs the packed commands from the end of the data downwards, and rebuilds an
 * MZ file with an ordinary relocation table. Round trips compare complete files, the failure tests
 * compare error texts, and a last group damages a good file in a repeatable way.
 */
#include "engine/data/exepack.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/kit/exe.h"

namespace {

using engine::Bytes;
using engine::ByteView;
using engine::bin::Bad;
using engine::bin::DecodeError;
using engine::bin::Short;
using kit::MzExe;
using kit::PackedParts;
using kit::Relocation;
namespace exepack = engine::exepack;

std::string outcome(const Bytes& file) {
    auto out = exepack::unpack(file);
    return out ? "ok" : out.error().to_text();
}

std::string bad(const char* text) {
    return DecodeError(Bad{text}).to_text();
}

// Bytes with short runs and a few long ones, deterministic.
Bytes mixed_image(std::size_t size) {
    Bytes out(size);
    // A fixed seed and wrapping unsigned arithmetic give the same image on each run. Pieces are 1
    // to 40 bytes long, clipped at the end of the image, and either repeat one byte or step by 7,
    // so both fill and literal commands have something to encode.
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size;) {
        x = x * 1103515245u + 12345u;
        const std::size_t n = std::min<std::size_t>(size - i, 1 + (x >> 16) % 40);
        const bool run = (x >> 8) % 3 == 0;
        for (std::size_t k = 0; k < n; ++k)
            out[i + k] = static_cast<std::uint8_t>(run ? x >> 24 : (x >> 24) + k * 7);
        i += n;
    }
    return out;
}

// What unpacking a packed `exe` should give: the same file with relocations in frame order and
// the maximum extra paragraphs set to 0xFFFF.
Bytes expected_exe(MzExe exe) {
    // The packed form groups relocations by segment frame and so loses their order across frames.
    // Within a frame the order is kept, which is why the sort must be stable.
    exe.max_extra = 0xFFFF;
    std::stable_sort(
        exe.relocations.begin(), exe.relocations.end(),
        [](const Relocation& a, const Relocation& b) { return a.segment < b.segment; });
    return kit::build_mz(exe);
}

MzExe small_exe() {
    MzExe exe;
    exe.min_extra = 0x20;
    exe.ip = 0x1234;
    exe.cs = 0x0010;
    exe.sp = 0x0800;
    exe.ss = 0x0040;
    // The two entries lie in different frames, 0x0000 and 0x1000, so more than one relocation
    // group is in use.
    exe.relocations = {{0x0003, 0x0000}, {0x0010, 0x1000}};
    exe.image = mixed_image(256);
    return exe;
}

// A hand-written packed area for a 16-byte image.
PackedParts parts_with(Bytes packed, std::uint16_t dest_paragraphs = 1) {
    // The destination size is in paragraphs of 16 bytes, so the default of 1 gives the 16-byte
    // image.
    PackedParts parts;
    parts.packed = std::move(packed);
    parts.dest_paragraphs = dest_paragraphs;
    return parts;
}

TEST(Exepack, RoundTripsPackedExecutables) {
    struct Case {
        const char* name;
        MzExe exe;
        kit::PackOptions options;
    };
    MzExe big;  // literal and fill both longer than one command's 0xFFFF
    big.image = Bytes(0x10010);
    // Neighbouring bytes differ by 7 or 8 here, so this part holds no runs; the zeros and the 0xCC
    // bytes appended next are the runs.
    for (std::size_t i = 0; i < big.image.size(); ++i)
        big.image[i] = static_cast<std::uint8_t>(i * 7 + i / 5);
    big.image.resize(big.image.size() + 0x18000, 0x00);
    big.image.resize(big.image.size() + 0x40, 0xCC);
    big.relocations = {{0xFFFE, 0x9000}, {0x0000, 0x0000}, {0x1234, 0x2000}, {0x0002, 0x0000}};
    MzExe runs;
    runs.image = Bytes(64, 0xAB);
    MzExe text;
    text.image = Bytes(32, ' ');
    std::copy_n("CALL 4FCB", 9, text.image.begin() + 3);
    const std::vector<Case> cases = {
        {"small, 16-byte header", small_exe(), {}},
        {"small, 18-byte header", small_exe(), {.long_header = true}},
        {"raw prefix below the commands", small_exe(), {.raw_prefix = 48}},
        {"over 64 KiB with long runs", big, {}},
        {"one run", runs, {}},
        {"text", text, {.long_header = true}},
    };
    for (const auto& c : cases) {
        auto out = exepack::unpack(kit::pack(c.exe, c.options));
        ASSERT_TRUE(out) << c.name << ": " << out.error().to_text();
        // Equality of the whole file covers the header fields, the relocation table and the image
        // together.
        EXPECT_EQ(out->exe, expected_exe(c.exe)) << c.name;
        EXPECT_EQ(out->relocations, c.exe.relocations.size()) << c.name;
        // The commands write from the top of the image downwards, and the raw prefix is left in
        // place below them, so the lowest byte written is at the prefix's length, or 0 without
        // one.
        EXPECT_EQ(out->lowest_write, c.options.raw_prefix) << c.name;
    }
}

TEST(Exepack, HeaderFailures) {
    const Bytes good = kit::pack(small_exe());
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + n); };
    auto poke = [&](std::size_t at, std::uint16_t v) {
        Bytes b = good;
        kit::poke_u16(b, at, v);
        return b;
    };
    const std::size_t module = good.size() - 32;  // the kit's header is two paragraphs
    // CS, at offset 22 of the MZ header, is the paragraph within the load module where the EXEPACK
    // header starts.
    const std::uint16_t cs = kit::peek_u16(good, 22);
    struct Case {
        const char* name;
        Bytes file;
        std::string want;
    };
    // The header is read in groups, and a cut is reported at the start of the group it falls in: 5
    // bytes leave 3 of the 6 needed at offset 2. Sizes in paragraphs are multiplied by 16 before
    // the check, so 0x1000 needs 65536 bytes and 0x8000 needs 524288. The last row leaves 10 bytes
    // of the EXEPACK header, too few to reach the signature.
    const std::vector<Case> cases = {
        {"one byte", Bytes{'M'}, "Short { at: 0, need: 2, have: 1 }"},
        {"empty", Bytes{}, "Short { at: 0, need: 2, have: 0 }"},
        {"swapped signature", poke(0, 0x4D5A), bad("EXEPACK MZ magic")},
        {"cut in 2..7", cut(5), "Short { at: 2, need: 6, have: 3 }"},
        {"cut in header size", cut(9), "Short { at: 8, need: 2, have: 1 }"},
        {"cut in minimum extra", cut(10), "Short { at: 10, need: 2, have: 0 }"},
        {"cut in 12..21", cut(15), "Short { at: 12, need: 10, have: 3 }"},
        {"cut in CS", cut(23), "Short { at: 22, need: 2, have: 1 }"},
        {"header beyond file", poke(8, 0x1000),
         fmt::format("Short {{ at: 0, need: 65536, have: {} }}", good.size())},
        {"packed data beyond module", poke(22, 0x8000),
         fmt::format("Short {{ at: 0, need: 524288, have: {} }}", module)},
        {"module ends inside EXEPACK header", cut(32 + cs * 16 + 10), bad("EXEPACK RB signature")},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.file), c.want) << c.name;
}

TEST(Exepack, SignatureMustStandAt14Or16) {
    PackedParts parts = kit::pack_parts(small_exe());
    // File offset of the signature: the 32-byte MZ header, the packed data rounded up to a whole
    // paragraph, then 14 bytes into the EXEPACK header.
    const std::size_t rb_at = 32 + (parts.packed.size() + 15) / 16 * 16 + 14;

    Bytes no_rb = kit::assemble(parts);
    no_rb[rb_at] = 'R';
    no_rb[rb_at + 1] = 'C';
    EXPECT_EQ(outcome(no_rb), bad("EXEPACK RB signature"));

    // "RB" inside the destination length at 12 comes first, although "RB" also stands at 14.
    PackedParts at12 = parts;
    // Stored low byte first, 0x4252 is the bytes 'R' and 'B' at offsets 12 and 13.
    at12.dest_paragraphs = 0x4252;
    EXPECT_EQ(outcome(kit::assemble(at12)), bad("EXEPACK RB signature"));

    // The 18-byte header carries it at 16.
    PackedParts longer = parts;
    longer.long_header = true;
    Bytes file = kit::assemble(longer);
    EXPECT_EQ(outcome(file), "ok");
    // The longer header moves the signature by one word, from 14 to 16, and both places must be
    // accepted.
    EXPECT_EQ(file[rb_at + 2], 'R');
}

TEST(Exepack, CommandFailures) {
    // A command is stored with its data first, then a 16-bit count, then the command byte, because
    // it is read backwards. `last` marks the command after which unpacking stops.
    auto fill = [](std::uint8_t v, std::uint16_t n, bool last) {
        kit::ByteWriter w;
        kit::put_fill(w, v, n, last);
        return w;
    };
    struct Case {
        const char* name;
        PackedParts parts;
        std::string want;
    };
    Bytes junk_then_fill = {1, 2, 3, 4, 5};
    {
        // Five stray bytes sit below a fill of the whole image. After the fill the write position
        // is 0 while the source still stands at 5, which is the overlap refused below.
        kit::ByteWriter w;
        w.put_bytes(junk_then_fill);
        kit::put_fill(w, 'A', 16, true);
        junk_then_fill = std::move(w).take();
    }
    // In the raw rows 0xB1 is a fill and 0xB3 a literal, with the count before it: 0x41, 5, 0,
    // 0xB3 asks for five bytes where one exists. The image has 16 bytes, so a fill of 17
    // underflows. The 0xB4 row shows that the count is checked against the room left before the
    // command byte is judged. Trailing 0xFF bytes are skipped as padding, so data made only of
    // them holds no command.
    const std::vector<Case> cases = {
        {"packed area larger than image", parts_with(fill(0, 16, true).view(), 0),
         bad("EXEPACK packed image exceeds output size")},
        {"no packed area, no image", parts_with({}, 0), bad("EXEPACK missing command")},
        {"only 0xFF", parts_with(Bytes(16, 0xFF)), bad("EXEPACK missing command")},
        {"commands run out", parts_with(fill(0, 0, false).view()), bad("EXEPACK missing command")},
        {"fill beyond image", parts_with(fill(0, 17, true).view()),
         bad("EXEPACK output underflow")},
        {"fill without fill byte", parts_with({0x01, 0x00, 0xB1}),
         bad("EXEPACK missing fill byte")},
        {"literal longer than data", parts_with({0x41, 0x05, 0x00, 0xB3}),
         bad("EXEPACK truncated literal")},
        {"bad command", parts_with({0x00, 0x00, 0xB5}), bad("EXEPACK bad command")},
        {"bad command with huge count", parts_with({0xFF, 0xFF, 0xB4}),
         bad("EXEPACK output underflow")},
        {"last command leaves source above write position", parts_with(junk_then_fill),
         bad("EXEPACK overlap")},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(kit::assemble(c.parts)), c.want) << c.name;
}

TEST(Exepack, RelocationTableFailures) {
    const Bytes good = kit::pack(small_exe());
    Bytes no_marker = good;
    const std::string_view marker = "Packed file is corrupt";
    auto at = std::search(no_marker.begin(), no_marker.end(), marker.begin(), marker.end());
    // The marker must be found before it is changed, since the next line writes through the
    // iterator.
    ASSERT_NE(at, no_marker.end());
    // Changes one letter of the marker, the 'f' of "file", which is enough for the table not to be
    // recognised.
    at[7] = 'F';
    EXPECT_EQ(outcome(no_marker), bad("EXEPACK relocation marker missing"));

    // The last group's count is cut in half; `at` counts from the start of the load module.
    const Bytes cut(good.begin(), good.end() - 1);
    // The last group is empty, so its count is the final two bytes of the file; subtracting the
    // 32-byte header turns that file offset into a module offset.
    EXPECT_EQ(outcome(cut),
              fmt::format("Short {{ at: {}, need: 2, have: 1 }}", good.size() - 32 - 2));
}

TEST(Exepack, RelocationCountMustFitItsField) {
    PackedParts parts = kit::pack_parts(small_exe());
    // Sixteen groups of 4096 are 65536 entries, one more than a u16 holds, so dropping one gives
    // the largest count allowed.
    for (auto& g : parts.groups) g.assign(4096, 0x0002);
    parts.groups[15].pop_back();
    auto ok = exepack::unpack(kit::assemble(parts));
    ASSERT_TRUE(ok) << ok.error().to_text();
    EXPECT_EQ(ok->relocations, 0xFFFFu);
    EXPECT_EQ(kit::peek_u16(ok->exe, 6), 0xFFFF);
    // The header size is rounded up to paragraphs: 28 bytes of fields and 4 bytes for an entry
    // give 262168 bytes, or 16386 paragraphs, which still fits its field.
    EXPECT_EQ(kit::peek_u16(ok->exe, 8), (28 + 4 * 0xFFFF + 15) / 16);

    parts.groups[15].push_back(0x0002);
    EXPECT_EQ(outcome(kit::assemble(parts)), bad("EXEPACK MZ field exceeds u16"));
}

TEST(Exepack, RelocationsKeepTheirFrames) {
    MzExe exe = small_exe();
    exe.relocations.clear();
    // Adds one relocation for each of the 16 frames from the highest down, so the ascending order
    // expected below must come from the grouping and not from the input.
    for (int k = 15; k >= 0; --k)
        exe.relocations.push_back(
            {static_cast<std::uint16_t>(k * 3), static_cast<std::uint16_t>(k << 12)});
    auto out = exepack::unpack(kit::pack(exe));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->relocations, 16u);
    // The field at 24 gives the place of the table, 0x1C, right after the 28 bytes of header
    // fields. An entry there is the offset word followed by the segment word.
    EXPECT_EQ(kit::peek_u16(out->exe, 24), 0x1C);
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(kit::peek_u16(out->exe, 0x1C + 4 * k), k * 3);
        EXPECT_EQ(kit::peek_u16(out->exe, 0x1C + 4 * k + 2), k * 0x1000);
    }
}

TEST(Exepack, PageFieldsAtAndAfterA512Multiple) {
    struct Case {
        std::size_t relocations, image, last_page, pages, header_paragraphs;
    };
    // The size fields count the whole file, header included. At an exact multiple of 512 the
    // last-page field is 0 and no extra page is counted: 512 bytes give 0 and 1, while 528 give 16
    // and 2. Five relocations take the header from 32 to 48 bytes, so a smaller image reaches the
    // same multiple.
    const std::vector<Case> cases = {
        {1, 480, 0, 1, 2},   // 32 + 480 = 512
        {1, 496, 16, 2, 2},  // 528
        {5, 464, 0, 1, 3},   // 48 + 464 = 512
        {0, 1024 - 32, 0, 2, 2},
    };
    for (const auto& c : cases) {
        MzExe exe;
        exe.image = Bytes(c.image, 0x11);
        for (std::size_t i = 0; i < c.relocations; ++i)
            exe.relocations.push_back({static_cast<std::uint16_t>(2 * i), 0});
        auto out = exepack::unpack(kit::pack(exe));
        ASSERT_TRUE(out);
        EXPECT_EQ(kit::peek_u16(out->exe, 2), c.last_page) << c.image;
        EXPECT_EQ(kit::peek_u16(out->exe, 4), c.pages) << c.image;
        EXPECT_EQ(kit::peek_u16(out->exe, 8), c.header_paragraphs) << c.image;
        EXPECT_EQ(out->exe.size(), c.header_paragraphs * 16 + c.image);
    }
}

TEST(Exepack, TrailingFillBytesAreSkipped) {
    const MzExe exe = small_exe();
    PackedParts parts = kit::pack_parts(exe);
    // Rounds up to a paragraph and adds two more, all 0xFF, so the unpacker has to step back over
    // at least 32 bytes to find the first command.
    parts.packed.resize((parts.packed.size() + 15) / 16 * 16 + 32, 0xFF);
    auto out = exepack::unpack(kit::assemble(parts));
    ASSERT_TRUE(out) << out.error().to_text();
    EXPECT_EQ(out->exe, expected_exe(exe));
}

TEST(Exepack, EmptyFillConsumesItsByteAndLowerImageKeepsPackedBytes) {
    // Commands are read from the end, so the one written last runs first. The empty fill must
    // still step over its fill byte 0x77, or the copy below it would be read one byte off.
    kit::ByteWriter w;
    const Bytes abcd = {'a', 'b', 'c', 'd'};
    kit::put_copy(w, abcd, true);      // read last: the 4 bytes below the top
    kit::put_fill(w, 0x77, 0, false);  // read first: writes nothing
    const Bytes packed = w.view();
    auto out = exepack::unpack(kit::assemble(parts_with(packed)));
    ASSERT_TRUE(out) << out.error().to_text();
    EXPECT_EQ(out->lowest_write, 12u);
    // The two commands take 7 + 4 = 11 bytes, padded with 0xFF to 16. The copy replaces only bytes
    // 12 to 15, so the packed bytes remain below it as part of the image.
    Bytes image = packed;
    image.resize(16, 0xFF);
    std::copy(abcd.begin(), abcd.end(), image.begin() + 12);
    EXPECT_EQ(Bytes(out->exe.end() - 16, out->exe.end()), image);
}

// Whatever the damage, the unpacker answers with an error or a consistent executable.
TEST(Exepack, PrefixesAndCorruptionsNeverReadOutOfBounds) {
    const Bytes good = kit::pack(small_exe());
    ASSERT_TRUE(exepack::unpack(good));
    // File offset of the EXEPACK header: the 32-byte MZ header plus CS in paragraphs.
    const std::size_t exepack_header = 32 + kit::peek_u16(good, 22) * 16u;
    auto check_consistent = [](const exepack::Unpacked& out) {
        const std::size_t size = out.exe.size();
        // The smallest header is 28 bytes rounded up to 32, so a shorter result cannot be a
        // complete file.
        ASSERT_GE(size, 32u);
        EXPECT_EQ(kit::peek_u16(out.exe, 2), size % 512);
        EXPECT_EQ(kit::peek_u16(out.exe, 4), (size + 511) / 512);
        EXPECT_EQ(kit::peek_u16(out.exe, 6), out.relocations);
        // The file without its header is the image, and the lowest write cannot lie beyond its
        // end.
        EXPECT_LE(out.lowest_write, size - kit::peek_u16(out.exe, 8) * 16u);
    };
    // The relocation table reaches to the last byte of the file, so even the prefix missing a
    // single byte has to fail.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(exepack::unpack(ByteView(good).first(n))) << "prefix " << n;

    // A xorshift generator with a fixed seed, so a failing round can be repeated. The seed must
    // not be zero, because zero would only ever produce zero.
    std::uint32_t x = 0x2545F491;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    int accepted = 0;
    for (int i = 0; i < 400; ++i) {
        Bytes file = good;
        const int edits = 1 + static_cast<int>(next() % 3);
        for (int e = 0; e < edits; ++e) {
            // Mostly where counts and offsets live: the MZ header, the last commands with the
            // EXEPACK header, the relocation table.
            const std::uint32_t r = next();
            const std::size_t zone[4][2] = {{0, file.size()},
                                            {0, 32},
                                            {exepack_header - 16, exepack_header + 24},
                                            {file.size() - 40, file.size()}};
            const auto& [from, to] = zone[r % 4];
            // The low two bits of r choose the zone and the remaining bits the place in it, so the
            // two choices do not depend on each other.
            file[from + (r / 4) % (to - from)] = static_cast<std::uint8_t>(next());
        }
        auto out = exepack::unpack(file);
        if (out) {
            ++accepted;
            // A failed ASSERT inside the lambda returns from the lambda only, so the remaining
            // rounds still run.
            check_consistent(*out);
        }
    }
    EXPECT_GT(accepted, 0);  // some damage (to image bytes) still unpacks
}

TEST(Exepack, MzHeaderBytesReadsTheParagraphCount) {
    // Five relocations: 28 + 20 bytes, rounded up to 48, the header the unpacked file carries.
    MzExe exe = small_exe();
    exe.relocations = {{0, 0}, {2, 0}, {4, 0x10}, {6, 0}, {8, 0x20}};
    const auto out = exepack::unpack(kit::pack(exe, {}));
    ASSERT_TRUE(out) << out.error().to_text();
    EXPECT_EQ(exepack::mz_header_bytes(out->exe), std::size_t{48});

    // Ten bytes are the least that hold the paragraph count at offset 8. The other fields stay
    // zero, so the result depends on that count alone: 0xFFFF * 16 = 0xFFFF0.
    Bytes fields(10, 0);
    fields[8] = 0xFF;
    fields[9] = 0xFF;
    EXPECT_EQ(exepack::mz_header_bytes(fields), std::size_t{0xFFFF0});  // the count is unsigned
    // With nine bytes the high half of the count is missing, and the answer is no value rather
    // than a guess from the low half.
    EXPECT_EQ(exepack::mz_header_bytes(ByteView(fields).first(9)), std::nullopt);
    EXPECT_EQ(exepack::mz_header_bytes(ByteView{}), std::nullopt);
}

}  // namespace
