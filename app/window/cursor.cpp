/*
 * Shows the system cursor that suits what the pointer is over in the Viewport. The panel code
 * gives a shape number, which picks from a table of six SDL cursors; four come from the platform
 * and two are drawn here from text rows. The table is built on the first call that needs a shape
 * and is never freed or rebuilt, so SDL's video side must be running by then: a cursor that fails
 * to be created stays missing.
 */
#include "app/window/cursor.h"

#include <SDL.h>

#include <array>
#include <string_view>

#include "app/panels/viewport.h"
#include "app/window/host.h"

namespace app::window {

namespace {

// A 16 x 16 two-colour cursor from rows of '#' (black), '.' (white) and ' ' (clear).
SDL_Cursor* drawn_cursor(const std::array<const char*, 16>& rows, int hot_x, int hot_y) {
    std::array<Uint8, 32> data{}, mask{};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::string_view row = rows[static_cast<std::size_t>(y)];
            const char c =
                static_cast<std::size_t>(x) < row.size() ? row[static_cast<std::size_t>(x)] : ' ';
            // A row takes two bytes with its leftmost pixel in the high bit: x = 10, y = 3 is bit
            // 0x20 of byte 7.
            const auto at = static_cast<std::size_t>(y * 2 + x / 8);
            const auto bit = static_cast<Uint8>(0x80 >> (x % 8));
            // SDL draws mask and data both set as black, mask alone as white and neither as clear.
            if (c != ' ') mask[at] |= bit;
            if (c == '#') data[at] |= bit;
        }
    return SDL_CreateCursor(data.data(), mask.data(), 16, 16, hot_x, hot_y);
}

// The six shapes, made once; a shape the platform refuses stays null.
const std::array<SDL_Cursor*, 6>& cursors() {
    static const std::array<SDL_Cursor*, 6> made = [] {
        std::array<SDL_Cursor*, 6> c{};
        c[0] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
        c[1] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
        c[2] = drawn_cursor(
            {"  ######        ", " ##....##       ", "##..##..##      ", "##.####.##      ",
             "  ####..##      ", "    ##..##      ", "   ##..##       ", "   ##..##       ",
             "   ######       ", "   ##..##       ", "   ######       ", "                ",
             "                ", "                ", "                ", "                "},
            4, 8);
        c[3] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
        c[4] = drawn_cursor(
            {"    ## ## ##    ", "   #..#..#..##  ", "   #..#..#..#.# ", " ## #.......#.# ",
             "#..##........# ", "#...#........#  ", " #...........#  ", "  #..........#  ",
             "   #........#   ", "    #......#    ", "    ########    ", "                ",
             "                ", "                ", "                ", "                "},
            7, 6);
        c[5] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        return c;
    }();
    return made;
}

}  // namespace

void show_viewport_cursor(WindowApp& app) {
    if (app.faithful || !app.ui_scene) return;
    const std::uint8_t shape = panels::viewport_cursor(*app.ui_scene, app.ui_state.view);
    // The remainder keeps any shape inside the table, and a null entry leaves the current cursor
    // showing.
    if (SDL_Cursor* c = cursors()[shape % 6]) SDL_SetCursor(c);
}

}  // namespace app::window
