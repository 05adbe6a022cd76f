/*
 * Puts the party position on the walker being moved, plays the sounds a step has queued, and looks
 * for the key to a door. The routines share no objects: their state is in data-segment cells,
 * which hold positions in half cells and sounds as number plus one. The two that change state end
 * with a redraw, while the key search only reads.
 */
#include "ks1/ground/walk/leader.h"

#include "ks1/ground/walk/objects.h"

namespace ks1::walk {

namespace {

using state::FarPtr;

// Walker record fields.
constexpr std::uint16_t kTarget = 5;  // byte: bound NPC, 1-based
constexpr std::uint16_t kX = 8;
constexpr std::uint16_t kY = 10;
constexpr std::uint16_t kAimX = 12;
constexpr std::uint16_t kAimY = 14;
constexpr std::uint16_t kDestX = 16;
constexpr std::uint16_t kDestY = 18;

// NPC numbers start at 1, so the base lies one record low: NPC 1 has its row at 0x6414 + 46 =
// 0x6442.
constexpr std::uint16_t kNpcRow = 0x6414;  // NPC v's row at + 46v, its column two bytes on
constexpr std::uint16_t kNpcBytes = 46;

// Member record places in the party block.
constexpr std::uint16_t kHits = 0x102 + 37;
constexpr std::uint16_t kHandCells[] = {21, 22};
constexpr std::uint16_t kSystem = 6;
constexpr std::uint16_t kPlanet = 7;

std::uint16_t ds_word(const GroundGame& game, std::uint32_t at) {
    return static_cast<std::uint16_t>(state::peek_ds(game, static_cast<std::uint16_t>(at), 2));
}

std::uint8_t far_byte(const GroundGame& game, FarPtr p, std::uint16_t by) {
    return static_cast<std::uint8_t>(
        state::peek(game, p.segment, static_cast<std::uint16_t>(p.offset + by), 1));
}

}  // namespace

void sync_leader_pos(WalkCall& call) {
    GroundGame& game = call.game;
    const std::uint32_t w = kWalkers + kWalkerBytes * ds_word(game, kWalker);
    // A destination row of zero means no destination, so even in orders mode such a walker is
    // shown at its real position.
    const bool orders = state::peek_ds(game, kOrdersMode, 1) != 0 && ds_word(game, w + kDestX) != 0;
    state::poke_ds_word(game, kRow, ds_word(game, w + (orders ? kDestX : kX)));
    state::poke_ds_word(game, kCol, ds_word(game, w + (orders ? kDestY : kY)));
    if (const std::uint32_t v = state::peek_ds(game, static_cast<std::uint16_t>(w + kTarget), 1);
        v != 0) {
        state::poke_ds_word(game, static_cast<std::uint16_t>(w + kAimX),
                            ds_word(game, kNpcRow + kNpcBytes * v));
        state::poke_ds_word(game, static_cast<std::uint16_t>(w + kAimY),
                            ds_word(game, kNpcRow + 2 + kNpcBytes * v));
    }
    state::poke_ds_byte(game, kAimHeld, 0);
    call_routine_wide(call, "redraw");
}

void play_pending_sounds(WalkCall& call) {
    GroundGame& game = call.game;
    // The cell holds the sound number plus one, so 6 plays sound 5. With no step sound the other
    // two cells stay set and wait for the next one.
    const std::uint32_t step = state::peek_ds(game, kStepSound, 1);
    if (step == 0) return;
    call_routine_wide(call, "sound", {step - 1});
    call_routine_wide(call, "wait_ticks", {3});
    if (state::peek_ds(game, kAlsoSound4, 1) != 0) call_routine_wide(call, "sound", {4});
    if (const std::uint32_t further = state::peek_ds(game, kFurtherSound, 1); further != 0)
        call_routine_wide(call, "sound", {further - 1});
    state::poke_ds_byte(game, kStepSound, 0);
    state::poke_ds_byte(game, kFurtherSound, 0);
    state::poke_ds_byte(game, kAlsoSound4, 0);
    call_routine_wide(call, "redraw");
}

FarPtr door_key(const GroundGame& game, std::uint16_t d) {
    if (state::peek_ds(game, kMasterKey, 1) != 0) return state::find_text(game, "Master key");
    const std::uint32_t level = state::peek_ds(game, kLevel, 1);
    // The cell is a single byte, so levels 8 to 31 find a zero bit and their doors need no key.
    if (((state::peek_ds(game, kKeyedLevels, 1) >> (level & 31)) & 1) == 0)
        return state::find_text(game, "X");
    const bool one = ds_word(game, kBrokenUp) != 0;
    // A broken-up party can use just what the moved walker holds; otherwise members 0 to 4 are
    // searched and the first match wins.
    const std::uint16_t first = one ? ds_word(game, kWalker) : 0;
    const std::uint16_t last = one ? first : 4;
    for (std::uint32_t m = first; m <= last; ++m) {
        const auto member = static_cast<std::uint16_t>(m);
        if (state::party_peek_byte(game, static_cast<std::uint16_t>(kHits + 256 * m)) == 0)
            continue;
        for (const std::uint16_t s : kHandCells) {
            const FarPtr def = slot_item_record(game, member, s);
            if (is_null(def)) continue;
            // A key fits one door number on one level of one planet, so all four values must
            // match.
            if (far_byte(game, def, kDefB39) == state::party_peek_byte(game, kSystem) &&
                far_byte(game, def, kDefB40) == state::party_peek_byte(game, kPlanet) &&
                far_byte(game, def, kDefB41) == level && far_byte(game, def, kDefB43) == (d & 3))
                return def;
        }
    }
    return FarPtr{};
}

}  // namespace ks1::walk
