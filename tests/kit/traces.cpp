/*
 * Builds the text of a decision trace for tests. The event methods each put their arguments into a
 * JSON object and pass it to line(), which turns it into a string at the end of `lines`; raw()
 * skips the JSON step. Events are fixed as text when added, but the public header stays a value
 * until text() writes it, so a test can still alter it after adding events. The order of calls is
 * the order of the lines, and no call checks that the sequence makes sense.
 */
#include "tests/kit/traces.h"

#include "engine/core/json/write.h"

namespace kit {

namespace {

Value event(std::string_view type) {
    Value v = Value::object();
    v["type"] = type;
    return v;
}

}  // namespace

TraceLines::TraceLines(std::uint64_t route_steps, std::uint64_t format) {
    header = Value::object();
    header["type"] = "header";
    header["format"] = format;
    header["hash_version"] = 5;
    header["build"] = "dc04ab2827cc";
    header["start_tick"] = 0;
    header["gamefiles"] = "s:0123456789abcdef";
    header["timeout_ms"] = 30000;
    header["route_steps"] = route_steps;
    header["start"] = "quickstart";
}

TraceLines& TraceLines::at(std::string_view decision, std::string_view kind,
                           std::string_view state) {
    Value v = event("at");
    v["decision"] = decision;
    v["kind"] = kind;
    v["state"] = state;
    return line(std::move(v));
}

TraceLines& TraceLines::pick(std::string_view decision, std::string_view kind, const Value& pick,
                             std::string_view before) {
    Value v = event("pick");
    v["decision"] = decision;
    v["kind"] = kind;
    v["pick"] = pick;
    v["before"] = before;
    return line(std::move(v));
}

TraceLines& TraceLines::entry(const Value& record) {
    Value v = event("entry");
    v["entry"] = record;
    return line(std::move(v));
}

TraceLines& TraceLines::step(std::uint64_t index, std::string_view decision, std::string_view kind,
                             std::string_view state) {
    Value v = event("step");
    v["index"] = index;
    v["decision"] = decision;
    v["kind"] = kind;
    v["state"] = state;
    return line(std::move(v));
}

TraceLines& TraceLines::restore(const Value& entries, std::string_view decision,
                                std::string_view state) {
    Value v = event("restore");
    v["entries"] = entries;
    v["decision"] = decision;
    v["state"] = state;
    return line(std::move(v));
}

TraceLines& TraceLines::complete(std::uint64_t steps, std::string_view state) {
    Value v = event("complete");
    v["steps"] = steps;
    v["state"] = state;
    return line(std::move(v));
}

TraceLines& TraceLines::prefix_verified(std::string_view decision, std::string_view state) {
    Value v = event("prefix_verified");
    v["decision"] = decision;
    v["state"] = state;
    return line(std::move(v));
}

// The record must hold "decision", "kind", "pick", "before" and "after". The number is read after
// a two-character prefix, so "d:7" gives 7 and the at line is for "d:8". With no digits there
// std::stoull throws, and by then the pick and entry lines have already been added.
TraceLines& TraceLines::answer(const Value& record, std::string_view next_kind) {
    const std::string decision = record["decision"].get<std::string>();
    pick(decision, record["kind"].get<std::string>(), record["pick"],
         record["before"].get<std::string>());
    entry(record);
    const std::uint64_t n = std::stoull(decision.substr(2));
    return at("d:" + std::to_string(n + 1), next_kind, record["after"].get<std::string>());
}

TraceLines& TraceLines::line(Value event) {
    lines.push_back(engine::json::compact(event));
    return *this;
}

// Takes the text unparsed, so a test can put in a line that is not valid JSON; text() still adds
// its "\n".
TraceLines& TraceLines::raw(std::string line) {
    lines.push_back(std::move(line));
    return *this;
}

std::string TraceLines::text() const {
    std::string out = engine::json::compact(header) + "\n";
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

std::string route_text(const Value& steps, std::string_view start, std::uint32_t start_tick,
                       const Value& extra) {
    Value route = Value::object();
    route["start"] = start;
    route["start_tick"] = start_tick;
    route["steps"] = steps;
    // Copied last, so a member of `extra` named "start", "start_tick" or "steps" replaces the
    // value set above.
    for (const auto& [key, value] : extra.items()) route[key] = value;
    return engine::json::compact(route);
}

}  // namespace kit
