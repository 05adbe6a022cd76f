/*
 * Wraps a visit to a starport building: it reads the door event, sets up the portrait, view words
 * and in-building byte, runs the office or shop for that event, then puts the ground screen's
 * menu, member panel and mode back. Events 11 and 19 take their own branches without the building
 * menu, and those between go through run_building. The steps share state through data-segment
 * cells, so the in-building byte has to bracket the building's own routine.
 */
#include "ks1/starport/buildings.h"

#include <string_view>

#include "ks1/display/pages.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/pictures.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/offices.h"
#include "ks1/starport/stores.h"

namespace ks1::starport {

namespace {

constexpr std::uint16_t kPageDrawn = 0x00E5;  // byte per page: 100 for the page being drawn
constexpr std::uint16_t kViewWords[] = {0x717C, 0x7164, 0x7170, 0x7166};
constexpr std::uint16_t kInside[] = {54, 0, 146, 40};
constexpr std::uint16_t kOutside[] = {54, 0, 112, 24};
constexpr std::uint16_t kLibraryBase = 0x5E1E;
constexpr std::uint16_t kWorldTech = 0x5E1B;
constexpr std::uint16_t kWorldLaw = 0x5E1A;
constexpr std::uint8_t kGroundScreen = 3;
constexpr std::string_view kRefusal =
    "\"You are not permitted to enter this official imperial base. Please leave.\"";

std::uint8_t byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
}

void set_view_words(GroundGame& game, const std::uint16_t (&values)[4]) {
    for (std::size_t i = 0; i < 4; ++i) state::poke_ds_word(game, kViewWords[i], values[i]);
}

// Copies the menu block (rows 141..199, x 192..319) from the shown page to the hidden one as the
// draw routine "present_menu", the drawn pointer taken off first.
void present_menu_block(GroundGame& game) {
    state::enter_draw(game, "present_menu");
    offices::restore_under_pointer(game);
    // Columns count in units of 8 pixels: 24 is x 192 and 16 of them end at x 319, while 59 rows
    // from 141 end at 199.
    render::copy_rect(game, render::shown_cell(game), 141, 24, 59, 16, render::hidden_cell(game),
                      141, 24);
    state::capture_frame(game, "present_menu");
}

void run_building(GroundGame& game, std::uint8_t e) {
    switch (e) {
        case 12:
            state::casino(game);
            break;
        case 13: {
            // The world's byte shifts both arguments together, so a value of 2 passes 31 and 35
            // and their distance stays 4.
            const std::uint16_t b = byte(game, kLibraryBase);
            offices::information_office(game, static_cast<std::uint16_t>(29 + b),
                                        static_cast<std::uint16_t>(33 + b));
            break;
        }
        case 14:
            offices::aide_society(game);
            break;
        case 15:
            offices::doctor(game);
            break;
        case 16:
            stores::weapons_store(game, byte(game, kWorldTech), byte(game, kWorldLaw));
            break;
        case 17:
            stores::armour_shop(game, byte(game, kWorldTech));
            break;
        // Only event 18 arrives here, because enter_building handles 11 and 19 itself and passes
        // on nothing outside 12..18.
        default:
            stores::general_store(game);
            break;
    }
}

}  // namespace

bool enter_building(GroundGame& game) {
    const std::uint8_t e = byte(game, kDoorEvent);
    // Tested before any cell or the mode is touched, so a rejected event leaves the game as it
    // was.
    if (e < 11 || e > 19) return false;
    if (game.mode != kModeHeadless) game.mode = 0;
    menu::draw_ground_ly_item(game, 1, 54, 0);
    // Portraits are words and backgrounds are bytes, hence the different steps: event 12 reads
    // 0x00AA + 24 = 0x00C2 and 0x5DFB + 12 = 0x5E07.
    render::shop_portrait(
        game, static_cast<std::uint16_t>(state::peek_ds(game, kShopPortraits + 2u * e, 2)),
        byte(game, static_cast<std::uint16_t>(kShopBackgrounds + e)));
    const auto page = static_cast<std::uint16_t>(state::peek_ds(game, state::kShownPage, 2));
    state::poke_ds_byte(game, static_cast<std::uint16_t>(kPageDrawn + page), 100);
    set_view_words(game, kInside);
    offices::track_pointer(game);
    // A button still held on entry has to come up, and the key byte is cleared after that, so
    // earlier input is not left for the building's own prompts.
    if (state::peek_ds(game, offices::kMousePresent, 2) != 0) {
        while (game.host->pointer().buttons != 0) state::poll_input(game);
        state::poke_ds_byte(game, state::kKeyByte, 0);
    }
    state::poke_ds_byte(game, render::kInBuilding, 1);
    if (e == 11) {
        offices::vehicle_office(game);
    } else if (e == 19) {
        const auto text = reinterpret_cast<const std::uint8_t*>(kRefusal.data());
        render::show_text_in_box(game, ByteView(text, kRefusal.size()));
        offices::wait_for_key(game);
    } else {
        render::draw_menu(game, {kBuildingMenu, kDataSegment});
        present_menu_block(game);
        render::front_buffer(game);
        run_building(game, e);
        // Set only after a run_building visit; the vehicle office and the refusal leave this word
        // alone.
        state::poke_ds_word(game, kViewReset, 0xFFFF);
    }
    state::poke_ds_byte(game, render::kInBuilding, 0);
    render::back_buffer(game);
    render::draw_menu(game, {render::kMainMenu, kDataSegment});
    present_menu_block(game);
    state::clear_key_byte_for_wait(game);
    render::redraw_member_panel(game, true, true);
    set_view_words(game, kOutside);
    render::dismiss_message(game, true);
    if (game.mode != kModeHeadless) game.mode = kGroundScreen;
    return true;
}

}  // namespace ks1::starport
