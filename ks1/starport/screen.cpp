/*
 * Draws the starport screen and runs its command loop over 18 positions: five rows of three, the
 * first of each being the label column, plus positions 15 to 17, which share the last row.
 * Entering or resuming draws the screen and hands over to starport_menu, which moves the cursor
 * until Enter or a button key makes run_service start a service. The cursor rectangle lives in
 * data-segment cells, so resuming can find its place again. A per-thread request links the loop to
 * shop_key: run_service arms it, a click on an enabled button or Leave raises it, and the loop
 * takes its next target from it.
 */
#include "ks1/starport/screen.h"

#include <cstdio>
#include <string>

#include "engine/io/host_notes.h"
#include "engine/present/prim.h"
#include "ks1/display/menu.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/bank.h"
#include "ks1/starport/cargo.h"
#include "ks1/starport/offices.h"
#include "ks1/starport/services.h"
#include "ks1/starport/shipyard.h"
#include "ks1/starport/supplies.h"

namespace ks1::starport {

namespace {

constexpr std::int16_t kRowsTop = 104;
constexpr std::int16_t kRowStep = 18;
// Equals the top of row 4 (104 + 4 * 18 = 176), so positions 15 to 17 lie level with 13 and 14.
constexpr std::int16_t kBottomTop = 176;
constexpr std::uint8_t kCursorColour = 6;
constexpr std::uint8_t kUnselected = 8;
// Two full laps of the 18 positions at a step of one; the cap also ends a search whose step is
// still 0.
constexpr int kSearchSteps = 36;
// Button keys are 200 plus the position, so 201 to 217 name positions 1 to 17.
constexpr std::uint16_t kFirstButtonKey = 201;
constexpr std::uint16_t kLastButtonKey = 217;
constexpr std::uint16_t kKeyUp = 1, kKeyDown = 2, kKeyLeft = 3, kKeyRight = 4;
constexpr std::uint16_t kKeyEnter = 13, kKeyEsc = 27;
constexpr std::uint16_t kClickEvent = 16;
constexpr std::uint16_t kRawKey = 0x6FEA;
constexpr std::uint8_t kTitleColour = 2;
constexpr std::uint8_t kTitleShadow = 8;
constexpr std::uint8_t kLeaveColour = 7;
constexpr std::size_t kGreetingBytes = 150;

thread_local ReturnRequest request;

std::int16_t word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::peek_ds(game, at, 2));
}

std::uint8_t byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
}

std::uint8_t services_mask(const GroundGame& game, std::uint8_t port_class) {
    return byte(game, static_cast<std::uint16_t>(kServiceMasks + port_class));
}

// The mask bit of position p's row (row 4 for the bottom buttons).
unsigned row_bit(std::uint16_t p) {
    // Positions 15 to 17 need the special case because 15 / 3 is 5, while these buttons share bit
    // 4 with 13 and 14.
    return p >= 15 ? 4u : p / 3u;
}

bool enabled(std::uint8_t mask, std::uint16_t p) {
    return (mask >> row_bit(p) & 1u) != 0;
}

// The range check matters because callers work out the bit from cursor cells, and shifting by a
// negative count is undefined.
bool bit_of(std::uint8_t mask, std::int32_t bit) {
    return bit >= 0 && bit < 8 && (mask >> bit & 1) != 0;
}

// These four cells are the only record of where the cursor stands; they must be set before
// anything outlines or searches from the current frame.
void set_frame(GroundGame& game, const Frame& f) {
    state::poke_ds_word(game, kCursorLeft, static_cast<std::uint16_t>(f.left));
    state::poke_ds_word(game, kCursorRight, static_cast<std::uint16_t>(f.right));
    state::poke_ds_word(game, kCursorTop, static_cast<std::uint16_t>(f.top));
    state::poke_ds_word(game, kCursorBottom, static_cast<std::uint16_t>(f.bottom));
}

Frame current_frame(const GroundGame& game) {
    return {word(game, kCursorLeft), word(game, kCursorRight), word(game, kCursorTop),
            word(game, kCursorBottom)};
}

// Frame lists left, right, top, bottom, but draw_frame takes top, left, bottom, right, so the
// arguments are reordered here.
void outline(paint::Painter& p, const Frame& f, std::uint8_t colour) {
    engine::prim::draw_frame(p.machine.screen, p.draw_mode, p.page, f.top, f.left, f.bottom,
                             f.right, colour, p.pen.mode);
}

void draw_cursor(GroundGame& game, std::uint8_t colour) {
    paint::Painter p = paint::begin(game, 1);
    outline(p, current_frame(game), colour);
    paint::commit(p);
}

state::FarPtr far_at(const GroundGame& game, std::uint16_t at) {
    return state::peek_far_ptr(game, at);
}

// Stops at the first NUL, which is not copied, or after limit bytes when no NUL turns up.
Bytes c_text(const GroundGame& game, state::FarPtr at, std::size_t limit) {
    Bytes out;
    for (std::size_t i = 0; i < limit; ++i) {
        const auto c =
            static_cast<std::uint8_t>(state::peek_far(game, at, static_cast<std::uint32_t>(i), 1));
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

void print_far(paint::Painter& p, std::uint16_t cell, std::int32_t row, std::int32_t x) {
    p.text.row = row;
    p.text.x = x;
    render::draw_far_string(p, cell);
}

void title_style(paint::Painter& p) {
    paint::set_text_colour(p, kTitleColour);
    p.text.shadow = 1;
    p.text.shadow_colour = kTitleShadow;
}

void plain_style(paint::Painter& p) {
    paint::set_text_colour(p, 0);
    p.text.shadow = 0;
}

// Runs one service with the request at (1, 0); whatever way the call ends, a request it left
// for a loop that will not take it back is cleared.
ReturnRequest run_service(GroundGame& game, const Services& services, std::uint16_t p) {
    // If the service throws, done is still false and the destructor resets the request during
    // unwinding. On a normal return the guard does nothing, so the result can still be read.
    struct Guard {
        bool done = false;
        ~Guard() {
            if (!done) request = {};
        }
    } guard;
    request = {1, 0};
    // Label positions hold an empty function, and calling one would throw, so they are skipped and
    // the request comes back as {1, 0}.
    if (p < services.run.size() && services.run[p]) services.run[p](game);
    guard.done = true;
    // Copied before the state is cleared: the caller needs to see a 2, but a 2 left behind would
    // make the next shop_key return Esc without waiting.
    const ReturnRequest taken = request;
    request.state = 0;
    return taken;
}

void write_window(GroundGame& game) {
    shop_menu::set_text_window(game, shop_menu::kStarportWindow);
}

std::uint8_t random_greeting(GroundGame& game) {
    return static_cast<std::uint8_t>(state::random(game, 10) / 5);
}

void show_screen(GroundGame& game, std::uint8_t greeting) {
    render::back_buffer(game);
    draw_starport_screen(game, greeting);
    render::front_buffer(game);
    write_window(game);
}

// The headless mode must survive, since the title drawing and shop_key both test for it later.
void leave_mode_zero(GroundGame& game) {
    if (game.mode != kModeHeadless) game.mode = 0;
}

}  // namespace

ReturnRequest& return_request() {
    return request;
}

Frame button_frame(const GroundGame& game, std::uint16_t p) {
    const auto edge = [&](unsigned c) {
        return word(game, static_cast<std::uint16_t>(kButtonEdges + 2 * c));
    };
    if (p <= 14) {
        const auto top = static_cast<std::int16_t>(kRowsTop + kRowStep * (p / 3));
        return {edge(p % 3u), edge(p % 3u + 1), top, static_cast<std::int16_t>(top + kRowStep)};
    }
    // The bottom buttons continue the edge table after the grid columns: position 15 spans edges 3
    // to 4 and position 17 spans edges 5 to 6.
    return {edge(p - 12u), edge(p - 11u), kBottomTop,
            static_cast<std::int16_t>(kBottomTop + kRowStep)};
}

// Built once, on the first call. Positions 0, 3, 6, 9 and 12 stay empty because they are the label
// column.
const Services& starport_services() {
    static const Services services = [] {
        Services s;
        s.run[1] = services::info_service;
        s.run[2] = [](GroundGame& g) { services::save_restore_service(g, 0); };
        s.run[4] = services::bank;
        s.run[5] = services::pensions;
        s.run[7] = services::recruit;
        s.run[8] = [](GroundGame& g) {
            // A false result means another round, so the service is entered again until it reports
            // true.
            while (!services::training(g)) {
            }
        };
        s.run[10] = cargo::buy_cargo;
        s.run[11] = cargo::sell_cargo;
        s.run[13] = shipyard::refuel;
        s.run[14] = shipyard::repair;
        s.run[15] = shipyard::sell_weapon;
        s.run[16] = shipyard::buy_weapon;
        s.run[17] = [](GroundGame& g) {
            // A failure is reported to the host and goes no further, so the menu loop carries on.
            if (const std::optional<std::string> error = supplies::ship_supplies(g))
                engine::report_fault(g.host.get(), "starport supplies: " + *error);
        };
        return s;
    }();
    return services;
}

void enter_starport(GroundGame& game) {
    request = {};
    leave_mode_zero(game);
    // Set before the screen is drawn, because drawing outlines whatever frame the cells hold.
    set_frame(game, {67, 112, kRowsTop, kRowsTop + kRowStep});
    const state::FarPtr profile = far_at(game, kWorldProfile);
    state::poke_ds_byte(game, kStarportClass, state::peek_far(game, profile, 0, 1));
    const std::uint32_t system = state::party_peek_byte(game, 6);
    const std::uint32_t planet = state::party_peek_byte(game, 7);
    // Each system takes two index values, the odd one for a nonzero planet: system 5 with planet 3
    // gives 11, with planet 0 gives 10.
    state::poke_ds_word(game, kStarportIndex, 2 * system + (planet != 0 ? 1 : 0));
    show_screen(game, random_greeting(game));
    save::autosave(game, 1);
    starport_menu(game, byte(game, kPortClass), 1);
}

void resume_starport(GroundGame& game) {
    request = {};
    leave_mode_zero(game);
    // Position 1 is the fallback when the saved left and top edges match no button frame.
    std::uint16_t start = 1;
    const std::int16_t left = word(game, kCursorLeft);
    const std::int16_t top = word(game, kCursorTop);
    for (std::uint16_t p = 0; p < kPositions; ++p) {
        const Frame f = button_frame(game, p);
        if (f.left == left && f.top == top) {
            start = p;
            break;
        }
    }
    show_screen(game, 0);
    starport_menu(game, byte(game, kPortClass), start);
}

void restore_starport_screen(GroundGame& game) {
    show_screen(game, random_greeting(game));
}

void draw_starport_screen(GroundGame& game, std::uint8_t greeting) {
    state::enter_draw(game, "draw_starport_screen");
    const std::uint8_t mask = services_mask(game, byte(game, kPortClass));
    {
        paint::Painter p = paint::begin(game, 1);
        paint::draw_layout_item(p, "STPT", 0, 0, 0);
        paint::draw_layout_item(p, "STPT", 18, 21, 26);
        paint::draw_layout_item(p, "STPT", 10u + byte(game, kPictureChoice), 23, 82);
        // Each far pointer takes 4 bytes, so name index 3 reads the pointer 12 bytes into the
        // table.
        const auto name_cell =
            static_cast<std::uint16_t>(kWorldNames + 4 * byte(game, kWorldNameIndex));
        Bytes title = c_text(game, far_at(game, name_cell), 0x10000);
        for (std::uint8_t& c : title)
            if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
        for (const char c : std::string_view(" STARPORT"))
            title.push_back(static_cast<std::uint8_t>(c));
        title_style(p);
        p.text.row = 8;
        p.text.x = 26;
        paint::print_text(p, title);
        // At 6 pixels a character from x 26, the title may hold 15 characters (116) but not 16
        // (122). The suffix takes 9 of them, so Leave is drawn for names of up to 6 letters.
        if (game.mode != kModeHeadless && 6 * title.size() + 26 <= 118) {
            paint::fill(p, 11, 121, 12, 34, kLeaveColour);
            plain_style(p);
            p.text.row = 13;
            p.text.x = 125;
            paint::print_text(p, std::string_view("Leave"));
            title_style(p);
        }
        for (std::int32_t r = 0; r < 5; ++r)
            print_far(p, static_cast<std::uint16_t>(kRowLabels + 4 * r), 109 + 18 * r, 15);
        plain_style(p);
        for (std::int32_t r = 0; r < 5; ++r) {
            if (!bit_of(mask, r)) continue;
            for (std::int32_t h = 0; h < 2; ++h) {
                // Each button has two 4-byte pointers, so a row takes 16 bytes: row 2 with h 1
                // reads offset 40, the label of position 8.
                const auto first = static_cast<std::uint16_t>(kButtonLabels + 16 * r + 8 * h);
                const auto second = static_cast<std::uint16_t>(first + 4);
                const state::FarPtr two = far_at(game, second);
                // A null second pointer marks a one-line label, which is printed midway between
                // the two line heights.
                if (two.offset != 0 || two.segment != 0) {
                    print_far(p, first, 106 + 18 * r, 69 + 45 * h);
                    print_far(p, second, 113 + 18 * r, 69 + 45 * h);
                } else {
                    print_far(p, first, 109 + 18 * r, 69 + 45 * h);
                }
            }
            // Only row 4 goes on to the bottom buttons, and a clear bit 4 has already skipped this
            // point, so they appear together with 13 and 14.
            if (r != 4) continue;
            for (std::int32_t i = 0; i < 3; ++i) {
                const auto one = static_cast<std::uint16_t>(kBottomLabels + 8 * i);
                print_far(p, one, 178, 156 + 53 * i);
                print_far(p, static_cast<std::uint16_t>(one + 4), 185, 156 + 53 * i);
            }
        }
        paint::commit(p);
    }
    {
        paint::Painter p = paint::begin(game, 1);
        const Bytes text =
            c_text(game,
                   {static_cast<std::uint16_t>(kGreetings + kGreetingBytes * (greeting & 1u)),
                    kDataSegment},
                   kGreetingBytes);
        paint::print_boxed_text(p, text, 52, 18, 133, 100, 6, 0, 9);
        // Drawn last so that the cursor frame lies over the buttons.
        outline(p, current_frame(game), kCursorColour);
        paint::commit(p);
    }
    offices::track_pointer(game);
    state::poke_ds_byte(game, menu::kColour, 6);
    state::poke_ds_byte(game, menu::kTextColour, 6);
    state::poke_ds_byte(game, menu::kShadowColour, 0);
    state::poke_ds_byte(game, menu::kTextFlags, byte(game, menu::kTextFlags) & 0xFEu);
    render::end_draw_present(game, "draw_starport_screen");
}

void starport_menu(GroundGame& game, std::uint8_t port_class, std::uint16_t start,
                   const Services& services) {
    const std::uint8_t colour = word(game, kDisplayKind) == 2 ? 0 : kCursorColour;
    write_window(game);
    const std::uint8_t mask = services_mask(game, port_class);
    // With no row enabled there is nothing to select, so the loop returns before any key is read.
    if (mask == 0) return;
    std::int32_t step = 0;
    std::uint16_t counter = 0;
    std::int32_t target = start;
    for (;;) {
        std::uint16_t cur = 0;
        const auto t = static_cast<std::uint16_t>(target);
        if (word(game, kCursorLeft) ==
                word(game, static_cast<std::uint16_t>(kButtonEdges + 2 * t)) &&
            word(game, kCursorTop) == kRowsTop + kRowStep * (target / 3)) {
            cur = t;
        } else {
            draw_cursor(game, kUnselected);
            for (int i = 0; i < kSearchSteps; ++i) {
                // While counter is 0, each search step clears the text window and leaves it at 0.
                // After a service it starts at 1 and goes to 2, then 3, so two steps pass before
                // the third clears the service's text.
                if (counter % 3 == 0) {
                    shop_menu::clear_text_window(game);
                    counter = 0;
                } else {
                    ++counter;
                }
                const std::int16_t bottom = word(game, kCursorBottom);
                // Tests the row the cursor is on now, not the target's row, so the target named by
                // a key is tried before any stepping. With row 1 off, Down from 1 first puts the
                // frame at 4; the next pass sees bottom 140, row 1, and steps on to 7. The bounds
                // 105 to 265 keep the quotient within 0 to 7.
                if (!(bottom >= 105 && bottom <= 265 && bit_of(mask, (bottom - 122) / 18)))
                    target += step;
                if (target < 0)
                    target = 17;
                else if (target <= 17) {
                    // Steps past the label column; multiples of 3 from 15 up are real buttons and
                    // are kept.
                    if (target % 3 == 0 && target < 15) target += step;
                } else {
                    target -= 18;
                }
                target = ((target % 18) + 18) % 18;
                set_frame(game, button_frame(game, static_cast<std::uint16_t>(target)));
                if (bit_of(mask, (word(game, kCursorTop) - kRowsTop) / kRowStep)) break;
            }
            cur = static_cast<std::uint16_t>(target);
            draw_cursor(game, colour);
        }
        lists::offer_starport_menu(game, mask, cur);
        // Raised only around the wait, so services started from this loop run with it at 0.
        state::poke_ds_byte(game, kAtStarport, 1);
        const std::uint16_t key = menu::wait_key(game);
        state::poke_ds_byte(game, kAtStarport, 0);
        bool invoke = false;
        target = cur;
        if (key == kKeyUp) {
            // A mask of 1 enables row 0 alone, so vertical keys would have nowhere to go and leave
            // the cursor in place.
            if (mask != 1) {
                step = -3;
                // Leaving the top row lands on row 4 (1 goes to 13), and 14 to 17 go up to 11. If
                // row 4 is off, the step of -3 then carries 13 on to 10.
                target = cur > 13 ? 11 : cur >= 3 ? cur - 3 : cur + 12;
            }
        } else if (key == kKeyDown) {
            if (mask != 1) {
                step = 3;
                target = cur > 13 ? 2 : cur == 13 ? 1 : cur + 3;
            }
        } else if (key == kKeyLeft) {
            step = -1;
            // In rows 0 to 3 left and right swap the two buttons of a row; the last row cycles
            // through 13 to 17.
            if (cur <= 12)
                target = cur % 3 == 1 ? cur + 1 : cur - 1;
            else
                target = cur == 13 ? 17 : cur - 1;
        } else if (key == kKeyRight) {
            step = 1;
            if (cur <= 12)
                target = cur % 3 == 2 ? cur - 1 : cur + 1;
            else
                target = cur == 17 ? 13 : cur + 1;
        } else if (key == kKeyEnter) {
            invoke = true;
        } else if (key == kKeyEsc) {
            return;
        } else if (key >= kFirstButtonKey && key <= kLastButtonKey) {
            const auto n = static_cast<std::uint16_t>(key - 200);
            if (enabled(mask, n)) {
                // A button key runs the service only when the cursor is already there; otherwise
                // it just moves the cursor.
                if (n == cur)
                    invoke = true;
                else
                    target = n;
            }
        }
        if (invoke) {
            const ReturnRequest taken = run_service(game, services, cur);
            // Button 0 stands for Leave, which closes the service but keeps the cursor where it
            // was. Another button becomes the next target, and running it still takes a key from
            // the next wait.
            target = taken.state == 2 && taken.button != 0 ? taken.button : cur;
            counter = 1;
        }
    }
}

std::uint16_t shop_key(GroundGame& game) {
    // Once a click has raised the request, each further read returns Esc at once, so nested
    // prompts in a service close one after another without waiting.
    if (request.state == 2) return kKeyEsc;
    // The mouse state is copied before the wait so that a fresh click can be told from an event
    // that was already there.
    const bool seen = game.mouse_seen;
    const std::array<std::uint16_t, 4> event = game.mouse_event;
    const std::uint16_t key = menu::wait_key(game);
    if (key != kKeyEsc) return key;
    if (request.state != 1 || game.mode == kModeHeadless || game.continuation) return kKeyEsc;
    if (game.scenario && game.scenario->pending()) return kKeyEsc;
    if (!game.mouse_seen || game.mouse_event[0] != kClickEvent) return kKeyEsc;
    // The same event as before the wait, together with raw key 1, means no new click caused this
    // Esc, so it closes just the current prompt.
    if (seen && event == game.mouse_event && byte(game, kRawKey) == 1) return kKeyEsc;
    const auto x = static_cast<std::int16_t>(game.mouse_event[2]);
    const auto y = static_cast<std::int16_t>(game.mouse_event[3]);
    const std::uint8_t mask = services_mask(game, byte(game, kPortClass));
    std::optional<std::uint16_t> button;
    // Matches the Leave fill, 34 wide and 12 high from (121, 11), with both ends included. The
    // optional is tested for presence, so the value 0 counts as a hit.
    if (x >= 121 && x <= 154 && y >= 11 && y <= 22) button = 0;
    for (std::uint16_t r = 0; r < 5 && !button; ++r) {
        const auto top = static_cast<std::int16_t>(kRowsTop + kRowStep * r);
        if (y < top || y > top + 17) continue;
        const auto one = static_cast<std::uint16_t>(3 * r + 1);
        if (enabled(mask, one) && x >= 67 && x <= 111)
            button = one;
        else if (enabled(mask, one + 1u) && x >= 112 && x <= 156)
            button = one + 1u;
    }
    // Runs only if the grid found nothing. At x 154 to 156 in the last row, positions 14 and 15
    // overlap, and 14 wins because it is tested first.
    for (std::uint16_t i = 0; i < 3 && !button; ++i) {
        const auto p = static_cast<std::uint16_t>(15 + i);
        if (enabled(mask, p) && x >= 154 + 53 * i && x <= 206 + 53 * i && y >= kBottomTop &&
            y <= 193)
            button = p;
    }
    if (!button) return kKeyEsc;
    // Raised before returning, so this Esc closes the current prompt and the early test at the top
    // handles the reads that follow.
    request = {2, *button};
    game.mouse_seen = false;
    state::poke_ds_word(game, kMouseMoved, 0);
    return kKeyEsc;
}

}  // namespace ks1::starport
