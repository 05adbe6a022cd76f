// The road on from the ground: the real binary over the kit's game folder in a real window
// under Xvfb. The party walks west onto the starport's door and the starport screen shows; a
// click on Pens answers the starport's menu with the pension office: the cursor moves there and
// the office's message shows in the text window. Esc leaves the starport for the ground.
// The screen is checked through a model of the plain screen (PortModel below).
// A purchase: the kit's trade save continued, the party walks into the port and buys a ton of
// fuel at the fuel desk, whose lists and purchase screen show in the text window, and reads the
// information desk, closed by the space bar; back on the ground the party strip shows nothing of
// the desk, and F6's quick save holds the money spent and the fuel in the tank.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/look/look.h"
#include "app/panels/registry.h"
#include "app/panels/render.h"
#include "engine/data/pal.h"
#include "engine/io/files.h"
#include "engine/present/fb.h"
#include "ks1/save/file.h"
#include "tests/app/ground_program.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_fight.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_save.h"
#include "tests/kit/starport.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using kit::chargen_menu;
using kit::colours;
using kit::ground_screen;
using kit::holds;
using kit::kBlue;
using kit::kBrown;
using kit::kCyan;
using kit::kGreen;
using kit::kGrey;
using kit::kMagenta;
using kit::kRed;

// The starport screen as the 1990 program draws it, in 320 x 200 pixels: the Leave box (34 x 12
// pixels from (121, 11)) in colour 7, the cursor frame around the selected button in colour 6,
// frames it has left in colour 8, the text window (152 x 164 pixels from (162, 6)) cleared to
// colour 9 and a message in it a line every 8 rows.
constexpr std::uint8_t kLeaveBox = 7, kCursor = 6, kLeft = 8, kCleared = 9;
constexpr unsigned kInfo = 1, kSave = 2, kBank = 4, kPens = 5, kBuy = 10,
                   kFuel = 13;  // button positions
constexpr unsigned kPositions = 18;
constexpr std::int32_t kWindowLeft = 162, kWindowTop = 6, kWindowWidth = 152, kWindowHeight = 164,
                       kLine = 8;
// "No one recieved pension payment." broken within 24 characters of the window's width.
constexpr std::int32_t kPensionLines = 2;

using Pixel = std::pair<std::int32_t, std::int32_t>;

// The outline of a button frame: its top and bottom rows and its two side columns, inclusive.
std::vector<Pixel> outline(const kit::PortFrame& f) {
    std::vector<Pixel> out;
    for (std::int32_t x = f.left; x <= f.right; ++x) {
        out.emplace_back(x, f.top);
        out.emplace_back(x, f.bottom);
    }
    for (std::int32_t y = f.top + 1; y < f.bottom; ++y) {
        out.emplace_back(f.left, y);
        out.emplace_back(f.right, y);
    }
    return out;
}

// The pixels of rows [top, bottom) from column `left` on for `width` columns.
std::vector<Pixel> rows(std::int32_t left, std::int32_t width, std::int32_t top,
                        std::int32_t bottom) {
    std::vector<Pixel> out;
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = left; x < left + width; ++x) out.emplace_back(x, y);
    return out;
}

std::vector<Pixel> window_rows(std::int32_t top, std::int32_t bottom) {
    return rows(kWindowLeft, kWindowWidth, top, bottom);
}

// The screen model's colours as the window shows them: the kit world's palette registers (DS
// 0x0110 on) through the DAC every stage starts with. The world changes registers 12 to 15
// only, so the model's colours keep these.
engine::fb::ColourTable kit_colours() {
    const engine::Bytes ds = kit::boot_world().ds.image();
    const auto registers = engine::pal::ega_registers(engine::ByteView(ds).subspan(0x0110, 16));
    return engine::fb::ega_colour_table(registers.value(), engine::pal::default_dac());
}

// The dumped pictures seen through the model: each 1990 pixel sampled in its middle where the
// window places the plain 320 x 200 screen, as it does for every screen but the ground.
class PortModel {
public:
    PortModel(const kit::Picture& size, const fs::path& look_file) : colours_(kit_colours()) {
        const app::Look look = app::look::load(look_file, app::panels::build_registry()).look;
        const app::render::ScreenLayout l =
            app::render::screen_layout(size.width, size.height, look, std::nullopt);
        place_ = {static_cast<double>(l.image_x), static_cast<double>(l.image_y),
                  static_cast<double>(l.image_width), static_cast<double>(l.image_height)};
    }

    // The dumped point of the middle of 1990 pixel (x, y).
    std::pair<std::int64_t, std::int64_t> at(double x, double y) const {
        return place_.at(x, y, 320, 200);
    }

    // Whether the dumped point in the middle of 1990 pixel (x, y) is in colour `index`.
    bool in_colour(const kit::Picture& p, std::int32_t x, std::int32_t y,
                   std::uint8_t index) const {
        const auto [dx, dy] = at(x, y);
        const bool inside = dx >= 0 && dy >= 0 && dx < p.width && dy < p.height;
        return inside && p.pixels[std::size_t(dy) * p.width + std::size_t(dx)] == colours_[index];
    }

    // How many of the pixels are not in colour `index` (one outside the picture is not).
    std::size_t off(const kit::Picture& p, const std::vector<Pixel>& pixels,
                    std::uint8_t index) const {
        std::size_t n = 0;
        for (const auto& [x, y] : pixels) n += !in_colour(p, x, y, index);
        return n;
    }
    // How many of the dumped pixels that show the 1990 pixels are not in colour `index`: the
    // window draws the game's text in its own font and colours, so glyphs are counted at the
    // dump's resolution.
    std::size_t not_in(const kit::Picture& p, const std::vector<Pixel>& pixels,
                       std::uint8_t index) const {
        const auto edge = [](double from, double size, double v, double n, std::int64_t limit) {
            return std::clamp<std::int64_t>(std::int64_t(std::floor(from + v * size / n)), 0,
                                            limit);
        };
        std::set<std::pair<std::int64_t, std::int64_t>> seen;
        std::size_t n = 0;
        for (const auto& [x, y] : pixels) {
            const std::int64_t x0 = edge(place_.x, place_.width, x, 320, p.width);
            const std::int64_t x1 = edge(place_.x, place_.width, x + 1, 320, p.width);
            const std::int64_t y0 = edge(place_.y, place_.height, y, 200, p.height);
            const std::int64_t y1 = edge(place_.y, place_.height, y + 1, 200, p.height);
            for (std::int64_t dy = y0; dy < y1; ++dy)
                for (std::int64_t dx = x0; dx < x1; ++dx)
                    if (seen.emplace(dx, dy).second)
                        n += p.pixels[std::size_t(dy) * p.width + std::size_t(dx)] !=
                             colours_[index];
        }
        return n;
    }
    bool all(const kit::Picture& p, const std::vector<Pixel>& pixels, std::uint8_t index) const {
        return off(p, pixels, index) == 0;
    }

    // Whether line `line` of the text window holds glyphs: 2% or more of its dumped pixels not
    // in the cleared colour, as below (the window's font reaches a little into the next line).
    bool inked(const kit::Picture& p, std::int32_t line) const {
        return 50 * message_ink(p, line) >= line_pixels();
    }
    // The desk's lists: the title on the window's first line, rows 0 to rows - 1 from line 4 on
    // (the list's rows start 32 pixels down the window), none on the lines between or after;
    // the cursor on the desk's button `at`.
    bool listed(const kit::Picture& p, std::int32_t rows, unsigned at = kFuel) const {
        bool shown = cursor_on(p, at) && inked(p, 0) && !inked(p, 1) && !inked(p, 4 + rows);
        for (std::int32_t r = 0; r < rows; ++r) shown = shown && inked(p, 4 + r);
        return shown;
    }
    // The purchase screen: the heading and fuel lines, and under them the gauge, 120 tons and
    // more of the tank's 124 (some 145 of its 150 pixels from column 163, rows 29 to 38), in
    // colour 6.
    bool purchase(const kit::Picture& p) const {
        return cursor_on(p, kFuel) && inked(p, 0) && inked(p, 1) &&
               all(p, rows(166, 136, 30, 37), kCursor);
    }
    // The wide window's screen around the window's ground: its first and last columns (from
    // row 2, under the picture's marker pixel at (1, 1)) and its rows under the window,
    // in the picture's own colour, where a page from before showed through when the hidden
    // page was copied without the picture covering it, and where the port's bottom row of
    // buttons showed under the window.
    bool wide_surround(const kit::Picture& p) const {
        const kit::PortRect w = kit::kPortWideWindow;
        return all(p, rows(0, w.left - 1, 2, 200), kit::kPortWideGround) &&
               all(p, rows(w.right + 1, 319 - w.right, 0, 200), kit::kPortWideGround) &&
               all(p, rows(0, 320, w.bottom + 1, 200), kit::kPortWideGround);
    }
    // The information desk's wide window in its ground: its first paragraph on the first line
    // left of the starport's text window, its rows 150 to 188 clear inside its edge columns
    // (where the port's screen shows its buttons and their labels' bars; the window's font
    // reaches below the labels of the row under them), and the wide window's screen around it.
    bool information(const kit::Picture& p) const {
        const std::vector<Pixel> first = rows(5, 152, kWindowTop, kWindowTop + kLine);
        return 50 * not_in(p, first, kCleared) >= line_pixels() &&
               not_in(p, rows(6, 307, 150, 189), kCleared) == 0 && wide_surround(p);
    }
    // The cargo desk's list of goods in the wide window: its title and the credits line on the
    // first two lines from the window's left edge, a good's name on line 4 (the list's rows
    // start 32 pixels down), the window's ground over the port's buttons (rows 150 to 163) and
    // the wide window's screen around it.
    bool goods(const kit::Picture& p) const {
        return wide_inked(p, 0) && wide_inked(p, 1) && wide_inked(p, 4) &&
               not_in(p, rows(6, 307, 150, 164), kCleared) == 0 && wide_surround(p);
    }
    // A list in the wide window (the save positions, a yes/no question): its title on the first
    // line, rows 0 to rows - 1 from line 4 on, none after them.
    bool wide_list(const kit::Picture& p, std::int32_t rows) const {
        bool shown = wide_inked(p, 0) && !wide_inked(p, 4 + rows) && wide_surround(p);
        for (std::int32_t r = 0; r < rows; ++r) shown = shown && wide_inked(p, 4 + r);
        return shown;
    }
    // The wide window's lines that hold glyphs, for a failure's message.
    std::string wide_lines(const kit::Picture& p) const {
        std::string out;
        for (std::int32_t l = 0; l < 23; ++l) out += wide_inked(p, l) ? '1' : '0';
        return out;
    }
    // Whether line `line` of the wide window holds glyphs left of the starport's text window.
    bool wide_inked(const kit::Picture& p, std::int32_t line) const {
        const std::int32_t top = 5 + kLine * line;
        return 50 * not_in(p, rows(6, 152, top, top + kLine), kCleared) >= line_pixels();
    }
    // Lots chosen of the list's first good: its amount and cost right of its price, on line 4.
    bool lots(const kit::Picture& p) const {
        const std::int32_t top = 5 + kLine * 4;
        return not_in(p, rows(205, 40, top, top + kLine), kCleared) > 0;
    }
    // The text window as the desk leaves it: the purchase screen's lines and gauge gone.
    bool desk_left(const kit::Picture& p) const {
        bool gone = cursor_on(p, kFuel) && off(p, rows(166, 136, 30, 37), kCursor) > 0;
        for (std::int32_t l = 1; l < kWindowHeight / kLine; ++l) gone = gone && !inked(p, l);
        return gone;
    }
    // The window's pixels, to tell one screen of the desk from the next.
    std::vector<std::uint32_t> window_pixels(const kit::Picture& p) const {
        std::vector<std::uint32_t> out;
        for (const auto& [x, y] : window_rows(kWindowTop, kWindowTop + kWindowHeight)) {
            const auto [dx, dy] = at(x, y);
            out.push_back(dx >= 0 && dy >= 0 && dx < p.width && dy < p.height
                              ? p.pixels[std::size_t(dy) * p.width + std::size_t(dx)]
                              : 0xFFFFFFFF);
        }
        return out;
    }

    // The Leave box's top row (its label starts lower) and the cursor on button position `at`.
    bool cursor_on(const kit::Picture& p, unsigned at) const {
        return all(p, rows(121, 34, 11, 12), kLeaveBox) &&
               all(p, outline(kit::port_frame(at)), kCursor);
    }
    bool starport(const kit::Picture& p) const {
        for (unsigned at = 0; at < kPositions; ++at)
            if (cursor_on(p, at)) return true;
        return false;
    }

    // The pension office's answer: the cursor on Pens, Info's frame left in colour 8, glyphs
    // on each message line and the rest of the window cleared. A line holds glyphs when 2% or
    // more of its dumped pixels are not in the cleared colour: the shorter line, "payment.",
    // covers some 8% in the window's font; glyphs squeezed to a pixel each cover 0.2%.
    bool pensions_answered(const kit::Picture& p) const {
        bool lines = true;
        for (std::int32_t l = 0; l < kPensionLines; ++l)
            lines = lines && 50 * message_ink(p, l) >= line_pixels();
        return cursor_on(p, kPens) && all(p, info_frame(), kLeft) && lines &&
               all(p, below_message(), kCleared);
    }
    std::size_t message_ink(const kit::Picture& p, std::int32_t line) const {
        const std::int32_t top = kWindowTop + kLine * line;
        return not_in(p, window_rows(top, top + kLine), kCleared);
    }
    // The dumped pixels of one line of the window.
    std::size_t line_pixels() const {
        return static_cast<std::size_t>(kWindowWidth * place_.width / 320 * kLine * place_.height /
                                        200);
    }

    // The text window's lines that hold glyphs, for a failure's message.
    std::string inked_lines(const kit::Picture& p) const {
        std::string out;
        for (std::int32_t l = 0; l < kWindowHeight / kLine; ++l) out += inked(p, l) ? '1' : '0';
        return out;
    }

    // What the model finds in a picture, for a failure's message.
    std::string seen(const kit::Picture& p) const {
        std::string cursor = "nowhere";
        for (unsigned at = 0; at < kPositions; ++at)
            if (all(p, outline(kit::port_frame(at)), kCursor)) cursor = std::to_string(at);
        return fmt::format(
            "cursor on {}, {} of Info's frame not in colour 8, {} and {} pixels of the message "
            "lines not cleared, {} of the window below them not cleared, lines inked {}, the "
            "wide window's screen {}",
            cursor, off(p, info_frame(), kLeft), message_ink(p, 0), message_ink(p, 1),
            off(p, below_message(), kCleared), inked_lines(p),
            wide_surround(p) ? "around it" : "not around it");
    }

private:
    // Info's frame but for the corner Pens's frame shares.
    static std::vector<Pixel> info_frame() {
        const kit::PortFrame pens = kit::port_frame(kPens);
        std::vector<Pixel> info = outline(kit::port_frame(kInfo));
        std::erase(info, Pixel{pens.left, pens.top});
        return info;
    }
    static std::vector<Pixel> below_message() {
        return window_rows(kWindowTop + kLine * kPensionLines, kWindowTop + kWindowHeight);
    }

    engine::fb::ColourTable colours_;
    kit::Place place_;
};

// One run of the program over the game folder.
class GameRun : public kit::ProgramRun {
public:
    GameRun(const kit::Xvfb& x, const fs::path& bin, const fs::path& game, const fs::path& dump)
        : ProgramRun(x, bin / "ks1", {"--gamefiles", game.string()}, dump) {}

    // What the newest dump shows, for a failure's message.
    std::string shown() const {
        const auto last = newest();
        if (!last) return "no frame dumped";
        const kit::Picture& p = last->second;
        std::string bars;
        for (const std::uint32_t c : {kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kGrey})
            bars += holds(p, c) ? '1' : '0';
        return fmt::format("frame {}: {} colours, colours held {}", last->first, colours(p), bars);
    }

    // From `before`, the view shown, presses `key` until a frame shows `there`, each press
    // waiting for a new view of the ground; the frame that showed it, or an empty picture after
    // `presses` presses or a press that showed nothing new.
    kit::Picture walk_until(kit::Picture before, const std::string& key, int presses,
                            const std::function<bool(const kit::Picture&)>& there) {
        for (int i = 0; i < presses && before.width > 0; ++i) {
            keys(key);
            before = frame([&](const kit::Picture& p) {
                return there(p) || (ground_screen(p) && p.pixels != before.pixels);
            });
            if (there(before)) return before;
            // A step that led nowhere new ends the walk.
            if (before.width == 0) break;
        }
        return {};
    }

    // Past the title and the main menu's `menu_keys` (a new game or the saved games) onto the
    // ground; its frame, or an empty picture when a step did not show.
    kit::Picture to_ground(const std::string& menu_keys) {
        if (!to_main_menu()) return {};
        keys(menu_keys);
        return frame(ground_screen);
    }

    // Past the title to the main menu; whether it showed.
    bool to_main_menu() {
        if (id().empty()) return false;
        if (colours(frame([](const kit::Picture& p) { return colours(p) > 8; })) <= 8) return false;
        keys("space");
        return chargen_menu(frame(chargen_menu));
    }

    // West from the ground onto the port's door, each step's Left followed by `then`: the frame
    // that shows the port, or an empty picture. A Left pressed while the door's view still
    // shows reaches the port's menu and may move the cursor on from Info.
    kit::Picture to_port(const kit::Picture& ground, const PortModel& model,
                         const std::string& then = "") {
        const kit::Picture port =
            walk_until(ground, then.empty() ? "Left" : "Left " + then, 10,
                       [&](const kit::Picture& p) { return model.starport(p); });
        if (port.width > 0) measure_menu_bar(port);
        return port;
    }

    // What the run last showed, with the port model's reading of the newest frame, for a failure.
    std::string seen_at_port(const PortModel& model) const {
        return shown() + "; " + (newest() ? model.seen(newest()->second) : "");
    }

    // A click in the middle of button position `at`.
    void click_button(const PortModel& model, unsigned at) const {
        const kit::PortFrame f = kit::port_frame(at);
        const auto [x, y] = model.at((f.left + f.right) / 2.0, (f.top + f.bottom) / 2.0);
        click(x, y);
    }
};

TEST(StarportX11, TheDoorOpensTheStarportAClickedButtonRunsItsServiceAndEscReturns) {
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    const auto& [x, dir, bin, game] = road;

    // A new game of the main menu's default party; the starport opens. Each step west is
    // followed by a Return typed while the step waits out its ticks: on the ground it does
    // nothing (the party is not broken up), and the one typed during the step onto the door
    // reaches the port's menu, which opens the information desk under the cursor (the menu's
    // clearing of its input had dropped it). The desk's wide window covers the port's buttons,
    // and on an idle machine it may be up before a frame of the bare port is read: the walk
    // ends at either. The space bar closes the desk.
    GameRun run(x, bin, game, dir / "dump");
    const kit::Picture ground = run.to_ground("Down Down Return");
    ASSERT_TRUE(ground_screen(ground)) << run.shown() << "; " << run.close().err;
    const PortModel model(ground, bin / "look.toml");
    const auto informed = [&](const kit::Picture& p) { return model.information(p); };
    const auto port_or_desk = [&](const kit::Picture& p) {
        return model.starport(p) || informed(p);
    };
    kit::Picture at_port = run.walk_until(ground, "Left Return", 10, port_or_desk);
    ASSERT_TRUE(port_or_desk(at_port)) << run.shown() << "; " << run.close().err;
    run.measure_menu_bar(at_port);
    if (!informed(at_port)) at_port = run.frame(informed, std::chrono::seconds(10));
    ASSERT_TRUE(informed(at_port))
        << "the Return typed during the step onto the door did not reach the port's menu; "
        << run.seen_at_port(model) << "; " << run.close().err;
    // As in the fuel road, a space bar the desk drops while it draws is typed again.
    const auto port = [&](const kit::Picture& p) { return model.cursor_on(p, kInfo); };
    kit::Picture closed;
    for (int tries = 0; tries < 3 && closed.width == 0; ++tries) {
        run.keys("space");
        closed = run.frame(port, std::chrono::seconds(10));
    }
    ASSERT_TRUE(port(closed)) << run.seen_at_port(model) << "; " << run.close().err;

    // A click on Pens chooses the pension office: the cursor moves there and the office runs;
    // it pays none of the kit's party.
    run.click_button(model, kPens);
    const auto answered = [&](const kit::Picture& p) { return model.pensions_answered(p); };
    const kit::Picture paid = run.frame(answered);
    ASSERT_TRUE(answered(paid)) << run.seen_at_port(model) << "; " << run.close().err;

    // The default party has money: the cargo desk's payer list shows its one row, the party
    // account (without money it has none, and the desk returns at once). Esc closes the desk.
    run.click_button(model, kBuy);
    const auto payers = [&](const kit::Picture& p) { return model.listed(p, 1, kBuy); };
    ASSERT_TRUE(payers(run.frame(payers))) << run.seen_at_port(model) << "; " << run.close().err;
    run.keys("Escape");
    const auto desk_closed = [&](const kit::Picture& p) {
        return model.cursor_on(p, kBuy) && !model.inked(p, 4);
    };
    ASSERT_TRUE(desk_closed(run.frame(desk_closed)))
        << run.seen_at_port(model) << "; " << run.close().err;

    run.keys("Escape");
    const auto back = [&](const kit::Picture& p) { return ground_screen(p) && !model.starport(p); };
    EXPECT_TRUE(back(run.frame(back))) << run.shown();

    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
}

// The trade save (money in the party account) as the saves folder's one saved game.
bool put_trade_save(const fs::path& bin) {
    fs::create_directories(bin / "saves");
    return engine::files::write_path(bin / "saves" / "game1.kssav", kit::road_trade_save())
        .has_value();
}

// The main menu's saved games continue the one save at once and the party walks into the
// port: the model of its screen, or none when a step did not show.
// The walk types a Left for each new view of the ground, the view from the door too, and such a
// Left reaches the port's menu: the cursor goes from Info to Save, a second one back. A click on
// a button answers the port's menu ahead of any key still queued, so a Left still on its way
// would reach the desk the click opens. Down is taken after every key of the walk: once it has
// moved the cursor a row down, from Info to the bank desk or from Save to Pens, no key of the
// walk is left.
std::optional<PortModel> to_trade_port(GameRun& run, const fs::path& bin,
                                       kit::Picture* first_ground = nullptr) {
    const kit::Picture ground = run.to_ground("Down Return");
    if (!ground_screen(ground)) return std::nullopt;
    if (first_ground != nullptr) *first_ground = ground;
    PortModel model(ground, bin / "look.toml");
    if (!model.starport(run.to_port(ground, model))) return std::nullopt;
    run.keys("Down");
    const auto walked = [&](const kit::Picture& p) {
        return model.cursor_on(p, kBank) || model.cursor_on(p, kPens);
    };
    if (!walked(run.frame(walked))) return std::nullopt;
    return model;
}

// The share of the pixels in which the party strip of two ground frames differs; 1 when the
// layout has no strip.
double strip_change(const kit::Picture& a, const kit::Picture& b) {
    const auto strip = kit::docked_panel("Party strip", a.width, a.height, {});
    if (!strip || a.width != b.width || a.height != b.height) return 1;
    const std::vector<std::uint32_t> pa = kit::panel_pixels(a, *strip);
    const std::vector<std::uint32_t> pb = kit::panel_pixels(b, *strip);
    std::size_t n = 0;
    for (std::size_t i = 0; i < pa.size(); ++i) n += pa[i] != pb[i];
    return pa.empty() ? 1 : double(n) / double(pa.size());
}

// Esc back onto the ground, then F6: the quick save read back, or none (F6 typed again when
// the game dropped it). With `strip_of`, the ground must show the party strip as that frame
// does (what a desk drew on the screen's pages gone from it); `strip_left` gets the share
// that still differs.
std::optional<ks1::SaveState> left_and_saved(GameRun& run, const PortModel& model,
                                             const fs::path& bin,
                                             const kit::Picture* strip_of = nullptr,
                                             double* strip_left = nullptr) {
    run.keys("Escape");
    const auto back = [&](const kit::Picture& p) {
        return ground_screen(p) && !model.starport(p) &&
               (strip_of == nullptr || strip_change(p, *strip_of) < 0.01);
    };
    const kit::Picture ground = run.frame(back, std::chrono::seconds(20));
    if (strip_of != nullptr && strip_left != nullptr)
        *strip_left = ground.width > 0
                          ? 0
                          : (run.newest() ? strip_change(run.newest()->second, *strip_of) : 1);
    if (!back(ground)) return std::nullopt;
    std::optional<ks1::SaveState> save;
    for (int tries = 0; tries < 3 && !save; ++tries) {
        run.keys("F6");
        save = kit::read_quick_save(bin / "saves" / "quick.kssav", std::chrono::seconds(20));
    }
    return save;
}

TEST(StarportX11, FuelBoughtIsInTheQuickSaveAndAnyKeyClosesInformation) {
    KIT_SKIP_UNLESS_PROGRAM();
    const auto start = std::chrono::steady_clock::now();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    const auto& [x, dir, bin, game] = road;
    ASSERT_TRUE(put_trade_save(bin));

    // The main menu's saved games continue the one save at once; the starport opens.
    GameRun run(x, bin, game, dir / "dump");
    kit::Picture first_ground;
    const std::optional<PortModel> port = to_trade_port(run, bin, &first_ground);
    ASSERT_TRUE(port) << run.shown() << "; " << run.close().err;
    const PortModel& model = *port;

    // A click on Fuel opens the desk: its list of the two fuel kinds shows in the text window.
    run.click_button(model, kFuel);
    const auto seen = [&] { return run.seen_at_port(model); };
    const auto kinds = [&](const kit::Picture& p) { return model.listed(p, 2); };
    ASSERT_TRUE(kinds(run.frame(kinds))) << seen() << "; " << run.close().err;
    // The first kind (refined, 80 a ton), then the payer list's one row, the party account.
    run.keys("Return");
    const auto payers = [&](const kit::Picture& p) { return model.listed(p, 1); };
    ASSERT_TRUE(payers(run.frame(payers))) << seen() << "; " << run.close().err;
    run.keys("Return");
    const auto purchase = [&](const kit::Picture& p) { return model.purchase(p); };
    const kit::Picture screen = run.frame(purchase);
    ASSERT_TRUE(purchase(screen)) << seen() << "; " << run.close().err;
    // One ton bought (the screen drawn again with the new totals), then paid.
    run.keys("b");
    const auto bought = [&](const kit::Picture& p) {
        return purchase(p) && model.window_pixels(p) != model.window_pixels(screen);
    };
    ASSERT_TRUE(bought(run.frame(bought))) << seen() << "; " << run.close().err;
    run.keys("p");
    const auto paid = [&](const kit::Picture& p) { return model.desk_left(p); };
    ASSERT_TRUE(paid(run.frame(paid))) << seen() << "; " << run.close().err;

    // The information desk's paragraphs in their window, which the space bar closes as any key
    // does: the port's screen again, the cursor on Info. A key the game drops while it draws is
    // typed again.
    run.click_button(model, kInfo);
    const auto informed = [&](const kit::Picture& p) { return model.information(p); };
    ASSERT_TRUE(informed(run.frame(informed))) << seen() << "; " << run.close().err;
    const auto closed = [&](const kit::Picture& p) { return model.cursor_on(p, kInfo); };
    kit::Picture again;
    for (int tries = 0; tries < 3 && again.width == 0; ++tries) {
        run.keys("space");
        again = run.frame(closed, std::chrono::seconds(10));
    }
    ASSERT_TRUE(closed(again)) << seen() << "; " << run.close().err;

    // Back on the ground the party strip is as it was before the port: the information desk's
    // window, drawn over the top of the screen, is gone from it. F6 saves; the save holds the
    // money and the fuel.
    double strip_left = 0;
    const std::optional<ks1::SaveState> save =
        left_and_saved(run, model, bin, &first_ground, &strip_left);
    ASSERT_TRUE(save) << "no quick save; the party strip differs in " << strip_left
                      << " of its pixels from the one before the port; " << run.shown() << "; "
                      << run.close().err;
    EXPECT_EQ(save->mode, ks1::kSavedOnGround);
    // The price paid tells which row of the kinds list the Return picked.
    const std::int64_t spent =
        std::int64_t{kit::kRoadTradeCredits} - kit::saved_party_value(*save, 0x088, 4);
    const std::string picked = spent == 80   ? "the first row, refined fuel at 80 a ton"
                               : spent == 48 ? "the second row, unrefined fuel at 48 a ton"
                                             : "no kind's price";
    EXPECT_EQ(spent, 80) << "the ton bought cost " << spent << " credits: " << picked
                         << "; unrefined tons counted " << kit::saved_party_value(*save, 0x0FD, 1);
    EXPECT_EQ(kit::saved_party_value(*save, 0x0FC, 1), 121u);

    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    std::printf("the fuel purchase took %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// A purchase of cargo in the window: the trade save continued, a click on the cargo desk's Buy
// shows its payer list (the party account), Return the port's goods in the wide window, each
// "+" adds a lot of the first good (Grain, 200 a lot) and Return buys them; back on the ground
// the quick save holds the money spent and the two lots in the hold. The first "+" is typed with
// the Return before the list is up, as a player types; the other keys once their screen shows.
TEST(StarportX11, CargoBoughtAtTheDeskIsInTheQuickSave) {
    KIT_SKIP_UNLESS_PROGRAM();
    const auto start = std::chrono::steady_clock::now();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    const auto& [x, dir, bin, game] = road;
    ASSERT_TRUE(put_trade_save(bin));

    GameRun run(x, bin, game, dir / "dump");
    const std::optional<PortModel> at_port = to_trade_port(run, bin);
    ASSERT_TRUE(at_port) << run.shown() << "; " << run.close().err;
    const PortModel& model = *at_port;
    const auto seen = [&] { return run.seen_at_port(model); };

    run.click_button(model, kBuy);
    const auto payers = [&](const kit::Picture& p) { return model.listed(p, 1, kBuy); };
    ASSERT_TRUE(payers(run.frame(payers))) << seen() << "; " << run.close().err;
    // Return and the first "+" typed at once: the "+" comes while the payer's row still blinks,
    // before the list of goods waits for a key, and counts there.
    run.keys("Return plus");
    const auto one_lot = [&](const kit::Picture& p) { return model.goods(p) && model.lots(p); };
    kit::Picture list = run.frame(one_lot);
    ASSERT_TRUE(one_lot(list)) << seen() << "; " << run.close().err;
    // The second lot draws the list again with the credits left and the lots chosen.
    run.keys("plus");
    const auto added = [&](const kit::Picture& p) {
        return one_lot(p) && model.window_pixels(p) != model.window_pixels(list);
    };
    ASSERT_TRUE(added(run.frame(added))) << seen() << "; " << run.close().err;
    run.keys("Return");
    const auto port = [&](const kit::Picture& p) { return model.cursor_on(p, kBuy); };
    ASSERT_TRUE(port(run.frame(port))) << seen() << "; " << run.close().err;

    const std::optional<ks1::SaveState> save = left_and_saved(run, model, bin);
    ASSERT_TRUE(save) << "no quick save; " << run.shown() << "; " << run.close().err;
    EXPECT_EQ(save->mode, ks1::kSavedOnGround);
    EXPECT_EQ(kit::saved_party_value(*save, 0x088, 4), kit::kRoadTradeCredits - 2 * 200);
    // The hold's slots (party block 0xCA on) hold good + 1: Grain twice, then nothing.
    EXPECT_EQ(kit::saved_party_value(*save, 0x0CA, 1), 1u);
    EXPECT_EQ(kit::saved_party_value(*save, 0x0CB, 1), 1u);
    EXPECT_EQ(kit::saved_party_value(*save, 0x0CC, 1), 0u);

    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    std::printf("the cargo purchase took %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// The port's save desk in the window: the trade save continued and the party in the port, a
// click on Save lists the eight numbered positions (not the quick-save or the autosaves).
// Return on the first, the trade save's own, asks whether to overwrite it, and Return on the
// question's first row, No, leaves the file as it was. Save again, Down and Return write the
// empty second position, and the port says so; the save holds the port and the party's money.
// Continued in a new run, it opens on the port's screen.
TEST(StarportRoadX11, TheSaveDeskWritesAPositionThatContinuesInThePort) {
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    const auto& [x, dir, bin, game] = road;
    ASSERT_TRUE(put_trade_save(bin));
    const fs::path first = bin / "saves" / "game1.kssav";
    const fs::path second = bin / "saves" / "game2.kssav";
    const auto bytes_of = [](const fs::path& file) {
        auto b = engine::files::read_path_limited(file, 1 << 20);
        return b ? *b : engine::Bytes{};
    };
    const engine::Bytes trade = bytes_of(first);
    ASSERT_FALSE(trade.empty());

    std::optional<PortModel> at_port;
    {
        GameRun run(x, bin, game, dir / "dump");
        at_port = to_trade_port(run, bin);
        ASSERT_TRUE(at_port) << run.shown() << "; " << run.close().err;
        const PortModel& model = *at_port;
        const auto seen = [&] {
            return run.seen_at_port(model) + "; wide window lines inked " +
                   (run.newest() ? model.wide_lines(run.newest()->second) : "");
        };
        const auto positions = [&](const kit::Picture& p) { return model.wide_list(p, 8); };
        // The question's two rows: "No" is too narrow to count as ink, "Yes" below it does.
        const auto question = [&](const kit::Picture& p) {
            return model.wide_inked(p, 0) && model.wide_inked(p, 5) && !model.wide_inked(p, 6) &&
                   model.wide_surround(p);
        };
        const auto port = [&](const kit::Picture& p) { return model.cursor_on(p, kSave); };

        run.click_button(model, kSave);
        ASSERT_TRUE(positions(run.frame(positions))) << seen() << "; " << run.close().err;
        run.keys("Return");
        ASSERT_TRUE(question(run.frame(question))) << seen() << "; " << run.close().err;
        run.keys("Return");
        ASSERT_TRUE(port(run.frame(port))) << seen() << "; " << run.close().err;
        EXPECT_EQ(bytes_of(first), trade) << "the refused overwrite wrote it";
        EXPECT_FALSE(fs::exists(second));

        run.click_button(model, kSave);
        ASSERT_TRUE(positions(run.frame(positions))) << seen() << "; " << run.close().err;
        run.keys("Down Return");
        const auto saved = [&](const kit::Picture& p) { return port(p) && model.inked(p, 0); };
        ASSERT_TRUE(saved(run.frame(saved))) << seen() << "; " << run.close().err;
        const std::optional<ks1::SaveState> save =
            kit::read_quick_save(second, std::chrono::seconds(20));
        ASSERT_TRUE(save) << seen() << "; " << run.close().err;
        EXPECT_EQ(save->mode, ks1::kSavedInStarport);
        EXPECT_EQ(kit::saved_party_value(*save, 0x088, 4), kit::kRoadTradeCredits);
        EXPECT_EQ(bytes_of(first), trade);

        run.keys("Escape");
        const kit::ChildRun r = run.close();
        EXPECT_EQ(r.code, 0) << r.err;
    }

    // Continued in a new run: the saved games' chooser lists the second position first (the
    // port's entry wrote an autosave too), on its green title band; Return takes it, and the
    // game comes back into the port.
    fs::remove(first);
    GameRun again(x, bin, game, dir / "dump-again");
    ASSERT_TRUE(again.to_main_menu()) << again.shown() << "; " << again.close().err;
    again.keys("Down Return");
    const auto chooser = [](const kit::Picture& p) {
        const auto green = std::count(p.pixels.begin(), p.pixels.end(), kGreen);
        return !p.pixels.empty() && 10 * green > static_cast<std::ptrdiff_t>(p.pixels.size());
    };
    ASSERT_TRUE(chooser(again.frame(chooser))) << again.shown() << "; " << again.close().err;
    again.keys("Return");
    const auto in_port = [&](const kit::Picture& p) { return at_port->starport(p); };
    ASSERT_TRUE(in_port(again.frame(in_port)))
        << again.seen_at_port(*at_port) << "; " << again.close().err;
    again.keys("Escape");
    const kit::ChildRun r = again.close();
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
