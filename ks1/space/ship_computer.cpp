/*
 * Draws the ship computer's screen and runs its command loop, working on the program slot bytes
 * kept in the party block. run_station copies its tables into the stack frame, then waits for keys
 * and hands L to Station::load and R and S to Station::run_or_stop. Those two build a list of
 * rectangles next to a list of slot numbers, let the player choose, and change the flag bits of
 * the chosen slot. After a change they redraw through draw_computer_station, which leads back to
 * draw_screen, so the picture follows the slot bytes.
 */
#include "ks1/space/ship_computer.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ks1/space/station_screens.h"
#include "ks1/space/stations/forwards.h"
#include "ks1/space/stations/station_calls.h"

namespace ks1::computer {
namespace {

using namespace stations::detail;
using stations::frame_at;
using stations::kFrameSegment;

constexpr std::uint16_t kModel = 192;            // party byte: the computer model 0..4
constexpr std::uint16_t kOperator = 163;         // party byte: crew member at the computer
constexpr std::uint16_t kLibraryBoxes = 0x0094;  // row, column, height words of slot k, 8 apart
constexpr std::uint16_t kProgramNames = 0x0134;  // far pointer to the name of slot byte p
constexpr std::uint16_t kLeftStation = 0x039B;
constexpr std::uint16_t kLoadSteps = 0x039D;     // load steps remaining
constexpr std::uint16_t kLoadInterval = 0x34A4;  // ticks a load step
constexpr std::uint16_t kLoadSlot = 0x34C4;      // the position being loaded
constexpr std::int32_t kSlots = 20;
// Flag bits held in a slot byte above the program's own number. A byte of 0 is an empty slot.
constexpr std::uint8_t kRunning = 0x20;
constexpr std::uint8_t kLoading = 0x40;
constexpr std::uint8_t kResident = 0x80;

using Box = std::array<std::int32_t, 4>;

std::uint8_t slot_byte(SpaceServices& s, std::int32_t k) {
    return s.read_ptr_u8(low16(kProgramSlots + k));
}

void set_slot(SpaceServices& s, std::int32_t k, std::int32_t v) {
    s.write_ptr(low16(kProgramSlots + k), static_cast<std::uint8_t>(v));
}

bool mono(SpaceServices& s) {
    return s.read_u16(kViewMode) == 2;
}

engine::Result<bool> is_double(SpaceServices& s, std::int32_t p) {
    KS_LET(d, call(s, "is_double_program", {p}));
    return d != 0;
}

// The words are sign-extended from 16 bits, so negative coordinates survive the trip through the
// unsigned far read.
Box read_box(SpaceServices& s, std::uint16_t at, std::uint16_t segment) {
    Box box{};
    for (std::size_t i = 0; i < 4; ++i)
        box[i] = static_cast<std::int16_t>(
            s.read_far(static_cast<std::uint16_t>(at + 2 * i), segment, 2));
    return box;
}

void write_box(SpaceServices& s, std::uint16_t at, const Box& box) {
    for (std::size_t i = 0; i < 4; ++i)
        s.write_far(static_cast<std::uint16_t>(at + 2 * i), kFrameSegment,
                    static_cast<std::uint32_t>(box[i]), 2);
}

// The name table holds four-byte far pointers, so slot byte 3 uses the one at 0x0134 + 12 =
// 0x0140. The load command draws the name in colour 0 while a target is chosen and draws it again
// in 6 if that is cancelled.
engine::Result<void> show_name(SpaceServices& s, std::uint8_t p, std::int32_t colour) {
    const std::vector<std::int32_t> name =
        stations::far_pointer(s, static_cast<std::uint16_t>(kProgramNames + 4 * p));
    KS_TRY(call(s, "select_draw_page"));
    KS_TRY(call(s, "set_text_position", {101, 32}));
    KS_TRY(call(s, "set_color", {colour}));
    KS_TRY(call(s, "draw_text", {name[0], name[1]}));
    return {};
}

// Redraws the whole station from the party block and then flips the page. The label table and the
// model names are copied into the frame first, because the labels are changed there and the copy
// in the data segment must stay as it was.
Done draw_screen(SpaceServices& s, std::uint16_t boxes, std::uint16_t box_segment,
                 std::uint32_t f) {
    const std::uint16_t table = frame_at(f, 148);
    const std::uint16_t names = frame_at(f, 76);
    KS_TRY(call(s, "struct_copy", {0x05DE, s.data_segment(), table, kFrameSegment, 72}));
    KS_TRY(call(s, "struct_copy", {0x0626, s.data_segment(), names, kFrameSegment, 20}));
    const bool grey = mono(s);
    KS_TRY(call(s, "back_buffer"));
    KS_TRY(call(s, "redraw_active_station"));
    s.write_u16(kMoved, 0);
    const std::uint8_t m = s.read_ptr_u8(kModel);
    // The copied name table is 20 bytes, five far pointers, so a larger model would read beyond
    // it.
    if (m > 4) return engine::fail("E60: saved computer model outside 0..4");
    stations::set_label_text(
        s, table, 6, static_cast<std::uint16_t>(s.read_far(low16(names + 4 * m), kFrameSegment, 2)),
        static_cast<std::uint16_t>(s.read_far(low16(names + 4 * m + 2), kFrameSegment, 2)));
    KS_TRY(call(s, "draw_layout", {word_at(s, kStation), 83, 0}));
    // Models share layouts in pairs: 0 and 1 use layout 30, 2 and 3 use 31, and 4 uses 32.
    KS_TRY(call(s, "draw_layout", {30 + m / 2, 83, 0}));

    const std::uint16_t loading = word_at(s, kLoadSteps);
    for (std::int32_t k = 0; k <= positions(m); ++k) {
        const std::uint8_t p = slot_byte(s, k);
        const std::int32_t flags = p - 1;
        // Only resident or loading programs are drawn. The test for 0 has to be separate: an empty
        // slot gives flags of -1, in which all bits are set.
        if (p == 0 || (flags & 0xC0) == 0) continue;
        KS_LET(wide, is_double(s, p));
        // Positions are 16 columns apart, and a double program also marks the next one: at k = 2
        // it fills columns 177 and 193.
        std::vector<std::int32_t> columns{145 + 16 * k};
        if (wide) columns.push_back(161 + 16 * k);
        for (const std::int32_t x : columns) {
            if (flags & kRunning) KS_TRY(call(s, "fill_rect", {126, x, 5, 15, grey ? 6 : 4}));
            if (flags & kResident) KS_TRY(call(s, "fill_rect", {132, x, 16, 15, grey ? 0 : 9}));
            // The bar grows upwards as the steps run out, with its lower edge fixed: 15 steps left
            // gives row 132 + 15 = 147 and height 1, and none left gives row 132 and height 16.
            if (flags & kLoading)
                KS_TRY(call(s, "fill_rect", {132 + loading, x, 16 - loading, 15, grey ? 0 : 9}));
        }
        const Box box = read_box(s, low16(boxes + 8 * k), box_segment);
        KS_TRY(call(s, "draw_station_icon", {flags & 15, box[0] + 1, box[1] >> 3, 1}));
    }

    const std::uint8_t c = s.read_ptr_u8(kOperator);
    if (c == 0) {
        for (const std::int32_t k : {1, 2, 3}) stations::set_label_text(s, table, k, 0, 0);
    } else {
        // The text is built in the frame and the label only points to it, so the buffer must stay
        // untouched until draw_labels has run.
        KS_TRY(stations::station_sprintf(s, frame_at(f, 52), 0x14FD, stations::member_name(s, c)));
        stations::set_label_text(s, table, 0, frame_at(f, 52), kFrameSegment);
    }
    KS_TRY(call(s, "draw_labels", {table, kFrameSegment, 0, 0}));
    KS_TRY(call(s, "set_palette_color", {10, stations::member_colour(s, c)}));
    KS_TRY(call(s, "redraw_tactical", {105}));
    KS_TRY(call(s, "flip_with_cursor"));
    return done(0);
}

// The station's locals between keys.
struct Station {
    SpaceServices& s;
    std::uint32_t f;
    // Working copy of the party's model. It sets how many positions and how much running capacity
    // the commands use, while the screen reads the saved model.
    std::int32_t model;

    std::uint16_t boxes() const { return frame_at(f, 252); }
    std::int32_t n() const { return positions(model); }

    engine::Result<void> redraw() {
        KS_TRY(call(s, "draw_computer_station", {boxes(), kFrameSegment}));
        return {};
    }
    // Returns an index into the rectangles, not a slot number, or -1 for Esc. Callers test for -1
    // first and then turn the index into a slot with selector_entry.
    engine::Result<std::int32_t> choose(std::uint16_t list, std::size_t count,
                                        std::int32_t current) {
        return call(s, "select_rect",
                    {list, kFrameSegment, static_cast<std::int32_t>(count), current, 6, 8, 0, 0});
    }

    engine::Result<void> load();
    engine::Result<void> run_or_stop(bool run);
};

// Asks for a program, then for a memory position, and swaps the two slot bytes. Nothing is stored
// before both choices are made, so Esc at the first question leaves the slots unchanged. The swap
// only starts the load: it sets the loading flag, the step count and the interval.
engine::Result<void> Station::load() {
    const std::uint16_t library_boxes = frame_at(f, 412);
    const std::uint16_t memory_boxes = frame_at(f, 168);
    KS_TRY(call(s, "select_draw_page"));
    KS_TRY(call(s, "draw_layout", {18, 88, 5}));
    KS_TRY(call(s, "setmem", {frame_at(f, 62), kFrameSegment, 20, 0}));

    std::vector<std::int32_t> library;
    for (std::int32_t k = 0; k < kSlots; ++k) {
        const std::uint8_t p = slot_byte(s, k);
        // The upper limit keeps out slots with the resident flag, whose bytes are 128 or more, as
        // well as empty ones.
        if (p < 1 || p > 64) continue;
        const auto at = static_cast<std::uint16_t>(kLibraryBoxes + 8 * k);
        // The table gives three words a slot, so the width is fixed at 16 here.
        const Box box{s.read_u16(at), s.read_u16(static_cast<std::uint16_t>(at + 2)),
                      s.read_u16(static_cast<std::uint16_t>(at + 4)), 16};
        // Rectangle j always belongs to library[j]; the two lists must grow together, because the
        // chooser returns only j.
        write_box(s, low16(library_boxes + 8 * static_cast<std::int32_t>(library.size())), box);
        library.push_back(k);
        KS_TRY(call(s, "draw_station_icon", {(p - 1) & 15, box[0] + 1, box[1] >> 3, 0}));
    }
    if (library.empty()) return {};

    std::vector<std::int32_t> memory;
    bool last_double = false;
    for (std::int32_t k = 0; k < n(); ++k) {
        // Kept before k moves on, so that a double program is listed under its first position. Its
        // two positions form one target of twice the width.
        const std::int32_t position = k;
        Box box = read_box(s, low16(boxes() + 8 * k), kFrameSegment);
        last_double = false;
        if (slot_byte(s, k) >= 16) {
            KS_LET(wide, slot_is_double(s, k));
            if (wide) {
                box[3] *= 2;
                last_double = true;
                ++k;
            }
        }
        write_box(s, low16(memory_boxes + 8 * static_cast<std::int32_t>(memory.size())), box);
        memory.push_back(position);
    }

    std::int32_t current = -2;
    std::int32_t program = 0;
    std::int32_t target = 0;
    for (;;) {
        KS_LET(i, choose(library_boxes, library.size(), current));
        if (i == -1) return redraw();
        KS_LET(k, selector_entry(library, i));
        KS_LET(held, call(s, "matching_program_is_loaded", {k}));
        // A program that is already loaded is refused, and the chooser opens again on the same
        // entry.
        if (held != 0) {
            current = i;
            continue;
        }
        const std::uint8_t p = slot_byte(s, k);
        std::size_t choices = memory.size();
        KS_LET(wide, is_double(s, p));
        // A double program also needs position q + 1. If the last target is a single position it
        // is withheld: with four single positions only 0 to 2 are offered, so the second half
        // falls on 3 at most. A double in last place already has that room.
        if (wide && !last_double && choices > 0) --choices;
        KS_TRY(show_name(s, p, 0));
        KS_LET(t, choose(memory_boxes, choices, 0));
        if (t == -1) {
            KS_TRY(show_name(s, p, 6));
            current = -2;
            continue;
        }
        program = k;
        target = t;
        break;
    }

    KS_LET(q, selector_entry(memory, target));
    // Clears any load still in progress, so one position at a time carries the flag. This must
    // come before the swap, because the flag is added further down and not merged in with an OR.
    for (std::int32_t k = 0; k < kSlots; ++k) set_slot(s, k, slot_byte(s, k) & ~kLoading);
    const std::uint8_t c = s.read_ptr_u8(kOperator);
    // A higher member byte shortens the step: 3 gives 130 - 54 = 76 ticks, while 7 would give 4
    // and is raised to 6.
    const std::int32_t interval = 130 - 18 * member_byte(s, c, 56);
    s.write_u16(kLoadInterval, low16(std::max(interval, 6)));
    s.write_u16(kLoadSteps, 15);
    // Read before position q is overwritten. The displaced program goes back to the chosen
    // program's slot without its flags, and an empty position leaves that slot empty.
    const std::uint8_t displaced = slot_byte(s, q);
    set_slot(s, q, slot_byte(s, program));
    set_slot(s, program, displaced & 15);
    set_slot(s, q, slot_byte(s, q) + kLoading);
    KS_LET(loaded_double, is_double(s, slot_byte(s, q)));
    // The position covered by the second half loses its flags, so what was there no longer counts
    // as resident or running.
    if (loaded_double) set_slot(s, q + 1, slot_byte(s, q + 1) & 15);
    s.write_u16(kLoadSlot, low16(q));
    return redraw();
}

// One routine for both commands: it lists the programs that can change state, asks for one and
// flips its running flag. For Run it also adds up the units in use, where a double program counts
// as two.
engine::Result<void> Station::run_or_stop(bool run) {
    const std::uint16_t list = frame_at(f, 168);
    KS_TRY(call(s, "select_draw_page"));
    std::vector<std::int32_t> candidates;
    std::int32_t running_units = 0;
    std::int32_t collected = 0;
    for (std::int32_t k = 0; k < n(); ++k) {
        const std::uint8_t p = slot_byte(s, k);
        // Run offers programs that are resident and not yet running; Stop offers all that are
        // running.
        const bool candidate =
            run ? (p & (kResident | kRunning)) == kResident : (p & kRunning) != 0;
        if (!candidate) {
            if (run && (p & kRunning)) {
                KS_LET(wide, is_double(s, p));
                running_units += wide ? 2 : 1;
            }
            continue;
        }
        if (collected >= n()) break;
        KS_LET(wide, is_double(s, p));
        collected += wide ? 2 : 1;
        Box box = read_box(s, low16(boxes() + 8 * k), kFrameSegment);
        if (wide) box[3] *= 2;
        write_box(s, low16(list + 8 * static_cast<std::int32_t>(candidates.size())), box);
        candidates.push_back(k);
    }
    // Reads word `model` of the ten-byte table that run_station copied into the frame.
    const std::int32_t capacity = static_cast<std::int16_t>(
        s.read_far(low16(static_cast<std::int32_t>(f) - 86 + 2 * model), kFrameSegment, 2));
    // With no free unit or no candidate the command ends without asking or redrawing.
    if ((run && running_units >= capacity) || candidates.empty()) return {};
    KS_LET(i, choose(list, candidates.size(), 0));
    if (i == -1) return {};
    KS_LET(k, selector_entry(candidates, i));
    const std::uint8_t p = slot_byte(s, k);
    if (!run) {
        if (p & kRunning) set_slot(s, k, p - kRunning);
    } else {
        KS_LET(wide, is_double(s, p));
        // At least one unit is free here, which is enough for a single program. A double one needs
        // two: with a capacity of 3 and 2 units running it is refused and the slot stays as it
        // was.
        if (!(wide && running_units == capacity - 1)) set_slot(s, k, p + kRunning);
    }
    return redraw();
}

// Runs station `a` until the current station is another one. The 80 bytes copied first are ten
// boxes, enough for the nine positions of model 4 and the extra one on the screen.
Done run_station(SpaceServices& s, std::int32_t a, std::uint32_t f) {
    KS_TRY(call(s, "struct_copy", {0x0670, s.data_segment(), frame_at(f, 252), kFrameSegment, 80}));
    KS_TRY(call(s, "struct_copy", {0x06C0, s.data_segment(), frame_at(f, 86), kFrameSegment, 10}));
    const std::uint8_t saved = s.read_ptr_u8(kModel);
    if (saved > 4) return engine::fail("121C: saved computer model outside 0..4");
    Station st{s, f, saved};
    KS_TRY(st.redraw());
    // The station word holds the station number plus 10, so 10 is taken off here and added again
    // when V stores a choice.
    std::int32_t current = static_cast<std::int16_t>(word_at(s, kStation)) - 10;
    for (;;) {
        if (current != a) return done(0);
        KS_TRY(call(s, "show_cursor"));
        const std::array<std::int32_t, 3> words{a, a, st.model};
        s.raise_prompt("121C", host::PromptKind{}, words);
        while (s.read_u8(kKeyByte) == 0) {
            // Game tasks keep running while no key is waiting; a nonzero result calls for a
            // redraw.
            KS_LET(r, call(s, "run_tasks", {5}));
            if (r != 0) KS_TRY(st.redraw());
        }
        KS_TRY(call(s, "hide_cursor"));
        // Keys common to the stations get the first chance, and only those left over are
        // translated into commands.
        KS_LET(consumed, call(s, "handle_station_key"));
        if (consumed != 0) {
            KS_TRY(st.redraw());
            continue;
        }
        KS_LET(command, call(s, "translate_station_key"));
        const std::int32_t key = command & 0xFF;
        current = a;
        switch (key) {
            case 27:
                // The station is remembered before its word is overwritten with kNone; the current
                // value of -1 then ends the loop.
                s.write_u16(kLeftStation, word_at(s, kStation));
                s.write_u16(kStation, kNone);
                current = -1;
                break;
            case 'A': {
                KS_TRY(call(s, "assign_station"));
                // The assignment may have changed the station, so the word is read again, and the
                // screen is redrawn only if this station is still current.
                const std::int32_t now = static_cast<std::int16_t>(word_at(s, kStation)) - 10;
                if (now == a) KS_TRY(st.redraw());
                current = now;
                break;
            }
            case 'V': {
                KS_LET(chosen, call(s, "choose_station"));
                // A result of -1 means no choice, and the player stays here. Choosing another
                // station stores it and leaves the loop at the next test.
                if (chosen != -1) {
                    s.write_u16(kStation, low16(chosen + 10));
                    current = chosen;
                }
                break;
            }
            case 'X':
                KS_TRY(call(s, "show_tactical_map"));
                break;
            case 'M':
                // Only the working model moves on, through 5 as the key always did.
                KS_TRY(st.redraw());
                st.model = (st.model + 1) % 6;
                break;
            case 'L':
                KS_TRY(st.load());
                break;
            case 'R':
            case 'S':
                KS_TRY(st.run_or_stop(key == 'R'));
                break;
            default:
                break;
        }
    }
}

}  // namespace

// Integer division gives 4, 4, 6, 6 and 9 positions for models 0 to 4. The working model can also
// reach 5, which gives 9.
std::int32_t positions(std::int32_t model) {
    return 3 * (model / 2) + 3 + (model < 2 ? 1 : 0);
}

// Turns a chooser's answer into a slot number and fails on an index outside the list, so a bad
// answer cannot read past it.
engine::Result<std::int32_t> selector_entry(std::span<const std::int32_t> list, std::int32_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= list.size())
        return engine::fail("121C: selector index " + std::to_string(i) + " outside " +
                            std::to_string(list.size()) + " rectangles");
    return list[static_cast<std::size_t>(i)];
}

engine::Result<bool> slot_is_double(SpaceServices& s, std::int32_t slot) {
    return is_double(s, slot_byte(s, slot));
}

host::RoutineResult computer_station(SpaceServices& s, std::int32_t station,
                                     std::uint32_t stack_top) {
    return finish(run_station(s, station, stack_top));
}

}  // namespace ks1::computer

namespace ks1::stations {

host::RoutineResult draw_computer_station(host::SpaceServices& s, std::int32_t boxes,
                                          std::int32_t segment, std::uint32_t stack_top) {
    return detail::finish(computer::draw_screen(s, static_cast<std::uint16_t>(boxes),
                                                static_cast<std::uint16_t>(segment), stack_top));
}

}  // namespace ks1::stations
