/*
 * Reads a JSON route document into a Route and, on request, checks it against the route and step
 * rules. The parsing entry points all end in route_of, which reads the document and hands its root
 * to read_route; a flag decides whether rules are applied on top of the type checks. read_route
 * pulls each step through read_step and passes it to step_fault, which leans on check_assert,
 * pick_of and is_decision_kind. The set of snapshot names is the state carried from step to step,
 * so steps have to be checked in document order. decision_number stands apart and parses decision
 * ids.
 */
#include "app/mcp/route.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include <sys/stat.h>

#include <fmt/format.h>

#include "engine/core/json/record.h"
#include "engine/core/json/write.h"
#include "engine/core/within_memory.h"
#include "engine/io/files.h"

namespace app::mcp::route {

namespace {

namespace json = engine::json;
using engine::fail;
using engine::Result;

// The position of a name is its field number: read_route asks for 0 to 3 by literal, so a name
// added or moved here must be matched there and in the element count of the shape's text.
constexpr std::array<std::string_view, 4> kRouteFields = {"start", "start_tick", "timeout_ms",
                                                          "steps"};
constexpr json::Shape kRouteShape{"struct Route", "struct Route with 4 elements", kRouteFields,
                                  true};

// Each enumerator is the index of its name in kStepFields, and read_step uses it both to fetch a
// field and to look the name up. The two lists must therefore stay in the same order.
enum StepField : std::size_t {
    kPick,
    kSnapshot,
    kRestore,
    kAssert,
    kReplay,
    kExpectKind,
    kExpectLabel,
    kLabel,
    kFrame,
    kAfter,
    kUnfilled,
};
constexpr std::array<std::string_view, 11> kStepFields = {
    "pick",         "snapshot", "restore", "assert", "replay",  "expect_kind",
    "expect_label", "label",    "frame",   "after",  "unfilled"};
constexpr json::Shape kStepShape{"struct Step", "struct Step with 11 elements", kStepFields, true};

constexpr std::array<std::string_view, 2> kAfterFields = {"kind", "state"};
constexpr json::Shape kAfterShape{"struct After", "struct After with 2 elements", kAfterFields,
                                  true};

constexpr std::array<std::string_view, 9> kDecisionKinds = {
    "ack", "menu", "list", "text", "yesno", "space", "number", "ground", "combat.turn"};

// Counted in bytes. The limit holds for snapshot steps and for the "since" name of a clock_days
// assertion alike.
constexpr std::size_t kMaxSnapshotName = 80;

// A field that must have its type when given, or nothing when it is absent.
template <typename T, typename Read>
Result<std::optional<T>> given(const std::optional<json::Node>& node, Read read) {
    // Absence is a success that holds an empty optional, kept apart from a failed read. Callers
    // thus test twice: first the Result for an error, then the optional inside it for a value.
    if (!node) return std::optional<T>{};
    auto value = read(*node);
    if (!value) return fail(std::move(value.error()));
    return std::optional<T>(std::move(*value));
}

// The kind must be text, but neither its name nor the state's content is judged here; step_fault
// does that when rules are checked.
Result<After> read_after(const json::Node& node) {
    auto fields = json::record(node, kAfterShape);
    if (!fields) return fail(std::move(fields.error()));
    auto kind_node = fields->required(0);
    if (!kind_node) return fail(std::move(kind_node.error()));
    auto kind = json::to_text(*kind_node);
    if (!kind) return fail(std::move(kind.error()));
    After after{std::move(*kind), std::nullopt};
    if (const auto state = fields->optional(1)) after.state = state->value();
    return after;
}

// Settles types, not meaning: a step with no action or with several is still returned, and
// step_fault counts them. Fields that can fail are read in the order of kStepFields, which decides
// the error reported when several are wrong. pick and assert are taken as raw values and so have
// no type error of their own.
Result<Step> read_step(const json::Node& node) {
    auto fields = json::record(node, kStepShape);
    if (!fields) return fail(std::move(fields.error()));
    Step step;
    // Null reads as absent for the fields without a default.
    if (const auto pick = fields->optional(kPick)) step.pick = pick->value();
    if (const auto assertion = fields->optional(kAssert)) step.assertion = assertion->value();
    const auto text = [&](std::size_t field, std::optional<std::string>& out) -> Result<void> {
        auto value = given<std::string>(fields->optional(field), json::to_text);
        if (!value) return fail(std::move(value.error()));
        out = std::move(*value);
        return {};
    };
    for (const auto& [field, out] :
         {std::pair{kSnapshot, &step.snapshot}, std::pair{kRestore, &step.restore}}) {
        if (auto ok = text(field, *out); !ok) return fail(std::move(ok.error()));
    }
    auto replay = given<bool>(fields->optional(kReplay), json::to_bool);
    if (!replay) return fail(std::move(replay.error()));
    // Stays optional so that a given false can be told from an absent field: step_fault counts it
    // as an action and then refuses it. frame and unfilled below fold both cases into false.
    step.replay = *replay;
    for (const auto& [field, out] :
         {std::pair{kExpectKind, &step.expect_kind}, std::pair{kExpectLabel, &step.expect_label}}) {
        if (auto ok = text(field, *out); !ok) return fail(std::move(ok.error()));
    }
    // The fields with a default keep their type whenever they are given, null included.
    // (An array gives every field; an object only those it names.)
    const auto present = [&](std::size_t field) -> std::optional<json::Node> {
        if (node.value().is_object() && !node.value().contains(kStepFields[field]))
            return std::nullopt;
        // Dereferenced without a test because the field is known to be there: the object was just
        // seen to contain the key, and an array gives every field. Without the check above, an
        // object lacking the key would be dereferenced as a failed result.
        return *fields->required(field);
    };
    auto label = given<std::string>(present(kLabel), json::to_text);
    if (!label) return fail(std::move(label.error()));
    if (*label) step.label = std::move(**label);
    auto frame = given<bool>(present(kFrame), json::to_bool);
    if (!frame) return fail(std::move(frame.error()));
    step.frame = frame->value_or(false);
    auto after = given<After>(fields->optional(kAfter), read_after);
    if (!after) return fail(std::move(after.error()));
    step.after = std::move(*after);
    auto unfilled = given<bool>(present(kUnfilled), json::to_bool);
    if (!unfilled) return fail(std::move(unfilled.error()));
    step.unfilled = unfilled->value_or(false);
    return step;
}

// The ranges are plain ASCII, so the locale has no influence and the bytes of an accented letter
// are refused. A name of 80 characters passes, one of 81 does not.
bool is_snapshot_name(std::string_view name) {
    if (name.empty() || name.size() > kMaxSnapshotName) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// A JSON number written as a whole number without sign, within 0..max.
bool is_count(const Value& v, std::uint64_t max) {
    // The type test must come first, since get would convert a negative or fractional number
    // instead of refusing it. A Value built in code and stored as signed fails even when it is
    // positive.
    return v.is_number_unsigned() && v.get<std::uint64_t>() <= max;
}

// is_number_integer is also true for unsigned numbers, so these have to be caught first:
// 9223372036854775807 passes and 9223372036854775808 does not.
bool fits_i64(const Value& v) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return v.is_number_integer();
}

// An object of exactly one member `key`.
const Value* only_member(const Value& v, std::string_view key) {
    // The order matters: begin().key() may be asked only of an object that has a member. The
    // pointer returned below leads into v and lasts no longer than v does.
    if (!v.is_object() || v.size() != 1 || v.begin().key() != key) return nullptr;
    return &v.begin().value();
}

// Takes one or more numbers from 0 to 15; repeats and the length of the list are not limited.
bool is_program_list(const Value& v) {
    if (!v.is_array() || v.empty()) return false;
    for (const Value& n : v) {
        if (!is_count(n, 15)) return false;
    }
    return true;
}

bool cell_object_form(const Value& v) {
    const Value* changed = only_member(v, "changed");
    return changed != nullptr && changed->is_boolean() && changed->get<bool>();
}

// Judges the form of the expected value and compares it with no game state. An unknown term falls
// through to false, so check_assert reports it in the same words as a known term with a bad value.
bool term_holds(std::string_view term, const Value& v) {
    if (term == "system" || term == "planet" || term == "fuel" || term == "alerted")
        return is_count(v, 255);
    if (term == "alive_mask") {
        if (is_count(v, 31)) return true;
        // The maximum of 0 makes {"ne": 0} the one object accepted; {"ne": 3} is refused.
        const Value* ne = only_member(v, "ne");
        return ne != nullptr && is_count(*ne, 0);
    }
    if (term == "cell") {
        // Both coordinates may be negative, unlike the counts of the other terms.
        if (v.is_array()) return v.size() == 2 && fits_i64(v[0]) && fits_i64(v[1]);
        return cell_object_form(v);
    }
    if (term == "in_space") return v.is_boolean();
    // A space encounter is observed as its number, so a route may name one by it.
    if (term == "encounter") return v.is_null() || v.is_string() || is_count(v, 32767);
    if (term == "conscious") {
        if (is_count(v, 5)) return true;
        const Value* min = only_member(v, "min");
        return min != nullptr && is_count(*min, 5);
    }
    if (term == "ship_name" || term == "panel")
        return v.is_string() && !engine::json::text(v).empty();
    if (term == "clock_days") {
        if (is_count(v, 65535)) return true;
        // Exactly two members, both of them found below, leaves no room for an unknown key.
        // {"since": "dock", "delta": 3} passes.
        if (!v.is_object() || v.size() != 2) return false;
        const auto since = v.find("since");
        const auto delta = v.find("delta");
        return since != v.end() && delta != v.end() && since->is_string() &&
               is_snapshot_name(engine::json::text(*since)) && is_count(*delta, 65535);
    }
    if (term == "programs_loaded" || term == "programs_running") return is_program_list(v);
    return false;
}

// Called after check_assert has passed, so an object here is known to be {"changed": true}; the
// two-number form does not count.
bool has_cell_object(const Value& assertion) {
    const auto cell = assertion.find("cell");
    return cell != assertion.end() && cell->is_object();
}

// The step rules in their order; the first failure's message.
std::optional<std::string_view> step_fault(const Step& step, bool last,
                                           std::set<std::string, std::less<>>& names,
                                           std::string& assert_fault) {
    // Counts the fields given, whatever they hold: pick with snapshot makes 2 and is refused,
    // while "replay": false makes 1 and is left to the replay rule.
    const int actions = int{step.pick.has_value()} + int{step.snapshot.has_value()} +
                        int{step.restore.has_value()} + int{step.assertion.has_value()} +
                        int{step.replay.has_value()};
    if (actions != 1) return "exactly one of pick/snapshot/restore/assert/replay is required";
    if (step.pick && !pick_of(*step.pick)) return "invalid pick";
    if (step.replay && !*step.replay) return "replay must be true";
    if (step.snapshot) {
        if (!is_snapshot_name(*step.snapshot) || names.contains(*step.snapshot))
            return "invalid or repeated snapshot name";
        // Kept for the steps that follow. Names are never taken out, so one snapshot may be
        // restored several times but its name cannot be used again.
        names.insert(*step.snapshot);
    }
    if (step.restore && !names.contains(*step.restore))
        return "restore must name an earlier snapshot";
    if (step.expect_kind && !is_decision_kind(*step.expect_kind)) return "unknown expect_kind";
    if (step.assertion) {
        if (auto ok = check_assert(*step.assertion); !ok) {
            assert_fault = std::move(ok.error());
            // The view returned points into the caller's assert_fault, not into a local string,
            // and must be used before that string changes or goes away.
            return assert_fault;
        }
        if (has_cell_object(*step.assertion))
            return "cell.changed is only valid in a pick's after.state";
    }
    if (step.after) {
        if (!is_decision_kind(step.after->kind)) return "unknown after.kind";
        if (step.after->state) {
            if (auto ok = check_assert(*step.after->state); !ok) {
                assert_fault = std::move(ok.error());
                return assert_fault;
            }
            if (has_cell_object(*step.after->state) && !step.pick)
                return "cell.changed requires a pick";
        }
    }
    // Applies to the final step alone: an earlier pick may leave out after, and a route that ends
    // in another action needs none.
    if (last && step.pick && !step.after)
        return "last pick requires after.kind and optional after.state";
    return std::nullopt;
}

// The route's fields; with `check`, every route and step rule too, the first failure returned
// in the order the rules are checked (the reader's faults in any step, then the route's rules,
// then the steps' in their order). The steps are read twice: first each alone, held no longer
// than its rules take, then (all read and passed) into a list made to their number at once, so
// that a long list of steps costs no more than its steps and stops at its first fault.
Result<Route> read_route(const json::Node& node, bool check) {
    auto fields = json::record(node, kRouteShape);
    if (!fields) return fail(std::move(fields.error()));
    Route route;
    auto start_node = fields->required(0);
    if (!start_node) return fail(std::move(start_node.error()));
    auto start = json::to_text(*start_node);
    if (!start) return fail(std::move(start.error()));
    route.start = std::move(*start);
    auto tick_node = fields->required(1);
    if (!tick_node) return fail(std::move(tick_node.error()));
    auto tick = json::to_u32(*tick_node);
    if (!tick) return fail(std::move(tick.error()));
    route.start_tick = *tick;
    // When an object leaves the key out, timeout_ms keeps its default of 30000. Testing for the
    // key rather than for a value sends an explicit null to to_u64 instead of treating it as
    // absent.
    if (node.value().is_array() || node.value().contains(kRouteFields[2])) {
        const json::Node timeout_node = *fields->required(2);
        auto timeout = json::to_u64(timeout_node);
        if (!timeout) return fail(std::move(timeout.error()));
        route.timeout_ms = *timeout;
    }
    auto steps_node = fields->required(3);
    if (!steps_node) return fail(std::move(steps_node.error()));
    if (!steps_node->value().is_array()) return fail(json::invalid_type(*steps_node, "a sequence"));
    const std::size_t count = steps_node->value().size();
    std::optional<std::string> step_failure;
    std::set<std::string, std::less<>> names;
    std::string assert_fault;
    std::size_t index = 0;
    // Carries a read error out of the callback below, whose own return value merely says whether
    // to go on.
    Result<void> read = {};
    steps_node->each_element([&](const json::Node& item) {
        auto step = read_step(item);
        if (!step) {
            read = fail(std::move(step.error()));
            return false;
        }
        // Raised before the rules run, so messages number steps from 1 and index == count marks
        // the last one.
        ++index;
        // After the first broken rule the remaining steps are still read, because a type error in
        // step 5 takes precedence over a broken rule in step 2. Stopping here would change which
        // message is reported.
        if (check && !step_failure) {
            if (const auto fault = step_fault(*step, index == count, names, assert_fault))
                step_failure = fmt::format("step {}: {}", index, *fault);
        }
        return true;
    });
    if (!read) return fail(std::move(read.error()));
    if (check) {
        // Tested after the steps have been read but before step_failure is returned, so a
        // timeout_ms of 0 is reported ahead of any step's broken rule.
        if (route.start.empty() || route.timeout_ms < 1 || route.timeout_ms > kMaxTimeoutMs ||
            count == 0)
            return fail("route needs start, start_tick, 1..3600000 timeout_ms, and nonempty steps");
        if (step_failure) return fail(std::move(*step_failure));
    }
    route.steps.reserve(count);
    steps_node->each_element([&](const json::Node& item) {
        // Dereferenced untested because the first pass has already read every one of these nodes
        // with success and returned otherwise. This pass must stay behind the check of read.
        route.steps.push_back(std::move(*read_step(item)));
        return true;
    });
    return route;
}

// The route of a text, read and, with `check`, checked.
Result<Route> route_of(std::string_view bytes, bool check) {
    return engine::within_memory([&]() -> Result<Route> {
        auto doc = json::read_document(bytes);
        if (!doc) return fail(std::move(doc.error()));
        return read_route(json::root(*doc), check);
    });
}

}  // namespace

Result<std::string> read_limited(const std::filesystem::path& path) {
    // An oversized file is recognised by comparing the error's message with kBudgetExceeded and
    // gets the fixed text; other errors pass on in their own words.
    auto bytes = engine::files::read_path_text(path, kFileLimit);
    if (bytes) return std::move(*bytes);
    if (bytes.error().message == engine::files::kBudgetExceeded)
        return fail("route/trace exceeds 16 MiB");
    return fail(bytes.error().to_text());
}

// Applies types but no rules: a route with no steps or a timeout_ms of 0 is returned as a success.
// Callers that need the rules use check_route_text.
Result<Route> parse_route(std::string_view bytes) {
    return route_of(bytes, false);
}

Result<void> check_assert(const Value& assertion) {
    if (!assertion.is_object() || assertion.empty())
        return fail("assert must be a nonempty object");
    // Stops at the first term that does not hold and quotes its value in the message, so a single
    // fault is reported even when several terms are bad.
    for (const auto& [term, value] : assertion.items()) {
        if (!term_holds(term, value))
            return fail(fmt::format("unsupported assertion {}: {}", term, json::compact(value)));
    }
    return {};
}

Result<Route> check_route(const std::filesystem::path& path) {
    auto bytes = read_limited(path);
    if (!bytes) return fail(std::move(bytes.error()));
    return check_route_text(*bytes);
}

Result<Route> check_route_text(std::string_view bytes) {
    return route_of(bytes, true);
}

std::optional<engine::play::Pick> pick_of(const Value& pick) {
    if (pick.is_string()) return engine::play::PickId{pick.get<std::string>()};
    if (pick.is_number_integer()) {
        // Without this test an unsigned number above the signed maximum would turn negative in the
        // get below.
        if (!fits_i64(pick)) return std::nullopt;
        return engine::play::PickNumber{pick.get<std::int64_t>()};
    }
    if (!pick.is_object() || pick.size() != 2) return std::nullopt;
    const auto row = pick.find("row");
    const auto qty = pick.find("qty");
    if (row == pick.end() || qty == pick.end() || !row->is_string()) return std::nullopt;
    // A number may be stored as unsigned or signed, and each is compared in its own 64-bit type
    // before being narrowed. 4294967295 passes, while 4294967296 is refused rather than wrapped to
    // 0.
    const bool qty_ok =
        qty->is_number_unsigned()
            ? qty->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
            : qty->is_number_integer() && qty->get<std::int64_t>() >= 0 &&
                  qty->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (!qty_ok) return std::nullopt;
    return engine::play::PickRow{row->get<std::string>(), qty->get<std::uint32_t>()};
}

bool is_decision_kind(std::string_view kind) {
    for (const std::string_view k : kDecisionKinds) {
        if (k == kind) return true;
    }
    return false;
}

// fault may be null and is written on refusal alone, so after a success it still holds whatever
// the caller put there.
std::optional<std::uint64_t> decision_number(std::string_view id, IdFault* fault) {
    const auto refuse = [&](IdFault why) -> std::optional<std::uint64_t> {
        if (fault != nullptr) *fault = why;
        return std::nullopt;
    };
    if (!id.starts_with("d:")) return refuse(IdFault::Prefix);
    std::string_view digits = id.substr(2);
    // from_chars accepts no plus sign, so a single one is dropped here. In "d:++5" the second is
    // left and fails the digit test below.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return refuse(IdFault::Digits);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Both tests are needed: ec catches overflow, as with 18446744073709551616, and the end
    // pointer catches trailing characters, as in "d:12x", where from_chars succeeds with 12.
    // Leading zeros are allowed, so "d:7" and "d:+007" both give 7, and ids should not be taken as
    // equal text because their numbers match.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return refuse(IdFault::Digits);
    return n;
}

}  // namespace app::mcp::route
