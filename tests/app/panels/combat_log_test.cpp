// The Combat log: recording the message area, the ring of entries, wrapping, the header with
// its key hint, drawing the lines and glyphs, and the pointer's scroll, size and drag.

#include "app/panels/combat_log.h"
#include "app/panels/canvas.h"
#include "app/pipeline/text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using app::combat_log::CombatLog;
using app::combat_log::WrappedLine;
using app::window::PointerButton;
using app::window::PointerEvent;
using app::window::PointerKind;
using engine::textlog::TextRun;
namespace cl = app::combat_log;
namespace ui = app::window::ui;

// A message-area glyph: colour 6 with the optional byte, a 6 x 8 cell whose ink is colour 3;
// the glyph itself is narrower than its cell, as the game's fonts draw.
TextRun area_glyph(char c, std::int64_t x, std::int64_t y) {
    TextRun run;
    run.x = x;
    run.y = y;
    run.colour = 6;
    run.shadow = 0;
    run.width = 6;
    run.ink_width = 5;
    run.height = 8;
    run.text = {static_cast<std::uint8_t>(c)};
    run.before = engine::textlog::CellImage(48, 0);
    run.after = engine::textlog::CellImage(48, 0);
    run.after[0] = 3;
    return run;
}

app::screen::IndexedScreen frame_with(std::vector<TextRun> glyphs) {
    app::screen::IndexedScreen frame;
    frame.text.shown = std::move(glyphs);
    return frame;
}

TEST(CombatLog, RecordsTheMessageAreaOnceAndSorted) {
    CombatLog log;
    std::vector<TextRun> area{area_glyph('b', 7, 170), area_glyph('a', 1, 170),
                              area_glyph('c', 1, 180)};
    TextRun off = area_glyph('x', 1, 168);  // above the area
    // The box's own messages are drawn without a shadow (no optional byte): they count.
    TextRun plain = area_glyph('y', 20, 170);
    plain.shadow.reset();
    TextRun other = area_glyph('z', 30, 170);
    other.colour = 7;
    TextRun page = area_glyph('w', 40, 170);
    page.page = 1;  // another surface
    area.insert(area.end(), {off, plain, other, page});
    cl::record_if_changed(log, frame_with(area));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.summary, "abyc");
    ASSERT_EQ(log.entries[0].glyphs.size(), 4u);
    EXPECT_EQ(log.entries[0].glyphs[0].text[0], 'a');
    EXPECT_EQ(log.entries[0].glyphs[3].y, 180);
    cl::record_if_changed(log, frame_with(area));  // unchanged: nothing
    EXPECT_EQ(log.entries.size(), 1u);
    cl::record_if_changed(log, frame_with({}));  // emptied: only the summary
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.summary, "");
    cl::record_if_changed(log, frame_with(area));  // back again: a new entry
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST(CombatLog, TakesAtMost128Glyphs) {
    CombatLog log;
    std::vector<TextRun> many(200, area_glyph('q', 5, 190));
    cl::record_if_changed(log, frame_with(many));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].glyphs.size(), 128u);
}

TEST(CombatLog, The257thEntryDropsTheOldest) {
    CombatLog log;
    for (int i = 0; i < 257; ++i) cl::push_entry(log, cl::text_entry("m" + std::to_string(i)));
    ASSERT_EQ(log.entries.size(), 256u);
    EXPECT_EQ(log.entries.front().text, "m1");
    EXPECT_EQ(log.entries.back().text, "m256");
    const auto lines = cl::wrap_lines(log, 186, "", "");
    EXPECT_EQ(lines.front().text, "m1");
}

TEST(CombatLog, NewestTextEqualToTheCombatTextIsLeftOut) {
    CombatLog log;
    cl::push_entry(log, cl::text_entry("Round 2"));
    cl::push_entry(log, cl::text_entry("hit"));
    EXPECT_EQ(cl::wrap_lines(log, 186, "hit", "").size(), 1u);
    EXPECT_EQ(cl::wrap_lines(log, 186, "", "hit").size(), 1u);
    EXPECT_EQ(cl::wrap_lines(log, 186, "Round 2", "").size(), 2u);  // not the newest
    EXPECT_TRUE(cl::wrap_lines(log, 0, "", "").empty());
}

TEST(CombatLog, GlyphLinesBreakAtTheWidthAndAtANewRow) {
    CombatLog log;
    std::vector<TextRun> glyphs;
    for (int i = 0; i < 5; ++i) glyphs.push_back(area_glyph('a', 1 + 6 * i, 170));
    glyphs.push_back(area_glyph('b', 1, 178));
    cl::push_entry(log, cl::glyph_entry(glyphs));
    const std::vector<WrappedLine> lines = cl::wrap_lines(log, 18, "", "");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].glyphs.size(), 3u);
    EXPECT_EQ(lines[0].glyphs[2].x, 12);
    EXPECT_EQ(lines[1].glyphs.size(), 2u);
    EXPECT_EQ(lines[1].glyphs[0].x, 0);
    EXPECT_EQ(lines[2].glyphs.size(), 1u);
}

TEST(CombatLog, TheNewestLinesAreTheTailOfAllLines) {
    // Text entries of several lines, glyph entries, and a newest text left out.
    CombatLog log;
    std::vector<TextRun> glyphs;
    for (int i = 0; i < 7; ++i) glyphs.push_back(area_glyph('g', 1 + 6 * i, 170));
    for (int i = 0; i < 12; ++i) {
        cl::push_entry(log, cl::text_entry("entry " + std::to_string(i) +
                                           " says rather more than fits on one line"));
        if (i % 3 == 0) cl::push_entry(log, cl::glyph_entry(glyphs));
    }
    cl::push_entry(log, cl::text_entry("hit"));
    const std::vector<WrappedLine> all = cl::wrap_lines(log, 60, "hit", "");
    ASSERT_GT(all.size(), 30u);
    for (const std::size_t most : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5},
                                   std::size_t{17}, all.size(), all.size() + 9}) {
        const std::vector<WrappedLine> tail = cl::wrap_lines(log, 60, "hit", "", most);
        const std::size_t n = std::min(most, all.size());
        EXPECT_EQ(tail, std::vector<WrappedLine>(all.end() - std::ptrdiff_t(n), all.end())) << most;
    }
}

TEST(CombatLog, BalancedWrapIsTheNarrowestWidthOfAsManyLines) {
    // Against trying every width from 1 up.
    const std::string texts[] = {"aaa bbb ccc",
                                 "a bb ccc dddd eeeee ffffff",
                                 "x",
                                 "averyveryverylongword and short ones",
                                 "  spaced   out  words  ",
                                 "one two three four five six seven eight nine ten"};
    for (const std::string& text : texts)
        for (std::size_t n = 1; n <= 24; ++n) {
            std::vector<std::string> want = app::side_panel::wrap_words(text, n);
            if (want.size() > 1)
                for (std::size_t w = 1; w < n; ++w) {
                    auto narrower = app::side_panel::wrap_words(text, w);
                    if (narrower.size() == want.size()) {
                        want = std::move(narrower);
                        break;
                    }
                }
            EXPECT_EQ(cl::balanced_wrap(text, n), want) << text << " at " << n;
        }
}

TEST(CombatLog, BalancedWrapEvensTheLines) {
    EXPECT_EQ(cl::fit_lines("short", 10), std::vector<std::string>{"short"});
    // At 10: "aaa bbb" / "ccc"; the narrowest width with two lines is 7.
    EXPECT_EQ(cl::balanced_wrap("aaa bbb ccc", 10), (std::vector<std::string>{"aaa bbb", "ccc"}));
    EXPECT_EQ(cl::balanced_wrap("aaaa bb cc", 9), (std::vector<std::string>{"aaaa", "bb cc"}));
}

ks1::scene::Scene fight_scene(std::uint16_t round) {
    ks1::scene::Scene s;
    s.party.assign(1024, 0);
    const std::string name = "Rhea";
    std::copy(name.begin(), name.end(), s.party.begin() + 258 + 256);
    s.walker = 1;
    s.fight = true;
    s.combat.present = true;
    s.combat.round = round;
    return s;
}

TEST(CombatLog, KeyHintOnlyInTheFirstFightsFirstRounds) {
    app::panels::GameView v;
    v.fights_begun = 1;
    const std::string hint = "Tab: target. F: fire. E: end turn. O: orders. M: menu. ?: help";
    struct Case {
        std::uint16_t round;
        std::uint8_t fights;
        std::size_t width;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {3, 1, 6 * 200, {"Round 3  Rhea / " + hint}},
        {4, 1, 6 * 200, {"Round 4  Rhea"}},
        {1, 2, 6 * 200, {"Round 1  Rhea"}},
    };
    for (const Case& c : cases) {
        v.fights_begun = c.fights;
        EXPECT_EQ(cl::key_help(fight_scene(c.round), v, static_cast<std::uint32_t>(c.width)),
                  c.want)
            << c.round << " " << int(c.fights);
    }
    v.fights_begun = 1;
    const auto narrow = cl::key_help(fight_scene(1), v, 6 * 30);
    ASSERT_GE(narrow.size(), 2u);
    EXPECT_EQ(narrow[0], "Round 1  Rhea");
    ks1::scene::Scene menu = fight_scene(1);
    menu.combat.menu_marker = true;
    menu.combat.texts[1] = "aim";
    EXPECT_EQ(cl::key_help(menu, v, 600), std::vector<std::string>{"Round 1  Rhea / aim"});
    menu.combat.texts[1].clear();
    EXPECT_EQ(cl::key_help(menu, v, 600),
              std::vector<std::string>{"Round 1  Rhea / Enter: default. Esc: close menu."});
    ks1::scene::Scene split = fight_scene(1);
    split.fight = false;
    split.broken = true;
    EXPECT_EQ(cl::key_help(split, v, 600), std::vector<std::string>{"Party split  Rhea"});
    split.combat.phase = 1;
    EXPECT_EQ(cl::key_help(split, v, 600),
              std::vector<std::string>{"Party split  Rhea (Space skips)"});
}

// The header's joins are characters the panel font draws and the text layer redraws in the
// face (a "|" showed as the 1990 font's box between the title and the hover text).
TEST(CombatLog, HeaderJoinsWithCharactersOfThePanelFont) {
    app::panels::GameView v;
    v.fights_begun = 1;
    ks1::scene::Scene hovered = fight_scene(1);
    hovered.combat.texts[1] = "Take";
    for (const ks1::scene::Scene& scene : {hovered, fight_scene(1)})
        for (const std::string& line : cl::key_help(scene, v, 6 * 200))
            for (const char c : line)
                EXPECT_TRUE(app::text::fold_char(static_cast<std::uint8_t>(c)))
                    << "'" << c << "' in " << line;
}

// The header asked again after other asks: each answer is that of its own title, hint and width.
TEST(CombatLog, KeyHelpAskedAgainAnswersForItsOwnWidthAndHint) {
    app::panels::GameView v;
    v.fights_begun = 1;
    const ks1::scene::Scene scene = fight_scene(1);
    const std::vector<std::string> wide = {
        "Round 1  Rhea / Tab: target. F: fire. E: end turn. O: orders. M: menu. ?: help"};
    EXPECT_EQ(cl::key_help(scene, v, 6 * 200), wide);
    const auto narrow = cl::key_help(scene, v, 6 * 30);
    ASSERT_GE(narrow.size(), 3u);
    EXPECT_EQ(narrow[0], "Round 1  Rhea");
    EXPECT_EQ(cl::key_help(scene, v, 6 * 200), wide);
    EXPECT_EQ(cl::key_help(scene, v, 6 * 30), narrow);
    // The same title at the same width without the hint.
    v.fights_begun = 2;
    EXPECT_EQ(cl::key_help(scene, v, 6 * 200), std::vector<std::string>{"Round 1  Rhea"});
    v.fights_begun = 1;
    EXPECT_EQ(cl::key_help(scene, v, 6 * 200), wide);
}

TEST(CombatLog, DrawShowsTheNewestLinesAndRecordsGlyphs) {
    const app::assets::PanelAssets assets;
    ks1::scene::Scene scene = fight_scene(5);
    app::panels::GameView v;
    v.log_lines = 2;
    for (int i = 0; i < 5; ++i)
        cl::push_entry(v.combat_log, cl::text_entry("t" + std::to_string(i)));
    cl::push_entry(v.combat_log, cl::glyph_entry({area_glyph('g', 1, 170)}));
    app::panels::PanelCanvas canvas = app::panels::new_canvas(192, 36);
    cl::draw(assets, scene, v, canvas);
    EXPECT_EQ(canvas.at(100, 30), 9);
    // Rows: min(2, 3) = 2 below the header: "t4" and the glyph line at y 18.
    EXPECT_EQ(canvas.at(2, 18), 3);  // the glyph's ink
    EXPECT_EQ(canvas.at(3, 18), 9);  // no ink: the canvas's pixel stays
    const auto& drawn = canvas.text.drawn;
    const auto glyph =
        std::ranges::find_if(drawn, [](const TextRun& r) { return r.text[0] == 'g'; });
    ASSERT_NE(glyph, drawn.end());
    EXPECT_EQ(glyph->x, 2);
    EXPECT_EQ(glyph->y, 18);
    EXPECT_EQ(glyph->before[0], 9);
    // Shown too, as the text layer reads it: the line is redrawn in the look's face.
    EXPECT_NE(std::ranges::find(canvas.text.shown, *glyph), canvas.text.shown.end());
    const auto t4 = std::ranges::find_if(drawn, [](const TextRun& r) { return r.text[0] == 't'; });
    ASSERT_NE(t4, drawn.end());
    EXPECT_EQ(t4->y, 9);
    EXPECT_EQ(t4->colour, 14);
    // Scrolled beyond the top: the oldest page.
    v.log_scroll = 100;
    app::panels::PanelCanvas top = app::panels::new_canvas(192, 36);
    cl::draw(assets, scene, v, top);
    std::string shown;
    for (const TextRun& r : top.text.drawn)
        if (r.y >= 9 && r.colour == 14) shown += static_cast<char>(r.text[0]);
    EXPECT_EQ(shown, "t0t1");
}

// The rows of text a drawn log shows, top to bottom, each as its characters; a blank row is "".
std::vector<std::string> drawn_rows(const app::panels::PanelCanvas& canvas) {
    std::vector<std::string> rows(static_cast<std::size_t>(canvas.height / 9));
    for (const TextRun& r : canvas.text.drawn)
        if (r.y >= 9 && r.colour == 14 && static_cast<std::size_t>(r.y / 9) < rows.size())
            rows[static_cast<std::size_t>(r.y / 9)] += static_cast<char>(r.text[0]);
    rows.erase(rows.begin());  // the header's row
    return rows;
}

TEST(CombatLog, NoShownLineStartsInsideAnEntry) {
    // Two-line entries at a width of 10 characters ("aaaa bbbb" + "cccc" and so on) in a log
    // of three rows below its one-line header.
    const app::assets::PanelAssets assets;
    ks1::scene::Scene scene = fight_scene(5);
    scene.combat.texts[0] = "Go";
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        std::int32_t scroll;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"a tail whose head scrolled out is left out, its row blank",
         {"aaaa bbbb cccc", "dddd eeee ffff"},
         0,
         {"", "dddd eeee", "ffff"}},
        {"whole entries fill the rows",
         {"aaaa bbbb cccc", "one", "dddd eeee ffff"},
         0,
         {"one", "dddd eeee", "ffff"}},
        {"scrolled by a line: the older entry's head, never its tail",
         {"aaaa bbbb cccc", "dddd eeee ffff", "gggg"},
         1,
         {"", "dddd eeee", "ffff"}},
        {"one entry longer than the rows shows its head",
         {"aaaa bbbb cccc dddd eeee ffff gggg hhhh"},
         0,
         {"aaaa bbbb", "cccc dddd", "eeee ffff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::panels::GameView v;
        v.log_lines = 3;
        v.log_scroll = c.scroll;
        for (const std::string& e : c.entries) cl::push_entry(v.combat_log, cl::text_entry(e));
        app::panels::PanelCanvas canvas = app::panels::new_canvas(64, 45);
        cl::draw(assets, scene, v, canvas);
        std::vector<std::string> rows = drawn_rows(canvas);
        rows.resize(3);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(CombatLog, GlyphCellsOfEveryWidthLandAsTheirImagesSay) {
    // Cells 1 to 17 wide (two lines), then one 90 wide and 16 high that the canvas's right
    // edge and bottom cut, each drawn several pixels at a time: a pixel whose two image bytes
    // differ takes the new one, any other keeps the ground 9; the images then hold the pixels
    // under the cell (9 off the canvas) and those it leaves.
    const app::assets::PanelAssets assets;
    const auto cell = [](std::uint16_t w, std::uint8_t h) {
        TextRun g = area_glyph('w', 1, 170);
        g.width = w;
        g.height = h;
        g.before = engine::textlog::CellImage(std::size_t{w} * h, 0);
        g.after = engine::textlog::CellImage(std::size_t{w} * h, 0);
        for (std::size_t i = 0; i < g.after.size(); ++i)
            if (i % 3 != 1) g.after[i] = static_cast<std::uint8_t>(i % 5);
        return g;
    };
    std::vector<TextRun> sources;
    for (const std::uint16_t w : {1, 3, 6, 7, 8, 9, 13, 16, 17}) sources.push_back(cell(w, 8));
    app::panels::GameView v;
    cl::push_entry(v.combat_log, cl::glyph_entry(sources));
    sources.push_back(cell(90, 16));
    cl::push_entry(v.combat_log, cl::glyph_entry({sources.back()}));
    const ks1::scene::Scene scene = fight_scene(5);
    const auto header = static_cast<std::uint32_t>(cl::key_help(scene, v, 78).size());
    app::panels::PanelCanvas canvas = app::panels::new_canvas(78, 9 * (header + 3));
    cl::draw(assets, scene, v, canvas);
    std::vector<const TextRun*> drawn;
    for (const TextRun& r : canvas.text.drawn)
        if (r.colour == 6) drawn.push_back(&r);
    ASSERT_EQ(drawn.size(), sources.size());
    for (std::size_t n = 0; n < drawn.size(); ++n) {
        const TextRun& source = sources[n];
        const TextRun& run = *drawn[n];
        const std::size_t w = source.width;
        for (std::size_t i = 0; i < source.before.size(); ++i) {
            const std::int64_t px = run.x + std::int64_t(i % w), py = run.y + std::int64_t(i / w);
            const bool changed = source.before[i] != source.after[i];
            const std::uint8_t value = changed ? source.after[i] : 9;
            EXPECT_EQ(run.before[i], 9) << n << " " << i;
            EXPECT_EQ(run.after[i], value) << n << " " << i;
            if (canvas.contains(px, py)) {
                EXPECT_EQ(canvas.at(std::uint32_t(px), std::uint32_t(py)), value) << n << " " << i;
            }
        }
    }
    EXPECT_GT(drawn.back()->x + 90, 78);
    EXPECT_GT(drawn.back()->y + 16, canvas.height);
}

TEST(CombatLog, AGlyphDrawnKeepsItsSourcesRecordAndTheGroundBesideIt) {
    // Glyphs with every field of their record set, a line of them drawn wholly inside the
    // canvas: each record is its source's but for the place, the surface and the two images,
    // shown as drawn; the ground right of the last cell and in the rows of the line stays 9.
    const app::assets::PanelAssets assets;
    std::vector<TextRun> sources;
    for (const char c : {'a', 'b', 'c'}) {
        TextRun g = area_glyph(c, 1, 170);
        g.font = 7;
        g.shadow = 4;
        g.lowered = c == 'b';
        g.dirty = c != 'b';
        g.ink_width = 4;
        for (std::size_t i = 0; i < g.after.size(); ++i)
            g.after[i] = static_cast<std::uint8_t>(i % 4 == 0 ? 3 : 0);
        sources.push_back(g);
    }
    app::panels::GameView v;
    v.log_lines = 2;
    cl::push_entry(v.combat_log, cl::glyph_entry(sources));
    const ks1::scene::Scene scene = fight_scene(5);
    app::panels::PanelCanvas canvas = app::panels::new_canvas(192, 60);
    cl::draw(assets, scene, v, canvas);
    std::vector<TextRun> drawn;
    for (const TextRun& r : canvas.text.drawn)
        if (r.colour == 6) drawn.push_back(r);
    ASSERT_EQ(drawn.size(), sources.size());
    EXPECT_EQ(canvas.text.shown, canvas.text.drawn);
    for (std::size_t n = 0; n < drawn.size(); ++n) {
        TextRun want = sources[n];
        want.x = drawn[n].x;
        want.y = drawn[n].y;
        want.page = canvas.text.page;
        want.before = drawn[n].before;
        want.after = drawn[n].after;
        EXPECT_EQ(drawn[n], want) << "glyph " << n;
        EXPECT_EQ(drawn[n].before, engine::textlog::CellImage(48, 9)) << "glyph " << n;
    }
    const TextRun& last = drawn.back();
    for (std::int64_t y = last.y; y < last.y + 8; ++y)
        for (std::int64_t x = last.x + 6; x < last.x + 20; ++x)
            EXPECT_EQ(canvas.at(std::uint32_t(x), std::uint32_t(y)), 9) << x << "," << y;
}

TEST(CombatLog, OversizedGlyphsAreNotDrawn) {
    const app::assets::PanelAssets assets;
    app::panels::GameView v;
    TextRun tall = area_glyph('T', 1, 170);
    tall.height = 17;
    tall.before = tall.after = engine::textlog::CellImage(6 * 17, 0);
    tall.after[0] = 3;
    TextRun wide = area_glyph('W', 1, 180);
    wide.width = 257;
    wide.before = wide.after = engine::textlog::CellImage(257 * 8, 0);
    wide.after[0] = 3;
    cl::push_entry(v.combat_log, cl::glyph_entry({tall}));
    cl::push_entry(v.combat_log, cl::glyph_entry({wide}));
    app::panels::PanelCanvas canvas = app::panels::new_canvas(192, 60);
    cl::draw(assets, fight_scene(5), v, canvas);
    for (const TextRun& r : canvas.text.drawn) EXPECT_NE(r.colour, 6);
}

TEST(CombatLog, PointerScrollsTogglesAndDragsTheTopEdge) {
    app::panels::GameView v;
    EXPECT_EQ(cl::pointer(v, {PointerKind::Key, PointerButton::Left, 'L', 0}, 0, 0),
              app::window::UiCommands{ui::ToggleLogSize{}});
    EXPECT_EQ(cl::pointer(v, {PointerKind::Wheel, PointerButton::Left, 0, -3}, 0, 0),
              app::window::UiCommands{ui::ScrollLog{-3}});
    const PointerEvent move{PointerKind::Move, PointerButton::Left, 0, 0};
    EXPECT_TRUE(cl::pointer(v, move, 0, 0).empty());  // no press
    v.press = {10, 2, {}, 3, 0};
    EXPECT_EQ(cl::pointer(v, move, 10, -16), app::window::UiCommands{ui::SetLogLines{5}});
    EXPECT_EQ(cl::pointer(v, move, 10, -7), app::window::UiCommands{ui::SetLogLines{4}});
    EXPECT_EQ(cl::pointer(v, move, 10, -500), app::window::UiCommands{ui::SetLogLines{20}});
    EXPECT_EQ(cl::pointer(v, move, 10, 500), app::window::UiCommands{ui::SetLogLines{2}});
    v.press.y = 4;  // pressed below the edge
    EXPECT_TRUE(cl::pointer(v, move, 10, -16).empty());
    v.press.y = 2;
    v.press.button = 1;
    EXPECT_TRUE(cl::pointer(v, move, 10, -16).empty());
}

}  // namespace
