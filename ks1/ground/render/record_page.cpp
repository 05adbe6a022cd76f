/*
 * Draws one page of a member's record, chosen by number, at a height set by a line number. The
 * entry routine opens a painter, lays down the background item of the same number, hands game,
 * painter, member and row offset to the page's function, and commits at the end. Several pages
 * first patch text pointers in label tables inside the data segment and then print the whole
 * table, so the patching has to come before the printing. Those patches stay in the image after
 * the call, and the firearm page puts two of them back for its next use.
 */
#include "ks1/ground/render/record_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "ks1/display/paint.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/items/inventory.h"
#include "ks1/ground/party.h"
#include "ks1/ground/render/lines.h"
#include "ks1/ground/render/panel.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/machine/memory_access.h"

namespace ks1::inventory {

namespace {

namespace ci = commands_items;
using state::FarPtr;

constexpr std::uint8_t kDrawMode = 2;
// The base is added to the ASCII code: 0x80 + '0' (0x30) is glyph 0xB0, and in the same way 0x80 +
// '/' (0x2F) is 0xAF.
constexpr std::uint8_t kDigits = 0x80;  // the small digit glyphs 0xB0..0xB9
constexpr std::uint8_t kSlash = 0xAF;   // the small '/'
constexpr std::uint16_t kRecordBase = 258;

// Member record fields.
constexpr std::uint16_t kStrength = 0x14, kEndurance = 0x16, kSocial = 0x19;
constexpr std::uint16_t kAttr = 0x14, kAttrBase = 0x1A, kService = 0x20, kRank = 0x21;
constexpr std::uint16_t kAge = 0x22, kHitsMax = 0x23, kSplit = 0x24, kHits = 0x25;
constexpr std::uint16_t kOxygen = 0x26, kPension = 0x27, kFlags = 0x28, kBytes = 0xC9;
constexpr std::uint16_t kCredits = 0xFC;
// Item record fields.
constexpr std::uint16_t kWeight = 31, kPrice = 33;

struct Page {
    GroundGame& game;
    paint::Painter& p;
    std::uint16_t m;
    std::int16_t l;
    std::int32_t L;  // the line's rows

    std::uint8_t field(std::uint16_t f) const { return ci::member_byte(game, m, f); }
    void at(std::int32_t row, std::int32_t x) const {
        p.text.row = row + L;
        p.text.x = x;
    }
    void number(std::int32_t v) const { paint::print_number(p, v, kDigits); }
    void colour(std::uint8_t c) const { paint::set_text_colour(p, c); }
    void fill(std::int32_t row, std::int32_t x, std::int32_t rows, std::int32_t width,
              std::uint8_t c) const {
        paint::fill(p, row + L, x, rows, width, c);
    }
    void labels(std::uint16_t table) const { render::draw_label_table(p, table, 84 + L, 184); }
};

// The text pointer sits 4 bytes into a 9-byte entry; a null one makes the label printer skip the
// entry.
void set_entry(GroundGame& g, std::uint16_t table, unsigned e, FarPtr ptr) {
    state::poke_far_ptr(g, static_cast<std::uint16_t>(table + 9 * e + 4), ptr);
}
// The entry points at the image's copy of the text, or is null when the image lacks it.
void set_entry_text(GroundGame& g, std::uint16_t table, unsigned e, std::string_view text) {
    set_entry(g, table, e, state::find_text(g, text));
}
// The text, NUL-terminated, written into the data segment at `at`; the entry points there.
void set_entry_written(GroundGame& g, std::uint16_t table, unsigned e, std::uint16_t at,
                       std::string text) {
    // The area at `at` needs room for the text and its zero byte. It must keep them until the
    // table is printed, since the entry holds just the pointer.
    text.push_back('\0');
    state::write_bytes(g, kDataSegment, at,
                       ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    set_entry(g, table, e, FarPtr{at, kDataSegment});
}

FarPtr party_ptr(const GroundGame& g, std::uint16_t index) {
    const FarPtr party = state::peek_far_ptr(g, kPartyPointer);
    return {static_cast<std::uint16_t>(party.offset + index), party.segment};
}
std::uint16_t record(std::uint16_t m, std::uint16_t f) {
    return static_cast<std::uint16_t>(kRecordBase + 256 * m + f);
}
std::int16_t weight_of(const GroundGame& g, const render::SlotItem& item) {
    return static_cast<std::int16_t>(state::peek_far(g, item.definition, kWeight, 2));
}
// Tenths of a kilogram as the record pages write them: w / 10, '.', w - 10 (w / 10).
std::string tenths(std::int16_t w) {
    return fmt::format("{}.{}", w / 10, w - 10 * (w / 10));
}

void character_sheet(const Page& pg) {
    GroundGame& g = pg.game;
    paint::Painter& p = pg.p;
    set_entry(g, kSheetLabels, 0, party_ptr(g, record(pg.m, 0)));
    const std::uint8_t social = pg.field(kSocial);
    // Titles are looked up by the value itself from 11 up, so 11 reads at +44. Lower values store
    // null, which also removes a title left by an earlier member.
    set_entry(g, kSheetLabels, 14,
              social >= 11
                  ? state::peek_far_ptr(g, static_cast<std::uint16_t>(kSocialTitles + 4 * social))
                  : FarPtr{});
    pg.labels(kSheetLabels);

    pg.colour(0);
    pg.at(104, 229);
    render::draw_hex_profile(p, static_cast<std::uint8_t>(pg.m), kRecordBase + kAttrBase, true);
    pg.colour(10);
    pg.at(95, 211);
    render::draw_hex_profile(p, static_cast<std::uint8_t>(pg.m), kRecordBase + kAttr, false);
    pg.at(104, 213);
    render::draw_hex_profile(p, static_cast<std::uint8_t>(pg.m), kRecordBase + kAttr, true);

    pg.at(179, 251);
    // Whole four-year spans since 18: age 31 gives 13 / 4 = 3.
    pg.number(static_cast<std::int16_t>(pg.field(kAge) - 18) / 4);
    pg.at(154, 254);
    pg.number(
        static_cast<std::int32_t>(state::peek_far(g, party_ptr(g, record(pg.m, kCredits)), 0, 4)));
    pg.at(161, 254);
    pg.number(static_cast<std::int32_t>(state::peek_far(g, party_ptr(g, party::kCredits), 0, 4)));

    pg.at(186, 261);
    if (const std::uint8_t pension = pg.field(kPension); pension == 0) {
        paint::print_text(p, "none");
    } else {
        pg.number(20 * pension);
        paint::glyph_step(p, kSlash);
        paint::print_text(p, "mo.");
    }

    const std::int32_t max = pg.field(kHitsMax), split = pg.field(kSplit);
    pg.at(120, 277);
    // The maximum is shown in two parts, above the threshold and up to it: 20 with a threshold of
    // 5 prints 15/5.
    pg.number(max - split);
    paint::glyph_step(p, kSlash);
    pg.number(split);

    render::draw_service_title(p, static_cast<std::uint8_t>(pg.m), 171 + pg.L, 187);
    paint::draw_service_badge(p, static_cast<std::uint8_t>(pg.m), pg.field(kService),
                              pg.field(kRank), 181 + pg.L, 189);

    // The limit is 3 kg for each point of the two attributes, and weights are in tenths, hence 30
    // here and 3 below. With 7 and 8 the limit is 45 kg: a load of 450 still prints in colour 10,
    // 451 in colour 6.
    const std::int32_t carry = pg.field(kStrength) + pg.field(kEndurance);
    std::uint16_t load = 0;
    for (std::uint8_t s = 0; s < ci::kCells; ++s)
        if (const auto item = render::slot_item(g, static_cast<std::uint8_t>(pg.m), s))
            load =
                static_cast<std::uint16_t>(load + static_cast<std::uint16_t>(weight_of(g, *item)));
    const auto w = static_cast<std::int16_t>(load);
    pg.colour(w <= static_cast<std::int16_t>(carry * 30) ? 10 : 6);
    pg.at(104, 258);
    pg.number(w / 10);
    paint::glyph_step(p, '.');
    pg.number(w - 10 * (w / 10));
    paint::print_text(p, " kg.");
    pg.colour(0);
    pg.at(110, 258);
    pg.number(carry * 3);
    static constexpr std::uint8_t kTenthZero[] = {'.', 0xB0, ' ', 'k', 'g', '.'};
    paint::print_text(p, ByteView(kTenthZero));

    // The marker stands at a fixed row, whatever the line.
    if (pg.field(kFlags) & 1) paint::draw_layout_item(p, "CH", 22, 93, 268);
}

// The order of the tests matters: hits at or below the threshold are "uncon" even when they equal
// the maximum. With a maximum of 20 and a threshold of 5, "good" starts above 20 - 15 / 2 = 13, so
// 14 to 19 are good and 6 to 13 fair. Hits above the maximum also come out as "good".
std::string_view condition(std::int32_t h, std::int32_t split, std::int32_t max) {
    if (h == 0) return "dead";
    if (h <= split) return "uncon";
    if (h == max) return "perfect";
    if (h > max - static_cast<std::int16_t>(max - split) / 2) return "good";
    return "fair";
}

void health(const Page& pg) {
    GroundGame& g = pg.game;
    paint::Painter& p = pg.p;
    const std::optional<render::SlotItem> tank =
        render::slot_item(g, static_cast<std::uint8_t>(pg.m), ci::kEquipmentCell);
    // Without a tank the oxygen byte is not shown, whatever it holds.
    if (!tank) {
        set_entry_text(g, kHealthLabels, 4, "none");
    } else {
        set_entry(g, kHealthLabels, 4, tank->definition);
        paint::draw_object_picture(p, tank->picture, 110 + pg.L, 184);
        // The number and the bar's width are the same value, at most 99: 20 gives 44, 45 gives 99,
        // and 46 or more is held there. At 0 neither is drawn.
        if (const std::int32_t o = pg.field(kOxygen); o != 0) {
            const std::int32_t v = o >= 46 ? 99 : o * 11 / 5;
            pg.fill(141, 211, 3, v, 10);
            pg.colour(10);
            pg.at(137, 187);
            pg.number(v);
        }
    }
    const std::int32_t h = pg.field(kHits), split = pg.field(kSplit), max = pg.field(kHitsMax);
    set_entry_text(g, kHealthLabels, 2, condition(h, split, max));
    // The full bar is 125 columns wide: 7 of 20 gives 43. Nonzero hits with a maximum of 0 take
    // the full-width branch, so the division is not reached.
    if (h != 0) pg.fill(105, 185, 4, h > max ? 125 : h * 125 / max, 10);
    // The threshold mark uses the same scale from column 185, so 5 of 20 stands at 216 and the
    // right end is 310. Testing for 0 keeps a zero maximum out of the division.
    const std::int32_t mark = split > max ? 310 : split == 0 ? 185 : 185 + split * 125 / max;
    pg.fill(105, mark, 4, 2, 6);
    pg.labels(kHealthLabels);

    pg.colour(0);
    pg.at(85, 222);
    pg.number(max - split);
    paint::glyph_step(p, kSlash);
    pg.number(split);
    pg.at(94, 222);
    pg.colour(10);
    // Current hits in the same two parts, the threshold part emptying last: with a threshold of 5,
    // 7 hits print 2/5 and 3 hits print 0/3.
    pg.number(std::max(h - split, 0));
    pg.colour(0);
    paint::glyph_step(p, kSlash);
    pg.number(std::min(h, split));
}

void firearm_data(const Page& pg, std::uint8_t slot, const render::SlotItem& item) {
    GroundGame& g = pg.game;
    // The bar comes first because its result picks the labels: 40h gives "clip", another nonzero
    // value "pwr", and 0 blanks them.
    const std::uint16_t k = render::draw_ammo_bar(pg.game, pg.p, static_cast<std::uint8_t>(pg.m),
                                                  slot, 110 + pg.L, 186);
    if (k == 0) {
        set_entry(g, kFirearmLabels, 0, FarPtr{});
        set_entry_text(g, kFirearmLabels, 1, " ");
        set_entry_text(g, kFirearmLabels, 4, " ");
        set_entry_text(g, kFirearmLabels, 3, " ");
    } else {
        set_entry_text(g, kFirearmLabels, 1, k == 0x40 ? "clip" : "pwr");
        set_entry_written(g, kFirearmLabels, 3, kCountText, fmt::format("{}", item.count));
    }
    set_entry(g, kFirearmLabels, 2, item.definition);
    pg.labels(kFirearmLabels);
    // The table outlives the call, so these two texts are put back for the next weapon. The branch
    // for a nonzero result does not set entries 0 and 4 and would otherwise print what a blanked
    // weapon left.
    set_entry_text(g, kFirearmLabels, 0, "number of");
    set_entry_text(g, kFirearmLabels, 4, "reloads");
}

void description(const Page& pg, std::uint8_t slot, const render::SlotItem& item) {
    GroundGame& g = pg.game;
    paint::Painter& p = pg.p;
    pg.colour(6);
    pg.at(101, 187);
    paint::print_text(p, state::read_c_string(g, item.definition, 0, 0x10000));
    const std::int16_t w = weight_of(g, item);
    pg.at(117, 187);
    pg.number(w / 10);
    paint::print_text(p, ".");
    pg.number(w - 10 * (w / 10));
    paint::print_text(p, " kilograms");
    pg.at(127, 187);
    pg.number(static_cast<std::int32_t>(state::peek_far(g, item.definition, kPrice, 4)));
    paint::print_text(p, " credits");
    if (item.type == 2) {
        if (render::draw_ammo_bar(g, p, static_cast<std::uint8_t>(pg.m), slot, 109 + pg.L, 189) !=
            0) {
            pg.colour(6);
            pg.at(87, 236);
            paint::print_text(p, "reloads: ");
            pg.number(item.count);
        }
    } else if (item.type == 9) {
        pg.fill(111, 191, 3, 100, 8);
        // Drawn over the bar just laid down, as a share of 100 columns: count 3 with flags 4 gives
        // 75. A count above flags is caught first, which also covers flags of 0.
        if (const std::int32_t v = item.count; v != 0)
            pg.fill(111, 191, 3, v > item.flags ? 100 : v * 100 / item.flags, 6);
    }
}

void item_details(const Page& pg, std::uint16_t i) {
    const auto slot =
        static_cast<std::uint16_t>(pg.l == 7 ? state::peek_ds(pg.game, kPicked, 2) - 1 : 19 + pg.l);
    if (slot >= ci::kCells) return;
    const auto s = static_cast<std::uint8_t>(slot);
    const std::optional<render::SlotItem> item =
        render::slot_item(pg.game, static_cast<std::uint8_t>(pg.m), s);
    if (!item) return;
    paint::draw_object_picture(pg.p, item->picture, 85 + pg.L, 184);
    if (i == 16)
        firearm_data(pg, s, *item);
    else
        description(pg, s, *item);
}

void firearms(const Page& pg) {
    pg.colour(6);
    const auto m = static_cast<std::uint8_t>(pg.m);
    std::int32_t lines = 0;
    const auto line = [&](std::uint8_t s) {
        // The call returns how many lines it used, at 6 rows each, so the next weapon starts right
        // below.
        lines += render::draw_weapon_line(pg.game, pg.p, m, s, 84 + pg.L + 6 * lines);
    };
    line(ci::kPrimaryHand);
    line(ci::kSecondHand);
    // The hands have gone first; the pack is searched only while fewer than 12 lines, or 72 rows,
    // are used.
    for (std::uint8_t s = 0; s < ci::kPackCells && lines < 12; ++s) line(s);
}

// The name goes to DS:3DC7 and the weight to DS:3DD0: entries 0 and 1 of the table.
void slot20(const Page& pg) {
    GroundGame& g = pg.game;
    const std::optional<render::SlotItem> item =
        render::slot_item(g, static_cast<std::uint8_t>(pg.m), ci::kArmourCell);
    if (!item) {
        set_entry_text(g, kSlot20Labels, 0, "none");
        set_entry_text(g, kSlot20Labels, 1, "0.0 kilograms");
    } else {
        set_entry(g, kSlot20Labels, 0, item->definition);
        set_entry_written(g, kSlot20Labels, 1, kWeightText,
                          tenths(weight_of(g, *item)) + " kilograms");
        paint::draw_object_picture(pg.p, item->picture, 85 + pg.L, 184);
        const std::int32_t n = item->count, q = item->loaded, c = item->capacity;
        // Each whole count is worth 20 and the loaded share up to 20 more. Count 1, loaded 5 of 10
        // and flags 2 give 20 + 10 = 30 out of 60, so the bar takes 60 of its 120 columns. A
        // capacity of 0 is not divided by.
        const std::int32_t part = q > c ? 20 : (q >= 1 && c != 0) ? q * 20 / c : 0;
        const std::int32_t total = 20 * n + part;
        if (total != 0) {
            const std::int32_t most = 20 * (item->flags & 15) + 20;
            const std::int32_t bar =
                total > most ? 120 : static_cast<std::int16_t>(total * 120) / most;
            pg.fill(121, 185, 4, bar, 10);
        }
    }
    pg.labels(kSlot20Labels);
}

void record_bytes(const Page& pg) {
    pg.colour(10);
    const std::int32_t columns[] = {198, 220, 242};
    for (std::uint16_t k = 0; k < 3; ++k) {
        pg.at(96, columns[k]);
        paint::print_number(pg.p, pg.field(static_cast<std::uint16_t>(kBytes + k)), 0xA0);
    }
    pg.labels(kBytesLabels);
}

}  // namespace

void draw_record_item(GroundGame& game, std::uint16_t m, std::int16_t l, std::uint16_t i) {
    paint::Painter p = paint::begin(game, kDrawMode);
    const Page pg{game, p, m, l, 8 * std::int32_t{l}};
    // `i` numbers both the background item and the page; a number without a case below gets the
    // background alone.
    paint::draw_layout_item(p, "CH", i, 84 + pg.L, 184);
    switch (i) {
        case 14:
            character_sheet(pg);
            break;
        case 15:
            health(pg);
            break;
        case 16:
        case 17:
            item_details(pg, i);
            break;
        case 18:
            firearms(pg);
            break;
        case 19:
            slot20(pg);
            break;
        case 20:
            record_bytes(pg);
            break;
        default:
            break;
    }
    paint::commit(p);
}

}  // namespace ks1::inventory
