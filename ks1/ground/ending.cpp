/*
 * Plays the closing sequence of a won game: a picture with three messages beside it, then a code
 * derived from the tick counter, held until ESC. show_ending runs the steps in order and never
 * returns: it stops the program or throws GameEnded to its caller. The helpers set up the
 * data-segment window cells that the dialogue and print routines read, so set_text_window has to
 * run before any text. A missing picture or message is fatal, with the party dumped first.
 */
#include "ks1/ground/ending.h"

#include <string_view>

#include "engine/core/panic.h"
#include "engine/present/pic.h"
#include "engine/present/prim.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/dialogue/dialogue.h"
#include "ks1/ground/party.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/ground/walk/services.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"

namespace ks1::ending {

namespace {

constexpr std::uint8_t kPictureKind = 0;
// Bit 7 of a PC keyboard scan code is set when the key goes up.
constexpr std::uint8_t kReleaseBit = 0x80;
constexpr std::uint16_t kEsc = 0x1B;
constexpr std::uint16_t kPanelFlags = 0x00E5;  // byte per shown page

// Where the four tick digits stand among the fixed characters.
constexpr std::string_view kFixed =
    "KESTRION"
    "OVRELWON"
    "B5E1C9A7";
constexpr std::size_t kLowDigits = 8;
// A position in the finished code: 8 fixed characters, 2 digits and 8 more fixed ones come before
// it.
constexpr std::size_t kHighDigits = 18;

void set_ds_word(GroundGame& game, std::uint16_t at, std::uint32_t value) {
    state::poke_ds_word(game, at, value);
}

// The view window of the closing screen and the shown page's panel byte.
void set_view_window(GroundGame& game) {
    // The panel byte belongs to whichever page is shown at the time of the call.
    const auto page = static_cast<std::uint16_t>(state::peek_ds(game, state::kShownPage, 2));
    state::poke_ds_byte(game, static_cast<std::uint16_t>(kPanelFlags + page), 100);
    set_ds_word(game, walk::kViewTop, 54);
    set_ds_word(game, walk::kViewLeft, 0);
    set_ds_word(game, walk::kViewHeight, 146);
    set_ds_word(game, walk::kViewWidth, 40);
}

void set_text_window(GroundGame& game) {
    // A width of 192 gives the dialogue code 32 characters a line, starting at row 57.
    set_ds_word(game, 0x6E0A, 2);
    set_ds_word(game, dialogue::kWindowTop, 57);
    set_ds_word(game, dialogue::kWindowLeft, 0);
    set_ds_word(game, dialogue::kWindowWidth, 192);
    set_ds_word(game, 0x6E06, 141);
    set_ds_word(game, 0x6E04, 15);
    set_view_window(game);
}

[[noreturn]] void fail(GroundGame& game, const std::string& text) {
    state::dump_party(game);
    engine::fatal(3, "ground: " + text);
}

// Step one: the key that led here is let go first, so that it does not pass the first screen.
// Only cursor keys clear the key byte on release, so a release or the poll limit also ends it.
void wait_for_release(GroundGame& game) {
    // With the pointer shown there is no wait at all.
    if (state::peek_ds(game, offices::kPointerShown, 1) != 0) return;
    for (std::uint32_t polls = 0; polls < kReleasePolls; ++polls) {
        if (state::peek_ds(game, state::kKeyByte, 1) == 0) return;
        if ((state::peek_ds(game, state::kRawKey, 1) & kReleaseBit) != 0) return;
        state::poll_input(game);
    }
}

engine::bin::Pic closing_picture(GroundGame& game) {
    const std::optional<Bytes> file = state::read_game_file(game, "A2.PIC");
    if (!file) fail(game, "ending: missing A2.PIC");
    auto pic = engine::bin::unpack_pic(*file);
    if (!pic) fail(game, "ending: A2.PIC: " + pic.error().to_text());
    return std::move(*pic);
}

// Shows a message in the large text box, then reads a key before returning, so the next screen is
// not drawn until get_key comes back. A failed message ends the program.
void say(GroundGame& game, std::uint16_t message) {
    if (const auto shown = dialogue::say_message(game, static_cast<std::int16_t>(message), false);
        !shown)
        fail(game, shown.error());
    state::get_key(game);
}

void print(GroundGame& game, std::string_view text, bool reset, std::uint8_t colour) {
    shop_menu::print_wrapped(
        game, engine::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        reset, colour);
}

// Moves the shared line counter down one line (8 rows in the dialogue code) without printing.
void next_line(GroundGame& game) {
    const auto line = state::peek_ds(game, dialogue::kLineCount, 1);
    state::poke_ds_byte(game, dialogue::kLineCount, line + 1);
}

}  // namespace

// Only the low 16 bits of the tick matter, so codes repeat every 65536 ticks. Tick 1234h puts "34"
// at position 8 and "12" at position 18.
std::string winning_code(std::uint32_t tick) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string code(kFixed);
    // The braces make a string of two characters; parentheses would read the pair as a count and a
    // fill character.
    const std::string low{kHex[(tick >> 4) & 15], kHex[tick & 15]};
    const std::string high{kHex[(tick >> 12) & 15], kHex[(tick >> 8) & 15]};
    // The later pair goes in first, while the text is still two characters short, hence the 2
    // taken off.
    code.insert(kHighDigits - 2, high);
    code.insert(kLowDigits, low);
    return code;
}

void show_ending(GroundGame& game, std::uint16_t first, std::uint16_t second, std::uint16_t third) {
    wait_for_release(game);
    // Headless mode is kept because the exit below tests for it.
    if (game.mode != kModeHeadless) game.mode = kPictureKind;
    offices::cursor_hide(game);

    set_text_window(game);
    render::dismiss_message(game, true);
    menu::draw_ground_ly_item(game, 1, 54, 0);
    // Repeated after the redraw so that the closing values stand whatever those calls left in the
    // cells.
    set_view_window(game);

    // Unpacked before painting starts, so a bad file ends the program with no painter open.
    const engine::bin::Pic pic = closing_picture(game);
    {
        paint::Painter p = paint::begin(game, 2);
        engine::prim::fill_rect(game.screen, p.draw_mode, p.page, 55, 192, 146, 128, 7, p.pen.mode);
        paint::draw_picture(p, "A2.PIC", 0, 60, 200, 0, 0, pic.height, pic.width * 8, false, 0);
        paint::commit(p);
    }
    offices::track_pointer(game);

    say(game, first);
    // The tick is taken after the key that ends the first message, so the code depends on when the
    // player pressed it, though it is shown only after the third.
    const std::string code = winning_code(state::get_ticks(game));
    say(game, second);
    say(game, third);

    render::select_page(game, true);
    menu::draw_ground_ly_item(game, 1, 54, 0);
    print(game, "Here is your special winning code number!:", true, 6);
    next_line(game);
    print(game, code, false, 4);
    next_line(game);
    print(game, "Record it and press ESC to return to DOS", false, 6);

    while (state::get_key(game) != kEsc) {
    }
    // Comes before the dump below, which therefore shows the party after this reset.
    party::reset_for_launch(game);

    // Headless, recorded and continuation runs end the process here with status 1; an ordinary
    // game marks itself ended and unwinds through the exception.
    if (game.mode == kModeHeadless || game.recording || game.continuation) {
        state::dump_party(game);
        engine::fatal(1, "ground: the game is won");
    }
    game.game_ended = true;
    throw walk::GameEnded{};
}

}  // namespace ks1::ending
