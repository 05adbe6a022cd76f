/*
 * Turns hand-built play decisions, journals and snapshots into the JSON and text that app::mcp
 * hands out, and compares the results with fixed expected strings. Most tests compare the whole
 * compact text, so member order, explicit nulls and the integer form of numbers are part of what
 * they hold still. Decisions come from menu(), from the kit's builders or from a bare Decision
 * with one part filled in, and entry() supplies journal entries. The text writers are held to the
 * output of decision_json, so a change to the JSON has to be made in both forms.
 */
#include "app/mcp/describe.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine/core/json/write.h"
#include "tests/kit/play_stage.h"

namespace {

namespace play = engine::play;
using app::mcp::Value;
using engine::json::compact;

// Base decision for the tests that need no list, input, time or movement part. Its "yes" is
// enabled and its "no" is not, so a test can switch off the first option to get a decision with
// nothing left to pick.
play::Decision menu() {
    // The labels "YES" and "NO" in the expected JSON come from the kit, not from this call, and
    // the keys 'y' and 'n' do not appear in the JSON at all.
    play::Decision d = kit::key_decision(play::kMenu, {{"yes", 'y'}, {"no", 'n'}});
    d.options[1].enabled = false;
    d.default_id.reset();  // the kit defaults to the first option
    d.id = "d:1";
    d.state_hash = "s:00000000000000ab";
    // In order: program, routine, table, who and depth. The two nullopt values have to come out as
    // null members, not as missing ones.
    d.context = {"title", "1234", std::nullopt, std::nullopt, 0};
    return d;
}

// Parts the decision lacks are written as null, so a reader finds the same members in the same
// order whatever the kind of decision.
TEST(McpDecisionJson, MenuWithoutPartsHasEveryMemberInOrder) {
    EXPECT_EQ(
        compact(app::mcp::decision_json(menu())),
        R"({"id":"d:1","kind":"menu","prompt":null,"default":null,"state":"s:00000000000000ab",)"
        R"("options":[{"id":"yes","label":"YES","enabled":true},)"
        R"({"id":"no","label":"NO","enabled":false}],)"
        R"("list":null,"input":null,"time":null,"movement":null,)"
        R"("context":{"program":"title","routine":"1234","table":null,"who":null,"depth":0}})");
    // Built twice from the same decision, the same text.
    EXPECT_EQ(compact(app::mcp::decision_json(menu())), compact(app::mcp::decision_json(menu())));
}

// The sentence is put together from what the decision would take: the ids of its enabled options,
// the form of its part, or "no pick" when neither is there.
TEST(McpAcceptedPicks, NamesTheEnabledOptionsAndEachPartsForm) {
    play::Decision three = kit::key_decision(play::kMenu, {{"a", 'a'}, {"b", 'b'}, {"c", 'c'}});
    three.options[1].enabled = false;
    play::Decision none = menu();
    none.options[0].enabled = false;  // both disabled
    play::Decision number;
    number.kind = play::kNumber;
    // The size counts the buffer's bytes including the terminator, so 5 gives "at most 4 digits".
    number.text = play::TextInput{5, play::Digits{}, {}, std::nullopt};
    struct Case {
        const char* what;
        play::Decision decision;
        std::string text;
    };
    const Case cases[] = {
        {"a disabled option is not offered", three, "this decision accepts an option id (a, c)"},
        {"no enabled option, no part", none, "this decision accepts no pick"},
        {"a number field keeps its terminator", number,
         "this decision accepts a number of at most 4 digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(app::mcp::accepted_picks(c.decision), c.text);
    }
}

// An empty option list must stay an array: unlike the optional parts, it never turns into null, so
// a reader can loop over it without a check.
TEST(McpDecisionJson, NoOptionsIsAnEmptyArray) {
    play::Decision d;
    d.kind = play::kAck;
    d.id = "d:7";
    const Value v = app::mcp::decision_json(d);
    ASSERT_TRUE(v["options"].is_array());
    EXPECT_EQ(compact(v["options"]), "[]");
    EXPECT_EQ(v["kind"], "ack");
}

// Uses values at the edges of their ranges: 4294967295 is the largest 32-bit number, 70000000000
// does not fit in 32 bits, and 18446744073709551615 is the largest 64-bit one. A detour through a
// signed or floating type would change the last of them in the text.
TEST(McpDecisionJson, ListWithRowsMoneyAndMore) {
    play::Decision d = kit::key_decision(play::kList, {{"done", 0x1B}});
    d.id = "d:42";
    d.title = "BUY WHAT?";
    d.default_id = "done";
    d.state_hash = "s:0123456789abcdef";
    d.context = {"t", "15B69", "weapons", 3, 2};
    play::List list;
    // The '^' in the label comes out as a space, "Laser 1200$". The numbers after the enabled flag
    // are price, limit, qty and min_qty; the last, empty member has no counterpart in the JSON.
    list.rows.push_back({"list:15B69/0", "Laser^1200$", true, 1200, 9, 0, 0, {}});
    list.rows.push_back({"list:15B69/1", "Armour", false, 70000000000ULL, 4294967295U, 1, 1, {}});
    list.current = 1;
    list.more = true;
    list.money = 18446744073709551615ULL;
    d.list = list;
    EXPECT_EQ(
        compact(app::mcp::decision_json(d)),
        R"({"id":"d:42","kind":"list","prompt":"BUY WHAT?","default":"done",)"
        R"("state":"s:0123456789abcdef","options":[{"id":"done","label":"DONE","enabled":true}],)"
        R"("list":{"rows":[)"
        R"({"id":"list:15B69/0","label":"Laser 1200$","enabled":true,"price":1200,"limit":9,"qty":0,"min_qty":0},)"
        R"({"id":"list:15B69/1","label":"Armour","enabled":false,"price":70000000000,)"
        R"("limit":4294967295,"qty":1,"min_qty":1}],)"
        R"("current":1,"more":true,"money":18446744073709551615},)"
        R"("input":null,"time":null,"movement":null,)"
        R"("context":{"program":"t","routine":"15B69","table":"weapons","who":3,"depth":2}})");
}

TEST(McpDecisionJson, InputByCharsetWithAndWithoutWidth) {
    struct Case {
        play::Charset charset;
        std::optional<play::FieldWidth> width;
        std::string input;
    };
    // A width is written as a pair, the pixels and then the table of character widths. The
    // alphabet is null except for Ascii, which spells out its characters with the quote escaped.
    // Wherever a width is given here, no accepted character can be placed, so max_len falls from 4
    // to 0.
    const std::vector<Case> cases = {
        {play::Digits{}, std::nullopt,
         R"({"max_len":4,"charset":"digits","alphabet":null,"width":null})"},
        // No digit has a width in the table: none fits.
        {play::Digits{}, play::FieldWidth{40, {0, 5, 255}},
         R"({"max_len":0,"charset":"digits","alphabet":null,"width":[40,[0,5,255]]})"},
        {play::UpperAscii{}, std::nullopt,
         R"({"max_len":4,"charset":"upper","alphabet":null,"width":null})"},
        {play::UpperAscii{}, play::FieldWidth{0, {}},
         R"({"max_len":0,"charset":"upper","alphabet":null,"width":[0,[]]})"},
        {play::Ascii{"ab \"-"}, std::nullopt,
         R"({"max_len":4,"charset":"ascii","alphabet":"ab \"-","width":null})"},
        {play::Ascii{""}, play::FieldWidth{4294967295U, {7}},
         R"({"max_len":0,"charset":"ascii","alphabet":"","width":[4294967295,[7]]})"},
    };
    for (const auto& c : cases) {
        play::Decision d;
        d.kind = play::kText;
        // A buffer of 5 bytes keeps its terminator: it takes 4 characters.
        d.text = play::TextInput{5, c.charset, {}, c.width};
        const Value v = app::mcp::decision_json(d);
        EXPECT_EQ(compact(v["input"]), c.input);
        EXPECT_TRUE(v["list"].is_null() && v["time"].is_null() && v["movement"].is_null());
    }
}

// The stated max_len is what the field takes: its buffer, or as many of its narrowest accepted
// character as its pixels hold, whichever is fewer; the refusal names the same limits.
TEST(McpDecisionJson, MaxLenIsTheMostCharactersTheFieldTakes) {
    struct Case {
        std::uint32_t pixels;
        std::uint8_t narrow;  // the width of 'i', the other letters being 8 wide
        std::uint64_t max_len;
    };
    // The limit is the smaller of 15 - 1 = 14 characters and pixels divided by the narrowest
    // width. 76 / 8 gives 9 with 4 pixels left over; 76 / 4 gives 19, so the buffer's 14 wins. A
    // zero width must not reach the division.
    const std::vector<Case> cases = {
        {76, 8, 9},   // the kit's name field: nine 8-pixel letters in 76 pixels
        {76, 4, 14},  // narrow letters: the 15-byte buffer limits first
        {7, 8, 0},    // not even one letter
        {76, 0, 14},  // a letter that takes no room: the buffer alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        // Indexed by character code, so 128 entries cover ASCII. Only 'i' is changed, and it
        // counts because the alphabet "Aiz" accepts it.
        std::vector<std::uint8_t> table(128, 8);
        table['i'] = c.narrow;
        play::Decision d;
        d.kind = play::kText;
        d.text = play::TextInput{15, play::Ascii{"Aiz"}, {}, play::FieldWidth{c.pixels, table}};
        EXPECT_EQ(app::mcp::decision_json(d)["input"]["max_len"], c.max_len);
        // Searched for as a part of the sentence, since accepted_picks puts its own opening words
        // before it.
        EXPECT_NE(app::mcp::accepted_picks(d).find(fmt::format(
                      "a text of at most {} characters whose widths add up to at most {} pixels",
                      c.max_len, c.pixels)),
                  std::string::npos)
            << app::mcp::accepted_picks(d);
    }
}

// The names are sorted by their bytes. That differs both from the order of insertion (south, east,
// north) and from the order of the codes (north 0x148, east 0x14D, south 0x150); the codes
// themselves are not written.
TEST(McpDecisionJson, TimeDirectionsComeOutInByteOrder) {
    play::Decision d = kit::ground_decision();
    d.time->directions.clear();
    d.time->directions.emplace("south", 0x150);
    d.time->directions.emplace("east", 0x14D);
    d.time->directions.emplace("north", 0x148);
    d.time->max_ticks = 600;
    const Value v = app::mcp::decision_json(d);
    EXPECT_EQ(v["kind"], "ground");
    EXPECT_EQ(compact(v["time"]), R"({"max_ticks":600,"directions":["east","north","south"]})");
}

// Cells keep the order they were given in, while directions are sorted by name and lose their
// vectors. The values -32768 and 32767 are the ends of the signed 16-bit range.
TEST(McpDecisionJson, CombatTurnMovementKeepsNegativeCoordinates) {
    play::Decision d = kit::key_decision(play::kCombatTurn, {{"cmd:end", 'e'}});
    d.movement = play::Movement{{-1, 2},
                                {{-3, -4}, {0, 5}, {-32768, 32767}},
                                3,
                                {{"south", {1, 0}}, {"east", {0, 1}}, {"north", {-1, 0}}},
                                {-32768, 32767}};
    const Value v = app::mcp::decision_json(d);
    EXPECT_EQ(v["kind"], "combat.turn");
    EXPECT_EQ(compact(v["movement"]),
              R"({"origin":[-1,2],"cells":[[-3,-4],[0,5],[-32768,32767]],"max_steps":3,)"
              R"("directions":["east","north","south"],"bounds":[-32768,32767]})");
    // Checks the stored type as well as the text, so a coordinate cannot pass through a floating
    // type on its way in.
    EXPECT_TRUE(v["movement"]["origin"][0].is_number_integer());
    EXPECT_FALSE(v["movement"]["origin"][0].is_number_float());
    EXPECT_TRUE(v["time"].is_null());
}

// The text the tools write is the decision's JSON, byte for byte: with and without movement,
// with texts that need escapes, bytes that are not UTF-8, and labels that spell the member
// names the writer puts the movement after.
TEST(McpDecisionText, IsTheCompactJsonOfTheDecision) {
    play::Decision plain = menu();
    play::Decision ground = kit::ground_decision();
    play::Decision turn = kit::key_decision(play::kCombatTurn, {{"cmd:end", 'e'}});
    turn.title = R"(a "movement":null here)";
    // Mixes a quote, a backslash, control characters, DEL, the byte 0xFF, a 0xC3 cut off from its
    // second byte, and a whole two-byte character. Both writers must treat each of them alike.
    turn.options[0].label = "\"movement\":null \\ \x01\t\x7f \xff\xc3 \xc3\xa9";
    turn.context = {"t", "movement\"", "x\ny", 4, 1};
    turn.movement = play::Movement{{-1, 2},
                                   {{-3, -4}, {0, 5}, {-32768, 32767}, {119, 124}},
                                   62,
                                   {{"south", {1, 0}}, {"n\"w", {-1, -1}}},
                                   {120, 125}};
    // A movement with no cells and no directions is still present: it must give an object with
    // empty arrays, not the null that a decision without movement gives.
    play::Decision empty_moves = turn;
    empty_moves.movement->cells.clear();
    empty_moves.movement->directions.clear();
    for (const play::Decision& d : {plain, ground, turn, empty_moves}) {
        SCOPED_TRACE(d.kind);
        EXPECT_EQ(app::mcp::decision_text(d), compact(app::mcp::decision_json(d)));
        // The decision goes first and the members of rest follow in their own order. The empty
        // object further down checks that no comma is left behind when nothing follows.
        Value rest{{"state", 1}, {"events", Value::array()}};
        EXPECT_EQ(app::mcp::with_decision_text(&d, rest),
                  compact(Value{{"decision", app::mcp::decision_json(d)},
                                {"state", 1},
                                {"events", Value::array()}}));
        EXPECT_EQ(app::mcp::with_decision_text(&d, Value::object()),
                  compact(Value{{"decision", app::mcp::decision_json(d)}}));
    }
    // A null pointer stands for no pending decision: the member is kept with the value null, and
    // the other members still follow it.
    EXPECT_EQ(app::mcp::with_decision_text(nullptr, Value::object()), R"({"decision":null})");
    EXPECT_EQ(app::mcp::with_decision_text(nullptr, Value{{"ended", true}}),
              R"({"decision":null,"ended":true})");
}

// After the pick come the state hashes before and after, the label hash 17, and the grant as
// requested, used and remaining: 30 - 12 = 18.
play::JournalEntry entry(std::string decision, play::Pick pick) {
    return {std::move(decision),
            std::move(pick),
            "s:1111111111111111",
            "s:2222222222222222",
            17,
            30,
            12,
            18};
}

TEST(McpTraceJson, EmptyJournalKeepsItsVersion) {
    play::Journal journal;
    journal.hash_version = 5;
    EXPECT_EQ(compact(app::mcp::trace_answer(journal)), R"({"hash_version":5,"entries":[]})");
}

// Ids and texts become plain strings and numbers stay integers up to the largest signed 64-bit
// value; a row becomes an object, as it needs its quantity beside its id.
TEST(McpTraceJson, PickValuesByKind) {
    struct Case {
        play::Pick pick;
        std::string value;
    };
    const std::vector<Case> cases = {
        {play::PickId{"move:north:3"}, R"("move:north:3")"},
        {play::PickText{"move:north:3"}, R"("move:north:3")"},  // as the id: indistinguishable
        {play::PickNumber{-2}, "-2"},
        {play::PickNumber{9223372036854775807}, "9223372036854775807"},
        {play::PickRow{"list:15B69/0", 5}, R"({"row":"list:15B69/0","qty":5})"},
    };
    for (const auto& c : cases) EXPECT_EQ(compact(app::mcp::pick_to_value(c.pick)), c.value);
    EXPECT_TRUE(app::mcp::pick_to_value(play::PickNumber{3}).is_number_integer());
}

TEST(McpTraceJson, EntriesWithAndWithoutAfterAndLabelHash) {
    play::Journal journal;
    journal.entries.push_back(entry("d:1", play::PickRow{"list:t/2", 5}));
    // The two empty braces leave out the hash after and the label hash, which come out as null.
    // The grant is written even so, with three zeros.
    play::JournalEntry bare{"d:2", play::PickNumber{-2}, "s:3333333333333333", {}, {}, 0, 0, 0};
    journal.entries.push_back(bare);
    // The journal's hash_version is not set in this test, so the 5 expected here is the value a
    // new Journal starts with; a new default changes this text.
    EXPECT_EQ(
        compact(app::mcp::trace_answer(journal)),
        R"({"hash_version":5,"entries":[)"
        R"({"decision":"d:1","pick":{"row":"list:t/2","qty":5},"before":"s:1111111111111111",)"
        R"("after":"s:2222222222222222","label_hash":17,)"
        R"("grant":{"requested":30,"used":12,"remaining":18}},)"
        R"({"decision":"d:2","pick":-2,"before":"s:3333333333333333","after":null,)"
        R"("label_hash":null,"grant":{"requested":0,"used":0,"remaining":0}}]})");
}

// The second argument is the number of leading entries to skip. With 3, d:1 to d:3 are dropped and
// d:4 comes first, with 40 requested, 4 used and 36 remaining.
TEST(McpTraceJson, GrantsSkipTheEntriesBeforeTheRun) {
    std::vector<play::JournalEntry> entries;
    for (int i = 1; i <= 5; ++i) {
        play::JournalEntry e = entry("d:" + std::to_string(i), play::PickId{"wait:10"});
        e.requested = 10U * i;
        e.used = i;
        e.remaining = 10U * i - i;
        entries.push_back(e);
    }
    EXPECT_EQ(compact(app::mcp::grants_json(entries, 3)),
              R"([{"decision":"d:4","requested":40,"used":4,"remaining":36},)"
              R"({"decision":"d:5","requested":50,"used":5,"remaining":45}])");
    EXPECT_EQ(compact(app::mcp::grants_json(entries, 5)), "[]");
    // A start past the end gives an empty array, just as one equal to the size does, so the count
    // of entries left must not wrap below zero.
    EXPECT_EQ(compact(app::mcp::grants_json(entries, 9)), "[]");
    EXPECT_EQ(app::mcp::grants_json(entries, 0).size(), 5U);
}

// The "at" member names the decision the snapshot waits on, built from the sequence: 12 gives
// "d:12", one after the last journal entry, d:11. The journal itself is left out of the list form.
TEST(McpSnapshotJson, SnapshotAtSequenceTwelve) {
    play::Snapshot s;
    s.id = "ks1-4242-1765850000000000000";
    s.name = "before the gate";
    s.created = "2026-12-16T02:10:00Z";
    s.build = "ks1 0.1.0";
    s.sequence = 12;
    s.hash = "s:00000000deadbeef";
    s.journal.entries.push_back(entry("d:11", play::PickId{"yes"}));
    EXPECT_EQ(compact(app::mcp::snapshot_list_json(s)),
              R"({"id":"ks1-4242-1765850000000000000","name":"before the gate",)"
              R"("created":"2026-12-16T02:10:00Z","build":"ks1 0.1.0",)"
              R"("at":{"decision":"d:12","state":"s:00000000deadbeef"}})");
}

}  // namespace
