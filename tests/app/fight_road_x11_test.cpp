// Fights as a player meets them in the window: the real program over the kit's road folder in a
// real window under Xvfb continues one of the kit's fight saves from the main menu's saved games,
// and the fight is fought from the frames the program dumps. The ambush is won twice: with the
// Combat controls, where each turn the acting member first takes a gunman as its target (the
// keyboard cursor on the gunman, its menu, Target) and then fires with the bar's Fire, which
// aims at the member's own target; and by keys alone, where each turn the cursor goes to a
// gunman and its menu's Attack fires (after a first turn in which the pointer rests on a gunman's
// entry of the initiative strip and Return's refusal leaves the tooltip with that turn). Either way
// the turn ends (End turn, or "e") once the member has fired or may not, until the log shows
// "Victory"; a gunman has fallen when the initiative strip no longer lists it. The sighting is
// left: the party walks north out of the hostile's screen each turn, never firing, until the open
// fight ends
// ("Encounter over"). Each time the log shows the end under its "Exploration" title again and
// the bar no longer offers End turn, and F6 then writes the quick save, read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/look/look.h"
#include "app/panels/registry.h"
#include "engine/io/files.h"
#include "ks1/save/file.h"
#include "tests/app/ground_program.h"
#include "tests/kit/log_text.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_fight.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The bar's colours as the dumps hold them: a button's ground (colour 1), a label that may be
// clicked (colour 15).
constexpr std::uint32_t kBarGround = 0x0000AA;
constexpr std::uint32_t kBarLabel = 0xFFFFFF;
// The line under a hostile's entry of the initiative strip (colour 12).
constexpr std::uint32_t kHostileLine = 0xFF5555;
// The bar's five buttons and what the road clicks.
constexpr int kBarFire = 0, kBarEndTurn = 4;
// Data-segment cells of the saves read back: the party's row in half cells, the current level,
// NPC n's level byte at kNpcLevel0 + kNpcBytes n.
constexpr std::size_t kPartyRow = 0x6B6C, kLevel = 0x00E8, kNpcLevel0 = 25590, kNpcBytes = 46;

// The cell where the ambush save stands the party (row, column); the party fires from there.
constexpr std::array<int, 2> kAmbushParty = {22, 6};
// The gunmen of the kit's ambush, in the order the roads fight them, as the keyboard cursor
// reaches them from the party's cell: the arrow keys from there to the gunman's cell.
std::string cursor_path(std::size_t gunman) {
    const auto& cell = kit::kAmbusherCells[gunman];
    const int rows = int(cell[0]) - kAmbushParty[0];
    const int cols = int(cell[1]) - kAmbushParty[1];
    std::string keys;
    for (int r = 0; r < std::abs(rows); ++r) keys += rows < 0 ? " Up" : " Down";
    for (int c = 0; c < std::abs(cols); ++c) keys += cols < 0 ? " Left" : " Right";
    return keys;
}

// The combat log's lines in a dumped picture; none without the log.
std::vector<kit::InkRuns> fight_log_lines(const kit::Picture& p) {
    const auto box = kit::combat_log_box(p);
    return box ? kit::log_lines(p, *box) : std::vector<kit::InkRuns>{};
}
bool fight_log_holds(const kit::Picture& p, std::string_view text) {
    const auto lines = fight_log_lines(p);
    return std::ranges::any_of(lines, [&](const kit::InkRuns& l) { return kit::reads(l, text); });
}
// Outside a fight the log's title is "Exploration" (the kit's members have no names).
bool exploring_after_fight(const kit::Picture& p) {
    const auto lines = fight_log_lines(p);
    return kit::ground_screen(p) && !lines.empty() && kit::reads(lines.front(), "Exploration");
}

// The Combat controls bar as a frame shows it: the window pixels of a rectangle of its canvas.
class FightBar {
public:
    explicit FightBar(const kit::DockedPanel& docked) : docked_(docked) {}

    // Whether every sampled pixel of canvas rows 1..18 of button `b` is the button's ground
    // but for its label: the five buttons are up (not the who-goes-first choice).
    bool buttons(const kit::Picture& p) const {
        std::size_t ground = 0, all = 0;
        for (int b = 0; b < 5; ++b)
            for (std::int64_t y = 1; y < 19; y += 3)
                for (std::int64_t x = 1; x < band() - 2; x += 3) {
                    ++all;
                    ground += colour(p, b * band() + x, y) == kBarGround;
                }
        return 10 * ground >= 7 * all;
    }
    // The choice of who goes first: labels on the bar's black, none on a button's ground.
    bool choice(const kit::Picture& p) const {
        return !buttons(p) && bright(p, 0, 0, docked_.rect.width / 2, 20);
    }
    // Whether button `b`'s label is in the colour of one that may be clicked.
    bool enabled(const kit::Picture& p, int b) const {
        return buttons(p) && bright(p, b * band(), 0, band(), 20);
    }
    // The window point in the middle of button `b`, or of the choice's left half.
    std::pair<std::int64_t, std::int64_t> button(int b) const {
        return kit::canvas_pixel(docked_.layout, docked_.rect, b * band() + band() / 2, 10);
    }
    std::pair<std::int64_t, std::int64_t> party_first() const {
        return kit::canvas_pixel(docked_.layout, docked_.rect, docked_.rect.width / 4, 10);
    }
    // The bar's pixels, to tell one frame's bar from another's.
    std::vector<std::uint32_t> pixels(const kit::Picture& p) const {
        std::vector<std::uint32_t> out;
        for (std::int64_t y = 0; y < 20; ++y)
            for (std::int64_t x = 0; x < docked_.rect.width; ++x) out.push_back(colour(p, x, y));
        return out;
    }

private:
    std::int64_t band() const { return docked_.rect.width / 5; }
    std::uint32_t colour(const kit::Picture& p, std::int64_t x, std::int64_t y) const {
        const auto [wx, wy] = kit::canvas_pixel(docked_.layout, docked_.rect, x, y);
        if (wx < 0 || wy < 0 || wx >= p.width || wy >= p.height) return 0xFFFFFFFF;
        return p.pixels[std::size_t(wy) * p.width + std::size_t(wx)];
    }
    // Some window pixel of the canvas rectangle in the label colour (the window's text layer
    // draws the labels finer than canvas pixels, so every window pixel is looked at).
    bool bright(const kit::Picture& p, std::int64_t x, std::int64_t y, std::int64_t w,
                std::int64_t h) const {
        const auto [x0, y0] = kit::canvas_pixel(docked_.layout, docked_.rect, x, y);
        const auto [x1, y1] = kit::canvas_pixel(docked_.layout, docked_.rect, x + w - 1, y + h - 1);
        for (std::int64_t wy = std::max<std::int64_t>(y0, 0); wy <= y1 && wy < p.height; ++wy)
            for (std::int64_t wx = std::max<std::int64_t>(x0, 0); wx <= x1 && wx < p.width; ++wx)
                if (p.pixels[std::size_t(wy) * p.width + std::size_t(wx)] == kBarLabel) return true;
        return false;
    }

    kit::DockedPanel docked_;
};

// The program over the road folder with one of the kit's fight saves in its saves folder.
class FightRoadRun : public kit::ProgramRun {
public:
    FightRoadRun(const kit::WindowRoad& road, const engine::Bytes& save)
        : ProgramRun(road.x, road.bin / "ks1", {"--gamefiles", road.game.string()},
                     road.dir / "dump"),
          look_(road.bin / "look.toml") {
        fs::create_directories(road.bin / "saves");
        EXPECT_TRUE(engine::files::write_path(road.bin / "saves" / "game1.kssav", save));
    }

    // Past the title, the main menu's saved games (the one save continues at once), the ground
    // once the fight's bar shows the choice of who goes first or its buttons.
    kit::Picture continue_save() {
        if (id().empty()) return {};
        if (kit::colours(frame([](const kit::Picture& p) { return kit::colours(p) > 8; })) <= 8)
            return {};
        keys("space");
        const kit::Picture menu = frame(kit::chargen_menu);
        if (!kit::chargen_menu(menu)) return {};
        keys("Down Return");
        const kit::Picture ground = frame(kit::ground_screen);
        if (!kit::ground_screen(ground)) return {};
        measure_menu_bar(ground);
        const app::Look look = app::look::load(look_, app::panels::build_registry()).look;
        const auto docked = kit::docked_panel("Combat controls", ground.width, ground.height, look);
        if (!docked) return {};
        bar_.emplace(*docked);
        initiative_ = kit::docked_panel("Initiative order", ground.width, ground.height, look);
        if (!initiative_) return {};
        const auto fighting = [&](const kit::Picture& p) {
            return kit::ground_screen(p) && (bar_->choice(p) || bar_->buttons(p));
        };
        return fighting(ground) ? ground : frame(fighting);
    }

    const FightBar& bar() const { return *bar_; }

    // The hostiles still in the fight, as the initiative strip lists them on the party's turn:
    // each entry of a hostile is underlined in its colour (12), with a pixel of the strip's grey
    // between two entries. While the hostiles move the strip lists the party alone (none).
    std::size_t hostiles(const kit::Picture& p) const {
        const auto row = kit::panel_pixels(p, *initiative_, 0, 23, initiative_->rect.width, 24);
        std::size_t runs = 0;
        for (std::size_t x = 0; x < row.size(); ++x)
            runs += row[x] == kHostileLine && (x == 0 || row[x - 1] != kHostileLine);
        return runs;
    }

    // The canvas column of the middle of the first hostile's entry in the initiative strip (its
    // underline); none while the strip lists no hostile.
    std::optional<std::int64_t> first_hostile(const kit::Picture& p) const {
        const auto row = kit::panel_pixels(p, *initiative_, 0, 23, initiative_->rect.width, 24);
        const auto from = std::ranges::find(row, kHostileLine);
        if (from == row.end()) return std::nullopt;
        const auto to = std::find_if(from, row.end(), [](auto c) { return c != kHostileLine; });
        return ((from - row.begin()) + (to - row.begin())) / 2;
    }
    // The pointer at canvas pixel (x, y) of the initiative strip.
    void point_at_initiative(std::int64_t x, std::int64_t y) const {
        const auto [wx, wy] = kit::canvas_pixel(initiative_->layout, initiative_->rect, x, y);
        point_at(wx, wy);
    }
    // The tooltip the strip shows for a pointer at canvas column x: its one-line box, 12 canvas
    // rows from the strip's top, starts 8 columns right of the pointer; its pixels from there to
    // its end (a run of its blue along its bottom row); empty without a box.
    std::vector<std::uint32_t> tooltip_box(const kit::Picture& p, std::int64_t x) const {
        const std::int64_t left = x + 8;
        const auto bottom =
            kit::panel_pixels(p, *initiative_, left, 11, initiative_->rect.width, 12);
        const auto end = std::ranges::find_if(bottom, [](auto c) { return c != kBarGround; });
        const std::int64_t width = end - bottom.begin();
        if (width < 12) return {};
        return kit::panel_pixels(p, *initiative_, left, 0, left + width, 12);
    }

    // The frames from now on until one differs from `then` in the bar or the log, and the
    // window then stands still a moment (nothing new dumped): the last of them; an empty
    // picture when nothing changed within `wait`.
    kit::Picture next_state(const kit::Picture& then, std::chrono::milliseconds wait) {
        const auto log_of = [](const kit::Picture& p) {
            const auto box = kit::combat_log_box(p);
            return box ? kit::log_lines(p, *box) : std::vector<kit::InkRuns>{};
        };
        const auto bar_then = bar_->pixels(then);
        const auto log_then = log_of(then);
        kit::Picture now = frame(
            [&](const kit::Picture& p) {
                return kit::ground_screen(p) &&
                       (bar_->pixels(p) != bar_then || log_of(p) != log_then);
            },
            wait);
        while (now.width > 0) {
            const kit::Picture later =
                frame([&](const kit::Picture& p) { return p.pixels != now.pixels; }, 800ms);
            if (later.width == 0) break;
            now = later;
        }
        return now;
    }

    // What the newest dump shows, for a failure's message.
    std::string shown() const {
        const auto last = newest();
        if (!last) return "no frame dumped";
        const kit::Picture& p = last->second;
        std::string bar = "none";
        if (bar_) {
            bar = bar_->choice(p) ? "choice" : bar_->buttons(p) ? "buttons " : "blank";
            if (bar_->buttons(p))
                for (int b = 0; b < 5; ++b) bar += bar_->enabled(p, b) ? '1' : '0';
        }
        return fmt::format("frame {}: bar {}, {} log lines{}", last->first, bar,
                           fight_log_lines(p).size(),
                           exploring_after_fight(p) ? ", exploring" : "");
    }

private:
    fs::path look_;
    std::optional<FightBar> bar_;
    std::optional<kit::DockedPanel> initiative_;
};

using Point = std::pair<std::int64_t, std::int64_t>;
// Where the pointer clicks on a frame of the fight; none when nothing waits for a click.
using NextClick = std::function<std::optional<Point>(const kit::Picture&)>;

// Plays the fight with the pointer until a frame shows it over: the log shows `end` under its
// "Exploration" title and the bar offers neither Fire nor End turn. That frame, or an empty
// picture after `most` clicks or when the program stopped answering.
kit::Picture fight_to_end(FightRoadRun& run, kit::Picture now, std::string_view end, int most,
                          int& clicks, const NextClick& next_click) {
    const FightBar& bar = run.bar();
    bool fought = false;
    for (int quiet = 0; clicks < most && quiet < 3;) {
        const bool idle =
            !bar.choice(now) && !bar.enabled(now, kBarFire) && !bar.enabled(now, kBarEndTurn);
        fought = fought || !idle;
        if (fought && idle && exploring_after_fight(now) && fight_log_holds(now, end)) return now;
        const std::optional<Point> at = next_click(now);
        if (at) {
            run.click(at->first, at->second);
            ++clicks;
        }
        // The game's answer (or the hostiles' turn); a click the game dropped is clicked again.
        const kit::Picture next = run.next_state(now, at ? 20s : 60s);
        quiet = next.width > 0 ? 0 : quiet + 1;
        if (next.width > 0) now = next;
    }
    return {};
}

// How the acting member fires at the gunman it aims at: with the bar (the gunman's menu makes it
// the member's target, then Fire) or by keys alone (the gunman's menu's Attack).
enum class Firing : std::uint8_t { Bar, Keys };

// Wins the ambush: the party goes first; on each of its turns the acting member aims the
// keyboard cursor at the first gunman still standing (from the party's cell), opens that
// gunman's menu and fires as `firing` says, then ends the turn. The gunmen fall in the order
// the road fights them, so those the initiative strip still lists on the party's turn are the
// last ones of kit::kAmbushers. With the bar, `clean_prompt_seen` tells whether the prompt line
// was clean once the first Target's menu closed (1), or not (-1). The frame that shows the
// victory over, or an empty picture after `most` actions or when the program stopped answering.
kit::Picture win_ambush(FightRoadRun& run, kit::Picture now, Firing firing, int most, int& actions,
                        int& clean_prompt_seen) {
    const FightBar& bar = run.bar();
    const bool keys = firing == Firing::Keys;
    // The frames after keys until one differs from `then` and the window then stands still a
    // moment (the menu asked for is shown, the entry chosen is carried out): the last of them.
    const auto settled = [&](const kit::Picture& then) {
        kit::Picture now =
            run.frame([&](const kit::Picture& p) { return p.pixels != then.pixels; }, 5s);
        while (now.width > 0) {
            const kit::Picture later =
                run.frame([&](const kit::Picture& p) { return p.pixels != now.pixels; }, 800ms);
            if (later.width == 0) break;
            now = later;
        }
        return now.width > 0 ? now : then;
    };
    std::size_t standing = kit::kAmbushers.size();
    bool fired = false;  // in this turn
    for (int quiet = 0; actions < most && quiet < 3; ++actions) {
        const bool turn = bar.enabled(now, kBarEndTurn);
        if (turn) standing = std::min(run.hostiles(now), kit::kAmbushers.size());
        const std::size_t gunman = kit::kAmbushers.size() - standing;
        // Over: the last gunman was left on the party's latest turn, the turn is gone, no choice
        // of who goes first waits, and the log's title is back with the victory (Fire may stay
        // enabled while the member aims at its last target).
        if (standing <= 1 && !turn && !bar.choice(now) && exploring_after_fight(now) &&
            fight_log_holds(now, "Victory"))
            return now;
        if (!turn) fired = false;
        std::chrono::milliseconds wait = 60s;  // the gunmen's turn
        bool shot = false;                     // in this action
        kit::Picture shot_frame;               // the frame that showed the shot spent
        if (bar.choice(now)) {
            if (keys)
                run.keys("space");
            else
                run.click(bar.party_first().first, bar.party_first().second);
            wait = 20s;
        } else if (turn && !fired && gunman < kit::kAmbushers.size()) {
            // The cursor on the gunman, its menu up, then its entry: Attack, or Target and Fire.
            run.keys("x" + cursor_path(gunman));
            const kit::Picture aiming = settled(now);
            run.keys("m");
            const kit::Picture menu = settled(aiming);
            run.keys(keys ? "f" : "a");
            if (!keys) {
                // The target taken and the menu closed, the bar offers Fire (unless the member
                // may not attack); Fire aims at the target the frame shows taken.
                const kit::Picture taken = settled(menu);
                // The menu closed with the cursor put away, the prompt line holds no text of
                // the gunman the cursor was on: the first fight's key hint, which shows only
                // beside no hover text, is back.
                if (clean_prompt_seen == 0) {
                    const auto hint = [](const kit::Picture& p) {
                        return fight_log_holds(p, "Tab: target. F: fire. E: end");
                    };
                    clean_prompt_seen = hint(taken) || run.frame(hint, 5s).width > 0 ? 1 : -1;
                }
                if (bar.enabled(taken, kBarFire) ||
                    run.frame([&](const kit::Picture& p) { return bar.enabled(p, kBarFire); }, 5s)
                            .width > 0) {
                    run.click(bar.button(kBarFire).first, bar.button(kBarFire).second);
                    // The shot spends the member's attack: Fire turns disabled (or the turn
                    // ends with the fight) before the turn goes on.
                    shot_frame = run.frame(
                        [&](const kit::Picture& p) {
                            return !bar.enabled(p, kBarFire) || !bar.enabled(p, kBarEndTurn);
                        },
                        20s);
                }
            }
            fired = shot = true;
            wait = 20s;
        } else if (turn) {
            if (keys)
                run.keys("e");
            else
                run.click(bar.button(kBarEndTurn).first, bar.button(kBarEndTurn).second);
            wait = 20s;
        }
        // The window once it stands still after the action (after the shot seen spent, what
        // follows it within a moment).
        kit::Picture next = run.next_state(shot_frame.width > 0 ? shot_frame : now,
                                           shot_frame.width > 0 ? 2000ms : wait);
        if (next.width == 0) next = shot_frame;
        quiet = next.width > 0 ? 0 : quiet + 1;
        std::printf("action %d: gunman %zu, turn %d, shot %d, choice %d -> %s\n", actions, gunman,
                    turn, shot, bar.choice(now), next.width > 0 ? run.shown().c_str() : "quiet");
        std::fflush(stdout);
        if (next.width > 0) now = next;
    }
    return {};
}

// Walks away from the fight: the party goes first, then each turn the pointer clicks the 1990
// view's top row above the party (a walk north, away from the hostile) and then End turn.
kit::Picture leave_fight(FightRoadRun& run, const kit::Picture& now, const kit::Place& view,
                         int most, int& clicks) {
    const FightBar& bar = run.bar();
    bool walked = false;
    return fight_to_end(run, now, "Encounter over", most, clicks,
                        [&](const kit::Picture& p) -> std::optional<Point> {
                            if (bar.choice(p)) return bar.party_first();
                            if (!bar.enabled(p, kBarEndTurn)) return std::nullopt;
                            walked = !walked;
                            if (!walked) return bar.button(kBarEndTurn);
                            // The party's square of the view (16 x 16 pixels), else where the
                            // save stands it.
                            const auto square = kit::party_square(kit::ground_view(p, view));
                            return view.at((square ? square->first : 96) + 8, 8, 192, 112);
                        });
}

// The quick save F6 writes once the fight is over (a key the game drops while it draws is typed
// again), read back; none when it was not written.
std::optional<ks1::SaveState> quick_save_after_fight(FightRoadRun& run, const fs::path& quick) {
    for (int tries = 0; tries < 3 && !fs::exists(quick); ++tries) {
        run.keys("F6");
        const auto until = Clock::now() + 20s;
        while (Clock::now() < until && !fs::exists(quick)) std::this_thread::sleep_for(20ms);
    }
    if (!fs::exists(quick)) return std::nullopt;
    std::ifstream in(quick, std::ios::binary);
    auto save = ks1::save::decode(engine::Bytes{std::istreambuf_iterator<char>(in), {}});
    if (!save) return std::nullopt;
    return std::move(*save);
}

// The party's first turn with the pointer resting on the first gunman's entry of the initiative
// strip: the tooltip previews that gunman; Return takes its default entry, which the surprised
// party may not carry out, and the refusal becomes the tooltip's text for the rest of the turn;
// once the turn is ended and the party's next turn comes, the pointer still resting there, the
// tooltip no longer holds the refusal. The frame of that next turn, or an empty picture.
kit::Picture refusal_leaves_with_its_turn(FightRoadRun& run, kit::Picture now) {
    const FightBar& bar = run.bar();
    const auto turn = [&](const kit::Picture& p) { return bar.enabled(p, kBarEndTurn); };
    const auto party_turn = [&](kit::Picture p) {
        for (int i = 0; i < 3 && p.width > 0 && !turn(p); ++i) {
            if (bar.choice(p)) run.keys("space");
            p = run.frame([&](const kit::Picture& q) { return turn(q) || bar.choice(q); }, 60s);
        }
        return turn(p) ? p : kit::Picture{};
    };
    now = party_turn(now);
    if (now.width == 0) return {};
    const auto gunman = run.first_hostile(now);
    EXPECT_TRUE(gunman) << "no gunman in the initiative strip";
    if (!gunman) return {};
    run.point_at_initiative(*gunman, 12);
    std::vector<std::uint32_t> preview;
    run.frame(
        [&](const kit::Picture& p) {
            preview = run.tooltip_box(p, *gunman);
            return !preview.empty();
        },
        10s);
    EXPECT_FALSE(preview.empty()) << "no tooltip over the gunman's entry; " << run.shown();
    run.keys("Return");
    std::vector<std::uint32_t> refusal;
    run.frame(
        [&](const kit::Picture& p) {
            refusal = run.tooltip_box(p, *gunman);
            return !refusal.empty() && refusal != preview;
        },
        10s);
    EXPECT_TRUE(!refusal.empty() && refusal != preview)
        << "Return left the tooltip as it was; " << run.shown();
    run.keys("e");
    now = run.frame([&](const kit::Picture& p) { return !turn(p); }, 20s);
    now = party_turn(now);
    if (now.width == 0) return {};
    // The window after the turn's start has settled.
    for (kit::Picture later = now; later.width > 0;
         later = run.frame([&](const kit::Picture& p) { return p.pixels != now.pixels; }, 800ms))
        now = later;
    EXPECT_TRUE(run.tooltip_box(now, *gunman) != refusal)
        << "the refusal stayed in the tooltip into the next turn; " << run.shown();
    return now;
}

// The ambush continued from the saved games and won as `firing` says; the quick save after it
// is a game saved on the ground.
void win_the_ambush(Firing firing) {
    const auto start = Clock::now();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    FightRoadRun run(road, kit::road_ambush_save());
    const kit::Picture fight = run.continue_save();
    ASSERT_GT(fight.width, 0u) << "no fight's bar on the ground; " << run.shown() << "; "
                               << run.close().err;
    // The pointer rests on the menu bar, over nothing of the game (no hover).
    run.point_at_menu_bar();

    kit::Picture first = fight;
    if (firing == Firing::Keys) {
        first = refusal_leaves_with_its_turn(run, fight);
        ASSERT_GT(first.width, 0u) << run.shown() << "; " << run.close().err;
        run.point_at_menu_bar();
    }

    int actions = 0;
    int clean_prompt = 0;  // after the first Target: 1 clean, -1 not, 0 not seen
    const kit::Picture won = win_ambush(run, first, firing, 200, actions, clean_prompt);
    if (firing == Firing::Bar) {
        EXPECT_EQ(clean_prompt, 1) << "the prompt line kept a hover text after the menu closed";
    }
    EXPECT_GT(won.width, 0u) << "no victory in " << actions << " actions; " << run.shown();
    // The fight over, the game takes keys again: F6 writes the quick save, a game saved on the
    // ground.
    if (won.width > 0) {
        const auto save = quick_save_after_fight(run, road.bin / "saves" / "quick.kssav");
        ASSERT_TRUE(save) << "no quick save after the fight; " << run.shown();
        EXPECT_EQ(save->mode, ks1::kSavedOnGround);
    }
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    std::printf("the ambush took %d actions, %.1f s\n", actions,
                std::chrono::duration<double>(Clock::now() - start).count());
}

// Target, then Fire: the Combat controls' Fire aims at the acting member's own target only, so
// each turn the gunman's menu makes it the target first (a fallen one stays the target, and Fire
// stays enabled for it, until another is taken).
TEST(FightRoadX11, TheAmbushIsWonWithTheCombatControls) {
    KIT_SKIP_UNLESS_PROGRAM();
    win_the_ambush(Firing::Bar);
}

// Keys alone, the pointer never clicked: "m" on the keyboard cursor opens the gunman's own menu
// (a kept departure: the cell's menu holds no Attack), whose Attack fires.
TEST(FightRoadX11, TheAmbushIsWonByKeysAlone) {
    KIT_SKIP_UNLESS_PROGRAM();
    win_the_ambush(Firing::Keys);
}

// The kit's sighting, continued from the saved games, is left with the pointer: the party, which
// never fires, walks north out of the hostile's screen, and the open fight ends. The quick save
// after it holds the party north of where it stood and the hostile still on the level.
TEST(FightRoadX11, TheSightingIsLeftByWalkingAwayWithThePointer) {
    KIT_SKIP_UNLESS_PROGRAM();
    const auto start = Clock::now();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    FightRoadRun run(road, kit::road_sighting_save());
    const kit::Picture fight = run.continue_save();
    ASSERT_GT(fight.width, 0u) << "no fight's bar on the ground; " << run.shown() << "; "
                               << run.close().err;
    const auto view = kit::viewport_place(fight.width, fight.height, app::Look{});
    ASSERT_TRUE(view) << "no Viewport; " << run.close().err;
    run.point_at_menu_bar();

    int clicks = 0;
    const kit::Picture left = leave_fight(run, fight, *view, 60, clicks);
    EXPECT_GT(left.width, 0u) << "no end of the fight in " << clicks << " clicks; " << run.shown();
    if (left.width > 0) {
        const auto save = quick_save_after_fight(run, road.bin / "saves" / "quick.kssav");
        ASSERT_TRUE(save) << "no quick save after the fight; " << run.shown();
        EXPECT_EQ(save->mode, ks1::kSavedOnGround);
        const auto word = [&](std::size_t at) { return save->ds[at] | save->ds[at + 1] << 8; };
        EXPECT_LT(word(kPartyRow), 2 * 22);  // north of the start row
        // NPC 1's level byte: still the party's level.
        EXPECT_EQ(save->ds[kNpcLevel0 + kNpcBytes], save->ds[kLevel]);
    }
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    std::printf("the sighting was left in %d clicks, %.1f s\n", clicks,
                std::chrono::duration<double>(Clock::now() - start).count());
}

}  // namespace
