/*
 * Looks up what a party member carries and draws it: pack, worn items, weapons, skills and action
 * texts. A slot holds a word that leads to a five-byte instance in the party block, whose first
 * byte selects a 46-byte definition in game.side; item_of_word makes that walk and most lookups
 * rest on it. Drawing goes to the current draw page, while cursors, chosen slot and skill list
 * position are words in game memory shared with the station screens. The wrappers in the `own`
 * namespace at the end offer these functions to StationHost, taking 16-bit arguments and answering
 * in ax and dx.
 */
#include "ks1/space/crew_inventory.h"

#include <string>

#include "engine/present/pic.h"
#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "ks1/chargen/skills.h"
#include "ks1/space/image_words.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_text.h"
#include "ks1/space/station_host.h"
#include "ks1/space/station_panels.h"
#include "ks1/space/system_view.h"

namespace ks1::state {
namespace {

using image_words::at;
using image_words::s16;

constexpr std::uint16_t kSlotBase = 462;    // member record: the slot words
constexpr std::uint16_t kInstances = 2685;  // five bytes an item instance
constexpr std::uint16_t kDefinitionBytes = 46;
constexpr std::uint16_t kCategory = 29;  // u16
constexpr std::uint16_t kWeight = 31;    // u16
constexpr std::uint16_t kPicture = 38;
constexpr std::uint16_t kFlags = 39;
constexpr std::uint16_t kCapacity = 40;
constexpr std::uint8_t kShowNumber = 0x20;  // flags: instance byte 1 beside the name
constexpr std::uint16_t kLastSkill = 79;
constexpr std::int32_t kSkillsShown = 21;
constexpr std::uint16_t kActionBytes = 0x2020;  // the byte copied to DS:0x1E80 by actions 0, 1
constexpr std::uint16_t kActionMark = 0x1E80;
constexpr std::uint16_t kFontShapes = 0x4987;   // u32: copied to DS:0x4996 by the highlight
constexpr std::uint16_t kPanelShapes = 0x4622;  // u32: copied to DS:0x4996 by the top panel
constexpr std::uint16_t kLastIconColumn = 0x49EC;
constexpr std::uint16_t kLastIconHeight = 0x49F4;
constexpr std::uint16_t kLastIconWidth = 0x49F6;
constexpr std::uint16_t kReleaseWait = 0x4856;  // u16: wait for the buttons to be let go first
constexpr std::uint16_t kLongText = 0x48AF;
constexpr std::uint16_t kPageOneFar = 0x49BE;
constexpr std::uint16_t kPageZeroFar = 0x49C2;
constexpr std::uint8_t kClip = 0;

// Member records are 256 bytes apart: byte 295 of member 2 is at 807.
std::uint16_t member_offset(std::uint16_t m, std::int32_t byte) {
    return static_cast<std::uint16_t>(256 * m + byte);
}

// Slot words are two bytes each: slot 19 of member 1 is at 462 + 256 + 38 = 756.
std::uint16_t slot_offset(std::uint16_t m, std::uint16_t s) {
    return static_cast<std::uint16_t>(kSlotBase + 256 * m + 2 * s);
}

// The table has four bytes a slot: the row word, then the column word in pixels.
std::pair<std::int16_t, std::int16_t> slot_place(const SpaceGame& game, std::uint16_t s) {
    const std::uint16_t cell = at(kSlotPlaces, 4 * s);
    return {s16(space_peek_word(game, cell)), s16(space_peek_word(game, at(cell, 2)))};
}

const engine::ly::Drawings* drawings_of(const SpaceGame& game, std::string_view name) {
    const auto found = game.assets.drawings.find(name);
    return found == game.assets.drawings.end() ? nullptr : &found->second;
}

// Writes the closing zero too, so the cell needs room for one byte more than the text.
void put_text(SpaceGame& game, std::uint16_t at_cell, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        space_poke_byte(game, static_cast<std::uint16_t>(at_cell + i),
                        static_cast<std::uint8_t>(text[i]));
    space_poke_byte(game, static_cast<std::uint16_t>(at_cell + text.size()), 0);
}

// Reads the page from the high byte of the far pointer's segment: 0xA000 gives page 0 and 0xA200
// gives page 1.
std::uint32_t far_page(const SpaceGame& game, std::uint16_t cell) {
    return (space_peek_byte(game, at(cell, 3)) >> 1) & 7u;
}

}  // namespace

// The low byte comes first, as set_slot_word writes it.
std::uint16_t slot_word(const SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    const std::uint16_t o = slot_offset(m, s);
    return static_cast<std::uint16_t>(party_byte(game, o) | party_byte(game, at(o, 1)) << 8);
}

void set_slot_word(SpaceGame& game, std::uint16_t m, std::uint16_t s, std::uint16_t w) {
    const std::uint16_t o = slot_offset(m, s);
    set_party_byte(game, o, static_cast<std::uint8_t>(w));
    set_party_byte(game, at(o, 1), static_cast<std::uint8_t>(w >> 8));
}

// An offset past the end of the data reads as 0, so a definition beyond it has an empty name, no
// weight and picture 0 instead of causing a stray read.
std::uint8_t side_byte(const SpaceGame& game, std::uint32_t offset) {
    return offset < game.side.size() ? game.side[offset] : 0;
}

std::uint16_t side_word(const SpaceGame& game, std::uint32_t offset) {
    return static_cast<std::uint16_t>(side_byte(game, offset) | side_byte(game, offset + 1) << 8);
}

// Word 0 is an empty slot, and a word with its high bit set refers to no instance; neither gives a
// record. Word 3 leads to the instance at 2685 + 15 = 2700, and if the byte there is 4, the
// definition is at 4 x 46 = 184.
std::optional<ItemRecord> item_of_word(const SpaceGame& game, std::uint16_t w) {
    if (w == 0 || (w & 0x8000) != 0) return std::nullopt;
    const auto instance = static_cast<std::uint16_t>(kInstances + 5 * w);
    const auto definition =
        static_cast<std::uint16_t>(kDefinitionBytes * party_byte(game, instance));
    return ItemRecord{instance, definition};
}

std::optional<ItemRecord> slot_item(const SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    return item_of_word(game, slot_word(game, m, s));
}

// Makes no test of the word, unlike item_of_word: the caller must first rule out 0 and words with
// the high bit set.
std::uint8_t word_picture(const SpaceGame& game, std::uint16_t w) {
    const auto instance = static_cast<std::uint16_t>(kInstances + 5 * w);
    return side_byte(game, kDefinitionBytes * party_byte(game, instance) + kPicture);
}

// Pictures from 100 up are the wide ones, which draw_item_icon takes from the second sheet at
// double width.
bool holds_two_slot_item(const SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    const auto item = slot_item(game, m, s);
    return item && side_byte(game, item->definition + kPicture) >= 100;
}

// The result is an offset into the party block; get_inventory_definition below gives one into
// game.side. The two must not be mixed.
std::optional<std::uint16_t> get_inventory_instance(SpaceGame& game, std::uint16_t member,
                                                    std::uint16_t slot) {
    const auto item = slot_item(game, member, slot);
    if (!item) return std::nullopt;
    return item->instance;
}

std::optional<std::uint16_t> get_inventory_definition(SpaceGame& game, std::uint16_t member,
                                                      std::uint16_t slot) {
    const auto item = slot_item(game, member, slot);
    if (!item) return std::nullopt;
    return item->definition;
}

// The type is the definition's picture number, so a result of 100 or more also tells that the item
// is two slots wide.
std::uint16_t get_inventory_item_type(const SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    const auto item = slot_item(game, m, s);
    return item ? side_byte(game, item->definition + kPicture) : kNoSlot;
}

std::uint16_t inventory_item_category(const SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    const auto item = slot_item(game, m, s);
    return item ? side_word(game, item->definition + kCategory) : kNoSlot;
}

// Empty slots and words with the high bit set add nothing. The sum is built in 32 bits and cut to
// its low 16 on return.
std::uint16_t carried_weight(const SpaceGame& game, std::uint16_t m) {
    std::uint32_t sum = 0;
    for (std::uint16_t s = 0; s < kSlotCount; ++s)
        if (const auto item = slot_item(game, m, s))
            sum += side_word(game, item->definition + kWeight);
    return static_cast<std::uint16_t>(sum);
}

// Sheet 0 has twelve icons a row, each 3 bytes wide; sheet 1 has six a row, each 6 bytes wide.
// Picture 29 is in row 2, column 5, so its source is row 30, byte column 15. Picture 107 is number
// 7 of sheet 1, at row 15, byte column 6.
void draw_item_icon(SpaceGame& game, std::int16_t picture, std::int16_t row,
                    std::int16_t byte_column) {
    std::int32_t cell_row = 0;
    std::int32_t cell_column = 0;
    std::int32_t width = 3;
    std::size_t sheet = 0;
    if (picture < 100) {
        cell_row = picture / 12;
        cell_column = picture - 12 * cell_row;
    } else {
        const std::int32_t k = picture - 100;
        cell_row = k / 6;
        cell_column = k % 6;
        width = 6;
        sheet = 1;
    }
    const std::int32_t source_row = 15 * cell_row;
    const std::int32_t source_column = cell_column * width;
    // These four words record the source box before the sheet is looked for, so they change even
    // when the sheet is not loaded and nothing is drawn.
    space_poke_word(game, kLastIcon, static_cast<std::uint16_t>(source_row));
    space_poke_word(game, kLastIconColumn, static_cast<std::uint16_t>(source_column));
    space_poke_word(game, kLastIconHeight, 15);
    space_poke_word(game, kLastIconWidth, static_cast<std::uint16_t>(width));
    if (sheet >= game.assets.objects.size()) return;
    engine::pic::blit(game.assets.fb, space_draw_page(game), game.assets.objects[sheet], row,
                      8 * std::int32_t{byte_column}, source_row, 8 * source_column, 15, 8 * width,
                      false, 0);
}

// Returns the picture number so that a caller walking the slots can tell from a value above 99
// that the next slot is covered too.
std::uint16_t draw_inventory_slot(SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    const auto item = slot_item(game, m, s);
    if (!item) return kNoSlot;
    const std::uint8_t p = side_byte(game, item->definition + kPicture);
    const auto [row, column] = slot_place(game, s);
    draw_item_icon(game, p, row, static_cast<std::int16_t>(column >> 3));
    return p;
}

// Call this while the item is still in its slot: the word there decides whether one cell or two
// are cleared.
void erase_inventory_slot(SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    const auto [row, column] = slot_place(game, s);
    space_fill_rect(game, row, s16(column + 1), 15, 23, 0);
    if (!holds_two_slot_item(game, m, s)) return;
    // The pixel column between the two cells is restored to colour 8 in the pack and to 0
    // elsewhere; the second cell's 23 columns follow it.
    space_fill_rect(game, row, s16(column + 24), 15, 1, s < kPackSlotCount ? 8 : 0);
    space_fill_rect(game, row, s16(column + 25), 15, 23, 0);
}

void highlight_inventory_slot(SpaceGame& game, std::uint16_t m, std::uint16_t s,
                              std::uint8_t colour) {
    // The right edge is 23 pixels in for one cell and 47 for two. As in erase_inventory_slot, the
    // item must still be in the slot for the width to come out right.
    const std::int32_t g = holds_two_slot_item(game, m, s) ? 47 : 23;
    const auto [row, column] = slot_place(game, s);
    draw_rectangle(game, row, s16(column + 1), s16(row + 14), s16(column + g), colour);
}

void draw_character_inventory(SpaceGame& game, std::uint16_t m) {
    // A wide item also covers the next slot, which is then skipped. The end test comes after the
    // drawing, so slot 18 is still drawn unless a wide item in slot 17 has covered it.
    for (std::uint16_t s = 0;; ++s) {
        if (slot_word(game, m, s) != 0 &&
            static_cast<std::int16_t>(draw_inventory_slot(game, m, s)) > 99)
            ++s;
        if (s > 17) break;
    }
    for (std::uint16_t s = 19; s <= 22; ++s)
        if (slot_word(game, m, s) != 0) draw_inventory_slot(game, m, s);
    // The chosen slot is stored plus one, so that 0 can mean none.
    const std::uint16_t chosen = space_peek_word(game, kChosenSlot);
    if (chosen != 0) highlight_inventory_slot(game, m, static_cast<std::uint16_t>(chosen - 1), 10);
}

// Returns 1 when a name was drawn, and 0 for an empty slot or an item whose category is not 2.
std::uint16_t draw_equipped_weapon(SpaceGame& game, std::uint16_t m, std::uint16_t s,
                                   std::uint16_t row) {
    const auto item = slot_item(game, m, s);
    if (!item || side_word(game, item->definition + kCategory) != 2) return 0;
    engine::Bytes name;
    // The name starts the definition and ends at a zero byte, or after 46 bytes when there is
    // none.
    for (std::uint32_t i = 0; i < kDefinitionBytes; ++i) {
        const std::uint8_t b = side_byte(game, item->definition + i);
        if (b == 0) break;
        name.push_back(b);
    }
    set_text_position(game, row, 186);
    draw_text(game, name);
    if ((side_byte(game, item->definition + kFlags) & kShowNumber) != 0) {
        set_text_position(game, row, 294);
        print_number(game, party_byte(game, at(item->instance, 1)));
    }
    return 1;
}

// Three kinds of answer: kNoSlot when there is no item of category 2, 0 when neither of the two
// top flag bits is set, and otherwise those two bits, 0x40, 0x80 or 0xC0, once the row of glyphs
// is drawn.
std::uint16_t draw_weapon_capacity(SpaceGame& game, std::uint16_t m, std::uint16_t s,
                                   std::uint16_t row, std::uint16_t column) {
    const auto item = slot_item(game, m, s);
    if (!item || side_word(game, item->definition + kCategory) != 2) return kNoSlot;
    const std::uint8_t flags = side_byte(game, item->definition + kFlags);
    if (flags <= 63) return 0;
    const std::uint8_t loaded = party_byte(game, at(item->instance, 2));
    const std::uint8_t capacity = side_byte(game, item->definition + kCapacity);
    const std::uint8_t glyph = flags >= 128 ? 8 : 7;
    set_color(game, 10);
    set_text_position(game, row, column);
    // With 3 loaded of a capacity of 5 this draws three glyphs in colour 10 and then two in colour
    // 8. A load above the capacity is drawn in full and gets none of the second kind.
    for (std::uint32_t i = 0; i < loaded; ++i) draw_character(game, glyph);
    set_color(game, 8);
    for (std::uint32_t i = loaded; i < capacity; ++i) draw_character(game, glyph);
    return flags & 0xC0;
}

// Returns the width drawn: value 25 of maximum 100 over a full width of 40 gives 10. A value above
// the maximum is held at the full width, and 0 draws nothing.
std::uint16_t draw_value_bar(SpaceGame& game, std::int16_t row, std::int16_t column,
                             std::int16_t height, std::uint8_t colour, std::uint16_t value,
                             std::int16_t maximum, std::int16_t full_width) {
    if (value == 0) return 0;
    std::int32_t width = 0;
    if (static_cast<std::int16_t>(value) > maximum)
        width = full_width;
    else if (maximum != 0 && static_cast<std::int16_t>(value) >= 0)
        width = std::int32_t{full_width} * std::int32_t{value} / maximum;
    space_fill_rect(game, row, column, height, s16(width), colour);
    return static_cast<std::uint16_t>(width);
}

// Draws one page of the list from the skill in kSkillFirst on, passing over skills at level 0.
// kSkillEnd is set to 1 once the last skill has been reached; it is not cleared here, so that is
// left to the caller.
void draw_character_skills(SpaceGame& game, std::uint16_t m) {
    set_color(game, 10);
    const std::int16_t first =
        static_cast<std::int16_t>(space_peek_word(game, panels::kSkillFirst));
    if (first > static_cast<std::int16_t>(kLastSkill)) {
        space_poke_word(game, panels::kSkillEnd, 1);
        return;
    }
    std::int32_t n = 0;
    for (std::int32_t i = first; i <= kLastSkill; ++i) {
        const std::uint8_t level = party_byte(game, member_offset(m, 299 + i));
        // Slots that count as unused are hidden only while the flag for them is on.
        const bool shown = level != 0 && !(skills::unused_skills_flag() != 0 && i >= 0 &&
                                           skills::is_unused_slot(static_cast<std::uint8_t>(i)));
        if (shown) {
            // Rows go by the number shown and not by the skill, so hidden skills leave no gaps:
            // the 21st line is at 66 + 120 = 186.
            const auto row = static_cast<std::uint16_t>(66 + 6 * n);
            set_text_position(game, row, 5);
            if (auto name = space_far_string(game, at(kSkillNames, 4 * i))) draw_text(game, *name);
            set_text_position(game, row, 76);
            print_number(game, level);
            ++n;
        }
        // A full page with skills still to look at returns here, before the end mark is set.
        if (n == kSkillsShown && i < kLastSkill) return;
    }
    space_poke_word(game, panels::kSkillEnd, 1);
}

void draw_attributes(SpaceGame& game, const std::array<std::uint8_t, 6>& values, bool vertical) {
    for (const std::uint8_t b : values) {
        // Values from 10 up become letters: 10 + 55 is 65, an A, and 15 gives an F.
        const auto c = static_cast<std::uint8_t>(b < 10 ? '0' + b : b + 55);
        // The position is read before the character is drawn, so that a vertical list can go back
        // to the same column eight rows lower.
        const std::uint16_t row = space_peek_word(game, kTextRow);
        const std::uint16_t column = space_peek_word(game, kTextColumn);
        draw_character(game, c);
        if (vertical) set_text_position(game, static_cast<std::uint16_t>(row + 8), column);
    }
}

// The six texts share three places: 0 and 1 at row 80, 2 and 3 at row 92, 4 and 5 at row 100. The
// bar filled first wipes out the other text of the pair.
void draw_inventory_action(SpaceGame& game, std::uint16_t k) {
    if (k > 5) return;
    if (k <= 1) {
        space_fill_rect(game, 80, 98, 7, 66, 6);
        set_text_position(game, 80, 98);
    } else {
        const std::int16_t top = k <= 3 ? 94 : 102;
        space_fill_rect(game, top, 186, 5, 111, 10);
        set_text_position(game, static_cast<std::uint16_t>(top - 2), 186);
    }
    set_color(game, 0);
    if (auto text = space_far_string(game, at(kActionTexts, 4 * k))) draw_text(game, *text);
    // Only the first pair leaves a mark in game memory; the other four just change the picture.
    if (k < 2) space_poke_byte(game, kActionMark, space_peek_byte(game, at(kActionBytes, k)));
}

void highlight_inventory_action(SpaceGame& game, std::uint16_t k) {
    // The pointer is copied before the font is looked for, so game memory changes even when there
    // is no glyph to draw.
    space_poke_dword(game, panels::kShapePointer, space_peek_dword(game, kFontShapes));
    const engine::ly::Drawings* font = drawings_of(game, "FONT.LY");
    if (font == nullptr || font->empty()) return;
    engine::textlog::draw_glyph(game.assets.fb, kClip, space_draw_page(game), *font, 5,
                                76 + 8 * std::int32_t{k}, 176, game.assets.style);
}

// Fills the spot where highlight_inventory_action puts its glyph, using the same row formula:
// action 2 is at row 92.
void unhighlight_inventory_action(SpaceGame& game, std::uint16_t k) {
    space_fill_rect(game, s16(76 + 8 * k), 176, 9, 6, 135);
}

// Copies the top 53 rows, 40 byte columns or 320 pixels wide, from the hidden page to the shown
// one. Bit 0 of the toggle byte tells which pointer belongs to which page. The cursor is hidden
// first so that the copy does not run over it.
void copy_top_strip(SpaceGame& game) {
    space_cursor_hide(game);
    const bool b = (space_peek_byte(game, kPageToggleByte) & 1) != 0;
    const std::uint32_t hidden = far_page(game, b ? kPageZeroFar : kPageOneFar);
    const std::uint32_t shown = far_page(game, b ? kPageOneFar : kPageZeroFar);
    copy_rect(game, static_cast<std::int16_t>(hidden), 0, 0, 53, 40,
              static_cast<std::int16_t>(shown), 0, 0);
    space_cursor_show(game);
}

// Redraws worn slots 19 and 20 in the member's 40-pixel part of the top panel; a member whose byte
// 295 is 0 is passed over. With both_pages it draws on the back page, copies the strip to the
// other and selects the draw page again. Without it, only the current draw page changes.
void draw_member_equipment(SpaceGame& game, std::uint16_t m, bool both_pages) {
    if (party_byte(game, member_offset(m, 295)) == 0) return;
    if (both_pages) back_buffer(game);
    static const engine::ly::Drawings kNone;
    const engine::ly::Drawings* found = drawings_of(game, "SPTOP.LY");
    const engine::ly::Drawings& top = found == nullptr ? kNone : *found;
    struct Worn {
        std::uint16_t slot;
        std::uint32_t base;
        std::int32_t row;
    };
    for (const Worn& worn : {Worn{19, 20, 17}, Worn{20, 30, 33}}) {
        const std::uint16_t w = slot_word(game, m, worn.slot);
        const std::int32_t left = 40 * std::int32_t{m};
        // An empty slot shows its own drawing, numbered by slot and member: 22 for slot 19 of
        // member 2.
        if (w == 0) {
            if (!top.empty())
                engine::textlog::draw_glyph(game.assets.fb, kClip, space_draw_page(game), top,
                                            worn.base + m, worn.row, left + 9, game.assets.style);
            space_poke_dword(game, panels::kShapePointer, space_peek_dword(game, kPanelShapes));
            continue;
        }
        // A word with the high bit set has no instance to look up, so -1 stands in for its picture
        // and word_picture is not called.
        const std::int16_t picture =
            (w & 0x8000) != 0 ? std::int16_t{-1} : std::int16_t{word_picture(game, w)};
        // Member 2 starts at pixel 80 and its icon at byte column 11, pixel 88. The line drawn
        // next runs down that same pixel column, so it has to come after the icon.
        draw_item_icon(game, picture, s16(worn.row), s16(5 * m + 1));
        engine::prim::draw_line_logged(game.assets.fb, kClip, space_draw_page(game), worn.row,
                                       left + 8, worn.row + 14, left + 8, 0,
                                       game.assets.style.mode);
    }
    if (!both_pages) return;
    copy_top_strip(game);
    select_draw_page(game);
}

// Goes once round the pack from the cursor and leaves the cursor just past the slot it returns, so
// repeated calls step through the items in turn. When nothing is found the cursor stays as it was.
std::optional<std::uint16_t> next_inventory_item(SpaceGame& game, std::uint16_t m) {
    std::uint16_t start = space_peek_word(game, kItemCursor);
    // A cursor past the pack would never meet itself again: it counts as slot 0.
    if (start >= kPackSlotCount) start = 0;
    for (std::uint16_t k = 0; k < kPackSlotCount; ++k) {
        const auto s = static_cast<std::uint16_t>((start + k) % kPackSlotCount);
        const std::uint16_t w = slot_word(game, m, s);
        // 0xFFFF is a marker and not an item, so it is passed over just like an empty slot.
        if (w != 0 && w != 0xFFFF) {
            space_poke_word(game, kItemCursor,
                            static_cast<std::uint16_t>((s + 1) % kPackSlotCount));
            return s;
        }
    }
    return std::nullopt;
}

// The key byte is cleared first, so only a key that arrives during the wait counts. The party's
// death also ends the wait, and the result is then 0 unless a key came too.
std::uint8_t wait_translated_key(SpaceGame& game) {
    space_poke_byte(game, kSpaceKeyByte, 0);
    space_cursor_show(game);
    while (space_peek_byte(game, kSpaceKeyByte) == 0 && !game.party_dead) space_mouse_tick(game);
    space_cursor_hide(game);
    const std::uint8_t key = space_peek_byte(game, kSpaceKeyByte);
    // Both cells are cleared so that the key just returned is not taken a second time by a later
    // reader.
    space_poke_byte(game, kSpaceKeyByte, 0);
    space_poke_byte(game, kCommandHit, 0);
    return key;
}

std::uint8_t read_translated_key(SpaceGame& game) {
    play::space_inventory_prompt(game);
    // When this word is set, a mouse button still down from the last click must be let go before
    // the wait begins. Each turn of the loop reports or hands over a frame, so the game keeps
    // running meanwhile.
    if (space_peek_word(game, kReleaseWait) != 0) {
        while ((space_poll_mouse(game) & 0xFFFF) != 0 && !game.party_dead) {
            if (game.observer)
                space_report_event(game, kEventFrame);
            else
                space_hand_frame(game);
        }
    }
    return wait_translated_key(game);
}

}  // namespace ks1::state

namespace ks1::state::own {
namespace {

using host::arg;
using host::RoutineResult;

// Arguments are cut to 16 bits; i16 reads the same bits as signed, so 0xFFFF is 65535 here and -1
// there.
std::uint16_t w16(host::Args a, std::size_t i) {
    return static_cast<std::uint16_t>(arg(a, i));
}
std::int16_t i16(host::Args a, std::size_t i) {
    return static_cast<std::int16_t>(arg(a, i));
}

RoutineResult done(std::uint16_t ax = 0, std::uint16_t dx = 0) {
    return RoutineResult::ok(ax, dx);
}

}  // namespace

// The state:: in these wrappers is needed: a plain name would find the wrapper itself and not the
// function it passes the call on to.
RoutineResult read_translated_key(StationHost& h, host::Args) {
    return done(state::read_translated_key(h.game));
}

// The text goes to one fixed buffer, returned as a far pointer with the offset in ax and the
// segment in dx. The next call overwrites it, so use or copy the text before that.
RoutineResult number_to_string(StationHost& h, host::Args a) {
    put_text(h.game, panels::kNumberText, std::to_string(i16(a, 0)));
    return done(panels::kNumberText, kSpaceSegment);
}

RoutineResult long_to_string(StationHost& h, host::Args a) {
    // The low word is the first argument: 0 and 1 make 65536, and two words of 0xFFFF make -1.
    const auto n = static_cast<std::int32_t>(std::uint32_t{w16(a, 1)} << 16 | w16(a, 0));
    put_text(h.game, kLongText, std::to_string(n));
    return done(kLongText, kSpaceSegment);
}

// The value is passed unsigned and the maximum signed, matching the function's own parameters.
RoutineResult draw_value_bar(StationHost& h, host::Args a) {
    return done(state::draw_value_bar(h.game, i16(a, 0), i16(a, 1), i16(a, 2),
                                      static_cast<std::uint8_t>(arg(a, 3)), w16(a, 4), i16(a, 5),
                                      i16(a, 6)));
}

RoutineResult carried_weight(StationHost& h, host::Args a) {
    return done(state::carried_weight(h.game, w16(a, 0)));
}

RoutineResult inventory_item_category(StationHost& h, host::Args a) {
    return done(state::inventory_item_category(h.game, w16(a, 0), w16(a, 1)));
}

RoutineResult get_inventory_item_type(StationHost& h, host::Args a) {
    return done(state::get_inventory_item_type(h.game, w16(a, 0), w16(a, 1)));
}

// Tests for the marker word itself, so an empty slot and a slot with an item both answer 0.
RoutineResult inventory_slot_marker(StationHost& h, host::Args a) {
    return done(slot_word(h.game, w16(a, 0), w16(a, 1)) == 0xFFFF ? 1 : 0);
}

RoutineResult draw_item_icon(StationHost& h, host::Args a) {
    state::draw_item_icon(h.game, i16(a, 0), i16(a, 1), i16(a, 2));
    return done();
}

// The picture number, or kNoSlot for a slot without an item, goes back in ax.
RoutineResult draw_inventory_slot(StationHost& h, host::Args a) {
    return done(state::draw_inventory_slot(h.game, w16(a, 0), w16(a, 1)));
}

RoutineResult draw_character_inventory(StationHost& h, host::Args a) {
    state::draw_character_inventory(h.game, w16(a, 0));
    return done();
}

RoutineResult highlight_inventory_slot(StationHost& h, host::Args a) {
    state::highlight_inventory_slot(h.game, w16(a, 0), w16(a, 1),
                                    static_cast<std::uint8_t>(arg(a, 2)));
    return done();
}

RoutineResult draw_equipped_weapon(StationHost& h, host::Args a) {
    return done(state::draw_equipped_weapon(h.game, w16(a, 0), w16(a, 1), w16(a, 2)));
}

// The caller gets the flag bits or kNoSlot in ax, so it can tell a weapon without a capacity row
// from a slot with no weapon.
RoutineResult draw_weapon_capacity(StationHost& h, host::Args a) {
    return done(state::draw_weapon_capacity(h.game, w16(a, 0), w16(a, 1), w16(a, 2), w16(a, 3)));
}

RoutineResult draw_character_skills(StationHost& h, host::Args a) {
    state::draw_character_skills(h.game, w16(a, 0));
    return done();
}

RoutineResult draw_inventory_action(StationHost& h, host::Args a) {
    state::draw_inventory_action(h.game, w16(a, 0));
    return done();
}

RoutineResult highlight_inventory_action(StationHost& h, host::Args a) {
    state::highlight_inventory_action(h.game, w16(a, 0));
    return done();
}

RoutineResult unhighlight_inventory_action(StationHost& h, host::Args a) {
    state::unhighlight_inventory_action(h.game, w16(a, 0));
    return done();
}

RoutineResult select_inventory_slot(StationHost& h, host::Args a) {
    // Any non-zero second argument counts as true.
    state::select_inventory_slot(h.game, w16(a, 0), arg(a, 1) != 0);
    return done();
}

RoutineResult can_swap_inventory_slots(StationHost& h, host::Args a) {
    return done(state::can_swap_inventory_slots(h.game, w16(a, 0), w16(a, 1)));
}

RoutineResult swap_inventory_slots(StationHost& h, host::Args a) {
    state::swap_inventory_slots(h.game, w16(a, 0), w16(a, 1));
    return done();
}

RoutineResult transfer_selected_item(StationHost& h, host::Args a) {
    state::transfer_selected_item(h.game, w16(a, 0), w16(a, 1));
    return done();
}

RoutineResult equip_inventory_item(StationHost& h, host::Args a) {
    // The third argument is read as signed, so a negative value arrives as one.
    state::equip_inventory_item(h.game, w16(a, 0), w16(a, 1), i16(a, 2));
    return done();
}

RoutineResult unequip_inventory_item(StationHost& h, host::Args a) {
    state::unequip_inventory_item(h.game, w16(a, 0), i16(a, 1));
    return done();
}

}  // namespace ks1::state::own
