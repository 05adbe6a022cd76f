/*
 * Moves the party, a single walker or the aim cursor over the map, and decides which cells the
 * party and the NPCs may enter. Positions count half cells, so a step has two halves and a
 * position stands on a map cell only when row and column are both even. try_move judges a cell and
 * leaves flags for what happens there; move_party acts on such flags at the half step, and
 * resolve_event runs a pending event. try_move and npc_can_step change the map and the game state
 * as they judge, so call them for a real step, not just to look.
 */
#include "ks1/ground/walk/move.h"

#include <cstdlib>

#include "ks1/display/text.h"

#include "ks1/ground/render/render.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/services.h"

namespace ks1::walk {

namespace {

using state::FarPtr;

std::uint32_t move_ds(const GroundGame& game, std::uint16_t at, unsigned width) {
    return state::peek_ds(game, at, width);
}
std::int16_t ds_signed_word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(move_ds(game, at, 2));
}
std::uint16_t move_u16(std::int32_t v) {
    return static_cast<std::uint16_t>(v);
}
std::uint32_t move_wide(WalkCall& call, std::string_view name,
                        std::initializer_list<std::uint32_t> args = {}) {
    return call_routine_wide(call, name, args);
}
std::uint32_t ptr_arg(std::int32_t v) {
    return static_cast<std::uint16_t>(v);
}

std::uint16_t walker_record(const GroundGame& game) {
    return move_u16(kWalkers + kWalkerBytes * move_ds(game, kWalker, 2));
}

// Whether an active walker other than the selected one stands at the doubled position.
bool other_walker_at(const GroundGame& game, std::int32_t x, std::int32_t y, bool skip_selected) {
    const auto selected = move_ds(game, kWalker, 2);
    for (std::uint16_t w = 0; w < 5; ++w) {
        if (skip_selected && w == selected) continue;
        const auto r = move_u16(kWalkers + kWalkerBytes * w);
        if (move_ds(game, r, 1) == 0) continue;
        if (ds_signed_word(game, move_u16(r + 8)) == x &&
            ds_signed_word(game, move_u16(r + 10)) == y)
            return true;
    }
    return false;
}

void poke_cell(GroundGame& game, FarPtr cell, std::uint16_t index, std::uint32_t value) {
    state::poke(game, cell.segment, move_u16(cell.offset + index), value, 1);
}
std::uint8_t cell_byte(const GroundGame& game, FarPtr cell, std::uint16_t index) {
    return static_cast<std::uint8_t>(
        state::peek(game, cell.segment, move_u16(cell.offset + index), 1));
}

// A trap tile: it becomes its sprung form and the party or view takes note.
void spring_trap(GroundGame& game, FarPtr cell, std::uint8_t tile) {
    // Tile 15 becomes 35 and 16 becomes 36. Both new tiles are of kind 1, which foot_terrain lets
    // through, and neither is tested as a trap again.
    poke_cell(game, cell, 1, tile + 20u);
    state::poke_ds_word(game, kViewRebuild, 0xFFFF);
}

std::uint8_t leader_skill(const GroundGame& game, std::uint16_t skill) {
    const auto leader = move_ds(game, kLeader, 1);
    return static_cast<std::uint8_t>(
        state::party_peek_byte(game, move_u16(0x102 + 0x100 * leader + 0x29 + skill)));
}

// The door tile try_move remembers, stored on every way out.
struct DoorNote {
    // The destructor stores the tile after the return value is worked out, so try_move itself
    // still sees the old kDoorTile throughout. That delay is what keeps a door open while the
    // party steps into it.
    GroundGame& game;
    std::optional<std::uint8_t> tile;
    ~DoorNote() {
        if (tile) state::poke_ds_byte(game, kDoorTile, *tile);
    }
};

}  // namespace

// Appends one facing to the walker's route: the length is at +22 and the steps start at +23, so
// with length 3 the facing goes to +26 and the length becomes 4. There is no limit check here; the
// caller must have found the route not full.
void queue_walker_step(GroundGame& game, std::uint16_t record, std::uint8_t facing) {
    const auto len = static_cast<std::int8_t>(move_ds(game, move_u16(record + 22), 1));
    state::poke_ds_byte(game, move_u16(record + 23 + len), facing);
    state::poke_ds_byte(game, move_u16(record + 22), static_cast<std::uint8_t>(len + 1));
}

// The kind is the tile number divided by 20. Kinds 0 and 1 (tiles 0 to 39) can be walked on with
// either flag, kinds 2 to 4 (tiles 40 to 99) only with the flag set, and higher kinds not at all.
bool foot_terrain(const GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                  std::int16_t kind) {
    const auto flag = state::peek(game, segment, offset, 1) & 1;
    return kind < 2 || (kind < 5 && flag != 0);
}

// Turns or steps in direction f. Returns 1 when there is nothing to do or the walker's route is
// full, and 0 otherwise, even if the way was blocked, so 0 does not mean that the position
// changed.
std::uint32_t move_party(WalkCall& call, std::int16_t dx, std::int16_t dy, std::uint16_t f) {
    GroundGame& game = call.game;
    if (dx == 0 && dy == 0) return 1;
    const std::uint16_t w = walker_record(game);
    const bool no_anim = move_ds(game, kNoAnimation, 1) != 0;
    const bool aim = move_ds(game, kAimHeld, 1) != 0;
    const bool orders = move_ds(game, kOrdersMode, 1) != 0;
    // Phase 0 is standing still. Starting at 1 lets the later XOR with 3 swap 1 and 2; from 0 it
    // would give 3.
    if (move_ds(game, kWalkPhase, 2) == 0 && (no_anim || !aim))
        state::poke_ds_word(game, kWalkPhase, 1);
    // The player's own step drops the walker's target or its route; a walker that the NPC tick
    // moves along its route (DS:6D11 set) keeps both.
    if (!no_anim && aim) {
        state::poke_ds_byte(game, move_u16(w + 5), 0);
    } else if (!no_anim && !orders) {
        state::poke_ds_word(game, move_u16(w + 16), 0);
        state::poke_ds_word(game, move_u16(w + 18), 0);
        state::poke_ds_word(game, move_u16(w + 20), 0);
        state::poke_ds_byte(game, move_u16(w + 22), 0);
    }
    // This tests for equality, so a length must never pass kRouteMax. Both places that queue a
    // step check it first.
    const auto route_full = [&] { return move_ds(game, move_u16(w + 22), 1) == kRouteMax; };

    auto facing = static_cast<std::int32_t>(move_ds(game, kFacing, 2));
    // A new direction only turns the party, and the step itself takes another call. The aim cursor
    // has no such turn and moves at once.
    if (f != facing && !aim) {
        if (orders) {
            if (route_full()) {
                move_wide(call, "beep");
                return 1;
            }
            queue_walker_step(game, w, static_cast<std::uint8_t>(f));
        }
        // Picks the shorter way round the eight facings. From 1 to 6 the gap is 5, so it turns
        // down through 0 and 7 to 6 in three steps; a gap of 4 takes the direct way without
        // wrapping.
        const std::int32_t target = f;
        const int direction =
            ((target < facing && facing - target < 5) || (target > facing && target - facing >= 5))
                ? -1
                : 1;
        if (no_anim) {
            state::poke_ds_word(game, kFacing, f);
        } else {
            // The limit of eight turns ends the loop even if the target is not a facing from 0 to
            // 7.
            for (int turn = 0; turn < 8 && facing != target; ++turn) {
                state::poke_ds_byte(game, kTurning, 1);
                const std::int32_t row = ds_signed_word(game, kRow);
                const std::int32_t col = ds_signed_word(game, kCol);
                move_wide(call, "invalidate_rect",
                          {ptr_arg(54 + 8 * (row - ds_signed_word(game, kViewRow))),
                           ptr_arg(col - ds_signed_word(game, kViewCol)), 16, 2});
                facing = (facing + direction + 8) % 8;
                state::poke_ds_word(game, kFacing, static_cast<std::uint32_t>(facing));
                move_wide(call, "mark_time");
                move_wide(call, "redraw");
                move_wide(call, "wait_ticks", {1});
            }
            // The whole view is 14 half rows of 8 by 24 half columns, which is 7 by 12 map cells.
            move_wide(call, "invalidate_rect", {54, 0, 112, 24});
            state::poke_ds_byte(game, kTurning, 0);
        }
        // The turn has been queued as a route step of its own, so a planned turn and the step
        // after it fill two places.
        if (orders) return 0;
        state::poke_ds_word(game, kWalkPhase, move_ds(game, kWalkPhase, 2) ^ 3);
        return 0;
    }

    const std::int32_t row = ds_signed_word(game, kRow);
    const std::int32_t col = ds_signed_word(game, kCol);
    // The next cell is checked only from a full cell; half way between two cells it has been
    // judged already. From row 10, column 6 with dx 1 and dy 0, cell 6, 3 is asked for.
    if (row % 2 == 0 && col % 2 == 0) {
        if (move_wide(call, "can_enter", {ptr_arg(row / 2 + dx), ptr_arg(col / 2 + dy)}) == 0) {
            if (!no_anim) {
                state::poke_ds_word(game, kMoveDelay, 4);
                state::poke_ds_word(game, kWalkPhase, 0);
                move_wide(call, "update_position", {0});
            }
            return 0;
        }
    }
    // The step is queued only after the cell was accepted, so a refused cell never enters the
    // route. A full route leaves the position as it was.
    if (orders && !aim) {
        if (route_full()) {
            move_wide(call, "beep");
            return 1;
        }
        queue_walker_step(game, w, static_cast<std::uint8_t>(f));
    }
    state::poke_ds_word(game, kPrevRow, move_u16(row));
    state::poke_ds_word(game, kPrevCol, move_u16(col));
    const std::int32_t new_row = row + dx;
    const std::int32_t new_col = col + dy;
    state::poke_ds_word(game, kRow, move_u16(new_row));
    state::poke_ds_word(game, kCol, move_u16(new_col));
    // Outside aim mode the facing already equals f here, so this write matters for the aim cursor,
    // which skipped the turn above.
    if (!orders) state::poke_ds_word(game, kFacing, f);
    if (!no_anim) move_wide(call, "update_position", {1});

    // Planning a route must not hurt the party, board a vehicle or bounce back, so the flags left
    // by the cell check are dropped.
    if (orders) {
        state::poke_ds_byte(game, kBumped, 0);
        state::poke_ds_byte(game, kBoarding, 0);
        state::poke_ds_byte(game, kPendingHit, 0);
    } else {
        if (move_ds(game, kPendingHit, 1) != 0) {
            if (move_ds(game, kVehicle, 1) != 0)
                move_wide(call, "damage", {0, 25, 4});
            else
                move_wide(call, "tick_party", {25, 4});
            state::poke_ds_byte(game, kPendingHit, 0);
            move_wide(call, "sound", {6});
        }
        if (move_ds(game, kBoarding, 1) != 0) {
            state::poke_ds_byte(game, kBoarding, 0);
            state::poke_ds_byte(game, kVehicle, move_ds(game, kRentedType, 1));
            if (game.mode != kModeHeadless)
                render::show_host_text(game, engine::bytes_of("You board the vehicle."));
            // The party is now half way, so adding the direction once more gives the doubled
            // position of the cell being entered.
            move_wide(call, "release_cell", {ptr_arg(new_row + dx), ptr_arg(new_col + dy)});
            state::poke_ds_word(game, kViewRebuild, 0xFFFF);
        }
        if (move_ds(game, kBumped, 1) != 0) move_wide(call, "sound", {5});
    }
    // Any value but -1 is a pending event. The party stops at the half step, and neither the door
    // closing nor the second half below is done in this call.
    if (static_cast<std::int8_t>(move_ds(game, kEvent, 1)) != -1) return 0;

    if (move_ds(game, kDoorClose, 1) != 0) {
        // Undoes what try_move did to open the door: the remembered tile goes back and flag bit 0
        // is set again. Clearing kDoorTile keeps the next step from closing it a second time.
        const FarPtr door = state::peek_far_ptr(game, kDoorCell);
        poke_cell(game, door, 1, move_ds(game, kDoorTile, 1));
        poke_cell(game, door, 0, cell_byte(game, door, 0) | 1u);
        state::poke_ds_byte(game, kDoorClose, 0);
        state::poke_ds_byte(game, kDoorTile, 0);
        state::poke_ds_word(game, kViewRebuild, 0xFFFF);
    }
    if (!no_anim) {
        // The second half goes on to the new cell, or back after a bump. From row 10 with dx 1 the
        // half step is 11, and the walk ends on 12 or again on 10. With kNoAnimation set the call
        // ends on 11 instead.
        const bool back = move_ds(game, kBumped, 1) != 0;
        if (back) state::poke_ds_byte(game, kBumped, 0);
        const int sign = back ? -1 : 1;
        state::poke_ds_word(game, kRow, move_u16(new_row + sign * dx));
        state::poke_ds_word(game, kCol, move_u16(new_col + sign * dy));
        move_wide(call, "update_position", {1});
        return 0;
    }
    if (move_ds(game, kWalkPhase, 2) != 0)
        state::poke_ds_word(game, kWalkPhase, move_ds(game, kWalkPhase, 2) ^ 3);
    return 0;
}

// Judges whether the party, the moved walker or the aim cursor may enter a map cell, given in full
// cells. Effects such as a pending event, a sprung trap or an opened door are applied before the
// terrain is judged, so they can remain even when the answer is false.
bool try_move(WalkCall& call, std::int16_t row, std::int16_t col) {
    GroundGame& game = call.game;
    const FarPtr cell = cell_at(game, move_u16(row), move_u16(col));
    DoorNote door{game, std::nullopt};
    const bool broken_up = move_ds(game, kBrokenUp, 2) != 0;
    auto attr = cell_byte(game, cell, 2);
    if (attr & 0x40) {
        if (broken_up) return false;
        state::poke_ds_byte(game, kBoarding, 1);
        return true;
    }
    if (broken_up) {
        const std::int32_t vr = ds_signed_word(game, kViewRow);
        const std::int32_t vc = ds_signed_word(game, kViewCol);
        // Keeps a lone walker inside the view. With view row 20, doubled rows 20 to 32 pass, which
        // are cells 10 to 16, seven rows in all; columns allow twelve.
        if (2 * row < vr || 2 * row > vr + 12 || 2 * col < vc || 2 * col > vc + 22) return false;
        // The aim cursor may go over terrain, NPCs and walkers alike, so it leaves before those
        // checks.
        if (move_ds(game, kAimHeld, 1) != 0) {
            state::poke_ds_word(game, kMoveDelay, 1);
            return true;
        }
        const bool flag = cell_byte(game, cell, 0) & 1;
        const auto tile = cell_byte(game, cell, 1);
        // These are the tiles that would start an event or call the police services below. A lone
        // walker is refused here, so those are left to the whole party.
        if (flag ? tile <= 4 : (tile <= 14 || tile == 38 || tile == 39)) return false;
        if (other_walker_at(game, 2 * row, 2 * col, true)) return false;
    }

    const auto vehicle = static_cast<std::uint8_t>(move_ds(game, kVehicle, 1));
    if (vehicle != 0) {
        const auto tile = cell_byte(game, cell, 1);
        if (vehicle == 1 && (cell_byte(game, cell, 0) & 1) == 0 && (tile == 15 || tile == 16)) {
            spring_trap(game, cell, tile);
            state::poke_ds_byte(game, kPendingHit, 1);
        }
    } else {
        const bool flag = cell_byte(game, cell, 0) & 1;
        const auto tile = cell_byte(game, cell, 1);
        // Flagged tiles 0 to 4 give events 0 to 4, and unflagged tiles 0 to 14 give 5 to 19, so
        // the two groups never share a number. Unflagged tile 3 becomes event 8.
        if (flag && tile < 5) {
            state::poke_ds_byte(game, kEvent, tile);
        } else if (flag && tile >= 236 && move_ds(game, kDoorLetter, 1) == 'I') {
            // The result is a far pointer with the offset in the low word and the segment in the
            // high word, and zero means no key. door_key uses the low two bits of the column as
            // the door number.
            const std::uint32_t key = move_wide(call, "door_key", {move_u16(col)});
            if (key != 0) {
                move_wide(call, "strcpy", {kKeyText, kPartySegment, key & 0xFFFF, key >> 16});
                move_wide(call, "strcat", {kKeyText, kPartySegment, kKeySuffix, kDataSegment});
                // The cell and its tile are kept so that move_party can close the door later. Tile
                // 34 is of kind 1, so the terrain check further down now lets the party through.
                state::poke_far_ptr(game, kDoorCell, cell);
                door.tile = tile;
                poke_cell(game, cell, 1, 34);
                poke_cell(game, cell, 0, cell_byte(game, cell, 0) & 0xFEu);
                state::poke_ds_word(game, kViewRebuild, 0xFFFF);
                // "X" is the text for a level without locks, so its doors open with the sound but
                // no message.
                if (state::peek(game, kPartySegment, kKeyText, 1) != 'X')
                    move_wide(call, "show_message", {kKeyText, kPartySegment});
                move_wide(call, "sound", {17});
            } else {
                // The tile is unchanged, and at 236 or more its kind is 11 or 12, so foot_terrain
                // refuses the step.
                move_wide(call, "show_message", {kNoKeyText, kDataSegment});
            }
        } else if (!flag && tile < 15) {
            state::poke_ds_byte(game, kEvent, tile + 5u);
        } else if (tile == 15 || tile == 16) {
            spring_trap(game, cell, tile);
            state::poke_ds_byte(game, kPendingHit, 1);
        } else if (tile == 17) {
            if (move_ds(game, kBomb, 1) == 100) {
                // Moving off 100 first keeps a second step on this tile from starting the sequence
                // again. resolve_event puts 100 back for events below 8.
                state::poke_ds_byte(game, kBomb, 99);
                move_wide(call, "show_message", {kBombText, kDataSegment});
                move_wide(call, "self_destruct");
            }
        } else if (tile == 19) {
            // An odd column stops the countdown and an even one starts it at 300, unless it is
            // already running. The armed NPC dies only if its index is below the monster count and
            // it is on the current level.
            if (col % 2 != 0) {
                state::poke_ds_word(game, kCountdown, 0);
                const auto n = move_ds(game, kTrapNpc, 1);
                const auto r = move_u16(kMonsters + kMonsterBytes * n);
                if (move_ds(game, kTrapArmed, 1) != 0 && n < move_ds(game, kMonsterCount, 1) &&
                    move_ds(game, move_u16(r + 2), 1) == move_ds(game, kLevel, 1)) {
                    const auto x = move_ds(game, move_u16(r + 32), 2),
                               y = move_ds(game, move_u16(r + 34), 2);
                    move_wide(call, "npc_dies", {x / 2, y / 2});
                    move_wide(call, "set_cell_flags", {x, y, 0});
                }
            } else if (move_ds(game, kCountdown, 2) == 0) {
                state::poke_ds_word(game, kCountdown, 300);
            }
        } else if (tile == 38) {
            if (move_wide(call, "police_check") == 0) return false;
        } else if (tile == 39) {
            move_wide(call, "police_encounter");
        }
    }

    // The cell is read again because the branches above may have changed it, for example a locked
    // door to 34 or a trap to 35.
    const bool flag = cell_byte(game, cell, 0) & 1;
    const auto tile = cell_byte(game, cell, 1);
    const std::uint32_t k = tile / 20u;
    attr = cell_byte(game, cell, 2);
    std::int32_t base = 7;
    // The low six bits hold the number of the NPC in the cell. Zero leaves the decision to the
    // terrain.
    const std::uint8_t npc = attr & 0x3F;
    if (npc == 0) {
        bool passable = false;
        switch (vehicle) {
            case 0:
                passable = move_wide(call, "foot_terrain", {cell.offset, cell.segment, k}) != 0;
                break;
            case 1:
                passable = move_wide(call, "vehicle_terrain", {cell.offset, cell.segment, k}) != 0;
                if (move_wide(call, "foot_terrain", {cell.offset, cell.segment, k}) != 0) base = 5;
                break;
            case 2:
                passable = flag ? !(k == 5 || k == 6)
                                : !((tile >= 40 && tile <= 59) || tile == 38 || tile == 39);
                break;
            case 3:
                passable = flag && tile >= 220 && tile <= 239;
                break;
            default:
                break;
        }
        if (!passable) return false;
    } else {
        if (vehicle == 1) {
            // In vehicle 1 the step is allowed even when the NPC survives; kBumped then makes
            // move_party play a sound and, when animated, go back to the starting cell.
            if (move_wide(call, "hit_npc", {move_u16(row), move_u16(col), 1, 5}) != 0) {
                move_wide(call, "npc_dies", {move_u16(row), move_u16(col)});
                move_wide(call, "set_cell_flags", {move_u16(2 * row), move_u16(2 * col), 128});
                state::poke_ds_word(game, kViewRebuild, 0xFFFF);
                move_wide(call, "sound", {4});
                state::party_poke_byte(game, 0x81, 1);
            } else {
                state::poke_ds_byte(game, kBumped, 1);
            }
            state::poke_ds_byte(game, kCollision, 1);
            base = 5;
        } else if (vehicle == 2) {
            base = 5;
        }
        if (game.mode != kModeHeadless) {
            const bool idle = !game.combat || !game.combat->encounter || game.combat->round == 0;
            if (idle && round::npc_blocks(game, npc)) {
                game.announce_pending = true;
                game.announce_unit = npc;
            }
        }
        // On foot and in vehicle 3 an NPC blocks the way, but only after it has been noted for
        // announcement.
        if (vehicle == 0 || vehicle == 3) return false;
    }

    // Wear adds one tick per 20 points of lost condition: 100 gives 0, 60 gives 2 and 0 gives 5.
    // For vehicle 2 at condition 60 with skill 1 the delay is 4 - 1 + 2 = 5.
    const std::int32_t p = (100 - static_cast<std::int32_t>(move_ds(game, kCondition, 1))) / 20;
    std::int32_t delay = 3;
    switch (vehicle) {
        case 1:
            delay = base + p - leader_skill(game, 5);
            break;
        case 2:
            delay = 4 - leader_skill(game, 26);
            break;
        case 3:
            delay = 6 - leader_skill(game, 57);
            break;
        default:
            if (flag && move_ds(game, kLevel, 1) == 0)
                delay = static_cast<std::int32_t>(move_ds(game, move_u16(kFootDelays + k), 1));
            break;
    }
    if (vehicle != 0) delay += p;
    state::poke_ds_word(game, kMoveDelay, move_u16(delay));

    if (broken_up) {
        const auto member = move_ds(game, kWalker, 2);
        // A member with this bit set walks two ticks faster, so the usual 3 becomes 1, but takes
        // damage whenever the random draw is 10.
        if (state::party_peek_byte(game, move_u16(0x102 + 0x100 * member + 0x28)) & 4) {
            state::poke_ds_word(game, kMoveDelay, move_u16(ds_signed_word(game, kMoveDelay) - 2));
            if (move_wide(call, "random", {20}) == 10) {
                move_wide(call, "damage", {member, 100, 1});
                move_wide(call, "status_panel");
            }
        }
    }
    // High skill can push the delay to zero or below, so it is compared as signed and raised to at
    // least 1.
    if (ds_signed_word(game, kMoveDelay) <= 0) state::poke_ds_word(game, kMoveDelay, 1);
    // A door opened in this call is not yet in kDoorTile, so it is not closed now. The next
    // accepted step sees the tile and asks move_party to close the door behind the party.
    if (move_ds(game, kDoorTile, 1) != 0) state::poke_ds_byte(game, kDoorClose, 1);
    state::poke_far_ptr(game, kLastCell, cell);
    return true;
}

// Judges whether the NPC whose record is at the far pointer may step to a map cell. Its type byte
// holds a class in the low three bits and a roaming radius in the upper five: 0x1A is class 2 with
// radius 3. Class 4 never steps.
bool npc_can_step(WalkCall& call, std::int16_t row, std::int16_t col, std::uint16_t offset,
                  std::uint16_t segment) {
    GroundGame& game = call.game;
    const auto field = [&](std::uint16_t at, unsigned width) {
        return state::peek(game, segment, move_u16(offset + at), width);
    };
    const auto type = static_cast<std::uint8_t>(field(7, 1));
    const std::uint8_t klass = type & 7;
    if (klass == 4) return false;
    if (const std::int32_t r = type >> 3; r != 0) {
        const auto home_row = static_cast<std::int16_t>(field(3, 2)) / 2;
        const auto home_col = static_cast<std::int16_t>(field(5, 2)) / 2;
        // The home position is stored doubled. Radius 3 allows at most 2 cells from home on either
        // axis, and radius 0 sets no limit.
        if (std::abs(row - home_row) >= r || std::abs(col - home_col) >= r) return false;
    }
    const FarPtr cell = cell_at(game, move_u16(row), move_u16(col));
    const auto attr = cell_byte(game, cell, 2);
    bool check_attr = true;
    // The party's cell is closed to NPCs unless it is in vehicle 2. While aiming, move_party moves
    // these same position cells with the cursor, so the cell counts as free if its attribute shows
    // nothing there. Bit 0x80 is ignored.
    if (row == ds_signed_word(game, kRow) / 2 && col == ds_signed_word(game, kCol) / 2 &&
        move_ds(game, kVehicle, 1) != 2) {
        if (move_ds(game, kAimHeld, 1) == 0 || (attr & 0x7F) != 0) return false;
        check_attr = false;
    }
    if (check_attr && (attr & 0x7F) != 0) return false;
    if (move_ds(game, kBrokenUp, 2) != 0 && other_walker_at(game, 2 * row, 2 * col, false))
        return false;
    // NPCs with this byte set may not leave the view of 7 by 12 cells.
    if (field(31, 1) != 0) {
        const std::int32_t vr = ds_signed_word(game, kViewRow);
        const std::int32_t vc = ds_signed_word(game, kViewCol);
        if (2 * row < vr || 2 * col < vc || row >= vr / 2 + 7 || col >= vc / 2 + 12) return false;
    }

    const bool flag = cell_byte(game, cell, 0) & 1;
    const auto tile = cell_byte(game, cell, 1);
    const std::uint8_t low = type & 3;
    const auto ground_tile = [&] { return tile >= 5 && tile <= 99; };
    // Besides testing the tile, this springs a trap in the cell. The NPC has not moved yet, so the
    // hit goes to its present position, halved from the record. The answer is true even when the
    // trap kills it.
    const auto trap_test = [&]() -> bool {
        if (tile != 15 && tile != 16) return tile >= 20 && tile <= 39;
        poke_cell(game, cell, 1, tile + 20u);
        const auto x = static_cast<std::uint16_t>(field(32, 2));
        const auto y = static_cast<std::uint16_t>(field(34, 2));
        if (move_wide(call, "hit_npc", {move_u16(x / 2), move_u16(y / 2), 1, 25}) != 0) {
            move_wide(call, "set_cell_flags", {move_u16(2 * row), move_u16(2 * col), 128});
            move_wide(call, "npc_dies", {move_u16(x / 2), move_u16(y / 2)});
            move_wide(call, "set_cell_flags", {x, y, 0});
            state::poke_ds_word(game, kViewRebuild, 0xFFFF);
        }
        return true;
    };
    bool ground1 = false, ground2 = false;
    if (flag) {
        if (low == 0) return ground_tile();
        ground1 = tile >= 65 && tile <= 94;
        ground2 = tile >= 40 && tile <= 64;
    } else {
        if (tile == 38 || tile == 39) return false;
        if (low == 0) return trap_test();
        ground2 = true;
    }
    if (!ground1 && !ground2) return false;
    // Class 1 needs flagged tiles 65 to 94; class 2 needs flagged tiles 40 to 64 or unflagged
    // ground. These refusals must come before the final test, or a refused NPC would still spring
    // the trap.
    if (klass == 1 && !ground1) return false;
    if (klass == 2 && !ground2) return false;
    return flag ? ground_tile() : trap_test();
}

// Runs the event that try_move left in kEvent. Call it only while one is pending, because the
// empty value -1 would also take the first branch.
void resolve_event(WalkCall& call) {
    GroundGame& game = call.game;
    const auto e = static_cast<std::int8_t>(move_ds(game, kEvent, 1));
    if (e < 8 && move_ds(game, kBomb, 1) != 100) {
        state::poke_ds_byte(game, kBomb, 100);
        move_wide(call, "walker_panel", {0, 0});
    }
    // Events 0 to 4 belong to the party's current system and planet, 5 to 7 use the fixed pair 9,
    // 9, and the rest go to the world handler.
    if (e <= 4) {
        move_wide(call, "event_at",
                  {state::party_peek_byte(game, 6), state::party_peek_byte(game, 7), move_u16(e)});
    } else if (e <= 7) {
        move_wide(call, "event_at", {9, 9, move_u16(e)});
    } else {
        move_wide(call, "world_event");
    }
    // 0xFF reads back as -1, which lets move_party finish its steps again.
    state::poke_ds_byte(game, kEvent, 0xFF);
}

}  // namespace ks1::walk
