/*
 * Pins down the JSON text in which the host's continuation is kept with a save. Scenario
 * extensions are encoded into a string held by the shared view; the host continuation adds the
 * view's journal and messages to it, and the result travels as bytes in a save's play section
 * until a restore reads it back. The tests compare written documents byte for byte, compare the
 * start of each error text for refused ones, and check which parts of the view a restore replaces.
 */
#include "app/mcp/host/host_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/panic.h"
#include "tests/kit/saves.h"

namespace {

using app::mcp::HostState;
using app::mcp::SharedView;
using app::scenario::Extensions;
using engine::json::Value;

// Both fragments lack the outer braces so that tests can join them with commas and wrap the result
// once.
constexpr std::string_view kEmptyStory =
    R"("story":{"unlocked":[],"notes":[],"previous":null,"loaded":false})";
// These four members are the required ones: a document with just them reads, while leaving one out
// gives a missing field error.
constexpr std::string_view kEmptyExtensions =
    R"("pending_srand":{},"npc_sheets":{},"encounter_defs":[],"pending_space":{})";

std::string doc(std::string_view members) {
    return "{" + std::string(members) + "}";
}

// Compares member by member, so a failure shows which of the four differs.
void expect_same(const Extensions& got, const Extensions& want) {
    EXPECT_EQ(got.pending_srand, want.pending_srand);
    EXPECT_EQ(got.npc_sheets, want.npc_sheets);
    EXPECT_EQ(got.encounter_defs, want.encounter_defs);
    EXPECT_EQ(got.pending_space, want.pending_space);
}

TEST(HostState, AGameWithoutScenarioWritesEmptyMembers) {
    const std::string want =
        "{" + std::string(kEmptyExtensions) + "," + std::string(kEmptyStory) + R"(,"messages":[]})";
    SharedView view;
    EXPECT_EQ(app::mcp::host_continuation(view), want);
    // A view whose continuation was never set and one holding encoded empty extensions must give
    // the same document.
    view.continuation = app::mcp::encode_extensions({});
    EXPECT_EQ(view.continuation, doc(kEmptyExtensions));
    EXPECT_EQ(app::mcp::host_continuation(view), want);
}

// Entries are listed out of key order and sit on the limits: 4294967295 is the largest 32-bit seed
// and 18446744073709551615 the largest 64-bit sheet number.
Extensions a_scenario() {
    Extensions e;
    e.pending_srand = {{"space", 9}, {"ground", 4294967295u}, {"Zed", 1}};
    // Sheet numbers sort as numbers, so 9 is written before 10, although as text "10" would come
    // first.
    e.npc_sheets = {{10, Value::parse(R"({"role":"guard","id":3})")},
                    {9, Value::parse("[1,2.5,null]")},
                    {18446744073709551615u, Value("x")}};
    // Objects inside a value keep the order they were parsed in: "b" stays ahead of "a" in the
    // expected text.
    e.encounter_defs = {Value::parse(R"({"b":1,"a":2})"), Value(true)};
    e.pending_space = {{"ship", Value::parse(R"({"fuel":10})")}, {"crew", Value(nullptr)}};
    return e;
}

TEST(HostState, MembersAreWrittenInKeyOrder) {
    SharedView view;
    view.continuation = app::mcp::encode_extensions(a_scenario());
    // Unlocked entries sort as text, unlike the sheet numbers, so "J10" is written before "J2".
    view.journal.unlocked = {"J2", "J10"};
    view.journal.notes = {{5, "note \"one\""}};
    view.journal.previous = app::journal::Observation{1, 2, -3, 4};
    view.journal.loaded = true;
    view.messages = {"tab\there", std::string("bell\x07", 5), "back\\slash", "\xc3\xa9t\xc3\xa9"};
    EXPECT_EQ(
        app::mcp::host_continuation(view),
        R"({"pending_srand":{"Zed":1,"ground":4294967295,"space":9},)"
        R"("npc_sheets":{"9":[1,2.5,null],"10":{"role":"guard","id":3},"18446744073709551615":"x"},)"
        R"("encounter_defs":[{"b":1,"a":2},true],"pending_space":{"crew":null,"ship":{"fuel":10}},)"
        R"("story":{"unlocked":["J10","J2"],"notes":[{"at":5,"text":"note \"one\""}],)"
        R"("previous":[1,2,-3,4],"loaded":true},)"
        R"("messages":["tab\there","bell\u0007","back\\slash","été"]})");
}

TEST(HostState, RoundTripsWithAScenario) {
    HostState state{a_scenario(), {}, {"first", "second"}};
    state.story.unlocked = {"J1"};
    state.story.notes = {{7, "n"}};
    const std::string text = app::mcp::encode_host_state(state);
    auto back = app::mcp::read_host_state(text);
    ASSERT_TRUE(back) << back.error();
    expect_same(back->extensions, state.extensions);
    EXPECT_EQ(back->story, state.story);
    EXPECT_EQ(back->messages, state.messages);
    // Encoding what was read must give the same text again, which also covers anything the
    // comparisons above might not see.
    EXPECT_EQ(app::mcp::encode_host_state(*back), text);

    auto alone = app::mcp::read_extensions(app::mcp::encode_extensions(state.extensions));
    ASSERT_TRUE(alone) << alone.error();
    expect_same(*alone, state.extensions);
}

TEST(HostState, ReadingDocuments) {
    const std::string ext(kEmptyExtensions);
    struct Case {
        std::string text;
        std::string error;  // the start of the error text; empty when it reads
    };
    // Rows with two faults fix which one is reported. A wrong "messages" wins over a wrong
    // "pending_srand" that stands before it in the text, so the scenario members are judged later
    // than story and messages. A bad sheet number in turn wins over members that are absent.
    // Unknown members are ignored, but a repeated "story" is refused.
    const std::vector<Case> cases = {
        {"{}", "missing field `pending_srand` at line 1 column 2"},
        {doc(R"("pending_srand":{},"npc_sheets":{})"), "missing field `encounter_defs`"},
        {doc(ext), ""},
        {doc(ext + "," + std::string(kEmptyStory) + "," + std::string(kEmptyStory)),
         "duplicate field `story`"},
        {doc(ext + R"(,"note":{"anything":[1]})"), ""},
        {doc(R"("story":5,"pending_srand":1)"),
         "invalid type: integer `5`, expected struct Journal"},
        {doc(R"("messages":[1])"), "invalid type: integer `1`, expected a string"},
        {doc(R"("pending_srand":1,"messages":null)"), "invalid type: null, expected a sequence"},
        {doc(R"("pending_srand":1)"), "invalid type: integer `1`, expected a map"},
        {doc(R"("npc_sheets":{"-1":0},"pending_srand":{})"), "invalid digit found in string"},
        {doc(R"("pending_srand":{},"npc_sheets":{"x":0})"), "invalid digit found in string"},
        {doc(R"("pending_srand":{},"npc_sheets":{"+":0})"), "invalid digit found in string"},
        {doc(R"("pending_srand":{},"npc_sheets":{"":0})"),
         "cannot parse integer from empty string"},
        {doc(R"("pending_srand":{},"npc_sheets":{"18446744073709551616":0})"),
         "number too large to fit in target type"},
        {doc(R"("pending_srand":{"a":4294967296})"),
         "invalid value: integer `4294967296`, expected u32"},
        {doc(R"("pending_srand":{"a":-1})"), "invalid value: integer `-1`, expected u32"},
        {doc(R"("pending_srand":{"a":1.0})"), "invalid type: floating point `1.0`, expected u32"},
        {doc(R"("pending_srand":{},"npc_sheets":{},"encounter_defs":{},"pending_space":{})"),
         "invalid type: map, expected a sequence"},
        {"[]", "invalid type: sequence, expected struct HostState"},
        {"null", "invalid type: null, expected struct HostState"},
        {doc(ext) + " \n", ""},
        {doc(ext) + " x", "trailing characters"},
    };
    for (const Case& c : cases) {
        auto got = app::mcp::read_host_state(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(got) << c.text << ": " << got.error();
            // None of the rows that read has a story or messages, so both must come out as
            // defaults instead of being required.
            EXPECT_TRUE(got->story == app::journal::Journal{}) << c.text;
            EXPECT_TRUE(got->messages.empty()) << c.text;
        } else {
            ASSERT_FALSE(got) << c.text;
            // Only the start is compared, so a row may leave out the position that follows the
            // message. An error shorter than the expected start still fails.
            EXPECT_EQ(got.error().substr(0, c.error.size()), c.error) << c.text;
        }
    }
}

TEST(HostState, NpcNumbersAndSeedLimits) {
    // A leading plus and leading zeros are accepted, so all four spellings must arrive as sheet 7.
    // The seed beside them is the largest accepted one; 4294967296 is refused in the table above.
    for (const char* key : {"7", "+7", "07", "+0007"}) {
        auto got = app::mcp::read_host_state(
            doc(R"("pending_srand":{"a":4294967295},"npc_sheets":{")" + std::string(key) +
                R"(":{"s":1}},"encounter_defs":[],"pending_space":{})"));
        ASSERT_TRUE(got) << key << ": " << got.error();
        ASSERT_EQ(got->extensions.npc_sheets.size(), 1u);
        EXPECT_EQ(got->extensions.npc_sheets.begin()->first, 7u) << key;
        EXPECT_EQ(got->extensions.pending_srand.at("a"), 4294967295u);
    }
}

TEST(HostState, StandaloneContinuationForms) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Extensions on their own may also be an array of exactly four elements in member order. Two
    // elements give a length error, while a fifth counts as trailing text. In the object form the
    // members may come in any order.
    const std::vector<Case> cases = {
        {"[{},{},[],{}]", ""},
        {doc(R"("pending_space":{},"encounter_defs":[],"npc_sheets":{},"pending_srand":{},"x":1)"),
         ""},
        {"[{},{}]", "invalid length 2, expected struct Extensions with 4 elements"},
        {"[{},{},[],{},5]", "trailing characters"},
        {"{}", "missing field `pending_srand`"},
        {"7", "invalid type: integer `7`, expected struct Extensions"},
        {doc(kEmptyExtensions) + "{}", "trailing characters"},
        {doc(R"("pending_srand":{},"pending_srand":{})"), "duplicate field `pending_srand`"},
    };
    for (const Case& c : cases) {
        auto got = app::mcp::read_extensions(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(got) << c.text << ": " << got.error();
        } else {
            ASSERT_FALSE(got) << c.text;
            EXPECT_EQ(got.error().substr(0, c.error.size()), c.error) << c.text;
        }
    }
}

TEST(HostState, NestsAtMost128Levels) {
    // Needs at least 2 levels, since the subtraction is unsigned and would wrap below that. For
    // 128 it puts 126 bracket pairs inside the array.
    const auto nested = [](std::size_t levels) {
        // the document and its encounter_defs array are two levels
        const std::string open(levels - 2, '['), close(levels - 2, ']');
        return R"({"pending_srand":{},"npc_sheets":{},"encounter_defs":[)" + open + close +
               R"(],"pending_space":{}})";
    };
    EXPECT_TRUE(app::mcp::read_host_state(nested(128)));
    auto deep = app::mcp::read_host_state(nested(129));
    ASSERT_FALSE(deep);
    // 24 is the length of the expected text; whatever follows it is not compared.
    EXPECT_EQ(deep.error().substr(0, 24), "recursion limit exceeded");
}

}  // namespace

namespace {

TEST(HostState, RestoreReplacesJournalAndMessages) {
    app::mcp::SharedViewCell view;
    // Puts known old contents into the view before each restore, so that a replaced, emptied or
    // untouched member can be told apart.
    const auto fill = [&] {
        auto v = view.take();
        v->journal.unlocked = {"J3"};
        v->messages = {"old"};
        v->continuation = "kept";
    };
    fill();
    ks1::SaveState save = kit::full_save();
    HostState state{a_scenario(), {}, {"new"}};
    state.story.unlocked = {"J1"};
    const std::string text = app::mcp::encode_host_state(state);
    // The save holds the document as raw bytes, not as a string.
    save.play->host_state.assign(text.begin(), text.end());
    auto got = app::mcp::restore_host_state(view, save);
    ASSERT_TRUE(got) << got.error();
    // The extensions go back to the caller, while journal and messages are written into the view.
    // The view's own continuation string is left as it was, so a caller that wants it updated has
    // to do so itself.
    expect_same(*got, state.extensions);
    EXPECT_EQ(view.take()->journal, state.story);
    EXPECT_EQ(view.take()->messages, state.messages);
    EXPECT_EQ(view.take()->continuation, "kept");

    // No continuation in the save, or none at all: both are emptied.
    for (bool with_play : {true, false}) {
        fill();
        ks1::SaveState bare = with_play ? kit::full_save() : kit::machine_save();
        // A machine save has no play section to clear, so this must stay behind the condition.
        if (with_play) bare.play->host_state.clear();
        auto empty = app::mcp::restore_host_state(view, bare);
        ASSERT_TRUE(empty) << empty.error();
        expect_same(*empty, {});
        EXPECT_EQ(view.take()->journal, app::journal::Journal{});
        EXPECT_TRUE(view.take()->messages.empty());
    }

    // A document that does not read leaves the view alone.
    fill();
    save.play->host_state = {'{', '}'};
    auto bad = app::mcp::restore_host_state(view, save);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "play: invalid host continuation: missing field `pending_srand` at line 1 column 2");
    // The old message survives because the document has to read in full before the view is
    // changed.
    EXPECT_EQ(view.take()->messages, std::deque<std::string>{"old"});
}

}  // namespace
