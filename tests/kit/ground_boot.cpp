/*
 * Prepares everything a ground game needs to start in a test: a data-segment image, a party block
 * and a set of in-memory files, gathered in one BootWorld. boot_world gives the base and npc_world
 * adds step tables and an open map with characters to it; further helpers adjust the world.
 * boot_game then makes the game from it, so adjustments have to come first, while
 * at_quiet_loop_top works on the game that results.
 */
#include "tests/kit/ground_boot.h"

#include <memory>

#include "engine/io/clock.h"
#include "ks1/ground/anchors.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/world.h"
#include "tests/kit/world_file.h"

namespace kit {

engine::world::LevelRecord boot_level() {
    engine::world::LevelRecord level = sample_level();
    level.value28 = 0x0A0A0A0A;  // no level pictures
    level.value32 = 22;
    level.value34 = 6;
    return level;
}

// `rows` and `cols` matter only when `level0` is empty, because a given level brings its own
// header. Entry 0 is always the outdoor map built here and replaces an entry 0 in `others`.
Bytes boot_wdat(std::uint8_t rows, std::uint8_t cols, const Bytes& level0,
                const std::vector<engine::world::ObjectRecord>& npcs,
                const std::map<std::size_t, Bytes>& others,
                const engine::world::LevelRecord& level) {
    OutdoorPlan plan;
    plan.level = level;
    plan.words[0] = static_cast<std::uint16_t>(engine::world::kFirstArea);
    const auto header = area_header(rows, cols, "T1");
    plan.areas.push_back(level0.empty() ? area_bytes(header, map_words(header, 0x0101)) : level0);
    plan.objects = npcs;
    std::map<std::size_t, Bytes> entries = others;
    entries[0] = outdoor_entry(plan);
    return world_file(entries, 31);
}

// A little-endian count, then 46-byte records that start with the item's name and are zero
// otherwise. Three items make 2 + 3 * 46 = 140 bytes.
Bytes item_file(std::uint16_t n) {
    Bytes out{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
    for (std::uint16_t i = 0; i < n; ++i) {
        Bytes record(46, 0);
        const std::string name = "item" + std::to_string(i);
        std::copy(name.begin(), name.end(), record.begin());
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

Bytes item_file(const std::vector<ItemDef>& defs) {
    const auto n = static_cast<std::uint16_t>(defs.size());
    Bytes out{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
    for (const ItemDef& d : defs) out.insert(out.end(), d.bytes().begin(), d.bytes().end());
    return out;
}

// Writes six-byte entries (far pointer to the name, then a word of 1) and packs the zero-ended
// names one behind the other. For "S0.VMF" and "S1.VMF" the second entry lies 6 bytes and the
// second name 7 bytes after the first. The sound files themselves are left to the caller.
void set_sound_table(BootWorld& world, const std::vector<std::string>& names) {
    world.sounds = names;
    auto at = kBootSoundNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto entry = static_cast<std::uint16_t>(kBootSoundTable + 6 * i);
        world.ds.far_ptr(entry, at, 0x3062).word(static_cast<std::uint16_t>(entry + 4), 1);
        Bytes text(names[i].begin(), names[i].end());
        text.push_back(0);
        world.ds.bytes(at, text);
        at = static_cast<std::uint16_t>(at + names[i].size() + 1);
    }
    // The zero word ends the table. Without it, a table shorter than the one set before would run
    // on into the old entries.
    world.ds.word(static_cast<std::uint16_t>(kBootSoundTable + 6 * names.size() + 4), 0);
    world.ds.far_ptr(0x4B12, kBootSoundTable, 0x3062);
}

BootWorld boot_world() {
    BootWorld w;
    w.art = ground_art(w.ds);
    w.art.install(w.files);
    // The character classes: lower-case letters carry bit 1.
    for (unsigned c = 'a'; c <= 'z'; ++c) w.ds.byte(static_cast<std::uint16_t>(0x5637 + c), 2);
    for (std::uint16_t n = 0; n < 16; ++n)
        w.ds.byte(static_cast<std::uint16_t>(0x0110 + n), static_cast<std::uint8_t>(0xC0 + n));
    w.ds.bytes(0x1651, Bytes{1, 2, 0, 0, 0, 0, 3});
    w.ds.bytes(0x1659, Bytes{'a', 'b', 'c', 'x', 'y', 'z'});
    const std::string arrival = "You have arrived.";
    w.ds.bytes(kBootArrival, Bytes(arrival.begin(), arrival.end()));
    w.ds.far_ptr(0x00B8, kBootArrival, 0x3062);
    // boot_game takes the data segment from `w.ds`, not from this file.
    w.files.put("T.DAT", Bytes{'T'});
    w.files.put("W.DAT", boot_wdat());
    w.files.put("SKYF.ITM", item_file(3));
    w.files.put("SKYF.DAT", dictionary_file({"alpha", "be", "gamma"}, "tail"));
    // The intro's five messages.
    w.files.put("SKYF.MSG", message_file({{0}, {1}, {2}, {0, 1}, {1, 2}}));
    w.files.put("START.PIC", pic_file(pattern_sheet(40, 30, 7)));
    set_sound_table(w, {"S0.VMF", "S1.VMF"});
    w.files.put("S0.VMF", Bytes(200, 0x11));
    w.files.put("S1.VMF", Bytes(130, 0x22));
    return w;
}

namespace {

// The steps go round the compass one eighth at a time. The key row of a facing follows from its
// step (a, b) as 4 * (a + 1) + (b + 1): facing 3 steps (1, 1) and has row 10.
constexpr std::array<std::array<std::int8_t, 2>, 8> kFacingSteps = {
    {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}}};
// The movement-key row of each facing.
constexpr std::array<std::uint8_t, 8> kFacingRows = {1, 2, 6, 10, 9, 8, 4, 0};

}  // namespace

// Only the low three bits count, so facing 9 is facing 1 and the lookup stays in range.
std::array<std::int8_t, 2> facing_step(std::uint8_t f) {
    return kFacingSteps.at(f & 7);
}

// Fills three tables that must agree: key row to step and facing at 0x0095, facing to key row at
// 0x00D8, facing to step at 0x02F5. Facing 2 puts 0, 1, 2 at 0x00A7, 6 at 0x00DA and 0, 1 at
// 0x02F9. A step of -1 is stored as 0xFF.
void put_step_tables(DsImage& ds) {
    for (std::uint8_t f = 0; f < 8; ++f) {
        const auto row = static_cast<std::uint16_t>(0x0095 + 3 * kFacingRows[f]);
        ds.byte(row, static_cast<std::uint8_t>(kFacingSteps[f][0]))
            .byte(static_cast<std::uint16_t>(row + 1),
                  static_cast<std::uint8_t>(kFacingSteps[f][1]))
            .byte(static_cast<std::uint16_t>(row + 2), f);
        ds.byte(static_cast<std::uint16_t>(0x00D8 + f), kFacingRows[f]);
        ds.byte(static_cast<std::uint16_t>(0x02F5 + 2 * f),
                static_cast<std::uint8_t>(kFacingSteps[f][0]))
            .byte(static_cast<std::uint16_t>(0x02F6 + 2 * f),
                  static_cast<std::uint8_t>(kFacingSteps[f][1]));
    }
}

engine::world::ObjectRecord boot_npc(std::uint8_t row, std::uint8_t col, std::uint8_t type,
                                     std::uint8_t hits, std::uint8_t attitude,
                                     std::uint8_t weapon) {
    engine::world::ObjectRecord o;
    o.value3 = row;
    o.value5 = col;
    o.bytes7[0] = type;
    o.bytes7[3] = hits;                       // record byte 10
    o.field12[1] = attitude;                  // record byte 13
    o.value28 = std::uint32_t{weapon} << 24;  // record byte 31
    return o;
}

BootWorld npc_world(const std::vector<engine::world::ObjectRecord>& npcs, std::uint8_t rows,
                    std::uint8_t cols) {
    BootWorld w = boot_world();
    put_step_tables(w.ds);
    const auto header = area_header(rows, cols, "T1");
    // Map words: low byte the terrain byte + 1, high byte the tile.
    const std::vector<std::uint16_t> open(std::size_t{rows} * cols * 240, 0x0A02);
    // Replaces the W.DAT that boot_world put in, now with the characters and the open map; 0x0A02
    // is terrain byte 1 and tile 10 throughout.
    w.files.put("W.DAT", boot_wdat(rows, cols, area_bytes(header, open), npcs));
    return w;
}

void keep_alive(BootWorld& world) {
    for (unsigned m = 0; m < 5; ++m)
        world.party.member_byte(m, 35, 30).member_byte(m, 37, 20).member_byte(m, 38, 45);
    world.ds.byte(0x5E16, 6);    // atmosphere code: 4 and above is breathable
    world.ds.byte(0x00E7, 100);  // the self-destruct countdown is off
    world.ds.word(0x6D0C, 0);    // the alarm countdown is off
}

void add_ending_picture(BootWorld& world) {
    // boot_world does not supply this picture, so a test that needs it has to add it before
    // boot_game.
    world.files.put("A2.PIC", pic_file(pattern_sheet(20, 8, 3)));
}

ks1::GroundGame boot_game(const BootWorld& world) {
    return ks1::state::new_game(world.ds.image(), world.party.block(), std::make_unique<FakeHost>(),
                                std::make_unique<engine::VirtualClock>(0),
                                std::make_unique<FakeFiles>(world.files));
}

// Marks the loop as initialized and clears the key, the pending event and the mouse flag, so that
// no earlier input is left over when a test drives the loop.
void at_quiet_loop_top(ks1::GroundGame& game) {
    game.loop.initialized = true;
    ks1::state::poke_ds_byte(game, ks1::state::kKeyByte, 0);
    ks1::state::poke_ds_byte(game, ks1::anchors::kPendingEvent, ks1::anchors::kNoPendingEvent);
    game.mouse_seen = false;
}

}  // namespace kit
