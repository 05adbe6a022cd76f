#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "ks1/ground/state/state.h"

// The message file SKYF.MSG and its dictionary SKYF.DAT: messages expanded into lines of the
// text window and printed there or in the message box.
namespace ks1::dialogue {

using engine::Bytes;
using engine::ByteView;
using engine::Result;

// Data-segment cells of the text window.
inline constexpr std::uint16_t kWindowWidth = 0x6E00;  // word: pixels, 6 a character
inline constexpr std::uint16_t kWindowTop = 0x6E0E;    // word
inline constexpr std::uint16_t kWindowLeft = 0x6E08;   // word
inline constexpr std::uint16_t kLineCount = 0x6E2A;    // byte

// Budgets of the dictionary, a message and its expansion.
inline constexpr std::size_t kWordLimit = 32768;
inline constexpr std::size_t kWordBytes = 1024;
inline constexpr std::size_t kDictionaryBytes = 65536;
inline constexpr std::size_t kTokenLimit = 65535;
inline constexpr std::size_t kExpandedBytes = 65536;
inline constexpr std::size_t kLineLimit = 4095;
inline constexpr std::uint64_t kFileBudget = 1048576;

// Modes of get_message.
inline constexpr std::uint16_t kPrint = 0;
inline constexpr std::uint16_t kPreview = 1;

struct Expanded {
    std::vector<Bytes> lines;   // completed lines
    std::optional<Bytes> last;  // the line in progress, for modes other than 0
};

// A game file read with the dialogue's byte budget.
Result<Bytes> read_game_file(const GroundGame& game, std::string_view name);
// The three dictionary budgets over the bytes before the final '^' and '@'.
Result<void> check_dictionary_budget(ByteView bytes);
// Message m's tokens as lines of (width word / 6) characters.
Result<Expanded> expand_message(std::span<const std::uint16_t> tokens, std::span<const Bytes> words,
                                std::uint16_t width_word, std::int16_t m, std::uint16_t mode);
// The 1990 routine get_message: message m printed in the text window (mode 0), or its one-line
// preview returned (mode 1).
Result<std::optional<Bytes>> get_message(GroundGame& game, std::int16_t m, bool reset,
                                         std::uint16_t mode);
// The 1990 routine say_message: message m in the message box (`box`) or the large text box.
Result<void> say_message(GroundGame& game, std::int16_t m, bool box);

}  // namespace ks1::dialogue
