#pragma once

// Decision-trace and route-file texts for tests and fuzz seeds: a header line and event lines in
// the written shapes, each compact JSON followed by "\n".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json/read.h"

namespace kit {

using engine::json::Value;

class TraceLines {
public:
    // The header a run writes: format 2 (or 1), hash version 5, the given route step count.
    explicit TraceLines(std::uint64_t route_steps = 1, std::uint64_t format = 2);

    TraceLines& at(std::string_view decision, std::string_view kind, std::string_view state);
    TraceLines& pick(std::string_view decision, std::string_view kind, const Value& pick,
                     std::string_view before);
    TraceLines& entry(const Value& record);
    TraceLines& step(std::uint64_t index, std::string_view decision, std::string_view kind,
                     std::string_view state);
    TraceLines& restore(const Value& entries, std::string_view decision, std::string_view state);
    TraceLines& complete(std::uint64_t steps, std::string_view state);
    TraceLines& prefix_verified(std::string_view decision, std::string_view state);
    // An answered decision as a run writes it: its pick line, its entry line and the at line of
    // the next decision (numbered one on, standing at the record's "after").
    TraceLines& answer(const Value& record, std::string_view next_kind);
    TraceLines& line(Value event);
    TraceLines& raw(std::string line);

    std::string text() const;

    Value header;
    std::vector<std::string> lines;  // the event lines without their "\n"
};

// {"start", "start_tick", "steps"} and the members of `extra`, as compact JSON.
std::string route_text(const Value& steps, std::string_view start = "quickstart",
                       std::uint32_t start_tick = 0, const Value& extra = Value::object());

}  // namespace kit
