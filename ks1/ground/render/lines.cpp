/*
 * Reads a member's record and item slots and prints them as names, ammunition bars, digits and
 * titles through a painter the caller owns. Item lines go through one slot lookup that joins the
 * item's instance bytes with its definition, and they draw nothing when the slot has no firearm.
 * The drawing routines move the painter's text cursor and colour and do not commit, so the caller
 * must do so after its last line.
 */
#include "ks1/ground/render/lines.h"

#include "ks1/ground/items/cells.h"
#include "ks1/ground/state/state_step.h"

namespace ks1::render {

namespace {

std::uint8_t far_byte(const GroundGame& g, state::FarPtr p, std::uint16_t i) {
    return static_cast<std::uint8_t>(state::peek_far(g, p, i, 1));
}

constexpr std::uint16_t kServiceNames = 0x1465;  // far pointers, 4 bytes a service
constexpr std::uint16_t kRankTitles = 0x1419;    // far pointers, 4 bytes a title
constexpr std::uint16_t kRankTable = 0x13F6;     // 5 bytes a rank: the title of each service
constexpr std::uint16_t kNameBytes = 20;

}  // namespace

// Member records lie 256 bytes apart and the name is at their start: member 2's name takes party
// bytes 770 to 789. A name that fills all 20 bytes has no zero after it, so the loop bound ends
// it.
Bytes member_name(const GroundGame& game, std::uint16_t m) {
    Bytes name;
    for (std::uint16_t i = 0; i < kNameBytes; ++i) {
        const auto c = static_cast<std::uint8_t>(
            state::party_peek_byte(game, static_cast<std::uint16_t>(258 + 256 * m + i)));
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

// Gives nothing when the slot yields no pointers, so callers must test the result before reading a
// field.
std::optional<SlotItem> slot_item(const GroundGame& game, std::uint8_t m, std::uint8_t s) {
    const auto pointers = commands_items::slot_pointers(game, m, s);
    if (!pointers) return std::nullopt;
    const auto [instance, def] = *pointers;
    SlotItem item;
    item.count = far_byte(game, instance, 1);
    item.loaded = far_byte(game, instance, 2);
    item.type = commands_items::slot_object(game, m, s);
    item.picture = far_byte(game, def, 38);
    item.flags = far_byte(game, def, 39);
    item.capacity = far_byte(game, def, 40);
    item.definition = def;
    return item;
}

std::uint8_t ammo_glyph(std::uint8_t flags) {
    return (flags & 0xC0) == 0x40 ? 7 : 8;
}

void print_ammo(paint::Painter& p, std::uint8_t glyph, std::uint8_t loaded, std::uint8_t capacity,
                std::uint8_t empty_colour) {
    paint::set_text_colour(p, 10);
    // With 5 rounds loaded of 8, five glyphs come in colour 10 and three in the empty colour. A
    // load above the capacity draws all its glyphs and leaves the second loop idle.
    for (unsigned i = 0; i < loaded; ++i) paint::glyph_step(p, glyph);
    paint::set_text_colour(p, empty_colour);
    for (unsigned i = loaded; i < capacity; ++i) paint::glyph_step(p, glyph);
}

std::uint16_t draw_weapon_line(GroundGame& game, paint::Painter& p, std::uint8_t m, std::uint8_t s,
                               std::int32_t row) {
    const std::optional<SlotItem> item = slot_item(game, m, s);
    if (!item || item->type != 2) return 0;
    p.text.row = row;
    p.text.x = 186;
    paint::print_text(p, state::read_c_string(p.machine, item->definition, 0, 0x10000));
    if (item->flags & 0x20) {
        // The cursor is set afresh instead of running on after the name, so counts line up at x
        // 294 whatever the length of the name.
        p.text.x = 294;
        p.text.row = row;
        paint::print_number(p, item->count, 0x80);
    }
    return 1;
}

std::uint16_t draw_ammo_bar(GroundGame& game, paint::Painter& p, std::uint8_t m, std::uint8_t s,
                            std::int32_t row, std::int32_t x) {
    const std::optional<SlotItem> item = slot_item(game, m, s);
    if (!item || item->type != 2) return 0xFFFF;
    // With bits 6 and 7 both clear there is no bar, and the result 0 tells this apart from FFFFh
    // for no firearm.
    if ((item->flags & 0xC0) == 0) return 0;
    p.text.row = row;
    p.text.x = x;
    const bool mode_two = state::peek_ds(p.machine, 0x503E, 2) == 2;
    print_ammo(p, ammo_glyph(item->flags), item->loaded, item->capacity, mode_two ? 0 : 8);
    return item->flags & 0xC0;
}

void draw_hex_profile(paint::Painter& p, std::uint8_t m, std::uint16_t b, bool vertical) {
    std::uint8_t digits[6];
    for (std::uint16_t i = 0; i < 6; ++i) {
        const auto v = static_cast<std::uint8_t>(
            state::party_peek_byte(p.machine, static_cast<std::uint16_t>(256 * m + b + i)));
        // Values from 10 up go on through the alphabet: 11 gives B, and 16 gives G rather than a
        // second digit, so each byte stays one character wide.
        digits[i] = static_cast<std::uint8_t>(v < 10 ? '0' + v : 'A' + v - 10);
    }
    if (!vertical) {
        paint::print_text(p, engine::ByteView(digits));
        return;
    }
    // Each glyph moves the cursor along the line, so x is put back before the next one goes 8 rows
    // lower.
    for (std::uint8_t c : digits) {
        const std::int64_t x = p.text.x;
        paint::glyph_step(p, c);
        p.text.row += 8;
        p.text.x = x;
    }
}

void draw_service_title(paint::Painter& p, std::uint8_t m, std::int32_t row, std::int32_t x) {
    p.text.row = row;
    p.text.x = x;
    paint::print_text(p, "ex-");
    const auto record = static_cast<std::uint16_t>(258 + 256 * m);
    const auto service = static_cast<std::uint8_t>(
        state::party_peek_byte(p.machine, static_cast<std::uint16_t>(record + 0x20)));
    draw_far_string(p, static_cast<std::uint16_t>(kServiceNames + 4 * service));
    if (service == 3) return;
    paint::print_text(p, " ");
    const auto rank = static_cast<std::uint8_t>(
        state::party_peek_byte(p.machine, static_cast<std::uint16_t>(record + 0x21)));
    // The table has a row of five bytes for each rank, indexed by service: rank 2 in service 1
    // reads byte 11. That byte is the number of the title, whose far pointer is then looked up.
    const auto title = static_cast<std::uint8_t>(
        state::peek_ds(p.machine, static_cast<std::uint16_t>(kRankTable + 5 * rank + service), 1));
    draw_far_string(p, static_cast<std::uint16_t>(kRankTitles + 4 * title));
}

}  // namespace ks1::render
