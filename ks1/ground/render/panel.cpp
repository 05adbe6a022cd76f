/*
 * Paints the party's state onto the ground screen: gauges, carried items, marching order and a
 * side panel. Member values come from the party block, 256 bytes to a member, while positions and
 * label texts come from tables in the data segment. A member with zero hits is skipped or blanked
 * in the strip and the formation box, and one at or below the hits threshold can lose the front
 * place. Whether the party is broken up decides what the side panel and the formation box show.
 * The hits gauge commits the painter itself; the other routines leave that to their caller.
 */
#include "ks1/ground/render/panel.h"

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "engine/present/fb.h"
#include "engine/present/prim.h"
#include "ks1/display/pages.h"
#include "ks1/ground/render/lines.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/render/view.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_step.h"

namespace ks1::render {

namespace {

constexpr std::uint16_t kMembers = 258;  // party block: member m at + 256m
// The formation box's five places: (row, x) word pairs, place k at + 4k.
constexpr std::uint16_t kFormationPlaces = 0x029B;
constexpr std::uint16_t kHiddenPage = 0x7168;  // far-pointer cells of pages 1 and 0
constexpr std::uint16_t kShownPage = 0x716C;
constexpr std::uint16_t kShownBit = 0x52F4;

std::uint8_t member_byte(const GroundGame& g, std::uint32_t m, std::uint32_t field) {
    return static_cast<std::uint8_t>(
        state::party_peek_byte(g, static_cast<std::uint16_t>(kMembers + 256 * m + field)));
}
std::uint8_t hits(const GroundGame& g, std::uint32_t m) {
    return member_byte(g, m, 0x25);
}
std::uint8_t threshold(const GroundGame& g, std::uint32_t m) {
    return member_byte(g, m, 0x24);
}

using paint::fill;

// The label entries until colour 255; `replace` gives the text of an entry it takes over.
void print_labels(paint::Painter& p, std::uint16_t table, std::int32_t dr, std::int32_t dx,
                  unsigned limit, const std::function<std::optional<Bytes>(unsigned)>& replace) {
    Machine& g = p.machine;
    // An entry is 9 bytes: row word, x word, far pointer to the text at +4 and colour at +8. The
    // limit bounds the walk when no entry carries colour 255.
    for (unsigned i = 0; i < limit; ++i) {
        const auto entry = static_cast<std::uint16_t>(table + 9 * i);
        const auto colour =
            static_cast<std::uint8_t>(state::peek_ds(g, static_cast<std::uint16_t>(entry + 8), 1));
        if (colour == 255) break;
        // Asked before the pointer is read, so a replaced entry prints even when its own pointer
        // is null.
        std::optional<Bytes> text = replace ? replace(i) : std::nullopt;
        if (!text) {
            const state::FarPtr ptr = state::peek_far_ptr(g, static_cast<std::uint16_t>(entry + 4));
            // A null pointer skips just this entry, which lets a caller blank a label without
            // ending the table.
            if (ptr.offset == 0 && ptr.segment == 0) continue;
            text = state::read_c_string(g, ptr, 0, 0x10000);
        }
        paint::set_text_colour(p, colour);
        p.text.row = static_cast<std::int16_t>(state::peek_ds(g, entry, 2)) + dr;
        p.text.x =
            static_cast<std::int16_t>(state::peek_ds(g, static_cast<std::uint16_t>(entry + 2), 2)) +
            dx;
        paint::print_text(p, *text);
    }
}

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

void draw_label_table(paint::Painter& p, std::uint16_t table, std::int32_t row_offset,
                      std::int32_t x_offset) {
    print_labels(p, table, row_offset, x_offset, 128, {});
}

void draw_member_panel(GroundGame& game, paint::Painter& p, bool keep_background) {
    GroundGame& g = game;
    // With the party together no walker is consulted. The picture shown for the value 100 goes on
    // top even when the background is kept.
    if (state::peek_ds(g, view::kBrokenUp, 2) == 0) {
        if (!keep_background) paint::draw_layout_item(p, "GROUND", 3, 54, 193);
        if (state::peek_ds(g, kLedValue, 1) == 100)
            paint::draw_picture(p, "OBJ.DAT", 2, 68, 200, 0, 0, 200, 320, false, 0);
        return;
    }
    const std::uint8_t m = view::selected_walker(g);
    // Walker records are 86 bytes apart. Their byte +2 picks the hand, so 0 reads item slot 21 and
    // 1 reads slot 22.
    const auto hand = static_cast<std::uint8_t>(
        state::peek_ds(g, static_cast<std::uint16_t>(view::kWalkers + 86 * m + 2), 1));
    // Here the background is repainted whatever `keep_background` says, which clears the former
    // walker's text and numbers.
    paint::draw_layout_item(p, "GROUND", 3, 54, 193);
    paint::draw_layout_item(p, "GROUND", 5, 62, 195);
    const auto slot = static_cast<std::uint8_t>(21 + hand);
    const std::optional<SlotItem> item = slot_item(g, m, slot);
    if (!item) {
        paint::set_text_colour(p, 10);
    } else {
        if (item->type == 2 && (item->flags & 0xC0) != 0) {
            p.text.row = 104;
            p.text.x = 200;
            print_ammo(p, ammo_glyph(item->flags), item->loaded, item->capacity, 8);
        }
        paint::set_text_colour(p, 10);
        paint::draw_object_picture(p, item->picture, 79, 200);
        if (item->type == 2) {
            p.text.row = 81;
            p.text.x = 284;
            paint::print_number(p, item->count, 0xA0);
        }
    }
    const std::int32_t columns[] = {210, 232, 254};
    for (std::uint32_t i = 0; i < 3; ++i) {
        p.text.row = 124;
        p.text.x = columns[i];
        paint::print_number(p, member_byte(g, m, 201 + i), 0xA0);
    }
    print_labels(p, kPanelLabels, 0, 0, 256, [&](unsigned i) -> std::optional<Bytes> {
        if (i == 0) {
            const state::FarPtr party = state::peek_far_ptr(g, kPartyPointer);
            Bytes name = state::read_c_string(
                g,
                state::FarPtr{static_cast<std::uint16_t>(party.offset + kMembers + 256 * m),
                              party.segment},
                0, 0x10000);
            for (std::uint8_t& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c + 32);
            return name;
        }
        // An empty hand yields an empty string rather than an empty optional, which would fall
        // back to the entry's own pointer.
        if (i == 1) return item ? state::read_c_string(g, item->definition, 0, 0x10000) : Bytes{};
        if (i == 2) return bytes_of(hand != 0 ? "secondary weapon" : "primary weapon");
        return std::nullopt;
    });
}

void draw_gauge(GroundGame& game, paint::Painter& p, std::uint8_t m) {
    GroundGame& g = game;
    state::enter_draw(g, "draw_gauge");
    const std::uint32_t h = hits(g, m), max = member_byte(g, m, 0x23), split = threshold(g, m);
    // The draw routine opened above has to be closed on this path too, so even zero hits commit
    // and capture.
    if (h == 0) {
        paint::commit(p);
        state::capture_frame(g, "draw_gauge");
        return;
    }
    // Hits are scaled to 45 rows and cut at full height: 7 of 20 gives 15, so rows 3 to 32 are
    // cleared and 33 to 47 coloured. Hits are nonzero here, so a maximum of 0 takes the first
    // branch and is not divided by.
    const auto length = static_cast<std::int32_t>(h > max ? 45 : h * 45 / max);
    const std::int32_t x = 40 * m + 39;
    fill(p, 3, x, 45 - length, 4, 0);
    fill(p, 48 - length, x, length, 4, static_cast<std::uint8_t>(m + 1));
    paint::commit(p);
    state::capture_frame(g, "draw_gauge");
    // Measured up from the same bottom, 48: a threshold of 5 out of 20 gives 48 - 11 = 37. A
    // threshold above the maximum is marked at the top, and the test for 0 guards the division.
    const auto mark = static_cast<std::int32_t>(split > max ? 3
                                                : max == 0  ? 48
                                                            : 48 - split * 45 / max);
    fill(p, mark, x, 2, 4, 6);
}

void draw_gauges(GroundGame& game, paint::Painter& p, bool copy) {
    GroundGame& g = game;
    for (std::uint8_t m = 0; m < 5; ++m) draw_gauge(game, p, m);
    // The oxygen bars wait for a second pass, after the five hits gauges have captured their
    // frames.
    for (std::uint8_t m = 0; m < 5; ++m) {
        if (hits(g, m) == 0) continue;
        const std::int32_t oxygen = member_byte(g, m, 0x26);
        const bool tank =
            state::party_peek_word(g, static_cast<std::uint16_t>(kMembers + 256 * m + 0xF2)) != 0;
        const std::int32_t x = 34 + 40 * m;
        fill(p, 3, x, 45 - oxygen, 4, 0);
        fill(p, 48 - oxygen, x, oxygen, 4, tank ? 6 : 120);
    }
    if (!copy) return;
    // Bit 0 swaps the roles of the two page cells: when set, the strip goes from 716Ch to 7168h,
    // when clear, the other way.
    const bool second_shown = (state::peek_ds(g, kShownBit, 1) & 1) != 0;
    copy_rect(g, second_shown ? kShownPage : kHiddenPage, 0, 0, 53, 40,
              second_shown ? kHiddenPage : kShownPage, 0, 0);
}

void draw_member_hands(GroundGame& game, paint::Painter& p, std::uint8_t m) {
    GroundGame& g = game;
    if (hits(g, m) == 0) return;
    const std::int32_t x = 40 * m + 8;
    const std::pair<std::uint8_t, std::int32_t> hands[] = {{19, 17}, {20, 33}};
    for (const auto& [slot, row] : hands) {
        const std::optional<SlotItem> item = slot_item(g, m, slot);
        if (!item) {
            paint::draw_layout_item(p, "TOP", (slot == 19 ? 20u : 30u) + m, row, x + 1);
            continue;
        }
        paint::draw_object_picture(p, item->picture, row, x);
        engine::prim::draw_line_logged(g.screen, p.draw_mode, p.page, row, x, row + 14, x, 0,
                                       p.pen.mode);
    }
}

void draw_formation(GroundGame& game, paint::Painter& p) {
    GroundGame& g = game;
    std::array<std::uint8_t, 5> order{};
    // Bytes 1 to 5 of the party block list the members in marching order. The swaps below act on
    // this copy, so the stored order is kept.
    for (std::uint16_t k = 0; k < 5; ++k)
        order[k] = static_cast<std::uint8_t>(state::party_peek_byte(g, 1 + k));
    if (hits(g, order[0]) <= threshold(g, order[0])) {
        // The scan runs on after a swap, so the last member above the threshold ends in front:
        // from 0 1 2 3 4, with 0 down and only 1 and 2 fit, it makes 1 0 2 3 4 and then 2 0 1 3 4.
        for (std::size_t k = 1; k < 5; ++k) {
            const std::uint8_t m = order[k];
            if (hits(g, m) <= threshold(g, m)) continue;
            engine::fb::set_palette_register(
                g.screen, 10,
                static_cast<std::uint8_t>(
                    state::peek_ds(g, static_cast<std::uint16_t>(boot::kMemberColours + m), 1) &
                    0x3F));
            std::swap(order[k], order[0]);
        }
    }
    // Tested after the swaps, so palette register 10 follows the new front member even when the
    // box is merely filled.
    if (state::peek_ds(g, view::kBrokenUp, 2) != 0) {
        fill(p, 1, 256, 50, 60, 6);
        return;
    }
    const auto word = [&](std::int32_t at) -> std::int32_t {
        return static_cast<std::int16_t>(state::peek_ds(g, static_cast<std::uint16_t>(at), 2));
    };
    const auto box = [&](std::int32_t k) {
        return std::pair{word(kFormationPlaces + 4 * k), word(kFormationPlaces + 4 * k + 2)};
    };
    for (std::int32_t k = 0; k < 5; ++k) {
        const auto [row, x] = box(k);
        const std::uint8_t m = order[static_cast<std::size_t>(k)];
        if (hits(g, m) != 0)
            paint::draw_layout_item(p, "TOP", 10u + m, row + 1, x + 1);
        else
            fill(p, row + 1, x + 1, 13, 25, 0);
    }
    for (std::int32_t k = 0; k < 5; ++k) {
        const auto [row, x] = box(k);
        const std::uint8_t m = order[static_cast<std::size_t>(k)];
        if (hits(g, m) == 0) continue;
        paint::draw_service_badge(p, m, member_byte(g, m, 0x20), member_byte(g, m, 0x21), row + 2,
                                  x + 2);
    }
}

}  // namespace ks1::render
