/*
 * Runs the jump menu, the jump animation and the star strip refill on an in-memory image with a
 * scripted host, and checks party bytes, view fields, requests and error texts. The tests build an
 * image and a party block, turn the image into tables, and let jump_menu send its requests to
 * ScriptedHost, which logs them and answers from queues. Answers must be queued, and image and
 * party changed, before the routine is called. The star range tests need neither host nor image.
 */
#include "ks1/space/jump.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/space/jump_host.h"
#include "ks1/space/star_range.h"

namespace {

using ks1::jump::Bytes;
using ks1::jump::JumpOp;
using ks1::jump::JumpView;
namespace op = ks1::jump::op;

// Stores the low byte first, the order the table readers expect: 0x1234 at 945 gives 0x34 there
// and 0x12 at 946.
void put_word(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_text(Bytes& b, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    b[at + text.size()] = 0;
}

std::string str(const Bytes& b) {
    return {b.begin(), b.end()};
}

// Eight systems "Sys0".."Sys7" at map cells (10p, 20p, 8, 30), positions and label rows the
// identity, reach tables 0: {1, 2}, 1: {1, 2, 3}, 2: all from every system; each text of the
// jump screen its own offset as a word ("T5037").
Bytes jump_image() {
    Bytes b(0x10000, 0);
    for (std::size_t s = 0; s < 8; ++s) {
        put_text(b, 2000 + 8 * s, "Sys" + std::to_string(s));
        put_word(b, 1153 + 4 * s, static_cast<std::uint16_t>(2000 + 8 * s));
        // Bit n of a reach byte stands for position n, so 0b110 is positions 1 and 2. The three
        // tables lie eight bytes apart.
        b[376 + s] = 0b0000'0110;
        b[384 + s] = 0b0000'1110;
        b[392 + s] = 0xFF;
        put_word(b, 945 + 2 * s, static_cast<std::uint16_t>(100 + s));
        put_word(b, 1310 + 8 * s, static_cast<std::uint16_t>(10 * s));
        put_word(b, 1312 + 8 * s, static_cast<std::uint16_t>(20 * s));
        put_word(b, 1314 + 8 * s, 8);
        put_word(b, 1316 + 8 * s, 30);
        b[1482 + s] = static_cast<std::uint8_t>(s);
        b[1490 + s] = static_cast<std::uint8_t>(s);
    }
    for (std::size_t r = 0; r < 12; ++r) {
        // Rows are nine bytes: y at 0, x at 2, label offset at 4, colour at 8. Twelve of them end
        // at 1374 + 108 = 1482, where the position table starts.
        const std::size_t at = 1374 + 9 * r;
        put_word(b, at, static_cast<std::uint16_t>(10 + 10 * r));
        put_word(b, at + 2, 50);
        if (r < 8) {
            put_text(b, 3000 + 8 * r, "L" + std::to_string(r));
            put_word(b, at + 4, static_cast<std::uint16_t>(3000 + 8 * r));
        }
        b[at + 8] = 7;
    }
    for (const std::uint16_t t :
         {4916, 4934, 4948, 4972, 4995, 5016, 5037, 5050, 5068, 5097, 5114, 5123, 5149})
        put_text(b, t, "T" + std::to_string(t));
    put_text(b, 5097, "Jump-? ok");  // byte 5 becomes the drive's number
    return b;
}

// At system 0 with drive rating 1, Navigation and the near jump program, 120 tons, day 10.
Bytes jump_party() {
    Bytes p(3974, 0);
    // 0x20 marks a program as running and the low bits give its number, so these slots hold
    // programs 4 and 9.
    p[172] = 0x20 | 4;
    p[173] = 0x20 | 9;
    p[193] = 1;
    p[252] = 120;
    put_word(p, 3972, 10);
    return p;
}

// ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is recorded and
// the dereference still follows. Pass images that read_system_rows accepts.
ks1::jump::JumpTables tables_of(const Bytes& image) {
    auto t = ks1::jump::read_system_rows(image);
    EXPECT_TRUE(t) << t.error();
    return *t;
}

TEST(JumpTables, ReadersFailWithTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        std::size_t size;
        std::string error;
    };
    // Size 1497 is one byte too small to hold offset 1497, the last entry of the row table. With
    // 2000 bytes, a name at 2000 counts as inside but has no terminator, while 2001 is already
    // outside.
    const Case cases[] = {
        {"short image", [](Bytes&) {}, 1497, "jump: truncated DGROUP"},
        {"name at the end", [](Bytes& b) { put_word(b, 1153, 2000); }, 2000,
         "jump: unterminated string"},
        {"name past the end", [](Bytes& b) { put_word(b, 1153, 2001); }, 2000,
         "jump: string outside DGROUP"},
        {"label past the end", [](Bytes& b) { put_word(b, 1374 + 9 + 4, 5000); }, 4000,
         "jump: string outside DGROUP"},
        {"system row 8", [](Bytes& b) { b[1497] = 8; }, 0x10000, "jump: invalid system row table"},
        {"position 8", [](Bytes& b) { b[1482] = 8; }, 0x10000, "jump: invalid system row table"},
    };
    for (const Case& c : cases) {
        // This comes before c.change, which may set one of these words again. The normal names
        // start at 2000, so a cut there would break them too and hide the case's own error.
        Bytes image = jump_image();
        // Names and labels that stay inside a shortened image.
        for (std::size_t s = 0; s < 8; ++s) put_word(image, 1153 + 4 * s, 1600);
        for (std::size_t r = 0; r < 12; ++r) put_word(image, 1374 + 9 * r + 4, 0);
        c.change(image);
        image.resize(c.size);
        auto t = ks1::jump::read_system_rows(image);
        ASSERT_FALSE(t) << c.name;
        EXPECT_EQ(t.error(), c.error) << c.name;
    }
}

TEST(JumpTables, RowsNamesAndStrings) {
    const auto t = tables_of(jump_image());
    EXPECT_EQ(str(t.names[5]), "Sys5");
    EXPECT_EQ(str(t.rows[3].label), "L3");
    EXPECT_EQ(t.rows[3].y, 40);
    // A label offset of 0 is an empty label in its place.
    EXPECT_TRUE(t.rows[9].label.empty());
    EXPECT_EQ(t.rows[9].y, 100);
    EXPECT_EQ((t.cells[2]), (ks1::jump::Cell{20, 40, 8, 30}));
    EXPECT_EQ(t.arrival_words[7], 107);
    EXPECT_EQ(str(*ks1::jump::read_string(t, 5037)), "T5037");
}

TEST(JumpTables, MenuReachRefusalsAndColours) {
    const auto t = tables_of(jump_image());
    struct Case {
        const char* name;
        std::uint8_t drive;
        std::uint8_t program;  // 0 none
        bool navigation;
        std::uint8_t fuel;
        std::uint16_t blocked, refusal;
        std::uint8_t table, level;
    };
    // Fuel 87 is enough and 86 is not. Refusals have a rank: the last case lacks Navigation,
    // program and drive, and gets the Navigation text 4972. Table 1 needs rating 2 together with
    // program 3; without that program, rating 2 falls back to table 0.
    const Case cases[] = {
        {"ready", 1, 9, true, 87, 0, 4916, 0, 1},
        {"fuel 86", 1, 9, true, 86, 1, 4916, 0, 1},
        {"rating 2 without program 3", 2, 9, true, 120, 0, 4916, 0, 1},
        {"rating 2 with program 3", 2, 3, true, 120, 0, 4916, 1, 2},
        {"rating 3", 3, 9, true, 120, 0, 4916, 2, 1},
        {"no drive", 0, 9, true, 120, 1, 4934, 0, 1},
        {"no program", 1, 0, true, 120, 1, 4948, 0, 0},
        {"no drive, no Navigation", 0, 0, false, 120, 1, 4972, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes p = jump_party();
        p[172] = c.navigation ? 0x24 : 0x04;  // bit 0x20 off: present but not running
        p[173] = c.program ? static_cast<std::uint8_t>(0x20 | c.program) : 0;
        // The upper six bits are set to show that the rating comes from the low two: 0xFC | 1 must
        // read as 1.
        p[193] = static_cast<std::uint8_t>(0xFC | c.drive);
        p[252] = c.fuel;
        auto m = ks1::jump::read_menu_tables(p, t);
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->blocked, c.blocked) << c.name;
        if (c.blocked) {
            EXPECT_EQ(m->refusal_code, c.refusal) << c.name;
        }
        EXPECT_EQ(m->drive_table, c.table) << c.name;
        EXPECT_EQ(m->level, c.level) << c.name;
    }
    Bytes p = jump_party();
    p[193] = 3;
    auto all = ks1::jump::read_menu_tables(p, t);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->reachable, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The current system's row ends in colour 4 although it is reachable.
    EXPECT_EQ(all->rows[0].colour, 4);
    EXPECT_EQ(all->rows[1].colour, 6);
    EXPECT_EQ(all->rows[8].colour, 7);

    p[6] = 8;
    EXPECT_EQ(ks1::jump::read_menu_tables(p, t).error(), "jump: system outside 0..7");
    Bytes image = jump_image();
    // Clears system 0's byte in table 0, the one a rating-1 drive uses. Having nothing to reach is
    // an error, not an empty menu.
    image[376] = 0;
    EXPECT_EQ(ks1::jump::read_menu_tables(jump_party(), tables_of(image)).error(),
              "jump: empty reachable menu outside oracle contract");
}

// Answers every request from scripts and logs it: Random and Menu from queues, ReadClock from
// a clock that wait_step moves by one.
struct ScriptedHost : ks1::jump::JumpPort {
    std::deque<std::int32_t> randoms;
    std::deque<std::int32_t> menus;
    std::vector<std::size_t> kinds;
    std::vector<std::string> prints;
    std::vector<std::vector<ks1::jump::Cell>> menu_cells;
    std::optional<std::string> fail_kind;  // the error answered to the first Arrive
    std::uint32_t clock = 1000;
    unsigned waits = 0;

    // Leaves view and party alone, so changes found there after a run were made by the routine
    // under test. A request without a branch of its own succeeds with 0.
    engine::Result<std::int32_t> perform(JumpOp request, JumpView&, Bytes&) override {
        kinds.push_back(request.index());
        if (auto* p = std::get_if<op::Print>(&request)) prints.push_back(str(p->text));
        if (auto* m = std::get_if<op::Menu>(&request)) {
            menu_cells.push_back(m->cells);
            // A test must queue an answer for each Menu request, since front() on an empty deque
            // is undefined. The same holds for Random.
            const std::int32_t v = menus.front();
            menus.pop_front();
            return v;
        }
        if (std::holds_alternative<op::Random>(request)) {
            const std::int32_t v = randoms.front();
            randoms.pop_front();
            return v;
        }
        if (std::holds_alternative<op::Arrive>(request) && fail_kind)
            return engine::fail(*fail_kind);
        if (std::holds_alternative<op::ReadClock>(request)) return static_cast<std::int32_t>(clock);
        return 0;
    }
    // The clock moves nowhere else, so a routine that waits for time to pass must call this to see
    // it advance.
    void wait_step() override {
        ++waits;
        ++clock;
    }
};

// One jump scenario: a test edits party, image or the host's queues, then calls go(). The tables
// are read from image inside go(), so image edits count up to that call. Afterwards view and party
// hold the results.
struct JumpRun {
    ScriptedHost host;
    JumpView view{0, 0, 0, 5, 5, 1, 92, 0};
    Bytes party = jump_party();
    Bytes image = jump_image();
    engine::Result<void> go() { return ks1::jump::jump_menu(host, view, party, tables_of(image)); }
    std::uint16_t day() const { return static_cast<std::uint16_t>(party[3972] | party[3973] << 8); }
};

// Kinds: 0 ShowHidden 1 SetWord 2 SetWindow 3 DrawItem 4 DrawRows 5 SetColour 6 SetCursor 7 Print
// 8 FillRect 9 Present 10 Menu 11 Random 12 LoadSystem 13 Arrive 14 DrawInSystem 15 HidePointer
// 16 UpdateView 17 DrawStatus 18 UpdateQuarter 19 CopyForward 20 CopyBack 21 Animate.
const std::vector<std::size_t> kScreen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 6, 7, 7, 6};
const std::vector<std::size_t> kRebuild = {3, 14, 15, 16, 3, 18, 6};

std::vector<std::size_t> joined(std::initializer_list<std::vector<std::size_t>> parts) {
    std::vector<std::size_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Menu answer 1 picks the second reachable entry, position 2. Fuel halves from 120 to 60, the day
// goes from 10 to 17, and arrival becomes 101, one less than system 2's word 102. Fuel 120 brings
// no misjump draw, so one queued number is enough.
TEST(JumpMenu, AJumpMovesThePartyAndPlaysTheAnimation) {
    JumpRun r;
    r.host.menus = {1};    // position 2
    r.host.randoms = {3};  // arrival less 1
    ASSERT_TRUE(r.go());
    EXPECT_EQ(r.host.kinds,
              joined({kScreen, {7, 9, 10, 11, 12, 13}, kRebuild, {9, 19, 21, 6, 5, 7, 17, 20}}));
    // The "?" at index 5 has become 0xB1, which is the digit 1 (0x31) with bit 0x80 set.
    EXPECT_EQ(r.host.prints,
              (std::vector<std::string>{"T4995", "Sys0", "T5037", "Jump-\xB1 ok", "T5149"}));
    EXPECT_EQ(r.host.menu_cells.at(0),
              (std::vector<ks1::jump::Cell>{{10, 20, 8, 30}, {20, 40, 8, 30}}));
    EXPECT_EQ(r.party[6], 2);
    EXPECT_EQ(r.party[7], 0xFF);
    EXPECT_EQ(r.party[252], 60);
    EXPECT_EQ(r.day(), 17);
    EXPECT_EQ(r.view.day, 17);
    EXPECT_EQ(r.view.arrival, 101);
    EXPECT_EQ(r.view.scroll, 0);
    EXPECT_EQ(r.view.second_scroll, 0xFFFF);
}

// 0xFFFE + 7 is 0x10005, stored as 5. The host fails at Arrive, when day and system are already
// written but the fuel is not yet halved, so 120 remains. No request follows the failed one.
TEST(JumpMenu, TheDayCountWrapsAndHostErrorsEndTheRoutine) {
    JumpRun r;
    put_word(r.party, 3972, 0xFFFE);
    r.host.menus = {0};
    r.host.randoms = {0};
    r.host.fail_kind = "S: no system";
    EXPECT_EQ(r.go().error(), "S: no system");
    // The changes made before the failure stay in the copies.
    EXPECT_EQ(r.day(), 5);
    EXPECT_EQ(r.party[6], 1);
    EXPECT_EQ(r.party[252], 120);
    EXPECT_EQ(r.host.kinds.back(), 13u);
}

// Rating 3 puts system 0 itself in the menu: selection 0 halves 80 to 40, while selection 1 names
// another system and leaves system and fuel alone. Fuel 80 is also below 87, yet the missing
// program decides the text. No random number is queued, so a blocked ship must not draw.
TEST(JumpMenu, ABlockedShipGetsTheMenuAndOnlyTheCurrentSystemHalvesTheFuel) {
    for (const auto& [sel, system, fuel] : {std::tuple{0, 0, 40}, std::tuple{1, 0, 80}}) {
        JumpRun r;
        r.party[193] = 3;  // everything reachable
        r.party[173] = 0;  // no jump program
        r.party[252] = 80;
        r.host.menus = {sel};
        ASSERT_TRUE(r.go());
        EXPECT_EQ(r.party[6], system);
        EXPECT_EQ(r.party[252], fuel) << sel;
        EXPECT_EQ(r.host.prints[2], "T5050");
        EXPECT_EQ(r.host.prints[3], "T4948");
        // No animation, and the plain ending.
        EXPECT_EQ(std::ranges::count(r.host.kinds, 21u), 0);
        EXPECT_EQ(r.host.kinds.back(), 19u);
    }
}

TEST(JumpMenu, TheMisjumpRollBeforeTheMenu) {
    struct Case {
        const char* name;
        std::uint8_t fuel;
        std::deque<std::int32_t> randoms;
        std::int32_t sel;
        std::uint8_t system;
        bool animated;
        bool misjump_text;
    };
    // Fuel of 102 or less brings a first draw; if its remainder modulo 100 is below 30, a second
    // draw picks a reachable entry. 129 leaves 29, and the second draw 1 picks entry 1, system 2,
    // against the selected entry 0: a misjump, without animation. A pick equal to the selection
    // looks like a normal jump. The last number of each queue is the arrival draw.
    const Case cases[] = {
        {"r 29, second draw differs", 100, {129, 1, 0}, 0, 2, false, true},
        {"r 29, second draw equal", 100, {29, 0, 0}, 0, 1, true, false},
        {"r 30 rolls nothing", 100, {130, 0}, 0, 1, true, false},
        // Draws taken as unsigned 16-bit: -36 is 65500, 65500 mod 100 = 0.
        {"negative draw", 102, {-36, 1, 0}, 1, 2, true, false},
        {"cancel with a roll still jumps", 87, {0, 1, 0}, -1, 2, false, true},
        {"fuel 103 rolls nothing", 103, {0}, 0, 1, true, false},
    };
    for (const Case& c : cases) {
        JumpRun r;
        r.party[252] = c.fuel;
        r.host.randoms = c.randoms;
        r.host.menus = {c.sel};
        ASSERT_TRUE(r.go()) << c.name;
        // An empty queue shows that the routine made as many draws as were scripted, so a skipped
        // roll is noticed.
        EXPECT_TRUE(r.host.randoms.empty()) << c.name;
        EXPECT_EQ(r.party[6], c.system) << c.name;
        EXPECT_EQ(r.party[252], c.fuel / 2) << c.name;
        EXPECT_EQ(std::ranges::count(r.host.kinds, 21u), c.animated ? 1 : 0) << c.name;
        EXPECT_EQ(std::ranges::count(r.host.prints, "T5123"), c.misjump_text ? 1 : 0) << c.name;
        EXPECT_EQ(std::ranges::count(r.host.prints, "T5068"), c.fuel <= 102 ? 1 : 0) << c.name;
    }
}

TEST(JumpMenu, ACancelledMenuUsesTheCancellationRow) {
    // The byte after the system rows names position 7 (another system): nothing changes.
    JumpRun away;
    away.host.menus = {-1};
    ASSERT_TRUE(away.go());
    EXPECT_EQ(away.party, jump_party());
    EXPECT_EQ(away.host.kinds.back(), 19u);
    // Naming the current system halves the fuel.
    JumpRun here;
    // Byte 1497 is the last row entry and also decides what a cancel means. The value 0 repeats
    // entry 0, which the reader accepts.
    here.image[1497] = 0;
    here.host.menus = {-1};
    ASSERT_TRUE(here.go());
    EXPECT_EQ(here.party[6], 0);
    EXPECT_EQ(here.party[252], 60);
    EXPECT_EQ(here.day(), 10);
}

// Two systems are reachable, so 0 and 1 are valid selections and -1 cancels; 2 and -2 lie just
// beyond.
TEST(JumpMenu, ItsOwnErrors) {
    JumpRun outside;
    outside.host.menus = {2};
    EXPECT_EQ(outside.go().error(), "jump: selection outside reachable menu");
    JumpRun negative;
    negative.host.menus = {-2};
    EXPECT_EQ(negative.go().error(), "jump: selection outside reachable menu");
    JumpRun short_text;
    // Five characters end before index 5, where the drive's number belongs. The check comes before
    // the menu, so no answer is queued.
    put_text(short_text.image, 5097, "12345");
    EXPECT_EQ(short_text.go().error(), "jump: short availability message");
    JumpRun bad_row;
    bad_row.host.menus = {-1};
    // The reader checks the byte too, so the routine's own check is reached only through a
    // table read before the change.
    auto tables = tables_of(jump_image());
    tables.image[1497] = 9;
    EXPECT_EQ(ks1::jump::jump_menu(bad_row.host, bad_row.view, bad_row.party, tables).error(),
              "jump: invalid adjacent cancellation row");
}

TEST(JumpAnimation, FramesLastOneOrTwoStepsAndFlashInTheMiddle) {
    ScriptedHost host;
    JumpView view{0, 0, 0, 0, 0, 0, 95, 0};
    Bytes party = jump_party();
    ASSERT_TRUE(ks1::jump_host::jump_animation(host, view, party));
    EXPECT_EQ(view.scroll, 5);
    EXPECT_EQ(host.kinds.at(0), 0u);
    EXPECT_EQ(host.kinds.at(1), 22u);
    EXPECT_EQ(std::ranges::count(host.kinds, 16u), 100);
    EXPECT_EQ(std::ranges::count(host.kinds, 9u), 100);
    // 60 frames of one step and 40 of two.
    EXPECT_EQ(host.waits, 60u + 80u);
    // One flash (register 0 to 4 and back) per step in frames 21..39.
    EXPECT_EQ(std::ranges::count(host.kinds, 24u), 2 * 19);
    // The first flash follows the 22nd frame's view update.
    std::size_t frame = 0, first_flash_frame = 0;
    // Counts Presents (kind 9) to place the first flash (kind 24): 21 have gone by when it comes,
    // so it falls in the 22nd frame, number 21 counted from 0.
    for (const std::size_t k : host.kinds) {
        if (k == 9) ++frame;
        if (k == 24 && first_flash_frame == 0) first_flash_frame = frame;
    }
    EXPECT_EQ(first_flash_frame, 21u);
}

TEST(StarRange, EachScrollWordRefillsItsStrips) {
    using ks1::state::StarRange;
    struct Case {
        std::uint16_t word;
        StarRange range;
        std::size_t draws;
        std::pair<int, int> first, last;  // column, row
    };
    // A range is columns, then rows, with the ends excluded. Word 1 gives column 0 and row 9: 15
    // tiles of the row plus 10 of the column make 25 draws. The whole field is 15 * 10 = 150. Word
    // 256 shows that the full word counts, since its low byte alone would choose strip 0.
    const Case cases[] = {
        {0, {0, 1, 0, 10}, 10, {0, 0}, {0, 9}},         {1, {0, 1, 9, 10}, 25, {0, 9}, {0, 9}},
        {2, {0, 15, 9, 10}, 15, {0, 9}, {14, 9}},       {3, {14, 15, 9, 10}, 25, {0, 9}, {14, 9}},
        {4, {14, 15, 0, 10}, 10, {14, 0}, {14, 9}},     {5, {14, 15, 0, 1}, 25, {0, 0}, {14, 9}},
        {6, {0, 15, 0, 1}, 15, {0, 0}, {14, 0}},        {7, {0, 1, 0, 1}, 25, {0, 0}, {0, 9}},
        {8, {0, 15, 0, 10}, 150, {0, 0}, {14, 9}},      {256, {0, 15, 0, 10}, 150, {0, 0}, {14, 9}},
        {0xFFFF, {0, 15, 0, 10}, 150, {0, 0}, {14, 9}},
    };
    for (const Case& c : cases) {
        const StarRange range = ks1::state::star_range(c.word);
        EXPECT_EQ(range, c.range) << c.word;
        std::vector<std::pair<int, int>> tiles;
        ks1::state::for_each_refill(range, [&](int col, int row) { tiles.emplace_back(col, row); });
        ASSERT_EQ(tiles.size(), c.draws) << c.word;
        EXPECT_EQ(tiles.front(), c.first) << c.word;
        EXPECT_EQ(tiles.back(), c.last) << c.word;
    }
    // Word 1: the corner tile comes in the top row first and again in the right column.
    std::vector<std::pair<int, int>> tiles;
    ks1::state::for_each_refill(ks1::state::star_range(1),
                                [&](int col, int row) { tiles.emplace_back(col, row); });
    EXPECT_EQ(std::ranges::count(tiles, std::pair{0, 9}), 2);
    EXPECT_EQ(tiles[0], (std::pair{0, 9}));
    // Index 24 is the last of 25: the row's fifteen tiles come first, then column 0 from row 0 up
    // to row 9.
    EXPECT_EQ(tiles[15 + 9], (std::pair{0, 9}));
    // The whole field: each column from the right, each from the bottom.
    tiles.clear();
    ks1::state::for_each_refill(StarRange{},
                                [&](int col, int row) { tiles.emplace_back(col, row); });
    EXPECT_EQ(tiles[1], (std::pair{0, 1}));
    EXPECT_EQ(tiles[10], (std::pair{1, 0}));
    // A handler sets only its own fields.
    StarRange left;
    ks1::state::strip_left(left);
    EXPECT_EQ(left, (StarRange{14, 15, 0, 10}));
}

}  // namespace
