/*
 * Carries out the use, light and take commands of the ground stage on the party's item cells.
 * Using an item finds the member, the hand and, for some objects, a target, and then hands over to
 * apply_item_effect, which picks the routine for the object type; the light toggle goes there
 * directly, without menus. Questions are put into one shared segment and a menu's text pointer,
 * which is cleared after the answer. Taking an item moves an instance from the list of a map cell
 * into a member's pack. A refused use or take leaves the object where it was.
 */
#include "ks1/ground/items/commands.h"

#include <algorithm>

#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/items/item_screens.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/render/lines.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/order.h"
#include "ks1/ground/walk/sound.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/play/prompts.h"

namespace ks1::commands_items {

namespace {

constexpr std::uint16_t kTakenBits = 108;     // party block: placed objects taken, 32 bytes
constexpr std::uint16_t kFontFlags = 0x5637;  // a class byte per character; bit 1 lower case
constexpr std::size_t kTextLimit = 65534;
constexpr std::uint8_t kBreachSound = 6;
constexpr std::uint8_t kDoorTile = 236;
constexpr std::uint8_t kOpenDoorTile = 0x25;

Bytes text_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes joined(std::initializer_list<ByteView> parts) {
    Bytes out;
    for (ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void show(GroundGame& game, std::string_view text) {
    render::show_host_text(game, text_of(text));
}

// The text becomes the question of the menu whose text far pointer is at `cell`.
void set_question(GroundGame& game, std::uint16_t cell, ByteView text) {
    // Cutting at 65,534 bytes leaves room for the closing zero, the extra byte that the fresh
    // block adds. The member and hand questions share the segment, so setting one replaces the
    // text of the other.
    const std::size_t n = std::min(text.size(), kTextLimit);
    state::alloc_segment(game, kQuestionSegment, n + 1);
    state::write_bytes(game, kQuestionSegment, 0, text.first(n));
    state::poke_far_ptr(game, cell, {0, kQuestionSegment});
}

std::uint16_t ground_menu(GroundGame& game, std::uint16_t record) {
    return menu::present_menu(game, record, kDataSegment, 1, 0, menu::ground_handler());
}

Bytes cell_name(const GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const std::int16_t w = cell_word(game, m, s);
    return w > 0 ? instance_name(game, static_cast<std::uint16_t>(w)) : Bytes{};
}

std::string member_name(const GroundGame& game, std::uint16_t m) {
    return prompts::latin1_to_string(render::member_name(game, m));
}

// Shows the message, then frees the instance and empties the cell.
void consume(GroundGame& game, std::uint16_t m, std::uint16_t c, std::uint16_t w,
             std::string_view message) {
    show(game, message);
    state::party_poke_byte(game, instance_place(w), kFreeId);
    set_cell_word(game, m, c, 0);
}

void healed_gauge(GroundGame& game, std::uint16_t t) {
    item_screens::draw_member_gauge(game, t);
    render::show_top_strip(game);
}

// Drug kinds 0 and 1 set and clear condition bit 04h, kind 2 sets the upper four bits, and kind 3
// brings the hits to their maximum. The object is used up in each of these, even when kind 1 finds
// nothing to clear; only a refused healing or another kind keeps it.
void use_drug(GroundGame& game, std::uint16_t m, std::uint16_t c, std::uint16_t w, std::uint16_t t,
              std::uint8_t kind) {
    const std::uint8_t condition = member_byte(game, t, kCondition);
    switch (kind) {
        case 0:
            set_member_byte(game, t, kCondition, condition | 0x04);
            consume(game, m, c, w, "Fast drug administered.");
            return;
        case 1:
            if ((condition & 0x04) != 0) {
                set_member_byte(game, t, kCondition, condition & ~0x04);
                consume(game, m, c, w, "Fast drug effects eliminated.");
            } else {
                consume(game, m, c, w, "No effect.");
            }
            return;
        case 2:
            set_member_byte(game, t, kCondition, condition | 0xF0);
            consume(game, m, c, w, "Combat drug administered.");
            return;
        case 3: {
            const std::uint8_t hits = member_byte(game, t, kHits);
            const auto d = static_cast<std::uint8_t>(member_byte(game, t, kMaxHits) - hits);
            if (d == 0) return show(game, "No healing required.");
            if (hits == 0) return show(game, "It is too late for that skyfarer.");
            set_member_byte(game, t, kHits, static_cast<std::uint8_t>(hits + d));
            healed_gauge(game, t);
            consume(game, m, c, w, "Speed Healed.");
            return;
        }
        default:
            return;
    }
}

// The patient t is healed fully whatever the kit holds, as long as it is not empty; the skill of
// the user m only lowers the price. With maximum 40, hits 25 and skill 10 the cost is 15 - 10 = 5
// units; skill 14 or more brings it to the least price of 1, and a kit with 3 units left pays just
// 3 of the 5 and is destroyed.
void use_medical_kit(GroundGame& game, std::uint16_t m, std::uint16_t c, std::uint16_t w,
                     std::uint16_t t) {
    const std::uint16_t qty_at = static_cast<std::uint16_t>(instance_place(w) + 1);
    const std::uint8_t max = member_byte(game, t, kMaxHits);
    const std::uint8_t hits = member_byte(game, t, kHits);
    const auto d = static_cast<std::int16_t>(max - hits);
    const auto qty = static_cast<std::uint8_t>(state::party_peek_byte(game, qty_at));
    if (d == 0) return show(game, "No healing required.");
    if (qty == 0) return show(game, "Medkit all used up.");
    if (hits == 0) return show(game, "It is too late for that skyfarer.");
    set_member_byte(game, t, kHits, max);
    auto cost = static_cast<std::int16_t>(d - member_byte(game, m, kMedicalSkill));
    if (cost < 2) cost = 1;
    if (qty < cost) cost = qty;
    const auto left = static_cast<std::uint8_t>(qty - cost);
    state::party_poke_byte(game, qty_at, left);
    healed_gauge(game, t);
    show(game, "Healed.");
    if (left == 0) destroy_item(game, m, c);
}

// Byte 2 of the instance is the on state, and the party's light count moves with it by one each
// way, so both must change together.
void use_light(GroundGame& game, std::uint16_t w) {
    const std::uint16_t charge_at = static_cast<std::uint16_t>(instance_place(w) + 2);
    const std::uint32_t lights = state::party_peek_word(game, walk::kLights);
    if (state::party_peek_byte(game, charge_at) == 0) {
        show(game, "Light turned on.");
        state::party_poke_byte(game, charge_at, 1);
        state::party_poke_word(game, walk::kLights, lights + 1);
    } else {
        show(game, "Light turned off.");
        state::party_poke_byte(game, charge_at, 0);
        state::party_poke_word(game, walk::kLights, lights - 1);
    }
}

void use_breaching_charge(GroundGame& game, std::uint16_t m, std::uint16_t c, std::uint16_t w) {
    const walk::LeaderCell leader = walk::leader_cell(game);
    const state::FarPtr ahead = leader.far();
    // Refuses unless the cell ahead has tile 236 or above and the level letter is I; the charge is
    // kept then.
    if (state::peek_far(game, ahead, 1, 1) < kDoorTile ||
        state::peek_ds(game, kLevelLetter, 1) != 'I')
        return show(game,
                    "These charges are specially designed to breach closed and locked doors.");
    walk::play_digitized_sound(game, kBreachSound);
    // Shakes the view: even passes add one to the view column, odd passes take it off, so after 20
    // passes the column is back where it was.
    for (int i = 0; i < 20; ++i) {
        const std::uint32_t column = state::peek_ds(game, kViewColumn, 2);
        state::poke_ds_word(game, kViewColumn, i % 2 == 0 ? column + 1 : column - 1);
        npc_turn::redraw(game);
    }
    std::string_view message = "That door refused to yield.";
    // Only leader columns such as 3, 7 or 11 let the door open; elsewhere the charge is spent for
    // nothing. The new tile, 37, is below 236, so a second charge at the same place is refused.
    if ((leader.column & 3) == 3) {
        state::poke_far(game, ahead, 1, kOpenDoorTile, 1);
        state::poke_far(game, ahead, 0, state::peek_far(game, ahead, 0, 1) & 0xFE, 1);
        state::poke_ds_word(game, walk::kViewRebuild, 0xFFFF);
        const std::uint32_t bit = state::peek_ds(game, kDoorIndex, 1) % 32;
        message = (state::peek_ds(game, kDoorBits, 1) >> bit & 1) != 0
                      ? "Breached."
                      : "Good job. You have just blasted open an unlocked door.";
    }
    consume(game, m, c, w, message);
}

void use_oxygen_tank(GroundGame& game, std::uint16_t m, std::uint16_t c, std::uint16_t w,
                     std::uint16_t t) {
    if (member_byte(game, t, kOxygen) == kFullOxygen) return show(game, "No oxygen required.");
    set_member_byte(game, t, kOxygen, kFullOxygen);
    state::party_poke_byte(game, instance_place(w), kFreeId);
    set_cell_word(game, m, c, 0);
    render::redraw_gauges(game, true);
    show(game, "Oxygen supply replentished.");
}

}  // namespace

// Undoes the raising that the item loader applies to lower-case letters: E1h less 80h is 61h, a
// lower-case letter by the class table, and becomes 'a', while a high byte with no such letter
// behind it is kept.
std::string readable_name(const GroundGame& game, ByteView name) {
    Bytes out;
    for (std::uint8_t c : name) {
        const auto lowered = static_cast<std::uint8_t>(c - 0x80);
        const bool raised =
            c >= 0x80 &&
            (state::peek_ds(game, static_cast<std::uint16_t>(kFontFlags + lowered), 1) & 2) != 0;
        out.push_back(raised ? lowered : c);
    }
    return prompts::latin1_to_string(out);
}

// When the kBroken cell is non-zero, no menu is shown and the selected member is the answer. The
// text pointer is cleared in both cases, so it does not keep pointing at a segment that the next
// question rewrites.
std::uint16_t ask_member(GroundGame& game, ByteView text) {
    set_question(game, kMemberText, text);
    const std::uint16_t answer =
        state::peek_ds(game, kBroken, 2) != 0
            ? static_cast<std::uint16_t>(state::peek_ds(game, kSelected, 2))
            : ground_menu(game, kMemberMenu);
    state::poke_far_ptr(game, kMemberText, {});
    return answer;
}

// Returns FFFFh when a menu is cancelled or nothing usable is held, and 0 once apply_item_effect
// has run, even if that refused to act. The hand is asked for only when both hold something;
// otherwise h is the one that does.
std::uint16_t use_item(GroundGame& game) {
    const std::uint16_t m = state::peek_ds(game, kBroken, 2) != 0
                                ? static_cast<std::uint16_t>(state::peek_ds(game, kSelected, 2))
                                : ask_member(game, text_of("Who will use an item?"));
    state::poke_far_ptr(game, kMemberText, {});
    if (m == kNone) {
        render::dismiss_message(game, true);
        return kNone;
    }
    const bool primary = cell_word(game, m, kPrimaryHand) > 0;
    const bool second = cell_word(game, m, kSecondHand) > 0;
    if (!primary && !second) {
        show(game, "Nothing to use.");
        return kNone;
    }
    std::uint16_t h = second && !primary ? 1 : 0;
    const bool chosen = primary && second;
    if (chosen) {
        const Bytes question =
            joined({text_of("Primary: "), cell_name(game, m, kPrimaryHand), text_of("; Second: "),
                    cell_name(game, m, kSecondHand), text_of(". Use which?")});
        set_question(game, kHandText, question);
        h = ground_menu(game, kHandMenu);
        state::poke_far_ptr(game, kHandText, {});
        if (h == kNone) {
            render::dismiss_message(game, true);
            return kNone;
        }
    }
    const auto c = static_cast<std::uint16_t>(kPrimaryHand + h);
    const std::uint16_t k = slot_object(game, m, c);
    std::uint16_t t = kNone;
    if (k == kDrug || k == kMedicalKit || k == kOxygenTank) {
        t = ask_member(game, joined({text_of("Who will the "), cell_name(game, m, c),
                                     text_of(" be used on?")}));
    } else if (k == kLight || k == kBreachingCharge) {
        // These two act without a target, but t must still differ from FFFFh to pass the check
        // below.
        t = static_cast<std::uint16_t>(state::peek_ds(game, kSelected, 2));
    } else {
        show(game, chosen ? "You can't use that." : "Nothing to use.");
        return kNone;
    }
    if (t == kNone) {
        render::dismiss_message(game, true);
        return kNone;
    }
    apply_item_effect(game, m, h, t, k);
    return 0;
}

// h counts from cell 21 and may wrap: toggle_light passes 3 - 21 = FFEEh for pack cell 3, and
// adding 21 in 16 bits gives 3 again. The type k is taken from the caller and not checked against
// the object.
void apply_item_effect(GroundGame& game, std::uint16_t m, std::uint16_t h, std::uint16_t t,
                       std::uint16_t k) {
    const auto c = static_cast<std::uint16_t>(kPrimaryHand + h);
    const std::int16_t word = cell_word(game, m, c);
    if (word <= 0) return;
    const auto w = static_cast<std::uint16_t>(word);
    const std::uint32_t id = state::party_peek_byte(game, instance_place(w));
    const state::FarPtr def = item_definition(game, static_cast<std::uint16_t>(id));
    switch (k) {
        case kDrug:
            use_drug(game, m, c, w, t,
                     static_cast<std::uint8_t>(state::peek_far(game, def, kDefKind, 1)));
            return;
        case kMedicalKit:
            use_medical_kit(game, m, c, w, t);
            return;
        case kLight:
            use_light(game, w);
            return;
        case kBreachingCharge:
            use_breaching_charge(game, m, c, w);
            return;
        case kOxygenTank:
            use_oxygen_tank(game, m, c, w, t);
            return;
        default:
            return;
    }
}

// Takes the first light found, members in order without those at 0 hits, and cells from 0 up. The
// old state is read before the effect runs, since the effect flips the byte it comes from.
std::string toggle_light(GroundGame& game) {
    for (std::uint16_t m = 0; m < 5; ++m) {
        if (member_byte(game, m, kHits) == 0) continue;
        for (std::uint16_t s = 0; s < kCells; ++s) {
            const std::int16_t w = cell_word(game, m, s);
            if (w <= 0 || slot_object(game, m, s) != kLight) continue;
            const auto n = static_cast<std::uint16_t>(w);
            const bool was_off = state::party_peek_byte(
                                     game, static_cast<std::uint16_t>(instance_place(n) + 2)) == 0;
            const std::string name = readable_name(game, instance_name(game, n));
            apply_item_effect(game, m, static_cast<std::uint16_t>(s - kPrimaryHand), m, kLight);
            return "Light turned " + std::string(was_off ? "on" : "off") + " (" +
                   member_name(game, m) + "'s " + name + ")";
        }
    }
    return "Nobody carries a light";
}

// A map cell's first byte holds a flag in bit 0 and the index of its first object entry above it,
// and each entry names the next in byte 2. With 7 in the byte, entry 3 is taken; if that entry's
// next is 5, the byte becomes 1 + 2 * 5 = 11. An index of 0 means no objects. Only a cancelled
// member menu returns FFFFh; refusals return 0.
std::uint16_t take_item(GroundGame& game) {
    const auto row = static_cast<std::int16_t>(state::peek_ds(game, dseg::kPartyRow, 2)) >> 1;
    const auto column = static_cast<std::int16_t>(state::peek_ds(game, dseg::kPartyCol, 2)) >> 1;
    const state::FarPtr cell =
        walk::cell_at(game, static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column));
    const std::uint32_t head = state::peek_far(game, cell, 0, 1);
    if (head < 2) {
        show(game, "There is nothing to take nearby.");
        return 0;
    }
    const state::FarPtr entries = state::peek_far_ptr(game, walk::kEntryList);
    const state::FarPtr entry{
        static_cast<std::uint16_t>(entries.offset + walk::kEntryBytes * (head >> 1)),
        entries.segment};
    const auto w = static_cast<std::uint16_t>(state::peek_far(game, entry, 0, 2));
    const Bytes name = instance_name(game, w);
    const std::uint16_t m =
        ask_member(game, joined({text_of("Who will take the "), name, text_of("?")}));
    if (m == kNone) return kNone;
    if (member_byte(game, m, kHits) == 0) {
        show(game, "That person is dead.");
        return 0;
    }
    // Stowing comes before the entry is changed, so with a full pack the object stays on the
    // ground.
    if (stow_item(game, m, w) == kNone) {
        show(game, "There is no room for that item.");
        return 0;
    }
    if (const std::uint32_t b = state::peek_far(game, entry, 8, 1); b != 0) {
        // Numbers start at 1 and each has one bit: 10 sets bit 1 of byte 109, and the largest,
        // 255, falls in the last of the 32 bytes.
        const auto byte = static_cast<std::uint16_t>(kTakenBits + (b - 1) / 8);
        state::party_poke_byte(game, byte,
                               state::party_peek_byte(game, byte) | 1u << ((b - 1) % 8));
        state::poke_far(game, entry, 8, 0, 1);
    }
    state::poke_far(game, entry, 0, 0, 2);
    state::poke_far(game, cell, 0, (head & 1) + 2 * state::peek_far(game, entry, 2, 1), 1);
    render::show_host_text(game, joined({name, text_of(" taken.")}));
    return 0;
}

}  // namespace ks1::commands_items
