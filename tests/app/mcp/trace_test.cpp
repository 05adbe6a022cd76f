/*
 * Checks how a trace, a header line followed by JSON event lines, is verified into branches, how
 * its records become journal entries, and how a branch becomes a replay snapshot. The helpers
 * share one numbering: decision d:n stands at hash(n) and its answer leads to hash(n + 1), so
 * records with consecutive numbers form an unbroken chain. The kit's trace builder writes the
 * lines, the verifier returns entries with a closing boundary, and the route tests hand those
 * entries to the snapshot builder. Refusals are mostly tables of input and expected message, so
 * the wording of the messages is part of what is fixed here.
 */
#include "app/mcp/trace.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mcp/describe.h"
#include "app/mcp/route.h"
#include "app/mcp/route_replay.h"
#include "engine/core/json/equal.h"
#include "engine/core/json/write.h"
#include "ks1/build_info.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/traces.h"

namespace {

namespace play = engine::play;
namespace trace = app::mcp::trace;
using engine::json::compact;
using engine::json::Value;

// EXPECT_TRUE does not stop the test, so after a failed read the caller goes on with a default
// Value, and the failure message shows the text that did not parse.
Value parse(std::string_view text) {
    auto v = engine::json::read(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Value());
}

// Pads to sixteen lower-case hex digits, so hash(30) is s:000000000000001e. Different small
// numbers give different states, which lets a test break a chain by choosing another n.
std::string hash(int n) {
    return fmt::format("s:{:016x}", n);
}

// The record of decision n answered with `pick`, standing at hash(n) before and hash(n + 1)
// after.
trace::Record record(std::uint64_t n, Value pick, std::string kind = "menu") {
    // The values are positional and follow the order in which record_to_json writes the fields:
    // decision, kind, pick, before, after, label_hash, requested, used, remaining. The last three
    // stay consistent, 10 = 4 + 6. A test that needs another value changes the returned copy.
    return {"d:" + std::to_string(n),
            std::move(kind),
            std::move(pick),
            hash(static_cast<int>(n)),
            hash(static_cast<int>(n + 1)),
            77,
            10,
            4,
            6};
}

// A run of two answered decisions and its two route steps.
kit::TraceLines two_picks() {
    // The argument is the number of route steps the header announces. It has to match the two step
    // lines below, or a later complete line is refused.
    kit::TraceLines t(2);
    t.at("d:1", "menu", hash(1));
    // The second argument of answer is the kind of the decision that follows, not of the one
    // answered. The step after it must therefore name d:2 with the same kind and with the state
    // the record ended in.
    t.answer(trace::record_to_json(record(1, "opt:a")), "menu");
    t.step(1, "d:2", "menu", hash(2));
    t.answer(trace::record_to_json(record(2, 7)), "list");
    t.step(2, "d:3", "list", hash(3));
    return t;
}

// Folds success into an empty string, so one comparison covers both outcomes: a table row with an
// empty expected message demands that the trace verifies.
std::string verify_error(const std::string& text) {
    auto got = trace::verify_trace_text(text);
    return got ? std::string() : got.error();
}

TEST(TraceVerify, AWholeRunGivesItsLinesOneBranchAndCompletion) {
    kit::TraceLines t = two_picks();
    // Both arguments must agree with what came before: two steps as announced in the header, and
    // hash(3), the state after the second answer.
    t.complete(2, hash(3));
    kit::TempDir dir;
    kit::write_file(dir / "trace.jsonl", t.text());
    auto v = trace::verify_trace(dir / "trace.jsonl");
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_EQ(compact(v->header), compact(t.header));
    ASSERT_EQ(v->lines.size(), t.lines.size());
    // The header is kept apart, so index 0 is the first event line. Comparing the compact form
    // shows that the lines come back in order with no key lost.
    for (std::size_t i = 0; i < t.lines.size(); ++i) EXPECT_EQ(compact(v->lines[i]), t.lines[i]);
    ASSERT_EQ(v->branches.size(), 1u);
    const trace::TraceBranch& b = v->branches.front();
    ASSERT_EQ(b.entries.size(), 2u);
    EXPECT_TRUE(trace::same_record(b.entries[0], record(1, "opt:a")));
    EXPECT_TRUE(trace::same_record(b.entries[1], record(2, 7)));
    // The boundary is where the branch stands at its end. Its kind comes from the last at line,
    // since a record gives the state it leads to but not the kind of the next decision.
    EXPECT_EQ(b.boundary, (trace::DecisionBoundary{"d:3", hash(3), "list"}));
    EXPECT_TRUE(v->complete);
    // A file that cannot be opened gives the system's own message, not one of the verifier's.
    EXPECT_EQ(trace::verify_trace(dir / "none.jsonl").error(), "No such file or directory");
}

TEST(TraceVerify, BlankLinesHeaderAloneAndTheEndOfTheFile) {
    kit::TraceLines t;
    // Space, tab, form feed and carriage return count as blank, so this text holds no line at all
    // and gives the same error as an empty one.
    EXPECT_EQ(verify_error(" \t\f\r\n\r\n\n"), "empty trace");
    EXPECT_EQ(verify_error(""), "empty trace");
    // Blank lines before the header are skipped as well. A header without events is valid but
    // opens no branch, as a branch needs its first at.
    auto alone = trace::verify_trace_text("\r\n  \n" + t.text() + "\f\n");
    ASSERT_TRUE(alone.has_value()) << alone.error();
    EXPECT_TRUE(alone->lines.empty());
    EXPECT_TRUE(alone->branches.empty());
    EXPECT_FALSE(alone->complete);
    // A vertical tab is no blank: the line must hold JSON.
    EXPECT_NE(verify_error(t.text() + "\v\n"), "");
    // Blank lines between events; the last line needs no line feed.
    std::string text = two_picks().text();
    // The first line feed ends the header, so the blank lines land between the header and the
    // first event.
    text.insert(text.find('\n') + 1, "\r\n \t\n");
    text.pop_back();
    auto v = trace::verify_trace_text(text);
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_FALSE(v->complete);  // no terminal line is no error
    // A result still pending at the end becomes the boundary, without a kind; a pick waiting
    // for its entry is dropped.
    kit::TraceLines pending(1);
    // The entry answers d:1 and leads to hash(2), so the verifier already knows the next boundary
    // is d:2 at hash(2). No at line has named its kind, hence the empty kind expected below.
    pending.at("d:1", "menu", hash(1));
    pending.pick("d:1", "menu", "opt:a", hash(1)).entry(trace::record_to_json(record(1, "opt:a")));
    auto p = trace::verify_trace_text(pending.text());
    ASSERT_TRUE(p.has_value()) << p.error();
    ASSERT_EQ(p->branches.size(), 1u);
    EXPECT_EQ(p->branches[0].boundary, (trace::DecisionBoundary{"d:2", hash(2), ""}));
    kit::TraceLines waiting(1);
    // A pick becomes part of a branch when its entry arrives. Without one the boundary stays at
    // d:1 and the branch has no entries.
    waiting.at("d:1", "menu", hash(1)).pick("d:1", "menu", "opt:a", hash(1));
    auto w = trace::verify_trace_text(waiting.text());
    ASSERT_TRUE(w.has_value()) << w.error();
    EXPECT_EQ(w->branches[0].boundary, (trace::DecisionBoundary{"d:1", hash(1), "menu"}));
    EXPECT_TRUE(w->branches[0].entries.empty());
}

TEST(TraceVerify, HeaderRules) {
    // Starts from a header that verifies and replaces or adds one key, so any error comes from
    // that key alone.
    const auto with = [](std::string_view key, const Value& value) {
        kit::TraceLines t;
        t.header[key] = value;
        return t.text();
    };
    // Removes one key, which separates a missing value from one of the wrong type. Both give the
    // same message for strings: a numeric start and an absent gamefiles are each a missing trace
    // string.
    const auto without = [](std::string_view key) {
        kit::TraceLines t;
        t.header.erase(std::string(key));
        return t.text();
    };
    const std::string version = "unsupported trace/header/hash version";
    // The numeric rows sit on the limits. A start tick may be 4294967295 but not 4294967296 or -1,
    // a timeout may be 3600000 but not 0 or 3600001, and a format of 2.0 is refused because a
    // fraction is not an integer here, even when its value is whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[1]\n", version},
        {with("type", "Header"), version},
        {with("format", 3), version},
        {with("format", 0), version},
        {with("format", parse("2.0")), version},
        {with("hash_version", 4), version},
        {without("hash_version"), version},
        {with("start", 1), "missing trace string"},
        {without("gamefiles"), "missing trace string"},
        {with("start_tick", parse("4294967296")), "invalid trace tick"},
        {with("start_tick", -1), "invalid trace tick"},
        {with("start_tick", parse("4294967295")), ""},
        {with("timeout_ms", 0), "invalid trace timeout"},
        {with("timeout_ms", 3600001), "invalid trace timeout"},
        {with("timeout_ms", 3600000), ""},
        {with("route_steps", 0), "missing route step count"},
        {without("route_steps"), "missing route step count"},
        {with("build", 12), ""},  // not examined
        {"{\"type\":\"header\"\n",
         "syntax error while parsing object - unexpected end of input; expected '}' at line 1 "
         "column 16"},
    };
    for (const auto& [text, want] : cases) {
        const std::string got = verify_error(text);
        // Messages with a position are compared by their beginning alone, so text after it may
        // vary. In the broken header the position is still covered: the 16 characters before the
        // line feed are read, so the object ends too early at column 16.
        if (want.empty() || want.find(" at line ") == std::string::npos) {
            EXPECT_EQ(got, want) << text;
        } else {
            EXPECT_EQ(got.rfind(want, 0), 0u) << text << " got: " << got;
        }
    }
    // Format 1 needs no route step count.
    kit::TraceLines one(1, 1);
    // The same removal from the default header is refused in the table above, so the format
    // decides whether this key is required.
    one.header.erase("route_steps");
    EXPECT_EQ(verify_error(one.text()), "");
}

// Each message of the event rules from a small hand-written trace.
TEST(TraceVerify, EventRulesAndTheirMessages) {
    // This record fits the boundary and the pick that the builders below write. Rows that use it
    // unchanged fail for the order of their lines, not for its content.
    const Value r1 = trace::record_to_json(record(1, "opt:a"));
    // Returns a fresh trace standing at d:1 with two route steps announced. The builder calls
    // append to the object they are called on, so sharing one between rows would mix their lines.
    const auto base = [] {
        kit::TraceLines t(2);
        t.at("d:1", "menu", hash(1));
        return t;
    };
    // Puts a matching pick before the entry, so the verifier gets as far as examining the entry
    // itself.
    const auto with_entry = [&](const Value& entry) {
        kit::TraceLines t = base();
        t.pick("d:1", "menu", "opt:a", hash(1)).entry(entry);
        return t.text();
    };
    // Overwrites one key of a copy of the good record. A key the record lacks is added, which is
    // how the unknown field x is made further down.
    const auto edited = [&](std::string_view key, const Value& value) {
        Value e = r1;
        e[key] = value;
        return with_entry(e);
    };
    // With no at there is no boundary to compare against, so a prefix report naming d:9 is
    // accepted even though the trace never reached that decision.
    kit::TraceLines none(2);
    // The rows follow the states of a boundary. An at opens it, a pick must repeat its decision,
    // kind and state, an entry must match that pick, and the next at must match the entry's
    // result. Step and restore need a boundary with no pick waiting and no result still lacking
    // its at. Step indexes count from 1, so with two announced steps a third is refused. Once a
    // terminal line is passed, later lines are refused before they are parsed, as the row with
    // text that is not JSON shows.
    std::vector<std::pair<std::string, std::string>> cases = {
        {kit::TraceLines(1, 1)
             .at("d:1", "menu", hash(1))
             .complete(1, hash(1))
             .at("d:1", "menu", hash(1))
             .text(),
         "events after terminal record"},
        {base().prefix_verified("d:1", hash(1)).raw("not json").text(),
         "events after terminal record"},
        {base().raw(R"({"decision":"d:1"})").text(), "invalid trace event"},
        {base().raw(R"({"type":5})").text(), "invalid trace event"},
        {base().raw(R"({"type":"At"})").text(), "invalid trace event"},
        {base().raw("[]").text(), "invalid trace event"},
        {kit::TraceLines(1, 1).at("d:1", "menu", hash(1)).step(1, "d:1", "menu", hash(1)).text(),
         "invalid trace event"},
        // at
        {base().pick("d:1", "menu", 1, hash(1)).at("d:1", "menu", hash(1)).text(),
         "at before accepted pick completed"},
        {base().raw(R"({"type":"at","decision":"d:1","kind":"menu"})").text(),
         "missing trace string"},
        {kit::TraceLines(1).at("d:2", "menu", hash(1)).text(), "trace must begin at d:1"},
        {base().at("d:1", "menu", hash(1)).at("d:1", "menu", hash(1)).text(), ""},
        {base().at("d:1", "list", hash(1)).text(), "at differs at unchanged boundary"},
        {base().at("d:1", "menu", hash(9)).text(), "at differs at unchanged boundary"},
        {base().pick("d:1", "menu", "opt:a", hash(1)).entry(r1).at("d:2", "menu", hash(9)).text(),
         "at differs from entry/restore result"},
        {base().pick("d:1", "menu", "opt:a", hash(1)).entry(r1).at("d:3", "menu", hash(2)).text(),
         "at differs from entry/restore result"},
        // pick
        {kit::TraceLines(1).pick("d:1", "menu", 1, hash(1)).text(), "pick without at"},
        {base().pick("d:1", "list", 1, hash(1)).text(), "pick differs from decision boundary"},
        {base().pick("d:1", "menu", 1, hash(2)).text(), "pick differs from decision boundary"},
        {base().pick("d:1", "menu", 1, hash(1)).pick("d:1", "menu", 1, hash(1)).text(),
         "pick differs from decision boundary"},
        {base()
             .pick("d:1", "menu", "opt:a", hash(1))
             .entry(r1)
             .pick("d:1", "menu", 1, hash(1))
             .text(),
         "pick differs from decision boundary"},
        // entry
        {kit::TraceLines(1).entry(r1).text(), "entry without at"},
        {base().entry(r1).text(), "entry without accepted pick"},
        {edited("decision", "d:2"), "entry differs from at/pick"},
        {edited("kind", "list"), "entry differs from at/pick"},
        {edited("before", hash(5)), "entry differs from at/pick"},
        {edited("pick", "opt:b"), "entry differs from at/pick"},
        {edited("after", nullptr), "incomplete entry"},
        {with_entry([&] {
             // Taking the key out altogether must give the same message as a null after: an entry
             // without a result cannot extend a chain.
             Value e = r1;
             e.erase("after");
             return e;
         }()),
         "incomplete entry"},
        // step
        {kit::TraceLines(1).step(1, "d:1", "menu", hash(1)).text(), "step without at"},
        {base().step(2, "d:1", "menu", hash(1)).text(),
         "step differs from verified boundary/count"},
        {base().step(1, "d:1", "list", hash(1)).text(),
         "step differs from verified boundary/count"},
        {base()
             .step(1, "d:1", "menu", hash(1))
             .step(2, "d:1", "menu", hash(1))
             .step(3, "d:1", "menu", hash(1))
             .text(),
         "step differs from verified boundary/count"},
        {base().pick("d:1", "menu", 1, hash(1)).step(1, "d:1", "menu", hash(1)).text(),
         "step differs from verified boundary/count"},
        {base()
             .pick("d:1", "menu", "opt:a", hash(1))
             .entry(r1)
             .step(1, "d:1", "menu", hash(1))
             .text(),
         "step differs from verified boundary/count"},
        {base()
             .raw(R"({"type":"step","index":1.0,"decision":"d:1","kind":"menu","state":")" +
                  hash(1) + "\"}")
             .text(),
         "step differs from verified boundary/count"},
        // restore
        {base().pick("d:1", "menu", 1, hash(1)).restore(Value::array(), "d:1", hash(1)).text(),
         "restore before completed boundary"},
        {base()
             .pick("d:1", "menu", "opt:a", hash(1))
             .entry(r1)
             .restore(Value::array(), "d:1", hash(1))
             .text(),
         "restore before completed boundary"},
        {kit::TraceLines(1).restore(Value::array(), "d:1", hash(1)).text(), "restore without at"},
        {base().restore(Value::array(), "d:1", hash(2)).text(),
         "restore target differs from recorded chain"},
        {base().restore(Value::array(), "d:2", hash(1)).text(),
         "restore target differs from recorded chain"},
        {base().restore(Value::array({r1}), "d:2", hash(2)).text(),
         "restore target differs from recorded chain"},
        // complete
        {kit::TraceLines(1).complete(1, hash(1)).text(), "complete without at"},
        {base().complete(1, hash(2)).text(), "incomplete terminal record"},
        {base().complete(0, hash(1)).text(), "incomplete terminal record"},
        {base().pick("d:1", "menu", 1, hash(1)).complete(1, hash(1)).text(),
         "incomplete terminal record"},
        {base().step(1, "d:1", "menu", hash(1)).complete(1, hash(1)).text(),
         "completion does not cover every route step"},
        {base()
             .step(1, "d:1", "menu", hash(1))
             .step(2, "d:1", "menu", hash(1))
             .complete(1, hash(1))
             .text(),
         "completion does not cover every route step"},
        {base()
             .step(1, "d:1", "menu", hash(1))
             .step(2, "d:1", "menu", hash(1))
             .complete(2, hash(1))
             .text(),
         ""},
        // prefix_verified
        {base()
             .pick("d:1", "menu", "opt:a", hash(1))
             .entry(r1)
             .prefix_verified("d:2", hash(3))
             .text(),
         "prefix report differs from entry result"},
        {base()
             .pick("d:1", "menu", "opt:a", hash(1))
             .entry(r1)
             .prefix_verified("d:2", hash(2))
             .text(),
         ""},
        {base().prefix_verified("d:1", hash(2)).text(), "prefix report differs from boundary"},
        {none.prefix_verified("d:9", hash(9)).text(), ""},
    };
    // The whole message is compared here, unlike in the next table, where the column number
    // depends on the length of the line and is left out.
    for (const auto& [text, want] : cases) EXPECT_EQ(verify_error(text), want) << text;

    // Entry lines whose record does not read give the reader's own message.
    const std::vector<std::pair<std::string, std::string>> readers = {
        {with_entry(parse(R"(["d:1","menu","opt:a"])")),
         "invalid length 3, expected struct Record with 9 elements at line 1 column"},
        {with_entry(parse(R"(["d:1","menu","opt:a","s:1","s:2",null,0,0])")),
         "invalid length 8, expected struct Record with 9 elements at line 1 column"},
        {with_entry(parse(R"(["d:1","menu","opt:a","s:1","s:2",null,0,0,0,0])")),
         "trailing characters at line 1 column"},
        {edited("x", 1), "unknown field `x`, expected one of `decision`, `kind`, `pick`, "},
        {edited("used", -1), "invalid value: integer `-1`, expected u32 at line 1 column"},
        {base().pick("d:1", "menu", "opt:a", hash(1)).raw(R"({"type":"entry"})").text(),
         "invalid type: null, expected struct Record at line 1 column"},
        {base().raw(R"({"type":"restore","decision":"d:1","state":"x"})").text(),
         "invalid type: null, expected a sequence at line 1 column"},
        {base().raw(R"({"type":"at","type":"at"})").text(), "duplicate field `type` at line 1"},
    };
    for (const auto& [text, want] : readers) {
        const std::string got = verify_error(text);
        EXPECT_EQ(got.rfind(want, 0), 0u) << text << "\n got: " << got;
    }
    // A record written as an array of its nine values is read.
    kit::TraceLines arrays = base();
    // The values stand in the record's field order. The hashes must still be the real ones,
    // because an array goes through the same comparison with the at and pick lines as an object
    // does.
    arrays.pick("d:1", "menu", "opt:a", hash(1))
        .entry(parse(R"(["d:1","menu","opt:a",")" + hash(1) + R"(",")" + hash(2) +
                     R"(",null,0,0,0])"));
    EXPECT_EQ(verify_error(arrays.text()), "");
}

// Event lines tolerate extra keys while the record inside an entry does not, as the unknown field
// x shows in the test before.
TEST(TraceVerify, UnknownKeysOfEventLinesAreIgnoredAndLinesKeptWhole) {
    kit::TraceLines t(1);
    Value at = parse(R"({"type":"at","decision":"d:1","kind":"menu","note":[1,2]})");
    at["state"] = hash(1);
    t.line(at).complete(1, hash(1));
    // Index 1 lies between the at line and the complete line. The step has to come there, because
    // the header announces one route step and complete is refused until it has been seen.
    t.lines.insert(t.lines.begin() + 1,
                   R"({"type":"step","index":1,"decision":"d:1","kind":"menu","state":")" +
                       hash(1) + R"(","extra":true})");
    auto v = trace::verify_trace_text(t.text());
    ASSERT_TRUE(v.has_value()) << v.error();
    // The stored line still has its note array, so a reader of the verified trace sees keys the
    // verifier itself passes over.
    EXPECT_EQ(compact(v->lines[0]), compact(at));
    EXPECT_TRUE(v->lines[1]["extra"].get<bool>());
    EXPECT_TRUE(v->complete);
    // Format 1: the complete line is not tied to the steps, and completes nothing.
    kit::TraceLines one(1, 1);
    // The header announces one step, none is written, and complete claims five. In format 2 that
    // is an error; here the trace verifies but does not count as complete.
    one.at("d:1", "menu", hash(1)).complete(5, hash(1));
    auto o = trace::verify_trace_text(one.text());
    ASSERT_TRUE(o.has_value()) << o.error();
    EXPECT_FALSE(o->complete);
}

// JSON equality keeps number kinds apart and ignores key order; the pick a route gives and the
// entry made from the journaled pick are equal for every pick form.
TEST(TraceVerify, RoutePicksMeetTheirJournaledEntriesInEveryForm) {
    // Pairs the JSON a route file would hold with the typed pick the journal keeps, and the kind
    // of decision that accepts it.
    struct Case {
        const char* route_pick;
        play::Pick journaled;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"7", play::PickNumber{7}, "number"},
        {"0", play::PickNumber{0}, "number"},
        {"-7", play::PickNumber{-7}, "number"},
        {"9223372036854775807", play::PickNumber{9223372036854775807}, "number"},
        {R"("opt:yes")", play::PickId{"opt:yes"}, "menu"},
        {R"("typed words")", play::PickText{"typed words"}, "text"},
        {R"({"row":"list:1/0","qty":3})", play::PickRow{"list:1/0", 3}, "list"},
        {R"({"qty":3,"row":"list:1/0"})", play::PickRow{"list:1/0", 3}, "list"},
    };
    for (const Case& c : cases) {
        const Value given = parse(c.route_pick);
        // The two values come by different ways, one read from text and one built from the typed
        // pick, and must be equal although the second row case lists its keys in the other order.
        const Value written = app::mcp::pick_to_value(c.journaled);
        EXPECT_TRUE(engine::json::equal(given, written)) << c.route_pick;
        trace::Record r = record(1, written, c.kind);
        // A string pick at a text decision is typed text when the label hash is absent and an
        // option id when it is present. Leaving the hash in would turn the entry back into a
        // PickId and fail the comparison at the end of the loop.
        if (std::string_view(c.kind) == "text") r.label_hash.reset();
        kit::TraceLines t(1);
        // The pick line carries the route's value and the entry the journal's, so the trace
        // verifies when the verifier compares them as JSON values and not as text.
        t.at("d:1", c.kind, hash(1)).pick("d:1", c.kind, given, hash(1));
        t.entry(trace::record_to_json(r)).at("d:2", "menu", hash(2));
        EXPECT_EQ(verify_error(t.text()), "") << c.route_pick;
        auto entry = trace::record_to_entry(r);
        ASSERT_TRUE(entry.has_value()) << entry.error();
        EXPECT_EQ(entry->pick, c.journaled) << c.route_pick;
    }
    // An integer never equals a fraction, so 1 and 1.0 differ, arrays depend on order, and an
    // object with an additional key is a different object.
    const std::vector<std::pair<const char*, const char*>> differ = {
        {"1", "1.0"},       {"1", "-1"},
        {"1", "\"1\""},     {"0", "-0.0"},
        {"[1,2]", "[2,1]"}, {R"({"a":1})", R"({"a":1,"b":2})"},
        {"null", "false"},  {R"({"a":1})", R"({"b":1})"},
    };
    // Both directions are tried because a comparison that walks the keys of one side alone would
    // find {"a":1} inside {"a":1,"b":2} and call them equal.
    for (const auto& [a, b] : differ) {
        EXPECT_FALSE(engine::json::equal(parse(a), parse(b))) << a << " " << b;
        EXPECT_FALSE(engine::json::equal(parse(b), parse(a))) << a << " " << b;
    }
    EXPECT_TRUE(engine::json::equal(parse(R"({"a":[1,{"b":null}],"c":-2})"),
                                    parse(R"({"c":-2,"a":[1,{"b":null}]})")));
    // The text -0 has no fraction and reads as integer zero, whereas -0.0 in the table above stays
    // a fraction and differs from 0.
    EXPECT_TRUE(engine::json::equal(parse("-0"), Value(0)));
    // A pick line of 1 with an entry pick of 1.0 does not verify.
    kit::TraceLines t(1);
    // The pick is integer 1 and the record holds 1.0, so the number kinds kept apart above also
    // matter when an entry is matched with its pick.
    t.at("d:1", "number", hash(1)).pick("d:1", "number", 1, hash(1));
    t.entry(trace::record_to_json(record(1, parse("1.0"), "number")));
    EXPECT_EQ(verify_error(t.text()), "entry differs from at/pick");
    // A pick line without "pick" counts as null.
    kit::TraceLines no_pick(1);
    // The raw line leaves the key out, which the builder's pick call would always write. The entry
    // then has to carry an explicit null to match.
    no_pick.at("d:1", "menu", hash(1))
        .raw(R"({"type":"pick","decision":"d:1","kind":"menu","before":")" + hash(1) + "\"}")
        .entry(trace::record_to_json(record(1, nullptr)));
    EXPECT_EQ(verify_error(no_pick.text()), "");
}

TEST(TraceVerify, RestoresCloseBranchesAndGoBackAlongRecordedChains) {
    // Restore lists repeat whole records, and these two equal the ones two_picks writes, so they
    // can name points on its chain.
    const Value r1 = trace::record_to_json(record(1, "opt:a"));
    const Value r2 = trace::record_to_json(record(2, 7));
    kit::TraceLines t = two_picks();
    // Back to the first answer's result, then answer d:2 differently.
    t.restore(Value::array({r1}), "d:2", hash(2)).at("d:2", "menu", hash(2));
    trace::Record other = record(2, 9);
    // Without another result state both branches would end at d:3 with hash(3), and the test could
    // not tell which of them a later restore returned to.
    other.after = hash(30);
    t.answer(trace::record_to_json(other), "ack");
    // Back along the first branch (not the current one), then to the root.
    t.restore(Value::array({r1, r2}), "d:3", hash(3)).at("d:3", "list", hash(3));
    // An empty list names the root, the point before any answer, so the target must be d:1 with
    // the state the trace began in.
    t.restore(Value::array(), "d:1", hash(1)).at("d:1", "menu", hash(1));
    auto v = trace::verify_trace_text(t.text());
    ASSERT_TRUE(v.has_value()) << v.error();
    // The first run and the three restores give one branch each. A restore closes the current
    // branch and starts a new one, even when no answer follows.
    ASSERT_EQ(v->branches.size(), 4u);
    EXPECT_EQ(v->branches[0].entries.size(), 2u);
    EXPECT_EQ(v->branches[0].boundary, (trace::DecisionBoundary{"d:3", hash(3), "list"}));
    // A branch holds its restored entries as well as its new ones: the first record from the
    // restore list, then the changed answer to d:2.
    ASSERT_EQ(v->branches[1].entries.size(), 2u);
    EXPECT_TRUE(trace::same_record(v->branches[1].entries[1], other));
    EXPECT_EQ(v->branches[1].boundary, (trace::DecisionBoundary{"d:3", hash(30), "ack"}));
    // No answer was given after this restore, so both entries come from the restore list. The
    // chain was found on the first branch although the second was current.
    EXPECT_EQ(v->branches[2].entries.size(), 2u);
    EXPECT_EQ(v->branches[2].boundary, (trace::DecisionBoundary{"d:3", hash(3), "list"}));
    EXPECT_TRUE(v->branches[3].entries.empty());
    EXPECT_EQ(v->branches[3].boundary, (trace::DecisionBoundary{"d:1", hash(1), "menu"}));

    // A run that stops at an entry's result reports that result.
    kit::TraceLines unseen(1);
    // No at follows the entry, so the report is checked against the entry's result, d:2 at
    // hash(2).
    unseen.at("d:1", "menu", hash(1)).pick("d:1", "menu", "opt:a", hash(1)).entry(r1);
    unseen.prefix_verified("d:2", hash(2));
    EXPECT_EQ(verify_error(unseen.text()), "");
    kit::TraceLines never(1);
    never.at("d:1", "menu", hash(1)).pick("d:1", "menu", "opt:a", hash(1)).entry(r1);
    // This at completes the boundary. Without it the restores tried below would be refused for
    // coming too early and the record lists would not be examined.
    never.at("d:2", "menu", hash(2));
    // The record list must be a prefix: the same record with another "used" is not.
    Value changed = r1;
    changed["used"] = 5;
    // The builder is copied first, so the restore line is not added to the shared trace and the
    // next check starts from the same point. The record differs in used alone, 5 instead of 4,
    // which is enough to miss the chain.
    EXPECT_EQ(verify_error(
                  kit::TraceLines(never).restore(Value::array({changed}), "d:2", hash(2)).text()),
              "restore target differs from recorded chain");
    // Restored lists longer than every recorded chain are not found.
    EXPECT_EQ(
        verify_error(kit::TraceLines(never).restore(Value::array({r1, r2}), "d:3", hash(3)).text()),
        "restore target differs from recorded chain");
    // Going back one answer to the decision it was given at.
    kit::TraceLines hidden(1);
    hidden.at("d:1", "menu", hash(1)).pick("d:1", "menu", "opt:a", hash(1)).entry(r1);
    hidden.at("d:2", "menu", hash(2));
    trace::Record r2b = record(2, 7);
    hidden.pick("d:2", "menu", 7, hash(2)).entry(trace::record_to_json(r2b));
    hidden.at("d:3", "menu", hash(3));
    // The chain has two answers and the list keeps one, so the target is d:2 at hash(2), the place
    // where the dropped second answer had been given.
    hidden.restore(Value::array({r1}), "d:2", hash(2)).at("d:2", "menu", hash(2));
    EXPECT_EQ(verify_error(hidden.text()), "");
}

TEST(TraceRecords, WrittenInFieldOrderAndTurnedIntoJournalEntries) {
    trace::Record r = record(4, parse(R"({"row":"list:1/2","qty":5})"), "list");
    // The text is compared character by character, so the order of the fields is fixed as well as
    // their values.
    EXPECT_EQ(compact(trace::record_to_json(r)),
              R"({"decision":"d:4","kind":"list","pick":{"row":"list:1/2","qty":5},)"
              R"("before":"s:0000000000000004","after":"s:0000000000000005","label_hash":77,)"
              R"("requested":10,"used":4,"remaining":6})");
    // Absent optional values are written as null and not left out, so a record keeps its nine
    // fields. The verifier refuses an entry whose after is null as incomplete.
    r.after.reset();
    r.label_hash.reset();
    EXPECT_EQ(compact(trace::record_to_json(r)),
              R"({"decision":"d:4","kind":"list","pick":{"row":"list:1/2","qty":5},)"
              R"("before":"s:0000000000000004","after":null,"label_hash":null,)"
              R"("requested":10,"used":4,"remaining":6})");
    auto entry = trace::record_to_entry(record(4, parse(R"({"qty":5,"row":"r"})"), "list"));
    ASSERT_TRUE(entry.has_value());
    // The journal entry has no kind. It is used during the conversion, to tell typed text from an
    // option id, and then dropped.
    EXPECT_EQ(*entry,
              (play::JournalEntry{"d:4", play::PickRow{"r", 5}, hash(4), hash(5), 77, 10, 4, 6}));

    // A row without a wanted pick expects the error text; the error is not looked at when a pick
    // is wanted. The flag says whether the record keeps its label hash.
    struct Case {
        const char* pick;
        const char* kind;
        bool label_hash;
        std::optional<play::Pick> want;
        const char* error;
    };
    // The JSON type picks the form: strings become ids, integers numbers, and objects with exactly
    // row and qty rows. A text decision without a label hash is the exception: a string is typed
    // text, a number or row gets its own message, and null is still an invalid pick. Limits are
    // those of a signed 64-bit number and an unsigned 32-bit quantity, so 9223372036854775808 and
    // a quantity of 4294967296 are each one too many.
    const std::vector<Case> cases = {
        {R"("opt:a")", "menu", true, play::PickId{"opt:a"}, ""},
        {R"("opt:a")", "text", true, play::PickId{"opt:a"}, ""},
        {R"("words")", "text", false, play::PickText{"words"}, ""},
        {R"("words")", "menu", false, play::PickId{"words"}, ""},
        {"-9223372036854775808", "number", true, play::PickNumber{INT64_MIN}, ""},
        {"9223372036854775807", "number", false, play::PickNumber{INT64_MAX}, ""},
        {R"({"row":"r","qty":4294967295})", "list", true, play::PickRow{"r", 4294967295u}, ""},
        {"5", "text", true, play::PickNumber{5}, ""},
        {"5", "text", false, std::nullopt, "trace text pick must be a string"},
        {R"({"row":"r","qty":1})", "text", false, std::nullopt, "trace text pick must be a string"},
        {"null", "text", false, std::nullopt, "invalid trace pick"},
        {"null", "menu", true, std::nullopt, "invalid trace pick"},
        {"true", "menu", true, std::nullopt, "invalid trace pick"},
        {"2.5", "number", true, std::nullopt, "invalid trace pick"},
        {"1.0", "number", true, std::nullopt, "invalid trace pick"},
        {"9223372036854775808", "number", true, std::nullopt, "invalid trace pick"},
        {"[\"a\"]", "menu", true, std::nullopt, "invalid trace pick"},
        {R"({"row":"r"})", "list", true, std::nullopt, "invalid trace pick"},
        {R"({"row":"r","qty":4294967296})", "list", true, std::nullopt, "invalid trace pick"},
        {R"({"row":"r","qty":-1})", "list", true, std::nullopt, "invalid trace pick"},
        {R"({"row":2,"qty":1})", "list", true, std::nullopt, "invalid trace pick"},
        {R"({"row":"r","qty":1,"more":0})", "list", true, std::nullopt, "invalid trace pick"},
    };
    for (const Case& c : cases) {
        trace::Record rec = record(1, parse(c.pick), c.kind);
        // The helper fills in a label hash for every record, so rows meant to lack one have to
        // clear it.
        if (!c.label_hash) rec.label_hash.reset();
        auto got = trace::record_to_entry(rec);
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << c.pick << " " << got.error();
            EXPECT_EQ(got->pick, *c.want) << c.pick;
            EXPECT_EQ(got->label_hash, rec.label_hash);
        } else {
            EXPECT_EQ(got.error(), c.error) << c.pick << " " << c.kind;
        }
    }
}

// Records to lines, verified into branches, each branch to a validated replay snapshot.
TEST(RouteReplay, RecordsToLinesToBranchesToSnapshots) {
    // One record for each of three pick forms, with kinds that differ, so a mix-up in the order of
    // entries would show in the snapshot.
    const std::vector<trace::Record> run = {record(1, "opt:a"), record(2, 7, "number"),
                                            record(3, parse(R"({"row":"r","qty":2})"), "list")};
    kit::TraceLines t(3);
    t.at("d:1", "menu", hash(1));
    for (std::size_t i = 0; i < run.size(); ++i) {
        // An answer line needs the kind of the decision after it, which is the next record's kind.
        // After the last record there is none to take, so the run ends at a decision of kind ack.
        const char* next = i + 1 < run.size() ? run[i + 1].kind.c_str() : "ack";
        t.answer(trace::record_to_json(run[i]), next);
        // Steps count from 1 while i counts from 0. For i = 0 this writes step 1 at d:2 with
        // hash(2), the result of the first record.
        t.step(i + 1, "d:" + std::to_string(i + 2), next, hash(static_cast<int>(i + 2)));
    }
    // Goes back to the first answer's result and so opens a second branch with one entry, which
    // gives a shorter snapshot to compare with the whole run.
    t.restore(Value::array({trace::record_to_json(run[0])}), "d:2", hash(2));
    t.at("d:2", "number", hash(2));
    auto verified = trace::verify_trace_text(t.text());
    ASSERT_TRUE(verified.has_value()) << verified.error();
    ASSERT_EQ(verified->branches.size(), 2u);

    const play::Root root{"s:0123456789abcdef", std::nullopt, "boot", 1234,
                          play::RootKind::NewGame};
    std::vector<play::Snapshot> snaps;
    for (const trace::TraceBranch& b : verified->branches) {
        // The boundary supplies the decision and state the entries must lead to. Its kind is not
        // passed on, as the snapshot has no place for it here.
        auto s = app::mcp::route::snapshot_from_trace(root, b.entries, b.boundary.decision,
                                                      b.boundary.state);
        ASSERT_TRUE(s.has_value()) << s.error();
        snaps.push_back(std::move(*s));
    }
    const play::Snapshot& whole = snaps[0];
    EXPECT_EQ(whole.id, "replay");
    EXPECT_EQ(whole.name, "Replay");
    EXPECT_EQ(whole.created, "");
    EXPECT_EQ(whole.build, ks1::kBuildId);
    EXPECT_EQ(whole.root, root);
    // Three answers beginning at d:1 lead to d:4, so the sequence is the number in the boundary's
    // decision, one more than the number of entries.
    EXPECT_EQ(whole.sequence, 4u);
    EXPECT_EQ(whole.hash, hash(4));
    EXPECT_EQ(whole.journal.hash_version, play::kHashVersion);
    ASSERT_EQ(whole.journal.entries.size(), 3u);
    EXPECT_EQ(whole.journal.entries[1].pick, play::Pick(play::PickNumber{7}));
    EXPECT_EQ(whole.journal.entries[2].pick, play::Pick(play::PickRow{"r", 2}));
    // The second branch stands at d:2 after one restored answer, which shows that entries dropped
    // by the restore do not reach its snapshot.
    EXPECT_EQ(snaps[1].sequence, 2u);
    EXPECT_EQ(snaps[1].journal.entries.size(), 1u);
}

TEST(RouteReplay, RefusalsInTheirOrder) {
    namespace route = app::mcp::route;
    const play::Root root{"s:0123456789abcdef", std::nullopt, std::nullopt, 0,
                          play::RootKind::NewGame};
    const std::vector<trace::Record> two = {record(1, "opt:a"), record(2, "opt:b")};
    // The sequence is read as a decimal number, so leading zeros do not matter. With no entries
    // the journal stands at decision 1, and that is the one id that fits.
    auto zeros = route::snapshot_from_trace(root, {}, "d:00001", hash(1));
    ASSERT_TRUE(zeros.has_value()) << zeros.error();
    EXPECT_EQ(zeros->sequence, 1u);
    std::vector<trace::Record> twelve;
    // Eleven answers lead to decision 12, which gives the list its name. The id checked next also
    // has a plus sign before its zeros.
    for (std::uint64_t n = 1; n <= 11; ++n) twelve.push_back(record(n, "opt:a"));
    auto plus = route::snapshot_from_trace(root, twelve, "d:+00012", hash(12));
    ASSERT_TRUE(plus.has_value()) << plus.error();
    EXPECT_EQ(plus->sequence, 12u);

    // The rows go in the order of the checks: first the d: prefix, then the number, then the
    // journal's own rules. 18446744073709551616 does not fit in 64 bits and fails as a number,
    // while the value one below it is read and then refused as an exhausted sequence. Two answers
    // reach d:3, so d:2 does not match the journal.
    const std::vector<std::pair<std::string, std::string>> ids = {
        {"x:3", "invalid trace decision"},
        {"d", "invalid trace decision"},
        {"", "invalid trace decision"},
        {"D:3", "invalid trace decision"},
        {"d:", "invalid trace sequence"},
        {"d:+", "invalid trace sequence"},
        {"d:-3", "invalid trace sequence"},
        {"d:3a", "invalid trace sequence"},
        {"d:18446744073709551616", "invalid trace sequence"},
        {"d:2", "play: journal does not reach snapshot decision"},
        {"d:18446744073709551615", "play: decision sequence exhausted"},
    };
    for (const auto& [id, want] : ids)
        EXPECT_EQ(route::snapshot_from_trace(root, two, id, hash(3)).error(), want) << id;
    // The id is right but the last record ends in hash(3), not hash(9). The message names d:2, the
    // decision whose result does not meet the snapshot's state.
    EXPECT_EQ(route::snapshot_from_trace(root, two, "d:3", hash(9)).error(),
              "play: incomplete or inconsistent hash chain at d:2");
    // A bad record is reported before a bad id.
    std::vector<trace::Record> bad = two;
    // The id used below is wrong as well, so the error returned tells which check runs first:
    // records are converted before the decision is parsed.
    bad[1].pick = true;
    EXPECT_EQ(route::snapshot_from_trace(root, bad, "x:3", hash(3)).error(), "invalid trace pick");
    // The inputs are only read.
    EXPECT_EQ(bad[1].pick, Value(true));
}

}  // namespace
