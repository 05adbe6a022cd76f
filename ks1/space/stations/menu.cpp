/*
 * Lets the player pick one of n rectangles on the screen by arrows, function key, letter or mouse,
 * while the current one blinks. It first copies the rectangles into a numbered table for
 * mouse_command, then alternates between waiting on the key byte and decoding it. The result is an
 * index from 0, -1 for a cancelled menu, or -2 when the encounter countdown runs out, which can
 * happen only without task polling.
 */
#include "ks1/space/stations/routines.h"
#include "ks1/space/stations/stations.h"

namespace ks1::stations::detail {
namespace {

constexpr std::uint16_t kMenuRects = 18643;  // nine-byte records: rectangle, then its number
constexpr std::uint16_t kMenuFlag = 18538;
constexpr std::uint16_t kKeyCharacters = 10149;  // a character for each key code
constexpr std::uint8_t kMouse = 0x6E;
constexpr std::int32_t kF1 = 59;

}  // namespace

// The pick-one menu over rectangles already on the screen.
Done station_menu(SpaceServices& s, Args words, std::uint32_t) {
    if (words.size() != 9) return engine::fail("1C1C: expected nine arguments");
    const std::int32_t n = words[2];
    if (n < 1 || n > 32) return engine::fail("1C1C: invalid rectangle count");
    const std::uint16_t offset = low16(words[0]);
    const std::uint16_t segment = low16(words[1]);
    // A start index past the end falls back to the first rectangle.
    std::int32_t current = words[3] >= n ? 0 : words[3];
    const std::int32_t highlight = word_at(s, kViewMode) == 2 ? 0 : words[4];
    const std::int32_t normal = words[5];
    const std::int32_t hot_offset = words[6];
    const std::int32_t hot_segment = words[7];
    const bool poll = words[8] != 0;

    for (std::int32_t i = 0; i < n; ++i) {
        const auto record = static_cast<std::uint16_t>(kMenuRects + 9 * i);
        for (std::uint16_t j = 0; j < 8; ++j)
            s.write_u8(record + j,
                       static_cast<std::uint8_t>(
                           s.read_far(static_cast<std::uint16_t>(offset + 8 * i + j), segment, 1)));
        // Numbers start at 1, which leaves 0 free to mark the end of the table.
        s.write_u8(record + 8, static_cast<std::uint8_t>(i + 1));
    }
    s.write_u8(static_cast<std::uint16_t>(kMenuRects + 8 + 9 * n), 0);

    auto outline = [&](std::int32_t colour) {
        return call(s, "outline_station_item", {offset, segment, current, colour});
    };
    KS_TRY(call(s, "hide_cursor"));
    KS_TRY(call(s, "select_draw_page"));
    KS_TRY(outline(highlight));
    KS_LET(start, ticks(s));
    std::int32_t next_blink = start + 9;
    bool lit = true;
    s.raise_prompt(
        "1C1C",
        host::PromptKind{1, static_cast<std::uint32_t>(n), static_cast<std::int16_t>(current)},
        words);

    std::int32_t result = 0;
    bool keep_key = false;
    for (;;) {
        const auto [pending, station] = s.take_station_choice();
        // A waiting choice is turned into its function key, so the wait is skipped and the normal
        // decoding returns it: station 3 becomes key 62 and result 3.
        s.write_u8(kKeyByte, pending != 0 && station >= 0 && station < n
                                 ? static_cast<std::uint8_t>(kF1 + station)
                                 : 0);
        KS_TRY(call(s, "show_cursor"));
        while (s.read_u8(kKeyByte) == 0) {
            KS_TRY(call(s, "update_cursor"));
            if (!poll) {
                KS_LET(left,
                       call(s, "update_encounter_countdown", {s.read_u16(kEncounterTimer), 1}));
                s.write_u16(kEncounterTimer, low16(left));
                if (left == 0) return done(-2);
            } else {
                KS_TRY(call(s, "poll_tasks"));
            }
            KS_LET(now, ticks(s));
            // The outline changes colour once more than 9 ticks have passed; `lit` records which
            // colour is on the screen.
            if (now > next_blink) {
                KS_TRY(call(s, "hide_cursor"));
                KS_TRY(call(s, "select_draw_page"));
                KS_TRY(outline(lit ? normal : highlight));
                KS_TRY(call(s, "show_cursor"));
                KS_LET(then, ticks(s));
                next_blink = then + 9;
                lit = !lit;
            }
        }
        KS_TRY(call(s, "hide_cursor"));
        KS_TRY(call(s, "select_draw_page"));
        const std::int32_t key = s.read_u8(kKeyByte);
        if (key == kMouse) {
            KS_TRY(call(s, "mouse_command", {kMenuRects, s.data_segment()}));
            const std::int32_t hit = s.read_u8(kKeyByte);
            // The mouse code is still there, so no rectangle was hit. With polling and a nonzero
            // station_mode the menu closes and leaves the code in the key byte for the caller;
            // otherwise the click is dropped.
            if (hit == kMouse) {
                if (poll && s.station_mode() != 0) {
                    result = -1;
                    keep_key = true;
                    break;
                }
                s.write_u8(kKeyByte, 0);
                continue;
            }
            // Table numbers are one above the index: number 3 is result 2.
            result = hit - 1;
            s.write_u8(kKeyByte, 0);
            s.write_u8(kMenuFlag, 0);
            break;
        }
        if (key == 0x48 || key == 0x4B || key == 0x50 || key == 0x4D) {
            if (lit) KS_TRY(outline(normal));
            // Wraps at both ends: with n = 8, going back from 0 gives 7.
            current = rem_euclid(current + (key == 0x48 || key == 0x4B ? -1 : 1), n);
            KS_TRY(outline(highlight));
            KS_LET(now, ticks(s));
            // The blink restarts, so the newly chosen rectangle stays highlighted for a full
            // period.
            next_blink = now + 9;
            lit = true;
            continue;
        }
        if (key == 0x1C) {
            result = current;
            break;
        }
        if (key == 1) {
            result = -1;
            break;
        }
        // Ten function keys at most, and only those below n; a larger one goes on to the letter
        // test.
        if (key >= kF1 && key <= kF1 + 9 && key - kF1 < n) {
            result = key - kF1;
            break;
        }
        if (hot_offset != 0 || hot_segment != 0) {
            const std::uint8_t c = s.read_u8(static_cast<std::uint16_t>(kKeyCharacters + key));
            KS_LET(found, call_long(s, "strchr", {hot_offset, hot_segment, c}));
            // strchr also finds the terminating zero when c is 0, so the character found is
            // checked before its position in the string becomes the result.
            if ((found.ax != 0 || found.dx != 0) && s.read_far(found.ax, found.dx, 1) != 0) {
                result = static_cast<std::int16_t>(found.ax - low16(hot_offset));
                break;
            }
        }
    }
    // Leaves the last rectangle in its normal colour if the blink was in its highlighted half.
    if (lit) KS_TRY(outline(normal));
    KS_TRY(call(s, "back_buffer"));
    if (!keep_key) s.write_u8(kKeyByte, 0);
    return done(result);
}

}  // namespace ks1::stations::detail
