/*
 * Tests how JSON values become lockstep records, and the exact text of each refusal. The json
 * helper parses a literal under the sidecar limits, a from_value reader turns the result into a
 * record or an error, and fault reduces either outcome to a string. Records can be written as
 * objects with named keys or as arrays by position, and the tests hold both forms to the same
 * result. No state is shared between tests.
 */
#include "app/lockstep/records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace ls = app::lockstep;
using ls::Value;

// A literal that does not parse is reported as a test failure, and a default Value is returned so
// that the caller can go on.
Value json(const char* text) {
    auto v = engine::json::read(text, ls::sidecar_limits());
    EXPECT_TRUE(v.has_value()) << v.error();
    return v ? *v : Value();
}

// Acceptance gets a text of its own, so a value that should have been refused shows up as a plain
// mismatch in the error table.
template <typename R>
std::string fault(const engine::Result<R>& r) {
    return r ? std::string("<accepted>") : r.error();
}

TEST(LockstepRecords, ObjectAndArrayFormsAgree) {
    // Object keys may come in any order; the array form is fixed as step, prog, seed.
    const auto a = ls::seed_from_value(json(R"({"seed": 77, "prog": "CG", "step": 3})"));
    const auto b = ls::seed_from_value(json(R"([3, "CG", 77])"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, (ls::Seed{3, "CG", 77}));
    EXPECT_EQ(*a, *b);

    // The forms may be mixed at each level: this object holds one byte as an object and one as an
    // array, and the array below does the reverse. The hex agrees with the bytes: 0a is 10 and ff
    // is 255.
    const auto p1 = ls::poke_from_value(json(
        R"({"step": 2, "hex": "0aff", "bytes": [{"target": "t.x+1", "value": 10}, ["t.y", 255]]})"));
    const auto p2 = ls::poke_from_value(
        json(R"([2, "0aff", [["t.x+1", 10], {"value": 255, "target": "t.y"}]])"));
    ASSERT_TRUE(p1 && p2) << fault(p1) << fault(p2);
    EXPECT_EQ(*p1, *p2);
    EXPECT_EQ(p1->bytes[1], (ls::PokeByte{"t.y", 255}));

    const auto st = ls::stransport_from_value(json(
        R"({"reads": [[5, 2], [7, 0]], "events": [["i", 4, [1,2,3,4,5,6]], {"k": "s", "at": [0,0,0,0,0,0], "tick": 9, "phase": "gun_key_test", "minimap_returns": null}]})"));
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(st->reads.size(), 2u);
    EXPECT_EQ(st->reads[0], (std::pair<std::uint32_t, std::uint32_t>{5, 2}));
    EXPECT_EQ(st->events[0].step, 4u);
    EXPECT_EQ(st->events[0].at[5], 6u);
    // The object event has no step key, so step falls back to 0. An explicit null is no
    // substitute: ErrorForms expects it to be refused.
    EXPECT_EQ(st->events[1].step, 0u);
    EXPECT_EQ(st->events[1].tick, 9u);
    EXPECT_EQ(st->events[1].phase, "gun_key_test");
    EXPECT_FALSE(st->events[1].minimap_returns);

    const auto mark = ls::mark_from_value(json(R"(["load_map", 12])"));
    ASSERT_TRUE(mark);
    EXPECT_EQ(*mark, (ls::Mark{"load_map", 12}));
    const auto stop = ls::stop_from_value(json(R"({"reason": "save", "step": 4})"));
    ASSERT_TRUE(stop);
    EXPECT_EQ(*stop, (ls::Stop{4, "save"}));
    const auto seed_time = ls::seed_time_from_value(json(R"(["T", 100, 2])"));
    ASSERT_TRUE(seed_time);
    EXPECT_EQ(*seed_time, (ls::SeedTime{"T", 100, 2}));
}

TEST(LockstepRecords, UnknownKeysSkippedRepeatsKeepLastValue) {
    // An unknown key is passed over with everything nested in it, and of the two ticks the later
    // one, 9, wins.
    const auto r =
        ls::read_time_from_value(json(R"({"x": {"deep": [1, "q"]}, "tick": 5, "tick": 9})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->tick, 9u);
    const auto s =
        ls::seed_from_value(json(R"({"step": 1, "prog": "T", "seed": 2, "junk": null})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (ls::Seed{1, "T", 2}));
}

TEST(LockstepRecords, TransportOptionalParts) {
    const auto bare =
        ls::transport_from_value(json(R"({"seeds": [], "checkpoints": [], "cgReads": []})"));
    const auto nulls = ls::transport_from_value(
        json(R"({"seeds": [], "checkpoints": [], "cgReads": [], "stop": null, "s": null})"));
    ASSERT_TRUE(bare && nulls);
    EXPECT_FALSE(bare->stop);
    EXPECT_FALSE(bare->s);
    EXPECT_EQ(*bare, *nulls);
    // The last element, s, may be left off an array, but stop must keep its place, if need be as
    // null. Three elements are refused in ErrorForms.
    const auto four = ls::transport_from_value(json(R"([[], [], [], null])"));
    ASSERT_TRUE(four) << four.error();
    EXPECT_EQ(*four, *bare);
    const auto full = ls::transport_from_value(json(
        R"([[["STARTUP", 3, 0]], [["main_loop", 8]], [[1], {"tick": 2}], [5, "exit"], [[], []]])"));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->cg_reads.size(), 2u);
    EXPECT_EQ(full->stop, (ls::Stop{5, "exit"}));
    // Two empty lists still make s present, unlike null or a missing element.
    ASSERT_TRUE(full->s);
}

TEST(LockstepRecords, ErrorForms) {
    struct Case {
        const char* text;
        std::string (*read)(const Value&);
        const char* message;
    };
    // The unary plus turns each lambda into a plain function pointer, the type Case::read holds,
    // so readers of different records fit one table.
    const auto seed = +[](const Value& v) { return fault(ls::seed_from_value(v)); };
    const auto sevent = +[](const Value& v) { return fault(ls::sevent_from_value(v)); };
    const auto transport = +[](const Value& v) { return fault(ls::transport_from_value(v)); };
    const auto poke_byte = +[](const Value& v) { return fault(ls::poke_byte_from_value(v)); };
    const auto stransport = +[](const Value& v) { return fault(ls::stransport_from_value(v)); };
    const auto seeds = +[](const Value& v) { return fault(ls::seeds_from_value(v)); };
    const auto pokes = +[](const Value& v) { return fault(ls::pokes_from_value(v)); };
    // A number of the right kind but out of range is an invalid value; the wrong kind is an
    // invalid type. So 7.0 fails as a float, and 18446744073709551616, one past the u64 maximum,
    // is read as a float too. For a short array the length named is the position of the first
    // required element that is absent: ["i"] gives 2, because step at position 1 has a default and
    // at is next. An array that is too long reports its full length.
    const Case cases[] = {
        {R"([1, "CG", 65536])", seed, "invalid value: integer `65536`, expected u16"},
        {R"([1, "CG", 7.0])", seed, "invalid type: floating point `7.0`, expected u16"},
        {R"([-1, "CG", 7])", seed, "invalid value: integer `-1`, expected u64"},
        {R"([1, 5, 7])", seed, "invalid type: integer `5`, expected a string"},
        {R"([1, null, 7])", seed, "invalid type: null, expected a string"},
        {R"("x")", seed, "invalid type: string \"x\", expected struct Seed"},
        {R"([18446744073709551616, "CG", 7])", seed,
         "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {R"({"k": "s", "step": null, "at": [0,0,0,0,0,0]})", sevent,
         "invalid type: null, expected u64"},
        {R"(["i"])", sevent, "invalid length 2, expected struct SEvent with 6 elements"},
        {R"(["i", 1, [0,0,0,0,0,0], 1, "p", 2, 3])", sevent,
         "invalid length 7, expected fewer elements in array"},
        {R"(["i", 1, [0,0,0,0,0]])", sevent, "invalid length 5, expected an array of length 6"},
        {R"(["i", 1, [0,0,0,0,0,0,0]])", sevent,
         "invalid length 7, expected fewer elements in array"},
        {R"(["i", 1, 0])", sevent, "invalid type: integer `0`, expected an array of length 6"},
        {R"({"k": "s"})", sevent, "missing field `at`"},
        {R"([[], [], []])", transport,
         "invalid length 3, expected struct Transport with 5 elements"},
        {R"({"seeds": [], "checkpoints": []})", transport, "missing field `cgReads`"},
        {R"({"checkpoints": []})", transport, "missing field `seeds`"},
        {R"({"seeds": [], "checkpoints": [], "cgReads": [7]})", transport,
         "invalid type: integer `7`, expected struct ReadTime"},
        {R"({"seeds": null, "checkpoints": [], "cgReads": []})", transport,
         "invalid type: null, expected a sequence"},
        {R"(["t", 256])", poke_byte, "invalid value: integer `256`, expected u8"},
        {R"(["t", -1])", poke_byte, "invalid value: integer `-1`, expected u8"},
        {R"([[[1]], []])", stransport, "invalid length 1, expected a tuple of size 2"},
        {R"([[[1, 2, 3]], []])", stransport, "invalid length 3, expected fewer elements in array"},
        {R"([[{}], []])", stransport, "invalid type: map, expected a tuple of size 2"},
        {R"({})", seeds, "invalid type: null, expected a sequence"},
        {R"({"seeds": null})", seeds, "invalid type: null, expected a sequence"},
        {R"({"pokes": {}})", pokes, "invalid type: map, expected a sequence"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(json(c.text)), c.message) << c.text;
}

}  // namespace
