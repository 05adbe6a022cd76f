/*
 * Checks the two halves of a route assertion: building a flat observation of fourteen keys from a
 * view of the game, and matching an assertion against such an observation. The observation tests
 * write a party block byte by byte and then change the snapshot around it. The matching tests use
 * hand-written JSON and compare the whole mismatch text, which names the key, the expected value
 * and the one seen. The last test joins both halves, taking a kept snapshot, a before and an after
 * from one view that changes between the calls.
 */
#include "app/mcp/state/assert.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/mcp/route.h"
#include "tests/kit/ground.h"

namespace {

using app::mcp::SharedView;
using app::mcp::route::Value;
using ks1::prompts::DecisionSnapshot;

// Gives a ground scene with no space view. The party bytes are taken as they come, so a test can
// pass a block that is too short.
SharedView view_of(engine::Bytes party) {
    SharedView view;
    DecisionSnapshot s;
    s.scene = ks1::scene::new_scene(ks1::scene::ScreenKind::Ground);
    s.scene.party = std::move(party);
    view.snapshot = std::move(s);
    return view;
}

// Five members, of whom slots 1 and 3 have hits not above their unconscious-at value.
kit::PartyBlockBuilder full_party() {
    kit::PartyBlockBuilder b;
    // Byte 0 has one bit per living slot, and 0x1F is 31, slots 0 to 4. Bytes 6 and 7 come out as
    // system and planet, byte 252 as fuel and the word at 3972 as clock_days.
    b.byte(0, 0x1F).byte(6, 3).byte(7, 9).byte(252, 41).word(3972, 1);
    // The pairs go to bytes 36 and 37 of each member. A member is conscious when the second is
    // above the first: 10 over 2, 1 over 0 and 30 over 3 count, while 5 against 5 and 2 against 4
    // do not, which makes three.
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> at_and_hits = {
        {2, 10}, {5, 5}, {0, 1}, {4, 2}, {3, 30}};
    for (unsigned m = 0; m < 5; ++m)
        b.member_byte(m, 36, at_and_hits[m].first).member_byte(m, 37, at_and_hits[m].second);
    const std::string name = "  Kestrel Wing";
    for (std::size_t i = 0; i < name.size(); ++i)
        b.byte(140 + i, static_cast<std::uint8_t>(name[i]));
    // The name is followed by a space and a tab, which the expected ship_name lacks though it
    // keeps its two leading spaces: only the end is trimmed.
    b.byte(140 + name.size(), ' ').byte(141 + name.size(), '\t');
    // Bit 0x80 marks a program as loaded, bit 0x20 as running, and the low bits are its number. So
    // 0x81 is loaded 1, 0x23 is running 3, 0xA3 is both with 3, and 0x0F is neither. That gives
    // loaded [1,3] and running [3,3], duplicates kept.
    b.byte(172, 0x81).byte(173, 0x23).byte(174, 0xA3).byte(175, 0x0F);
    return b;
}

TEST(RouteObservation, NeedsASceneAndAPartyBlock) {
    // Without a snapshot the error says so before the party bytes are considered.
    EXPECT_EQ(app::mcp::route::build_observation(SharedView{}, nullptr).error(),
              "expected game state; seen no observation");
    EXPECT_EQ(app::mcp::route::build_observation(view_of(engine::Bytes(252, 0)), nullptr).error(),
              "expected game state; seen no party observation");
    // Fuel in byte 252 is the last byte that must be there, so 252 bytes are refused and 253 are
    // enough. The day word at 3972 lies past the end of such a block and becomes null instead of
    // an error.
    const auto short_block =
        app::mcp::route::build_observation(view_of(engine::Bytes(253, 0)), nullptr);
    ASSERT_TRUE(short_block) << short_block.error();
    EXPECT_TRUE((*short_block)["clock_days"].is_null());
    EXPECT_EQ((*short_block)["ship_name"], "");
}

TEST(RouteObservation, TheFourteenKeysOnTheGround) {
    SharedView view = view_of(full_party().block());
    // Cells are half the stored row and column, rounded down: -3 gives -2, where cutting toward
    // zero would give -1, and 5 gives 2. The row is stored unsigned and has to be read back as a
    // signed 16-bit value.
    view.snapshot->scene.row = static_cast<std::uint16_t>(-3);
    view.snapshot->scene.col = 5;
    // 0x1FF is 511, but the observation shows 255.
    view.snapshot->scene.combat.alerted_count = 0x1FF;
    engine::play::Decision d;
    // Program and routine are joined by a colon into the panel value, "t:15B69".
    d.context.program = "t";
    d.context.routine = "15B69";
    const auto o = app::mcp::route::build_observation(view, &d);
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(*o, Value::parse(R"({"system":3,"planet":9,"alive_mask":31,"fuel":41,
        "cell":[-2,2],"in_space":false,"encounter":null,"conscious":3,"alerted":255,
        "ship_name":"  Kestrel Wing","clock_days":1,"panel":"t:15B69",
        "programs_loaded":[1,3],"programs_running":[3,3]})"));
}

TEST(RouteObservation, EncounterAndShipNameForms) {
    kit::PartyBlockBuilder b;
    const std::string name = "ABCDEFGHIJKLMNOPQRST";  // twenty letters, no NUL
    for (std::size_t i = 0; i < name.size(); ++i)
        b.byte(140 + i, static_cast<std::uint8_t>(name[i]));
    // The twenty letters fill bytes 140 to 159, so this byte is just past the name. Reading has to
    // stop at the field's length, as there is no NUL to stop it.
    b.byte(160, 'X');
    SharedView view = view_of(b.block());
    auto o = *app::mcp::route::build_observation(view, nullptr);
    EXPECT_EQ(o["ship_name"], name);
    EXPECT_TRUE(o["panel"].is_null());

    // Each of the two bytes turns into its own U+FFFD, so the name keeps its twenty characters and
    // the rest still lines up.
    b.byte(140, 0xE9).byte(141, 0xFF);  // not UTF-8
    view = view_of(b.block());
    // Having a space view is what sets in_space and empties the cell; the scene's kind is still
    // Ground here.
    view.snapshot->space = ks1::prompts::SpaceView{.group = 4};
    o = *app::mcp::route::build_observation(view, nullptr);
    EXPECT_EQ(o["ship_name"], "\uFFFD\uFFFD" + name.substr(2));
    EXPECT_TRUE(o["cell"].is_null());
    EXPECT_EQ(o["in_space"], true);
    EXPECT_EQ(o["encounter"], 4);
    // A group of -1 means no encounter and gives null. The steps after it add the other sources:
    // the combat flag alone reads as "active", and an encounter name wins over the flag.
    view.snapshot->space->group = -1;
    EXPECT_TRUE((*app::mcp::route::build_observation(view, nullptr))["encounter"].is_null());
    view.snapshot->scene.combat.encounter = true;
    EXPECT_EQ((*app::mcp::route::build_observation(view, nullptr))["encounter"], "active");
    view.snapshot->encounter = "fight-2";
    EXPECT_EQ((*app::mcp::route::build_observation(view, nullptr))["encounter"], "fight-2");
}

TEST(RouteMatch, TermsAndMismatchTexts) {
    // The one observation that all rows are matched against.
    const Value current = Value::parse(R"({"system":3,"planet":9,"alive_mask":0,"fuel":41,
        "cell":[4,5],"in_space":false,"encounter":null,"conscious":3,"alerted":0,
        "ship_name":"Wing","clock_days":1,"panel":null,"programs_loaded":[1,3],
        "programs_running":[]})");
    // The three before-observations hold only the cell, the one key whose earlier value the rows
    // ask about.
    const Value moved_from = Value::parse(R"({"cell":[4,4]})");
    const Value same_cell = Value::parse(R"({"cell":[4,5]})");
    const Value null_cell = Value::parse(R"({"cell":null})");
    // Day counts wrap at 65536: from 65535 to day 1 is -65534, which is 2 after the wrap. So delta
    // 2 passes against `eve` and delta 1 fails.
    const std::map<std::string, Value> snapshots = {
        {"eve", Value::parse(R"({"clock_days":65535})")},
        {"blank", Value::parse(R"({"clock_days":null})")}};
    struct Case {
        const char* assertion;
        // Needed for {"changed":true}. When it is null, or its cell is null, the change cannot be
        // shown and the assertion fails.
        const Value* before;
        const char* fault;  // empty: passes
    };
    // With several wrong keys only the first is reported: the third row has both fuel and planet
    // wrong and names fuel. The program lists are matched by containment, so [3] and [3,3,1] both
    // pass against [1,3] and repeats do not matter, while [4] fails. A `since` that names no
    // snapshot, or one with a null day, fails like a wrong delta. Strings must be equal to the
    // last space.
    const std::vector<Case> cases = {
        {R"({"fuel":40})", nullptr, "fuel: expected 40, seen 41"},
        {R"({"fuel":41,"system":3,"planet":9,"encounter":null,"ship_name":"Wing"})", nullptr, ""},
        {R"({"system":3,"fuel":1,"planet":1})", nullptr, "fuel: expected 1, seen 41"},
        {R"({"cell":[4,5]})", nullptr, ""},
        {R"({"cell":{"changed":true}})", &moved_from, ""},
        {R"({"cell":{"changed":true}})", &same_cell,
         R"(cell: expected {"changed":true}, seen [4,5])"},
        {R"({"cell":{"changed":true}})", &null_cell,
         R"(cell: expected {"changed":true}, seen [4,5])"},
        {R"({"cell":{"changed":true}})", nullptr, R"(cell: expected {"changed":true}, seen [4,5])"},
        {R"({"conscious":{"min":3}})", nullptr, ""},
        {R"({"conscious":{"min":4}})", nullptr, R"(conscious: expected {"min":4}, seen 3)"},
        {R"({"conscious":3})", nullptr, ""},
        {R"({"alive_mask":{"ne":0}})", nullptr, R"(alive_mask: expected {"ne":0}, seen 0)"},
        {R"({"clock_days":{"since":"eve","delta":2}})", nullptr, ""},
        {R"({"clock_days":{"since":"eve","delta":1}})", nullptr,
         R"(clock_days: expected {"since":"eve","delta":1}, seen 1)"},
        {R"({"clock_days":{"since":"never","delta":2}})", nullptr,
         R"(clock_days: expected {"since":"never","delta":2}, seen 1)"},
        {R"({"clock_days":{"since":"blank","delta":1}})", nullptr,
         R"(clock_days: expected {"since":"blank","delta":1}, seen 1)"},
        {R"({"programs_loaded":[3]})", nullptr, ""},
        {R"({"programs_loaded":[3,3,1]})", nullptr, ""},
        {R"({"programs_loaded":[4]})", nullptr, "programs_loaded: expected [4], seen [1,3]"},
        {R"({"programs_running":[3]})", nullptr, "programs_running: expected [3], seen []"},
        {R"({"panel":"t:15B69"})", nullptr, R"(panel: expected "t:15B69", seen null)"},
        {R"({"encounter":"active"})", nullptr, R"(encounter: expected "active", seen null)"},
        {R"({"in_space":false,"ship_name":"Wing "})", nullptr,
         R"(ship_name: expected "Wing ", seen "Wing")"},
    };
    for (const Case& c : cases) {
        const Value assertion = Value::parse(c.assertion);
        // Every assertion here is one that a route file may hold.
        ASSERT_TRUE(app::mcp::route::check_assert(assertion)) << c.assertion;
        const auto result = app::mcp::route::match_assert(assertion, current, c.before, snapshots);
        // An error may be read only from a failed result, so a row that passes when it should not
        // is shown as "passed" beside the expected text.
        if (*c.fault == '\0')
            EXPECT_TRUE(result) << c.assertion << ": " << result.error();
        else
            EXPECT_EQ(result ? std::string("passed") : result.error(), c.fault) << c.assertion;
    }
    // An observation without the key is seen as null.
    EXPECT_EQ(app::mcp::route::match_assert(Value::parse(R"({"fuel":1})"), Value::object(), nullptr,
                                            snapshots)
                  .error(),
              "fuel: expected 1, seen null");
}

TEST(RouteMatch, ObservationsFlowIntoTheMatch) {
    // A snapshot kept on day 65535, a pick that moves the party and passes two days.
    SharedView view = view_of(full_party().word(3972, 65535).block());
    // Taken on day 65535, ahead of both later observations, so the day difference is measured from
    // here and not from `before`.
    const Value at_snapshot = *app::mcp::route::build_observation(view, nullptr);
    // Rows 8 and 10 halve to cells 4 and 5. Row 9 would still be cell 4 and would not count as a
    // move.
    view.snapshot->scene.row = 8;
    const Value before = *app::mcp::route::build_observation(view, nullptr);
    view.snapshot->scene.row = 10;
    // The day word is stored low byte first, so these two bytes make it 1, two days after 65535
    // once it has wrapped.
    view.snapshot->scene.party[3972] = 1;
    view.snapshot->scene.party[3973] = 0;
    const Value after = *app::mcp::route::build_observation(view, nullptr);
    const std::map<std::string, Value> snapshots = {{"start", at_snapshot}};
    EXPECT_TRUE(app::mcp::route::match_assert(
        Value::parse(R"({"cell":{"changed":true},"clock_days":{"since":"start","delta":2}})"),
        after, &before, snapshots));
    // The same observation on both sides has the same cell, so `changed` has to fail here.
    EXPECT_FALSE(app::mcp::route::match_assert(Value::parse(R"({"cell":{"changed":true}})"), before,
                                               &before, snapshots));
}

}  // namespace
