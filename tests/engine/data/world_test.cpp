/*
 * Checks the world decoders from single map runs up to whole container files, using entries
 * assembled by the test kit. An entry decodes to either an outdoor or an indoor record, and an
 * outdoor one can be written back piece by piece to the same bytes. Container tests compare
 * load_entries, which decodes, with the stricter load_world, which also refuses contents beyond
 * certain limits. Both draw on a load budget that is charged per map block before the map is
 * expanded, and one budget is shared by the entries of a file.
 */
#include "engine/data/world.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/pictures.h"
#include "tests/kit/world.h"

namespace {

namespace bin = engine::bin;
namespace world = engine::world;
using engine::Bytes;
using engine::ByteView;

Bytes words_le(std::initializer_list<int> words) {
    kit::ByteWriter w;
    // The cast wraps negative numbers to two's complement, so -3 is stored as 0xFFFD. This is how
    // the tests write repeat counts.
    for (int v : words) w.put_u16(static_cast<std::uint16_t>(v));
    return std::move(w).take();
}

kit::OutdoorPlan two_area_world() {
    kit::OutdoorPlan plan;
    plan.level = kit::sample_level();
    // Five values are given here; the sixth header word is the position of the object list, which
    // the round-trip test checks separately.
    plan.words = {1, 2, 3, 4, 5};
    // The two areas have opposite shapes, 1 x 2 and 2 x 1, and their words start from different
    // values, so swapped dimensions or areas would show up.
    const auto wide = kit::area_header(1, 2, "GRASS");
    const auto tall = kit::area_header(2, 1, "ROCKS123");
    plan.areas = {kit::area_bytes(wide, kit::map_words(wide, 100)),
                  kit::area_bytes(tall, kit::map_words(tall, 900))};
    plan.objects = {kit::sample_object(1), kit::sample_object(2)};
    plan.extras = {{0x1234, 0xCAFEBABE}, {7, 8}};
    return plan;
}

TEST(WorldEntry, OutdoorRoundTripsThroughTheWriters) {
    const auto plan = two_area_world();
    const Bytes raw = kit::outdoor_entry(plan);
    auto entry = world::read_entry(raw);
    ASSERT_TRUE(entry) << entry.error().to_text();
    // The pointer refers into `entry`, which must stay alive while `w` is used. It is null if the
    // entry decoded as the indoor kind.
    const auto* w = std::get_if<world::Outdoor>(&*entry);
    ASSERT_NE(w, nullptr);

    EXPECT_EQ(w->level, plan.level);
    EXPECT_EQ(w->words[0], 1);
    // Counting back from the end: two 6-byte extras and their count byte, then two 32-byte objects
    // and theirs. The word thus points at the object count byte, not at the first object.
    EXPECT_EQ(w->words[5], raw.size() - 1 - 2 * 32 - 1 - 2 * 6);
    ASSERT_EQ(w->areas.size(), 2u);
    // Offsets are measured from the start of the entry. The first area follows the 616-byte level
    // and six 2-byte words: 616 + 12 = 628.
    EXPECT_EQ(w->area_offsets, (std::vector<std::size_t>{628, 628 + plan.areas[0].size()}));
    EXPECT_EQ(w->areas[1].header, kit::area_header(2, 1, "ROCKS123"));
    EXPECT_EQ(w->areas[1].words, kit::map_words(w->areas[1].header, 900));
    EXPECT_EQ(w->objects, plan.objects);
    EXPECT_EQ(w->extras, plan.extras);

    // Each writer gives back the bytes its record was decoded from.
    Bytes level, header, object, extra;
    world::write_level(w->level, level);
    world::write_area_header(w->areas[1].header, header);
    world::write_object(w->objects[1], object);
    world::write_extra(w->extras[0], extra);
    const auto at = [&](std::size_t from, std::size_t n) {
        return Bytes(raw.begin() + static_cast<std::ptrdiff_t>(from),
                     raw.begin() + static_cast<std::ptrdiff_t>(from + n));
    };
    EXPECT_EQ(level, at(0, world::kLevelBytes));
    EXPECT_EQ(header, at(w->area_offsets[1], world::kAreaHeaderBytes));
    // The 1 skips the object count and the 32 skips the first object. The next line skips the
    // count, both objects (64) and the extras count to reach the first extra.
    EXPECT_EQ(object, at(w->words[5] + 1 + 32, 32));
    EXPECT_EQ(extra, at(w->words[5] + 1 + 64 + 1, 6));
}

TEST(WorldEntry, InsideMarkMakesOneIndoorArea) {
    auto entry = world::read_entry(kit::inside_entry(5));
    ASSERT_TRUE(entry) << entry.error().to_text();
    const auto* inside = std::get_if<world::Inside>(&*entry);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->area.header.block_rows, 1);
    // One block expands to 240 words. The last has index 239, and 239 / 7 is 34 in integer
    // division, so it is expected to be 5 + 34 = 39.
    EXPECT_EQ(inside->area.words.size(), 240u);
    EXPECT_EQ(inside->area.words[239], 5 + 239 / 7);

    Bytes extra = kit::inside_entry();
    extra.push_back(0);
    EXPECT_EQ(world::read_entry(extra).error().to_text(),
              "Value { what: \"trailing bytes\", got: 1, want: 0 }");
}

TEST(WorldEntry, MapRuns) {
    struct Case {
        const char* what;
        Bytes runs;
        std::size_t count;
        std::vector<std::uint16_t> words;  // when it decodes
        std::string error;                 // otherwise
    };
    // A negative control word -n repeats the next word n times; a control word n >= 0 is followed
    // by n literal words, and 0 adds nothing. The value -32768 needs care because its negation,
    // 32768, does not fit in a signed 16-bit integer. A run may not cross the requested count: 239
    // + 2 gives 241 where 240 are wanted.
    const std::vector<Case> cases = {
        {"repeat", words_le({-3, 7}), 3, {7, 7, 7}, ""},
        {"empty literal then literal", words_le({0, 2, 4, 5}), 2, {4, 5}, ""},
        {"longest repeat", words_le({-32768, 9}), 32768, std::vector<std::uint16_t>(32768, 9), ""},
        {"repeat past the count",
         words_le({-239, 1, -2, 2}),
         240,
         {},
         "Value { what: \"wrle word count\", got: 241, want: 240 }"},
        {"literal past the count",
         words_le({2, 1, 2}),
         1,
         {},
         "Value { what: \"wrle word count\", got: 2, want: 1 }"},
        {"no control word", words_le({1, 3}), 2, {}, "Short { at: 4, need: 2, have: 0 }"},
        {"no repeat value", words_le({-2}), 2, {}, "Short { at: 2, need: 2, have: 0 }"},
        {"literal cut", words_le({3, 1, 2}), 3, {}, "Short { at: 6, need: 2, have: 0 }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bin::ByteReader r(c.runs);
        auto words = world::expand_words(r, c.count);
        if (c.error.empty()) {
            ASSERT_TRUE(words) << words.error().to_text();
            EXPECT_EQ(*words, c.words);
        } else {
            ASSERT_FALSE(words);
            EXPECT_EQ(words.error().to_text(), c.error);
        }
    }
}

TEST(WorldEntry, OutdoorErrorTexts) {
    auto inside_area = two_area_world();
    // Areas are read until the object list offset is reached, and the last one must end exactly
    // there. With 640 the first area already runs past it, so the error reports that area's end.
    inside_area.object_list_offset = 640;  // inside the first area
    auto extra = two_area_world();
    extra.tail = {1, 2};
    auto cut_object = kit::outdoor_entry(two_area_world());
    // Removes the extras count (1), both extras (12) and the last 10 bytes of the second object,
    // which leaves 22 of its 32 bytes.
    cut_object.erase(cut_object.end() - (1 + 12 + 10), cut_object.end());
    // A 620-byte file holds the 616-byte level and two header words, so the third word fails at
    // 620.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes(615, 0), "Short { at: 0, need: 616, have: 615 }"},
        {Bytes(620, 0), "Short { at: 620, need: 2, have: 0 }"},
        {kit::outdoor_entry(inside_area),
         "Value { what: \"area object-list offset\", got: " +
             std::to_string(628 + two_area_world().areas[0].size()) + ", want: 640 }"},
        {kit::outdoor_entry(extra), "Value { what: \"trailing bytes\", got: 2, want: 0 }"},
        {cut_object,
         "Short { at: " + std::to_string(cut_object.size() - 22) + ", need: 32, have: 22 }"},
    };
    for (const auto& [raw, text] : cases) {
        auto entry = world::read_entry(raw);
        ASSERT_FALSE(entry) << text;
        EXPECT_EQ(entry.error().to_text(), text);
    }
}

// An outdoor world whose areas hold `blocks` blocks in all, in areas of at most 91 blocks.
Bytes world_of_blocks(std::size_t blocks) {
    kit::OutdoorPlan plan;
    while (blocks > 0) {
        // The cap keeps an area's words in a single run: 91 * 240 = 21840, below the 32768 a run
        // can repeat. For 11650 blocks the loop makes 128 areas of 91 and a last one of 2.
        const auto n = static_cast<std::uint8_t>(std::min<std::size_t>(blocks, 91));
        const auto h = kit::area_header(1, n, "B");
        plan.areas.push_back(kit::area_runs(h, words_le({-(n * 240), 0})));
        blocks -= n;
    }
    return kit::outdoor_entry(plan);
}

TEST(WorldLoad, AcceptsWhatTheGameLoads) {
    const Bytes wdat =
        kit::build_container({kit::outdoor_entry(two_area_world()), kit::inside_entry()});
    auto loaded = world::load_world(wdat);
    ASSERT_TRUE(loaded);
    auto decoded = engine::container::load_entries(wdat);
    ASSERT_TRUE(decoded);
    // Accepting a file must not change its contents: load_world returns the same entries as the
    // plain decoder.
    EXPECT_EQ(*loaded, *decoded);
    EXPECT_EQ(loaded->size(), 2u);

    EXPECT_TRUE(world::load_world(kit::build_container({world_of_blocks(11650)})));
}

TEST(WorldLoad, RejectsWhatTheGameCannotHold) {
    auto objects = two_area_world();
    objects.objects.assign(41, kit::sample_object(3));
    auto extras = two_area_world();
    extras.extras.assign(31, world::ExtraRecord{});
    kit::OutdoorPlan big_area;
    const auto ten = kit::area_header(10, 10, "BIG");
    big_area.areas = {kit::area_bytes(ten, kit::map_words(ten))};
    kit::OutdoorPlan zero_rows;
    // No rows means no words to expand, so an empty run list is complete and the entry still
    // decodes.
    zero_rows.areas = {kit::area_runs(kit::area_header(0, 1, "NONE"), {})};

    struct Case {
        const char* what;
        Bytes wdat;
    };
    // These files are well formed, and load_entries must go on accepting them. Only load_world
    // applies the limits, which separates a refusal by limit from a decoding failure.
    const std::vector<Case> decodable = {
        {"32 entries", kit::build_container(std::vector<Bytes>(32, kit::inside_entry()))},
        {"an area of 10 x 10 blocks", kit::build_container({kit::outdoor_entry(big_area)})},
        {"41 objects", kit::build_container({kit::outdoor_entry(objects)})},
        {"31 extra records", kit::build_container({kit::outdoor_entry(extras)})},
        {"an area of no rows", kit::build_container({kit::outdoor_entry(zero_rows)})},
    };
    for (const auto& c : decodable) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(world::load_world(c.wdat));
        EXPECT_TRUE(engine::container::load_entries(c.wdat));
    }

    // Here the bytes themselves are wrong. The last case repeats a word 241 times for an area of
    // one block, which holds 240.
    const std::vector<Case> broken = {
        {"no count", Bytes{0, 0, 0}},
        {"bad table", Bytes{1, 0, 0, 0, 9, 0, 0, 0}},
        {"entry of 7 bytes", kit::build_container({Bytes(7, 1)})},
        {"bad map runs", kit::build_container({kit::area_runs(kit::area_header(1, 1, "INSIDE"),
                                                              words_le({-241, 0}))})},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(world::load_world(c.wdat));
    }
}

// Runs that expand to `count` zero words, 32,768 at a time.
Bytes zero_runs(std::size_t count) {
    kit::ByteWriter w;
    for (std::size_t left = count; left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, 32768);
        // The count is negated as an int before narrowing, so a full run of 32768 is stored as
        // 0x8000, the longest repeat.
        w.put_u16(static_cast<std::uint16_t>(-static_cast<int>(n))).put_u16(0);
        left -= n;
    }
    return std::move(w).take();
}

TEST(WorldBudget, EveryReaderChargesAreasBeforeExpandingThem) {
    // About 18 KB that would expand to nine times 255 x 255 x 240 words (268 MiB).
    kit::OutdoorPlan huge;
    const auto header = kit::area_header(255, 255, "HUGE");
    // Each area has 255 * 255 * 240 = 15,606,000 words, which takes 477 runs of 4 bytes, or 1,908
    // bytes. The runs match the header exactly, so the refusals below cannot come from malformed
    // data.
    huge.areas.assign(9, kit::area_runs(header, zero_runs(255 * 255 * 240)));
    const Bytes entry = kit::outdoor_entry(huge);
    ASSERT_LT(entry.size(), 20000u);
    // One such area is 65,025 blocks, far over the budget by itself, so the indoor reader needs no
    // second area to refuse it.
    Bytes huge_inside =
        kit::area_runs(kit::area_header(255, 255, "INSIDE"), zero_runs(255 * 255 * 240));

    const std::string refused = R"(Bad("world load budget exceeded"))";
    EXPECT_EQ(world::read_entry(entry).error().to_text(), refused);
    EXPECT_EQ(world::read_outdoor(entry).error().to_text(), refused);
    EXPECT_EQ(world::read_inside(huge_inside).error().to_text(), refused);
    EXPECT_EQ(engine::container::load_entries(kit::build_container({entry})).error().to_text(),
              refused);
    EXPECT_FALSE(world::load_world(kit::build_container({entry})));
}

TEST(WorldBudget, OneBudgetForTheWholeFile) {
    // 11,650 blocks fit the budget exactly; one more block in any entry breaks it.
    const Bytes full = world_of_blocks(11650);
    ASSERT_TRUE(world::read_entry(full));
    ASSERT_FALSE(world::read_entry(world_of_blocks(11651)));
    EXPECT_TRUE(engine::container::load_entries(kit::build_container({full})));

    // Each entry fits when taken alone, but 6000 + 5651 = 11651 blocks is one too many. A budget
    // restarted for each entry would let this file through.
    const Bytes split = kit::build_container({world_of_blocks(6000), world_of_blocks(5651)});
    auto r = engine::container::load_entries(split);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_text(), R"(Bad("world load budget exceeded"))");
    EXPECT_FALSE(world::load_world(split));

    world::LoadBudget budget;
    ASSERT_TRUE(world::charge(budget, 11650));
    // A block costs 720, so 11650 blocks use 8,388,000 and leave 608, less than one more block
    // needs. The refused charge must leave that remainder untouched.
    EXPECT_EQ(budget.left, 8388608 - 11650 * 720);
    EXPECT_FALSE(world::charge(budget, 1));
    EXPECT_EQ(budget.left, 8388608 - 11650 * 720);
}

TEST(WorldLoad, LoadEntriesStopsAtTheFirstBadEntry) {
    Bytes bad = kit::inside_entry();
    // Dropping one byte cuts the last word in half. The expected position is relative to the start
    // of the entry, not of the container, although a good entry comes before it.
    bad.pop_back();
    auto r = engine::container::load_entries(kit::build_container({kit::inside_entry(), bad}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_text(),
              "Short { at: " + std::to_string(bad.size() - 1) + ", need: 2, have: 1 }");
}

}  // namespace
