/*
 * Builds a Scene, a snapshot for drawing, from a ground game that it only reads. build_scene first
 * copies the map, walkers, NPCs, party block and objects out of the emulated memory, then has
 * add_combat_layer collect the party-combat state. Several scene fields are taken from that
 * finished layer, so it has to be built before them. The map is held by shared pointer and reused
 * from the previous scene while its content is equal.
 */
#include "ks1/ground/scene_build.h"

#include <algorithm>

#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/scene_needs.h"
#include "ks1/ground/walk/ds_words.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "ks1/ui/scene_copy.h"

namespace ks1::scene {

namespace {

using state::FarPtr;
using state::peek_ds;

// The hexadecimal values in this block are data-segment offsets, apart from kLights, which counts
// from the start of the party block, and kMaxCellBytes, which is a size limit.
constexpr std::uint16_t kSectorCols = 0x5C3B;
constexpr std::uint16_t kFloorDigit = 0x6FB4;
// The distance between walker records: walker 2 starts 172 bytes after dseg::kWalkers.
constexpr std::uint16_t kWalkerBytes = 86;
constexpr std::uint16_t kNpcCount = 32;
constexpr std::uint16_t kObjectList = 0x6B6E;  // far pointer: 128 entries of 9 bytes
constexpr std::uint16_t kObjectCount = 128;
constexpr std::uint16_t kMessage = 0x4CDE;
constexpr std::uint16_t kMessageBytes = 64;
constexpr std::uint16_t kTalking = 0x6B75;
constexpr std::uint16_t kTalkNpc = 0x6B90;
constexpr std::uint16_t kLights = 0xF82;  // party-block word
// Keeps the copied cells below the 64 KiB that a 16-bit offset can address.
constexpr std::size_t kMaxCellBytes = 0xFFFF;
constexpr std::size_t kLogTail = 8;
constexpr std::size_t kWalkerBuiltin = 3;
constexpr std::size_t kWalkerTarget = 5;

using walk::ds_words::u16;
// Keeps the low byte only.
std::uint8_t u8(std::uint32_t v) {
    return static_cast<std::uint8_t>(v);
}

// `n` bytes of a segment from `offset`, wrapping at 16 bits; past a buffer they read 0.
void copy_bytes(const GroundGame& game, FarPtr at, std::size_t n, std::uint8_t* out) {
    // A segment with a plain buffer is copied in runs; without one, each byte has to go through
    // peek.
    const std::optional<ByteView> plain = state::plain_segment(game.memory, at.segment);
    if (!plain) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = u8(state::peek(game, at.segment, u16(at.offset + i), 1));
        return;
    }
    std::size_t done = 0;
    std::uint16_t offset = at.offset;
    while (done < n) {
        // A run ends at the segment's end. For 0x20 bytes from offset 0xFFF0 the first run is 0x10
        // bytes; the offset then wraps to 0 and the second run takes the other 0x10.
        const std::size_t run = std::min(n - done, std::size_t{0x10000} - offset);
        // The part of the run that the buffer really holds. With a buffer of 100 bytes, offset 90
        // and a run of 30, 10 bytes are copied and 20 are filled with zeros. The offset is
        // compared first because the subtraction is unsigned and would wrap.
        const std::size_t have = offset < plain->size() ? std::min(run, plain->size() - offset) : 0;
        std::copy_n(plain->begin() + offset, have, out + done);
        std::fill_n(out + done + have, run - have, 0);
        done += run;
        offset = u16(offset + run);
    }
}

SceneMap read_map(const GroundGame& game) {
    SceneMap map;
    // A sector is 12 rows by 20 columns, so 2 by 3 sectors give a map of 24 rows and 60 columns.
    map.rows = u16(peek_ds(game, dseg::kMapSectors, 1) * 12);
    map.cols = u16(peek_ds(game, kSectorCols, 1) * 20);
    map.map_cols = u16(peek_ds(game, dseg::kMapColumns, 2));
    map.map_letter = u8(peek_ds(game, dseg::kMapLetter, 1));
    map.floor = (map.map_letter == 'I' || map.map_letter == 'i')
                    ? 3
                    : u8(peek_ds(game, kFloorDigit, 1) - 0x31);
    const FarPtr at = state::peek_far_ptr(game, dseg::kMapPointer);
    // A cell takes 3 bytes, so 24 by 60 cells need 4320.
    const std::size_t total =
        std::min<std::size_t>(std::size_t{map.rows} * map.cols * 3, kMaxCellBytes);
    // With a null map pointer the sizes stay set while `cells` is empty, so a reader must check
    // `cells` and not rely on rows and columns.
    if (total == 0 || (at.offset == 0 && at.segment == 0)) return map;
    map.cells.resize(total);
    // Row r starts 3 x r x map_cols bytes in, as the game addresses its cells.
    const std::size_t row_bytes = std::size_t{map.cols} * 3;
    for (std::size_t r = 0, done = 0; done < total; ++r) {
        // The last row is cut short when the total was capped.
        const std::size_t n = std::min(row_bytes, total - done);
        // Rows lie map_cols cells apart in memory but are packed without gaps here. With map_cols
        // 80 and cols 60, row 1 is read 240 bytes in and stored at 180.
        copy_bytes(game, FarPtr{u16(at.offset + 3 * r * map.map_cols), at.segment}, n,
                   map.cells.data() + done);
        done += n;
    }
    return map;
}

// What the fight's panels read of the running encounter: whose turn it is, the fight's texts and
// the members' pending orders and walk ends. Outside a fight only the menu marker may be set.
void add_fight_fields(const GroundGame& game, CombatLayer& layer) {
    // The caller must have checked that the combat state exists. It must also have filled the
    // hover and aim texts, the member targets and destinations and the pending cells, which are
    // copied below.
    const squad::CombatState& c = *game.combat;
    const round::RoundState& r = c.p1;
    layer.menu_marker = c.orders.menu.has_value();
    // Both the flag and the encounter object are required, since the object is dereferenced right
    // after the return.
    layer.squad_fight = c.encounter && r.encounter;
    if (!layer.squad_fight) return;
    const round::Encounter& e = *r.encounter;
    // The party's turn is ordered while its side moves or a member interrupts; choosing who
    // goes first comes before it.
    layer.squad_turn = !e.choosing && (e.side == round::Side::Party || e.interrupt);
    const std::vector<std::uint8_t> up = round::acting_members(game, 0, 5);
    // Open while at least one member who is up has not finished the turn.
    layer.turn_open = layer.squad_turn &&
                      std::ranges::any_of(up, [&](std::uint8_t m) { return !r.turns[m].done; });
    // 2 while choosing who goes first, 0 for the party's turn and 1 otherwise. Choosing comes
    // first: it gives 2 even if the side is already the party's.
    layer.phase = e.choosing ? 2 : layer.squad_turn ? 0 : 1;
    layer.hint = {u8(e.choosing ? 0 : 1)};
    layer.texts[0] = r.strip;
    // An aim text takes the place of the hover text.
    layer.texts[1] = layer.aim_text.empty() ? layer.hover_text : layer.aim_text;
    layer.order_icons = layer.member_targets;
    // Only members who are up and have a destination get a marker, so a marker carries its member
    // number and its position in the list means nothing.
    for (const std::uint8_t m : up)
        if (const std::optional<round::Cell>& to = layer.member_destinations[m])
            layer.markers.push_back({to->row, to->col, m});
    layer.target_squares = layer.pending_cells;
}

// The party's members as the fight's panels read them: a present byte (the member is up), then
// the member's map cell in half cells, row and column as little-endian words.
std::vector<engine::Bytes> member_entries(const GroundGame& game) {
    std::vector<engine::Bytes> out;
    for (std::uint8_t m = 0; m < 5; ++m) {
        const round::Cell at = round::member_cell(game, m);
        const auto row = u16(2 * at.row), col = u16(2 * at.col);
        // A member who is down still gets an entry, which keeps the index equal to the member
        // number. A member who is up at row 150, column 20 has half cells 300 and 40 and gives the
        // bytes 1, 0x2C, 0x01, 0x28, 0x00.
        out.push_back({u8(round::member_is_up(game, m) ? 1 : 0), u8(row), u8(row >> 8), u8(col),
                       u8(col >> 8)});
    }
    return out;
}

}  // namespace

// Gathers the party-combat state into one layer. Without that state the layer stays at its
// defaults; with it, `present` is set even when no fight is running.
CombatLayer add_combat_layer(const GroundGame& game) {
    CombatLayer layer;
    if (!game.combat) return layer;
    const squad::CombatState& c = *game.combat;
    const round::RoundState& r = c.p1;
    layer.present = true;
    layer.turn_queue = round::npc_markers(game);
    layer.strip = r.strip;
    layer.log_tail = last_texts(r.log, kLogTail);
    // The oldest lines still kept, at most eight; the minimum stops a shorter log from being read
    // past its end.
    layer.log_head.assign(r.log.begin(), r.log.begin() + std::min(r.log.size(), kLogTail));
    layer.log = r.log;
    layer.logged = r.logged;
    layer.fx = r.fx;
    for (std::size_t m = 0; m < 5; ++m) {
        const round::Turn& t = r.turns[m];
        CombatLayer::SlotTurn& s = layer.turns[m];
        s.mp = t.mp;
        s.evade = t.evade;
        s.hold = t.hold;
        // The permissions keep their defaults outside a fight and once the turn is done. In an
        // open turn with no movement points left, a member who has not attacked may still attack.
        if (c.encounter && !t.done) {
            s.may_move = t.mp > 0;
            s.may_attack = !t.attacked;
        }
    }
    layer.full_auto = c.orders.full_auto;
    layer.acting = r.acting;
    layer.acting_is_member = r.acting && r.acting->kind == round::Unit::Kind::Skyfarer;
    layer.encounter = c.encounter;
    layer.round = c.round;
    if (r.encounter) {
        layer.pools = r.encounter->pools;
        const std::int32_t party_pool = r.encounter->pools.first;
        // The declared and spent points count only if they were noted in the encounter's current
        // round. With a pool of 10, 3 declared and 2 spent, 5 are left; with figures from another
        // round the full 10 are shown.
        const std::int32_t left = c.p22.round == r.encounter->round
                                      ? party_pool - (c.p22.declared + c.p22.spent)
                                      : party_pool;
        layer.points_left = std::to_string(left);
    }
    layer.path = c.orders.path;
    layer.menu = c.orders.menu;
    // Has to be set before the hover text is sorted below, which looks up the selected member's
    // walker record.
    layer.selected = round::acting_slot(game);
    if (!c.orders.hover.empty()) {
        const bool at_cell =
            c.orders.target && std::holds_alternative<round::Cell>(*c.orders.target);
        // Reads byte 3 of the selected walker's record, where 0 counts as a weapon in hand; for
        // member 2 that is 175 bytes after dseg::kWalkers.
        const bool weapon_in_hand =
            peek_ds(game, u16(dseg::kWalkers + kWalkerBytes * layer.selected + kWalkerBuiltin),
                    1) == 0;
        (at_cell && weapon_in_hand ? layer.aim_text : layer.hover_text) = c.orders.hover;
        layer.hover = orders::hover_info(game, c.orders.target);
    }
    for (const fire::Pending& p : c.fire.pending) layer.pending_cells.push_back(p.cell);
    for (std::uint8_t m = 0; m < 5; ++m) {
        layer.member_targets[m] = tactics::target_marker(game, m);
        layer.member_destinations[m] = orders::walk_destination(game, m);
    }
    layer.alerted_count = round::count_fx(game);
    // Comes last because it copies from the fields filled above.
    add_fight_fields(game, layer);
    return layer;
}

// Takes the previous scene's map, which may be null, so that an unchanged map is shared.
Scene build_scene(const GroundGame& game, ScreenKind kind,
                  std::shared_ptr<const SceneMap> previous) {
    Scene scene(kind);
    SceneMap map = read_map(game);
    // Compares by content. When nothing changed, the fresh copy is discarded and both scenes point
    // to the same map.
    if (previous && *previous == map)
        scene.map = std::move(previous);
    else
        scene.map = std::make_shared<const SceneMap>(std::move(map));

    for (std::uint16_t n = 0; n < 5; ++n)
        copy_bytes(game, FarPtr{u16(dseg::kWalkers + kWalkerBytes * n), kDataSegment}, kWalkerBytes,
                   scene.walkers[n].data());
    scene.npcs = npc_records(game, 1, kNpcCount);
    const FarPtr party = state::peek_far_ptr(game, kPartyPointer);
    scene.party.resize(kPartyBlockBytes);
    copy_bytes(game, party, kPartyBlockBytes, scene.party.data());
    const FarPtr objects = state::peek_far_ptr(game, kObjectList);
    scene.objects.resize(kObjectCount);
    // An entry is 9 bytes, so entry 10 starts 90 bytes in. The start offset is cut to 16 bits and
    // so stays within the segment.
    for (std::uint16_t k = 0; k < kObjectCount; ++k)
        copy_bytes(game, FarPtr{u16(objects.offset + 9 * k), objects.segment}, 9,
                   scene.objects[k].data());

    scene.ticks = state::peek(game, kBiosSegment, kBiosTicks, 4);
    scene.countdown = u16(peek_ds(game, dseg::kAlarm, 2));
    // talk_npc is the first word of the record that kTalkNpc numbers; it keeps its default while
    // nobody is talking.
    if (peek_ds(game, kTalking, 1) != 0)
        scene.talk_npc = u16(peek_ds(
            game, u16(dseg::kNpcRecords + dseg::kNpcRecordBytes * peek_ds(game, kTalkNpc, 1)), 2));
    scene.sound_off = peek_ds(game, dseg::kSoundSetting, 1) == 0;
    scene.event = u8(peek_ds(game, dseg::kPendingEvent, 1));
    scene.view_top = u16(peek_ds(game, dseg::kViewTop, 2));
    scene.view_left = u16(peek_ds(game, dseg::kViewLeft, 2));
    scene.row = u16(peek_ds(game, dseg::kPartyRow, 2));
    scene.col = u16(peek_ds(game, dseg::kPartyCol, 2));
    scene.facing = u16(peek_ds(game, dseg::kFacing, 2));
    scene.walker = u16(peek_ds(game, dseg::kWalker, 2));
    scene.broken = peek_ds(game, dseg::kBrokenUp, 2) != 0;
    scene.level = u8(peek_ds(game, dseg::kLevel, 1));
    scene.vehicle = u8(peek_ds(game, dseg::kVehicle, 1));
    scene.ds_00e7 = u8(peek_ds(game, dseg::kLedValue, 1));
    // Reads the same word as `broken`. Whether an encounter is running is told by scene.fight, set
    // further down.
    scene.in_combat = peek_ds(game, dseg::kBrokenUp, 2) != 0;
    scene.monster_count = u8(peek_ds(game, dseg::kNpcCount, 1));

    scene.combat = add_combat_layer(game);
    // What the window's panels read of the fight: whether one runs, and the log lines with
    // their running count (the latest lines, then all that are kept).
    scene.fight = scene.combat.encounter;
    // The acting unit's index is used only if that unit is a party member. With no combat state,
    // nobody acting or an NPC acting, the slot from acting_slot is shown.
    scene.acting = game.combat && game.combat->p1.acting &&
                           game.combat->p1.acting->kind == round::Unit::Kind::Skyfarer
                       ? game.combat->p1.acting->index
                       : round::acting_slot(game);
    scene.members = member_entries(game);
    scene.party_masks = {scene.party.empty() ? std::uint8_t{0} : scene.party[0]};
    // The level's identity besides its level byte: the world and the area of the party block.
    scene.level_ids = {u16(state::party_peek_byte(game, 6)), u16(state::party_peek_byte(game, 7))};
    scene.message_count = scene.combat.logged;
    scene.messages = scene.combat.log_tail;
    scene.message_history = scene.combat.log;

    scene.message.resize(kMessageBytes);
    // Copies the whole 64-byte field, wherever the text in it ends.
    copy_bytes(game, FarPtr{kMessage, kDataSegment}, kMessageBytes, scene.message.data());
    scene.ds_641a = u16(peek_ds(game, dseg::kWalkPhase, 2));
    scene.ds_0285 = u16(peek_ds(game, dseg::kLastRow, 2));
    scene.ds_0287 = u16(peek_ds(game, dseg::kLastCol, 2));
    scene.ds_00e3_set = peek_ds(game, dseg::kMoved, 2) != 0;
    scene.ds_6c42 = u8(peek_ds(game, dseg::kAimHeld, 1));
    scene.orders_mode = u8(peek_ds(game, dseg::kOrdersMode, 1));
    scene.ds_6d11 = u8(peek_ds(game, dseg::kNoAnimation, 1));
    // Only levels 1 and 2 can be dark, and only while the party block's word at kLights is 0. It
    // uses scene.level, so it must follow the line that reads the level.
    scene.dark = (scene.level == 1 || scene.level == 2) &&
                 state::peek(game, party.segment, u16(party.offset + kLights), 2) == 0;
    scene.text_colour = u8(peek_ds(game, dseg::kPenColour, 1));
    scene.pen = u8(peek_ds(game, dseg::kPenColour, 1));
    // The pictures are consecutive data-segment bytes, so entry i is read at 19678 + i.
    for (std::size_t i = 0; i < scene.pictures.size(); ++i)
        scene.pictures[i] = u8(peek_ds(game, static_cast<std::uint16_t>(19678 + i), 1));
    scene.animation = u16(peek_ds(game, dseg::kWalkPhase, 2));
    return scene;
}

}  // namespace ks1::scene
