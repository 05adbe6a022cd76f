#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/result.h"

namespace engine {

// One record of a step's text log: what the step put on screen as text, or a note of the stage.
struct ShownText {
    std::string text;
    bool operator==(const ShownText&) const = default;
};
struct ShownMessage {
    std::string text;
    bool operator==(const ShownMessage&) const = default;
};
struct ShownMenu {
    std::vector<std::string> items;
    bool operator==(const ShownMenu&) const = default;
};
struct TextNote {
    std::string text;
    bool operator==(const TextNote&) const = default;
};
using TextRecord = std::variant<ShownText, ShownMessage, ShownMenu, TextNote>;

// What a stage hands to GameHost::write_step at a step boundary. It borrows everything it holds
// for the duration of the call. The three stage words are zero in the ground stage.
struct StepRecord {
    std::uint32_t stage_word0 = 0;
    std::span<const std::uint16_t> draws;  // random draws since the last step
    std::span<const TextRecord> texts;     // text records since the last step
    std::string_view program;              // "t" for the ground
    ByteView planes;                       // the screen planes
    ByteView regs;                         // the 16 palette registers
    ByteView work;                         // a work area; empty for the ground
    std::span<const std::pair<std::string, std::int64_t>> vars;  // named values, in stage order
    std::span<const std::pair<std::string, Bytes>> files;        // dump files of the step
    std::uint16_t stage_word1 = 0;
    std::uint32_t counter = 0;    // Clock::counter
    std::uint32_t rng_state = 0;  // the random generator's state
    std::uint16_t stage_word2 = 0;
};

}  // namespace engine
