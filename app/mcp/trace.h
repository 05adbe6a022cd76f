#pragma once

// Decision traces (trace.jsonl): a header line and event lines, one compact JSON value each.
// verify_trace checks that the lines form one consistent run and returns its branches, each the
// journal records answered along it and the decision it reached; record_to_entry turns a record
// back into a play-session journal entry.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json/read.h"
#include "engine/core/json/record.h"
#include "engine/core/result.h"
#include "engine/play/journal.h"

namespace app::mcp::trace {

using engine::json::Value;

// The journal record of one answered decision.
struct Record {
    std::string decision;
    std::string kind;
    Value pick;
    std::string before;
    std::optional<std::string> after;
    std::optional<std::uint32_t> label_hash;
    std::uint32_t requested = 0;
    std::uint32_t used = 0;
    std::uint32_t remaining = 0;
};

// All nine fields equal, the picks as JSON values (engine::json::equal).
bool same_record(const Record& a, const Record& b);

struct DecisionBoundary {
    std::string decision;
    std::string state;
    std::string kind;

    bool operator==(const DecisionBoundary&) const = default;
};

struct TraceBranch {
    std::vector<Record> entries;  // oldest first
    DecisionBoundary boundary;    // reached after answering them
};

struct VerifiedTrace {
    Value header;              // as read, every key kept
    std::vector<Value> lines;  // every event line, in file order
    std::deque<TraceBranch> branches;
    bool complete = false;  // a format-2 complete line covering every route step
};

// Reads the file (at most 16 MiB) and checks it; the first failure is the result.
engine::Result<VerifiedTrace> verify_trace(const std::filesystem::path& path);

// The check of a trace already in memory.
engine::Result<VerifiedTrace> verify_trace_text(std::string_view text);

// {"decision", "kind", "pick", "before", "after", "label_hash", "requested", "used",
// "remaining"}, null for an absent after or label_hash.
Value record_to_json(const Record& record);

// One record read from a JSON document node: an object (after and label_hash may be left out,
// unknown keys refused) or an array of the nine values.
engine::Result<Record> read_record(const engine::json::Node& node);

// The journal entry of a record: "invalid trace pick" for a pick of no pick form, "trace text
// pick must be a string" for a text decision without a label hash whose pick is no string.
engine::Result<engine::play::JournalEntry> record_to_entry(const Record& record);

}  // namespace app::mcp::trace
