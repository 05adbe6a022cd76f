/*
 * Turns fixed-size character records into display names and repaints the party box with them.
 * draw_roster_names clears the box, fetches the table from the screen and passes name_text the
 * record index for each filled slot. The text state is reset once before the loop, while the print
 * position is set anew for each name.
 */
#include "engine/sim/record.h"

#include <algorithm>

#include "engine/core/latin1.h"
#include "engine/present/prim.h"
#include "engine/present/textlog.h"

namespace engine::record {

namespace {

constexpr std::size_t kNameBytes = 20;

// The party box on page 0.
constexpr std::int32_t kBoxX = 208;
constexpr std::int32_t kBoxRow = 120;
constexpr std::int32_t kBoxWidth = 85;
constexpr std::int32_t kBoxRows = 47;
constexpr std::uint8_t kBoxColour = 2;
constexpr std::uint16_t kNameX = 210;
constexpr std::uint16_t kFirstNameY = 124;
constexpr std::uint16_t kNameSpacing = 8;

}  // namespace

std::string name_text(const RecordTable& table, std::size_t n) {
    const std::size_t size = table.bytes.size();
    // Dividing instead of multiplying keeps a huge n from overflowing. An n equal to the quotient
    // passes, so a record cut short at the end is still read: with 520 bytes and 256-byte records,
    // n = 2 starts at 512 and has 8 bytes.
    if (n >= table.count || table.record_size == 0 || n > size / table.record_size) return {};
    const std::size_t start = n * table.record_size;  // at most `size`
    const auto record =
        table.bytes.subspan(start, std::min({table.record_size, kNameBytes, size - start}));
    const auto zero = std::find(record.begin(), record.end(), std::uint8_t{0});
    return latin1::to_utf8(ByteView(record.begin(), zero));
}

void draw_roster_names(ChargenScreen& screen, std::span<const std::uint8_t, kPartySlots> slots) {
    fb::Framebuffer& fb = screen.screen();
    textlog::erase_rect(fb, false, 0, kBoxRow, kBoxX, kBoxRows, kBoxWidth);
    for (std::int32_t row = kBoxRow; row < kBoxRow + kBoxRows; ++row)
        prim::draw_line(fb.view(), 0, 0, row, kBoxX, row, kBoxX + kBoxWidth - 1, kBoxColour,
                        prim::kReplace);
    screen.reset_text_state();
    const RecordTable roster = screen.roster();
    for (std::size_t k = 0; k < kPartySlots; ++k) {
        if (slots[k] == 0) continue;
        // The row follows the slot number, so an empty slot leaves a gap: slot 2 prints at y = 140
        // whatever precedes it.
        screen.set_print_position(kNameX,
                                  static_cast<std::uint16_t>(kFirstNameY + kNameSpacing * k));
        screen.print(name_text(roster, slots[k] - 1u));
    }
}

}  // namespace engine::record
