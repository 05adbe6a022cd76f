/*
 * Runs the identify_encounter station routine against fake services and compares the report it
 * draws, line by line, with the expected text and rows. Identify fills the image with a picked
 * ship and short marker texts, then records drawn lines and skill training as the routine calls
 * out. The first random draw decides the kind of report: above the threshold the true values are
 * shown and skills trained, otherwise further draws distort them. Each test changes the prepared
 * state or scripts the draws before it calls run().
 */
#include "ks1/space/identify.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ks1/space/station_panels.h"
#include "ks1/space/stations/stations.h"
#include "tests/kit/space_services.h"

namespace {

using kit::FakeServices;
using ks1::host::RoutineResult;

constexpr std::uint32_t kTop = 0xFEFE;
// Ship records are 30 bytes long, that is 15 words, of which the tests fill the first nine.
constexpr std::uint16_t kShip = 0x3CB9 + 30 * 2;  // ship record 2

void put_text(FakeServices& s, std::uint16_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), s.image.begin() + at);
    // The text needs room for this zero byte too, since the reader stops there; the callers must
    // space their addresses to allow for it.
    s.image[at + text.size()] = 0;
}

void far_text(FakeServices& s, std::uint16_t cell, std::uint16_t at, std::string_view text) {
    put_text(s, at, text);
    // A far pointer in two words, offset first and then segment. The offset is also the place in
    // the image where the text was put.
    s.set_word(cell, at);
    s.set_word(static_cast<std::uint16_t>(cell + 2), 0x261D);
}

std::string glyphs(std::string text) {
    for (char& c : text)
        if (c >= '0' && c <= '9') c = static_cast<char>(c + 0x80);
    return text;
}

// An encounter group heading for the ship, the picked ship 2 of kind 3 on side 120, the operator
// member 2.
struct Identify {
    FakeServices s;
    std::vector<std::pair<std::int32_t, std::string>> lines;  // row, text
    // The arguments of those improve_skill calls that raise a skill, told apart by a negative
    // second word.
    std::vector<std::vector<std::int32_t>> trained;
    // Set by set_text_position and stored with each line drawn after it.
    std::int32_t row = 0;

    // The ship index the fake map returns; -1 stands for a pick that was given up.
    explicit Identify(std::int32_t picked = 2) {
        // Short formats with a letter or mark of their own, so that a drawn line shows which
        // format made it.
        put_text(s, 0x189A, "%s %s");
        put_text(s, 0x18A0, "A%d");
        put_text(s, 0x18B0, "B%d");
        put_text(s, 0x18C0, "?%d");
        put_text(s, 0x18DD, "%d:%s");
        put_text(s, 0x18F1, "none");
        put_text(s, 0x1908, "ship");
        put_text(s, 0x1922, "at %s");
        // Each step of 8 bytes holds one or two texts. "Sd0" with its zero takes exactly 4, which
        // leaves the second half for "T0".
        std::uint16_t at = 0xC000;
        for (int k = 0; k < 13; ++k, at += 8)
            far_text(s, 0x0431 + 4 * k, at, "K" + std::to_string(k));
        for (int i = 0; i < 3; ++i, at += 8) {
            far_text(s, 0x0465 + 4 * i, at, "Sd" + std::to_string(i));
            far_text(s, 0x0F86 + 4 * i, static_cast<std::uint16_t>(at + 4),
                     "T" + std::to_string(i));
        }
        for (int j = 0; j < 12; ++j, at += 8)
            far_text(s, 0x049D + 4 * j, at, "D" + std::to_string(j));
        // Says that there is an encounter; with 0 the routine returns before it opens the map.
        s.set_word(0x01C3, 1);
        // No target position, which makes the last line "ship". A real position makes the routine
        // look for a dock instead.
        s.set_word(0x3AAC + 10, 0xFFFF);
        s.party[165] = 2;
        s.party[6] = 1;
        // Entry 1, chosen by party byte 6, gives the first dock name of the system: dock 3 is then
        // name 4 + 3 = 7.
        s.set_word(0x039F + 2, 4);
        // Word 0 is the side, word 1 the A value, word 7 the kind and word 8 the B value. Words 2
        // to 5 feed the numbered lines: 5 / 4 gives "1:T1", 0 gives no line, -1 gives the "?15"
        // line and 9 / 4 gives "4:T2".
        const std::array<std::int16_t, 9> record{120, 7, 5, 0, -1, 9, 0, 3, 300};
        for (std::size_t i = 0; i < record.size(); ++i)
            s.set_word(static_cast<std::uint16_t>(kShip + 2 * i),
                       static_cast<std::uint16_t>(record[i]));
        s.answer_ax("show_tactical_map", {picked});
        s.answer_ax("redraw_communications", {0});
        // This handler and the two below hold the address of this object, so an Identify must not
        // be copied or moved once built.
        s.on("improve_skill", [this](FakeServices&, std::span<const std::int32_t> w) {
            // The same service reads a skill with a positive number and raises it with a negative
            // one; only the raises are kept.
            if (w[1] < 0) trained.emplace_back(w.begin(), w.end());
            return RoutineResult::ok(1);
        });
        s.on("set_text_position", [this](FakeServices&, std::span<const std::int32_t> w) {
            row = w[0];
            return RoutineResult::ok();
        });
        s.on("draw_text", [this](FakeServices& f, std::span<const std::int32_t> w) {
            const auto text = ks1::host::read_space_cstring(f, static_cast<std::uint16_t>(w[0]),
                                                            static_cast<std::uint16_t>(w[1]));
            lines.emplace_back(row, std::string(text->begin(), text->end()));
            return RoutineResult::ok();
        });
    }

    RoutineResult run() {
        return ks1::stations::call_station_routine(s, "identify_encounter", {}, kTop);
    }
};

std::vector<std::pair<std::int32_t, std::string>> report(std::vector<std::string> texts) {
    std::vector<std::pair<std::int32_t, std::string>> out;
    // Lines stand 8 rows apart from row 120, so the seventh and last line of a full report is at
    // 168.
    for (std::size_t i = 0; i < texts.size(); ++i)
        out.emplace_back(120 + 8 * static_cast<std::int32_t>(i), texts[i]);
    return out;
}

TEST(Identify, AboveTheThresholdTheTrueReportAndTraining) {
    // improve_skill answers 1 for all four skills: t = 5 + 3 + 3 + 1 + 30 = 42.
    for (const std::int32_t roll : {43, 99, 143}) {
        Identify id;
        id.s.answer_ax("rand", {roll});
        EXPECT_EQ(id.run(), RoutineResult::ok());
        EXPECT_EQ(id.lines, report({"K2 Sd1", glyphs("A7"), glyphs("B300"), glyphs("1:T1"),
                                    glyphs("?15"), glyphs("4:T2"), "ship"}))
            << roll;
        EXPECT_EQ(id.trained,
                  (std::vector<std::vector<std::int32_t>>{{1, -12}, {1, -55}, {1, -63}, {1, -20}}));
        // A true report needs the roll alone; the seven distorting draws must not be made.
        EXPECT_EQ(id.s.calls_of("rand").size(), 1u);
        EXPECT_EQ(id.s.names().back(), "back_buffer");
    }
}

TEST(Identify, AtOrBelowTheThresholdSevenNoisyDraws) {
    struct Case {
        std::vector<std::int32_t> draws;  // the roll, then d1 to d7
        std::vector<std::string> lines;
    };
    // The first case rolls exactly 42, which still counts as a failed identification. The last
    // four draws match remainders by 9: 9, 10, 0 and 4 give the line values 0, 1, 0 and 4, and a
    // value of 0 drops its line.
    const std::vector<Case> cases = {
        // Kind 3 + 7 - 5; A 7 + 6; B 300 + 999 - 500; line values 0, 1, 0, 4 choose the lines,
        // their texts the true words (0 / 4 and 9 / 4).
        {{42, 7, 13, 999, 9, 10, 0, 4},
         {"K5 Sd1", glyphs("A13"), glyphs("B799"), glyphs("2:T0"), glyphs("4:T2"), "ship"}},
        // Kind limited to 0; B not positive shows 0; no numbered line.
        {{0, 0, 0, 0, 0, 9, 18, 27}, {"K0 Sd1", glyphs("A7"), glyphs("B0"), "ship"}},
    };
    for (const Case& c : cases) {
        Identify id;
        id.s.answer_ax("rand", c.draws);
        EXPECT_EQ(id.run(), RoutineResult::ok());
        EXPECT_EQ(id.lines, report(c.lines));
        EXPECT_TRUE(id.trained.empty());
        // The roll and its seven further draws, made even when lines drop out of the report.
        EXPECT_EQ(id.s.calls_of("rand").size(), 8u);
    }
    // Kind limited to 12.
    Identify id;
    // 12 + 7 - 5 = 14 lies past the last kind name, so the limit has to bring it back to 12.
    id.s.set_word(kShip + 14, 12);
    id.s.answer_ax("rand", {5, 7, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(id.run(), RoutineResult::ok());
    EXPECT_EQ(id.lines.at(0).second, "K12 Sd1");
}

TEST(Identify, TheDockLine) {
    struct Case {
        std::uint16_t dock;
        std::string last;
    };
    // The group's target is object 2's position; the system's dock names start at entry 4.
    for (const Case& c : {Case{3, "at D7"}, Case{0, "none"}}) {
        Identify id;
        id.s.set_word(0x3AAC + 10, 50);
        id.s.set_word(0x3AAE + 10, 60);
        id.s.set_word(0x36D0, 2);
        // The first coordinate fits and the second does not. If one were enough, dock word 5 would
        // wrongly give "at D9".
        id.s.set_word(0x3B79, 50);  // object 1 matches only one coordinate
        id.s.set_word(0x3C19, 61);
        id.s.set_word(0x3578, 5);
        id.s.set_word(0x3B79 + 2, 50);
        id.s.set_word(0x3C19 + 2, 60);
        id.s.set_word(0x3578 + 2, c.dock);
        // Above the threshold, so the full report is drawn and the dock line is its seventh.
        id.s.answer_ax("rand", {50});
        EXPECT_EQ(id.run(), RoutineResult::ok());
        EXPECT_EQ(id.lines.back(), std::make_pair(168, c.last));
    }
}

TEST(Identify, NothingToIdentifyAndTheAbandonedPick) {
    Identify none;
    none.s.set_word(0x01C3, 0);
    EXPECT_EQ(none.run(), RoutineResult::ok());
    // The single logged call shows that the routine stops before the map and the report.
    EXPECT_EQ(none.s.names(), std::vector<std::string>{"struct_copy"});

    Identify abandoned(-1);
    abandoned.s.answer_ax("rand", {50});
    EXPECT_EQ(abandoned.run(), RoutineResult::ok());
    // Giving up the pick must cost no random draw, although one is scripted here.
    EXPECT_EQ(abandoned.s.calls_of("rand").size(), 0u);
    EXPECT_TRUE(abandoned.lines.empty());
}

// Nobody at communications: the report is made, but no skill bytes are raised.
TEST(Identify, NobodyAtTheStationTrainsNobody) {
    Identify id;
    id.s.party[165] = 0;
    id.s.answer_ax("rand", {90});
    EXPECT_EQ(id.run(), RoutineResult::ok());
    EXPECT_EQ(id.lines.size(), 7u);
    EXPECT_TRUE(id.trained.empty());
    // The four skills are still read for the threshold, with -1 as the member because the empty
    // station byte 0 has 1 taken off. The four raising calls are left out.
    EXPECT_EQ(id.s.calls_of("improve_skill").size(), 4u);
    EXPECT_EQ(id.s.calls_of("improve_skill")[0].words, (std::vector<std::int32_t>{-1, 12}));
}

TEST(Identify, TheFirstFailureEndsTheReport) {
    Identify id;
    id.s.answer_ax("rand", {90});
    // The first two lines succeed and the third fails, so the error arrives in the middle of the
    // report.
    id.s.answer("draw_text",
                {RoutineResult::ok(), RoutineResult::ok(), RoutineResult::err("S host: boom")});
    EXPECT_EQ(id.run().text, "S host: boom");
    const auto names = id.s.names();
    // Nothing may be called after the failed draw, not even the closing finish_text.
    EXPECT_EQ(names.back(), "draw_text");
    EXPECT_EQ(std::count(names.begin(), names.end(), "finish_text"), 0);

    // A failing line leaves the row cursor where it was.
    FakeServices s;
    put_text(s, 0x100, "x");
    std::int32_t row = 120;
    s.answer("draw_text", {RoutineResult::err("S host: boom")});
    // The row is passed by reference and moves on by 8 only after a successful draw, so the next
    // call reuses row 120 and ends on 128.
    EXPECT_EQ(ks1::stations::print_report_line(s, 0x5000, row, 0x100, {}, true).error(),
              "S host: boom");
    EXPECT_EQ(row, 120);
    EXPECT_TRUE(ks1::stations::print_report_line(s, 0x5000, row, 0x100, {}, false));
    EXPECT_EQ(row, 128);
    // The two calls differ in their last argument, and only one of them remaps the digits.
    EXPECT_EQ(s.calls_of("remap_numeric_glyphs").size(), 1u);
}

}  // namespace
