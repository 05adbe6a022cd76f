#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ks1/chargen/record.h"
#include "ks1/chargen/screen.h"
#include "ks1/chargen/tables.h"

// Dice, menus and record-buffer access shared by the career steps of a new character.
namespace ks1::career {

inline constexpr std::uint16_t kNoChoice = 0xFFFF;
inline constexpr std::uint16_t kNoWindow = 0xFFFF;

// One die, 0..5, from one draw.
std::uint8_t die(CgScreen& screen);
// Two dice in order plus 2: 2..12 from two draws.
int roll_2d(CgScreen& screen);

// The menu of the career screens: border words 1, 0, 3, highlight 4, no letter selection,
// style 2, background 0.
MenuLayout layout(std::vector<std::string> items, std::uint16_t row, std::uint16_t col,
                  std::uint16_t default_item = 0xFFFF);

// A menu came back without a choice while a character is being made.
inline bool aborts(const Roster& roster, std::uint16_t choice) {
    return choice == kNoChoice && roster.generating != 0;
}

// Characteristic k (0..5) of the character in training.
inline std::uint8_t characteristic(CgScreen& screen, std::uint8_t k) {
    return screen.record_buffer()[cgchar::kCharacteristics + k % 6];
}

// Whether the skill list holds a skill, and its level (0 when absent).
bool holds_skill(const Roster& roster, std::uint8_t skill);
std::uint8_t skill_level(const Roster& roster, std::uint8_t skill);

// Prints a text at (row, col) of window 0 with line top 8 and bottom 5.
void print_at(CgScreen& screen, std::int16_t row, std::int16_t col, std::string_view text);

// The abort flag and the new outcome byte of a step.
struct StepResult {
    bool aborted = false;
    std::uint8_t outcome = 0;
    bool operator==(const StepResult&) const = default;
};

}  // namespace ks1::career
