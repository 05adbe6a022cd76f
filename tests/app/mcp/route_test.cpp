/*
 * Checks how a route's JSON text is accepted or refused, mostly by comparing the exact refusal
 * message. Cases are tables of input text and expected outcome; most go through steps(), which
 * builds the route text, and refusal(), which writes it to a temporary file and runs check_route
 * on it. An expected "" means the route passes. The tables also pin the order of faults: the
 * reader's errors come first, then the rules for the whole route, then the first broken rule of
 * the first bad step. The single-assertion and decision-number checks are called directly, without
 * a route around them.
 */
#include "app/mcp/route.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/json/write.h"
#include "tests/kit/heap_peak.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/traces.h"

namespace mcp_route_test {

namespace {

namespace route = app::mcp::route;
using engine::json::Value;

// Reports a bad literal with EXPECT, since gtest's ASSERT macros need a function returning void;
// the caller then goes on with a default Value.
Value parse(std::string_view text) {
    auto v = engine::json::read(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Value());
}

// The check of a route file holding `text`: "" when it passes, else the refusal.
std::string refusal(const std::string& text) {
    // A fresh directory for each call, so no case can see a file left by another; it has to
    // outlive check_route, which reads from it.
    kit::TempDir dir;
    kit::write_file(dir / "route.json", text);
    auto checked = route::check_route(dir / "route.json");
    return checked ? std::string() : checked.error();
}

// A route of the given steps (JSON array text) and extra top-level members.
std::string steps(std::string_view steps_json, std::string_view extra = "{}") {
    // The steps are parsed and written out again, so this helper can only carry well-formed JSON;
    // cases with broken text or a missing start spell out the whole route instead. The round trip
    // must also keep a number's form: if 7.0 came back as 7, the pick case that expects a refusal
    // would pass.
    return kit::route_text(parse(steps_json), "quickstart", 0, parse(extra));
}

// A step that is acceptable alone and as the last one: an assert needs no "after" there, while a
// pick does.
const char* const kTail = R"({"assert":{"fuel":1}})";

TEST(RouteRead, FileOfExactly16MiBIsReadOneByteMoreIsRefused) {
    kit::TempDir dir;
    // The stream below lives in its own block so that it is closed, and its byte written, before
    // the file is resized.
    const auto path = dir / "big.json";
    { std::ofstream(path) << "x"; }
    std::filesystem::resize_file(path, route::kFileLimit);  // sparse
    auto whole = route::read_limited(path);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_EQ(whole->size(), route::kFileLimit);
    EXPECT_EQ(whole->front(), 'x');
    // One byte past the limit. check_route must hand on the same message as read_limited, with no
    // prefix of its own.
    std::filesystem::resize_file(path, route::kFileLimit + 1);
    EXPECT_EQ(route::read_limited(path).error(), "route/trace exceeds 16 MiB");
    EXPECT_EQ(route::check_route(path).error(), "route/trace exceeds 16 MiB");
    // A file that can't be opened is reported in the system's own wording.
    EXPECT_EQ(route::read_limited(dir / "missing.json").error(), "No such file or directory");
}

TEST(RouteRead, RecordsAreReadWithTheirDefaultsAndTheFilesOrder) {
    kit::TempDir dir;
    // The members are deliberately varied: start and start_tick follow the steps, timeout_ms is
    // left out to show its default of 30000, and the tick is the largest 32-bit value. The second
    // step gives "after" as an array, whose elements are taken by position as kind and state.
    kit::write_file(dir / "r.json",
                    R"({"steps":[{"pick":{"qty":3,"row":"r"},"label":"buy","frame":true,)"
                    R"("after":{"kind":"list","state":{"fuel":2,"system":1}}},)"
                    R"({"snapshot":"a","after":["menu",null]},{"restore":"a","unfilled":true}],)"
                    R"("start":"boot","start_tick":4294967295})");
    auto r = route::check_route(dir / "r.json");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->start, "boot");
    EXPECT_EQ(r->start_tick, 4294967295u);
    EXPECT_EQ(r->timeout_ms, 30000u);
    // Asserted rather than expected, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(r->steps.size(), 3u);
    const route::Step& buy = r->steps[0];
    EXPECT_EQ(engine::json::compact(*buy.pick), R"({"qty":3,"row":"r"})");
    EXPECT_EQ(buy.label, "buy");
    EXPECT_TRUE(buy.frame);
    EXPECT_FALSE(buy.unfilled);
    // Both levels are optional and are dereferenced below, so the test has to stop here if either
    // is absent.
    ASSERT_TRUE(buy.after && buy.after->state);
    EXPECT_EQ(buy.after->kind, "list");
    EXPECT_EQ(engine::json::compact(*buy.after->state), R"({"fuel":2,"system":1})");
    EXPECT_EQ(r->steps[1].snapshot, "a");
    ASSERT_TRUE(r->steps[1].after);
    EXPECT_FALSE(r->steps[1].after->state);  // null is no state
    EXPECT_EQ(r->steps[2].restore, "a");
    EXPECT_TRUE(r->steps[2].unfilled);
    EXPECT_EQ(r->steps[2].label, "");
    EXPECT_FALSE(r->steps[2].frame);
}

TEST(RouteRead, ReaderErrorsNameTheProblemAndItsPlace) {
    const std::string good = steps(std::string("[") + kTail + "]");
    // Several cases below are this text with something added, so it must pass by itself for their
    // refusals to be due to the addition.
    ASSERT_EQ(refusal(good), "");
    const std::string nested = std::string(124, '[') + std::string(124, ']');
    // The route object, the steps array and the step add three levels, so 125 brackets make 128,
    // one more than the 127 that are still read. steps() parses the list before the route object
    // is around it, at 127 levels, so the helper itself still gets through.
    const std::string too_nested = std::string(125, '[') + std::string(125, ']');
    // Each pair is a text and a fragment its refusal must contain; most fragments stop before the
    // column, which depends on how the text was built. The NUL is made with std::string(1, '\0')
    // because a plain literal would end at it. The cases with an unknown or duplicate top-level
    // field have empty steps too, which shows that the reader's complaint wins over the route rule
    // for nonempty steps.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xEF\xBB\xBF" + good, "byte-order mark"},
        {"", "unexpected end of input; expected '[', '{', or a literal at line 1 column 0"},
        {std::string(1, '\0') + good, "NUL byte is not JSON at line 1 column 1"},
        {good + " {}", "trailing characters at line 1 column "},
        {R"({"start":"q","steps":[{"replay":true}]})",
         "missing field `start_tick` at line 1 column"},
        {R"({"start":"q","start_tick":4294967296,"steps":[{"replay":true}]})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column"},
        {R"({"start":"q","start_tick":-1,"steps":[{"replay":true}]})",
         "invalid value: integer `-1`, expected u32 at line 1 column"},
        {R"({"start_tick":0,"steps":[{"replay":true}]})", "missing field `start` at"},
        {R"({"start":"q","start_tick":0})", "missing field `steps` at"},
        {steps("[]", R"({"extra":1})"),
         "unknown field `extra`, expected one of `start`, `start_tick`, `timeout_ms`, `steps` at"},
        {steps(R"([{"replay":true,"lable":"x"}])"),
         "unknown field `lable`, expected one of `pick`"},
        {steps(R"([{"pick":1,"after":{"kind":"menu","sate":{}}}])"),
         "unknown field `sate`, expected one of `kind`, `state` at line 1 column"},
        {steps(R"([{"pick":1,"after":["menu"]}])"),
         "invalid length 1, expected struct After with 2 elements at"},
        {steps(R"([{"pick":1,"after":{"state":{}}}])"), "missing field `kind` at"},
        {steps(R"([{"replay":true}])", R"({"timeout_ms":null})"),
         "invalid type: null, expected u64 at"},
        {steps(R"([{"replay":true,"label":null}])"), "invalid type: null, expected a string at"},
        {steps(R"([{"replay":true,"frame":1}])"), "invalid type: integer `1`, expected a boolean"},
        {steps(R"([{"replay":"yes"}])"), "expected a boolean at"},
        {steps(R"([{"snapshot":5}])"), "invalid type: integer `5`, expected a string at"},
        {R"({"start":"q","start":"r","start_tick":0,"steps":[]})", "duplicate field `start` at"},
        {steps("[{\"pick\":" + too_nested + "}]"), "recursion limit exceeded at"},
        // 124 levels inside a pick are 127 with the route, its steps and the step: read, then
        // refused by the step rules.
        {steps("[{\"pick\":" + nested + "}]"), "step 1: invalid pick"},
    };
    for (const auto& [text, want] : cases) {
        const std::string got = refusal(text);
        // A text that wrongly passes gives "", in which no fragment is found, so it fails here
        // too. The printed text is cut to 120 characters because the nested cases are long.
        EXPECT_NE(got.find(want), std::string::npos) << text.substr(0, 120) << "\n got: " << got;
    }
}

TEST(RouteCheck, RouteRules) {
    // One message covers every route-level fault, so the cases below differ only in which
    // condition they break: a timeout just outside 1..3600000 at either end, an empty start, or no
    // steps.
    const std::string rules =
        "route needs start, start_tick, 1..3600000 timeout_ms, and nonempty steps";
    const std::string one = std::string("[") + kTail + "]";
    EXPECT_EQ(refusal(steps(one, R"({"timeout_ms":0})")), rules);
    EXPECT_EQ(refusal(steps(one, R"({"timeout_ms":3600001})")), rules);
    EXPECT_EQ(refusal(steps(one, R"({"timeout_ms":3600000})")), "");
    EXPECT_EQ(refusal(kit::route_text(parse(one), "")), rules);
    EXPECT_EQ(refusal(steps("[]")), rules);
    // The route rules come before any step rule.
    EXPECT_EQ(refusal(steps(R"([{}])", R"({"timeout_ms":0})")), rules);
}

// A route's steps cost memory in proportion to their text: a long list of steps that fail
// their rules stops being kept at the first, and one that passes is kept at its length; the
// faults still come in their order (the reader's in any step, then the route's, then the
// first step's rule).
TEST(RouteCheck, MemoryOfManyStepsIsBoundedByTheirText) {
    // Repeats the step until the text reaches 2 MiB, then closes with a pick that has an "after".
    // That ending avoids a trailing comma and satisfies the rule for a last pick, so a refusal can
    // only come from the repeated step or from extra. With "{}" and its comma, 3 bytes each, this
    // makes nearly 700,000 steps.
    const auto many = [](std::string_view step, std::string_view extra) {
        std::string text =
            R"({"start":"quickstart","start_tick":1234)" + std::string(extra) + R"(,"steps":[)";
        while (text.size() < (2u << 20)) text.append(step).push_back(',');
        text.append(R"({"pick":1,"after":{"kind":"menu"}}]})");
        return text;
    };
    const std::string exactly =
        "step 1: exactly one of pick/snapshot/restore/assert/replay is required";
    struct Case {
        std::string text;
        std::string refusal;
    };
    // The first case fails at step 1, the second has the same bad steps but must report the
    // timeout, and the last two pass and so keep all their steps. The array in the last case gives
    // a step's members by position; only the first, the pick, counts as an action, as the nulls
    // stand for absent members.
    const std::vector<Case> cases = {
        {many("{}", ""), exactly},
        {many("{}", R"(,"timeout_ms":0)"),
         "route needs start, start_tick, 1..3600000 timeout_ms, and nonempty steps"},
        {many(R"({"pick":0})", ""), ""},
        {many("[0,null,null,null,null,null,null,\"\",false,null,false]", ""), ""},
    };
    for (const Case& c : cases) {
        // Only the end of the text is shown on failure, since the whole is over 2 MiB; 60
        // characters take in the 36 of the closing pick and some of the repeated step.
        SCOPED_TRACE(c.text.substr(c.text.size() - 60));
        // Starts as a text no check returns, so a callback that was never run can't be taken for a
        // pass, which is "".
        std::string refusal = "not run";
        const auto peak = kit::heap_peak([&] {
            // The result lives inside the measured callback, so the memory of the steps it keeps
            // counts towards the peak.
            const auto checked = route::check_route_text(c.text);
            refusal = checked ? std::string() : checked.error();
        });
        EXPECT_EQ(refusal, c.refusal);
        // Without a measurement only the refusal is checked. The bound of 64 bytes per byte of
        // text leaves 192 for each "{}," and 704 for each {"pick":0} with its comma.
        if (peak) {
            EXPECT_LE(*peak, c.text.size() * 64);
        }
    }
    // A reader's fault in a late step comes before the first step's rule.
    std::string late = many("{}", "");
    // The closing pick with its two brackets is 36 characters and the comma before it one more, so
    // 39 from the end is where the last "{}" starts; its 2 characters become a step with a
    // mistyped frame.
    late.replace(late.size() - 39, 2, R"({"frame":3})");
    EXPECT_TRUE(route::check_route_text(late).error().starts_with("invalid type: integer `3`"))
        << route::check_route_text(late).error();
}

TEST(RouteCheck, StepRulesAndTheirEdgeCases) {
    const std::string exactly = "exactly one of pick/snapshot/restore/assert/replay is required";
    // Uses every character class a snapshot name may have: 64 distinct letters, digits, '-' and
    // '_', then 16 more to reach the limit of 80. The case with one more 'y' is 81 long and is
    // refused.
    const std::string name80 =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_" + std::string(16, 'z');
    ASSERT_EQ(name80.size(), 80u);
    // A pick that ends the route must have an after.kind, so pick() adds one; otherwise an
    // acceptable pick would still be refused by the last-step rule.
    const std::string after = R"(,"after":{"kind":"menu"})";
    const auto pick = [&](std::string_view p) {
        return "[{\"pick\":" + std::string(p) + after + "}]";
    };
    // A null member counts as absent, so a null pick beside an assert passes, whereas a false
    // replay counts as given and breaks its own rule. An integer pick must fit a signed 64-bit
    // value and be written without fraction or exponent; an object pick has exactly row and qty,
    // in either order, with qty at most 4294967295. Snapshot names are case-sensitive: "a" and "A"
    // can coexist, a second "a" fails at step 3, and restoring "A" after saving "a" is refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"([{"pick":1,"snapshot":"a","after":{"kind":"menu"}}])", "step 1: " + exactly},
        {R"([{}])", "step 1: " + exactly},
        {R"([{"expect_kind":"menu","label":"x"}])", "step 1: " + exactly},
        {R"([{"pick":null,"assert":{"fuel":3}}])", ""},
        {R"([{"replay":false}])", "step 1: replay must be true"},
        {R"([{"replay":true}])", ""},
        // pick forms
        {pick("7"), ""},
        {pick("-7"), ""},
        {pick("9223372036854775807"), ""},
        {pick("-9223372036854775808"), ""},
        {pick(R"("opt:yes")"), ""},
        {pick(R"({"row":"r","qty":3})"), ""},
        {pick(R"({"qty":4294967295,"row":"r"})"), ""},
        {pick("7.5"), "step 1: invalid pick"},
        {pick("7.0"), "step 1: invalid pick"},
        {pick("1e2"), "step 1: invalid pick"},
        {pick("9223372036854775808"), "step 1: invalid pick"},
        {pick("true"), "step 1: invalid pick"},
        {pick("[1]"), "step 1: invalid pick"},
        {pick(R"({"row":"r"})"), "step 1: invalid pick"},
        {pick(R"({"row":1,"qty":1})"), "step 1: invalid pick"},
        {pick(R"({"row":"r","qty":-1})"), "step 1: invalid pick"},
        {pick(R"({"row":"r","qty":4294967296})"), "step 1: invalid pick"},
        {pick(R"({"row":"r","qty":1.0})"), "step 1: invalid pick"},
        {pick(R"({"row":"r","qty":1,"x":0})"), "step 1: invalid pick"},
        // snapshot names
        {"[{\"snapshot\":\"" + name80 + "\"}]", ""},
        {"[{\"snapshot\":\"" + name80 + "y\"}]", "step 1: invalid or repeated snapshot name"},
        {R"([{"snapshot":""}])", "step 1: invalid or repeated snapshot name"},
        {R"([{"snapshot":"a b"}])", "step 1: invalid or repeated snapshot name"},
        {R"([{"snapshot":"caf\u00e9"}])", "step 1: invalid or repeated snapshot name"},
        {R"([{"snapshot":"a"},{"snapshot":"A"},{"snapshot":"a"}])",
         "step 3: invalid or repeated snapshot name"},
        {R"([{"restore":"a"},{"snapshot":"a"}])", "step 1: restore must name an earlier snapshot"},
        {R"([{"snapshot":"a"},{"restore":"A"}])", "step 2: restore must name an earlier snapshot"},
        {R"([{"snapshot":"a"},{"restore":"a"}])", ""},
        // kinds
        {R"([{"replay":true,"expect_kind":"Menu"}])", "step 1: unknown expect_kind"},
        {R"([{"replay":true,"expect_kind":"combat"}])", "step 1: unknown expect_kind"},
        {R"([{"replay":true,"expect_kind":"combat.turn","expect_label":"any text"}])", ""},
        {R"([{"pick":1,"after":{"kind":"combat"}}])", "step 1: unknown after.kind"},
        // assertions
        {R"([{"assert":{}}])", "step 1: assert must be a nonempty object"},
        {R"([{"assert":5}])", "step 1: assert must be a nonempty object"},
        {R"([{"assert":{"fuel":256}}])", "step 1: unsupported assertion fuel: 256"},
        {R"([{"assert":{"cell":{"changed":true}}}])",
         "step 1: cell.changed is only valid in a pick's after.state"},
        {R"([{"pick":1,"after":{"kind":"menu","state":{"cell":{"changed":true}}}}])", ""},
        {R"([{"snapshot":"a","after":{"kind":"menu","state":{"cell":{"changed":true}}}}])",
         "step 1: cell.changed requires a pick"},
        {R"([{"pick":1,"after":{"kind":"menu","state":[]}}])",
         "step 1: assert must be a nonempty object"},
        {R"([{"pick":1,"after":{"kind":"menu","state":{"fuel":-1}}}])",
         "step 1: unsupported assertion fuel: -1"},
        // the last step
        {R"([{"pick":1}])", "step 1: last pick requires after.kind and optional after.state"},
        {R"([{"pick":1},{"replay":true}])", ""},
        {R"([{"snapshot":"s"},{"restore":"s"},{"assert":{"fuel":0}},{"replay":true}])", ""},
        // only the first failing rule of the first failing step
        {R"([{"pick":1.5,"expect_kind":"x","after":{"kind":"y"}}])", "step 1: invalid pick"},
        {R"([{"replay":true},{"replay":false,"expect_kind":"x"},{}])",
         "step 2: replay must be true"},
        {R"([{"assert":{"fuel":1,"nope":2,"planet":999}}])",
         "step 1: unsupported assertion nope: 2"},
    };
    // Compares the whole message, not a fragment, so a wrong step number or a second fault added
    // to the text would fail.
    for (const auto& [text, want] : cases) EXPECT_EQ(refusal(steps(text)), want) << text;
}

TEST(RouteCheck, AssertionTermsAndTheirForms) {
    // The flag says whether the term is accepted. Numbers are judged by form as well as range: -0,
    // 1.0 and 1e0 are refused for planet. Object forms take no extra members, and "ne" accepts 0
    // but not 1. A cell is exactly two signed 64-bit integers; its "changed" form accepts true, in
    // the step rules above, but not false. A program list must be nonempty and may repeat an
    // entry, as in [0,15,15].
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"system":0})", true},
        {R"({"system":255})", true},
        {R"({"system":256})", false},
        {R"({"planet":-0})", false},
        {R"({"planet":1.0})", false},
        {R"({"planet":1e0})", false},
        {R"({"alive_mask":31})", true},
        {R"({"alive_mask":32})", false},
        {R"({"alive_mask":{"ne":0}})", true},
        {R"({"alive_mask":{"ne":1}})", false},
        {R"({"alive_mask":{"ne":0,"x":0}})", false},
        {R"({"fuel":"40"})", false},
        {R"({"cell":[-3,9223372036854775807]})", true},
        {R"({"cell":[1]})", false},
        {R"({"cell":[1,2,3]})", false},
        {R"({"cell":[1,9223372036854775808]})", false},
        {R"({"cell":[1,2.5]})", false},
        {R"({"cell":{"changed":false}})", false},
        {R"({"in_space":false})", true},
        {R"({"in_space":0})", false},
        {R"({"encounter":null})", true},
        {R"({"encounter":""})", true},
        {R"({"encounter":32767})", true},
        {R"({"encounter":32768})", false},
        {R"({"encounter":-1})", false},
        {R"({"conscious":5})", true},
        {R"({"conscious":6})", false},
        {R"({"conscious":{"min":3}})", true},
        {R"({"conscious":{"min":6}})", false},
        {R"({"alerted":255})", true},
        {R"({"ship_name":"Ovrel"})", true},
        {R"({"ship_name":""})", false},
        {R"({"clock_days":65535})", true},
        {R"({"clock_days":65536})", false},
        {R"({"clock_days":{"since":"dock-1","delta":2}})", true},
        {R"({"clock_days":{"delta":2,"since":"dock_1"}})", true},
        {R"({"clock_days":{"since":"no name","delta":2}})", false},
        {R"({"clock_days":{"since":"a","delta":65536}})", false},
        {R"({"clock_days":{"since":"a"}})", false},
        {R"({"clock_days":{"since":"a","delta":1,"x":1}})", false},
        {R"({"panel":"t:15B69"})", true},
        {R"({"panel":""})", false},
        {R"({"programs_loaded":[0,15,15]})", true},
        {R"({"programs_loaded":[]})", false},
        {R"({"programs_running":[16]})", false},
        {R"({"programs_running":3})", false},
        {R"({"Fuel":1})", false},
    };
    for (const auto& [text, ok] : cases) {
        const auto got = route::check_assert(parse(text));
        EXPECT_EQ(got.has_value(), ok) << text;
        if (!got.has_value()) {
            // Each refused case has a single member, so the first one is the culprit and the
            // expected message can be rebuilt from its key and compact value.
            const Value v = parse(text);
            EXPECT_EQ(got.error(), "unsupported assertion " + std::string(v.begin().key()) + ": " +
                                       engine::json::compact(v.begin().value()));
        }
    }
    // The first term is acceptable, so the message must name only the second, with its value
    // printed without the spaces of the input.
    EXPECT_EQ(route::check_assert(parse(R"({"ship_name":"a b","fuel":[ 1 , 2 ]})")).error(),
              "unsupported assertion fuel: [1,2]");
}

TEST(RouteIds, DecisionNumbers) {
    route::IdFault fault{};
    // One leading '+' and leading zeros are allowed, and the number may fill an unsigned 64-bit
    // value; 18446744073709551616, one more, is among the digit faults below.
    EXPECT_EQ(route::decision_number("d:1"), 1u);
    EXPECT_EQ(route::decision_number("d:+00012"), 12u);
    EXPECT_EQ(route::decision_number("d:18446744073709551615"), 18446744073709551615u);
    for (const char* id :
         {"d:", "d:+", "d:-1", "d:++1", "d:1a", "d: 1", "d:18446744073709551616"}) {
        EXPECT_FALSE(route::decision_number(id, &fault)) << id;
        EXPECT_EQ(fault, route::IdFault::Digits) << id;
    }
    // The prefix is judged first and needs both characters: "d" alone is a prefix fault, while
    // "d:" above is a digits fault. The variable still holds Digits from the loop before, so the
    // first id here also shows that the fault is overwritten.
    for (const char* id : {"", "d", "D:1", "x:1"}) {
        EXPECT_FALSE(route::decision_number(id, &fault)) << id;
        EXPECT_EQ(fault, route::IdFault::Prefix) << id;
    }
}

}  // namespace

}  // namespace mcp_route_test
