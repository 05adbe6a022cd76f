/*
 * Puts up the ground screen's texts: messages, the location box with its captions, menu headers
 * and the hit marker. The far-pointer and host-text forms of a message end in show_message, which
 * prints on the hidden page and copies the result to the shown page. The byte at kInBuilding sends
 * host texts and menu headers either there or to a large box drawn straight onto the shown page.
 * Showing sets the expiry at kMessageDeadline and dismissing clears it.
 */
#include "ks1/ground/render/render.h"

#include <algorithm>
#include <string>

#include "engine/core/latin1.h"
#include "ks1/display/pages.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/machine/memory_access.h"

namespace ks1::render {

namespace {

constexpr std::uint8_t kDrawMode = 2;
constexpr std::uint8_t kBoxText = 6;
constexpr std::uint8_t kBoxFill = 9;
constexpr std::uint8_t kNoName = 0xFF;
constexpr std::size_t kCaptions = 6;
// With its closing zero byte the longest text takes 65,535 bytes, which still fits one 64 KB
// segment.
constexpr std::size_t kHostTextLimit = 65534;

// Reads a far pointer stored k bytes past another one: the offset word first, the segment word two
// bytes after it.
state::FarPtr far_ptr_at(const GroundGame& game, state::FarPtr at, std::uint32_t k) {
    return {static_cast<std::uint16_t>(state::peek_far(game, at, k, 2)),
            static_cast<std::uint16_t>(state::peek_far(game, at, k + 2, 2))};
}

bool in_building(const GroundGame& game) {
    return state::peek_ds(game, kInBuilding, 1) != 0;
}

void print_at(paint::Painter& p, std::int32_t row, std::int32_t x, ByteView text) {
    p.text.row = row;
    p.text.x = x;
    paint::print_text(p, text);
}

void print_at(paint::Painter& p, std::int32_t row, std::int32_t x, std::string_view text) {
    p.text.row = row;
    p.text.x = x;
    paint::print_text(p, text);
}

}  // namespace

void show_message(GroundGame& game, ByteView text) {
    state::enter_draw(game, "message");
    state::checkpoint_if_recording(game, "show_message");
    // The note goes only to a recording or an agent: the text is converted for them alone.
    if (game.recording || game.host->agent_driven())
        state::record_note(game, engine::latin1::to_utf8(text));
    // Redraws the empty box on the hidden page so that no earlier text stays under the new one.
    // This also zeroes the expiry, so the new deadline has to be written after it.
    dismiss_message(game, false);
    state::poke_ds_dword(game, kMessageDeadline, state::get_ticks(game) + kMessageTicks);
    paint::Painter p = paint::begin(game, kDrawMode);
    paint::print_boxed_text(p, text, 169, 1, 189, 40, 9, kBoxText, kBoxFill);
    paint::commit(p);
    // Rows 169 to 199 are copied, 24 bytes (192 pixels) wide; dismiss_message also copies the
    // three box rows above them.
    copy_rect(game, hidden_cell(game), 169, 0, 31, 24, shown_cell(game), 169, 0);
    state::capture_frame(game, "message");
}

void show_far_message(GroundGame& game, std::uint16_t offset, std::uint16_t segment) {
    // The text ends at its first zero byte or at the end of its segment.
    const Bytes text = state::read_c_string(game, {offset, segment}, 0, 0x10000u - offset);
    show_message(game, text);
}

void show_host_text(GroundGame& game, ByteView text) {
    const std::size_t n = std::min(text.size(), kHostTextLimit);
    // The byte beyond the text is room for the zero at which show_far_message stops reading.
    state::alloc_segment(game, kHostTextSegment, n + 1);
    state::write_bytes(game, kHostTextSegment, 0, text.first(n));
    show_far_message(game, 0, kHostTextSegment);
}

void show_text_in_box(GroundGame& game, ByteView text) {
    if (!in_building(game)) {
        show_host_text(game, text);
        return;
    }
    // Drawing goes to the shown page until back_buffer, which must follow or later drawing would
    // land there too.
    front_buffer(game);
    menu::set_text_colour(game, kBoxText);
    menu::draw_ground_ly_item(game, 1, 54, 0);
    menu::print_box_text(game, text, true);
    back_buffer(game);
}

void dismiss_message(GroundGame& game, bool show) {
    state::enter_draw(game, "dismiss_message");
    if (!in_building(game)) {
        state::poke_ds_dword(game, kMessageDeadline, 0);
        paint::Painter p = paint::begin(game, kDrawMode);
        paint::draw_layout_item(p, "GROUND", 2, 166, 0);
        paint::commit(p);
        // Without `show` the empty box stays on the hidden page, where show_message prints over it
        // before its own copy.
        if (show) copy_rect(game, hidden_cell(game), 166, 0, 34, 24, shown_cell(game), 166, 0);
    }
    state::capture_frame(game, "dismiss_message");
}

void location_box(GroundGame& game, paint::Painter& p, state::FarPtr menu) {
    state::enter_draw(game, "location_box");
    paint::draw_layout_item(p, "GROUND", 4, 141, 193);
    paint::set_text_colour(p, 9);
    print_at(p, 141, 261, std::string_view("system:"));
    print_at(p, 155, 261, std::string_view("planet:"));
    paint::set_text_colour(p, 0);
    const auto name = [&](std::uint16_t cell, std::int32_t row) {
        // The table holds 4-byte far pointers, so index 3 is read at 0x15E1 + 12; 0xFF leaves the
        // line blank.
        const auto index = static_cast<std::uint8_t>(state::peek_ds(game, cell, 1));
        if (index == kNoName) return;
        p.text.row = row;
        p.text.x = 266;
        draw_far_string(p, static_cast<std::uint16_t>(kPlaceNames + 4 * index));
    };
    name(kSystemName, 147);
    name(kPlanetName, 161);
    paint::commit(p);
    state::capture_frame(game, "location_box");
    // The names are committed by now, but the captions below are not: the caller has to commit the
    // painter again, as draw_menu does.
    paint::set_text_colour(p, 0);
    const std::size_t count =
        std::min<std::size_t>(state::peek_far(game, menu, kMenuCount, 1), kCaptions);
    for (std::size_t i = 0; i < count; ++i) {
        const state::FarPtr caption = far_ptr_at(game, menu, static_cast<std::uint32_t>(4 * i));
        // An empty pointer leaves its place free; later captions do not move up.
        if (caption == state::FarPtr{}) continue;
        Bytes text = state::read_c_string(game, caption, 0, 0x10000);
        static constexpr std::string_view kEsc = "ESC";
        if (game.mode != kModeHeadless && std::ranges::equal(text, kEsc))
            text = Bytes{'B', 'a', 'c', 'k'};
        paint::set_text_colour(
            p, static_cast<std::uint8_t>(state::peek_far(game, menu, kMenuColours + i, 1)));
        // Three captions to a column: item 4 goes to row 171 + 10 = 181, x 262.
        print_at(p, static_cast<std::int32_t>(171 + 10 * (i % 3)), i < 3 ? 200 : 262,
                 ByteView(text));
    }
}

void draw_menu(GroundGame& game, state::FarPtr menu) {
    state::enter_draw(game, "draw_menu");
    offices::restore_under_pointer(game);
    {
        // This painter's scope closes before show_message begins a painter of its own.
        paint::Painter p = paint::begin(game, kDrawMode);
        location_box(game, p, menu);
        paint::commit(p);
    }
    const state::FarPtr header = far_ptr_at(game, menu, kMenuHeader);
    if (header != state::FarPtr{}) {
        const Bytes text = state::read_c_string(game, header, 0, 0x10000);
        if (!in_building(game)) {
            show_message(game, text);
        } else {
            front_buffer(game);
            paint::Painter p = paint::begin(game, kDrawMode);
            paint::set_text_colour(p, kBoxText);
            paint::draw_layout_item(p, "GROUND", 1, 54, 0);
            paint::print_boxed_text(p, text, 58, 3, 187, 142, 8, kBoxText, kBoxFill);
            paint::commit(p);
            back_buffer(game);
        }
    }
    state::capture_frame(game, "draw_menu");
}

void draw_hit_marker(GroundGame& game, std::int32_t row, std::int32_t x, std::int32_t number) {
    paint::Painter p = paint::begin(game, kDrawMode);
    paint::draw_layout_item(p, "GROUND", 48, row, x);
    // The number is printed inside the marker, 4 rows down and 5 pixels right of its corner.
    if (number != -1) {
        p.text.row = row + 4;
        p.text.x = x + 5;
        paint::set_text_colour(p, kBoxText);
        paint::print_number(p, number, 0);
    }
    paint::commit(p);
}

}  // namespace ks1::render
