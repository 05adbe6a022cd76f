/*
 * Exercises the squad section's encoder and decoder: round trips, the sizes of empty records, and
 * corrupt input for its nested records. The prefix builders write valid bytes up to a chosen
 * field, each one extending an earlier one, and a test case then appends the bad value through
 * with(). Decoding runs front to back and reports the first error, so a prefix has to be valid for
 * its case to reach the intended check. A change in the section's layout therefore has to be
 * carried into these builders and into the byte runs in the cases.
 */
#include "ks1/save/image/image_squad.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ks1/save/image/image_combat.h"
#include "ks1/save/image/image_orders.h"
#include "tests/kit/play_images.h"

namespace {

using namespace ks1;
using namespace ks1::image;

using kit::error_text;

TEST(SquadSection, FullRecordRoundTripsByteForByte) {
    const squad::CombatState full = kit::full_combat_state();
    const Bytes bytes = encode_sqd(full);
    const auto back = decode_sqd(bytes);
    ASSERT_TRUE(back) << back.error();
    // The result is nested: the outer level tells whether decoding worked, the inner one whether a
    // combat state was present.
    ASSERT_TRUE(back->has_value());
    EXPECT_EQ(**back, full);
    EXPECT_EQ(encode_sqd(*back), bytes);
}

TEST(SquadSection, EveryIntentRoundTrips) {
    squad::CombatState s;
    // The three intents carry different payloads. 1 << 40 does not fit in 32 bits, so it would
    // come back changed if the field were written narrower than 64 bits.
    for (const tactics::Intent& intent :
         {tactics::Intent{tactics::intent::Flee{2, false}},
          tactics::Intent{tactics::intent::Approach{std::uint64_t{1} << 40}},
          tactics::Intent{tactics::intent::Attack{true}}}) {
        s.p22.paused = std::pair<std::uint8_t, tactics::Intent>{9, intent};
        const auto back = decode_sqd(encode_sqd(s));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(**back, s);
    }
}

TEST(SquadSection, AbsentStateAndFixedSizes) {
    // A u32 version and a present flag of 0 are the whole section when there is no combat state.
    EXPECT_EQ(encode_sqd(std::nullopt), (Bytes{5, 0, 0, 0, 0}));
    const auto none = decode_sqd(Bytes{5, 0, 0, 0, 0});
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->has_value());

    Writer round;
    write_round_state(round, {});
    EXPECT_EQ(round.view().size(), 110u);  // five 10-byte turns among them, with no count

    Writer fire;
    write_fire_state(fire, {});
    // Six single bytes and two empty lists of four bytes each make the 14; the pending attacks are
    // the second list.
    EXPECT_EQ(fire.view(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    Writer task;
    fire::FireState one;
    one.pending.push_back(
        {{round::Unit::Kind::Npc, 2}, {1, 1}, 0, {fire::Difficulty::Difficult, 7, 1}});
    write_fire_state(task, one);
    // The pending attack ends with its task, a u16 round and the launcher flag.
    EXPECT_EQ(Bytes(task.view().end() - 12, task.view().end() - 3),
              (Bytes{2, 7, 0, 0, 0, 1, 0, 0, 0}));
}

// The section up to the compendium: version, present flag, encounter, round, pools, ablat_worn.
Writer before_compendium() {
    Writer w;
    w.u32(5);
    w.u8(1);
    w.u8(0);
    w.u16(0);
    w.count(0);
    // Twos make the test sharper than zeros: if these bytes were read as flags, the cases built on
    // this prefix would stop here with kInvalidBoolean.
    w.raw(Bytes(5, 2));  // a worn byte of 2 is a number, not a flag
    return w;
}

// The section up to the round record, with an empty compendium.
Writer before_round() {
    Writer w = before_compendium();
    w.str("");
    // Each empty collection is a bare four-byte count. The morale case puts its record in the
    // second of these four, the repeated picture case its entries in the third.
    for (int i = 0; i < 4; ++i) w.count(0);
    w.count(0);  // derived
    return w;
}

Writer before_orders() {
    Writer w = before_round();
    // Uses the real writer with a default record, so this prefix follows that writer, unlike the
    // hand-written byte runs in the cases.
    write_round_state(w, {});
    return w;
}

Writer before_tactics() {
    Writer w = before_orders();
    write_orders_state(w, {});
    write_fire_state(w, {});
    return w;
}

// A round record whose first definition is "x" up to its start tag.
Writer def_prefix() {
    Writer w = before_round();
    w.count(1);
    w.str("x");
    return w;
}

// The round record up to its running encounter: a present encounter up to `side`.
Writer encounter_prefix() {
    Writer w = before_round();
    w.count(0);
    w.count(0);
    // The present tag: from here on the encounter's own fields follow, where a 0 would lead
    // straight to the turns.
    w.u8(1);
    w.str("default");
    w.u16(1);
    w.u8(0);
    return w;
}

// The orders record up to the operation of its menu's first entry.
Writer op_prefix() {
    Writer w = before_orders();
    // These five bytes come before the menu; the last of them is full_auto, which the full_auto
    // case sets to 2.
    w.raw(Bytes(5, 0));
    w.u8(1);  // menu present
    w.u8(3);  // target Portrait
    w.u8(0);
    w.count(1);  // one entry
    w.u8('F');
    w.str("Fire");
    return w;
}

Bytes with(Writer w, std::function<void(Writer&)> tail) {
    // The writer is taken by value, so the tail appends to this call's own copy.
    tail(w);
    return w.take();
}

TEST(SquadSection, EachCorruptFieldFailsWithItsText) {
    // The expected texts also fix which check comes first, as in the UTF-8 case for a deferred
    // tag. A case that extends another one replaces the earlier bad value with an accepted one,
    // such as boundary 4 with 2, to get one field further.
    const kit::DecodeCase cases[] = {
        {"three bytes", {5, 0, 0}, kTruncated},
        {"version 4", {4, 0, 0, 0, 0}, kUnsupportedSqd},
        {"version only", {5, 0, 0, 0}, kTruncated},
        {"present flag 2", {5, 0, 0, 0, 2}, kInvalidBoolean},
        {"byte after absent", {5, 0, 0, 0, 0, 0}, kTrailingSqd},
        {"byte after record",
         with(before_tactics(),
              [](Writer& w) {
                  w.raw(Bytes(11, 0));  // tactics with nothing paused
                  w.raw(Bytes(5, 0));
                  // What stands before is accepted as a complete section, so the error is about
                  // the bytes left over and not about a field.
                  w.u8(0);
              }),
         kTrailingSqd},
        {"morale 4",
         with(before_compendium(),
              [](Writer& w) {
                  w.str("");
                  w.count(0);
                  w.count(1);
                  w.str("r");
                  w.str("r");
                  w.str("R");
                  w.u8(0);
                  // Zeros carry the decoder over the fixed-width fields, 24 + 8 = 32 bytes, to the
                  // next count. Too few or too many would make another field take the 4 meant for
                  // morale.
                  w.raw(Bytes(4 * 6 + 4 * 2, 0));
                  w.count(0);
                  w.raw(Bytes(12, 0));
                  w.u8(4);
              }),
         kInvalidEnum},
        {"repeated picture",
         with(before_compendium(),
              [](Writer& w) {
                  w.str("");
                  w.count(0);
                  w.count(0);
                  w.count(2);
                  w.u8(4);
                  w.str("a");
                  // Both entries use key 4 with different texts, so it is the key alone that
                  // counts as repeated.
                  w.u8(4);
                  w.str("b");
              }),
         kDuplicateKey},
        {"start 3", with(def_prefix(), [](Writer& w) { w.u8(3); }), kInvalidStart},
        {"end 2",
         with(def_prefix(),
              [](Writer& w) {
                  w.raw(Bytes{0, 2});
              }),
         kInvalidEnd},
        {"escape tag 2",
         with(def_prefix(),
              [](Writer& w) {
                  w.raw(Bytes{0, 1, 2});
              }),
         kInvalidBoolean},
        {"boundary 4",
         with(def_prefix(),
              [](Writer& w) {
                  w.raw(Bytes{0, 0, 1, 0, 4});
              }),
         kInvalidBoundary},
        {"surprise 4",
         with(def_prefix(),
              [](Writer& w) {
                  // Boundary 2 passes here, and after three more bytes the 4 lands on the surprise
                  // value.
                  w.raw(Bytes{0, 0, 1, 0, 2, 0, 0, 0, 4});
              }),
         kInvalidEnum},
        {"attacker 2",
         with(def_prefix(),
              [](Writer& w) {
                  w.raw(Bytes{0, 0, 1, 0, 2, 0, 0, 0, 3, 2});
              }),
         kInvalidEnum},
        {"first 2", with(encounter_prefix(), [](Writer& w) { w.u8(2); }), kInvalidEnum},
        {"choosing 2",
         with(encounter_prefix(),
              [](Writer& w) {
                  w.raw(Bytes{1, 2});
              }),
         kInvalidBoolean},
        {"surprised 2",
         with(encounter_prefix(),
              [](Writer& w) {
                  w.raw(Bytes{1, 0, 1, 2});
              }),
         kInvalidEnum},
        {"turn flag 2",
         with(before_round(),
              [](Writer& w) {
                  // Two empty counts of four bytes and an encounter tag of 0 make nine bytes.
                  w.raw(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0});  // no defs, no done, no encounter
                  w.raw(Bytes(10, 0));
                  // One whole turn of 10 bytes went before, so this is the first byte of the
                  // second turn.
                  w.u8(2);
              }),
         kInvalidBoolean},
        {"repeated NPC",
         with(before_round(),
              [](Writer& w) {
                  w.raw(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0});
                  // Five turns of 10 bytes, stored without a count.
                  w.raw(Bytes(50, 0));
                  w.count(2);
                  for (int i = 0; i < 2; ++i) {
                      // Both entries are complete and have key 3, so the input does not run out
                      // before the second key can be refused.
                      w.u8(3);
                      w.u8(0);
                      w.count(0);
                      w.raw(Bytes(11, 0));
                  }
              }),
         kDuplicateKey},
        {"strip not UTF-8",
         with(before_round(),
              [](Writer& w) {
                  w.raw(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0});
                  w.raw(Bytes(50, 0));
                  w.count(0);
                  // bytes() writes a count and the raw bytes, the same form as text, which gets
                  // invalid UTF-8 into the strip.
                  w.bytes(Bytes{0xC3, 0x28});
              }),
         kInvalidUtf8},
        {"acting unit kind 2",
         with(before_round(),
              [](Writer& w) {
                  w.raw(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0});
                  w.raw(Bytes(50, 0));
                  w.raw(Bytes(12, 0));  // no NPCs, empty strip and log
                  // A present tag, then the unit: kind 2 and index 0.
                  w.raw(Bytes{1, 2, 0});
              }),
         kInvalidUnit},
        {"full_auto 2",
         with(before_orders(),
              [](Writer& w) {
                  w.raw(Bytes{0, 0, 0, 0, 2});
              }),
         kInvalidBoolean},
        {"target 4",
         with(before_orders(),
              [](Writer& w) {
                  w.raw(Bytes{0, 0, 0, 0, 0, 1, 4});
              }),
         kInvalidTarget},
        {"operation 27", with(op_prefix(), [](Writer& w) { w.u8(27); }), kInvalidOperation},
        {"move mode 4",
         with(op_prefix(),
              [](Writer& w) {
                  // Operation 0 is followed by a move mode, here out of range.
                  w.raw(Bytes{0, 4});
              }),
         kInvalidEnum},
        {"deferred P17",
         with(op_prefix(),
              [](Writer& w) {
                  // Operation 14 is followed by its tag as text, which has to be one of the known
                  // ones.
                  w.u8(14);
                  w.str("P17");
              }),
         kUnknownDeferred},
        {"deferred P1",
         with(op_prefix(),
              [](Writer& w) {
                  w.u8(14);
                  w.str("P1");
              }),
         kUnknownDeferred},
        {"deferred not UTF-8",
         with(op_prefix(),
              [](Writer& w) {
                  w.u8(14);
                  // This is no known tag either, yet the UTF-8 error is expected: the text is
                  // validated before it is looked up.
                  w.bytes(Bytes{0xC3, 0x28, 0x41});
              }),
         kInvalidUtf8},
        {"pending unit 2",
         with(before_orders(),
              [](Writer& w) {
                  write_orders_state(w, {});
                  // The fire record written by hand: six bytes and an empty list, then one pending
                  // attack that begins with its unit.
                  w.raw(Bytes{0, 0, 0, 0, 0, 0});
                  w.count(0);
                  w.count(1);
                  w.raw(Bytes{2, 0});
              }),
         kInvalidUnit},
        {"difficulty 5",
         with(before_orders(),
              [](Writer& w) {
                  write_orders_state(w, {});
                  w.raw(Bytes{0, 0, 0, 0, 0, 0});
                  w.count(0);
                  w.count(1);
                  // A valid unit and five further bytes lead to the difficulty in the last place.
                  w.raw(Bytes{0, 1, 0, 0, 0, 0, 40, 5});
              }),
         kInvalidEnum},
        {"cut in the tactics record",
         with(before_tactics(),
              [](Writer& w) {
                  w.raw(Bytes{0, 0, 0});
              }),
         kTruncated},
        {"continuation 3",
         with(before_tactics(),
              [](Writer& w) {
                  w.raw(Bytes(10, 0));
                  // After ten bytes of tactics comes the paused entry: a present tag, its number
                  // 7, then the continuation tag.
                  w.raw(Bytes{1, 7, 3});
              }),
         kInvalidContinuation},
        {"advance 2",
         with(before_tactics(),
              [](Writer& w) {
                  w.raw(Bytes(10, 0));
                  // The first 0 says that nothing is paused; two more bytes lead to the advance
                  // flag.
                  w.raw(Bytes{0, 0, 0, 2});
              }),
         kInvalidBoolean},
    };
    for (const kit::DecodeCase& t : cases)
        EXPECT_EQ(error_text(decode_sqd(t.input)), t.want) << t.name;
}

TEST(SquadSection, DeferredTagsDecodeToTheSharedTexts) {
    for (std::string_view tag : orders::kLaterTags) {
        // The copy has its own address, so the pointer comparison below cannot succeed through the
        // tag that was passed in.
        const std::string copy(tag);
        squad::CombatState s;
        orders::Menu menu;
        menu.items.push_back({'L', "Later", orders::Op::deferred(copy), std::nullopt});
        s.orders.menu = menu;
        const auto back = decode_sqd(encode_sqd(s));
        ASSERT_TRUE(back) << back.error();
        const std::string_view got = (*back)->orders.menu->items[0].op.later;
        EXPECT_EQ(got, tag);
        // The text has to be the entry in kLaterTags itself. The encoded bytes were a temporary
        // that is gone by now, so a view into them would dangle.
        EXPECT_EQ(got.data(), tag.data());
    }
}

}  // namespace
