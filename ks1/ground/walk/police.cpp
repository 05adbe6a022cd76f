/*
 * Runs the dealings with the officials at the starport: a weapons search on the way out, then
 * arrest, bail and the return of held weapons on a later encounter. police_check asks once while
 * kGateChecked is clear and returns 1 to let the party pass or 0 when it was turned back.
 * search_for_weapons moves illegal weapons from member slots into the held list, and
 * police_encounter later offers them back through claim. kOffences, kHeldCount and the held
 * entries carry the state between these calls, and police_encounter ends by clearing kGateChecked
 * so the next check asks again.
 */
#include "ks1/ground/walk/police.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "ks1/display/money.h"
#include "ks1/display/pages.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/ground/combat/round_skill.h"
#include "ks1/ground/commands_talk.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/party.h"
#include "ks1/ground/render/lines.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/pictures.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/services.h"
#include "ks1/machine/memory_access.h"

namespace ks1::walk {

namespace {

namespace ci = commands_items;
using round::SkillTerm;

constexpr std::uint16_t kSlots = 23;
constexpr std::uint16_t kMembers = 5;
constexpr std::uint16_t kHideSlot = 22;         // the one slot whose holder may hide the weapon
constexpr std::uint16_t kWeaponClass = 2;       // item definition word +29 of the searched items
constexpr std::uint16_t kDefLaw = 43;           // item definition byte: illegal from this law level
constexpr std::uint8_t kStrictLaw = 8;          // law level from which the officials insist
constexpr std::uint16_t kCellTable = 0x00FA;    // 2 bytes a level: the party's re-entry cell
constexpr std::uint16_t kMemberCredits = 0xFC;  // member record u32
constexpr std::uint16_t kBackground = 14;       // the shop background the officials stand before
constexpr std::uint8_t kKindPicture = 0;

std::uint32_t ds_byte(const GroundGame& game, std::uint16_t at) {
    return state::peek_ds(game, at, 1);
}

// A message-box text in quotation marks.
std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

void say(GroundGame& game, std::string_view text) {
    render::show_host_text(game, engine::bytes_of(text));
}

void set_screen_kind(GroundGame& game, std::uint8_t kind) {
    // A headless run must stay headless, since mode also tells other code whether there is a
    // scene.
    if (game.mode != kModeHeadless) game.mode = kind;
}

// The message window while an official speaks, and afterwards.
void set_window(GroundGame& game, bool speaking) {
    state::poke_ds_word(game, kViewTop, 54);
    state::poke_ds_word(game, kViewLeft, 0);
    state::poke_ds_word(game, kViewHeight, speaking ? 146 : 112);
    state::poke_ds_word(game, kViewWidth, speaking ? 40 : 24);
}

void draw_official(GroundGame& game) {
    set_screen_kind(game, kKindPicture);
    render::shop_portrait(game, static_cast<std::uint16_t>(ds_byte(game, kOfficial)), kBackground);
}

void show_official(GroundGame& game) {
    render::show_back_rect(game, 68, 25, 69, 14);
}

// The command menu, the member panel and the message window as the ground screen has them.
void restore_screen(GroundGame& game) {
    menu::show_menu(game, {render::kMainMenu, kDataSegment});
    render::redraw_member_panel(game, true, true);
    set_window(game, false);
    set_screen_kind(game, render::kKindGround);
}

std::uint16_t ask(GroundGame& game, std::uint16_t menu_record) {
    return menu::present_menu(game, menu_record, kDataSegment, 1, 0, menu::ground_handler());
}

bool has_hits(const GroundGame& game, std::uint16_t m) {
    return ci::member_byte(game, m, ci::kHits) != 0;
}

std::uint32_t party_dword(const GroundGame& game, std::uint16_t at) {
    // Low word first; set_party_dword must keep the same order.
    return state::party_peek_word(game, at) |
           state::party_peek_word(game, static_cast<std::uint16_t>(at + 2)) << 16;
}

void set_party_dword(GroundGame& game, std::uint16_t at, std::uint32_t value) {
    state::party_poke_word(game, at, value & 0xFFFF);
    state::party_poke_word(game, static_cast<std::uint16_t>(at + 2), value >> 16);
}

std::uint16_t credits_place(std::uint16_t m) {
    return ci::member_field(m, kMemberCredits);
}

// A slot or entry word names an object only in 1..256; 0 is empty, FFFFh a blocked slot.
bool names_object(std::uint16_t w) {
    const auto v = static_cast<std::int16_t>(w);
    return v >= 1 && v <= kInstances;
}

// The item id of the object in member m's slot s, or nothing.
std::optional<std::uint8_t> slot_id(const GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const auto w = static_cast<std::uint16_t>(ci::cell_word(game, m, s));
    // Tested before the number is turned into an address, so empty and blocked slots yield no id.
    // The id is the first byte of the instance.
    if (!names_object(w)) return std::nullopt;
    return static_cast<std::uint8_t>(state::party_peek_byte(game, ci::instance_place(w)));
}

std::uint16_t entry_place(std::uint16_t n) {
    // Each entry is two words: the object number, then the member it was taken from. Entry 2
    // starts 8 bytes in.
    return static_cast<std::uint16_t>(kHeldEntries + 4 * n);
}

// Turns the party round where it stands, its cell kept as the level's re-entry cell.
void turn_back(GroundGame& game) {
    const auto row =
        static_cast<std::int16_t>(static_cast<std::int16_t>(state::peek_ds(game, kRow, 2)) >> 1);
    const auto col =
        static_cast<std::int16_t>(static_cast<std::int16_t>(state::peek_ds(game, kCol, 2)) >> 1);
    const auto level = static_cast<std::int8_t>(ds_byte(game, kLevel));
    const auto at = static_cast<std::uint16_t>(kCellTable + 2 * level);
    state::poke_ds_byte(game, at, static_cast<std::uint8_t>(row));
    state::poke_ds_byte(game, static_cast<std::uint16_t>(at + 1), static_cast<std::uint8_t>(col));
    set_position(game, row, col);
    const auto f = static_cast<std::uint16_t>(state::peek_ds(game, kFacing, 2));
    // Facings run from 0 to 7, and the opposite one is four away: 1 becomes 5, and 6 becomes 2.
    state::poke_ds_word(game, kFacing, f + 4 < 8 ? f + 4u : static_cast<std::uint16_t>(f - 4));
    // police_check set this before asking; clearing it makes the officials ask again at the next
    // try.
    state::poke_ds_byte(game, kGateChecked, 0);
}

std::uint16_t ask_for_search(GroundGame& game, std::uint8_t law) {
    draw_official(game);
    set_window(game, true);
    show_official(game);
    say(game, quoted("Will you submit to a search for illegal weapons?"));
    const std::uint16_t answer = ask(game, kSearchMenu);
    std::uint16_t result = 1;
    if (answer == 0) {
        search_for_weapons(game);
    } else if (answer == menu::kNone || law >= kStrictLaw) {
        say(game, quoted(answer == menu::kNone ? "You remain in the Starport area."
                                               : "Then you must remain in the Starport area."));
        turn_back(game);
        result = 0;
    } else {
        // A refusal alone stays below the count of 2 from which police_encounter considers an
        // arrest.
        state::poke_ds_byte(game, kOffences, 1);
        say(game, quoted("Then you are in violation. Police may detain you at any time."));
    }
    restore_screen(game);
    return result;
}

// The slot holding an imperial release among the members' slots: the last such slot of the
// first member (with hits) that carries one.
struct Release {
    std::uint16_t member = 0;
    std::uint16_t slot = 0;
};

// Takes the bail from the party's credits, the rest from the members with hits in slot order;
// what they cannot cover is not collected.
void pay_bail(GroundGame& game, std::uint16_t bail) {
    const std::uint32_t party = party_dword(game, party::kCredits);
    if (party >= bail) {
        set_party_dword(game, party::kCredits, party - bail);
    } else {
        // Example: with bail 250, party credits 100 and two members owning 90 and 200, the rest is
        // 150. The first pays 90, the second 60 and keeps 140. arrest caps the bail at the money
        // it counted over the same purses, so its bail is covered in full.
        std::uint32_t rest = bail - party;
        set_party_dword(game, party::kCredits, 0);
        for (std::uint16_t m = 0; m < kMembers && rest != 0; ++m) {
            if (!has_hits(game, m)) continue;
            const std::uint32_t own = party_dword(game, credits_place(m));
            const std::uint32_t taken = std::min(own, rest);
            set_party_dword(game, credits_place(m), own - taken);
            rest -= taken;
        }
    }
    if (ds_byte(game, kHeldCount) != 0) {
        // Zeroing the count gives up the held weapons, so the claim that police_encounter tries
        // next is skipped. Using a release instead leaves the count alone, and the weapons can
        // still be claimed.
        state::poke_ds_byte(game, kHeldCount, 0);
        say(game, quoted("Bail paid. Your illegal weapons will not be returned to you."));
    } else {
        say(game, quoted("Bail paid. Please try to be better in the future."));
    }
    state::wait_ticks(game, 40);
}

void arrest(GroundGame& game) {
    std::uint64_t money = 0;
    std::optional<Release> release;
    for (std::uint16_t m = 0; m < kMembers; ++m) {
        if (!has_hits(game, m)) continue;
        money += party_dword(game, credits_place(m));
        // Comes after the sum so that members behind the release holder still add their credits.
        // The 64-bit total cannot overflow from these 32-bit amounts.
        if (release) continue;
        for (std::uint16_t s = 0; s < kSlots; ++s)
            if (slot_id(game, m, s) == kReleaseId) release = Release{m, s};
    }
    money += party_dword(game, party::kCredits);
    // Law level 8 gives a cap of 10000 and level 9 gives 14000. The result fits 16 bits for levels
    // 6 to 21. A party with less money than the cap has its bail set to all it owns.
    const auto cap = static_cast<std::uint16_t>(ds_byte(game, kWorldLaw) * 4000u - 22000u);
    const auto bail = static_cast<std::uint16_t>(std::min<std::uint64_t>(money, cap));

    offices::cursor_hide(game);
    render::dismiss_message(game, true);
    draw_official(game);
    set_window(game, true);
    const std::string amount = money::format_u16(game, bail) + ".\"";
    bool pay = true;
    if (release) {
        const std::string text =
            "\"Due to crimes committed on this world, you have been arrested. You may use an "
            "imperial release, or pay your bail. Bail is set at " +
            amount;
        commands_talk::show_reply_box(game, engine::bytes_of(text));
        // Any choice uses up the release and spares the bail; escaping the menu means paying.
        if (ask(game, kReleaseMenu) != menu::kNone) {
            ci::destroy_item(game, release->member, release->slot);
            pay = false;
        }
    } else {
        const std::string text =
            "\"Due to crimes committed on this world, you have been arrested. Manditory bail is "
            "set at " +
            amount;
        commands_talk::show_reply_box(game, engine::bytes_of(text));
        state::wait_ticks(game, 50);
    }
    if (pay) pay_bail(game, bail);
    // Either way of settling wipes the record.
    state::poke_ds_byte(game, kOffences, 0);
    restore_screen(game);
}

// Gives each held weapon back to its member while there is room. An entry stays held when its
// member has no room, has no hits (nobody to hand it to) or is not a party member.
void claim(GroundGame& game) {
    offices::cursor_hide(game);
    render::dismiss_message(game, true);
    draw_official(game);
    set_window(game, true);
    show_official(game);
    say(game, "Do you wish to claim your weapons?");
    if (ask(game, kClaimMenu) == 0) {
        const auto count = static_cast<std::uint16_t>(
            std::min<std::uint32_t>(ds_byte(game, kHeldCount), kHeldLimit));
        bool all = true;
        for (std::uint16_t n = 0; n < count; ++n) {
            const auto object = static_cast<std::uint16_t>(state::peek_ds(game, entry_place(n), 2));
            // An entry of 0 was already returned by an earlier claim.
            if (object == 0) continue;
            const auto m = static_cast<std::uint16_t>(state::peek_ds(game, entry_place(n) + 2, 2));
            // The order of the tests matters: the member index is checked before it is used to
            // read hits, and stow_item comes last because it already places the object.
            if (!names_object(object) || m >= kMembers || !has_hits(game, m) ||
                ci::stow_item(game, m, object) == ci::kNone) {
                all = false;
                continue;
            }
            // Returned entries are zeroed and not closed up. If entry 1 of three cannot be
            // returned, entries 0 and 2 become 0 and the count stays 3, so the next claim still
            // reaches entry 1. The count drops to 0 once all are back.
            state::poke_ds_word(game, entry_place(n), 0);
        }
        if (all) {
            state::poke_ds_byte(game, kHeldCount, 0);
            say(game, quoted("All of your weapons have been returned."));
        } else {
            say(game, quoted("Some weapons remain confiscated as your hands are full."));
        }
    } else {
        say(game, quoted("We will continue to hold them for you."));
    }
    restore_screen(game);
    offices::cursor_show(game);
}

// The leader's name, its bytes as they are (the message box takes them back as bytes).
std::string leader_name(const GroundGame& game) {
    const Bytes name =
        render::member_name(game, static_cast<std::uint16_t>(ds_byte(game, kLeader)));
    return {name.begin(), name.end()};
}

}  // namespace

std::uint16_t police_check(GroundGame& game) {
    std::uint16_t result = 1;
    if (ds_byte(game, kGateChecked) == 0) {
        offices::cursor_hide(game);
        render::dismiss_message(game, true);
        // Set before the question because turn_back clears it; setting it afterwards would undo
        // that, and the party would not be asked again.
        state::poke_ds_byte(game, kGateChecked, 1);
        const auto law = static_cast<std::uint8_t>(ds_byte(game, kWorldLaw));
        // Law level 0 asks nothing and lets the party pass.
        if (law != 0) result = ask_for_search(game, law);
        offices::cursor_show(game);
    }
    state::clear_key_byte_for_wait(game);
    return result;
}

void search_for_weapons(GroundGame& game) {
    const auto law = static_cast<std::uint8_t>(ds_byte(game, kWorldLaw));
    bool taken = false;
    for (std::uint16_t m = 0; m < kMembers; ++m) {
        for (std::uint16_t s = 0; s < kSlots; ++s) {
            const std::optional<std::uint8_t> id = slot_id(game, m, s);
            if (!id) continue;
            const state::FarPtr def = ci::item_definition(game, *id);
            // Read again for each slot, since it grows with each weapon taken and is also the
            // index of the next free entry.
            const auto n = static_cast<std::uint16_t>(ds_byte(game, kHeldCount));
            // At law level 6 a weapon illegal from level 5 or 6 is taken and one illegal from 7 is
            // not. Once the list is full, further weapons stay with their holders.
            if (state::peek_far(game, def, kDefType, 2) != kWeaponClass ||
                state::peek_far(game, def, kDefLaw, 1) > law || n >= kHeldLimit)
                continue;
            if (s == kHideSlot) {
                const bool two_slot =
                    state::peek_far(game, def, ci::kDefBulk, 1) >= ci::kTwoCellBulk;
                // The constants are negative 16-bit values: -1 from law level 8 up and -3 for a
                // weapon of two-cell bulk, so both make hiding harder. On success the weapon
                // stays; this is the last slot, so the break skips no others.
                const SkillTerm terms[] = {
                    {SkillTerm::kSkill, 59, 1},
                    {SkillTerm::kSkill, 35, 1},
                    {SkillTerm::kAttribute, 3, 5},
                    {SkillTerm::kConstant,
                     law >= kStrictLaw ? std::uint16_t{0xFFFF} : std::uint16_t{0}, 1},
                    {SkillTerm::kConstant, two_slot ? std::uint16_t{0xFFFD} : std::uint16_t{0}, 1},
                };
                if (round::skill_check(game, m, 5, terms)) break;
            }
            // The object number is saved before the slot is cleared. The instance itself stays in
            // its table, which lets claim hand back the same object.
            state::poke_ds_word(game, entry_place(n), ci::cell_word(game, m, s));
            state::poke_ds_word(game, static_cast<std::uint16_t>(entry_place(n) + 2), m);
            state::poke_ds_byte(game, kHeldCount, n + 1u);
            ci::clear_item_slot(game, m, s);
            taken = true;
        }
    }
    say(game, quoted(taken ? "Illegal weapons confiscated. You may claim them upon return to the "
                             "starport."
                           : "No illegal weapons found. Thank you for your time."));
}

void police_encounter(GroundGame& game) {
    bool passed = false;
    if (ds_byte(game, kGateChecked) != 0 && ds_byte(game, kOffences) >= 2) {
        const state::FarPtr world = state::peek_far_ptr(game, kWorldRecord);
        // This law level comes from the world record, not from the kWorldLaw cell used for the
        // search and the bail.
        const std::uint32_t law = state::peek(
            game, world.segment, static_cast<std::uint16_t>(world.offset + kWorldRecordLaw), 1);
        if (law >= kStrictLaw) {
            const SkillTerm terms[] = {
                {SkillTerm::kSkill, 59, 1}, {SkillTerm::kSkill, 61, 1}, {SkillTerm::kSkill, 64, 1}};
            passed = round::skill_check(game, static_cast<std::uint16_t>(ds_byte(game, kLeader)), 7,
                                        terms);
            // Talking past the guard leaves kOffences as it was, so a later encounter tests the
            // leader again.
            if (!passed) arrest(game);
        }
    }
    // Has to follow the arrest, because paying bail there may have emptied the held list.
    if (ds_byte(game, kGateChecked) != 0 && ds_byte(game, kHeldCount) != 0) claim(game);
    state::poke_ds_byte(game, kGateChecked, 0);
    if (passed) {
        // Kept until after the claim, whose own windows and messages would otherwise replace the
        // leader's line.
        state::wait_ticks(game, 18);
        say(game,
            leader_name(game) + " says, " + quoted("I told you I could get us past that guard."));
    }
}

}  // namespace ks1::walk
