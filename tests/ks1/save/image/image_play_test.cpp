/*
 * Exercises the play section's encoder and decoder, and the space and sound records on their own.
 * Round trips start from the kit's fully filled records. Most corrupt inputs start from
 * ground_play(), which is encoded and then has a byte replaced, a field resized or its end
 * extended. Byte positions are fixed numbers counted in the encoded form, so a change of field
 * order or width moves them. Errors are compared as texts through error_text, which gives "no
 * error" for a good result.
 */
#include "ks1/save/image/image_play.h"

#include <gtest/gtest.h>

#include <string>

#include "ks1/save/image/image_space.h"
#include "tests/kit/play_images.h"

namespace {

using namespace ks1;
using namespace ks1::image;

using kit::error_text;

// The smallest ground anchor: whole planes, nothing else.
PlayImage ground_play() {
    PlayImage p;
    p.planes.assign(kPlanesBytes, 0);
    return p;
}

// Offsets in an encoded ground_play() section.
constexpr std::size_t kMouseAt = 18;
// The three bytes from 18 on are mouse, grenade range and NPC autofire, which puts the loop point
// at 18 + 3 = 21.
constexpr std::size_t kLoopPointAt = 21;
constexpr std::size_t kPlanesAt = 22;
// The planes are a u32 count and then the bytes, so the keys start at 22 + 4 + 262,144 = 262,170.
// The 21 bytes from there on complete the section.
constexpr std::size_t kKeysAt = kPlanesAt + 4 + kPlanesBytes;

TEST(PlaySection, FullRecordRoundTripsByteForByte) {
    const PlayImage full = kit::full_play_image();
    const Bytes bytes = encode_play(full);
    const auto back = decode_play(bytes);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, full);
    EXPECT_EQ(encode_play(*back), bytes);
}

TEST(PlaySection, SmallestAnchorLayout) {
    const Bytes bytes = encode_play(ground_play());
    EXPECT_EQ(bytes.size(), 262191u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{5, 0, 0, 0}));
    // 262,144 is 0x40000, written low byte first.
    EXPECT_EQ(Bytes(bytes.begin() + kPlanesAt, bytes.begin() + kPlanesAt + 4), (Bytes{0, 0, 4, 0}));
    const auto back = decode_play(bytes);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, ground_play());
}

// The ground game's option bytes may hold any value; the section keeps them as flags, so that
// every written anchor reads back.
TEST(PlaySection, NonzeroOptionBytesAreWrittenAsTrue) {
    PlayImage p = ground_play();
    p.grenade_range = 2;
    p.npc_selective_autofire = 0x80;
    p.keep_party_bytes = 0xFF;
    const Bytes bytes = encode_play(p);
    EXPECT_EQ(bytes[kMouseAt + 1], 1);
    EXPECT_EQ(bytes[kMouseAt + 2], 1);
    const auto back = decode_play(bytes);
    ASSERT_TRUE(back) << back.error();
    // The fields come back as 1, not as 2, 0x80 and 0xFF, so the decoded record differs from p and
    // the flags are compared singly.
    EXPECT_EQ(back->grenade_range, 1);
    EXPECT_EQ(back->npc_selective_autofire, 1);
    EXPECT_EQ(back->keep_party_bytes, 1);
}

Bytes patched(std::size_t at, std::uint8_t value) {
    Bytes b = encode_play(ground_play());
    // Overwriting in place keeps the length, so the offsets behind `at` still hold. `at` must lie
    // inside the section.
    b[at] = value;
    return b;
}

// A ground section whose planes field claims `n` bytes, with `n` bytes behind it.
Bytes with_planes(std::size_t n) {
    PlayImage p = ground_play();
    p.planes.assign(n, 0);
    return encode_play(p);
}

Bytes with_frame(std::size_t pixels) {
    PlayImage p = ground_play();
    // The encoder writes a frame of the wrong length as it is; the size is judged on decoding.
    p.transport.frame.assign(pixels, 0x00112233);
    return encode_play(p);
}

TEST(PlaySection, EachCorruptFieldFailsWithItsText) {
    // Wrong in two ways: the planes are one byte short and the section lacks its last two bytes.
    // The expected kTruncated means the fields are read to the end before the planes' size is
    // judged.
    Bytes cut_after_bad_planes = with_planes(kPlanesBytes - 1);
    cut_after_bad_planes.resize(cut_after_bad_planes.size() - 2);
    Bytes trailing = encode_play(ground_play());
    trailing.push_back(0);
    // Here a wrong size competes with a leftover byte, and the size error is the one reported.
    Bytes bad_planes_and_trailing = with_planes(10);
    bad_planes_and_trailing.push_back(0);
    const kit::DecodeCase cases[] = {
        {"three bytes", {5, 0, 0}, kTruncated},
        {"version 6 alone", {6, 0, 0, 0}, kUnsupportedPlay},
        {"version 5 alone", {5, 0, 0, 0}, kTruncated},
        {"mouse 2", patched(kMouseAt, 2), kInvalidBoolean},
        {"grenade range 2", patched(kMouseAt + 1, 2), kInvalidBoolean},
        {"loop point 5", patched(kLoopPointAt, 5), kInvalidEnum},
        {"space tag 2", patched(kKeysAt + 4 + 6 + 4, 2), kInvalidBoolean},
        {"keep party bytes 2", patched(kKeysAt + 4 + 6 + 4 + 1, 2), kInvalidBoolean},
        {"planes 262,143", with_planes(kPlanesBytes - 1), kInvalidFrameSize},
        {"frame 63,999", with_frame(kFramePixels - 1), kInvalidFrameSize},
        {"cut after wrong planes", cut_after_bad_planes, kTruncated},
        {"a byte more", trailing, kTrailingPlay},
        {"wrong planes and a byte more", bad_planes_and_trailing, kInvalidFrameSize},
    };
    for (const kit::DecodeCase& t : cases)
        EXPECT_EQ(error_text(decode_play(t.input)), t.want) << t.name;

    // A frame may be empty, as in ground_play(), or whole.
    EXPECT_EQ(error_text(decode_play(with_frame(kFramePixels))), "no error");
}

// The space record alone, as the play section's `space` field holds it.
Bytes space_bytes(const state::SpacePlayImage& s) {
    Writer w;
    encode_space_image(w, s);
    return w.take();
}

std::string space_error(const Bytes& b) {
    // Bytes left over after the record go unnoticed here, since c.left() is not looked at.
    Cursor c(b);
    return error_text(decode_space_image(c));
}

TEST(SpaceImage, FullRecordRoundTripsAndSizesAreLeftToTheStage) {
    const state::SpacePlayImage full = kit::full_space_image();
    const Bytes bytes = space_bytes(full);
    Cursor c(bytes);
    const auto back = decode_space_image(c);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, full);
    EXPECT_EQ(c.left(), 0u);
    EXPECT_EQ(space_bytes(*back), bytes);

    // A space_ds one byte short and a resized sound memory still decode, so the user of the record
    // has to check those sizes itself.
    state::SpacePlayImage odd = full;
    odd.space_ds.pop_back();
    odd.sound.memory.resize(32768);
    EXPECT_EQ(space_error(space_bytes(odd)), "no error");
}

TEST(SpaceImage, FieldLayout) {
    state::SpacePlayImage s;
    const Bytes none = space_bytes(s);
    EXPECT_EQ(none[25], 0);  // route absent: its tag alone
    s.route = "jump";
    const Bytes some = space_bytes(s);
    // An absent route takes one byte; a present one takes a tag, a u32 length and four letters, 9
    // bytes, hence 8 more.
    EXPECT_EQ(some.size(), none.size() + 8);
    EXPECT_EQ(Bytes(some.begin() + 25, some.begin() + 34),
              (Bytes{1, 4, 0, 0, 0, 'j', 'u', 'm', 'p'}));

    // The reset matters: a route left in place would move the view fields by 8 bytes. view_word is
    // a number stored low byte first, while view_long is stored in its array order.
    s = {};
    s.view_word = 0x1234;
    s.view_long = {0xEF, 0xCD, 0xAB, 0x89};
    const Bytes view = space_bytes(s);
    EXPECT_EQ(Bytes(view.begin() + 832, view.begin() + 838),
              (Bytes{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89}));
}

TEST(SpaceImage, EachCorruptFieldFailsWithItsText) {
    const auto sound_error = [](Writer w) {
        Cursor c(w.view());
        return error_text(decode_sound_image(c));
    };
    Writer twice;
    twice.count(0);
    twice.count(2);
    for (int i = 0; i < 2; ++i) {
        twice.u16(0x9000);
        twice.count(0);
    }
    EXPECT_EQ(sound_error(twice), kDuplicateKey);

    Writer too_many;
    too_many.count(0);
    too_many.count(0x10001);
    // Six zero bytes make one entry, a u16 key and an empty value, so there are enough bytes for
    // the count. The keys repeat as well, so kInvalidMap shows that the count is refused before
    // the entries are compared.
    too_many.raw(Bytes(6 * 0x10001, 0));
    EXPECT_EQ(sound_error(too_many), kInvalidMap);

    Bytes flag = space_bytes({});
    flag[864] = 2;  // the flight point's boolean local
    EXPECT_EQ(space_error(flag), kInvalidBoolean);

    Bytes route = space_bytes({});
    route[25] = 2;
    EXPECT_EQ(space_error(route), kInvalidBoolean);

    state::SpacePlayImage s;
    // 0xC3 opens a two-byte character and 0x28 cannot continue it. The encoder lets such text
    // through, so the decoder has to catch it.
    s.route = std::string("\xC3\x28");
    EXPECT_EQ(space_error(space_bytes(s)), kInvalidUtf8);

    Bytes cut = space_bytes({});
    cut.resize(20);  // inside the three u32
    EXPECT_EQ(space_error(cut), kTruncated);
}

}  // namespace
