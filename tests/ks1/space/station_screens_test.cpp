/*
 * Draws whole station screens with the real station routines on a fixture game and compares what
 * lands on the page with cells and pixels worked out separately. A test plants label tables,
 * format strings and crew records in the image and the party block, notes the draw page, then runs
 * a routine by name through a host that records the routines called. The text log is read back as
 * sorted cells and set against cells built from the same labels. Planting must come before the
 * run, since the routines read that state. The last test uses a scripted service object instead,
 * to follow errors.
 */
#include "ks1/space/station_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "engine/present/textlog.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/station_host.h"
#include "ks1/space/stations/stations.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/kit/space_services.h"

namespace space_station_screens_test {

namespace {

using namespace ks1;
using host::RoutineResult;
using state::party_byte;
using state::set_party_byte;
using state::space_poke_byte;
using state::space_poke_word;

// One drawn character as the text log shows it: row, column, colour and the code.
using Cell = std::tuple<std::int64_t, std::int64_t, int, int>;

// The characters shown on a page from row 82 down (the station area), in reading order; blanks
// leave none.
std::vector<Cell> drawn_cells(const SpaceGame& g, unsigned page) {
    std::vector<Cell> cells;
    for (const auto& r : engine::textlog::page_text(g.assets.fb, page).shown)
        if (r.y >= 82 && !r.text.empty() && r.text[0] != ' ')
            cells.emplace_back(r.y, r.x, r.colour, r.text[0]);
    // Both sides of a comparison are sorted, because the expected lines are not listed in reading
    // order: extra rows are appended after the labels. Duplicates are kept, so a character logged
    // twice would not match one expected once.
    std::sort(cells.begin(), cells.end());
    return cells;
}

// The independent writer: a text at (row, column) in a colour as the cells of an 8-pixel font,
// blanks leaving no cell.
struct Written {
    std::int64_t row = 0;
    std::int64_t column = 0;
    std::string text;
    int colour = 0;
};

// Character i of a line lands at column + 8 * i, so "A B" at column 40 gives cells at 40 and 56:
// the blank leaves no cell but still takes its 8 pixels. The cast to an unsigned byte keeps glyph
// codes above 127 positive where char is signed.
std::vector<Cell> write_cells(const std::vector<Written>& lines) {
    std::vector<Cell> cells;
    for (const Written& w : lines)
        for (std::size_t i = 0; i < w.text.size(); ++i)
            if (w.text[i] != ' ')
                cells.emplace_back(w.row, w.column + 8 * static_cast<std::int64_t>(i), w.colour,
                                   static_cast<std::uint8_t>(w.text[i]));
    std::sort(cells.begin(), cells.end());
    return cells;
}

// Digits as the numeric glyphs: each digit plus the delta, "/" as 175.
std::string glyphs(std::string text, int delta = 0x80) {
    // With the default delta "7" (0x37) becomes 0xB7, and with 0xA0 "2" (0x32) becomes 0xD2. The
    // slash is replaced first; 175 is no digit, so the second test leaves it alone. Letters, signs
    // and commas pass through unchanged.
    for (char& c : text) {
        if (c == '/') c = static_cast<char>(175);
        if (c >= '0' && c <= '9') c = static_cast<char>(c + delta);
    }
    return text;
}

}  // namespace

namespace {

// One entry of a label table, which takes 9 bytes in the image: row, column, text offset and text
// segment as words, then the colour as a byte.
struct Label {
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    std::string text;  // empty: the pointer 0:0
    std::uint8_t colour = 0;
};

// Planted texts grow upwards from here. They must stay below 0xE000, where the medical test keeps
// its result list.
constexpr std::uint16_t kTexts = 0xC000;

// Holds one game per test and the helpers that plant data in it. Far pointers with segment 0x261D
// refer to the image, those with 0x9000 to the party block.
class Screens : public ::testing::Test {
protected:
    // The far pointer at 0x3456 is stored as offset, then segment.
    void SetUp() override {
        f = kit::space_fixture();
        g().image[0x3456] = 0;  // the party block at 9000:0000
        space_poke_word(g(), 0x3456, 0);
        space_poke_word(g(), 0x3458, 0x9000);
    }
    SpaceGame& g() { return f->game; }

    // A NUL-terminated text in the image's free area; answers its offset.
    std::uint16_t text(std::string_view s) {
        const std::uint16_t at = next_;
        for (const char c : s) space_poke_byte(g(), next_++, static_cast<std::uint8_t>(c));
        space_poke_byte(g(), next_++, 0);
        return at;
    }
    // Writes to a fixed address and adds a NUL, so a text must fit the gap before the next one:
    // "%s%d" at 0x15B7 ends with its NUL at 0x15BB, one byte before the text at 0x15BC.
    void text_at(std::uint16_t at, std::string_view s) {
        for (const char c : s) space_poke_byte(g(), at++, static_cast<std::uint8_t>(c));
        space_poke_byte(g(), at, 0);
    }
    // Plants the text in the free area and a four-byte far pointer to it at the cell, which is why
    // arrays of these cells are stepped by 4.
    void far_text(std::uint16_t cell, std::string_view s) {
        space_poke_word(g(), cell, text(s));
        space_poke_word(g(), static_cast<std::uint16_t>(cell + 2), 0x261D);
    }
    void table(std::uint16_t at, const std::vector<Label>& labels) {
        for (const Label& l : labels) {
            space_poke_word(g(), at, l.row);
            space_poke_word(g(), at + 2, l.column);
            const std::uint16_t t = l.text.empty() ? 0 : text(l.text);
            space_poke_word(g(), at + 4, t);
            space_poke_word(g(), at + 6, l.text.empty() ? 0 : 0x261D);
            space_poke_byte(g(), at + 8, l.colour);
            at += 9;
        }
        // The table ends at an entry whose colour byte is 0xFF; the rest of that entry is left as
        // it was. For 15 labels at 0x07B3 the last entry starts at 0x07B3 + 135 = 0x083A and its
        // mark is at 0x0842, right before the system name pointers at 0x0843.
        space_poke_byte(g(), at + 8, 0xFF);
    }
    void name(unsigned member, std::string_view s) {
        // The loop runs one step past the text to write the closing NUL, so a shorter name cannot
        // keep the tail of an earlier one. A member's name starts at byte 2 of a 256-byte record.
        for (std::size_t i = 0; i <= s.size(); ++i)
            set_party_byte(g(), 256 * member + 2 + i,
                           i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }

    // Runs the routine by name on a page whose text is forgotten first.
    RoutineResult run(std::string_view name, std::vector<std::int32_t> words = {}) {
        // Without the reset, text from the previous case would be read back together with this
        // run's.
        engine::textlog::reset(g().assets.fb);
        StationHost h(engine::Bytes(0x10000, 0), g(), 0xFEFE, 0);
        // The scope must live until the call has returned, because nested calls by name go through
        // this handler. A name is recorded before it is dispatched. The five names listed here
        // just answer ok, so they draw nothing and the cells belong to the screen under test;
        // other names reach the real routines.
        state::StationTableScope scope(
            [this](host::SpaceServices& s, std::string_view n, host::Args w, std::uint32_t stack) {
                called.emplace_back(n);
                if (n == "handle_station_key" || n == "assign_station" || n == "choose_station" ||
                    n == "draw_inventory_panel" || n == "draw_inventory_detail_panel")
                    return RoutineResult::ok();
                return stations::call_station_routine(s, n, w, stack);
            });
        return h.call_routine(name, words);
    }

    kit::TextLogOn log_;
    std::unique_ptr<kit::SpaceFixture> f;
    std::vector<std::string> called;
    std::uint16_t next_ = kTexts;
};

// A table of labels in two columns, label k reading "Lk" in one of the colours 1 to 15.
std::vector<Label> numbered(int count) {
    // The first nine labels go to column 40 and the rest to column 220, each column starting at
    // row 2: label 10 is at row 10, column 220, in colour 11. Up to 18 labels therefore never
    // share a place.
    std::vector<Label> labels;
    for (int k = 0; k < count; ++k)
        labels.push_back({static_cast<std::uint16_t>(2 + 8 * (k % 9)),
                          static_cast<std::uint16_t>(k < 9 ? 40 : 220), "L" + std::to_string(k),
                          static_cast<std::uint8_t>(k % 15 + 1)});
    return labels;
}

// The labels as the screen should draw them, from the fixture's table with the replaced texts
// and colours and the hidden ones left out.
std::vector<Written> shown(const std::vector<Label>& labels, int row_offset,
                           const std::map<int, std::string>& texts,
                           const std::map<int, int>& colours = {}, std::set<int> hidden = {}) {
    // A label without an override keeps the text and colour of its table entry, so each test
    // states only what the routine has to change. The row offset turns table rows into page rows.
    std::vector<Written> out;
    for (int k = 0; k < static_cast<int>(labels.size()); ++k) {
        if (hidden.contains(k)) continue;
        const Label& l = labels[static_cast<std::size_t>(k)];
        const auto t = texts.find(k);
        const auto c = colours.find(k);
        out.push_back({l.row + row_offset, l.column, t != texts.end() ? t->second : l.text,
                       c != colours.end() ? c->second : l.colour});
    }
    return out;
}

// Label 0 takes the pilot's name, 8 to 11 the four systems, 12 the state, 13 the hull and 14 the
// speed. The remaining labels must come out exactly as planted, which shows that the routine
// leaves them alone.
TEST_F(Screens, PilotFillsItsLabelsFromTheShipState) {
    const std::vector<Label> labels = numbered(15);
    table(0x07B3, labels);
    for (int j = 0; j < 4; ++j) far_text(0x0843 + 4 * j, std::string("Sys") + char('A' + j));
    text_at(0x15AD, "P:%s");
    text_at(0x15B7, "%s%d");
    text_at(0x15BC, "Docked");
    text_at(0x15CA, "Adrift");
    text_at(0x15D6, "Damaged");
    text_at(0x15E2, "%d");
    text_at(0x15E5, "%d/");
    name(2, "Ann");
    // Colour bytes are looked up at 0x0168 + member, here member 2; 0x016F holds the one used when
    // nobody is at the station. The chosen byte is expected at 0x0168 + 10 afterwards.
    space_poke_byte(g(), 0x0168 + 2, 5);
    space_poke_byte(g(), 0x016F, 12);

    struct Case {
        std::uint8_t pilot;
        std::array<std::uint8_t, 4> condition;
        std::uint8_t state;
        std::uint8_t hull;
        std::int16_t speed;
        std::map<int, std::string> texts;
        int speed_colour;
        int palette;
    };
    // Systems show 100 - condition, never below 0: conditions 100, 40, 0 and 130 give 0, 60, 100
    // and 0. The hull follows the same subtraction, 100 to "0" and 10 to "90", but keeps plain
    // digits. Speed -2 is shown without its sign as "2/" in colour 2, speed 1 as "1/" in colour 9.
    const std::vector<Case> cases = {
        {2,
         {100, 40, 0, 130},
         0,
         100,
         -2,
         {{0, "P:Ann"},
          {8, "SysA" + glyphs("0")},
          {9, "SysB" + glyphs("60")},
          {10, "SysC" + glyphs("100")},
          {11, "SysD" + glyphs("0")},
          {12, "Docked"},
          {13, "0"},
          {14, glyphs("2/", 0xA0)}},
         2,
         5},
        // Nobody at the station: label 0 stays as the table has it, the no-crew colour.
        {0,
         {99, 99, 99, 99},
         7,
         10,
         1,
         {{8, "SysA" + glyphs("1")},
          {9, "SysB" + glyphs("1")},
          {10, "SysC" + glyphs("1")},
          {11, "SysD" + glyphs("1")},
          {12, "Damaged"},
          {13, "90"},
          {14, glyphs("1/", 0xA0)}},
         9,
         12},
    };
    for (const Case& c : cases) {
        set_party_byte(g(), 160, c.pilot);
        for (int j = 0; j < 4; ++j) set_party_byte(g(), 194 + j, c.condition[j]);
        set_party_byte(g(), 193, c.state);
        set_party_byte(g(), 198, c.hull);
        space_poke_word(g(), 0x0351, static_cast<std::uint16_t>(c.speed));
        state::back_buffer(g());
        // The page number is taken before the run because the routine finishes with a flip, after
        // which the draw page need not be the one just drawn.
        const unsigned page = state::space_draw_page(g());
        called.clear();
        ASSERT_EQ(run("draw_pilot_station"), RoutineResult::ok());
        EXPECT_EQ(drawn_cells(g(), page),
                  write_cells(shown(labels, 82, c.texts, {{14, c.speed_colour}})));
        EXPECT_EQ(state::space_peek_byte(g(), 0x0168 + 10), c.palette);
        EXPECT_EQ(called.back(), "flip_with_cursor");
    }
}

TEST_F(Screens, EngineeringRowsBarsAndTheSystemTable) {
    const std::vector<Label> labels = numbered(10);
    table(0x0853, labels);
    text_at(0x162A, "E:%s");
    text_at(0x1637, "Ok");
    text_at(0x1645, "Hot");
    text_at(0x1654, "Bad");
    text_at(0x1663, "%d");
    text_at(0x1666, "%s=%s");
    text_at(0x166E, "%d");
    name(3, "Eve");
    set_party_byte(g(), 164, 3);
    set_party_byte(g(), 162, 0);  // nobody at gun 2
    // The values cover both ends and an excess: 100 and 150 both show 0, 40 shows 60 and 0 shows
    // 100. They belong to labels 3 to 6, in that order.
    const std::array<std::uint8_t, 4> condition{100, 150, 40, 0};
    for (int j = 0; j < 4; ++j) {
        set_party_byte(g(), 194 + j, condition[j]);
        space_poke_word(g(), 0x34BC + 2 * j, j == 2 ? 0 : 0xFFFF);  // a repair of gun 1 runs
    }
    set_party_byte(g(), 193, 1);
    set_party_byte(g(), 198, 75);

    // The mode is switched on the same game, so the second pass starts with the texts the first
    // one left in the image. The pixel checks after the loop look at the page of the second pass.
    for (const bool table_mode : {false, true}) {
        g().ui_mode = table_mode;
        state::back_buffer(g());
        const unsigned page = state::space_draw_page(g());
        ASSERT_EQ(run("draw_engineer_station"), RoutineResult::ok());
        // Labels 5 and 6 had their own texts remapped in place.
        std::map<int, std::string> texts{
            {0, "E:Eve"}, {5, glyphs("L5")}, {6, glyphs("L6")}, {7, "25"}, {9, "Hot"}};
        std::set<int> hidden;
        std::vector<Written> extra;
        const std::array<std::string, 4> values{"0", "0", "60", "100"};
        if (!table_mode) {
            // The right side of an assignment is evaluated before the left, so contains() is asked
            // before operator[] can add the key. Labels 5 and 6 thus keep their remapped names,
            // and 3 and 4 fall back to the plain ones.
            for (int j = 0; j < 4; ++j)
                texts[3 + j] = texts.contains(3 + j)
                                   ? texts[3 + j] + "=" + glyphs(values[j])
                                   : "L" + std::to_string(3 + j) + "=" + glyphs(values[j]);
        } else {
            // The task line in place of the name; the rows as an aligned table: names of two
            // glyphs (16 + a blank 8 = 24 to the colon), the value ending at 24 + 8 + 8 + 24.
            texts[0] = glyphs("gun1 +1 in 0s, all 0m");
            hidden = {3, 4, 5, 6};
            // Values are right-aligned to end 64 pixels after the label's column: "100" starts at
            // 64 - 24 = 40, "60" at 48 and "0" at 56. Name, colon and value are separate lines
            // here since the gaps between them are not whole words of the table text.
            for (int j = 0; j < 4; ++j) {
                const Label& l = labels[static_cast<std::size_t>(3 + j)];
                const std::string n = j >= 2 ? glyphs(l.text) : l.text;
                const std::string v = glyphs(values[j]);
                extra.push_back({l.row + 82, l.column, n, l.colour});
                extra.push_back({l.row + 82, l.column + 24, ":", l.colour});
                extra.push_back(
                    {l.row + 82, l.column + 64 - 8 * static_cast<int>(v.size()), v, l.colour});
            }
        }
        std::vector<Written> want = shown(labels, 82, texts, {}, hidden);
        want.insert(want.end(), extra.begin(), extra.end());
        EXPECT_EQ(drawn_cells(g(), page), write_cells(want)) << table_mode;
    }
    // Bars of 100 - condition: none at 100, the engineer's colour while a repair runs, colour 6
    // for a system with nobody at it; the hull bar in colour 6.
    const unsigned page = state::space_draw_page(g());
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 115, 201), 0);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 131, 201), 3);
    // Condition 40 leaves 60 to show, one pixel for each point: from 201 the last lit column is
    // 201 + 60 - 1 = 260, and 261 is dark. In the same way the 100 points of the fourth system
    // reach column 300.
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 131, 260), 3);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 131, 261), 0);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 139, 300), 6);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 179, 231), 6);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 179, 232), 0);
}

TEST_F(Screens, MedicalListsItsPatients) {
    const std::vector<Label> labels = numbered(17);
    table(0x08D6, labels);
    text_at(0x16A0, "%d/%d");
    text_at(0x16A6, "%d");
    text_at(0x16AB, "%d,%d");
    text_at(0x16B1, "M:%s");
    name(3, "Cy");
    name(1, "Al");
    name(4, "Doc");
    // Fills bytes 35 to 37 of a record, counted from the name at byte 2.
    const auto record = [&](unsigned m, std::uint8_t r35, std::uint8_t r36, std::uint8_t r37) {
        set_party_byte(g(), 256 * m + 2 + 35, r35);
        set_party_byte(g(), 256 * m + 2 + 36, r36);
        set_party_byte(g(), 256 * m + 2 + 37, r37);
    };
    record(3, 50, 10, 30);
    record(1, 5, 9, 9);
    space_poke_byte(g(), 0x0168 + 4, 13);
    space_poke_byte(g(), 0x016F, 12);

    struct Case {
        std::array<std::uint8_t, 4> places;
        std::uint8_t medic;
        int patients;
        std::map<int, std::string> texts;
        std::map<int, int> colours;
        std::set<int> hidden;
        int palette;
    };
    // Places holding 0, 10, 12 or 255 count as empty, so the first case finds members 3 and 1,
    // listed without gaps. Labels 13 and 14 show byte 35 minus byte 36, then byte 36: 50 - 10
    // gives "40,10" and 5 - 9 gives "-4,9", with the sign kept. Labels 9 and 10 take the member
    // number as colour. Label 6 goes with fewer than two patients, 7 and 8 with none.
    const std::vector<Case> cases = {
        {{3, 0, 12, 1},
         4,
         2,
         {{0, "M:Doc"},
          {2, "Cy"},
          {3, "Al"},
          {9, glyphs("20/10")},
          {10, glyphs("9")},
          {13, glyphs("40,10")},
          {14, glyphs("-4,9")}},
         {{9, 3}, {10, 1}},
         {},
         13},
        {{3, 0, 0, 0},
         0,
         1,
         {{2, "Cy"}, {9, glyphs("20/10")}, {13, glyphs("40,10")}},
         {{9, 3}},
         {6},
         12},
        {{0, 10, 0, 255}, 4, 0, {{0, "M:Doc"}}, {}, {6, 7, 8}, 13},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) set_party_byte(g(), 168 + i, c.places[i]);
        set_party_byte(g(), 166, c.medic);
        // Fills four words with a pattern, so that it can be seen below how far the routine wrote.
        for (std::uint16_t i = 0; i < 8; ++i) space_poke_byte(g(), 0xE000 + i, 0xEE);
        state::back_buffer(g());
        const unsigned page = state::space_draw_page(g());
        EXPECT_EQ(run("draw_medical_station", {7, 0xE000, 0x261D}),
                  RoutineResult::ok(static_cast<std::uint16_t>(c.patients)));
        // The portraits' own glyphs aside.
        std::vector<Cell> cells = drawn_cells(g(), page);
        std::erase_if(cells, [](const Cell& cell) { return std::get<1>(cell) == 124; });
        EXPECT_EQ(cells, write_cells(shown(labels, 82, c.texts, c.colours, c.hidden)));
        EXPECT_EQ(state::space_peek_byte(g(), 0x0168 + 10), c.palette);
        if (c.patients == 2) {
            // An entry is 8 plus the index of the place, not the member: the patients lie in
            // places 0 and 3, giving 8 and 11.
            EXPECT_EQ(state::space_peek_word(g(), 0xE000), 8);
            EXPECT_EQ(state::space_peek_word(g(), 0xE002), 11);
            // The patient's box in the member's colour.
            EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 113 + 14 + 12, 124 + 24), 1);
        }
        // The word after the last patient must still hold the filler, so the list has no end mark
        // and the caller has to rely on the returned count.
        EXPECT_EQ(state::space_peek_word(g(), 0xE000 + 2 * c.patients), 0xEEEE);
    }
}

TEST_F(Screens, CommunicationsContactsSystemsAndDocks) {
    std::vector<Label> labels;
    for (int k = 0; k < 6; ++k)
        labels.push_back({static_cast<std::uint16_t>(60 + 8 * k), 240, "H" + std::to_string(k),
                          static_cast<std::uint8_t>(k + 1)});
    table(0x0F92, labels);
    text_at(0x1986, "C:%s");
    text_at(0x1990, "%s+%s");
    text_at(0x1996, "%s");
    text_at(0x19A1, "%s-%s");
    name(0, "Zed");  // nobody at the station: member 0's name all the same
    set_party_byte(g(), 165, 0);
    space_poke_byte(g(), 0x0168, 7);
    set_party_byte(g(), 6, 1);
    // The words from 0x039F give the first dock entry of each system, and the next system's word
    // ends the range: system 1 owns entries 4 and 5.
    space_poke_word(g(), 0x039F + 2, 4);  // system 1's dock entries from 4
    space_poke_word(g(), 0x039F + 4, 6);  // system 2's from 6
    for (int i = 0; i < 8; ++i) {
        far_text(0x04A1 + 4 * i, "N" + std::to_string(i));
        far_text(0x03C1 + 4 * i, "T" + std::to_string(i));
        far_text(0x0481 + 4 * i, "S" + std::to_string(i));
    }
    space_poke_word(g(), 0x37D6, 100);  // the ship in quarter 2
    space_poke_word(g(), 0x387C, 100);
    space_poke_word(g(), 0x36D0, 3);
    // Each object is a kind and two coordinates. With the ship at 100, 100 only the first object
    // gives a contact line: the second has kind 0 and the third lies at 300, outside the ship's
    // quarter.
    const std::array<std::array<std::uint16_t, 3>, 3> objects{
        {{1, 50, 50}, {0, 60, 60}, {2, 300, 50}}};
    for (int i = 0; i < 3; ++i) {
        space_poke_word(g(), 0x3578 + 2 * i, objects[i][0]);
        space_poke_word(g(), 0x3B79 + 2 * i, objects[i][1]);
        space_poke_word(g(), 0x3C19 + 2 * i, objects[i][2]);
    }
    // Member 0 formats a name; the contact in the ship's quarter is dock entry 4 + 1 - 1.
    const std::vector<Written> always{{91, 132, "C:Zed", 0}, {119, 207, glyphs("N4+T4"), 6}};
    struct Case {
        std::int32_t mode;
        std::set<int> hidden;
        std::vector<Written> lines;
    };
    std::vector<Written> systems;
    for (int s = 0; s < 8; ++s) systems.push_back({119 + 8 * s, 8, "S" + std::to_string(s), 6});
    // The mode picks which of labels 0 to 2 stays: mode 0 keeps label 1, mode 1 keeps label 0 and
    // lists the systems, and a negative mode -k keeps label 2 and lists docks.
    const std::vector<Case> cases = {
        {0, {0, 2}, {}},
        {1, {1, 2}, systems},
        // Docks of system k - 1 = 1: entries 4 and 5.
        {-2, {0, 1}, {{119, 8, glyphs("N4-T4"), 6}, {127, 8, glyphs("N5-T5"), 6}}},
    };
    for (const Case& c : cases) {
        state::back_buffer(g());
        const unsigned page = state::space_draw_page(g());
        called.clear();
        ASSERT_EQ(run("redraw_communications", {c.mode}), RoutineResult::ok()) << c.mode;
        // This screen places its labels one row lower than the others, at 83. The other lines
        // already carry page rows, so they are added without an offset.
        std::vector<Written> want = shown(labels, 83, {}, {}, c.hidden);
        want.insert(want.end(), always.begin(), always.end());
        want.insert(want.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(drawn_cells(g(), page), write_cells(want)) << c.mode;
        // Member 0 is treated like a crew member here: the colour is the byte at 0x0168 itself,
        // not the no-crew one.
        EXPECT_EQ(state::space_peek_byte(g(), 0x0168 + 10), 7);
        EXPECT_EQ(called.back(), "flip_buffers");
        EXPECT_EQ(std::count(called.begin(), called.end(), "redraw_tactical"), 0);
    }
}

// The first named routine that fails ends a screen with its text: nothing after it, no flip.
TEST(StationScreens, TheFirstFailureEndsTheScreen) {
    struct Case {
        const char* screen;
        std::vector<std::int32_t> words;
        const char* failing;
    };
    const Case cases[] = {
        {"draw_pilot_station", {}, "draw_labels"},
        {"draw_engineer_station", {}, "fill_rect"},
        {"draw_medical_station", {7, 0x100, 0x261D}, "draw_layout"},
        {"redraw_communications", {1}, "set_text_origin"},
        {"draw_computer_station", {0x0670, 0x261D}, "redraw_tactical"},
    };
    for (const Case& c : cases) {
        kit::FakeServices s;
        // Puts member 1 at the pilot's, engineer's and medic's stations, so that these screens
        // take their path for a manned station.
        s.party[160] = s.party[164] = s.party[166] = 1;
        s.party[194] = 50;
        // Every format string of the image is "%s" or "%d" as its first argument needs.
        s.on("sprintf",
             [](kit::FakeServices&, std::span<const std::int32_t>) { return RoutineResult::ok(); });
        s.answer(c.failing, {RoutineResult::err("S host: boom")});
        EXPECT_EQ(stations::call_station_routine(s, c.screen, c.words, 0xFEFE).text, "S host: boom")
            << c.screen;
        // The failing call being the last one recorded proves that nothing was drawn or flipped
        // after it.
        EXPECT_EQ(s.names().back(), c.failing) << c.screen;
    }
    // A formatter error is a failure like any other.
    kit::FakeServices s;
    EXPECT_EQ(stations::call_station_routine(s, "draw_pilot_station", {}, 0xFEFE).text,
              "S station: unused format arguments");
    EXPECT_EQ(s.names().back(), "sprintf");
}

}  // namespace

}  // namespace space_station_screens_test
