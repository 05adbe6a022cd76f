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

namespace {

using namespace ks1;
using host::RoutineResult;
using state::party_byte;
using state::set_party_byte;
using state::space_poke_byte;
using state::space_poke_word;

// One drawn character as the text log shows it: row, column, colour and the code.
using Cell = std::tuple<std::int64_t, std::int64_t, int, int>;

// The characters shown on a page from row 82 down (the station area), in reading order.
std::vector<Cell> drawn_cells(const SpaceGame& g, unsigned page) {
    std::vector<Cell> cells;
    for (const auto& r : engine::textlog::page_text(g.assets.fb, page).shown)
        if (r.y >= 82 && !r.text.empty()) cells.emplace_back(r.y, r.x, r.colour, r.text[0]);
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
    for (char& c : text) {
        if (c == '/') c = static_cast<char>(175);
        if (c >= '0' && c <= '9') c = static_cast<char>(c + delta);
    }
    return text;
}

}  // namespace

namespace {

struct Label {
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    std::string text;  // empty: the pointer 0:0
    std::uint8_t colour = 0;
};

constexpr std::uint16_t kTexts = 0xC000;

class Screens : public ::testing::Test {
protected:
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
    void text_at(std::uint16_t at, std::string_view s) {
        for (const char c : s) space_poke_byte(g(), at++, static_cast<std::uint8_t>(c));
        space_poke_byte(g(), at, 0);
    }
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
        space_poke_byte(g(), at + 8, 0xFF);
    }
    void name(unsigned member, std::string_view s) {
        for (std::size_t i = 0; i <= s.size(); ++i)
            set_party_byte(g(), 256 * member + 2 + i,
                           i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }

    RoutineResult run(std::string_view name, std::vector<std::int32_t> words = {}) {
        StationHost h(engine::Bytes(0x10000, 0), g(), 0xFEFE, 0);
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

// A table of labels in two columns, label k reading "Lk" in colour k + 1.
std::vector<Label> numbered(int count) {
    std::vector<Label> labels;
    for (int k = 0; k < count; ++k)
        labels.push_back({static_cast<std::uint16_t>(2 + 8 * (k % 9)),
                          static_cast<std::uint16_t>(k < 9 ? 40 : 160), "L" + std::to_string(k),
                          static_cast<std::uint8_t>(k + 1)});
    return labels;
}

// The labels as the screen should draw them, from the fixture's table with the replaced texts
// and colours and the hidden ones left out.
std::vector<Written> shown(const std::vector<Label>& labels, int row_offset,
                           const std::map<int, std::string>& texts,
                           const std::map<int, int>& colours = {}, std::set<int> hidden = {}) {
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
    const std::vector<Case> cases = {
        {2, {100, 40, 0, 130}, 0, 100, -2,
         {{0, "P:Ann"}, {8, "SysA" + glyphs("0")}, {9, "SysB" + glyphs("60")},
          {10, "SysC" + glyphs("100")}, {11, "SysD" + glyphs("0")}, {12, "Docked"}, {13, "0"},
          {14, glyphs("2/", 0xA0)}},
         2, 5},
        // Nobody at the station: label 0 stays as the table has it, the no-crew colour.
        {0, {99, 99, 99, 99}, 7, 10, 1,
         {{8, "SysA" + glyphs("1")}, {9, "SysB" + glyphs("1")}, {10, "SysC" + glyphs("1")},
          {11, "SysD" + glyphs("1")}, {12, "Damaged"}, {13, "90"}, {14, glyphs("1/", 0xA0)}},
         9, 12},
    };
    for (const Case& c : cases) {
        set_party_byte(g(), 160, c.pilot);
        for (int j = 0; j < 4; ++j) set_party_byte(g(), 194 + j, c.condition[j]);
        set_party_byte(g(), 193, c.state);
        set_party_byte(g(), 198, c.hull);
        space_poke_word(g(), 0x0351, static_cast<std::uint16_t>(c.speed));
        state::back_buffer(g());
        const unsigned page = state::space_draw_page(g());
        called.clear();
        ASSERT_EQ(run("draw_pilot_station"), RoutineResult::ok());
        EXPECT_EQ(drawn_cells(g(), page),
                  write_cells(shown(labels, 82, c.texts, {{14, c.speed_colour}})));
        EXPECT_EQ(state::space_peek_byte(g(), 0x0168 + 10), c.palette);
        EXPECT_EQ(called.back(), "flip_with_cursor");
    }
}

}  // namespace
