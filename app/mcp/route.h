#pragma once

// Route files: the JSON document that scripts a headless play run, read strictly into typed
// records and checked rule by rule before anything is booted. The refusal texts are fixed: the
// reader's own messages end " at line L column C"; the route rules and the step rules ("step N:
// ...") follow.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json/read.h"
#include "engine/core/result.h"
#include "engine/play/journal.h"

namespace app::mcp::route {

using engine::json::Value;

// Files that route and trace readers take whole: 16 MiB.
inline constexpr std::uint64_t kFileLimit = 16u * 1024 * 1024;
inline constexpr std::uint64_t kDefaultTimeoutMs = 30000;
inline constexpr std::uint64_t kMaxTimeoutMs = 3600000;

// Checks made once a step has been carried out.
struct After {
    std::string kind;
    std::optional<Value> state;  // an assertion object
};

// One step; exactly one of pick, snapshot, restore, assertion and replay is meant to be given.
struct Step {
    std::optional<Value> pick;
    std::optional<std::string> snapshot;
    std::optional<std::string> restore;
    std::optional<Value> assertion;  // the file's "assert"
    std::optional<bool> replay;
    std::optional<std::string> expect_kind;
    std::optional<std::string> expect_label;
    std::string label;
    bool frame = false;
    std::optional<After> after;
    bool unfilled = false;
};

struct Route {
    std::string start;
    std::uint32_t start_tick = 0;
    std::uint64_t timeout_ms = kDefaultTimeoutMs;
    std::vector<Step> steps;
};

// The whole file, reading at most one byte past 16 MiB: "route/trace exceeds 16 MiB" when it is
// longer, the operating system's text when it cannot be opened or read.
engine::Result<std::string> read_limited(const std::filesystem::path& path);

// One `Route` (unknown and repeated keys refused, 127 levels at most), then only white space.
engine::Result<Route> parse_route(std::string_view bytes);

// An assertion object: non-empty, every term known and in one of its forms.
engine::Result<void> check_assert(const Value& assertion);

// read_limited, parse_route and every route and step rule; the first failure is returned.
engine::Result<Route> check_route(const std::filesystem::path& path);

// The check of a route file already in memory.
engine::Result<Route> check_route_text(std::string_view bytes);

// The answer a pick value stands for: a string an option id (or text), an integer that fits
// signed 64 bits a number, {"row": string, "qty": 0..4294967295} a row; anything else nothing.
std::optional<engine::play::Pick> pick_of(const Value& pick);

// Whether a decision kind name is one of the nine.
bool is_decision_kind(std::string_view kind);

// The number of a decision id: "d:", an optional "+", then decimal digits that fit 64 bits.
enum class IdFault { Prefix, Digits };
std::optional<std::uint64_t> decision_number(std::string_view id, IdFault* fault = nullptr);

}  // namespace app::mcp::route
