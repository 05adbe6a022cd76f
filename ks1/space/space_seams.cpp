/*
 * Gives the space stage its jump menu call, which succeeds without doing anything unless a menu is
 * installed, and a message box sized from the measured width of its lines.
 */
#include "ks1/space/space_seams.h"

#include <algorithm>

#include "ks1/space/space_game.h"
#include "ks1/space/space_text.h"

namespace ks1::jump_host {

JumpMenu& jump_menu_stand_in() {
    // One menu per thread: callers install theirs by assigning through the returned reference, and
    // other threads do not see it.
    thread_local JumpMenu menu;
    return menu;
}

engine::Result<void> run_jump_menu(SpaceGame& game) {
    if (const JumpMenu& menu = jump_menu_stand_in()) return menu(game);
    return {};
}

void draw_message_box(SpaceGame& game, const std::vector<engine::Bytes>& lines, std::uint16_t,
                      std::int16_t top) {
    // Saved because the mode is changed below and printing uses the same style; the last line puts
    // it back.
    const engine::ly::DrawStyle style = game.assets.style;
    std::int32_t widest = 0;
    for (const engine::Bytes& line : lines)
        widest = std::max(widest, state::space_text_width(game, line));
    const auto width = static_cast<std::int16_t>(widest + 16);
    const auto height = static_cast<std::int16_t>(10 * lines.size() + 7);
    // A width of 100 gives 8 + 70 = 78; three lines give a height of 37.
    const auto left = static_cast<std::int16_t>(8 + (240 - width) / 2);
    game.assets.style.mode = 0;
    state::space_fill_rect(game, top, left, height, width, 0);
    state::draw_rectangle(game, top, left, static_cast<std::int16_t>(top + height - 1),
                          static_cast<std::int16_t>(left + width - 1), 15);
    for (std::size_t i = 0; i < lines.size(); ++i)
        state::space_print_at(game, lines[i], static_cast<std::int16_t>(top + 5 + 10 * i),
                              static_cast<std::int16_t>(left + 8), 15);
    game.assets.style = style;
}

}  // namespace ks1::jump_host
