/*
 * Draws a report on one ship of the current encounter group, with its values either read from the
 * ship's record or distorted by random draws. One roll against a threshold built from four skill
 * answers decides between the two, and the chosen values are gathered in a Report before any line
 * is printed. Text pointers and the line buffer live in the routine's stack frame, located from
 * the stack top the caller passes in. Each line is formatted, optionally remapped and drawn
 * through the same buffer, and a failing call ends the report at that point.
 */
#include "ks1/space/identify.h"

#include <algorithm>
#include <array>

#include "ks1/space/station_screens.h"
#include "ks1/space/stations/forwards.h"
#include "ks1/space/stations/station_calls.h"
#include "ks1/space/stations/stations.h"

namespace ks1::stations {
namespace {

using namespace detail;

constexpr std::uint16_t kLineTexts = 0x0F86;     // three far pointers the numbered lines use
constexpr std::uint16_t kEncounter = 0x01C3;     // i16: current encounter group, from 1
constexpr std::uint16_t kGroupTargets = 0x3AAC;  // + 10g: group g's target, 0xFFFF the ship
constexpr std::uint16_t kShips = 0x3CB9;         // 30 bytes a ship record
constexpr std::uint16_t kKindNames = 0x0431;     // far pointers by group kind - 1
constexpr std::uint16_t kSideNames = 0x0465;     // far pointers by (side - 110) / 10
constexpr std::uint16_t kObjectCount = 0x36D0;
constexpr std::uint16_t kDockNumbers = 0x3578;
constexpr std::uint16_t kObjectFirst = 0x3B79;
constexpr std::uint16_t kObjectSecond = 0x3C19;
constexpr std::uint16_t kDockBases = 0x039F;
constexpr std::uint16_t kDockNames = 0x049D;
constexpr std::uint16_t kOperator = 165;  // party byte: the communications crew member
// The order matters: the threshold weighs the four answers by 5, 3, 3 and 1 in this order.
constexpr std::array<std::int32_t, 4> kSkills{12, 55, 63, 20};

// Offset word first, then segment word, ready to be added to a routine's argument list.
std::vector<std::int32_t> frame_pointer(SpaceServices& s, std::uint16_t at) {
    return {static_cast<std::int32_t>(s.read_far(at, kFrameSegment, 2)),
            static_cast<std::int32_t>(s.read_far(low16(at + 2), kFrameSegment, 2))};
}

// The values to be shown. kind counts from 0, one less than the record's word. A 0 in lines leaves
// that line out, and a negative entry is printed in a form of its own.
struct Report {
    std::int32_t kind = 0;
    std::int32_t side = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::array<std::int32_t, 4> lines{};
};

// -1 when the group heads for the ship, else the matching object's number when it has a dock,
// else 0.
std::int32_t dock_match(SpaceServices& s, std::int32_t group) {
    // Groups count from 1 and the offset is not reduced by one: group 2 is read at 0x3AAC + 20.
    const auto target = low16(kGroupTargets + 10 * group);
    const std::int16_t first = s.read_u16(target);
    if (static_cast<std::uint16_t>(first) == kNone) return -1;
    const std::int16_t second = s.read_u16(low16(target + 2));
    for (std::int32_t i = 1; i <= s.read_u16(kObjectCount); ++i) {
        if (s.read_u16(low16(kObjectFirst + 2 * (i - 1))) != first ||
            s.read_u16(low16(kObjectSecond + 2 * (i - 1))) != second)
            continue;
        // The first object at the target decides, even when it has no dock. Numbers start at 1,
        // which leaves 0 and -1 free for the other two answers.
        return s.read_u16(low16(kDockNumbers + 2 * (i - 1))) != 0 ? i : 0;
    }
    return 0;
}

Done identify(SpaceServices& s, std::uint32_t f) {
    const std::uint16_t texts = frame_at(f, 62);
    const std::uint16_t buffer = frame_at(f, 50);
    // Copies three far pointers of four bytes each into the frame, where frame_pointer reads them
    // for the numbered lines.
    KS_TRY(call(s, "struct_copy", {kLineTexts, s.data_segment(), texts, kFrameSegment, 12}));
    const std::int32_t group = s.read_u16(kEncounter);
    // Without an encounter group, or with -1 from the map, the routine ends normally before any
    // report text is drawn.
    if (group <= 0) return done(0);
    KS_LET(ship, call(s, "show_tactical_map"));
    if (ship == -1) return done(0);
    KS_TRY(call(s, "redraw_communications", {0}));

    // A byte of 0 means no operator and gives -1. The skill answers are still asked for with it;
    // only the training below is skipped.
    const std::int32_t w = s.read_ptr_u8(kOperator) - 1;
    std::array<std::int32_t, 4> answers{};
    for (std::size_t i = 0; i < kSkills.size(); ++i) {
        KS_LET(a, call(s, "improve_skill", {w, kSkills[i]}));
        answers[i] = a;
    }
    KS_LET(roll, call(s, "rand"));
    const std::int32_t r = rem_euclid(roll, 100);
    // Answers 2, 3, 1 and 4 give 10 + 9 + 3 + 4 + 30 = 56, so a roll of 57 to 99 reports the
    // record as it is. Four zeros leave the threshold at 30.
    const std::int32_t threshold = static_cast<std::int16_t>(5 * answers[0] + 3 * answers[1] +
                                                             3 * answers[2] + answers[3] + 30);
    const auto record = low16(kShips + 30 * ship);
    const auto word = [&](std::int32_t x) -> std::int32_t { return s.read_u16(low16(record + x)); };

    Report report;
    // Read before the branch, so the side is the recorded one in both kinds of report.
    report.side = word(0);
    if (r > threshold) {
        // Nobody at the station: no skill bytes to train.
        if (w >= 0)
            for (const std::int32_t k : kSkills) KS_TRY(call(s, "improve_skill", {w, -k}));
        report.kind = word(14) - 1;
        report.a = word(2);
        report.b = word(16);
        for (std::size_t q = 0; q < 4; ++q)
            report.lines[q] = word(4 + 2 * static_cast<std::int32_t>(q));
    } else {
        // All seven numbers are drawn before any is used, and each position has a fixed use: kind,
        // a, b and the four lines.
        std::array<std::int32_t, 7> d{};
        for (std::int32_t& v : d) {
            KS_LET(draw, call(s, "rand"));
            v = draw;
        }
        // Shifts the true index by -4 to +3 and keeps it within 0 to 12: a record word of 3 (index
        // 2) with a remainder of 6 gives 4.
        report.kind = std::clamp(word(14) + rem_euclid(d[0], 8) - 5, 0, 12);
        report.a = word(2) + rem_euclid(d[1], 7);
        // Off by -500 to +499, never below 0.
        report.b = std::max(0, word(16) + rem_euclid(d[2], 1000) - 500);
        // Remainders of 0 to 8, so an invented line can vanish but never takes the negative branch
        // below.
        for (std::size_t q = 0; q < 4; ++q) report.lines[q] = rem_euclid(d[3 + q], 9);
    }

    KS_TRY(call(s, "select_draw_page"));
    KS_TRY(call(s, "select_font", {1}));
    KS_TRY(call(s, "set_color", {10}));
    const std::int32_t match = dock_match(s, group);
    KS_TRY(call(s, "set_text_origin", {110, 110}));
    std::int32_t row = 120;

    std::vector<std::int32_t> first = far_pointer(s, low16(kKindNames + 4 * report.kind));
    const std::vector<std::int32_t> side =
        far_pointer(s, low16(kSideNames + 4 * ((report.side - 110) / 10)));
    // One format takes both names, so the side's far pointer follows the kind's as two more
    // argument words.
    first.insert(first.end(), side.begin(), side.end());
    KS_TRY(print_report_line(s, buffer, row, 0x189A, first, false));
    KS_TRY(call(s, "set_color", {6}));
    KS_TRY(print_report_line(s, buffer, row, 0x18A0, {report.a}, true));
    KS_TRY(print_report_line(s, buffer, row, 0x18B0, {report.b}, true));
    for (std::int32_t q = 1; q <= 4; ++q) {
        const std::int32_t value = report.lines[static_cast<std::size_t>(q - 1)];
        if (value == 0) continue;
        if (value < 0) {
            // The interface's default answers 15 here. The AX of the answer is the number printed.
            const RoutineResult shown = s.unsupported();
            if (shown.is_err()) return engine::fail(shown.text);
            KS_TRY(print_report_line(s, buffer, row, 0x18C0, {shown.ax}, true));
            continue;
        }
        // The wording comes from the record in both kinds of report; the value only decided
        // whether the line appears. For q = 1 this is the word at 4, and 0 to 3 select the first
        // copied pointer, 4 to 7 the second, 8 to 11 the third.
        const std::int32_t u = word(2 + 2 * q);
        std::vector<std::int32_t> arguments{q};
        const std::vector<std::int32_t> text = frame_pointer(s, low16(texts + 4 * (u / 4)));
        arguments.insert(arguments.end(), text.begin(), text.end());
        KS_TRY(print_report_line(s, buffer, row, 0x18DD, arguments, true));
    }
    if (match == -1) {
        KS_TRY(print_report_line(s, buffer, row, 0x1908, {}, false));
    } else if (match > 0) {
        // Party byte 6 selects a base in the name table, and the object's dock number is added:
        // base 3 and dock 2 give pointer 5, 20 bytes into the table.
        const std::int32_t base = s.read_u16(low16(kDockBases + 2 * s.read_ptr_u8(6)));
        const std::int32_t dock = s.read_u16(low16(kDockNumbers + 2 * (match - 1)));
        KS_TRY(print_report_line(s, buffer, row, 0x1922,
                                 far_pointer(s, low16(kDockNames + 4 * (base + dock))), false));
    } else {
        KS_TRY(print_report_line(s, buffer, row, 0x18F1, {}, false));
    }
    KS_TRY(call(s, "finish_text", {1}));
    KS_TRY(call(s, "back_buffer"));
    return done(0);
}

}  // namespace

// The remapping changes the buffer in place, so it has to come after the formatting and before the
// drawing. Each line overwrites the buffer, so a line must be drawn before the next is formatted.
engine::Result<void> print_report_line(SpaceServices& s, std::uint16_t buffer, std::int32_t& row,
                                       std::uint16_t format,
                                       const std::vector<std::int32_t>& arguments, bool remapped) {
    KS_TRY(station_sprintf(s, buffer, format, arguments));
    KS_TRY(call(s, "set_text_position", {row, 8}));
    if (remapped) KS_TRY(call_long(s, "remap_numeric_glyphs", {buffer, kFrameSegment, 0x80}));
    KS_TRY(call(s, "draw_text", {buffer, kFrameSegment}));
    row += 8;
    return {};
}

// The stack top fixes where the copied pointers and the line buffer lie in the frame segment.
RoutineResult identify_encounter(SpaceServices& s, std::uint32_t stack_top) {
    return finish(identify(s, stack_top));
}

}  // namespace ks1::stations
