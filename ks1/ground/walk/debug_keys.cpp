/*
 * Carries out the debug keys by writing straight to the party block and the data segment. One
 * strengthens the selected member, one asks for a world and an area and restarts the game there
 * through reenter_world, and one prints the world's profile. Messages go through the ground
 * renderer, and member fields are addressed by one shared helper.
 */
#include "ks1/ground/walk/debug_keys.h"

#include <string>

#include "engine/present/prim.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/party.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/ds_words.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/police.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"

namespace ks1::debug {

namespace {

// Texts of the 1990 image.
constexpr std::uint16_t kBoostedText = 0x12BA;
constexpr std::uint16_t kWorldQuestion = 0x1216;
constexpr std::uint16_t kAreaQuestion = 0x1239;
constexpr std::uint16_t kJumpRefused = 0x1268;
constexpr std::uint16_t kJumpDone = 0x125C;

constexpr std::uint16_t kPartyWorld = 6;
constexpr std::uint16_t kPartyArea = 7;
constexpr std::uint16_t kLastWord = 0xF84;
constexpr std::uint16_t kSlots = 0xA7D;  // 5-byte active-object slot k at + 5k
constexpr std::uint32_t kBoostCredits = 900000;

using walk::ds_words::u16;

// Member records are 0x100 bytes apart from 0x102 on: field 0x28 of member 2 is at 0x102 + 0x200 +
// 0x28 = 0x32A.
std::uint16_t record(std::uint32_t member, std::uint16_t field) {
    return u16(0x102 + 0x100 * member + field);
}

void show_text_at(GroundGame& game, std::uint16_t at) {
    render::show_far_message(game, at, kDataSegment);
}

}  // namespace

// Codes 2 to 10 give 1 to 9. Code 1 also gives 0, and code 0 wraps to 255, which the range check
// in jump_to_world refuses.
std::uint8_t key_digit(std::uint8_t key) {
    return key == 11 ? 0 : static_cast<std::uint8_t>(key - 1);
}

void boost_member(GroundGame& game) {
    offices::cursor_hide(game);
    const std::uint32_t m = state::peek_ds(game, walk::kLeader, 1);
    state::party_poke_byte(game, record(m, 0x28),
                           state::party_peek_byte(game, record(m, 0x28)) | 1);
    // The credits are a 32-bit value stored low word first: 900000 is 0x000DBBA0, so 0xBBA0 goes
    // here and 0x000D into the next word.
    state::party_poke_word(game, party::kCredits, kBoostCredits & 0xFFFF);
    state::party_poke_word(game, u16(party::kCredits + 2), kBoostCredits >> 16);
    for (const std::uint16_t field : {0x2E, 0x43, 0x64})
        state::party_poke_byte(game, record(m, field), 4);
    state::party_poke_byte(game, record(m, 0x39), 8);
    // This byte grows by one with each press, while the fields around it are set to fixed values.
    state::party_poke_byte(game, record(m, 0x40),
                           state::party_peek_byte(game, record(m, 0x40)) + 1);
    state::party_poke_byte(game, record(m, 0x25), 100);
    state::party_poke_byte(game, record(m, 0x23), 100);
    // The exclusive-or makes a second press undo the first.
    state::poke_ds_byte(game, walk::kMasterKey, state::peek_ds(game, walk::kMasterKey, 1) ^ 1);
    show_text_at(game, kBoostedText);
}

void jump_to_world(GroundGame& game) {
    show_text_at(game, kWorldQuestion);
    const std::uint8_t world = key_digit(offices::wait_for_key(game));
    show_text_at(game, kAreaQuestion);
    const std::uint8_t area = key_digit(offices::wait_for_key(game));
    // Both answers are read before either is checked, and a refusal leaves the party block as it
    // was. Areas 0 to 5 and worlds 0 to 7 pass.
    if (area > 5 || world > 7) {
        show_text_at(game, kJumpRefused);
        return;
    }
    // Area and world must be stored before reenter_world, which is given no destination and starts
    // the current world.
    state::party_poke_byte(game, kPartyArea, area);
    state::party_poke_byte(game, kPartyWorld, world);
    for (std::uint32_t m = 0; m < 5; ++m) state::party_poke_byte(game, record(m, 0x26), 45);
    engine::prim::fill_rect(game.screen, 0, menu::page_of_cell(game, menu::kDrawPage), 54, 0, 113,
                            193, 0, engine::prim::kReplace);
    // The weapons held at the starport are lost: their instances are freed.
    const std::uint32_t held = state::peek_ds(game, walk::kHeldCount, 1);
    // Each held entry is 4 bytes and begins with the number of an active-object slot; 0xFF in the
    // first byte of that slot frees it.
    for (std::uint32_t i = 0; i < held; ++i) {
        const std::uint32_t k = state::peek_ds(game, u16(walk::kHeldEntries + 4 * i), 2);
        state::party_poke_byte(game, u16(kSlots + 5 * k), 0xFF);
    }
    walk::WalkCall call = walk::top_level(game);
    if (!walk::reenter_world(call)) return;
    show_text_at(game, kJumpDone);
    npc_turn::redraw(game);
    state::party_poke_word(game, kLastWord, state::party_peek_word(game, kLastWord) + 7);
    state::poke_ds_byte(game, walk::kOrdersMode, 0);
}

void world_uwp(GroundGame& game) {
    std::string text = "World UWP: XXXXXXXX";
    const std::size_t first = text.find('X');
    text[first] = static_cast<char>(state::peek_ds(game, kStarport, 1) + 'A');
    for (std::uint16_t i = 0; i < 7; ++i) {
        // Values 0 to 9 become the characters 0 to 9, and 10 upwards become letters: 10 + 0x37 =
        // 0x41, which is A.
        const std::uint32_t d = state::peek_ds(game, u16(kProfile + i), 1);
        text[first + 1 + i] = static_cast<char>(d + 0x30 <= 0x39 ? d + 0x30 : d + 0x37);
    }
    render::show_host_text(game, engine::bytes_of(text));
}

}  // namespace ks1::debug
