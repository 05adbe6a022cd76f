#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/input.h"
#include "ks1/ground/boot.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/ground_map.h"

// The kit's booted world with item definitions, five members and free instances: the game the
// item commands run on.
namespace items_test {

using ks1::GroundGame;
namespace ci = ks1::commands_items;

// Object ids of the definitions below.
enum Id : std::uint8_t {
    kPistol = 0,  // type 2, one cell
    kRifle = 1,   // type 2, two cells
    kFastDrug = 2,
    kAntiDrug = 3,
    kCombatDrug = 4,
    kSpeedHeal = 5,
    kMedkit = 6,
    kTorch = 7,  // a light
    kCharge = 8,
    kTank = 9,
    kRope = 10,     // type 8: no use rule
    kArmour = 11,   // type 3
    kScanner = 12,  // type 4
    kOddDrug = 13,  // drug kind 4
};

inline std::vector<kit::ItemDef> definitions() {
    using kit::ItemDef;
    return {
        ItemDef().name("Pistol").type(2).b38(10),
        ItemDef().name("Rifle").type(2).b38(120),
        ItemDef().name("Fast drug").type(7).b39(0),
        ItemDef().name("Anti drug").type(7).b39(1),
        ItemDef().name("Combat drug").type(7).b39(2),
        ItemDef().name("Speed heal").type(7).b39(3),
        ItemDef().name("Medkit").type(9),
        ItemDef().name("Torch").type(11),
        ItemDef().name("Charge").type(12),
        ItemDef().name("Tank").type(13),
        ItemDef().name("Rope").type(8),
        ItemDef().name("Vest").type(3),
        ItemDef().name("Scanner").type(4),
        ItemDef().name("Odd drug").type(7).b39(4),
    };
}

// The party's cell after the boot: (22, 6) in cells.
inline constexpr std::uint16_t kPartyRow = 22;
inline constexpr std::uint16_t kPartyCol = 6;
// The two-cell start mask of the world: cells 0-18.
inline constexpr std::uint32_t kMask = 0x0007FFFF;

// The boot world kept alive (members with 20 of 30 hits, oxygen 45): members 0-4 named
// "Ann".."Eve", every instance free, the member menu (6 items) and the hand menu (3 items) in
// place.
inline kit::BootWorld item_world(std::uint32_t mask = kMask) {
    kit::BootWorld w = kit::boot_world();
    w.files.put("SKYF.ITM", kit::item_file(definitions()));
    kit::keep_alive(w);
    const char* names[] = {"Ann", "Bob", "Cy", "Dee", "Eve"};
    for (unsigned m = 0; m < 5; ++m)
        for (std::size_t i = 0; names[m][i] != 0; ++i)
            w.party.member_byte(m, i, static_cast<std::uint8_t>(names[m][i]));
    for (unsigned slot = 0; slot < 256; ++slot) w.party.object(slot, {0xFF, 0, 0, 0, 0});
    w.ds.dword(ci::kStartMask, mask);
    w.ds.byte(0x427A + 32, 6).byte(0x43F1 + 32, 3);
    return w;
}

inline GroundGame booted(const kit::BootWorld& w = item_world()) {
    GroundGame game = kit::boot_game(w);
    EXPECT_TRUE(ks1::boot::game_init(game));
    ks1::state::poke_ds_byte(game, 0x6D20, 1);  // outside the starport area
    // The party's cell holds no objects.
    const auto cell = ks1::walk::cell_at(game, kPartyRow, kPartyCol);
    ks1::state::poke(game, cell.segment, cell.offset, 0, 1);
    return game;
}

inline kit::FakeHost& host(GroundGame& game) {
    return static_cast<kit::FakeHost&>(*game.host);
}

// Queues key presses by PC scan code, each followed by an idle poll so that one poll takes one
// key.
inline void keys(GroundGame& game, std::initializer_list<std::uint8_t> scans) {
    for (std::uint8_t s : scans) {
        host(game).events.push_back(engine::input::Key{static_cast<std::uint16_t>(0x100 + s)});
        host(game).events.push_back(engine::input::Idle{});
    }
}

// A new instance of object `id`, its number.
inline std::uint16_t instance(GroundGame& game, std::uint8_t id, std::uint8_t qty = 0,
                              std::uint8_t charge = 0) {
    for (std::uint16_t n = 1; n <= 256; ++n) {
        const auto at = ci::instance_place(n);
        if (ks1::state::party_peek_byte(game, at) != 0xFF) continue;
        ks1::state::party_poke_byte(game, at, id);
        ks1::state::party_poke_byte(game, at + 1, qty);
        ks1::state::party_poke_byte(game, at + 2, charge);
        return n;
    }
    ADD_FAILURE() << "no free instance";
    return 0;
}

// Puts a new instance of `id` into member m's cell s (and blocks s + 1 for a two-cell object in
// the pack); its number.
inline std::uint16_t give(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint8_t id,
                          std::uint8_t qty = 0, std::uint8_t charge = 0) {
    const std::uint16_t n = instance(game, id, qty, charge);
    ci::set_cell_word(game, m, s, n);
    if (s < 19 && ci::instance_bulk(game, n) >= 100) ci::set_cell_word(game, m, s + 1, 0xFFFF);
    return n;
}

inline std::uint16_t word(const GroundGame& game, std::uint16_t m, std::uint16_t s) {
    return static_cast<std::uint16_t>(ci::cell_word(game, m, s));
}

// Member m's 23 cell words.
inline std::vector<std::uint16_t> cells(const GroundGame& game, std::uint16_t m) {
    std::vector<std::uint16_t> out;
    for (std::uint16_t s = 0; s < 23; ++s) out.push_back(word(game, m, s));
    return out;
}

inline std::uint8_t id_of(const GroundGame& game, std::uint16_t n) {
    return static_cast<std::uint8_t>(ks1::state::party_peek_byte(game, ci::instance_place(n)));
}

// The zero-terminated bytes at the start of a segment; empty without the segment.
inline engine::Bytes segment_text(const GroundGame& game, std::uint16_t segment) {
    const auto it = game.memory.segments.find(segment);
    if (it == game.memory.segments.end()) return {};
    engine::Bytes out;
    for (std::uint8_t c : it->second) {
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}
// The message-box text last placed by the host side (segment 8F00h).
inline std::string message_text(const GroundGame& game) {
    const engine::Bytes b = segment_text(game, 0x8F00);
    return std::string(b.begin(), b.end());
}
// The question text of the menus (segment 8801h).
inline std::string question(const GroundGame& game) {
    const engine::Bytes b = segment_text(game, 0x8801);
    return std::string(b.begin(), b.end());
}

// The party block, for comparisons byte by byte.
inline engine::Bytes party(const GroundGame& game) {
    return game.memory.segments.at(0x9000);
}

}  // namespace items_test

namespace items_test {

// The text as the boot stores it: lower-case letters raised by 80h.
inline std::string raised(std::string_view text) {
    std::string out;
    for (char c : text) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c + 0x80) : c);
    return out;
}

}  // namespace items_test
