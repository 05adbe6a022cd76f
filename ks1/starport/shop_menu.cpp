/*
 * Runs a list screen in the current text window until a row is picked, the amounts are confirmed
 * or Esc is pressed. A single object holds page, cursor and money for one call and loops: it draws
 * the page, lets the key loop move the marker until an input needs more than that, then acts on it
 * and either returns a result or draws again. Money changes on a private copy while the amounts go
 * into the caller's request, so the caller still has to settle the account. Window position, hot
 * keys and the remembered row live in the game's memory.
 */
#include "ks1/starport/shop_menu.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "ks1/display/menu.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/walk/services.h"
#include "ks1/machine/memory_access.h"
#include "ks1/play/prompts.h"
#include "ks1/starport/screen.h"

namespace ks1::shop_menu {

namespace {

// Row + 1 is kept in single bytes, both in the hot-key table and at kRememberedRow, so row 254 is
// the highest that fits.
constexpr std::size_t kMaxRows = 255;
constexpr std::uint8_t kTitleColour = 10;
constexpr std::uint8_t kListColour = 6;
constexpr std::uint8_t kBlinkColour = 10;
constexpr std::uint8_t kClear = 9;
constexpr std::uint8_t kMarker = 5;
constexpr std::uint8_t kChosenMark = 9;
constexpr std::int32_t kLine = 8;
constexpr std::int32_t kRowsTop = 32;
constexpr std::int16_t kAmountStop1 = 210;
constexpr std::int16_t kAmountStop2 = 260;
constexpr std::int16_t kCountColumn = 165;
// Message kinds from 97 up also change how a chosen row is drawn: draw_row() shows its count
// without the running total. add() writes a message at the row's limit for 97 to 99.
constexpr std::uint8_t kKindLimitFirst = 97;
constexpr std::uint8_t kKindLimitLast = 99;
constexpr int kBlinks = 5;

constexpr std::uint16_t kKeyUp = 1, kKeyDown = 2, kKeyLeft = 3, kKeyRight = 4;
constexpr std::uint16_t kKeyPageUp = 5, kKeyEnd = 8, kKeyEnter = 13, kKeyEsc = 27;
// The arrow keys are turned into these digit codes, so the digits 2 and 8 move the marker as well.
// As characters they lie outside the paging codes 5 to 8.
constexpr std::uint16_t kCodeDown = '2', kCodeUp = '8';

// The result points into `s` without copying it, so the characters have to stay alive while the
// view is in use.
engine::ByteView bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A kind with no case gives an empty text; add() then still refuses the unit, but with no words on
// the message line.
std::string_view carry_text(std::uint8_t kind) {
    switch (kind) {
        case 0:
            return "The Varovovodi's computer program storage is full.";
        case 1:
            return "The Varovovodi is only equipped for a single computer.";
        case 3:
            return "The Varovovodi's missile storage is full.";
        case 5:
            return "There is no space in the Varovovodi's cargo bay.";
        case 6:
            return "There is no cargo in the Varovovodi's cargo bay.";
        case 98:
            return "Unable to carry more.";
        default:
            return {};
    }
}

// Picked by the request's message kind when a row is already at its own limit, as opposed to the
// limit on the units carried in total.
std::string_view limit_text(std::uint8_t kind) {
    switch (kind) {
        case 97:
            return "No more of those.";
        case 98:
            return "Unable to carry more.";
        case 99:
            return "This weapon is full.";
        default:
            return {};
    }
}

// What a key or click asks of the menu once it leaves the key loop.
struct Action {
    // kPageUpLast and kPageDownFirst come from the marker running off the page, kPage from a
    // paging key or a click outside the rows. They are kept apart because the cursor lands on a
    // different row.
    enum Kind { kRedraw, kEsc, kPage, kPageUpLast, kPageDownFirst, kPick, kRemove, kAdd } kind;
    std::size_t row = 0;  // kPick, kRemove, kAdd
    int page = 0;         // kPage: 1 up, 2 down, 3 home, 4 end
};

// Holds a reference to the request for its whole life and writes the amounts straight into it.
// first_ and end_ bound the page as a half-open range, and cursor_ is an index into the whole
// list, not into the page.
class Menu {
public:
    Menu(GroundGame& game, ShopRequest& r) : g_(game), r_(r), rows_(r.texts.size()) {}

    // Sets the page up once, then repeats draw, key loop and action. An empty result from act()
    // means that the state changed or the input was turned down, and the page is drawn again.
    std::uint16_t run() {
        // Has to come first: the code below takes rows_ - 1 and a remainder by r_.visible, so
        // neither may be zero, and the cursor needs a priced row to start on.
        if (refused()) return 0;
        while (cursor_ < rows_ && r_.prices[cursor_] == 0) ++cursor_;
        offices::cursor_hide(g_);
        // Read before the list colour replaces it, because redraw() writes the credits line in the
        // colour the caller had set.
        saved_colour_ = byte(menu::kTextColour);
        menu::set_text_colour(g_, kListColour);
        clear_text_window(g_);
        // Whatever amounts the caller passed in are dropped; the choice starts from nothing.
        std::fill_n(r_.amounts.begin(), rows_, std::uint8_t{0});
        end_ = std::min(rows_, r_.visible);
        more_ = r_.visible < rows_;
        build_hotkeys(g_, r_.texts, rows_, 0, end_);
        // Opens on the page that holds the remembered row. With 13 stored and 10 rows to a page,
        // row is 12, first_ becomes 12 - 2 = 10 and the page ends at 20 or at the end of the list.
        // A stored row beyond the list is cut to the last one.
        if (const std::uint8_t remembered = byte(kRememberedRow); remembered != 0) {
            const std::size_t row = std::min<std::size_t>(remembered - 1u, rows_ - 1);
            first_ = row - row % r_.visible;
            end_ = std::min(first_ + r_.visible, rows_);
            more_ = first_ + r_.visible < rows_;
            cursor_ = row;
        }
        // All sums run on this copy. r_.money stays as it was and goes on telling redraw() whether
        // to show credits at all.
        money_ = static_cast<std::int32_t>(r_.money);
        if (r_.mode == kAmounts && word(kWindowMode) != 0) {
            if (word(kWindowMode) == 1) render::back_buffer(g_);
            menu::set_text_colour(g_, kListColour);
            set_text_cursor(g_, message_y(), left());
            print_at_cursor(g_, bytes_of("+/- amount  ENTER buys  ESC exits"));
            // Enter stays without effect until add() has accepted a unit. In window mode 0 this
            // branch is skipped and Enter works from the start.
            enter_allowed_ = false;
        }
        offices::cursor_show(g_);
        for (;;) {
            redraw();
            const Action a = key_loop();
            // redraw() sets this byte to 1 as its last step, so it is 1 just while the key loop
            // waits on a drawn list.
            state::poke_ds_byte(g_, menu::kListMode, 0);
            offices::cursor_hide(g_);
            if (word(kWindowMode) == 1) render::back_buffer(g_);
            if (const std::optional<std::uint16_t> result = act(a)) return *result;
        }
    }

private:
    GroundGame& g_;
    ShopRequest& r_;
    std::size_t rows_;
    std::size_t first_ = 0;
    std::size_t end_ = 0;
    std::size_t cursor_ = 0;
    bool more_ = false;
    std::int32_t money_ = 0;
    std::uint8_t units_total_ = 0;
    bool enter_allowed_ = true;
    std::uint8_t saved_colour_ = 0;

    // Two bytes read as a signed value, so a coordinate left of or above the origin stays
    // negative.
    std::int16_t word(std::uint16_t at) const {
        return static_cast<std::int16_t>(state::peek_ds(g_, at, 2));
    }
    std::uint8_t byte(std::uint16_t at) const {
        return static_cast<std::uint8_t>(state::peek_ds(g_, at, 1));
    }
    std::int16_t top() const { return word(kWindowTop); }
    std::int16_t left() const { return word(kWindowLeft); }
    // Text lines are 8 pixels high, so the message line is counted in lines from the window's top.
    std::int16_t message_y() const {
        return static_cast<std::int16_t>(top() + kLine * word(kMessageLine));
    }
    // Rows start four text lines below the window's top. With the top at 0 and a page starting at
    // row 10, row 12 is drawn at 32 + 8 * 2 = 48. The row must not lie before first_.
    std::int16_t row_y(std::size_t row) const {
        return static_cast<std::int16_t>(top() + kRowsTop +
                                         kLine * static_cast<std::int32_t>(row - first_));
    }

    // The size checks let the rest of the class index prices, amounts and limits by row without
    // testing. A list of nothing but headings is refused too, since the cursor would have no row
    // to rest on.
    bool refused() const {
        if (rows_ == 0 || rows_ > kMaxRows || r_.visible == 0) return true;
        if (r_.prices.size() < rows_ || r_.amounts.size() < rows_ || r_.limits.size() < rows_)
            return true;
        return std::all_of(r_.prices.begin(),
                           r_.prices.begin() + static_cast<std::ptrdiff_t>(rows_),
                           [](std::int32_t p) { return p == 0; });
    }

    std::uint8_t units(std::size_t row) const {
        return r_.units && row < r_.units->size() ? (*r_.units)[row] : 1;
    }
    std::uint8_t colour(std::size_t row, std::uint8_t fallback) const {
        return r_.colours && row < r_.colours->size() ? (*r_.colours)[row] : fallback;
    }

    // Changes bit 0 alone and keeps the other seven flags as they are.
    void set_flag(bool on) {
        const std::uint8_t flags = byte(menu::kTextFlags);
        state::poke_ds_byte(g_, menu::kTextFlags, on ? flags | 1u : flags & 0xFEu);
    }
    void print(std::string_view s) { print_at_cursor(g_, bytes_of(s)); }
    void print(engine::ByteView s) { print_at_cursor(g_, s); }

    // Fills the 8 rows from the text cursor to the window's right edge with colour 9.
    void clear_line() {
        const std::int32_t x = word(menu::kCursorX);
        paint::Painter p = paint::begin(g_, 0);
        paint::fill(p, word(menu::kCursorRow), x, kLine, word(kWindowWidth) - (x - left()), kClear);
        paint::drop_painter(std::move(p));
    }

    // Draws at the text cursor, which redraw() has placed on the row. A heading gets a leading
    // space, a row without an amount its plain text, and a chosen row a mark, the text and its
    // count.
    void draw_row(std::size_t row) {
        const engine::Bytes& text = r_.texts[row];
        const std::uint8_t amount = r_.amounts[row];
        if (r_.prices[row] == 0) {
            engine::Bytes line = {' '};
            line.insert(line.end(), text.begin(), text.end());
            print(line);
            return;
        }
        clear_line();
        if (amount == 0) {
            menu::set_text_colour(g_, colour(row, kListColour));
            set_flag(r_.colours.has_value());
            engine::Bytes line = {'|'};
            line.insert(line.end(), text.begin(), text.end());
            print(line);
            set_flag(false);
            return;
        }
        engine::Bytes line = {' ', ' ', ' ', kChosenMark, '|'};
        line.insert(line.end(), text.begin(), text.end());
        print(line);
        // The row's text is printed before the stops are changed, and the old ones are put back at
        // the end, so the next row lines up as the caller's tab stops ask.
        const std::int16_t stop1 = word(menu::kTabStop1);
        const std::int16_t stop2 = word(menu::kTabStop2);
        const std::uint8_t tab = tab_char(g_);
        if (r_.message_kind < kKindLimitFirst) {
            set_text_span(g_, kAmountStop1, kAmountStop2);
            // Multiplied without sign so that a product too large for 32 bits wraps instead of
            // being undefined.
            const std::uint32_t total =
                std::uint32_t{amount} * static_cast<std::uint32_t>(r_.prices[row]);
            print(fmt::format("{}/ {}$", static_cast<char>(tab), static_cast<std::int32_t>(total)));
        } else {
            const auto column = static_cast<std::int16_t>(left() + kCountColumn);
            set_text_span(g_, column, column);
        }
        // A count is written from 2 up, padded to two places; for a single unit the mark is
        // enough, and the rest of the line is wiped so that no older count stays there.
        if (amount >= 2)
            print(fmt::format("{}{:2}", static_cast<char>(tab), amount));
        else
            clear_line();
        set_text_span(g_, stop1, stop2);
    }

    // Draws the whole page from the current state and stores nothing in the object, so it may be
    // called after any action. It leaves the list mode byte at 1 for the key loop.
    void redraw() {
        offices::cursor_hide(g_);
        if (word(kWindowMode) == 1) render::back_buffer(g_);
        set_flag(true);
        set_text_cursor(g_, top(), left());
        print_wrapped(g_, r_.title, true, kTitleColour);
        menu::set_text_colour(g_, saved_colour_);
        // Tests the money the caller gave, not what is left, so a balance spent down to nothing is
        // still shown as 0.
        if (r_.money != 0) {
            set_text_cursor(g_, static_cast<std::int16_t>(top() + kLine), left());
            clear_line();
            set_flag(true);
            print(fmt::format("credits: {}$     ", money_));
        }
        set_flag(false);
        if (more_) {
            set_text_cursor(g_, static_cast<std::int16_t>(message_y() + kLine), left());
            menu::set_text_colour(g_, kTitleColour);
            print("<<more>>");
        }
        set_text_cursor(g_, static_cast<std::int16_t>(top() + kRowsTop), left());
        // The letters belong to the page on view, so the table is filled again each time the page
        // is drawn.
        build_hotkeys(g_, r_.texts, rows_, first_, end_);
        for (std::size_t row = first_; row < end_; ++row) {
            draw_row(row);
            set_text_cursor(g_, static_cast<std::int16_t>(word(menu::kCursorRow) + kLine), left());
        }
        if (word(kWindowMode) == 1) {
            offices::track_pointer(g_);
            render::front_buffer(g_);
        }
        lists::offer_menu(g_, shop_list(r_), cursor_, first_, more_,
                          static_cast<std::uint32_t>(money_), units_total_);
        offices::cursor_show(g_);
        state::poke_ds_byte(g_, menu::kListMode, 1);
    }

    // Searches upwards from the page's end. The loop holds row + 1, which keeps the unsigned index
    // from passing below zero on the first page.
    std::optional<std::size_t> last_priced_on_page() const {
        for (std::size_t row = end_; row > first_; --row)
            if (r_.prices[row - 1] != 0) return row - 1;
        return std::nullopt;
    }
    std::optional<std::size_t> first_priced_on_page() const {
        for (std::size_t row = first_; row < end_; ++row)
            if (r_.prices[row] != 0) return row;
        return std::nullopt;
    }

    // Handles marker moves within the page itself, without a redraw, and returns as soon as the
    // input needs act(). Each pass draws the marker on the cursor's row and then waits for a key.
    Action key_loop() {
        for (;;) {
            set_text_cursor(g_, row_y(cursor_), left());
            menu::set_text_colour(g_, kTitleColour);
            const std::uint8_t marker[] = {kMarker};
            print(engine::ByteView(marker));
            std::uint16_t key = starport::shop_key(g_);
            if (key == kKeyUp || key == kKeyLeft) key = kCodeUp;
            if (key == kKeyDown || key == kKeyRight) key = kCodeDown;
            // Tested before the message line is cleared, so a click leaves the last message
            // standing while a key wipes it.
            if (key == menu::kListClick) return click();
            set_text_cursor(g_, message_y(), left());
            clear_line();
            if (key == kKeyEnter) return {Action::kPick, cursor_};
            if (key == kKeyEsc) return {Action::kEsc};
            if (key == '+') return {Action::kAdd, cursor_};
            if (key == '-') return {Action::kRemove, cursor_};
            // Codes 5 to 8 become pages 1 to 4, so 7 gives 3, the home page. If the list fills
            // exactly one page they fall through and the marker stays where it is.
            if (key >= kKeyPageUp && key <= kKeyEnd && r_.visible != rows_)
                return {Action::kPage, 0, key - kKeyPageUp + 1};
            // Wipes the marker from the old row before the cursor moves; it is drawn again at the
            // top of the loop.
            render::fill_box(g_, row_y(cursor_), left(), kLine, 6, kClear);
            // Signed, because moving up from row 0 gives -1.
            std::ptrdiff_t target = static_cast<std::ptrdiff_t>(cursor_);
            const auto first = static_cast<std::ptrdiff_t>(first_);
            // The bound comes before isalpha(), which is defined just for values that fit an
            // unsigned char, and key is 16 bits wide.
            if (key < 128 && std::isalpha(key) != 0) {
                const auto letter = static_cast<std::uint16_t>(std::toupper(key) - 'A');
                // The table holds row + 1, with 0 for a letter no row has; in that case the target
                // stays on the cursor.
                if (const std::uint8_t entry = byte(static_cast<std::uint16_t>(kHotKeys + letter));
                    entry != 0)
                    target = entry - 1;
            } else if (key == kCodeDown) {
                // Starts as one past the page and is replaced by the next priced row, if there is
                // one. Headings are stepped over this way, and a target left at end_ asks for the
                // next page or a wrap.
                target = static_cast<std::ptrdiff_t>(end_);
                for (std::size_t row = cursor_ + 1; row < end_; ++row)
                    if (r_.prices[row] != 0) {
                        target = static_cast<std::ptrdiff_t>(row);
                        break;
                    }
            } else if (key == kCodeUp) {
                // The mirror of moving down: first - 1 stands for having left the page at its top.
                target = first - 1;
                for (std::ptrdiff_t row = static_cast<std::ptrdiff_t>(cursor_) - 1; row >= first;
                     --row)
                    if (r_.prices[static_cast<std::size_t>(row)] != 0) {
                        target = row;
                        break;
                    }
            }
            // Leaving a later page at the top goes to the page before. On the first page the
            // marker wraps to the last priced row of that same page, even if more pages follow;
            // below the last page it wraps to that page's first priced row.
            if (first_ != 0 && target < first) return {Action::kPageUpLast};
            if (target < 0) {
                cursor_ = last_priced_on_page().value_or(cursor_);
            } else if (target < static_cast<std::ptrdiff_t>(end_)) {
                cursor_ = static_cast<std::size_t>(target);
            } else if (more_) {
                return {Action::kPageDownFirst};
            } else {
                cursor_ = first_priced_on_page().value_or(cursor_);
            }
        }
    }

    Action click() {
        const std::int32_t line = (word(menu::kListRow) - top()) >> 3;
        state::poke_ds_word(g_, menu::kListRow, static_cast<std::uint16_t>(line - 4));
        if (line < 4) {
            state::poke_ds_word(g_, menu::kListRow, 0);
            return {Action::kPage, 0, 1};
        }
        // Lines under 4 have returned already, so the difference cannot be negative and the cast
        // cannot wrap.
        if (static_cast<std::size_t>(line - 4) >= end_ - first_) {
            state::poke_ds_word(g_, menu::kListRow, 0);
            return {Action::kPage, 0, 2};
        }
        const std::size_t row = first_ + static_cast<std::size_t>(line - 4);
        // A heading can be clicked but not picked; the page is just drawn again.
        if (r_.prices[row] == 0) {
            state::poke_ds_word(g_, menu::kListRow, 0);
            return {Action::kRedraw};
        }
        return {Action::kPick, row};
    }

    bool last_page() const { return end_ - first_ < r_.visible || end_ == rows_; }

    // redraw() paints just the rows it has, so without this a short page would leave rows of the
    // longer one standing below it.
    void page_background() {
        if (word(kWindowMode) == 1)
            draw_stpt_item(g_, kWindowBackground);
        else
            clear_text_window(g_);
    }

    // The previous page (from row 0 on), the cursor on its last priced row but the first.
    void page_up() {
        page_background();
        // Stops at 0 instead of wrapping the unsigned value when less than a full page lies above.
        first_ = first_ > r_.visible ? first_ - r_.visible : 0;
        end_ = std::min(first_ + r_.visible, rows_);
        more_ = true;
        cursor_ = first_;
        for (std::size_t row = end_; row > first_ + 1; --row)
            if (r_.prices[row - 1] != 0) {
                cursor_ = row - 1;
                break;
            }
    }

    // The next page, the cursor on its first priced row but the last.
    void page_down() {
        // Must run only while rows are left after this page, or first_ would pass the end of the
        // list; act() and paging() get here by way of more_ and last_page().
        page_background();
        const std::size_t old_end = end_;
        first_ += r_.visible;
        // With 24 rows and 10 to a page, the page 0 to 10 is followed by 10 to 20 with more to
        // come, then by 20 to 24 with more_ off.
        end_ = std::min(old_end + r_.visible, rows_);
        more_ = rows_ > old_end + r_.visible;
        cursor_ = end_ - 1;
        for (std::size_t row = first_; row + 1 < end_; ++row)
            if (r_.prices[row] != 0) {
                cursor_ = row;
                break;
            }
    }

    void paging(int page) {
        if (first_ == 0 && (page == 1 || page == 3)) return;
        switch (page) {
            case 1:
                page_up();
                cursor_ = first_;
                break;
            case 2:
                if (!last_page()) page_down();
                break;
            case 3:
                // Any value from 1 to a page's length makes page_up() settle on 0, so Home works
                // from any page.
                first_ = 1;
                page_up();
                break;
            default:
                if (last_page()) break;
                page_background();
                // Subtracting 1 first matters when the pages come out even: 20 rows of 10 start
                // the last page at 10, while 24 rows start it at 20.
                first_ = ((rows_ - 1) / r_.visible) * r_.visible;
                end_ = rows_;
                more_ = false;
                cursor_ = first_priced_on_page().value_or(first_);
                break;
        }
    }

    // Draws the picked row anew, saves the strip around it to the scratch page, then wipes and
    // restores the row five times, one tick for each half, so ten ticks in all.
    void blink(std::size_t row) {
        render::front_buffer(g_);
        menu::set_text_colour(g_, colour(row, kBlinkColour));
        const std::int16_t y = row_y(row);
        set_text_cursor(g_, y, static_cast<std::int16_t>(left() + 12));
        engine::Bytes line = {'|'};
        line.insert(line.end(), r_.texts[row].begin(), r_.texts[row].end());
        print(line);
        // The 1990 routine hands the window's pixel left and width over as byte column and
        // count.
        const std::int16_t column = left();
        const std::int16_t bytes = word(kWindowWidth);
        // The strip is 18 pixels high from 10 above the row, so it ends with the row's last pixel
        // line at y + 7.
        render::copy_rect(g_, render::kDrawCell, y - 10, column, 18, bytes, kBlinkPage, 0, 0);
        for (int i = 0; i < kBlinks; ++i) {
            render::fill_box(g_, y, left(), kLine, word(kWindowWidth), kClear);
            state::wait_ticks(g_, 1);
            render::copy_rect(g_, kBlinkPage, 0, 0, 18, bytes, render::kDrawCell, y - 10, column);
            state::wait_ticks(g_, 1);
        }
    }

    std::optional<std::uint16_t> act(const Action& a) {
        switch (a.kind) {
            case Action::kEsc:
                offices::cursor_show(g_);
                return 0;
            case Action::kPage:
                paging(a.page);
                return std::nullopt;
            case Action::kPageUpLast:
                page_up();
                return std::nullopt;
            case Action::kPageDownFirst:
                page_down();
                return std::nullopt;
            case Action::kPick:
                return pick(a.row);
            case Action::kRemove:
                remove(a.row);
                return std::nullopt;
            case Action::kAdd:
                add(a.row);
                return std::nullopt;
            case Action::kRedraw:
                break;
        }
        return std::nullopt;
    }

    // Turns a row into the menu's result, row + 1, which keeps 0 free for Esc. In kAmounts mode
    // the row itself matters little: the number confirms the amounts already in the request.
    std::optional<std::uint16_t> pick(std::size_t row) {
        if (!enter_allowed_ || row >= rows_) return std::nullopt;
        // kPick here is the request mode, not the action of the same name. With no money at all
        // the test is skipped, and the caller has to turn the pick down itself.
        if (r_.mode == kPick && money_ != 0 && money_ < r_.prices[row]) return std::nullopt;
        const bool quiet = (r_.mode == kAmounts && money_ != 0) || word(kNoBlink) == 1;
        if (!quiet) blink(row);
        // Updated just when the caller has stored a nonzero value beforehand, so a caller switches
        // the memory on with 1 and off with 0.
        if (byte(kRememberedRow) != 0) state::poke_ds_byte(g_, kRememberedRow, row + 1);
        offices::cursor_show(g_);
        return static_cast<std::uint16_t>(row + 1);
    }

    // What one unit costs, signed: with sign -1 the list sells, and adding a unit raises the
    // money. remove() and add() both use it, so taking a unit back undoes its cost exactly.
    std::int32_t step_money(std::size_t row) const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(r_.prices[row]) *
                                         static_cast<std::uint32_t>(std::int32_t{r_.sign}));
    }

    void remove(std::size_t row) {
        if (row >= rows_ || r_.amounts[row] == 0) return;
        units_total_ = static_cast<std::uint8_t>(units_total_ - units(row));
        money_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(money_) +
                                           static_cast<std::uint32_t>(step_money(row)));
        --r_.amounts[row];
        if (word(kWindowMode) == 1) draw_stpt_item(g_, kWindowBackground);
    }

    void message(std::string_view text) {
        set_text_cursor(g_, message_y(), left());
        print(text);
    }

    void add(std::size_t row) {
        if (row >= rows_) return;
        const std::uint8_t amount = r_.amounts[row];
        const std::uint8_t limit = r_.limits[row];
        // For the pick modes this is overruled further down, where a row may still go from 0 to 1
        // if its limit is not zero. pick_request() in stores.cpp sets those limits to 0, so plus
        // does nothing in its pick lists.
        bool allowed = amount < limit;
        const std::uint8_t kind = r_.message_kind;
        if (r_.mode == kAmounts && kind >= kKindLimitFirst && kind <= kKindLimitLast &&
            amount >= limit) {
            if (kind == kKindLimitFirst) menu::set_text_colour(g_, kListColour);
            message(limit_text(kind));
        }
        if (r_.mode != kAmounts) allowed = false;
        if (!allowed && !(amount == 0 && limit != 0)) return;
        const auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(money_) -
                                                    static_cast<std::uint32_t>(step_money(row)));
        // Nothing has been changed yet, so a unit that cannot be paid for leaves amounts, units
        // and money as they were.
        if (next < 0) return;
        // A carry limit of 0 switches this test off; otherwise the total with the new unit has to
        // stay below it.
        if (r_.carry_limit != 0 && units_total_ + units(row) >= r_.carry_limit) {
            message(carry_text(kind));
            return;
        }
        ++r_.amounts[row];
        units_total_ = static_cast<std::uint8_t>(units_total_ + units(row));
        money_ = next;
        enter_allowed_ = true;
        if (word(kWindowMode) == 1) draw_stpt_item(g_, kWindowBackground);
    }
};

}  // namespace

// The object lives for this one call, so a caller that wants to open on the last row again relies
// on kRememberedRow.
std::uint16_t shop_menu(GroundGame& game, ShopRequest& request) {
    return Menu(game, request).run();
}

void build_hotkeys(GroundGame& game, std::span<const engine::Bytes> texts, std::size_t rows,
                   std::size_t first, std::size_t count) {
    // Old letters have to go first, because an entry that is not 0 is taken below as belonging to
    // an earlier row.
    for (std::uint16_t i = 0; i < 26; ++i)
        state::poke_ds_byte(game, static_cast<std::uint16_t>(kHotKeys + i), 0);
    // Cut to the list's end, so a page that is not full needs no special count.
    const std::size_t last = std::min({rows, texts.size(), first + count});
    for (std::size_t row = first; row < last; ++row) {
        for (const std::uint8_t c : texts[row]) {
            if (c >= 128) break;
            const bool upper = c >= 'A' && c <= 'Z';
            const bool lower = c >= 'a' && c <= 'z';
            if (!upper && !lower) continue;
            const auto at = static_cast<std::uint16_t>(kHotKeys + (upper ? c - 'A' : c - 'a'));
            // The first row to claim a letter keeps it, and the search stops there either way:
            // after "Tent", a row "Torch" gets no hot key, not even its second letter.
            if (state::peek_ds(game, at, 1) == 0) state::poke_ds_byte(game, at, row + 1);
            break;
        }
    }
}

// Copies the request with the texts converted from Latin-1, so later changes to the amounts do not
// show in the result; redraw() builds a new one each time.
lists::ShopList shop_list(const ShopRequest& r) {
    lists::ShopList list;
    list.title = prompts::latin1_to_string(r.title);
    for (const engine::Bytes& text : r.texts)
        list.labels.push_back(prompts::latin1_to_string(text));
    for (const std::int32_t price : r.prices)
        list.prices.push_back(static_cast<std::uint32_t>(price));
    list.counts = r.amounts;
    list.maxima = r.limits;
    list.page_size = r.visible;
    list.steps = r.units;
    list.show_price = r.money;
    list.mode = r.mode == kAmounts ? lists::kQuantityMode : lists::kSinglePick;
    list.capacity = r.carry_limit;
    list.direction = r.sign;
    return list;
}

}  // namespace ks1::shop_menu
