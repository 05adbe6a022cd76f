/*
 * Redraws the pilot, engineering, medical and communications screens by calling the game's
 * routines by name through `SpaceServices`. Each drawing copies a label table from the data
 * segment into the stack frame, points its labels at freshly formatted text and then hands the
 * table to `draw_labels`; a buffer a label points at must therefore stay untouched until that
 * call. Bars, portraits and some texts are drawn directly, and the buffers are flipped at the end.
 * Crew, damage and hull values come from bytes of the party block. A call that fails ends the
 * drawing, and the public wrappers turn the outcome into a `RoutineResult`.
 */
#include "ks1/space/station_screens.h"

#include <algorithm>
#include <array>
#include <string>

#include "ks1/space/stations/forwards.h"
#include "ks1/space/stations/station_calls.h"

namespace ks1::stations {
namespace {

using namespace detail;

constexpr std::uint16_t kPartyPointer = 0x3456;  // far pointer to the party block
constexpr std::uint16_t kCrewColours = 0x0168;   // colour byte of crew member n at + n
constexpr std::uint16_t kNoCrewColour = 0x016F;
constexpr std::uint16_t kShipState = 193;  // party byte: low two bits pick a state text
// A condition like the entries at `kDamage`: 100 is whole, and the screens show 100 minus it.
constexpr std::uint16_t kHull = 198;
constexpr std::uint16_t kFuel = 252;
// One word for each of the four damageable parts, in the same order as the condition bytes at
// `kDamage`.
constexpr std::uint16_t kRepairTasks = 0x34BC;  // four words, 0xFFFF none
constexpr std::uint16_t kDockNumbers = 0x3578;
constexpr std::uint16_t kObjectCount = 0x36D0;
// This pair and the pair of object arrays below are fed to `direction_sector`; the object arrays
// hold one word an object.
constexpr std::uint16_t kShipFirst = 0x37D6;
constexpr std::uint16_t kShipSecond = 0x387C;
constexpr std::uint16_t kObjectFirst = 0x3B79;
constexpr std::uint16_t kObjectSecond = 0x3C19;
constexpr std::uint16_t kDockBases = 0x039F;  // word a system: the base of its dock entries
constexpr std::uint16_t kDockTexts = 0x03C1;  // far pointers: second text of a dock entry
constexpr std::uint16_t kDockNames = 0x04A1;  // far pointers: name of a dock entry
constexpr std::uint16_t kSystemNames = 0x0481;
constexpr std::uint16_t kEngineeringTable = 0x0853;
constexpr std::uint16_t kFontWidths = 0x288A;  // glyph width of each character code
// Added to a label's own row. `draw_labels` gets it as an argument, while `draw_system_table` adds
// it itself.
constexpr std::uint16_t kLabelRows = 82;       // row offset of the station label tables

std::uint16_t ds(SpaceServices& s) {
    return s.data_segment();
}

bool mono(SpaceServices& s) {
    return s.read_u16(kViewMode) == 2;
}

// Condition c shown as damage: max(0, 100 - c).
std::int32_t damage(std::uint8_t condition) {
    // The floor matters because a byte can exceed 100: 70 gives 30, and 130 gives 0 instead of
    // -30.
    return std::max(0, 100 - condition);
}

// Copies from the data segment to the frame segment, so later edits touch the copy and the next
// redraw starts from clean labels.
engine::Result<void> copy_in(SpaceServices& s, std::uint16_t from, std::uint16_t to,
                             std::int32_t count) {
    KS_TRY(call(s, "struct_copy", {from, ds(s), to, kFrameSegment, count}));
    return {};
}

// The delta is 0x80 unless the caller gives another; the pilot's speed is the one text that does.
engine::Result<void> remap(SpaceServices& s, std::uint16_t offset, std::uint16_t segment,
                           std::int32_t delta = 0x80) {
    KS_TRY(call_long(s, "remap_numeric_glyphs", {offset, segment, delta}));
    return {};
}

// Formats into the buffer, remaps it when asked, and points label k at it.
engine::Result<void> label_from(SpaceServices& s, std::uint16_t table, std::int32_t k,
                                std::uint16_t buffer, std::uint16_t format,
                                const std::vector<std::int32_t>& arguments, bool remapped) {
    // The label keeps the buffer's address and not the text, so labels shown together need
    // separate buffers.
    KS_TRY(station_sprintf(s, buffer, format, arguments));
    if (remapped) KS_TRY(remap(s, buffer, kFrameSegment));
    set_label_text(s, table, k, buffer, kFrameSegment);
    return {};
}

// A record is nine bytes: row at 0, column at 2, text offset at 4, text segment at 6 and colour at
// 8. The text offset of label 3 is thus at table + 31.
std::uint16_t label_cell(std::uint16_t table, std::int32_t k, std::int32_t field) {
    return static_cast<std::uint16_t>(table + 9 * k + field);
}

void set_label_colour(SpaceServices& s, std::uint16_t table, std::int32_t k, std::uint8_t c) {
    s.write_far(label_cell(table, k, 8), kFrameSegment, c, 1);
}

// Sets the text pointer to 0:0 and leaves the position and colour alone.
void hide_label(SpaceServices& s, std::uint16_t table, std::int32_t k) {
    set_label_text(s, table, k, 0, 0);
}

// One of three image texts by the low two bits of the ship-state byte.
std::uint16_t state_text(SpaceServices& s, std::array<std::uint16_t, 3> texts) {
    // Two bits can give 3, but there are three texts, so 2 and 3 both pick the last one.
    const std::uint8_t k = s.read_ptr_u8(kShipState) & 3;
    return texts[std::min<std::size_t>(k, 2)];
}

// The tactical redraw has to come before the flip, so that it belongs to the picture being shown.
engine::Result<void> finish_screen(SpaceServices& s) {
    KS_TRY(call(s, "redraw_tactical", {105}));
    KS_TRY(call(s, "flip_with_cursor"));
    return {};
}

// The result has no ending zero; `write_text` adds it.
engine::Bytes decimal(std::int32_t v) {
    const std::string text = std::to_string(v);
    return {text.begin(), text.end()};
}

std::int32_t glyph_width(SpaceServices& s, std::uint8_t c) {
    return s.read_u8(static_cast<std::uint16_t>(kFontWidths + c));
}

// Adds the widths from the font table with no extra gap between characters.
std::int32_t text_width(SpaceServices& s, engine::ByteView text) {
    std::int32_t w = 0;
    for (const std::uint8_t c : text) w += glyph_width(s, c);
    return w;
}

// Writes one byte more than the text holds, for the ending zero, so the buffer needs that room.
void write_text(SpaceServices& s, std::uint16_t at, engine::ByteView text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        s.write_far(static_cast<std::uint16_t>(at + i), kFrameSegment, text[i], 1);
    s.write_far(static_cast<std::uint16_t>(at + text.size()), kFrameSegment, 0, 1);
}

// Fills labels 0 and 8 to 14, draws them, then adds the hull damage and fuel bars.
Done pilot(SpaceServices& s, std::uint32_t f) {
    const std::uint16_t table = frame_at(f, 480);
    const std::uint16_t names = frame_at(f, 336);
    // 144 bytes are 16 label records; the 16 bytes that follow are four far pointers to the names
    // of the ship's parts.
    KS_TRY(copy_in(s, 0x07B3, table, 144));
    KS_TRY(copy_in(s, 0x0843, names, 16));
    s.write_u16(kMoved, 0);
    KS_TRY(call(s, "back_buffer"));
    KS_TRY(call(s, "redraw_active_station"));
    KS_TRY(call(s, "draw_layout", {word_at(s, kStation), 83, 0}));

    // Zero means nobody holds the station, and label 0 then keeps the text it was copied with.
    const std::uint8_t p = s.read_ptr_u8(kStationSlots);
    if (p != 0) KS_TRY(label_from(s, table, 0, frame_at(f, 80), 0x15AD, member_name(s, p), false));
    for (std::int32_t j = 0; j < 4; ++j) {
        const auto at = static_cast<std::uint16_t>(names + 4 * j);
        // A far pointer fills two argument words, offset before segment, so the name and the
        // number make three.
        const std::vector<std::int32_t> arguments{
            static_cast<std::int32_t>(s.read_far(at, kFrameSegment, 2)),
            static_cast<std::int32_t>(
                s.read_far(static_cast<std::uint16_t>(at + 2), kFrameSegment, 2)),
            damage(s.read_ptr_u8(static_cast<std::uint16_t>(kDamage + j)))};
        // Labels 8 to 11 get a buffer each, 40 bytes apart at 320, 280, 240 and 200, because they
        // are drawn together later.
        KS_TRY(label_from(s, table, 8 + j, frame_at(f, 320 - 40 * j), 0x15B7, arguments, true));
    }
    // These texts lie in the data segment, so the label gets that segment and not the frame's.
    set_label_text(s, table, 12, state_text(s, {0x15BC, 0x15CA, 0x15D6}), ds(s));
    const std::int32_t hull = damage(s.read_ptr_u8(kHull));
    KS_TRY(label_from(s, table, 13, frame_at(f, 120), 0x15E2, {hull}, false));

    // A negative value loses its sign in the text and shows it by colour: -3 prints as 3 in colour
    // 2, and 3 prints as 3 in colour 9.
    const std::int32_t v = s.read_u16(kSpeed);
    set_label_colour(s, table, 14, v < 0 ? 2 : 9);
    KS_TRY(station_sprintf(s, frame_at(f, 40), 0x15E5, {v < 0 ? -v : v}));
    // This is spelled out because `label_from` would remap with the default delta.
    KS_TRY(remap(s, frame_at(f, 40), kFrameSegment, 0xA0));
    set_label_text(s, table, 14, frame_at(f, 40), kFrameSegment);

    KS_TRY(call(s, "draw_labels", {table, kFrameSegment, kLabelRows, 0}));
    // The bar is as wide as the damage, and colour 6 replaces 9 in mono mode.
    KS_TRY(call(s, "fill_rect", {153, 207, 6, hull, mono(s) ? 6 : 9}));
    if (const std::uint8_t fuel = s.read_ptr_u8(kFuel); fuel != 0)
        KS_TRY(call(s, "fill_rect", {175, 176, 5, fuel, 9}));
    // Palette entry 10 takes the colour of whoever holds the station, or the no-crew colour when p
    // is 0.
    KS_TRY(call(s, "set_palette_color", {10, member_colour(s, p)}));
    KS_TRY(finish_screen(s));
    return done(0);
}

// Shows who works here or the task text, and for four parts a damage bar and a number. In table
// mode the numbers are printed by `draw_system_table` instead of by labels.
Done engineer(SpaceServices& s, std::uint32_t f) {
    const std::uint16_t table = frame_at(f, 500);
    KS_TRY(copy_in(s, kEngineeringTable, table, 99));
    KS_TRY(call(s, "back_buffer"));
    KS_TRY(call(s, "redraw_active_station"));
    s.write_u16(kMoved, 0);
    // Works on the texts the copied pointers lead to. It has to precede the loop over the parts,
    // which gives labels 3 to 6 new pointers.
    for (const std::int32_t k : {5, 6}) {
        const auto offset =
            static_cast<std::uint16_t>(s.read_far(label_cell(table, k, 4), kFrameSegment, 2));
        const auto segment =
            static_cast<std::uint16_t>(s.read_far(label_cell(table, k, 6), kFrameSegment, 2));
        KS_TRY(remap(s, offset, segment));
    }
    const std::uint8_t e = s.read_ptr_u8(164);
    KS_TRY(call(s, "set_palette_color", {10, member_colour(s, e)}));
    const std::uint16_t line = frame_at(f, 50);
    if (e != 0) KS_TRY(label_from(s, table, 0, line, 0x162A, member_name(s, e), false));
    // A station record takes the place of the name: it overwrites the same buffer, and label 0 is
    // pointed there even when no one is at the station.
    if (const auto task = s.station_record()) {
        write_text(
            s, line,
            engine::ByteView(reinterpret_cast<const std::uint8_t*>(task->data()), task->size()));
        KS_TRY(remap(s, line, kFrameSegment));
        set_label_text(s, table, 0, line, kFrameSegment);
    }
    set_label_text(s, table, 9, state_text(s, {0x1637, 0x1645, 0x1654}), ds(s));
    KS_TRY(call(s, "draw_layout", {word_at(s, kStation), 83, 0}));

    // The crew bytes are not in the order of the parts: part 0 uses byte 163, and parts 1 to 3 use
    // 160 to 162.
    static constexpr std::array<std::uint16_t, 4> kCrewOf{163, 160, 161, 162};
    const bool table_mode = s.station_mode() != 0;
    for (std::int32_t j = 0; j < 4; ++j) {
        const std::uint8_t c = s.read_ptr_u8(static_cast<std::uint16_t>(kDamage + j));
        const std::uint8_t crew = s.read_ptr_u8(kCrewOf[static_cast<std::size_t>(j)]);
        const std::uint16_t repair = word_at(s, static_cast<std::uint16_t>(kRepairTasks + 2 * j));
        std::int32_t value = 0;
        // An undamaged part gets no bar and prints 0. Otherwise a part with a repair task takes
        // the engineer's colour, and one without takes 0 in mono mode, its own crew member's
        // number, or 6 if it has none. With c = 70, no task and crew 3, the bar is 30 wide in
        // colour 3.
        if (c != 100) {
            std::int32_t colour = e;
            if (repair == kNone) colour = mono(s) ? 0 : (crew != 0 ? crew : 6);
            KS_TRY(call(s, "fill_rect", {115 + 8 * j, 201, 5, 100 - c, colour}));
            value = damage(c);
        }
        // One number buffer serves all four parts, since the row text takes in its content before
        // the next pass overwrites it.
        const std::uint16_t number = frame_at(f, 100);
        KS_TRY(station_sprintf(s, number, 0x1663, {value}));
        KS_TRY(remap(s, number, kFrameSegment));
        // The row is built from the label's present text and the number, so it has to be formatted
        // before the label is pointed at it. The rows get separate buffers at 400, 350, 300 and
        // 250.
        const std::uint16_t row = frame_at(f, 400 - 50 * j);
        KS_TRY(station_sprintf(
            s, row, 0x1666,
            {static_cast<std::int32_t>(s.read_far(label_cell(table, 3 + j, 4), kFrameSegment, 2)),
             static_cast<std::int32_t>(s.read_far(label_cell(table, 3 + j, 6), kFrameSegment, 2)),
             number, kFrameSegment}));
        if (table_mode)
            hide_label(s, table, 3 + j);
        else
            set_label_text(s, table, 3 + j, row, kFrameSegment);
    }
    const std::uint8_t hull = s.read_ptr_u8(kHull);
    KS_TRY(call(s, "fill_rect", {179, 207, 5, 100 - hull, 6}));
    KS_TRY(label_from(s, table, 7, frame_at(f, 200), 0x166E, {damage(hull)}, false));
    KS_TRY(call(s, "draw_labels", {table, kFrameSegment, kLabelRows, 0}));
    // Comes after the labels and before the flip, so the table is part of the same picture.
    if (table_mode) KS_TRY(draw_system_table(s, f));
    s.write_u16(kMoved, 0);
    KS_TRY(finish_screen(s));
    return done(0);
}

// Draws up to four patients side by side and writes their place numbers to the caller's list. The
// result is the number of entries written; the list needs room for four words.
Done medical(SpaceServices& s, std::int32_t out_offset, std::int32_t out_segment, std::uint32_t f) {
    const std::uint16_t table = frame_at(f, 938);
    KS_TRY(copy_in(s, 0x08D6, table, 162));
    KS_TRY(call(s, "back_buffer"));
    KS_TRY(call(s, "redraw_active_station"));
    KS_TRY(call(s, "draw_layout", {word_at(s, kStation), 83, 0}));

    // Counts patients, not places, so empty places leave no gap: with 169 and 171 occupied, they
    // fill columns 0 and 1 and the list holds 9 and 11.
    std::int32_t h = 0;
    for (std::uint16_t place = 168; place <= 171; ++place) {
        const std::uint8_t m = s.read_ptr_u8(place);
        // Member numbers outside 1 to 9 count as an empty place.
        if (m < 1 || m > 9) continue;
        // Indices count from byte 2 of the member's record.
        const auto byte = [&](std::int32_t k) { return member_byte(s, m, 2 + k); };
        // The coloured block goes first and the portrait starts one pixel to its right, leaving an
        // edge in the member's colour. Drawn the other way round, the block would cover the
        // portrait.
        KS_TRY(call(s, "fill_rect", {113 + 14 * h, 124, 13, 25, m}));
        KS_TRY(call(s, "draw_portrait", {m - 1, byte(32), byte(33), 114 + 14 * h, 124}));
        const std::vector<std::int32_t> name = member_name(s, m);
        set_label_text(s, table, 2 + h, static_cast<std::uint16_t>(name[0]),
                       static_cast<std::uint16_t>(name[1]));
        const std::int32_t a = byte(37);
        const std::int32_t b = byte(36);
        // A patient has 140 bytes of frame, split into two texts of 70, so neighbours don't
        // overwrite each other.
        const std::uint16_t g = frame_at(f, 700 - 140 * h);
        // With a = 20 and b = 5 the text gets 15 and 5; with a = 5 and b = 8 the difference is
        // below 1 and only a is printed. The two formats take different numbers of arguments and
        // must stay with their branch.
        if (a - b < 1)
            KS_TRY(label_from(s, table, 9 + h, g, 0x16A6, {a}, true));
        else
            KS_TRY(label_from(s, table, 9 + h, g, 0x16A0, {a - b, b}, true));
        set_label_colour(s, table, 9 + h, m);
        KS_TRY(label_from(s, table, 13 + h, static_cast<std::uint16_t>(g + 70), 0x16AB,
                          {byte(35) - b, b}, true));
        // Stores 8 to 11 for places 168 to 171, one word each, in the order drawn.
        s.write_far(low16(out_offset + 2 * h), low16(out_segment), place - 160u, 2);
        ++h;
    }
    const std::uint8_t medic = s.read_ptr_u8(166);
    KS_TRY(call(s, "set_palette_color", {10, member_colour(s, medic)}));
    if (h == 0)
        for (const std::int32_t k : {6, 7, 8}) hide_label(s, table, k);
    // Label 6 needs both a patient and a medic; labels 7 and 8 need just a patient.
    if (h > 0 && medic == 0) hide_label(s, table, 6);
    if (medic != 0)
        KS_TRY(label_from(s, table, 0, frame_at(f, 770), 0x16B1, member_name(s, medic), false));
    KS_TRY(call(s, "draw_labels", {table, kFrameSegment, kLabelRows, 0}));
    KS_TRY(finish_screen(s));
    return done(h);
}

// Mode 0 shows the contacts alone, a positive mode adds the list of eight systems, and a negative
// one lists the docks of system -mode.
Done communications(SpaceServices& s, std::int32_t mode, std::uint32_t f) {
    const std::uint16_t table = frame_at(f, 118);
    const std::uint16_t buffer = frame_at(f, 54);
    KS_TRY(copy_in(s, 0x0F92, table, 63));
    KS_TRY(call(s, "back_buffer"));
    // The ship's own sector, against which each object is tested below.
    KS_LET(quarter, call(s, "direction_sector", {s.read_u16(kShipFirst), s.read_u16(kShipSecond)}));
    KS_TRY(call(s, "draw_station_frame"));
    KS_TRY(call(s, "draw_image", {15, 83, 0}));

    const std::uint8_t m = s.read_ptr_u8(165);
    KS_TRY(call(s, "set_station_colors",
                {10, s.read_u8(static_cast<std::uint16_t>(kCrewColours + m))}));
    KS_TRY(call(s, "set_text_color", {0}));
    KS_TRY(call(s, "set_text_position", {91, 132}));
    KS_TRY(station_sprintf(s, buffer, 0x1986, member_name(s, m)));
    KS_TRY(call(s, "draw_text", {buffer, kFrameSegment}));
    KS_TRY(call(s, "select_font", {1}));
    KS_TRY(call(s, "set_text_color", {6}));
    KS_TRY(call(s, "set_text_origin", {258, 258}));

    // Byte 6 of the party block selects the system whose dock entries the numbers below count
    // from.
    const std::int32_t base =
        s.read_u16(static_cast<std::uint16_t>(kDockBases + 2 * s.read_ptr_u8(6)));
    std::int32_t c = 0;
    for (std::int32_t i = 0; i < s.read_u16(kObjectCount); ++i) {
        // Dock numbers start at 1, with 0 for an object that has none, so number 1 is entry `base`
        // itself.
        const std::int32_t d = s.read_u16(low16(kDockNumbers + 2 * i));
        if (d == 0) continue;
        KS_LET(sector, call(s, "direction_sector",
                            {s.read_u16(low16(kObjectFirst + 2 * i)),
                             s.read_u16(low16(kObjectSecond + 2 * i))}));
        if (sector != quarter) continue;
        KS_TRY(call(s, "set_text_position", {119 + 8 * c, 207}));
        KS_TRY(draw_item_row(s, buffer, base + d - 1, 0x1990));
        // Counts printed rows, not objects, so those skipped leave no blank line.
        ++c;
    }

    // Two of the first three labels are hidden, which leaves label 1 for mode 0, label 0 for a
    // positive mode and label 2 for a negative one.
    const std::array<std::int32_t, 2> hidden = mode == 0  ? std::array{0, 2}
                                               : mode > 0 ? std::array{1, 2}
                                                          : std::array{1, 0};
    for (const std::int32_t k : hidden) hide_label(s, table, k);
    if (mode > 0) {
        KS_TRY(call(s, "set_text_origin", {20, 90}));
        for (std::int32_t system = 0; system < 8; ++system) {
            KS_TRY(call(s, "set_text_position", {119 + 8 * system, 8}));
            KS_TRY(station_sprintf(
                s, buffer, 0x1996,
                far_pointer(s, static_cast<std::uint16_t>(kSystemNames + 4 * system))));
            KS_TRY(call(s, "draw_text", {buffer, kFrameSegment}));
        }
    } else if (mode < 0) {
        const std::int32_t k = -mode;
        KS_TRY(call(s, "set_text_origin", {20, 110}));
        // 0x039D is one word before `kDockBases`, so system k runs from the base of entry k - 1 up
        // to, but not including, that of entry k. Mode -1 gives k = 1 and lists from the first
        // base to the second.
        const std::int32_t first = s.read_u16(low16(0x039D + 2 * k));
        const std::int32_t end = s.read_u16(low16(kDockBases + 2 * k));
        for (std::int32_t i = first, line = 0; i < end; ++i, ++line) {
            KS_TRY(call(s, "set_text_position", {119 + 8 * line, 8}));
            KS_TRY(draw_item_row(s, buffer, i, 0x19A1));
        }
    }
    KS_TRY(call(s, "finish_text", {1}));
    // The labels sit one row lower here than on the other three screens.
    KS_TRY(call(s, "draw_labels", {table, kFrameSegment, kLabelRows + 1, 0}));
    KS_TRY(call(s, "flip_buffers"));
    return done(0);
}

}  // namespace

// Puts the far addresses of the buffer and the format before the arguments. A far text among the
// arguments has to take two entries, offset first, or the later ones are read from the wrong
// place.
engine::Result<std::int32_t> station_sprintf(SpaceServices& s, std::uint16_t buffer,
                                             std::uint16_t format,
                                             const std::vector<std::int32_t>& arguments) {
    std::vector<std::int32_t> words{buffer, kFrameSegment, format, ds(s)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return s.call_routine_int("sprintf", words);
}

// Changes the text pointer alone. The table has to be a copy in the frame segment, while the text
// may lie in another segment.
void set_label_text(SpaceServices& s, std::uint16_t table, std::int32_t index, std::uint16_t offset,
                    std::uint16_t segment) {
    s.write_far(label_cell(table, index, 4), kFrameSegment, offset, 2);
    s.write_far(label_cell(table, index, 6), kFrameSegment, segment, 2);
}

// Prints the name and second text of dock entry i. The format must take two far texts, and the
// buffer is free again afterwards.
engine::Result<void> draw_item_row(SpaceServices& s, std::uint16_t buffer, std::int32_t i,
                                   std::uint16_t format) {
    std::vector<std::int32_t> arguments = far_pointer(s, low16(kDockNames + 4 * i));
    const std::vector<std::int32_t> second = far_pointer(s, low16(kDockTexts + 4 * i));
    arguments.insert(arguments.end(), second.begin(), second.end());
    KS_TRY(station_sprintf(s, buffer, format, arguments));
    KS_TRY(call_long(s, "format_columns", {buffer, kFrameSegment, 0x80}));
    KS_TRY(call(s, "draw_text", {buffer, kFrameSegment}));
    return {};
}

// Prints four lines of name, colon and damage with the colons and the right edges of the numbers
// lined up. It reads the records in the data segment, because the engineer screen has already
// cleared the text pointers of those labels in its frame copy.
engine::Result<void> draw_system_table(SpaceServices& s, std::uint32_t f) {
    constexpr std::uint16_t kRecords = kEngineeringTable + 3 * 9;
    constexpr std::uint16_t kBlank = ' ';
    std::array<engine::Bytes, 4> names;
    std::int32_t widest = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto at = static_cast<std::uint16_t>(kRecords + 9 * i);
        const auto offset = word_at(s, static_cast<std::uint16_t>(at + 4));
        const auto segment = word_at(s, static_cast<std::uint16_t>(at + 6));
        // A name ends at its zero or after eight characters, whichever comes first.
        for (std::uint16_t k = 0; k < 8; ++k) {
            const auto b = static_cast<std::uint8_t>(
                s.read_far(static_cast<std::uint16_t>(offset + k), segment, 1));
            if (b == 0) break;
            names[i].push_back(b);
        }
        widest = std::max(widest, text_width(s, names[i]));
    }
    const std::int32_t colon_at = widest + glyph_width(s, kBlank);
    // The three bytes are the digits of 100 with the high bit set, the widest damage possible, so
    // the column fits each value. If every glyph were 4 wide and the longest name 24, the colon
    // would stand at 28 and the right edge at 48.
    const std::int32_t end = colon_at + glyph_width(s, ':') + glyph_width(s, kBlank) +
                             text_width(s, std::array<std::uint8_t, 3>{0xB1, 0xB0, 0xB0});
    const std::uint16_t part = frame_at(f, 564);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto at = static_cast<std::uint16_t>(kRecords + 9 * i);
        const std::int32_t row = s.read_u16(at);
        const std::int32_t column = s.read_u16(static_cast<std::uint16_t>(at + 2));
        engine::Bytes value =
            decimal(damage(s.read_ptr_u8(static_cast<std::uint16_t>(kDamage + i))));
        // Sets the high bit of each digit, '1' or 0x31 becoming 0xB1, to match the glyphs measured
        // for the column.
        for (std::uint8_t& b : value) b ^= 0x80;
        KS_TRY(call(s, "set_color", {s.read_u8(static_cast<std::uint16_t>(at + 8))}));
        const std::array<std::pair<engine::Bytes, std::int32_t>, 3> parts{{
            {names[i], 0},
            {engine::Bytes{':'}, colon_at},
            {value, end - text_width(s, value)},
        }};
        // The three pieces share one buffer, which works because each is drawn before the next is
        // written.
        for (const auto& [text, x] : parts) {
            write_text(s, part, text);
            KS_TRY(call(s, "set_text_position", {row + kLabelRows, column + x}));
            KS_TRY(call(s, "draw_text", {part, kFrameSegment}));
        }
    }
    return {};
}

// Member records are 256 bytes and the name starts at byte 2, so member 1's name is 258 bytes into
// the block. The pair is offset then segment, ready to be passed to `station_sprintf`.
std::vector<std::int32_t> member_name(SpaceServices& s, std::int32_t member) {
    const auto [offset, segment] = s.read_u32(kPartyPointer);
    return {low16(offset + 256 * member + 2), segment};
}

std::vector<std::int32_t> far_pointer(SpaceServices& s, std::uint16_t cell) {
    const auto [offset, segment] = s.read_u32(cell);
    return {offset, segment};
}

// Member 0 stands for nobody and reads a colour byte of its own instead of index 0 of the table.
std::uint8_t member_colour(SpaceServices& s, std::int32_t member) {
    return s.read_u8(member != 0 ? low16(kCrewColours + member) : kNoCrewColour);
}

RoutineResult draw_pilot_station(SpaceServices& s, std::uint32_t stack_top) {
    return finish(pilot(s, stack_top));
}

RoutineResult draw_engineer_station(SpaceServices& s, std::uint32_t stack_top) {
    return finish(engineer(s, stack_top));
}

// The first number is accepted and ignored; the list address is where the place numbers go.
RoutineResult draw_medical_station(SpaceServices& s, std::int32_t, std::int32_t list_offset,
                                   std::int32_t list_segment, std::uint32_t stack_top) {
    return finish(medical(s, list_offset, list_segment, stack_top));
}

// Narrowing to 16 signed bits turns a mode passed as 0xFFFF into -1, which selects the dock list.
RoutineResult redraw_communications(SpaceServices& s, std::int32_t mode, std::uint32_t stack_top) {
    return finish(communications(s, static_cast<std::int16_t>(mode), stack_top));
}

}  // namespace ks1::stations
