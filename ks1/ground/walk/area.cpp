/*
 * Moves the party between worlds, areas and levels, and handles the events that take it into a
 * starport, a building or the save service. A change of world runs init_world first, sets kLevel
 * to 0xFF so that no old position is saved, and then calls enter_area for level 0. enter_area
 * either decodes a level from W.DAT into a segment of its own or switches back to one still
 * resident, and ends by placing the party through set_position. Saved positions are kept per level
 * in whole cells, while the running position is in half-cells. Checks are made before the first
 * write wherever a level may be refused.
 */
#include "ks1/ground/walk/area.h"

#include <algorithm>
#include <string>
#include <variant>

#include "engine/core/panic.h"
#include "engine/data/container.h"
#include "engine/data/world.h"
#include "ks1/display/pages.h"
#include "ks1/display/pointer.h"
#include "ks1/ground/ending.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/pictures.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/starport_door.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/ground/walk/ds_words.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/police.h"
#include "ks1/ground/walk/walk.h"

namespace ks1::walk {

namespace {

namespace world = engine::world;
using state::FarPtr;

// As a world or area argument, 9 means the one already in the party block. As a world argument it
// also makes plan_level look among the interior entries instead of the outdoor ones.
constexpr std::uint16_t kCurrent = 9;
// Added to the level number: level 5 gives entry 28, the first one past the outdoor entries of
// kWorldFirstEntry.
constexpr std::uint16_t kInteriorFirst = 23;
// Linear addresses, 16 times the segment number, so the maps occupy segments 0x5000 to 0x7FFF.
// resident_ok tests for the same range.
constexpr std::uint32_t kMapsStart = 0x50000;
constexpr std::uint32_t kMapsEnd = 0x80000;
// Lies above kMapsEnd, so find_map_room cannot hand it out for a map.
constexpr std::uint16_t kWelcomeSegment = 0x8800;

using walk::ds_words::ds;
using walk::ds_words::u16;

// A level ready to be written: everything enter_area needs, found before its first write.
struct LevelPlan {
    // Written both as the current level header and into the level's saved slot, from which a later
    // re-entry restores it.
    Bytes header;  // 26 bytes
    std::uint8_t rows = 0;
    std::uint8_t cols = 0;
    std::vector<std::uint16_t> words;
    // 1 when the last run was a repeated value, 2 when it was a list of words.
    std::uint16_t run_kind = 0;
    std::uint16_t fill = 0;
    std::uint16_t segment = 0;
};

// Refusing zero guarantees a map of at least 12 rows and 20 columns, larger than the 7 by 12 view
// that set_position clamps to it.
bool sectors_fit(std::uint32_t h, std::uint32_t w) {
    return h != 0 && w != 0 && h * w <= kMaxSectors;
}

// The raw level data walked as the 1990 decoder walks it: the kind of the last run and the
// last fill value; nothing when the runs do not cover the cells exactly.
bool walk_runs(ByteView data, std::size_t cells, LevelPlan& plan) {
    if (data.size() < world::kAreaHeaderBytes) return false;
    std::size_t at = world::kAreaHeaderBytes;
    const auto word = [&](std::uint16_t& out) {
        // The offset never passes the end of the data, so this subtraction cannot wrap.
        if (data.size() - at < 2) return false;
        out = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
        at += 2;
        return true;
    };
    std::size_t missing = cells;
    while (missing > 0) {
        std::uint16_t raw = 0;
        if (!word(raw)) return false;
        const auto c = static_cast<std::int16_t>(raw);
        // The count word is signed. A negative count is followed by one word that is repeated, a
        // positive one by that many separate words: 0xFFF6 is -10 and covers ten cells with a
        // single value. A zero count covers no cells but still uses up its word, so the loop ends
        // when the data runs out.
        const std::size_t n = c < 0 ? static_cast<std::size_t>(-c) : static_cast<std::size_t>(c);
        if (n > missing) return false;
        if (c < 0) {
            // The fill changes only here, so a level without repeated runs keeps the value
            // plan_level put in beforehand.
            if (!word(plan.fill)) return false;
            plan.run_kind = 1;
        } else {
            if (data.size() - at < 2 * n) return false;
            at += 2 * n;
            plan.run_kind = 2;
        }
        missing -= n;
    }
    return true;
}

// First fit from 50000h over the extra segments: the segment number, or none past 80000h.
std::optional<std::uint16_t> find_map_room(const GroundGame& game, std::uint32_t size) {
    // Each overlapping segment pushes the candidate past its end, rounded up to 16 bytes. One
    // 720-byte segment at 0x5000 ends at 0x502D0, so the answer is 0x502D. The single pass relies
    // on the segments coming in ascending order; otherwise a later step could land on one already
    // passed.
    std::uint32_t cur = kMapsStart;
    for (const auto& [number, bytes] : game.memory.segments) {
        const std::uint32_t start = std::uint32_t{number} * 16;
        const std::uint32_t end = start + static_cast<std::uint32_t>(bytes.size());
        if (start < cur + size && end > cur) cur = (end + 15) & ~15u;
    }
    if (cur + size > kMapsEnd) return std::nullopt;
    return static_cast<std::uint16_t>(cur / 16);
}

// Collects everything from W.DAT without changing the game, so enter_area can still refuse the
// level with its state intact. Two views of the file are used: the decoded entries supply the
// header and cell words, and the raw bytes let walk_runs recover the decoder's final state.
std::optional<LevelPlan> plan_level(const GroundGame& game, std::uint16_t world_arg,
                                    std::uint16_t w, std::uint16_t a, std::uint16_t level) {
    const std::optional<Bytes> wdat = state::read_game_file(game, "W.DAT");
    if (!wdat) return std::nullopt;
    const std::optional<std::vector<world::Entry>> entries = world::load_world(*wdat);
    const auto raw = engine::container::entries(*wdat);
    if (!entries || !raw) return std::nullopt;

    const world::Area* map = nullptr;
    ByteView data;
    if (world_arg == kCurrent) {
        const std::size_t e = kInteriorFirst + level;
        if (e >= entries->size() || e >= raw->size()) return std::nullopt;
        const auto* inside = std::get_if<world::Inside>(&(*entries)[e]);
        if (!inside) return std::nullopt;
        map = &inside->area;
        data = (*raw)[e];
    } else {
        const std::size_t e = state::kWorldFirstEntry[w] + a;
        // An outdoor entry has six level words, so level must stay below 6 before it indexes them.
        if (e >= entries->size() || e >= raw->size() || level >= 6) return std::nullopt;
        const auto* outdoor = std::get_if<world::Outdoor>(&(*entries)[e]);
        if (!outdoor) return std::nullopt;
        const std::uint16_t id = outdoor->words[level];
        // The level's word is an offset, not an index. Its place in area_offsets is also the place
        // of the decoded area in areas.
        const auto it = std::find(outdoor->area_offsets.begin(), outdoor->area_offsets.end(), id);
        if (it == outdoor->area_offsets.end()) return std::nullopt;
        const auto index = static_cast<std::size_t>(it - outdoor->area_offsets.begin());
        if (index >= outdoor->areas.size()) return std::nullopt;
        map = &outdoor->areas[index];
        // The start of the raw data comes from the data segment rather than from the decoded
        // entry, so the level offsets there must belong to the same world and area.
        const std::size_t from = ds(game, u16(kLevelOffsets + 2u * level), 2);
        if (from > (*raw)[e].size()) return std::nullopt;
        data = (*raw)[e].subspan(from);
    }
    LevelPlan plan;
    plan.rows = map->header.block_rows;
    plan.cols = map->header.blocks_per_row;
    if (!sectors_fit(plan.rows, plan.cols)) return std::nullopt;
    const std::size_t cells = std::size_t{kSectorCells} * plan.rows * plan.cols;
    if (map->words.size() != cells) return std::nullopt;
    // Starts from the fill value left by the previous level, which stays in force if this one has
    // no repeated run.
    plan.fill = u16(ds(game, kLastFill, 2));
    if (!walk_runs(data, cells, plan)) return std::nullopt;
    const auto room = find_map_room(game, static_cast<std::uint32_t>(cells * 3));
    if (!room) return std::nullopt;
    plan.segment = *room;
    world::write_area_header(map->header, plan.header);
    // Copied, because map points into entries, which ends with this function.
    plan.words = map->words;
    return plan;
}

// The name of a picture: header bytes 2..9 up to the first zero, then ".PIC".
std::string picture_name(ByteView header) {
    // The header must hold at least 10 bytes. At most 8 characters are taken, so the name with its
    // extension and closing zero fits in 13 bytes.
    std::string name;
    for (std::size_t i = 2; i < 10 && header[i] != 0; ++i)
        name.push_back(static_cast<char>(header[i]));
    return name + ".PIC";
}

// The range must lie wholly inside the data segment; unlike c_text, this does not wrap at its end.
Bytes read_ds(const GroundGame& game, std::uint16_t at, std::size_t n) {
    return Bytes(game.memory.ds.begin() + at, game.memory.ds.begin() + at + n);
}

// Stops at the first zero or after limit characters, so a field filled to its last byte needs no
// terminator.
std::string c_text(const GroundGame& game, std::uint16_t at, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < limit; ++i) {
        const auto c = game.memory.ds[u16(at + i)];
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Stores the previous position, halved from half-cells to whole cells, in the pair belonging to
// the current level: row 44 is saved as 22. A level byte of 0xFF reads as -1 and means there is no
// level to save for.
void save_position(GroundGame& game) {
    const auto old = static_cast<std::int8_t>(ds(game, kLevel, 1));
    if (old == -1) return;
    const auto at = u16(kSavedPos + 2 * old);
    state::poke_ds_byte(game, at, ds(game, kPrevRow, 2) >> 1);
    state::poke_ds_byte(game, u16(at + 1), ds(game, kPrevCol, 2) >> 1);
}

void leave_for(GroundGame& game, std::uint16_t world_arg, std::uint16_t area_arg,
               std::uint16_t level) {
    // Must come before kLevel changes, since kLevel selects the slot that is written.
    save_position(game);
    if (world_arg != kCurrent) state::party_poke_byte(game, 6, world_arg);
    if (area_arg != kCurrent) state::party_poke_byte(game, 7, area_arg);
    state::poke_ds_byte(game, kLevel, level);
}

// Carries out a finished plan. leave_for must already have set kLevel, because place_area_objects
// picks its records by it.
void build_level(WalkCall& call, const LevelPlan& plan, std::uint16_t level) {
    GroundGame& game = call.game;
    state::poke_ds_word(game, kLastRunKind, plan.run_kind);
    state::poke_ds_word(game, kLastFill, plan.fill);
    state::poke_ds_word(game, kDecoderZero, 0);
    // A sector is 12 rows of 20 cells at 3 bytes each, which makes 720 bytes.
    const std::size_t size = std::size_t{plan.rows} * plan.cols * 720;
    state::alloc_segment(game, plan.segment, size);
    state::poke_far_ptr(game, kMapPointer, FarPtr{0, plan.segment});
    state::write_bytes(game, kDataSegment, kLevelHeader, plan.header);
    const std::uint32_t cols = 20u * plan.cols;
    state::poke_ds_word(game, kMapColumns, cols);
    Bytes cells(size, 0);
    for (std::size_t k = 0; k < plan.words.size(); ++k) {
        // The words come sector by sector, while the map is stored row by row across all sectors.
        // With two sectors per row, word 265 is in sector 1, row 1, column 5, and goes to cell 1 *
        // 40 + 20 + 5 = 65.
        const std::size_t s = k / kSectorCells, r = (k % kSectorCells) / 20, c = k % 20;
        const std::size_t dest = (12 * (s / plan.cols) + r) * cols + 20 * (s % plan.cols) + c;
        // The low byte is stored less one, so 0 becomes 0xFF. The third byte of each cell is not
        // set here and stays 0.
        cells[3 * dest] = static_cast<std::uint8_t>((plan.words[k] & 0xFF) - 1);
        cells[3 * dest + 1] = static_cast<std::uint8_t>(plan.words[k] >> 8);
    }
    state::write_bytes(game, plan.segment, 0, cells);
    const std::string name = picture_name(plan.header);
    boot::choose_tileset(game, engine::bytes_of(name));
    // From here on the level counts as resident. The pointer, the saved header and the picture
    // name are what enter_area needs to return to it without reading W.DAT.
    state::poke_far_ptr(game, u16(kResidentMaps + 4 * level), FarPtr{0, plan.segment});
    state::write_bytes(game, kDataSegment, u16(kSavedHeaders + 26 * level), plan.header);
    Bytes name_bytes(name.begin(), name.end());
    name_bytes.push_back(0);
    state::write_bytes(game, kDataSegment, kDoorLetter, name_bytes);
    // Pads the name with zeros to its full 13-byte slot, so nothing of a longer earlier name
    // remains.
    name_bytes.resize(13, 0);
    state::write_bytes(game, kDataSegment, u16(kPictureNames + 13 * level), name_bytes);
    const auto count = ds(game, kMonsterCount, 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto r = u16(kMonsters + kMonsterBytes * i);
        // Records of other levels are skipped but still counted, so the number passed on is the
        // record's place in the whole table, starting from 1.
        if (ds(game, u16(r + 2), 1) != level) continue;
        const auto home_row = ds(game, u16(r + 3), 2), home_col = ds(game, u16(r + 5), 2);
        state::poke_ds_word(game, u16(r + 32), home_row);
        state::poke_ds_word(game, u16(r + 34), home_col);
        call_routine_wide(call, "set_cell_flags", {home_row, home_col, i + 1});
    }
    place_area_objects(call);
}

// The checks of a resident level; true when it may be entered again.
bool resident_ok(const GroundGame& game, std::uint16_t w, std::uint16_t a, std::uint16_t level) {
    // A stored map is accepted only if its segment exists with exactly the size its saved header
    // calls for, and only for the world and area in the party block. The caller must therefore
    // check before leave_for rewrites those two bytes.
    const FarPtr map = state::peek_far_ptr(game, u16(kResidentMaps + 4 * level));
    if (map.offset != 0 || map.segment < 0x5000 || map.segment > 0x7FFF) return false;
    const auto h = ds(game, u16(kSavedHeaders + 26 * level), 1);
    const auto wd = ds(game, u16(kSavedHeaders + 26 * level + 1), 1);
    if (!sectors_fit(h, wd)) return false;
    const auto it = game.memory.segments.find(map.segment);
    if (it == game.memory.segments.end() || it->second.size() != h * wd * 720u) return false;
    return state::party_peek_byte(game, 6) == w && state::party_peek_byte(game, 7) == a;
}

void turn_about(GroundGame& game) {
    // Facings run from 0 to 7 and opposites are 4 apart: 1 becomes 5 and 6 becomes 2.
    const auto f = ds(game, kFacing, 2);
    state::poke_ds_word(game, kFacing, f + 4 < 8 ? f + 4 : f - 4);
}

void to_saved_position(GroundGame& game) {
    // Reads the slot of the current level, so save_position must have filled it while kLevel was
    // the same.
    const auto level = ds(game, kLevel, 1);
    const auto at = u16(kSavedPos + 2 * level);
    set_position(game, static_cast<std::int16_t>(ds(game, at, 1)),
                 static_cast<std::int16_t>(ds(game, u16(at + 1), 1)));
}

// The ground view back on the screen after the starport: main screen and the view copied.
void restore_view(GroundGame& game) {
    state::poke_ds_word(game, kViewRebuild, 0xFFFF);
    render::back_buffer(game);
    boot::main_screen(game, false);
    render::show_back_rect(game, 54, 0, 112, 24);
}

}  // namespace

// Returns false with only the trace made if the arguments, the counts or the level data do not
// hold up. After that point the entry runs to its end.
bool enter_area(WalkCall& call, std::uint16_t world_arg, std::uint16_t area_arg,
                std::uint16_t level) {
    GroundGame& game = call.game;
    const std::uint16_t args[] = {world_arg, area_arg, level};
    state::trace_host_call(game, "enter_area", args, game.clock->now());
    const auto current = static_cast<std::int8_t>(ds(game, kLevel, 1));
    // A level byte of 0xFF is allowed as -1, meaning that no level is being left. The two counts
    // are bounded because later loops walk their tables by them.
    if (level >= 8 || current < -1 || current > 7 || ds(game, kMonsterCount, 1) > 40 ||
        ds(game, kAreaObjectCount, 1) > 30)
        return false;
    const std::uint16_t w =
        world_arg == kCurrent ? u16(state::party_peek_byte(game, 6)) : world_arg;
    const std::uint16_t a = area_arg == kCurrent ? u16(state::party_peek_byte(game, 7)) : area_arg;
    // The number of areas is the gap to the next world's first entry: world 2 has 13 - 7 = 6. The
    // world is tested first, so w + 1 stays inside the table.
    if (w >= state::kWorlds || a >= state::kWorldFirstEntry[w + 1] - state::kWorldFirstEntry[w])
        return false;

    const FarPtr resident = state::peek_far_ptr(game, u16(kResidentMaps + 4 * level));
    if (resident.offset == 0 && resident.segment == 0) {
        // The plan comes before the continuation and every write, so a level that cannot be loaded
        // leaves the party where it was.
        const std::optional<LevelPlan> plan = plan_level(game, world_arg, w, a, level);
        if (!plan) return false;
        state::run_continuation(game, "load_map");
        leave_for(game, world_arg, area_arg, level);
        build_level(call, *plan, level);
    } else {
        if (!resident_ok(game, w, a, level)) return false;
        leave_for(game, world_arg, area_arg, level);
        // A resident map is used as it stands: its cells keep their marks, and neither monsters
        // nor area objects are placed again.
        state::poke_far_ptr(game, kMapPointer, FarPtr{0, resident.segment});
        state::write_bytes(game, kDataSegment, kLevelHeader,
                           read_ds(game, u16(kSavedHeaders + 26 * level), 26));
        state::poke_ds_word(game, kMapColumns, 20u * ds(game, u16(kLevelHeader + 1), 1));
        boot::choose_tileset(game,
                             engine::bytes_of(c_text(game, u16(kPictureNames + 13 * level), 13)));
    }

    const std::string name = c_text(game, u16(kLevelNames + 40 * level), 40);
    // Level 0 and levels without a name get no greeting; any message still showing is dismissed
    // instead.
    if (level != 0 && !name.empty()) {
        const std::string text = "Welcome to " + name;
        Bytes bytes(text.begin(), text.end());
        bytes.push_back(0);
        state::alloc_segment(game, kWelcomeSegment, 1024);
        state::write_bytes(game, kWelcomeSegment, 0, bytes);
        render::show_far_message(game, 0, kWelcomeSegment);
    } else {
        render::dismiss_message(game, true);
    }
    if (ds(game, kPaletteLock, 2) != 2) {
        // Header bytes 10 to 12 go to palette registers 12 to 14, and the shadow copy is kept in
        // step. A lock value of 2 leaves both untouched.
        for (std::uint16_t i = 0; i < 3; ++i) {
            const auto v = static_cast<std::uint8_t>(ds(game, u16(kLevelHeader + 10 + i), 1));
            engine::fb::set_palette_register(game.screen, 12u + i, v);
            state::poke_ds_byte(game, u16(kPaletteShadow + i), v);
        }
    }
    state::poke_ds_word(game, kViewRebuild, 0xFFFF);
    state::poke_ds_word(game, kCacheLeft, 0xFFFF);
    // Has to follow the header and column count of the new level, because set_position clamps the
    // view against them.
    const auto at = u16(kSavedPos + 2 * level);
    set_position(game, static_cast<std::int16_t>(ds(game, at, 1)),
                 static_cast<std::int16_t>(ds(game, u16(at + 1), 1)));
    return true;
}

void place_area_objects(WalkCall& call) {
    GroundGame& game = call.game;
    const auto count = ds(game, kAreaObjectCount, 1);
    const auto first = ds(game, kFirstObjectBit, 1);
    for (std::uint32_t k = 0; k < count; ++k) {
        const auto r = u16(kAreaObjects + 6 * k);
        if (ds(game, r, 1) != ds(game, kLevel, 1)) continue;
        // Each object has one bit in the party block, starting at byte 108, and a set bit keeps
        // the object from being placed again. Bit 19 is bit 3 of byte 110.
        const std::uint32_t bit = first + k;
        if ((state::party_peek_byte(game, u16(108 + bit / 8)) >> (bit % 8)) & 1) continue;
        const std::int16_t slot = add_active_npc(call, u16(ds(game, u16(r + 1), 1)));
        const std::int16_t entry = drop_object_at(call, u16(ds(game, u16(r + 2), 2)),
                                                  u16(ds(game, u16(r + 4), 2)), u16(slot));
        // Without an entry there is nowhere to record the bit, so the object is passed over.
        if (entry == -1) continue;
        const FarPtr list = state::peek_far_ptr(game, kEntryList);
        // The bit number is stored plus one, so bit 0 is written as 1 and can be told from an
        // empty byte.
        state::poke(game, list.segment, u16(list.offset + kEntryBytes * entry + 8), bit + 1, 1);
    }
}

// Takes whole cells and leaves half-cells. The view of 7 rows by 12 columns is placed 3 rows above
// and 6 columns left of the party, then held inside the map. On a map 24 rows high, row 22 gives
// view row 19, pulled back to 17, and column 6 gives view column 0; the stored values are 44, 12,
// 34 and 0.
void set_position(GroundGame& game, std::int16_t row, std::int16_t column) {
    const std::uint16_t args[] = {u16(row), u16(column)};
    state::trace_host_call(game, "set_position", args, game.clock->now());
    const auto sw = [&](std::uint16_t at) { return static_cast<std::int16_t>(ds(game, at, 2)); };
    state::poke_ds_word(game, kRow, u16(row));
    state::poke_ds_word(game, kCol, u16(column));
    state::poke_ds_word(game, kViewRow, u16(row - 3));
    state::poke_ds_word(game, kViewCol, u16(column - 6));
    if (sw(kViewRow) <= 0) state::poke_ds_word(game, kViewRow, 0);
    if (sw(kViewCol) <= 0) state::poke_ds_word(game, kViewCol, 0);
    const std::int32_t height = 12 * static_cast<std::int32_t>(ds(game, kLevelHeader, 1));
    const std::int32_t width = sw(kMapColumns);
    if (sw(kViewRow) + 7 >= height) state::poke_ds_word(game, kViewRow, u16(height - 7));
    if (sw(kViewCol) + 12 >= width) state::poke_ds_word(game, kViewCol, u16(width - 12));
    // Doubling waits until the clamps are done, since they compare whole cells. The previous
    // position is set to the new one, so saving at once gives back the same cell.
    state::poke_ds_word(game, kRow, u16(sw(kRow) * 2));
    state::poke_ds_word(game, kPrevRow, ds(game, kRow, 2));
    state::poke_ds_word(game, kCol, u16(sw(kCol) * 2));
    state::poke_ds_word(game, kPrevCol, ds(game, kCol, 2));
    state::poke_ds_word(game, kViewRow, u16(sw(kViewRow) * 2));
    state::poke_ds_word(game, kViewCol, u16(sw(kViewCol) * 2));
}

void go_to_area(WalkCall& call, std::uint16_t w, std::uint16_t a, std::uint16_t defer,
                std::uint16_t extra) {
    GroundGame& game = call.game;
    // With defer set, the first call only arms the change and returns; the next call carries it
    // out. With defer 0 the change happens at once.
    if (defer != 0 && ds(game, kEndArmed, 1) == 0) {
        state::poke_ds_byte(game, kEndArmed, 1);
        return;
    }
    if (defer != 0 && w == 2) ending::show_ending(game, a, defer, extra);
    state::poke_ds_byte(game, kEndArmed, 0);
    if (!state::init_world(game, w, a)) fatal_world_load(game);
    // init_world has replaced the world, so the old level's position no longer applies. 0xFF makes
    // save_position skip it.
    state::poke_ds_byte(game, kLevel, 0xFF);
    if (!enter_area(call, w, a, 0)) fatal_world_load(game);
    boot::main_screen(game, false);
}

void world_event(WalkCall& call) {
    GroundGame& game = call.game;
    const auto e = ds(game, kEvent, 1);
    // Saved before any service runs, so that the party can be put back at the end.
    save_position(game);
    if (e == 9 || e == 10) {
        state::enter_starport(game);
        state::poke_ds_word(game, kViewRestored, 0);
        restore_view(game);
        state::poke_ds_word(game, kViewRestored, 1);
    } else if (e == 8) {
        // A launch leaves the position and facing alone; the host has to act on the flag.
        game.launch_requested = true;
        return;
    } else if (e == 20) {
        state::save_restore_service(game, 1);
    } else if (e >= 11 && e <= 19) {
        // Events 11 to 19 index nine bytes from 0x5E06, the start of the level record init_world
        // writes. A nonzero byte opens the building; a zero one brings the message, if its text is
        // found.
        if (ds(game, u16(0x5DFB + e), 1) != 0) {
            state::enter_building(game);
        } else if (const FarPtr text = state::find_text(game, "Nobody seems to be in.");
                   text.segment != 0) {
            render::show_far_message(game, text.offset, text.segment);
        }
    }
    // The party returns to its previous cell facing the other way, also when nobody was in or the
    // event code matched no case.
    to_saved_position(game);
    turn_about(game);
}

// Finishes a starport visit that was broken off. It saves no position itself and relies on the
// pair world_event stored before entering.
void resume_ground_view(GroundGame& game) {
    state::poke_ds_word(game, kViewRestored, 0);
    state::resume_starport(game);
    restore_view(game);
    state::poke_ds_word(game, kViewRestored, 1);
    to_saved_position(game);
    turn_about(game);
    state::poke_ds_byte(game, kEvent, 0xFF);
}

bool arrive_at_starport(WalkCall& call) {
    GroundGame& game = call.game;
    const auto w = u16(state::party_peek_byte(game, 6));
    const auto a = u16(state::party_peek_byte(game, 7));
    const FarPtr party = state::peek_far_ptr(game, kPartyPointer);
    // The entry list lies inside the party block. It must be set before enter_area, because
    // placing the area objects writes through this pointer.
    state::poke_far_ptr(game, kEntryList, FarPtr{u16(party.offset + 1538), party.segment});
    if (!state::init_world(game, w, a)) return false;
    menu::show_menu(game, FarPtr{render::kMainMenu, kDataSegment});
    state::poke_ds_byte(game, kLevel, 0xFF);
    if (!enter_area(call, w, a, 0)) return false;
    // The starport sign shown on the first arrival is a text of the 1990 image that this
    // build does not know; only its once-only flag is kept.
    state::party_poke_byte(game, 193, state::party_peek_byte(game, 193) & 0x7F);
    const FarPtr arrival = state::peek_far_ptr(game, kArrivalText);
    render::show_far_message(game, arrival.offset, arrival.segment);
    // Overrides the saved position that enter_area has just applied.
    set_position(game, 22, 6);
    state::poke_ds_byte(game, kEvent, 0xFF);
    return true;
}

// Unlike go_to_area, reports a failed load to its caller instead of ending the program. The resets
// after enter_area are reached only when the level was really entered.
bool reenter_world(WalkCall& call) {
    GroundGame& game = call.game;
    const auto w = u16(state::party_peek_byte(game, 6));
    const auto a = u16(state::party_peek_byte(game, 7));
    state::poke_ds_word(game, kBrokenUp, 0);
    state::poke_ds_word(game, 0x6D2E, 0);
    if (!state::init_world(game, w, a)) return false;
    state::poke_ds_byte(game, kLevel, 0xFF);
    if (!enter_area(call, w, a, 0)) return false;
    state::poke_ds_byte(game, kGateChecked, 0);
    state::poke_ds_byte(game, kOffences, 0);
    state::poke_ds_byte(game, kHeldCount, 0);
    state::poke_ds_word(game, kFacing, 4);
    state::poke_ds_byte(game, kBomb, 100);
    state::poke_ds_byte(game, kVehicle, 0);
    state::poke_ds_byte(game, 0x6D31, 0);
    state::poke_ds_word(game, kViewRebuild, 0xFFFF);
    state::poke_ds_byte(game, kEvent, 0xFF);
    // Fourteen bytes are the saved pairs of levels 1 to 7. The pair of level 0 is left out, so its
    // position stays.
    state::write_bytes(game, kDataSegment, u16(kSavedPos + 2), read_ds(game, kDefaultPos, 14));
    return true;
}

void fatal_world_load(GroundGame& game) {
    // The step record goes to the host first, so the state at the failure is still handed over.
    state::dump_party(game);
    engine::fatal(3, "ground: unable to load W.DAT world/level");
}

}  // namespace ks1::walk
