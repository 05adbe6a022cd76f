/*
 * Draws the drive panel and decides when the stage's own panels appear at all. fuel_step works out
 * its texts once, then paints them on one page or on both, going through space_clear_block and the
 * text log so that old text is forgotten along with its pixels. Page selection changes shared
 * words and the drawing style, so both are saved first and restored last.
 */
#include "ks1/space/fuel_panel.h"

#include <string>

#include <fmt/format.h>

#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "ks1/space/jump_host.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_text.h"
#include "ks1/space/system_objects.h"

namespace ks1::state {
namespace {

constexpr std::uint16_t kPageWords[4] = {0x49EE, 0x2A15, 0x2792, 0x2794};
constexpr std::uint8_t kClip = 0;

engine::Bytes bytes_of(std::string_view s) {
    return engine::Bytes(s.begin(), s.end());
}

std::string_view fuel_message(const SpaceGame& game) {
    const auto at = static_cast<std::int16_t>(space_peek_word(game, kCurrentObject));
    // The object tables are read only for a real index; in free flight the value is -1 and the
    // drifting text applies.
    if (at >= 0) {
        const auto r = static_cast<std::uint16_t>(at);
        if (space_word_element(game, kObjectDock, r) != 0 ||
            space_word_element(game, kObjectType, r) == 4)
            return "Out of fuel: the engines are off.";
    }
    return "Out of fuel: the engines are off. The ship drifts.";
}

}  // namespace

bool space_panels_drawn(const SpaceGame& game) {
    return game.ui_mode && !game.observer && !(game.host && game.host->agent_driven());
}

void space_clear_block(SpaceGame& game, std::int16_t row, std::int16_t column, std::int16_t rows,
                       std::int16_t columns, std::uint8_t colour) {
    const std::uint32_t page = space_draw_page(game);
    const std::uint8_t mode = game.assets.style.mode;
    // Drawing in XOR mode changes the log's block by XOR as well, so the log and the pixels stay
    // in step.
    if (mode == engine::prim::kXor)
        engine::textlog::xor_rect(game.assets.fb, page, row, column, rows, columns, colour, true);
    else
        engine::textlog::erase_rect(game.assets.fb, false, page, row, column, rows, columns);
    for (std::int32_t y = row; y < row + rows; ++y)
        engine::prim::draw_line(game.assets.fb.view(), kClip, page, y, column, y,
                                column + columns - 1, colour, mode);
}

void fuel_step(SpaceGame& game, bool both_pages) {
    if (!space_panels_drawn(game)) return;
    std::uint16_t saved[4];
    for (int i = 0; i < 4; ++i) saved[i] = space_peek_word(game, kPageWords[i]);
    const engine::ly::DrawStyle style = game.assets.style;

    const auto thrust = static_cast<std::int16_t>(space_peek_word(game, kThrust));
    const std::uint8_t fuel = party_byte(game, kFuelByte);
    const engine::Bytes value = bytes_of(fmt::format("{}", thrust));
    const std::uint8_t value_colour = thrust > 0 ? 9 : thrust < 0 ? 2 : 0;
    // Centres the value in the 21 pixel wide field that starts at column 293.
    const auto value_column =
        static_cast<std::int16_t>(293 + (21 - space_text_width(game, value)) / 2);
    const auto hundreds = static_cast<std::uint16_t>(fuel * 100);
    // Rounds up, so 0% appears only with an empty tank: 1 unit gives 100 / 124, shown as 1%, and
    // 124 units give 100%. The largest byte gives 25500, which fits 16 bits.
    const auto percent = static_cast<std::uint16_t>(hundreds / 124 + (hundreds % 124 != 0));
    const engine::Bytes percentage = bytes_of(fmt::format("{}%", percent));
    std::vector<engine::Bytes> lines;
    if (fuel == 0) lines = jump_host::wrap_text(game, bytes_of(fuel_message(game)), 143);

    // The shown page comes first and the hidden one second; with a single pass the current page
    // selection is left as it is.
    for (int pass = 0; pass < (both_pages ? 2 : 1); ++pass) {
        if (both_pages) {
            if (pass == 0)
                select_draw_page(game);
            else
                back_buffer(game);
        }
        const std::uint32_t page = space_draw_page(game);
        space_clear_block(game, 158, 293, 19, 21, 7);
        space_print_at(game, value, 163, value_column, value_colour);
        engine::prim::fill_rect(game.assets.fb, kClip, page, 175, 76, 7, 51, 6, 0);
        space_print_at(game, percentage, 175, 78, 0);
        // The message area is cleared even when there is fuel, which removes an earlier warning
        // after refuelling. Its 21 rows hold two lines, at rows 177 and 186.
        engine::textlog::erase_rect(game.assets.fb, false, page, 175, 135, 21, 151);
        for (std::int32_t y = 175; y <= 195; ++y)
            engine::prim::draw_line(game.assets.fb.view(), kClip, page, y, 135, y, 285, 6, 0);
        for (std::size_t i = 0; i < lines.size(); ++i)
            space_print_at(game, lines[i], static_cast<std::int16_t>(177 + 9 * i), 139, 15);
        if (fuel == 0) {
            space_fill_rect(game, 183, 4, 5, 124, 0);
            space_fill_rect(game, 183, 3, 5, 1, 8);
        }
    }
    // Selecting pages above altered these words; callers go on drawing where they were.
    for (int i = 0; i < 4; ++i) space_poke_word(game, kPageWords[i], saved[i]);
    game.assets.style = style;
}

}  // namespace ks1::state
