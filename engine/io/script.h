#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/io/input.h"

// Input scripts: the line-oriented text that drives a headless harness run with keys, idle
// ticks, pointer events, image patches and clock checkpoints.
namespace engine::script {

inline constexpr std::size_t kMaxScriptBytes = 1048576;
inline constexpr std::size_t kMaxLineBytes = 1024;
inline constexpr std::size_t kMaxInstructions = 65536;
inline constexpr std::size_t kCheckpointBytes = 32;

// A checkpoint name of 1 to 32 bytes, kept zero-padded in a fixed array.
struct Checkpoint {
    std::array<std::uint8_t, kCheckpointBytes> bytes{};

    // Letters, digits, "-" and "_", 1 to 32 of them; anything else gives none.
    static std::optional<Checkpoint> from(std::string_view name);
    // The bytes before the first zero byte.
    std::string_view text() const;

    bool operator==(const Checkpoint&) const = default;
};

struct Key {
    std::uint16_t key = 0;
    bool operator==(const Key&) const = default;
};
struct Ticks {
    std::uint32_t count = 0;
    bool operator==(const Ticks&) const = default;
};
// A pointer event; a script line sets event, col and row, buttons stays 0.
struct Mouse {
    input::MouseEvent event;
    bool operator==(const Mouse&) const = default;
};
struct Patch {
    std::uint16_t offset = 0;
    std::uint8_t value = 0;
    bool operator==(const Patch&) const = default;
};
struct At {
    Checkpoint name;
    std::uint32_t tick = 0;
    bool operator==(const At&) const = default;
};

using ScriptEvent = std::variant<Key, Ticks, Mouse, Patch, At>;

// The event's form in harness reports: Key(27), Ticks(5),
// Mouse(MouseEvent { event: 1, buttons: 0, col: 10, row: 4 }), Patch { offset: 300, value: 2 },
// At { name: Checkpoint([...32 bytes...]), tick: 120 }; an optional one as None or Some(...).
std::string debug_text(const ScriptEvent& event);
std::string debug_text(const std::optional<ScriptEvent>& event);

struct ParsedLine {
    std::size_t line = 0;  // 1-based
    ScriptEvent event;
    bool operator==(const ParsedLine&) const = default;
};

struct ParseError {
    std::size_t line = 0;  // 1-based
    std::string message;
    bool operator==(const ParseError&) const = default;
};

// The instructions of a script in file order, or the first error.
std::expected<std::vector<ParsedLine>, ParseError> parse(std::string_view text);

// The key words of a keys-only script; any other instruction is an error carrying its line and
// the event's debug text.
std::expected<std::vector<std::uint16_t>, ParseError> load(std::string_view text);

}  // namespace engine::script
