/*
 * Copies a rectangle of the game's 320 by 200 frame to a panel canvas and turns pointer events
 * over it into window and game commands. Drawing copies the pixels, moves the text runs into panel
 * coordinates and marks the ones that answer a click. An event passes through fixed stages:
 * starport buttons, the pending decision, the flight or station controls, and last a plain key,
 * click or camera target. The code keeps no state between calls; everything comes from the view
 * and scene passed in. The second namespace shows the whole frame while an acknowledgement is
 * pending and answers a click on it.
 */
#include "app/panels/picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "app/mouse/decision.h"
#include "app/panels/shop.h"

namespace app::picture {

namespace {

using engine::textlog::TextRun;
using window::PointerButton;
using window::PointerKind;
namespace ui = window::ui;

constexpr std::uint16_t kEsc = 27;
constexpr std::uint16_t kPause = 0x50;
constexpr std::uint16_t kKeypad5 = 0x14C;

// Both ends belong to the range, unlike the half-open box tests further down: within(y, 67, 76)
// accepts 67 and 76.
bool within(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) {
    return v >= lo && v <= hi;
}

// The titles of the save and restore screens, which get no marks.
bool slot_prompt(const std::optional<engine::play::Decision>& d) {
    return d && d->title &&
           (*d->title == "Save to which position?" || *d->title == "Restore which game?");
}

// The first character of the first screen glyph standing at y with x > 254.
std::optional<std::uint8_t> first_at(std::span<const TextRun> screen, std::int64_t y) {
    // The first run that fits ends the search even when its text is empty, and callers then choose
    // the same label as when no run stands there.
    for (const TextRun& run : screen) {
        if (run.y == y && run.x > 254) {
            if (run.text.empty()) return std::nullopt;
            return run.text.data()[0];
        }
    }
    return std::nullopt;
}

// Folds only A to Z, whatever the locale; bytes above 127 come back unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

ui::Input key(std::uint16_t word) {
    return ui::Input{engine::input::Key{word}};
}

ui::Input mouse(std::uint16_t event, std::int64_t col, std::int64_t row) {
    return ui::Input{engine::input::MouseEvent{event, 0, static_cast<std::int16_t>(col),
                                               static_cast<std::int16_t>(row)}};
}

// Clicks act when the left button is released, so a press alone starts nothing.
bool primary_up(const window::PointerEvent& e) {
    return e.kind == PointerKind::Up && e.button == PointerButton::Left;
}

// Hover on nothing, then the tooltip: the order in which applying them leaves the tooltip.
window::UiCommands hover_tooltip(std::optional<std::string> text) {
    return {ui::Hover{}, ui::Tooltip{std::move(text)}};
}

// The events that neither the decision nor the flight screen took.
window::UiCommands remaining(panels::PanelRect rect, const ks1::scene::Scene& scene,
                             const panels::GameView& view, const window::PointerEvent& event,
                             std::int32_t px, std::int32_t py, bool inside, std::int64_t sx,
                             std::int64_t sy) {
    using ks1::scene::ScreenKind;
    window::UiCommands out;
    switch (event.kind) {
        case PointerKind::Key:
            // A tooltip still showing is taken down before the key goes to the game.
            if (view.tooltip) out.push_back(ui::Tooltip{});
            out.push_back(key(event.key));
            return out;
        case PointerKind::DoubleClick: {
            // Both accepted rectangles start at the origin, so px and py are screen coordinates
            // and can be compared with fixed positions.
            const bool strip =
                (scene.kind == ScreenKind::Record && rect == panels::PanelRect{0, 0, 320, 200}) ||
                (scene.kind == ScreenKind::Ground && rect == panels::PanelRect{0, 0, 320, 54});
            // Five columns of 40 pixels start at x 6: px 85 gives (85 - 6) / 40 = 1, and the limit
            // of 205 keeps the last index at 4.
            if (event.button == PointerButton::Left && strip && py < 50 && px >= 6 && px <= 205)
                out.push_back(ui::CameraTarget{0, static_cast<std::uint8_t>((px - 6) / 40)});
            return out;
        }
        case PointerKind::Up:
            // A left release goes out as event 4 and any other button's as 16, at the screen point
            // and not the panel point; the middle button sends nothing.
            if (inside && event.button != PointerButton::Middle)
                out.push_back(mouse(event.button == PointerButton::Left ? 4 : 16, sx, sy));
            return out;
        default:
            return out;
    }
}

// The flight screen's fixed controls; nothing left over goes to the remaining events.
std::optional<window::UiCommands> flight_pointer(const panels::GameView& view,
                                                 const window::PointerEvent& event, std::int32_t px,
                                                 std::int32_t py) {
    // The caller has checked that px and py lie on the 320 by 200 screen, so the casts to unsigned
    // cannot wrap.
    const auto label = flight_label(view.frame.text.shown, static_cast<std::uint32_t>(px),
                                    static_cast<std::uint32_t>(py));
    switch (event.kind) {
        case PointerKind::Move:
            return hover_tooltip(label ? std::optional{label->text} : std::nullopt);
        case PointerKind::Down:
        case PointerKind::Wheel:
            // An empty list ends the event here, while a null result would hand it on to
            // remaining().
            return window::UiCommands{};
        case PointerKind::Up:
            // The thrust and rotate labels carry no key, so a click on them goes on to
            // remaining(), which sends it as a plain mouse release.
            if (event.button != PointerButton::Left || !label || !label->key) return std::nullopt;
            // The label's characters only select the case here; pause and keypad 5 have key words
            // of their own.
            if (*label->key == 'P') return window::UiCommands{key(kPause)};
            if (*label->key == '5') return window::UiCommands{key(kKeypad5)};
            // The other keyed controls are answered by a mouse click, not by their letter. With no
            // tooltip up, the null result lets remaining() send that same click; with one up, the
            // tooltip has to be taken down first.
            if (view.tooltip) return window::UiCommands{ui::Tooltip{}, mouse(4, px, py)};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The ship station the screen shows: from the decision's site, else from the words on the
// screen; empty when none is found.
std::string station_word(const panels::GameView& view) {
    // A listed routine settles the station without reading the screen; any other tag falls through
    // to the text search.
    if (view.pending) {
        const std::string& tag = view.pending->context.routine;
        if (tag == "9FDB" || tag == "955C") return "GUN";
        if (tag == "121C") return "COMPUTER";
        if (tag == "pilot") return "PILOT";
        if (tag == "medical") return "MED";
        if (tag == "engineer") return "ENGINEER";
    }
    std::string text;
    // Runs are joined in their stored order with nothing between them, so a word drawn one glyph
    // per run is still found.
    for (const TextRun& run : view.frame.text.shown)
        text.append(reinterpret_cast<const char*>(run.text.data()), run.text.size());
    // The order of this list decides, not the place on the screen: if two of the words are shown,
    // the earlier one here wins.
    for (const std::string_view word : {"PILOT:", "GUN1:", "GUN2:", "COMPUTER:", "ENGINEER:",
                                        "COMMUNICATIONS:", "COMMS:", "MEDICAL:"}) {
        if (text.find(word) == std::string::npos) continue;
        // "GUN1:" becomes "GUN1". Words from the screen can be longer than those from the
        // decision, as with "MEDICAL" and "MED", which is why station_controls() compares only
        // beginnings.
        std::string out(word);
        while (!out.empty() && out.back() == ':') out.pop_back();
        return out;
    }
    return {};
}

// An area without keys gives a hover text only: station_pointer() leaves a click on it untaken,
// and remaining() then sends the click itself to the game.
std::optional<StationArea> label(std::string text) {
    return StationArea{std::move(text), std::nullopt};
}

// The controls of the station itself.
std::optional<StationArea> station_controls(const panels::GameView& view, std::string_view word,
                                            std::uint32_t x, std::uint32_t y) {
    // station_word() returns at least three letters when it finds a station, so this catches the
    // empty word.
    if (word.size() < 3) return std::nullopt;
    if (word.starts_with("PILOT")) {
        if (within(x, 148, 165) && within(y, 116, 128)) return label("Thrust up - Up arrow");
        if (within(x, 148, 165) && within(y, 131, 143)) return label("Thrust down - Down arrow");
        if (within(x, 128, 147) && within(y, 152, 166)) return label("Rotate left - Left arrow");
        if (within(x, 150, 167) && within(y, 168, 183)) return label("Rotate right - Right arrow");
        return std::nullopt;
    }
    if (word.starts_with("COMPUTER")) {
        if (!within(y, 179, 192)) return std::nullopt;
        if (within(x, 124, 156)) return label("Load program - L");
        if (within(x, 166, 198)) return label("Run program - R");
        if (within(x, 208, 240)) return label("Stop program - S");
        return std::nullopt;
    }
    if (word.starts_with("ENGINEER")) {
        if (within(x, 127, 166) && within(y, 169, 185)) return label("Repair component - R");
        return std::nullopt;
    }
    if (word.starts_with("COMM")) {
        if (!within(y, 101, 115)) return std::nullopt;
        if (within(x, 125, 164)) return label("Communications - Enter");
        if (within(x, 168, 185)) return label("Channel up - Up arrow");
        if (within(x, 186, 203)) return label("Channel down - Down arrow");
        return std::nullopt;
    }
    if (word.starts_with("MED")) {
        if (within(x, 169, 216) && within(y, 173, 188)) return label("Medical - H");
        if (within(x, 219, 266) && within(y, 172, 187)) return label("Medical - R");
        return std::nullopt;
    }
    if (!word.starts_with("GUN")) return std::nullopt;
    // The two turn controls are tested before the layouts part, so they answer with and without
    // missiles. A point between them falls through to the tests below.
    if (within(y, 155, 160)) {
        if (within(x, 204, 217)) return label("Turn gun left - Left arrow");
        if (within(x, 221, 234)) return label("Turn gun right - Right arrow");
    }
    // The layout is read from the pending rows: a box that matches either the Rel button (x 209 to
    // 230, y 168 to 190) or the first tube (x 144 to 159, y 167 to 192) means missiles. These
    // numbers must stay in step with the hit areas below.
    const bool missiles =
        view.pending && std::ranges::any_of(view.pending->row_boxes, [](const auto& b) {
            return (b.x == 209 && b.y == 168 && b.width == 22 && b.height == 23) ||
                   (b.x == 144 && b.y == 167 && b.width == 16 && b.height == 26);
        });
    if (missiles) {
        if (within(y, 168, 190)) {
            if (within(x, 209, 230)) return label("Rel = Reload missiles - R");
            if (within(x, 233, 254)) return label("Tar = Target: aim, then click a tube - T");
            if (within(x, 257, 278)) return label("Fire (after Target) - F");
        }
        if (within(x, 144, 207) && within(y, 167, 192)) {
            // Four tubes, each 16 pixels wide: x 170 gives (170 - 144) / 16 = 1, which is shown as
            // tube 2 and sent as the key '2'.
            const std::uint32_t t = (x - 144) / 16;
            return StationArea{
                fmt::format("Missile tube {} - click Tar first, then this - {}", t + 1, t + 1),
                std::vector<std::uint16_t>{static_cast<std::uint16_t>('1' + t)}};
        }
        return std::nullopt;
    }
    if (within(x, 235, 268) && within(y, 168, 189)) return label("Target - T");
    if (within(x, 271, 303) && within(y, 168, 189)) return label("Fire (after Target) - F");
    return std::nullopt;
}

// The station screens' controls under the pointer on a space decision that is not the flight.
window::UiCommands station_pointer(const panels::GameView& view, const window::PointerEvent& event,
                                   std::int32_t px, std::int32_t py, bool& taken) {
    const auto area =
        station_area(view, static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
    // The flag tells an empty answer from an event not handled. A move is taken even over no
    // control, so that the text of the last control goes away.
    taken = true;
    if (event.kind == PointerKind::Move)
        return hover_tooltip(area ? std::optional{area->text} : std::nullopt);
    // Only areas with keys are answered here, and their keys replace the mouse click.
    if (primary_up(event) && area && area->keys) {
        window::UiCommands out;
        if (view.tooltip) out.push_back(ui::Tooltip{});
        for (const std::uint16_t word : *area->keys) out.push_back(key(word));
        return out;
    }
    taken = false;
    return {};
}

// A primary release on a priced shop list: the row under the point picked for the Buy panel,
// else the key pad's answer unless it only pages the list.
window::UiCommands priced_click(const panels::GameView& view, std::int32_t sx, std::int32_t sy) {
    // Needs a pending decision; pointer() calls this only from the branch where one exists.
    const engine::play::Decision& d = *view.pending;
    // Once a row of this decision is picked, further clicks on the list do nothing. A selection
    // left from a decision with another id does not block.
    if (view.buy_selection && view.buy_selection->first == d.id) return {};
    const std::size_t rows = d.list ? d.list->rows.size() : 0;
    for (const auto& box : decision::match_rows_to_screen(view.frame.text.shown, d)) {
        if (!(sx >= box.x && sy >= box.y && sx < box.x + box.width && sy < box.y + box.height))
            continue;
        // A disabled row, or a box index past the end of the list, gives no pick; the search still
        // stops at this box and the key pad below may answer.
        if (box.index < rows && d.list->rows[box.index].enabled)
            return {ui::BuySelection{box.index}};
        break;
    }
    window::UiCommands pad = decision::ground_pad_keys(view.pending, sx, sy);
    // The pad's answer is compared as a whole, presses with releases, because that is the form in
    // which ground_pad_keys() is expected to give the paging keys.
    if (d.list && (pad == decision::with_key_releases(d.list->increase) ||
                   pad == decision::with_key_releases(d.list->decrease)))
        return {};
    return pad;
}

}  // namespace

// Keeps each run that overlaps the rectangle, even partly, and shifts it to the rectangle's
// corner. With the left edge at 100, a run 8 wide at x 95 is kept and moved to -5, while one at x
// 92 ends before the edge and is dropped. Positions in the result can therefore be negative.
std::vector<TextRun> items_in_rect(std::span<const TextRun> glyphs, panels::PanelRect rect) {
    std::vector<TextRun> out;
    const std::int64_t x0 = rect.x, y0 = rect.y;
    const std::int64_t x1 = x0 + rect.width, y1 = y0 + rect.height;
    for (const TextRun& run : glyphs) {
        // A size of 0 counts as 1, so a run without ink is kept when its origin lies inside the
        // rectangle.
        const std::int64_t advance = std::max<std::int64_t>(run.ink_width, 1);
        const std::int64_t height = std::max<std::int64_t>(run.height, 1);
        if (run.x < x1 && run.y < y1 && run.x > x0 - advance && run.y > y0 - height) {
            TextRun moved = run;
            moved.x -= x0;
            moved.y -= y0;
            out.push_back(std::move(moved));
        }
    }
    return out;
}

void draw(panels::PanelRect rect, const ks1::scene::Scene& scene, const panels::GameView& view,
          panels::PanelCanvas& canvas) {
    const screen::IndexedScreen& frame = view.frame;
    const std::int64_t x = rect.x, y = rect.y;
    // The row limit is the least of what the frame has below y, the rectangle's height and the
    // canvas height; the column limit below works the same way.
    const std::int64_t r1 =
        std::min({200 - y, std::int64_t{rect.height}, std::int64_t{canvas.height}});
    const std::int64_t c1 =
        std::min({320 - x, std::int64_t{rect.width}, std::int64_t{canvas.width}});
    // Row by row: along a row both indices grow, so the pixels within the frame and the
    // canvas are the row's first ones.
    const std::int64_t frame_end =
        std::min<std::int64_t>(64000, static_cast<std::int64_t>(frame.indices.size()));
    const auto canvas_end = static_cast<std::int64_t>(canvas.pixels.size());
    // A rectangle that starts left of the frame leaves the first canvas columns untouched: with x
    // at -10, copying starts at canvas column 10 from frame column 0.
    const std::int64_t cx0 = std::max<std::int64_t>(0, -x);
    for (std::int64_t cy = std::max<std::int64_t>(0, -y); cy < r1; ++cy) {
        const std::int64_t from = (y + cy) * 320 + x + cx0;
        const std::int64_t to = cy * canvas.width + cx0;
        const std::int64_t n = std::min({c1 - cx0, frame_end - from, canvas_end - to});
        // The count drops to zero or below when the columns do not meet or a buffer ends before
        // this row. Skipping here keeps the copy from forming positions outside either buffer.
        if (n <= 0) continue;
        std::copy_n(frame.indices.begin() + from, n,
                    canvas.pixels.begin() + static_cast<std::ptrdiff_t>(to));
    }
    canvas.text.palette = frame.palette;
    canvas.text.page = frame.text.page;
    canvas.text.drawn = items_in_rect(frame.text.drawn, rect);
    canvas.text.shown = items_in_rect(frame.text.shown, rect);
    // The marks are set on the canvas's own copies of the runs, so the view's frame stays as it
    // was.
    if (!slot_prompt(view.pending))
        decision::screen_hotspots(canvas.text.shown, canvas.text.drawn, view.pending);
    // command_keys() compares run positions with fixed screen coordinates, which match the shifted
    // runs only when the rectangle starts at the origin.
    if (rect == panels::PanelRect{0, 0, 320, 200} && scene.kind == ks1::scene::ScreenKind::Space)
        command_keys(canvas.text.shown, view);
}

// Finds the control by fixed rectangles, with the screen text consulted only where two commands
// share one place. A label without a key names a control that is clicked by position alone.
std::optional<FlightLabel> flight_label(std::span<const TextRun> screen, std::uint32_t x,
                                        std::uint32_t y) {
    if (within(x, 253, 313)) {
        if (within(y, 67, 76)) return FlightLabel{"Crew stations - S", 'S'};
        if (within(y, 79, 88)) return FlightLabel{"Communications - C", 'C'};
        if (within(y, 91, 100)) {
            // Land and Jump share this place; the first letter drawn at y 93 decides, and without
            // an 'L' there the answer is Jump. Take off and Quit flight below are told apart in
            // the same way at y 105.
            if (first_at(screen, 93) == 'L') return FlightLabel{"Land - L", 'L'};
            return FlightLabel{"Jump - J", 'J'};
        }
        if (within(y, 103, 112)) {
            if (first_at(screen, 105) == 'T') return FlightLabel{"Take off - T", 'T'};
            return FlightLabel{"Quit flight - Q", 'Q'};
        }
        if (within(y, 115, 124)) return FlightLabel{"Pause - P", 'P'};
        // From x 293 on, this block always returns; smaller x values go on to the rotate tests
        // below, whose ranges overlap this column.
        if (within(x, 293, 313)) {
            if (within(y, 157, 176)) return FlightLabel{"Stop - keypad 5", '5'};
            if (within(y, 139, 155)) return FlightLabel{"Thrust up - Up arrow", std::nullopt};
            if (within(y, 178, 194)) return FlightLabel{"Thrust down - Down arrow", std::nullopt};
            return std::nullopt;
        }
    }
    if (within(x, 252, 273) && within(y, 138, 152))
        return FlightLabel{"Rotate left - Left arrow", std::nullopt};
    if (within(x, 268, 290) && within(y, 155, 168))
        return FlightLabel{"Rotate right - Right arrow", std::nullopt};
    return std::nullopt;
}

// Marks the letter of each flight command that stands for its key. The first pass finds the
// leftmost matching run for each key and row, and the second sets the mark, because the leftmost
// is known only after all runs are seen. If a row has its key letter at x 261 and again at x 285,
// only the one at 261 is marked.
void command_keys(std::vector<TextRun>& screen, const panels::GameView& view) {
    struct Hot {
        std::int64_t x;
        char key;
        std::int64_t y;
    };
    std::vector<Hot> hot;
    for (const TextRun& run : screen) {
        if (!(run.x > 252 && run.y >= 67 && run.y <= 124) || run.text.empty()) continue;
        const auto label = flight_label(view.frame.text.shown, static_cast<std::uint32_t>(run.x),
                                        static_cast<std::uint32_t>(run.y));
        if (!label || !label->key) continue;
        // Case is ignored, so a lower-case letter inside a word can match the upper-case key.
        if (lower(static_cast<char>(run.text.data()[0])) != lower(*label->key)) continue;
        const auto same = std::ranges::find_if(
            hot, [&](const Hot& h) { return h.key == *label->key && h.y == run.y; });
        if (same != hot.end())
            same->x = std::min(same->x, run.x);
        else
            hot.push_back({run.x, *label->key, run.y});
    }
    // All runs at the chosen position get the mark, and the other bits of their colour are kept.
    for (const Hot& h : hot)
        for (TextRun& run : screen)
            if (run.x == h.x && run.y == h.y) run.colour |= decision::kHotMark;
}

// Tests the controls whose place does not depend on the station first, then asks
// station_controls() for those that do.
std::optional<StationArea> station_area(const panels::GameView& view, std::uint32_t x,
                                        std::uint32_t y) {
    const std::string word = station_word(view);
    bool buttons_only = false;
    if (within(x, 209, 251)) {
        if (within(y, 3, 22)) return label("Back to flight - Esc");
        buttons_only = true;
    }
    if (!buttons_only && within(x, 23, 71)) {
        if (within(y, 61, 70)) return label("Assign crew - A");
        if (within(y, 72, 81)) return label("Choose station - V");
        return station_controls(view, word, x, y);
    }
    if (!buttons_only && within(x, 5, 18) && within(y, 88, 99)) return label("Tactical map - X");
    if (within(x, 73, 296) && within(y, 56, 85)) {
        static constexpr const char* kButtons[] = {
            "Pilot station - V, F1", "Gunner 1 - V, F2",    "Gunner 2 - V, F3",
            "Computer - V, F4",      "Engineering - V, F5", "Communications - V, F6",
            "Medical - V, F7",       "Ship's bay - V, F8"};
        // Eight buttons of 28 pixels fill x 73 to 296: x 130 gives (130 - 73) / 28 = 2, the text
        // "Gunner 2" and the key word 0x162. The upper limit gives 223 / 28 = 7, the last entry.
        const std::uint32_t n = (x - 73) / 28;
        return StationArea{kButtons[n],
                           std::vector<std::uint16_t>{static_cast<std::uint16_t>(0x160 + n)}};
    }
    return station_controls(view, word, x, y);
}

// An empty result means that no starport button was hit, and pointer() then goes on with its other
// stages.
window::UiCommands starport_buttons(const panels::GameView& view, std::int64_t sx,
                                    std::int64_t sy) {
    const auto& d = view.pending;
    // Routine 13FF2 is left out because pointer() handles that screen's exit itself.
    if (!d || d->context.program != "t" || d->context.routine == "13FF2") return {};
    if (view.buy_selection && view.buy_selection->first == d->id) return {};
    const auto& screen = view.frame.text.shown;
    std::vector<const TextRun*> at_8;
    for (const TextRun& run : screen)
        if (run.y == 8) at_8.push_back(&run);
    // The heading is put together from left to right whatever the order of drawing; runs at the
    // same x keep their stored order.
    std::ranges::stable_sort(at_8, {}, &TextRun::x);
    std::string row;
    for (const TextRun* run : at_8)
        row.append(reinterpret_cast<const char*>(run->text.data()), run->text.size());
    if (!decision::normalize_label(row).ends_with("starport")) return {};
    struct Box {
        std::int64_t x, y, w, h;
        std::uint16_t key;
    };
    std::vector<Box> boxes;
    // These ten boxes and the three in the bottom row all share key 13, so only the mouse position
    // sent before the key tells them apart.
    for (const std::int64_t x : {67, 112})
        for (const std::int64_t y : {104, 122, 140, 158, 176}) boxes.push_back({x, y, 45, 18, 13});
    for (const std::int64_t x : {154, 207, 260}) boxes.push_back({x, 176, 53, 18, 13});
    boxes.push_back({121, 11, 34, 12, kEsc});
    for (const Box& b : boxes) {
        auto in = [&](std::int64_t x, std::int64_t y) {
            return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
        };
        if (!in(sx, sy)) continue;
        // A box answers only if some text run starts inside it, so a button that is not drawn is
        // passed over. The search goes on because boxes overlap: (155, 180) lies in the one at x
        // 112 and in the one at x 154.
        if (std::ranges::none_of(screen, [&](const TextRun& r) { return in(r.x, r.y); })) continue;
        // The mouse event must come before the key, since it carries the place the key refers to.
        return {mouse(16, sx, sy), key(b.key), ui::Input{engine::input::KeyUp{b.key}}};
    }
    return {};
}

// Turns a fractional map position into a cell on the map. With 40 columns, 41.7 becomes 39 and
// -0.5 becomes 0; without a map both results are 0.
std::pair<std::int16_t, std::int16_t> clamp_point(double fx, double fy,
                                                  const ks1::scene::Scene& scene) {
    auto one = [](double v, std::uint16_t side) -> std::int16_t {
        // The cap keeps the last cell number within 16 signed bits.
        const std::int64_t n = std::min<std::int64_t>(side, 32767);
        // NaN has to be caught before the clamp, which would let it through to a conversion with
        // no defined result.
        if (n == 0 || std::isnan(v)) return 0;
        const double f = std::clamp(std::floor(v), 0.0, static_cast<double>(n - 1));
        return static_cast<std::int16_t>(f);
    };
    const std::uint16_t cols = scene.map ? scene.map->cols : 0;
    const std::uint16_t rows = scene.map ? scene.map->rows : 0;
    return {one(fx, cols), one(fy, rows)};
}

// An early return with an empty list swallows the event, while falling through offers it to the
// next stage. The order matters: a click answered by a decision must not also reach the game as a
// mouse event.
window::UiCommands pointer(panels::PanelRect rect, const ks1::scene::Scene& scene,
                           const panels::GameView& view, const window::PointerEvent& event,
                           std::int32_t px, std::int32_t py) {
    const std::int64_t sx = std::int64_t{rect.x} + px, sy = std::int64_t{rect.y} + py;
    // The signs are tested before the casts, since a negative value cast to unsigned would become
    // a large one. A point inside the rectangle but past the frame's right or bottom edge does not
    // count as inside.
    const bool inside = px >= 0 && py >= 0 && std::uint32_t(px) < rect.width &&
                        std::uint32_t(py) < rect.height && sx < 320 && sy < 200;
    const auto& pending = view.pending;
    if (primary_up(event) && inside) {
        window::UiCommands answer = starport_buttons(view, sx, sy);
        if (!answer.empty()) return answer;
    }
    if (pending) {
        const engine::play::Decision& d = *pending;
        if (d.kind == engine::play::kAck) {
            if (primary_up(event) && inside) {
                std::size_t index = 0;
                // Without a default, or with one that matches no option, the index stays 0 and the
                // first option is answered.
                for (std::size_t i = 0; d.default_id && i < d.options.size(); ++i) {
                    if (d.options[i].id == *d.default_id) {
                        index = i;
                        break;
                    }
                }
                return decision::row_events(d, index);
            }
            // Other releases and double clicks stop here, while moves and keys go on to the later
            // stages.
            if (event.kind == PointerKind::Up || event.kind == PointerKind::DoubleClick) return {};
        } else if (d.kind == engine::play::kMenu || d.kind == engine::play::kYesNo ||
                   d.kind == engine::play::kList) {
            if (inside && d.context.program == "t" && d.context.routine == "13FF2") {
                // The same area as the Esc box in starport_buttons(): 121 + 34 ends at 154 and 11
                // + 12 at 22. Here the key goes out alone, without a mouse event.
                const bool exit = sx >= 121 && sx <= 154 && sy >= 11 && sy <= 22;
                if (event.kind == PointerKind::Move)
                    return hover_tooltip(exit ? std::optional<std::string>{"Leave starport - Esc"}
                                              : std::nullopt);
                if (primary_up(event) && exit) return {key(kEsc)};
            }
            // Stops a double click on a menu or list from reaching remaining(), where it could set
            // the camera target.
            if (event.kind == PointerKind::DoubleClick) return {};
            if (event.kind == PointerKind::Up) {
                if (!primary_up(event) || !inside) return {};
                const auto x = static_cast<std::int32_t>(sx), y = static_cast<std::int32_t>(sy);
                // On a priced list a click only picks the row for buying, so this test must come
                // before click_row(), which would answer the decision.
                if (buy::priced_row(pending)) return priced_click(view, x, y);
                window::UiCommands answer = decision::click_row(view.frame.text.shown, d, x, y);
                if (answer.empty()) answer = decision::ground_pad_keys(pending, x, y);
                if (!answer.empty()) return answer;
                // A click that hit no row and no pad key goes further only for program "s", or for
                // "t" in the corner from (193, 141) on; elsewhere it is dropped.
                const bool onward = d.context.program == "s" ||
                                    (d.context.program == "t" && sx >= 193 && sy >= 141);
                if (!onward) return {};
            }
        }
    }
    if (scene.kind == ks1::scene::ScreenKind::Space && rect == panels::PanelRect{0, 0, 320, 200} &&
        px >= 0 && py >= 0 && px < 320 && py < 200) {
        // The space screen counts as the flight when no decision of program "s" is pending, and
        // also during its yes or no question and routine 4FCB. Any other "s" decision shows a
        // station.
        const bool flight = !pending || pending->context.program != "s" ||
                            pending->kind == engine::play::kYesNo ||
                            pending->context.routine == "4FCB";
        // While the question is up, moves are answered from its rows and never reach
        // flight_pointer(), which would name the controls at that place. Off both rows the text is
        // empty.
        if (pending && pending->context.program == "s" && pending->kind == engine::play::kYesNo &&
            event.kind == PointerKind::Move) {
            std::optional<std::string> text;
            for (const auto& box :
                 decision::match_rows_to_screen(view.frame.text.shown, *pending)) {
                if (px >= box.x && py >= box.y && px < box.x + box.width &&
                    py < box.y + box.height) {
                    text = box.index == 0 ? "Quit - Y" : "Continue flight - N";
                    break;
                }
            }
            return hover_tooltip(std::move(text));
        }
        if (flight) {
            if (auto answer = flight_pointer(view, event, px, py)) return std::move(*answer);
        } else {
            bool taken = false;
            window::UiCommands answer = station_pointer(view, event, px, py, taken);
            if (taken) return answer;
        }
    }
    return remaining(rect, scene, view, event, px, py, inside, sx, sy);
}

}  // namespace app::picture

namespace app::continue_panel {

bool active(const panels::GameView& view) {
    return view.pending && view.pending->kind == engine::play::kAck;
}

void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
          panels::PanelCanvas& canvas) {
    if (active(view)) picture::draw({0, 0, 320, 200}, scene, view, canvas);
}

window::UiCommands pointer(const panels::GameView& view, const window::PointerEvent& event,
                           std::int32_t x, std::int32_t y) {
    if (event.kind != window::PointerKind::Up || event.button != window::PointerButton::Left)
        return {};
    // The limits come from the routed size and not from 320 by 200, because the point is used only
    // to tell whether the click hit the panel. A size of 0 rejects every click.
    if (x < 0 || y < 0 || std::uint32_t(x) >= view.routed_size.first ||
        std::uint32_t(y) >= view.routed_size.second || !active(view))
        return {};
    const engine::play::Decision& d = *view.pending;
    auto chosen = d.options.end();
    // The default option comes first, and the one with the id "continue" stands in when there is
    // no default or it matches nothing. Unlike picture::pointer(), this never falls back to the
    // first option: with neither found, nothing is sent.
    if (d.default_id)
        chosen = std::ranges::find(d.options, *d.default_id, &engine::play::DecisionOption::id);
    if (chosen == d.options.end())
        chosen = std::ranges::find(d.options, std::string_view{"continue"},
                                   &engine::play::DecisionOption::id);
    if (chosen == d.options.end()) return {};
    return decision::row_events(d, static_cast<std::size_t>(chosen - d.options.begin()));
}

}  // namespace app::continue_panel
