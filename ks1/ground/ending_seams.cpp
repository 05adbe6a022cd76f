/*
 * Prints text wrapped at spaces into the dialogue window and keeps its line count in the data
 * segment, so that a call without a reset carries on below the text of the call before.
 */
#include "ks1/ground/ending_seams.h"

#include "ks1/ground/dialogue/dialogue.h"
#include "ks1/ground/menus/text.h"
#include "ks1/ground/state/state_memory.h"

namespace ks1::shop_menu {

namespace {

constexpr std::int32_t kCharWidth = 6;
constexpr std::int32_t kLineHeight = 8;

}  // namespace

void print_wrapped(GroundGame& game, engine::ByteView text, bool reset, std::uint8_t colour) {
    if (reset) state::poke_ds_byte(game, dialogue::kLineCount, 0);
    const std::int32_t per_line =
        static_cast<std::int16_t>(state::peek_ds(game, dialogue::kWindowWidth, 2)) / kCharWidth;
    if (per_line <= 0) return;
    const auto flags = static_cast<std::uint8_t>(state::peek_ds(game, menu::kTextFlags, 1));
    state::poke_ds_byte(game, menu::kTextFlags, flags | 1u);
    const auto top = static_cast<std::int16_t>(state::peek_ds(game, dialogue::kWindowTop, 2));
    const auto left = static_cast<std::int16_t>(state::peek_ds(game, dialogue::kWindowLeft, 2));
    engine::ByteView rest = text;
    for (;;) {
        // A rest exactly as long as the line is still split: in a window 60 pixels wide per_line
        // is 10, so a rest of 9 is printed whole and one of 10 breaks at its last space among
        // indexes 1 to 9.
        const bool last = rest.size() < static_cast<std::size_t>(per_line);
        std::size_t length = rest.size();
        if (!last) {
            length = 0;
            for (std::size_t i = 1; i < static_cast<std::size_t>(per_line); ++i)
                if (rest[i] == ' ') length = i;
        }
        const auto line = static_cast<std::uint8_t>(state::peek_ds(game, dialogue::kLineCount, 1));
        menu::set_text_colour(game, colour);
        menu::print_at(game, rest.first(length), top + kLineHeight * line, left);
        state::poke_ds_byte(game, dialogue::kLineCount, line + 1u);
        if (last) break;
        // Skips one byte past the printed part, so each pass shortens the rest and the loop ends.
        rest = rest.subspan(length + 1);
    }
    state::poke_ds_byte(game, menu::kTextFlags, state::peek_ds(game, menu::kTextFlags, 1) & 0xFEu);
}

}  // namespace ks1::shop_menu
