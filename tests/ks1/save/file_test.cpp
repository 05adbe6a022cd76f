/*
 * Checks the save format from both sides: states pass through encode and decode and must come back
 * equal, and files built by hand from sections must be accepted or refused with an exact message.
 * A file is a header, tagged sections and an end record with a checksum; a body is the same
 * without the end record, which seal adds. The full decode reads the squad and play sections,
 * while the plain one passes over them.
 */
#include "ks1/save/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/core/fnv.h"
#include "ks1/save/image/image_play.h"
#include "ks1/save/image/image_squad.h"
#include "tests/kit/bytes.h"
#include "tests/kit/ground.h"
#include "tests/kit/play_images.h"
#include "tests/kit/saves.h"

namespace {

using namespace ks1;
using engine::Bytes;
using kit::error_text;
using kit::SaveFileBuilder;

// Low byte first, as the format stores its numbers: 4 gives 4, 0, 0, 0.
Bytes u32_bytes(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// A party-block segment of `size` bytes.
Bytes segment_payload(std::uint16_t number, std::size_t size) {
    // The payload starts with the segment number, low byte first, and the zero bytes of the
    // segment follow. For number 0x40 and size 1 it is 40 00 00, three bytes in all.
    Bytes p = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8)};
    p.resize(2 + size);
    return p;
}

// Compares in both directions: an equal state shows that no field is lost, and equal bytes show
// that encoding has one fixed result for a state. The machine save has no squad or play part, and
// these must come back absent, not as empty parts.
TEST(SaveFile, EveryPartRoundTripsByteForByte) {
    for (const SaveState& state : {kit::full_save(), kit::machine_save()}) {
        const Bytes bytes = save::encode(state);
        const auto back = save::decode(bytes);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, state);
        EXPECT_EQ(save::encode(*back), bytes);
    }
    const auto machine = save::decode(save::encode(kit::machine_save()));
    ASSERT_TRUE(machine);
    EXPECT_FALSE(machine->squad);
    EXPECT_FALSE(machine->play);
}

// The bytes before the end record decode as the file does, whether handed as a body with its
// sealer or as the sealed file; sealing them gives the file's bytes.
TEST(SaveFile, TheBodyIsTheFileBeforeItsEndRecord) {
    for (const SaveState& state : {kit::full_save(), kit::machine_save()}) {
        const Bytes file = save::encode(state);
        Bytes body = save::encode_body(state);
        EXPECT_EQ(body.size() + save::kEndRecordBytes, file.size());
        for (const engine::OfferedSave& offered :
             {engine::OfferedSave(body, &save::seal), engine::OfferedSave(file)}) {
            EXPECT_EQ(offered.complete(), file);
            const auto back = save::decode_offered(offered);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(*back, state);
        }
        // Sealing appends to the body in place, so it has to come after the loop, which needs the
        // body still unsealed.
        save::seal(body);
        EXPECT_EQ(body, file);
    }
}

// The plain decode is the full one without the typed sections, whose payloads it never reads:
// a damaged play section fails the full decode only.
TEST(SaveFile, ThePlainDecodeLeavesTheTypedSectionsUnread) {
    SaveState state = kit::full_save();
    Bytes body = save::encode_body(state);
    const auto plain = save::decode_plain(engine::OfferedSave(body, &save::seal));
    ASSERT_TRUE(plain) << plain.error();
    // The expected plain result is the full state with only its two typed parts removed; all the
    // rest must still be read.
    SaveState without = state;
    without.squad.reset();
    without.play.reset();
    EXPECT_EQ(*plain, without);
    // The play section is the body's last: its first payload byte starts its version.
    const std::size_t play = body.size() - image::encode_play(*state.play).size();
    body[play] ^= 0xFF;
    // No checksum is stored in a body, so the full decode fails here because of the changed
    // version and not because of a checksum mismatch.
    const engine::OfferedSave damaged(body, &save::seal);
    EXPECT_FALSE(save::decode_offered(damaged));
    const auto still = save::decode_plain(damaged);
    ASSERT_TRUE(still) << still.error();
    EXPECT_EQ(*still, without);
}

// The typed sections are written into the body in place: each payload is what its encoder
// gives on its own, under the length it has.
TEST(SaveFile, TypedSectionsHoldTheirEncodersPayloads) {
    // The second round swaps in a large combat state, so the length written for the squad section
    // is tested with more than one payload size.
    for (const bool large : {false, true}) {
        SaveState s = kit::full_save();
        if (large) s.squad.emplace(kit::large_combat_state());
        const Bytes body = save::encode_body(s);
        std::map<std::string, Bytes> typed;
        // The magic takes 8 bytes, the version 2 and the label length 1, at index 10. The first
        // section therefore starts at 11 plus that length.
        std::size_t at = 11 + body[10];  // magic, version, label
        while (at < body.size()) {
            const std::string tag(body.begin() + at, body.begin() + at + 4);
            // A section is a 4-byte tag, a 4-byte length with the low byte first, and the payload.
            // The top byte is widened before the shift, because as an int a value of 0x80 or more
            // would reach the sign bit.
            const std::size_t n = body[at + 4] | (body[at + 5] << 8) | (body[at + 6] << 16) |
                                  (std::size_t{body[at + 7]} << 24);
            // Stops before the copy below could run past the end of the body on a wrong length.
            ASSERT_LE(at + 8 + n, body.size()) << tag;
            if (tag == "SQD " || tag == "PLAY")
                typed[tag] = Bytes(body.begin() + at + 8, body.begin() + at + 8 + n);
            at += 8 + n;
        }
        // The walk must end exactly on the last byte, so the sections fill the body with no gap
        // and no leftover.
        EXPECT_EQ(at, body.size());
        EXPECT_EQ(typed["SQD "], image::encode_sqd(*s.squad)) << large;
        EXPECT_EQ(typed["PLAY"], image::encode_play(*s.play)) << large;
    }
}

// Without an end record to check, a body still fails every other check of the file.
TEST(SaveFile, ABodyFailsTheChecksOfTheFileButTheChecksum) {
    // Dropping the end record of a complete file gives a body that is valid in every other way, so
    // each case below fails for its own reason.
    const Bytes file = SaveFileBuilder().required().end();
    const Bytes body(file.begin(), file.end() - save::kEndRecordBytes);
    Bytes flipped = body;
    flipped[40] ^= 1;  // a byte of the data segment's payload: no checksum tells
    ASSERT_TRUE(save::decode_body(flipped));
    Bytes cut = body;  // a section tag cut short
    cut.push_back('X');
    struct Case {
        const char* name;
        Bytes input;
        std::string want;
    };
    // The sealed file is refused because an end record has no place in a body. The lone X fails at
    // body.size(), the offset where the incomplete tag starts.
    const std::vector<Case> cases = {
        {"the sealed file", file, "save: end record before the end of the body"},
        {"a tag cut short", cut, "save: truncated at byte " + std::to_string(body.size())},
        {"no mode", SaveFileBuilder().required_except("MODE").bytes(),
         "save: missing MODE section"},
        {"bad magic", Bytes{'K', 'S', '1', 'S', 'A', 'V', 'E', '!', 1, 0},
         "save: not a Kestrion 1 Ovrel save (bad magic)"},
    };
    for (const auto& c : cases) {
        // Both ways in must give the same message, so offering a body with its sealer skips none
        // of the checks.
        EXPECT_EQ(error_text(save::decode_body(c.input)), c.want) << c.name;
        EXPECT_EQ(error_text(save::decode_offered(engine::OfferedSave(c.input, &save::seal))),
                  c.want)
            << c.name;
    }
}

TEST(SaveFile, HeaderSectionsAndEndRecordLayout) {
    SaveState s = kit::machine_save();
    s.squad.emplace();  // present but empty
    s.segments.erase(0x1234);
    const Bytes bytes = save::encode(s);
    // Eight magic bytes, the version 1 in two bytes, then the label length 12. The label fills
    // bytes 11 to 22, which puts the first section at 23.
    const Bytes head = {'K', 'S', '1', 'S', 'A', 'V', 'E', 0, 1, 0, 12};
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    EXPECT_EQ(std::string(bytes.begin() + 11, bytes.begin() + 23), "dc04ab2827cc");
    // MODE comes first, then the data segment.
    const Bytes mode = {'M', 'O', 'D', 'E', 1, 0, 0, 0, 0, 'D', 'S', ' ', ' ', 0, 0, 1, 0};
    EXPECT_TRUE(std::equal(mode.begin(), mode.end(), bytes.begin() + 23));
    // An empty squad part is the version word and a zero flag.
    const Bytes sqd = {'S', 'Q', 'D', ' ', 5, 0, 0, 0, 5, 0, 0, 0, 0, 'E', 'N', 'D', ' '};
    // The compared bytes run on into the END tag, so only the 8 checksum bytes come after them.
    // This also fixes the squad section as the last one before the end record.
    const std::size_t at = bytes.size() - 8 - sqd.size();
    EXPECT_TRUE(std::equal(sqd.begin(), sqd.end(), bytes.begin() + at));
    // The checksum covers everything before the end record, which is 12 bytes: the 4-byte tag and
    // the 8-byte checksum, stored low byte first.
    const std::uint64_t checksum =
        engine::fnv::hash(engine::ByteView(bytes).first(bytes.size() - 12));
    Bytes tail(8);
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<std::uint8_t>(checksum >> (8 * i));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 8));
}

// Pins the byte order at both ends of the section: two flags around the key mode, then the alarm
// deadline in bytes 3 to 6, and the phase deadline and npc_moved in the last six. The fields
// between them are covered only by the round trip at the end.
TEST(SaveFile, LoopSectionKeepsItsFlagsFirst) {
    LoopState loop;
    loop.initialized = true;
    loop.key_mode = 2;
    loop.first_pass = false;
    loop.alarm_deadline = 0x04030201;
    loop.phase_deadline = 0xAABBCCDD;
    loop.npc_moved = 0x1234;
    const Bytes p = save::encode_loop_section(loop);
    ASSERT_EQ(p.size(), save::kLoopBytes);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 7), (Bytes{1, 2, 0, 1, 2, 3, 4}));
    EXPECT_EQ(Bytes(p.begin() + 27, p.end()), (Bytes{0xDD, 0xCC, 0xBB, 0xAA, 0x34, 0x12}));
    EXPECT_EQ(save::decode_loop_section(p).value(), loop);
}

// The length byte can hold at most 255, so the cut leaves the single byte C3 of a two-byte
// character. Decoding turns that half into the replacement character EF BF BD, which makes the
// label read back 257 bytes long.
TEST(SaveFile, LongLabelIsCutAtA255thByte) {
    SaveState s = kit::machine_save();
    s.label = std::string(254, 'a') + "\xC3\xA9";  // 256 bytes, the last character cut in half
    const auto back = save::decode(save::encode(s));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->label, std::string(254, 'a') + "\xEF\xBF\xBD");
}

TEST(SaveFile, AcceptedVariations) {
    // Version 0 reads like 1; an unknown section is skipped; a second MODE replaces the first;
    // a segment of no bytes is valid.
    const auto decoded = save::decode(SaveFileBuilder("", 0)
                                          .required()
                                          .section("XTRA", Bytes{9, 9})
                                          .section("MODE", std::uint8_t{1})
                                          .section("SEG ", segment_payload(0x40, 0))
                                          .end());
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->mode, kSavedInStarport);
    EXPECT_EQ(decoded->segments.at(0x40), Bytes{});
    // The loop section is optional: a file without one decodes, and the state has no loop part.
    EXPECT_FALSE(decoded->loop_state);
    // A full 64 KiB segment is the largest a segment can be, and reads whole.
    const auto full = save::decode(
        SaveFileBuilder().required().section("SEG ", segment_payload(0x41, 0x10000)).end());
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->segments.at(0x41).size(), 0x10000u);
    // The party block may end exactly at the segment's end.
    Bytes ds = kit::DsImage().far_ptr(kPartyPointer, 6, 0x9000).image();
    // The party pointer is 9000:0006, so a segment of kPartyBlockBytes + 6 bytes ends on the
    // block's last byte. The check must allow this equality.
    EXPECT_TRUE(save::decode(SaveFileBuilder()
                                 .required_except("SEG ")
                                 .section("DS  ", ds)
                                 .section("SEG ", segment_payload(0x9000, kPartyBlockBytes + 6))
                                 .end()));
}

// Both inputs are all zeros and have no valid magic, so the message shows which check ran first.
// One byte over 16,777,216 reports the size; exactly that many passes the size check and fails on
// the magic.
TEST(SaveFile, SizeLimitComesBeforeAnything) {
    EXPECT_EQ(error_text(save::decode(Bytes(save::kMaxSaveBytes + 1, 0))),
              "save: 16777217 bytes exceeds the 16 MiB limit");
    EXPECT_EQ(error_text(save::decode(Bytes(save::kMaxSaveBytes, 0))),
              "save: not a Kestrion 1 Ovrel save (bad magic)");
}

// Each input is damaged in one chosen way and must give its exact message, which fixes the order
// of the checks as well as the wording. Changing a message or moving a check shows up here.
TEST(SaveFile, EachDamageHasItsMessage) {
    const Bytes valid = SaveFileBuilder().required().end();
    Bytes flipped = valid;
    flipped[40] ^= 1;  // a byte of the data segment's payload
    Bytes appended = valid;
    appended.push_back(0);
    const Bytes header = SaveFileBuilder().bytes();
    const Bytes whole = SaveFileBuilder().required().bytes();
    const Bytes loop = save::encode_loop_section(LoopState{});
    Bytes bad_loop = loop;
    // Byte 2 holds the first_pass flag, and a flag may only be 0 or 1.
    bad_loop[2] = 2;
    // A valid payload for an absent squad. It has to be valid, or the second copy would fail in
    // the reader and not as a repeat.
    const Bytes sqd = image::encode_sqd(std::nullopt);
    Bytes play;
    {
        image::PlayImage p;
        // The planes get their full size before encoding, so the payload is valid and the repeat
        // case fails only for being a repeat.
        p.planes.assign(image::kPlanesBytes, 0);
        play = image::encode_play(p);
    }
    SaveFileBuilder many;
    many.required();
    // These numbers run from 0x1000 to 0x10FF and meet neither 0x2000 nor the party block's
    // 0x9000, so the count is what fails and not a repeated number.
    for (std::uint16_t n = 0; n < 256; ++n) many.section("SEG ", segment_payload(0x1000 + n, 0));
    many.section("SEG ", segment_payload(0x2000, 0));
    // Puts the party block at offset 1 of its segment. The segment from required() does not reach
    // far enough for that, so the block runs past its end.
    const Bytes short_block_ds = kit::DsImage().far_ptr(kPartyPointer, 1, 0x9000).image();

    struct Case {
        const char* name;
        Bytes input;
        std::string want;
    };
    // A truncation message names the offset where the incomplete field starts. The header with an
    // empty label is 11 bytes, so a cut section length is reported at 11 + 4 = 15 and a cut
    // payload at 11 + 8 = 19; after a 9-byte MODE section the next tag starts at 20. Many section
    // cases lack the required parts and still report their own fault, so a section is checked when
    // it is met and missing parts only afterwards. If several are missing, the clock is named
    // before the ground.
    const std::vector<Case> cases = {
        {"short of the magic", Bytes(5, 'K'), "save: truncated at byte 0"},
        {"bad magic", Bytes{'K', 'S', '1', 'S', 'A', 'V', 'E', '!', 1, 0},
         "save: not a Kestrion 1 Ovrel save (bad magic)"},
        {"no version", Bytes(header.begin(), header.begin() + 9), "save: truncated at byte 8"},
        {"no label length", Bytes(header.begin(), header.begin() + 10),
         "save: truncated at byte 10"},
        {"newer format", SaveFileBuilder("", 2).required().end(),
         "save: format 2 is newer than this build reads (format 1)"},
        {"label cut short", Bytes{'K', 'S', '1', 'S', 'A', 'V', 'E', 0, 1, 0, 5, 'a', 'b'},
         "save: truncated at byte 11"},
        {"no end record", whole, "save: truncated at byte " + std::to_string(whole.size())},
        {"tag cut short",
         SaveFileBuilder().section("MODE", std::uint8_t{0}).raw(Bytes{'D', 'S'}).bytes(),
         "save: truncated at byte 20"},
        {"length cut short", SaveFileBuilder().raw(Bytes{'M', 'O', 'D', 'E', 1, 0}).bytes(),
         "save: truncated at byte 15"},
        {"payload cut short",
         SaveFileBuilder().raw(Bytes{'M', 'O', 'D', 'E', 2, 0, 0, 0, 0}).bytes(),
         "save: truncated at byte 19"},
        {"checksum cut short",
         SaveFileBuilder().required().raw(Bytes{'E', 'N', 'D', ' ', 1, 2}).bytes(),
         "save: truncated at byte " + std::to_string(whole.size() + 4)},
        {"clock", SaveFileBuilder().section("CLK ", Bytes(11, 0)).end(), "save: CLK: bad length"},
        {"palette", SaveFileBuilder().section("DAC ", Bytes(767, 0)).end(),
         "save: DAC: bad length"},
        {"data segment", SaveFileBuilder().section("DS  ", Bytes(100, 0)).end(),
         "save: DS: 100 bytes, expected 65536"},
        {"ground bytes", SaveFileBuilder().section("GRND", Bytes(4, 0)).end(),
         "save: GRND: bad length"},
        {"loop twice", SaveFileBuilder().section("LOOP", loop).section("LOOP", loop).end(),
         "save: LOOP: repeated section"},
        {"loop length", SaveFileBuilder().section("LOOP", Bytes(32, 0)).end(),
         "save: LOOP: bad length or boolean"},
        {"loop flag", SaveFileBuilder().section("LOOP", bad_loop).end(),
         "save: LOOP: bad length or boolean"},
        {"mode length", SaveFileBuilder().section("MODE", Bytes{0, 0}).end(),
         "save: MODE: unknown mode"},
        {"mode value", SaveFileBuilder().section("MODE", std::uint8_t{2}).end(),
         "save: MODE: unknown mode"},
        {"play twice", SaveFileBuilder().section("PLAY", play).section("PLAY", play).end(),
         "save: PLAY: repeated section"},
        {"play reader", SaveFileBuilder().section("PLAY", u32_bytes(4)).end(),
         "play: unsupported PLAY hash version"},
        {"registers", SaveFileBuilder().section("REGS", Bytes(15, 0)).end(),
         "save: REGS: bad length"},
        {"generator", SaveFileBuilder().section("RNG ", Bytes(5, 0)).end(),
         "save: RNG: bad length"},
        {"segment length", SaveFileBuilder().section("SEG ", Bytes{0}).end(),
         "save: SEG: bad length 1"},
        {"segment too long", SaveFileBuilder().section("SEG ", Bytes(0x10003, 0)).end(),
         "save: SEG: bad length 65539"},
        {"segment twice",
         SaveFileBuilder()
             .section("SEG ", segment_payload(0x40, 1))
             .section("SEG ", segment_payload(0x40, 0))
             .end(),
         "save: SEG 0040 repeated"},
        {"too many segments", many.end(), "save: more than 256 segments"},
        {"squad twice", SaveFileBuilder().section("SQD ", sqd).section("SQD ", sqd).end(),
         "save: SQD: repeated section"},
        {"squad reader", SaveFileBuilder().section("SQD ", Bytes{4, 0, 0, 0, 0}).end(),
         "play: unsupported SQD hash version"},
        {"after the end", appended, "save: bytes after the end record"},
        {"one byte changed", flipped, "save: checksum mismatch (the file is damaged)"},
        {"wrong checksum", SaveFileBuilder().required().end(1),
         "save: checksum mismatch (the file is damaged)"},
        {"neither clock nor ground", SaveFileBuilder().section("MODE", std::uint8_t{0}).end(),
         "save: missing CLK section"},
        {"no ground", SaveFileBuilder().required_except("GRND").end(),
         "save: missing GRND section"},
        {"no mode", SaveFileBuilder().required_except("MODE").end(), "save: missing MODE section"},
        {"no data segment", SaveFileBuilder().required_except("DS  ").end(),
         "save: missing DS section"},
        {"no generator", SaveFileBuilder().required_except("RNG ").end(),
         "save: missing RNG section"},
        {"no registers", SaveFileBuilder().required_except("REGS").end(),
         "save: missing REGS section"},
        {"no palette", SaveFileBuilder().required_except("DAC ").end(),
         "save: missing DAC section"},
        {"no party segment", SaveFileBuilder().required_except("SEG ").end(),
         "save: the party block's segment is missing"},
        {"party block short", SaveFileBuilder().required().section("DS  ", short_block_ds).end(),
         "save: the party block is short"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(save::decode(c.input)), c.want) << c.name;
    }
}

// The party block's segment counts: 255 more make exactly 256 and are taken, one more is refused.
TEST(SaveFile, SegmentCountFlipsAtTheLimit) {
    // The two values sit on either side of the limit: with the party block's segment they make 256
    // and 257.
    for (const std::uint16_t extra : {255, 256}) {
        SaveFileBuilder file;
        file.required();
        // Empty segments keep the file small, and numbers from 0x1000 up stay clear of the party
        // block's 0x9000.
        for (std::uint16_t n = 0; n < extra; ++n)
            file.section("SEG ", segment_payload(0x1000 + n, 0));
        const auto decoded = save::decode(file.end());
        if (extra == 255) {
            ASSERT_TRUE(decoded) << decoded.error();
            EXPECT_EQ(decoded->segments.size(), 256u);
        } else {
            EXPECT_EQ(error_text(decoded), "save: more than 256 segments");
        }
    }
}

// A section with an unknown tag is skipped when read, but its bytes still count in the checksum,
// so damage there is not overlooked.
TEST(SaveFile, ChangedUnknownSectionFailsTheChecksum) {
    Bytes bytes = SaveFileBuilder().required().section("XTRA", Bytes{1, 2, 3}).end();
    ASSERT_TRUE(save::decode(bytes));
    // The end record takes the last 12 bytes, so this is the byte just before it, the 3 that ends
    // the XTRA payload. Flipping all its bits turns it into 0xFC.
    bytes[bytes.size() - 13] ^= 0xFF;
    EXPECT_EQ(error_text(save::decode(bytes)), "save: checksum mismatch (the file is damaged)");
}

}  // namespace
