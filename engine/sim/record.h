#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/data/chars.h"
#include "engine/present/fb.h"

// Operations over tables of fixed-size character records: a record's name as text and the
// party box of the character-generation screen.
namespace engine::record {

// The records of a roster, one after another. A record that the bytes do not hold whole is cut
// at their end.
struct RecordTable {
    ByteView bytes;
    std::size_t record_size = chars::kRecordBytes;
    std::size_t count = 0;
};

// The name of record n: its bytes up to the first zero, at most 20, as ISO 8859-1 characters in
// UTF-8; empty when n is not a record of the table.
std::string name_text(const RecordTable& table, std::size_t n);

// What the party box needs of the character-generation screen, which the game component
// implements (its screen context).
class ChargenScreen {
public:
    virtual ~ChargenScreen() = default;
    virtual fb::Framebuffer& screen() = 0;
    // The roster's records.
    virtual RecordTable roster() const = 0;
    // Sets the two text-state words (the text colour and its copy) to 0.
    virtual void reset_text_state() = 0;
    // Where the next print starts, in screen pixels.
    virtual void set_print_position(std::uint16_t x, std::uint16_t y) = 0;
    // The screen's print routine: logs the text in the screen's list of printed texts and draws
    // it at the print position, advancing it.
    virtual void print(std::string_view text) = 0;
};

inline constexpr std::size_t kPartySlots = 5;

// Redraws the party box on page 0: clears it to colour 2 and prints the name of each member.
// A slot byte is 0 for an empty slot, else the member's record number plus one.
void draw_roster_names(ChargenScreen& screen, std::span<const std::uint8_t, kPartySlots> slots);

}  // namespace engine::record
