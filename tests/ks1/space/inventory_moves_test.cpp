#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "ks1/space/crew_inventory.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_host.h"
#include "tests/kit/crew_items.h"
#include "tests/kit/ground.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/scripted_pointer.h"

namespace space_inventory_moves_test {

namespace {

using namespace ks1;
using host::RoutineResult;
using state::space_peek_byte;
using state::space_peek_word;
using state::space_poke_byte;
using state::space_poke_dword;
using state::space_poke_word;

constexpr std::uint8_t kEnter = 0x1C, kEsc = 0x01, kDown = 0x50;

// 1 a one-slot gadget, 2 a two-slot crate (picture 100), 3 a suit (category 4), 4 a helmet
// (category 3), 5 a rifle (a weapon).
const std::vector<kit::ItemDefinition> kItems = {
    {},
    {"Gadget", 1, 1, 4, 0, 0},
    {"Crate", 1, 9, 100, 0, 0},
    {"Suit", 4, 5, 13, 0, 0},
    {"Helmet", 3, 2, 7, 0, 0},
    {"Rifle", 2, 6, 5, 0x80, 6},
};

// Instances: n for n = 1..40 of definition (n - 1) / 8 + 1, so 1..8 gadgets, 9..16 crates,
// 17..24 suits, 25..32 helmets, 33..40 rifles.
constexpr std::uint16_t kGadget = 1, kCrate = 9, kSuit = 17, kHelmet = 25, kRifle = 33;

using Slots = std::array<std::uint16_t, 23>;

class Moves : public ::testing::Test {
protected:
    void SetUp() override {
        f = kit::space_fixture();
        kit::use_crew_items(g(), kItems);
        kit::PartyBlockBuilder block;
        for (unsigned n = 1; n <= 40; ++n)
            block.instance(n, static_cast<std::uint8_t>((n - 1) / 8 + 1));
        g().party = block.block();
        auto p = std::make_unique<space_view_test::ScriptedPointer>();
        pointer = p.get();
        g().pointer = std::move(p);
        space_poke_dword(g(), 0x2004, 0xFFFFFFFF);
        space_poke_byte(g(), 0x2020, 0xA0);
        space_poke_byte(g(), 0x2021, 0xA1);
    }
    SpaceGame& g() { return f->game; }

    RoutineResult run(std::string_view name, std::vector<std::int32_t> words) {
        StationHost h(engine::Bytes(0x10000, 0), g(), 0xFEFE, 0);
        return h.call_routine(name, words);
    }
    void set(unsigned m, const Slots& slots) {
        for (std::uint16_t s = 0; s < 23; ++s)
            state::set_slot_word(g(), static_cast<std::uint16_t>(m), s, slots[s]);
    }
    Slots slots(unsigned m) const {
        Slots out{};
        for (std::uint16_t s = 0; s < 23; ++s)
            out[s] = state::slot_word(f->game, static_cast<std::uint16_t>(m), s);
        return out;
    }
    // Keys at the next mouse ticks, one a tick.
    void keys(std::vector<std::uint8_t> scans) {
        for (std::size_t i = 0; i < scans.size(); ++i) {
            const std::uint8_t k = scans[i];
            pointer->at[static_cast<std::uint32_t>(pointer->ticks + 1 + 2 * i)] =
                [k](SpaceGame& game) { space_poke_byte(game, state::kSpaceKeyByte, k); };
        }
    }
    std::vector<std::array<std::int16_t, 5>> listed() const {
        std::vector<std::array<std::int16_t, 5>> out;
        const auto n = static_cast<std::int16_t>(space_peek_word(f->game, state::kListCount));
        for (std::int16_t j = 0; j < n; ++j) {
            std::array<std::int16_t, 5> e{};
            e[0] = static_cast<std::int16_t>(
                space_peek_word(f->game, static_cast<std::uint16_t>(state::kListSlots + 2 * j)));
            for (int i = 0; i < 4; ++i)
                e[static_cast<std::size_t>(i + 1)] = static_cast<std::int16_t>(space_peek_word(
                    f->game, static_cast<std::uint16_t>(state::kListBoxes + 8 * j + 2 * i)));
            out.push_back(e);
        }
        return out;
    }

    std::unique_ptr<kit::SpaceFixture> f;
    space_view_test::ScriptedPointer* pointer = nullptr;
};

// A full pack: gadgets everywhere but where `free` says.
Slots full_pack(std::initializer_list<unsigned> free = {}) {
    Slots s{};
    for (unsigned i = 0; i < 19; ++i) s[i] = static_cast<std::uint16_t>(kGadget + i % 8);
    for (const unsigned i : free) s[i] = 0;
    return s;
}

std::array<std::int16_t, 5> box(unsigned s, std::int16_t width) {
    const auto [row, column] = kit::slot_place(s);
    return {static_cast<std::int16_t>(s), static_cast<std::int16_t>(row - 1),
            static_cast<std::int16_t>(column), 17, width};
}

TEST_F(Moves, SlotListsByWhatMoves) {
    // Slots 0..1 a crate, 2 a gadget, 3 empty, 4..18 gadgets but for 10 (the marker alone) and
    // 11 (0x8001).
    Slots s = full_pack({3});
    s[0] = kCrate;
    s[1] = 0xFFFF;
    s[2] = kGadget;
    s[10] = 0xFFFF;
    s[11] = 0x8001;
    set(0, s);

    // Selecting lists every item: the crate 48 wide, the gadget 24; the start is box 0.
    space_poke_word(g(), state::kChosenSlot, 0);
    state::list_inventory_boxes(g(), 0, false);
    auto got = listed();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], box(0, 48));
    EXPECT_EQ(got[1], box(2, 24));
    EXPECT_EQ(got[2], box(4, 24));
    EXPECT_EQ(got.size(), 2u + 13u);  // slots 4..18 without 10 and 11
    EXPECT_EQ(space_peek_word(g(), state::kListStart), 0);

    // Moving the gadget of slot 2: the crate's two slots and the markers are skipped, the
    // chooser starts on the gadget's own box.
    space_poke_word(g(), state::kChosenSlot, 3);
    state::list_inventory_boxes(g(), 0, true);
    got = listed();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], box(2, 24));
    EXPECT_EQ(got[1], box(3, 24));
    EXPECT_EQ(got.size(), 17u - 2u);  // 2..18 without 10 and 11
    EXPECT_EQ(space_peek_word(g(), state::kListStart), 0);

    // Moving the crate: places whose mask bit is set that hold a crate, or are empty with an
    // empty slot after them.
    Slots t{};
    t[0] = kCrate;
    t[1] = 0xFFFF;
    t[3] = kCrate + 1;
    t[4] = 0xFFFF;
    t[7] = kGadget;
    t[9] = kGadget;  // slot 8 is empty but 9 is not
    set(0, t);
    space_poke_dword(g(), state::kTwoSlotMask, 0x7FFFF & ~(1u << 12) & ~(1u << 18));
    space_poke_word(g(), state::kChosenSlot, 4);
    state::list_inventory_boxes(g(), 0, true);
    std::vector<std::int16_t> at;
    for (const auto& e : listed()) at.push_back(e[0]);
    EXPECT_EQ(at, (std::vector<std::int16_t>{0, 3, 5, 10, 11, 13, 14, 15, 16, 17}));
    EXPECT_EQ(space_peek_word(g(), state::kListStart), 1);
    EXPECT_EQ(listed()[1], box(3, 48));
    EXPECT_EQ(listed()[2], box(5, 24));
}

TEST_F(Moves, FreeSlotsAndTwoSlotPlaces) {
    Slots s = full_pack({2, 5, 6, 9});
    set(1, s);
    struct Case {
        std::int16_t picture;
        std::uint16_t c;
        bool prefer;
        std::uint32_t mask;
        std::uint16_t want;
    };
    const Case cases[] = {
        {4, 9, true, 0xFFFFFFFF, 9},
        {4, 3, true, 0xFFFFFFFF, 2},  // c taken: first free
        {4, 9, false, 0xFFFFFFFF, 2},
        {100, 9, true, 0xFFFFFFFF, 5},
        {100, 5, true, 0xFFFFFFDF, 0xFFFF},  // bit 5 clear: no place for two slots
        {-1, 9, true, 0, 9},                 // a negative picture is a one-slot item
    };
    for (const Case& c : cases) {
        space_poke_dword(g(), state::kTwoSlotMask, c.mask);
        EXPECT_EQ(state::find_free_slot(g(), c.picture, 1, c.c, c.prefer), c.want)
            << c.picture << " " << c.c;
    }
    set(1, full_pack());
    EXPECT_EQ(state::find_free_slot(g(), 4, 1, 0, false), 0xFFFF);
    // fits: s of 32 or more never; a crate at s; an empty s with an empty s + 1.
    Slots t{};
    t[0] = kCrate;
    t[1] = 0xFFFF;
    t[4] = kGadget;
    set(1, t);
    space_poke_dword(g(), state::kTwoSlotMask, 0xFFFFFFFF);
    EXPECT_TRUE(state::fits_two_slot_item(g(), 1, 0));
    EXPECT_FALSE(state::fits_two_slot_item(g(), 1, 1));
    EXPECT_FALSE(state::fits_two_slot_item(g(), 1, 3));
    EXPECT_TRUE(state::fits_two_slot_item(g(), 1, 5));
    EXPECT_FALSE(state::fits_two_slot_item(g(), 1, 32));
}

TEST_F(Moves, SelectChooseAgainAndSwap) {
    Slots s{};
    s[0] = kCrate;
    s[1] = 0xFFFF;
    s[2] = kGadget;
    s[5] = kGadget + 1;
    set(0, s);

    // A fresh choice: Down, Enter picks the second listed item, slot 2.
    keys({kDown, kEnter});
    EXPECT_EQ(run("select_inventory_slot", {0, 1}), RoutineResult::ok());
    EXPECT_EQ(space_peek_word(g(), state::kChosenSlot), 3);
    EXPECT_EQ(space_peek_byte(g(), 0x1E80), 0xA0);

    // The selected slot chosen again (the chooser starts on it): unselected, action 1.
    keys({kEnter});
    EXPECT_EQ(run("select_inventory_slot", {0, 0}), RoutineResult::ok());
    EXPECT_EQ(space_peek_word(g(), state::kChosenSlot), 0);
    EXPECT_EQ(space_peek_byte(g(), 0x1E80), 0xA1);
    EXPECT_EQ(slots(0), s);

    // A cancelled first choice leaves nothing selected.
    keys({kEsc});
    EXPECT_EQ(run("select_inventory_slot", {0, 0}), RoutineResult::ok());
    EXPECT_EQ(space_peek_word(g(), state::kChosenSlot), 0);

    // Moving the gadget of slot 2 onto slot 3 (one Down from its own box) swaps the words.
    space_poke_word(g(), state::kChosenSlot, 3);
    keys({kDown, kEnter});
    EXPECT_EQ(run("select_inventory_slot", {0, 0}), RoutineResult::ok());
    Slots want = s;
    want[2] = 0;
    want[3] = kGadget;
    EXPECT_EQ(slots(0), want);
    EXPECT_EQ(space_peek_word(g(), state::kChosenSlot), 0);

    // A crate swapped onto slots 6..7 takes both words with it.
    set(0, s);
    space_poke_word(g(), state::kChosenSlot, 1);
    EXPECT_EQ(run("can_swap_inventory_slots", {0, 6}).ax, 1);
    EXPECT_EQ(run("can_swap_inventory_slots", {0, 5}).ax, 0);
    EXPECT_EQ(run("swap_inventory_slots", {0, 6}), RoutineResult::ok());
    want = s;
    want[0] = 0;
    want[1] = 0;
    want[6] = kCrate;
    want[7] = 0xFFFF;
    EXPECT_EQ(slots(0), want);
    // A gadget may swap with any one-slot item or nothing, never with a crate.
    set(0, s);
    space_poke_word(g(), state::kChosenSlot, 3);
    EXPECT_EQ(run("can_swap_inventory_slots", {0, 0}).ax, 0);
    EXPECT_EQ(run("can_swap_inventory_slots", {0, 1}).ax, 1);
    EXPECT_EQ(run("can_swap_inventory_slots", {0, 5}).ax, 1);
    EXPECT_EQ(run("can_swap_inventory_slots", {0, 9}).ax, 1);
}

TEST_F(Moves, TransferPrefersTheSameSlotAndNeedsRoom) {
    struct Case {
        const char* what;
        Slots from, to;
        std::uint16_t selected;  // slot + 1
        Slots from_after, to_after;
    };
    Slots a{}, b{};
    a[4] = kGadget;
    Slots a4_gone{};
    Slots b4{};
    b4[4] = kGadget;
    Slots b_taken{};
    b_taken[4] = kRifle;
    Slots b_taken_after = b_taken;
    b_taken_after[0] = kGadget;
    Slots crate{};
    crate[6] = kCrate;
    crate[7] = 0xFFFF;
    const Case cases[] = {
        {"own slot free", a, b, 5, a4_gone, b4},
        {"own slot taken", a, b_taken, 5, a4_gone, b_taken_after},
        {"full pack", a, full_pack(), 5, a, full_pack()},
        {"crate", crate, b, 7, Slots{}, crate},
    };
    for (const Case& c : cases) {
        set(0, c.from);
        set(3, c.to);
        space_poke_word(g(), state::kChosenSlot, c.selected);
        EXPECT_EQ(run("transfer_selected_item", {0, 3}), RoutineResult::ok());
        EXPECT_EQ(slots(0), c.from_after) << c.what;
        EXPECT_EQ(slots(3), c.to_after) << c.what;
        EXPECT_EQ(space_peek_word(g(), state::kChosenSlot), 0) << c.what;
    }
}

TEST_F(Moves, WithoutASelectionNothingMoves) {
    // Slot -1 would be the word at 460 + 256 m inside the member's record.
    state::set_party_byte(g(), 460 + 256, kGadget);
    Slots s{};
    s[0] = kGadget + 1;
    set(1, s);
    const engine::Bytes party = g().party;
    space_poke_word(g(), state::kChosenSlot, 0);
    EXPECT_EQ(run("transfer_selected_item", {1, 2}), RoutineResult::ok());
    EXPECT_EQ(run("swap_inventory_slots", {1, 3}), RoutineResult::ok());
    EXPECT_EQ(g().party, party);
    EXPECT_EQ(space_peek_word(g(), state::kChosenSlot), 0);
}

TEST_F(Moves, EquipAndUnequip) {
    // A suit goes to slot 19 without a hand choice; the worn one is stowed first.
    Slots s = full_pack({3, 8});
    s[5] = kSuit;
    s[19] = kSuit + 1;
    set(0, s);
    state::set_party_byte(g(), 295, 1);  // member 0 is in the top panel
    space_poke_word(g(), state::kChosenSlot, 6);
    const std::uint32_t copies = g().page_copies;
    EXPECT_EQ(run("equip_inventory_item", {0, 5, 0}), RoutineResult::ok());
    Slots want = s;
    want[3] = kSuit + 1;
    want[5] = 0;
    want[19] = kSuit;
    EXPECT_EQ(slots(0), want);
    EXPECT_EQ(g().page_copies, copies + 1);  // the top panel on both pages
    EXPECT_EQ(space_peek_word(g(), state::kChosenSlot), 0);
    EXPECT_EQ(space_peek_byte(g(), 0x1E80), 0xA1);

    // With a full pack the worn suit has nowhere to go: nothing moves.
    s = full_pack();
    s[5] = kSuit;
    s[19] = kSuit + 1;
    set(0, s);
    EXPECT_EQ(run("equip_inventory_item", {0, 5, 0}), RoutineResult::ok());
    EXPECT_EQ(slots(0), s);

    // A helmet goes to slot 20; chosen from the list (Down, Enter: the second item).
    s = Slots{};
    s[1] = kGadget;
    s[2] = kHelmet;
    set(0, s);
    keys({kDown, kEnter});
    EXPECT_EQ(run("equip_inventory_item", {0, 0xFFFF, -1}), RoutineResult::ok());
    want = s;
    want[2] = 0;
    want[20] = kHelmet;
    EXPECT_EQ(slots(0), want);

    // A rifle asks for a hand: Down, Enter is hand slot 22.
    s = Slots{};
    s[0] = kRifle;
    set(0, s);
    keys({kEnter, kDown, kEnter});
    EXPECT_EQ(run("equip_inventory_item", {0, 0xFFFF, -1}), RoutineResult::ok());
    want = Slots{};
    want[22] = kRifle;
    EXPECT_EQ(slots(0), want);
    // Cancelling the hand leaves it in the pack.
    set(0, s);
    keys({kEnter, kEsc});
    EXPECT_EQ(run("equip_inventory_item", {0, 0xFFFF, -1}), RoutineResult::ok());
    EXPECT_EQ(slots(0), s);
    // A crate put in a hand leaves both of its pack slots empty.
    s = Slots{};
    s[4] = kCrate;
    s[5] = 0xFFFF;
    set(0, s);
    EXPECT_EQ(run("equip_inventory_item", {0, 4, 1}), RoutineResult::ok());
    want = Slots{};
    want[22] = kCrate;
    EXPECT_EQ(slots(0), want);

    // A hand past slot 22, or a worn box past 3, would reach the next records: nothing moves.
    s = Slots{};
    s[0] = kRifle;
    set(0, s);
    const engine::Bytes party = g().party;
    EXPECT_EQ(run("equip_inventory_item", {0, 0, 2}), RoutineResult::ok());
    EXPECT_EQ(run("unequip_inventory_item", {0, 4}), RoutineResult::ok());
    EXPECT_EQ(run("unequip_inventory_item", {0, 7}), RoutineResult::ok());
    EXPECT_EQ(g().party, party);

    // Taking the hand item off into a full pack changes nothing; with room it goes to the
    // first free slot.
    s = full_pack();
    s[21] = kRifle;
    set(0, s);
    EXPECT_EQ(run("unequip_inventory_item", {0, 2}), RoutineResult::ok());
    EXPECT_EQ(slots(0), s);
    s = full_pack({7});
    s[21] = kRifle;
    set(0, s);
    EXPECT_EQ(run("unequip_inventory_item", {0, 2}), RoutineResult::ok());
    want = full_pack();
    want[7] = kRifle;
    EXPECT_EQ(slots(0), want);
    // A hand taken off redraws the hand's action line (its box in colour 10).
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, state::space_draw_page(g()), 94, 186), 10);
    // The worn suit chosen from the four boxes (Enter on box 0).
    s = Slots{};
    s[19] = kSuit;
    s[0] = kGadget;
    set(0, s);
    keys({kEnter});
    EXPECT_EQ(run("unequip_inventory_item", {0, -1}), RoutineResult::ok());
    want = Slots{};
    want[0] = kGadget;
    want[1] = kSuit;
    EXPECT_EQ(slots(0), want);
}

}  // namespace

}  // namespace space_inventory_moves_test
