/*
 * Draws the map window and the party over it. draw_map fills an unlit level, redraws one cell,
 * copies the cached window or draws the whole window in strips of draw_tile calls and then
 * refreshes the cache. The cache holds the window without its NPC sprites, so draw_tile both
 * queues a sprite in the painter and records it in the blit list, from which queue_blit_list
 * queues it again when the cache is used. draw_figures works from the same view origin; positions
 * are in half cells of 8 pixels, two to a map cell.
 */
#include "ks1/ground/render/view.h"

#include <algorithm>
#include <array>

#include "engine/present/prim.h"
#include "ks1/display/text.h"
#include "ks1/ground/render/render.h"
#include "ks1/machine/memory_access.h"

namespace ks1::view {

namespace {

constexpr std::int32_t kViewRow = 54;
// Seven cells of 16 rows; the 24 bytes below are twelve cells of 16 pixels, 8 pixels to a byte.
constexpr std::int32_t kViewRows = 112;
constexpr std::int32_t kViewBytes = 24;
constexpr std::uint16_t kBlitRecord = 14;
constexpr std::uint16_t kNpcRecordBytes = 46;
constexpr std::uint16_t kWalkerBytes = 86;

// The address is cut to 16 bits, so a sum past 0xFFFF wraps to the start of the data segment.
std::uint32_t byte_at(const GroundGame& g, std::uint32_t at) {
    return state::peek_ds(g, static_cast<std::uint16_t>(at), 1);
}
std::uint32_t word_at(const GroundGame& g, std::uint32_t at) {
    return state::peek_ds(g, static_cast<std::uint16_t>(at), 2);
}
// Sign-extends the word: 0xFFFF is read as -1.
std::int32_t signed_at(const GroundGame& g, std::uint32_t at) {
    return static_cast<std::int16_t>(word_at(g, at));
}
void put_word(GroundGame& g, std::uint32_t at, std::int32_t v) {
    state::poke_ds_word(g, static_cast<std::uint16_t>(at), static_cast<std::uint32_t>(v));
}

std::uint16_t npc_record(std::int32_t n) {
    return static_cast<std::uint16_t>(kNpcRecords + kNpcRecordBytes * n);
}

void empty_blit_list(GroundGame& g) {
    state::poke_far_ptr(g, kBlitEnd, state::FarPtr{kBlitList, kDataSegment});
}

// The far address of map cell (row, col), offsets wrapping at 16 bits.
state::FarPtr cell_at(const GroundGame& g, std::int32_t row, std::int32_t col) {
    const state::FarPtr map = state::peek_far_ptr(g, kMapPointer);
    // Cells take three bytes each, row after row. With 40 columns, row 2, column 5 is cell 85, 255
    // bytes into the map. Only the offset is advanced; the segment stays that of the map pointer.
    const std::int64_t index = std::int64_t{row} * word_at(g, kMapCols) + col;
    return {static_cast<std::uint16_t>(map.offset + 3 * index), map.segment};
}

struct Position {
    std::int32_t row = 0;
    std::int32_t col = 0;
    bool operator==(const Position&) const = default;
};

// NPC n's position with bit 0 cleared in both words: the cell it is framed on.
Position npc_cell_position(const GroundGame& g, std::int32_t n) {
    const std::uint16_t r = npc_record(n);
    // Rounds down to the cell's first half: 7 becomes 6, and 6 stays.
    return {signed_at(g, r + 32u) & ~1, signed_at(g, r + 34u) & ~1};
}

}  // namespace

std::uint8_t selected_walker(const GroundGame& game) {
    // draw_figures indexes five walker records with this number, so it must not exceed 4.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(byte_at(game, kWalker) & 7, 4));
}

void draw_map(GroundGame& game, paint::Painter& p) {
    GroundGame& g = game;
    const std::uint32_t level = byte_at(g, kLevel);
    // Levels 1 and 2 show nothing while the lights word is 0: the window is filled with colour 0
    // and no NPC is queued.
    if ((level == 1 || level == 2) && state::party_peek_word(g, kLights) == 0) {
        empty_blit_list(g);
        engine::prim::fill_rect(g.screen, p.draw_mode, p.page, kViewRow, 0, kViewRows, 192, 0,
                                p.pen.mode);
        return;
    }
    const std::int32_t top = signed_at(g, kViewTop), left = signed_at(g, kViewLeft);
    // An odd origin starts the view in the middle of a cell: top 7 means map row 3, entered 8
    // pixel rows down.
    const std::int32_t top_half = top & 1, left_half = left & 1;
    if (byte_at(g, kSingleCell) != 0 && word_at(g, kModeWord) != 0) {
        // This path draws a single cell, so the other NPCs have to come from the blit list. With
        // the party at row 10 and the view's top at 5, the cell is map row 5, view row 2, shifted
        // by 8: screen row 54 + 32 + 8 = 94.
        queue_blit_list(game, p);
        const std::int32_t row = signed_at(g, kPartyRow), col = signed_at(g, kPartyCol);
        const state::FarPtr cell = cell_at(g, row >> 1, col >> 1);
        draw_tile(game, p, cell.offset, cell.segment, (row - top) >> 1, (col - left) >> 1, 0, 0, 16,
                  2, top_half * 8, left_half);
        return;
    }
    // The origin is sign-extended and the stored key is not, hence the masks: a top of -1 has to
    // compare as 0xFFFF. On a match no tile is drawn, so the NPCs are queued from the list.
    if (word_at(g, kCacheTop) == (static_cast<std::uint32_t>(top) & 0xFFFF) &&
        word_at(g, kCacheLeft) == (static_cast<std::uint32_t>(left) & 0xFFFF)) {
        render::copy_rect(g, kCacheBuffer, 0, 0, kViewRows, kViewBytes, menu::kDrawPage, kViewRow,
                          0);
        queue_blit_list(game, p);
        return;
    }
    // The tiles drawn below record their NPCs afresh; records kept from the last position would be
    // queued again at their old places.
    empty_blit_list(g);
    const std::int32_t row0 = top >> 1, col0 = left >> 1;
    // One strip: the pieces of one map row across the view.
    const auto strip = [&](std::int32_t map_row, std::int32_t view_row, std::int32_t source_row,
                           std::int32_t height, std::int32_t dest_row) {
        const auto piece = [&](std::int32_t map_col, std::int32_t view_col,
                               std::int32_t source_byte, std::int32_t width,
                               std::int32_t dest_half) {
            const state::FarPtr cell = cell_at(g, map_row, map_col);
            draw_tile(game, p, cell.offset, cell.segment, view_row, view_col, source_row,
                      source_byte, height, width, dest_row, dest_half);
        };
        // On an even column twelve whole cells fill the 24 bytes. On an odd one the strip is the
        // right half of the first cell, eleven whole cells shifted by 8 pixels and the left half
        // of a thirteenth: 1 + 22 + 1 bytes, the last at x 176 + 8 = 184.
        if (left_half == 0) {
            for (std::int32_t j = 0; j < 12; ++j) piece(col0 + j, j, 0, 2, 0);
            return;
        }
        piece(col0, 0, 1, 1, 0);
        for (std::int32_t j = 0; j <= 10; ++j) piece(col0 + 1 + j, j, 0, 2, 1);
        piece(col0 + 12, 11, 0, 1, 1);
    };
    // The same split by rows: seven whole strips, or 8 + 6 * 16 + 8 = 112 rows, with the lower
    // half of the first map row on top and the upper half of the eighth at the bottom.
    if (top_half == 0) {
        for (std::int32_t k = 0; k < 7; ++k) strip(row0 + k, k, 0, 16, 0);
    } else {
        strip(row0, 0, 8, 8, 0);
        for (std::int32_t k = 1; k <= 6; ++k) strip(row0 + k, k - 1, 0, 16, 8);
        strip(row0 + 7, 6, 0, 8, 8);
    }
    // The view position differs from the cache key here (an equal one returned above).
    render::copy_rect(g, menu::kDrawPage, kViewRow, 0, kViewRows, kViewBytes, kCacheBuffer, 0, 0);
    // The key is stored along with the copied window, so that the next call at this position takes
    // the copy branch above.
    put_word(g, kCacheTop, top);
    put_word(g, kCacheLeft, left);
}

// Paints from the bottom up: terrain, overlays, objects, then the NPC as a queued sprite. The
// source offsets and sizes choose the part of the cell to show; columns and widths come in bytes
// and are turned into pixels by a factor of 8.
void draw_tile(GroundGame& game, paint::Painter& p, std::uint16_t cell_offset,
               std::uint16_t cell_segment, std::int32_t view_row, std::int32_t view_col,
               std::int32_t source_row_offset, std::int32_t source_byte_offset, std::int32_t height,
               std::int32_t width_bytes, std::int32_t dest_row_offset, std::int32_t dest_half_col) {
    GroundGame& g = game;
    const auto cell_byte = [&](std::uint16_t i) {
        return static_cast<std::uint8_t>(
            state::peek(g, cell_segment, static_cast<std::uint16_t>(cell_offset + i), 1));
    };
    // Byte 0 holds the terrain sheet choice in bit 0 and the first object's number in the other
    // seven bits; byte 1 is the tile; byte 2 has two overlay bits above a six-bit NPC number, 0
    // for none.
    const std::uint8_t flags = cell_byte(0), tile = cell_byte(1), attr = cell_byte(2);
    const std::int32_t dest_row = kViewRow + 16 * view_row + dest_row_offset;
    const std::int32_t dest_x = 16 * view_col + 8 * dest_half_col;
    const std::int32_t width = 8 * width_bytes, source_x = 8 * source_byte_offset;

    // Terrain.
    std::string_view sheet_file = "OBJ.DAT";
    std::uint32_t sheet = 4;
    if (flags & 1) {
        sheet_file = "X.DAT";
        std::uint8_t letter = static_cast<std::uint8_t>(byte_at(g, kTilesetLetter));
        if (letter >= 'A' && letter <= 'Z') letter = static_cast<std::uint8_t>(letter + 32);
        // The letter is lowered first, so 'I' and 'i' both give sheet 3; otherwise the digit
        // counts from '1', and '2' gives sheet 1.
        sheet = letter == 'i' ? 3u : static_cast<std::uint8_t>(byte_at(g, kTilesetDigit) - '1');
    }
    // Sheets hold 20 tiles to a row: tile 47 is row 2, column 7, taken from source row 32, x 112.
    paint::draw_picture(p, sheet_file, sheet, dest_row, dest_x,
                        16 * (tile / 20) + source_row_offset, 16 * (tile % 20) + source_x, height,
                        width, false, 0);
    // Overlays.
    if (attr & 0x80)
        paint::draw_picture(p, "OBJ.DAT", 3, dest_row, dest_x, source_row_offset, source_x, height,
                            width, true, 1);
    if (attr & 0x40) {
        // The image's cells take the source column and width in bytes, while draw_picture takes
        // them in pixels: byte 1, width 1 is x 8, width 8.
        state::poke_ds_word(g, paint::kWindowSourceRow,
                            static_cast<std::uint32_t>(source_row_offset));
        state::poke_ds_word(g, paint::kWindowSourceColumn,
                            static_cast<std::uint32_t>(source_byte_offset));
        state::poke_ds_word(g, paint::kWindowHeight, static_cast<std::uint32_t>(height));
        state::poke_ds_word(g, paint::kWindowBytes, static_cast<std::uint32_t>(width_bytes));
        paint::draw_picture(p, "C.DAT", 1, dest_row, dest_x, source_row_offset, source_x, height,
                            width, true, 1);
    }
    // Objects lying on a whole cell; a chain that comes back to an object stops there.
    if (source_row_offset == 0 && source_byte_offset == 0 && flags >= 2) {
        const state::FarPtr table = state::peek_far_ptr(g, kObjectTable);
        std::array<bool, 128> seen{};
        // Flags 11 starts at object 5, whose record lies 45 bytes into the table. Byte 3 of a
        // record is the item to draw and byte 2 the next object; 0 or a number above 127 ends the
        // chain, which also keeps n within `seen`.
        std::uint32_t n = flags >> 1;
        do {
            if (seen[n]) break;
            seen[n] = true;
            const auto record = static_cast<std::uint16_t>(table.offset + 9 * n);
            const auto item =
                state::peek(g, table.segment, static_cast<std::uint16_t>(record + 3), 1);
            paint::draw_layout_item(p, "GROUND", item, dest_row, dest_x);
            n = state::peek(g, table.segment, static_cast<std::uint16_t>(record + 2), 1);
        } while (n >= 1 && n <= 127);
    }
    // The NPC standing on the cell.
    const std::int32_t npc = attr & 0x3F;
    if (npc == 0) return;
    const std::uint16_t record = npc_record(npc);
    std::int32_t source_row = source_row_offset, source_byte = source_byte_offset;
    std::int32_t rows = height, bytes = width_bytes, row = dest_row, x = dest_x;
    // An odd row puts the NPC half a cell below its cell. The half strip at the bottom then shows
    // none of it. From the half strip at the top it is drawn whole at the window's first row. From
    // a whole cell it moves 8 rows down, and in view row 6 that is row 158, where just 8 rows
    // remain.
    if (signed_at(g, record + 32u) & 1) {
        if (view_row != 0 && height != 16) return;
        source_row = 0;
        if (source_row_offset == 8) {
            rows = 16;
        } else {
            row = 62 + 16 * view_row + dest_row_offset;
            if (view_row == 6) rows = 8;
        }
    }
    // The same for an odd column: nothing from the right-hand half cell, the whole figure at x 0
    // from the left-hand one, else 8 pixels further right. In view column 11 that is x 184, with
    // one byte left.
    if (signed_at(g, record + 34u) & 1) {
        if (view_col != 0 && width_bytes != 2) return;
        source_byte = 0;
        if (source_byte_offset == 1) {
            bytes = 2;
        } else {
            if (view_col == 11) bytes = 1;
            x += 8;
        }
    }
    // Frames lie in groups of eight, 2 bytes each, and the signed byte 40 picks the group, -1
    // being the first. Byte 40 at 0 and byte 36 at 3 add 16 + 6 = 22 bytes, or 176 pixels.
    const auto animation = static_cast<std::int8_t>(byte_at(g, record + 40u));
    source_byte +=
        16 * (animation + 1) + 2 * static_cast<std::int32_t>(byte_at(g, record + 36u) % 8);
    const auto kind = static_cast<std::int32_t>(byte_at(g, record + 8u));
    p.sprites.push_back({kind, row, x, source_row, 8 * source_byte, rows, 8 * bytes});

    // The list runs from 0x6B9B to 0x6C27, exactly ten records of 14 bytes. An end pointer outside
    // it also stops the recording.
    const state::FarPtr end = state::peek_far_ptr(g, kBlitEnd);
    // Sprites past the list's ten records are drawn but not recorded: a record there would
    // write over the cells that follow it.
    if (end.segment != kDataSegment || end.offset < kBlitList ||
        end.offset + kBlitRecord > kBlitListEnd)
        return;
    // queue_blit_list reads these seven words by index, so the order must match there. Source
    // column, width and x are stored in bytes and multiplied by 8 again on reading.
    const std::int32_t words[] = {source_row, source_byte, rows, bytes, kind, row, x / 8};
    for (std::uint16_t i = 0; i < 7; ++i) put_word(g, end.offset + 2u * i, words[i]);
    state::poke_far_ptr(
        g, kBlitEnd,
        state::FarPtr{static_cast<std::uint16_t>(end.offset + kBlitRecord), kDataSegment});
}

void queue_blit_list(GroundGame& game, paint::Painter& p) {
    const GroundGame& g = game;
    // The limit is 0x10000 - 14, which keeps the reads inside the segment. A partial record before
    // the end is skipped, and an end at the list's start queues nothing.
    const std::uint32_t end = std::min<std::uint32_t>(word_at(g, kBlitEnd), 0xFFF2);
    for (std::uint32_t at = kBlitList; at + kBlitRecord <= end; at += kBlitRecord) {
        const auto w = [&](std::uint32_t i) { return signed_at(g, at + 2 * i); };
        p.sprites.push_back({w(4), w(5), 8 * w(6), w(0), 8 * w(1), w(2), 8 * w(3)});
    }
}

void draw_figures(GroundGame& game, paint::Painter& p) {
    GroundGame& g = game;
    const bool broken = word_at(g, kBrokenUp) != 0;
    const std::uint8_t selected = selected_walker(g);
    const std::uint32_t aiming = byte_at(g, kAiming);
    const bool suppressed = byte_at(g, kFrameSuppressor) != 0;
    const Position cursor{signed_at(g, kPartyRow), signed_at(g, kPartyCol)};
    const std::uint32_t facing = word_at(g, kFacing);
    const auto walker = [](std::uint32_t w) { return kWalkers + kWalkerBytes * w; };
    const std::uint32_t sel = walker(selected);
    const auto target_position = [&]() {
        // Target 0 means that no NPC is chosen, and the aim follows the cursor.
        const auto target = static_cast<std::int8_t>(byte_at(g, sel + 5));
        return target != 0 ? npc_cell_position(g, target) : cursor;
    };
    // The cursor serves three purposes for the selected walker: an aim point at +12, an order
    // position at +16, or its own position at +8 with the facing. This comes before the drawing
    // loop, which reads +8 back.
    if (broken) {
        if (aiming != 0) {
            const Position aim = target_position();
            put_word(g, sel + 12, aim.row);
            put_word(g, sel + 14, aim.col);
        } else if (byte_at(g, kOrdersMode) != 0) {
            put_word(g, sel + 16, cursor.row);
            put_word(g, sel + 18, cursor.col);
        } else {
            put_word(g, sel + 8, cursor.row);
            put_word(g, sel + 10, cursor.col);
            state::poke_ds_byte(g, static_cast<std::uint16_t>(sel + 1), facing & 0xFF);
        }
    }
    const std::int32_t top = signed_at(g, kViewTop), left = signed_at(g, kViewLeft);
    const bool vehicle = byte_at(g, kVehicle) != 0;
    // One figure: `walker_number` is -1 for the grouped party.
    const auto figure = [&](Position at, std::uint32_t face, std::uint16_t kind,
                            std::uint32_t phase, bool may_move, std::int32_t walker_number) {
        const bool moved =
            may_move && !(at == Position{signed_at(g, kLastRow), signed_at(g, kLastCol)});
        std::int32_t source_x = static_cast<std::int32_t>(16 * face);
        // A phase group is eight facings of 16 pixels. Facing 3 in phase 2 is x 48 + 256 = 304 on
        // foot, but 48 + 128 = 176 in the vehicle, whose phase 1 uses the first group.
        if (phase != 0) source_x += 128 * static_cast<std::int32_t>(vehicle ? phase - 1 : phase);
        // The exclusive or swaps phases 1 and 2. The figure below still uses the old phase; the
        // new one serves a later draw.
        if (moved && phase != 0) put_word(g, kWalkPhase, static_cast<std::int32_t>(phase ^ 3));
        put_word(g, kLastRow, at.row);
        put_word(g, kLastCol, at.col);
        put_word(g, kMoved, moved ? 1 : 0);
        const std::int32_t row = kViewRow + 8 * (at.row - top), x = 8 * (at.col - left);
        paint::draw_cdat_sprite(p, kind, row, x, 0, source_x, 16, 16);
        if (walker_number >= 0) {
            p.pen.colour = static_cast<std::uint8_t>(walker_number + 1);
            paint::draw_layout_item(p, "GROUND", 49, 60 + 8 * (at.row - top), x + 5);
        }
    };
    if (!broken) {
        figure(cursor, facing, vehicle ? 1 : 0, word_at(g, kWalkPhase), true, -1);
        return;
    }
    for (std::uint32_t w = 0; w < 5; ++w) {
        const std::uint32_t rec = walker(w);
        if (byte_at(g, rec) == 0) continue;
        const Position own{signed_at(g, rec + 8), signed_at(g, rec + 10)};
        const std::uint32_t own_facing = byte_at(g, rec + 1);
        if (w == selected) {
            // While aiming, the cursor no longer stands for the walker, which is then drawn from
            // its own record. The others use their own phase at +20 and never advance kWalkPhase.
            const bool at_cursor = aiming == 0;
            figure(at_cursor ? cursor : own, at_cursor ? facing : own_facing, 2,
                   word_at(g, kWalkPhase), suppressed || aiming == 0, static_cast<std::int32_t>(w));
        } else {
            figure(own, own_facing, 2, word_at(g, rec + 20), false, static_cast<std::int32_t>(w));
        }
    }
    if (!suppressed && aiming == 1) {
        const Position aim = target_position();
        const std::int32_t y0 = 8 * (aim.row - top), x0 = 8 * (aim.col - left);
        // The frame in colour 0 lies one pixel down and right and must come first, so that the
        // frame in the walker's colour covers it where they cross.
        engine::prim::draw_frame(g.screen, p.draw_mode, p.page, 55 + y0, 1 + x0, 69 + y0, 15 + x0,
                                 0, p.pen.mode);
        engine::prim::draw_frame(g.screen, p.draw_mode, p.page, 54 + y0, x0, 68 + y0, 14 + x0,
                                 static_cast<std::uint8_t>(selected + 1), p.pen.mode);
    }
}

}  // namespace ks1::view
