/*
 * Fires the shots of members and NPCs and settles what they do. party_fire and monster_attack each
 * choose damage, flight mode and sound, test the line, roll, scatter a miss and hand an Impact to
 * resolve_shot, which passes the hit on to the NPC or member struck and then to its death if need
 * be. Positions are in half cells, so a value shifted right by one is the map cell. All lasting
 * state is in the machine image, where the effect marker, the next leader and the pending sounds
 * carry information from one step to the next.
 */
#include "ks1/ground/combat/classic.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/core/panic.h"
#include "engine/present/prim.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/dialogue/dialogue.h"
#include "ks1/ground/ending.h"
#include "ks1/ground/render/inventory_screen.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/pictures.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/services.h"
#include "ks1/ground/walk/sound.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::combat {

namespace {

// Data-segment cells.
constexpr std::uint16_t kPortraitShown = 0x0292;  // byte: an NPC portrait is shown
constexpr std::uint16_t kPortrait = 0x0294;       // byte: the portrait shown, 0-based
constexpr std::uint16_t kEndingPending = 0x00B7;  // byte: the ending runs at the next chance
constexpr std::uint16_t kLineCheck =
    dseg::kNoAnimation;                         // byte: a blocked line refuses the shot (-> 2)
constexpr std::uint16_t kShotDone = 0x6D18;     // byte: 1 after a completed shot
constexpr std::uint16_t kMarkerShown = 0x6FB2;  // byte: the grouped party's marker is shown
constexpr std::uint16_t kNextLeader = 0x6D2E;   // u16: the member to lead next, 1-based
constexpr std::uint16_t kShotSound = 0x6C3F;    // byte: the pending shot sound + 1
constexpr std::uint16_t kKilled = 0x6C2E;       // byte: 1 after a kill
constexpr std::uint16_t kDropNote = 0x6EFC;     // u16: cleared after each occupied slot
constexpr std::uint16_t kOffenceText = 0x0E3F;  // the text of an offence noticed
// Paired by index with kMessageValues: npc_speech stores value i in word i just before a message
// is said. Its loop runs over this table's length, so the two must stay equally long.
constexpr std::uint16_t kMessageWords[] = {0x6E0A, 0x6E0E, 0x6E08, 0x6E00, 0x6E06, 0x6E04};
constexpr std::uint16_t kMessageValues[] = {3, 0xA9, 1, 0xBD, 0x28, 0xA9};

// Party block.
constexpr std::uint16_t kAliveMask = 0x00;
// A bit set indexed by NPC id, in which npc_dies marks the dead that have bit 3 of their attitude
// set.
constexpr std::uint16_t kObjectBits = 0x08;
constexpr std::uint16_t kFlag81 = 0x81;
// A 32-bit amount kept as two words, the low one first.
constexpr std::uint16_t kCredits = 0x88;
constexpr std::uint16_t kStations = 0xA0;  // 12 bytes: member + 1 or 0; 8..11 the reserve
// Records of five bytes. Byte +2 is the number of shots left for a weapon and the wear left for
// armour, whose value is in byte +1.
constexpr std::uint16_t kActiveObjects = 0xA82;

// Member record fields.
constexpr std::uint16_t kAttr = 0x14;
// A member is conscious only while the hits are above this value; being equal to it counts as
// knocked out.
constexpr std::uint16_t kHitsSplit = 0x24;
constexpr std::uint16_t kHits = 0x25;
// Bit 1 says that the death was already handled. The upper four bits count the coming hits that
// take_hit will halve, one used up by each.
constexpr std::uint16_t kFlags = 0x28;
constexpr std::uint16_t kSkills = 0x29;
// One byte for each skill, in the order of kSkills; the counts wrap from 255 to 0.
constexpr std::uint16_t kProgress = 0x79;
constexpr std::uint16_t kGrenades = 0xC9;
// Words with a 1-based active object number, below 1 when empty. Slot 20 supplies the armour value
// in take_hit, and the hand in use is slot 21 plus the walker's hand byte.
constexpr std::uint16_t kSlots = 0xCC;
constexpr std::uint16_t kDemolition = 16;
constexpr std::uint16_t kJack = 36;

// NPC record fields.
constexpr std::uint16_t kNpcId = 0;
constexpr std::uint16_t kNpcLevel = 2;
constexpr std::uint16_t kNpcPicture = 9;
constexpr std::uint16_t kNpcHits = 10;
// Does two jobs in hit_npc: it is what penetration is measured against, and ten times it is the
// morale an NPC gets back after breaking.
constexpr std::uint16_t kNpcRank = 11;
constexpr std::uint16_t kNpcAttitude = 13;
constexpr std::uint16_t kNpcCarried = 14;  // two u16 object types, +14 and +16
constexpr std::uint16_t kNpcMessage = 22;
constexpr std::uint16_t kNpcAmmo = 30;
constexpr std::uint16_t kNpcWeapon = 31;
constexpr std::uint16_t kNpcX = 32;
constexpr std::uint16_t kNpcY = 34;
constexpr std::uint16_t kNpcReactive = 38;
constexpr std::uint16_t kNpcMorale = 41;
// The place of the last shot that struck something, in half cells. A zero here means none, and
// monster_attack then picks a new target.
constexpr std::uint16_t kNpcLastX = 42;
constexpr std::uint16_t kNpcLastY = 44;

// Walker record fields.
constexpr std::uint16_t kWalkerHand = 2;
constexpr std::uint16_t kWalkerBuiltin = 3;
constexpr std::uint16_t kWalkerTarget = 5;
constexpr std::uint16_t kWalkerX = 8;
constexpr std::uint16_t kWalkerY = 10;
constexpr std::uint16_t kWalkerAimX = 12;
constexpr std::uint16_t kWalkerAimY = 14;
constexpr std::uint16_t kWalkerRouteLen = 22;

// Object-type record fields.
constexpr std::uint16_t kItemClass = 29;
constexpr std::uint16_t kItemSkill = 37;
constexpr std::uint16_t kItemSize = 38;
// For a weapon, bit 3 means that it uses up shots. For armour, the upper four bits are the value
// below which wear can't bring it.
constexpr std::uint16_t kItemKind = 39;
constexpr std::uint16_t kItemWear = 40;
constexpr std::uint16_t kItemPen = 41;
constexpr std::uint16_t kItemDamage = 42;

constexpr std::uint16_t kPartyDeath = 4;  // the digitized sound of a member's death

std::uint16_t u16(std::int32_t v) {
    return static_cast<std::uint16_t>(v);
}
std::int16_t s16(std::int32_t v) {
    // Going through the unsigned type keeps the low 16 bits: 40000 becomes -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}
std::uint32_t ds(const GroundGame& g, std::uint16_t at, unsigned width = 1) {
    return state::peek_ds(g, at, width);
}
std::int16_t ds_s16(const GroundGame& g, std::uint16_t at) {
    return s16(static_cast<std::int32_t>(ds(g, at, 2)));
}
void set_ds(GroundGame& g, std::uint16_t at, std::uint32_t v, unsigned width = 1) {
    state::poke(g, kDataSegment, at, v, width);
}
std::uint16_t walker(std::uint32_t m) {
    return u16(dseg::kWalkers + 86 * m);
}
std::uint16_t npc(std::uint32_t n) {
    return u16(dseg::kNpcRecordsFrom1 + 46 * n);
}
// The member record's field, through the bounded party-block access.
std::uint16_t rec(std::uint32_t m, std::uint16_t field) {
    // Records are 256 bytes apart: the hits of member 2 are at 0x102 + 0x200 + 0x25 = 0x327.
    return u16(0x102 + 0x100 * m + field);
}
std::uint32_t pbyte(const GroundGame& g, std::uint16_t at) {
    return state::party_peek_byte(g, at);
}
void set_pbyte(GroundGame& g, std::uint16_t at, std::uint32_t v) {
    state::party_poke_byte(g, at, v);
}
std::int16_t slot_word(const GroundGame& g, std::uint32_t m, std::uint32_t s) {
    return s16(static_cast<std::int32_t>(state::party_peek_word(g, rec(m, u16(kSlots + 2 * s)))));
}
// The party-block offset of active object n (1-based).
std::uint16_t active_object(std::int16_t n) {
    // Numbers start at 1, so object 3 is at 0xA82 + 10. Callers test for a number below 1 first,
    // as 0 would point ahead of the table.
    return u16(kActiveObjects + 5 * (n - 1));
}
std::uint32_t item_byte(const GroundGame& g, state::FarPtr item, std::uint16_t field,
                        unsigned width = 1) {
    // An empty slot reads as 0 in all fields, so callers can compare class or penetration without
    // a null test of their own.
    return walk::is_null(item) ? 0 : state::peek_far(g, item, field, width);
}
bool broken_up(const GroundGame& g) {
    return ds(g, dseg::kBrokenUp, 2) != 0;
}
// The number of the NPC in a cell, given in whole cells. Both an empty cell and one off the map
// give 0, so callers need a single test.
std::uint8_t cell_attr(const GroundGame& g, std::int32_t row, std::int32_t col) {
    const auto cell = fire::map_cell(g, row, col);
    return cell ? static_cast<std::uint8_t>((*cell)[2] & 0x3F) : 0;
}
std::int16_t abs16(std::int16_t v) {
    return s16(std::abs(static_cast<std::int32_t>(v)));
}

// The range modifier of a shot over the half-cell distance.
std::int32_t range_dm(std::int16_t dx, std::int16_t dy) {
    // The two axes are added, not combined as a diagonal: a target 2 cells down and 1 across is 4
    // + 2 = 6 half cells away and gets +1.
    const std::int32_t dist = abs16(dx) + abs16(dy);
    if (dist <= 4) return 2;
    if (dist <= 6) return 1;
    if (dist <= 13) return 0;
    return -1;
}

// A missed shot lands a cell off, kept inside the view.
void scatter(GroundGame& g, std::int16_t& x2, std::int16_t& y2) {
    // Each axis moves by -2, 0 or +2 half cells, one cell at most. A draw of 1 on both axes leaves
    // the aim where it was.
    x2 = s16(x2 - 2 + 2 * state::random(g, 3));
    y2 = s16(y2 - 2 + 2 * state::random(g, 3));
    const std::int16_t vx = ds_s16(g, dseg::kViewTop);
    const std::int16_t vy = ds_s16(g, dseg::kViewLeft);
    const std::int16_t rx = s16(x2 - vx) >> 1;
    const std::int16_t ry = s16(y2 - vy) >> 1;
    // Holds the landing cell to rows 0 to 6 and columns 0 to 11 of the view, since shot_path turns
    // down a target outside it. A row 7 cells below the top becomes top + 12, which is row 6.
    if (rx < 1) x2 = vx;
    if (rx >= 6) x2 = s16(vx + 12);
    if (ry < 1) y2 = vy;
    if (ry >= 11) y2 = s16(vy + 22);
}

// The path test before the impact by attack kind; other kinds test as they fly.
void path_to_impact(GroundGame& g, std::uint8_t kind, std::int16_t x, std::int16_t y,
                    std::int16_t& x2, std::int16_t& y2) {
    // The return value isn't needed: shot_path moves x2 and y2 back to the cell that stopped the
    // shot, or to the shooter when the path fails altogether, and the callers go on with those.
    // Mode 0 draws nothing.
    if (kind == 73 || kind == 105)
        shot_path(g, x, y, x2, y2, 0, true);
    else if (kind == 104 || kind == 120 || (kind >= 170 && kind <= 172))
        shot_path(g, x, y, x2, y2, 0, false);
}

std::int16_t screen_line(const GroundGame& g, std::int16_t x) {
    // Eight lines make a half cell. The 62 is the 54 lines above the view plus 8 to reach the
    // middle of a 16-line cell, the same point at which shot_path starts.
    return s16((x - ds_s16(g, dseg::kViewTop)) * 8 + 62);
}
std::int16_t screen_col(const GroundGame& g, std::int16_t y) {
    return s16((y - ds_s16(g, dseg::kViewLeft)) * 8 + 8);
}

// A line on the drawing page in its own Painter.
void draw_line(GroundGame& g, std::int32_t l0, std::int32_t c0, std::int32_t l1, std::int32_t c1,
               std::uint8_t colour) {
    paint::Painter p = paint::begin(g, 0);
    engine::prim::draw_line_logged(g.screen, p.draw_mode, p.page, l0, c0, l1, c1, colour,
                                   p.pen.mode);
    paint::commit(p);
}

void draw_beam(GroundGame& g, std::int16_t line0, std::int16_t col0, std::int16_t line1,
               std::int16_t col1, std::uint8_t colour, std::uint8_t shadow) {
    render::front_buffer(g);
    // The shadow goes first, one pixel down and right, so that the beam covers it where they
    // overlap.
    draw_line(g, line1 + 1, col1 + 1, line0 + 1, col0 + 1, shadow);
    draw_line(g, line1, col1, line0, col0, colour);
    render::back_buffer(g);
}

void record(GroundGame& g, std::string_view name, std::span<const std::uint16_t> args) {
    trace::record_event(g.trace, name, args, 0, 0);
}

// Shows the first copy of the text in the data segment, or the empty text at 0000:0000.
void show_text(GroundGame& g, std::string_view text) {
    const state::FarPtr at = state::find_text(g, text);
    render::show_far_message(g, at.offset, at.segment);
}

}  // namespace

// One die plus the entries against a target. Kind 0 adds a skill, kind 1 an attribute and kind 2 a
// fixed number; other kinds add nothing. With a die of 3, skill 2, modifier 1 and 3 in skill 36,
// the total is 3 + 2 + 1 + 1 = 7, which meets a target of 5.
bool skill_roll(GroundGame& game, std::uint16_t member, std::int16_t target,
                std::span<const RollEntry> entries) {
    const std::uint16_t args[] = {member, u16(target)};
    record(game, "skill_roll", args);
    std::int32_t total = state::random(game, 6) + 1;
    const auto bump = [&](std::uint32_t skill) {
        const std::uint16_t at = rec(member, u16(kProgress + skill));
        set_pbyte(game, at, (pbyte(game, at) + 1) & 0xFF);
    };
    for (const RollEntry& e : entries) {
        // A divisor of 0 stands for 1 and so can't cause a division by zero.
        const std::int32_t d = e.divisor == 0 ? 1 : e.divisor;
        switch (e.kind) {
            case 0: {
                const auto skill =
                    static_cast<std::int32_t>(pbyte(game, rec(member, u16(kSkills + e.index))));
                // Rounds away from zero: skill 5 with divisor 2 adds 3, and with divisor -2 it
                // takes 3 off. Attributes below are cut toward zero instead.
                total += (skill + std::abs(d) - 1) / d;
                bump(u16(e.index));
                break;
            }
            case 1:
                total +=
                    static_cast<std::int32_t>(pbyte(game, rec(member, u16(kAttr + e.index)))) / d;
                break;
            case 2:
                total += e.index;
                break;
            default:
                break;
        }
    }
    // Half of this skill, rounded down, is added to every roll whether or not an entry asks for
    // it, and its progress count goes up too.
    total += static_cast<std::int32_t>(pbyte(game, rec(member, kSkills + kJack))) / 2;
    bump(kJack);
    return s16(total) >= target;
}

// Returns 0 when the attack is refused, with nothing spent, and 1 when it went ahead. In orders
// mode 1 means only that the shot could be made: the function then leaves before any roll, flight
// or loss of ammunition.
std::uint16_t party_fire(walk::WalkCall& call, std::uint16_t m) {
    GroundGame& game = call.game;
    const std::uint16_t args[] = {m};
    record(game, "party_fire", args);
    const std::uint16_t w = walker(m);
    const std::int16_t x = ds_s16(game, w + kWalkerX);
    const std::int16_t y = ds_s16(game, w + kWalkerY);
    const auto hand_slot = u16(21 + ds(game, w + kWalkerHand));
    const std::int16_t object = slot_word(game, m, hand_slot);
    const state::FarPtr item = walk::slot_item_record(game, m, hand_slot);
    const auto builtin = static_cast<std::uint8_t>(ds(game, w + kWalkerBuiltin));
    // With no built-in weapon chosen this points one byte before the counts; it is used only where
    // builtin is not 0.
    const std::uint16_t grenades = rec(m, u16(kGrenades + builtin - 1));

    std::uint8_t kind = 73;
    // A mode above 0 is the colour of a beam, -1 a shot drawn as dots that obstacles stop, and -2
    // one that cells do not stop while it is drawn. The starting values here are those of the
    // built-in weapons.
    std::int16_t mode = -2;
    std::uint8_t shadow = 0;
    std::uint16_t sound = 0;
    // Built-in weapon 1 gets damage 7 and penetration 8, weapon 2 gets 10 and 10, weapon 3 gets 13
    // and 12.
    std::uint16_t damage = u16(3 * builtin + 4);
    std::uint16_t penetration = u16(2 * builtin + 6);
    std::uint16_t skill = kDemolition;
    if (builtin == 0) {
        if (object < 1 || item_byte(game, item, kItemClass, 2) != 2) return 0;
        kind = static_cast<std::uint8_t>(item_byte(game, item, kItemKind));
        // Only kinds with bit 3 set count their shots, so the others fire with a zero in that
        // byte.
        if ((kind & 8) != 0 && pbyte(game, active_object(object) + 2) == 0) return 0;
        damage = u16(item_byte(game, item, kItemDamage));
        penetration = u16(item_byte(game, item, kItemPen));
        skill = u16(item_byte(game, item, kItemSkill));
        switch (kind) {
            case 0:
                mode = -1, sound = 17;
                break;
            case 73:
            case 105:
                mode = -2, sound = 0;
                break;
            case 170:
                mode = s16(m + 1), sound = 10;
                break;
            case 171:
                mode = 8, sound = 14;
                break;
            case 172:
                mode = 6, shadow = 6, sound = 14;
                break;
            default:
                mode = -1, sound = 8;
                break;
        }
    } else if (pbyte(game, grenades) == 0) {
        return 0;
    }
    std::int16_t ax = ds_s16(game, w + kWalkerAimX);
    std::int16_t ay = ds_s16(game, w + kWalkerAimY);
    // Kind 0 reaches 3 half cells on each axis, so between even positions that is the next cell; 2
    // cells away is 4 and refused.
    if (kind == 0 && (abs16(s16(ax - x)) > 3 || abs16(s16(ay - y)) > 3)) return 0;
    const std::int32_t dm = range_dm(s16(ax - x), s16(ay - y));

    // Testing first lets a blocked shot be refused before any dice or ammunition are used; the 2
    // tells the blocked line apart from the other refusals.
    if (ds(game, kLineCheck) != 0 && shot_path(game, x, y, ax, ay, 0, mode == -2) == 1) {
        set_ds(game, kLineCheck, 2);
        return 0;
    }
    std::int16_t x2 = ds_s16(game, w + kWalkerAimX);
    std::int16_t y2 = ds_s16(game, w + kWalkerAimY);
    const bool orders = ds(game, dseg::kOrdersMode) != 0;
    const std::array<RollEntry, 2> roll = {RollEntry{0, s16(skill), 1}, RollEntry{2, s16(dm), 0}};
    // Orders mode skips the roll by short circuit, so planning draws no random number and raises
    // no progress count.
    if (orders || skill_roll(game, m, 5, roll)) {
        if (ds(game, w + kWalkerTarget) == 0) {
            set_ds(game, w + kWalkerTarget, cell_attr(game, x2 >> 1, y2 >> 1));
            const std::uint16_t pose[] = {w, kDataSegment};
            walk::call_routine(call, "walker_set_pose", pose);
        }
        if (orders) return 1;
    } else {
        scatter(game, x2, y2);
    }
    path_to_impact(game, kind, x, y, x2, y2);
    // The path was pulled back to the shooter, so there is no flight and no impact. This comes
    // before the counts below are lowered, so such a shot costs nothing.
    if (x2 == x && y2 == y) return 1;

    if (builtin != 0)
        set_pbyte(game, grenades, pbyte(game, grenades) - 1);
    else if ((kind & 8) != 0)
        set_pbyte(game, active_object(object) + 2, pbyte(game, active_object(object) + 2) - 1);
    // Draws the flight. Kinds that path_to_impact left alone are stopped by obstacles here, which
    // may still shorten x2 and y2, so the impact must be built afterwards.
    if (mode < 0 && kind != 0) shot_path(game, x, y, x2, y2, mode, false);

    Impact impact{screen_line(game, x),
                  screen_col(game, y),
                  screen_line(game, x2),
                  screen_col(game, y2),
                  5,
                  mode,
                  shadow,
                  damage,
                  penetration,
                  x2,
                  y2,
                  builtin,
                  0,
                  sound};
    if (resolve_shot(call, impact) == 0) {
        for (const std::uint16_t s : {skill, kJack}) {
            const std::uint16_t at = rec(m, u16(kProgress + s));
            set_pbyte(game, at, (pbyte(game, at) + 1) & 0xFF);
        }
    }
    if (ds(game, dseg::kWalkersFiring) == 0) walk::call_routine(call, "play_pending_sounds", {});
    render::redraw_member_panel(game, false, true);
    set_ds(game, kShotDone, 1);
    return 1;
}

// One NPC's shot at the party. The result is 0 on every path, so the outcome shows only in the NPC
// record and the state. Ammunition of 0 ends it at once, even for kind 0, which uses none up.
std::uint16_t monster_attack(walk::WalkCall& call, std::uint16_t offset, std::uint16_t segment,
                             std::uint16_t speech) {
    GroundGame& game = call.game;
    const std::uint16_t args[] = {offset, segment, speech};
    record(game, "monster_attack", args);
    const state::FarPtr n{offset, segment};
    const auto get = [&](std::uint16_t f, unsigned width = 1) {
        return state::peek_far(game, n, f, width);
    };
    const auto put = [&](std::uint16_t f, std::uint32_t v, unsigned width = 1) {
        state::poke_far(game, n, f, v, width);
    };
    const auto forget = [&] {
        put(kNpcLastX, 0, 2);
        put(kNpcLastY, 0, 2);
    };
    if (get(kNpcAmmo) == 0) return 0;

    std::uint16_t k = 0;
    // Draws until a member with hits left comes up. The limit ends the loop when nobody has any,
    // and the last draw then stands.
    for (std::uint32_t draw = 0; draw < 65536; ++draw) {
        k = state::random(game, 5);
        if (pbyte(game, rec(k, kHits)) != 0) break;
    }
    std::int16_t tx = ds_s16(game, dseg::kPartyRow);
    std::int16_t ty = ds_s16(game, dseg::kPartyCol);
    // A remembered place counts only while the party is broken up, and is aimed at again even if
    // the target has since moved.
    if (broken_up(game) && get(kNpcLastX, 2) != 0) {
        tx = s16(static_cast<std::int32_t>(get(kNpcLastX, 2)));
        ty = s16(static_cast<std::int32_t>(get(kNpcLastY, 2)));
    } else {
        // The current walker is aimed at through the party position while kAimHeld is 0, the
        // others through their own walker records; drop_all chooses its place by the same rule.
        if (broken_up(game) &&
            !(ds(game, dseg::kAimHeld) == 0 && k == ds(game, dseg::kWalker, 2))) {
            tx = ds_s16(game, walker(k) + kWalkerX);
            ty = ds_s16(game, walker(k) + kWalkerY);
        }
        forget();
    }

    const state::FarPtr items = state::peek_far_ptr(game, dseg::kItemTable);
    const state::FarPtr weapon{u16(items.offset + 46 * get(kNpcWeapon)), items.segment};
    const auto kind = static_cast<std::uint8_t>(state::peek_far(game, weapon, kItemKind, 1));
    const auto penetration = u16(state::peek_far(game, weapon, kItemPen, 1));
    const auto damage = u16(state::peek_far(game, weapon, kItemDamage, 1));
    const std::int16_t x = s16(static_cast<std::int32_t>(get(kNpcX, 2)));
    const std::int16_t y = s16(static_cast<std::int32_t>(get(kNpcY, 2)));
    std::int16_t mode = -1;
    std::uint8_t shadow = 0;
    std::uint16_t sound = 11;
    switch (kind) {
        case 0:
            sound = 17;
            if (abs16(s16(tx - x)) > 3 || abs16(s16(ty - y)) > 3) {
                forget();
                return 0;
            }
            break;
        case 73:
        case 105:
            mode = -2, sound = 0;
            break;
        case 170:
            mode = 9, sound = 10;
            break;
        case 171:
            mode = 8, sound = 14;
            break;
        case 172:
            mode = 6, shadow = 6, sound = 14;
            break;
        default:
            break;
    }
    const std::int32_t dm = range_dm(s16(tx - x), s16(ty - y));
    // The test runs on copies, since shot_path moves its target when blocked. A blocked line ends
    // the attack before any ammunition is used.
    std::int16_t cx = tx;
    std::int16_t cy = ty;
    if (shot_path(game, x, y, cx, cy, 0, mode == -2) != 0) {
        forget();
        return 0;
    }
    // The shot needs 6. With 17 hits the NPC adds 2, so at middle range, modifier 0, a die of 4 is
    // good and a die of 3 scatters.
    const std::int32_t roll =
        state::random(game, 6) + 1 + dm + static_cast<std::int32_t>(get(kNpcHits)) / 8;
    if (s16(roll) < 6) scatter(game, tx, ty);
    // Tested again because a scattered shot has a different line from the one that was found
    // clear.
    path_to_impact(game, kind, x, y, tx, ty);
    if (tx == x && ty == y) {
        forget();
        return 0;
    }
    if (kind != 0) {
        if (mode < 0) shot_path(game, x, y, tx, ty, mode, false);
        put(kNpcAmmo, (get(kNpcAmmo) - 1) & 0xFF);
    }
    const Impact impact{screen_line(game, x),
                        screen_col(game, y),
                        screen_line(game, tx),
                        screen_col(game, ty),
                        5,
                        mode,
                        shadow,
                        damage,
                        penetration,
                        tx,
                        ty,
                        0,
                        k,
                        sound};
    // A shot that struck nobody stores zeros, so the next attack picks a new target; otherwise the
    // cell struck is kept.
    if (resolve_shot(call, impact) == 0) tx = ty = 0;
    put(kNpcLastX, u16(tx), 2);
    put(kNpcLastY, u16(ty), 2);
    npc_speech(call, offset, segment, speech);
    return 0;
}

void npc_speech(walk::WalkCall& call, std::uint16_t offset, std::uint16_t segment,
                std::uint16_t speech) {
    GroundGame& game = call.game;
    const state::FarPtr n{offset, segment};
    const auto picture = static_cast<std::uint16_t>(state::peek_far(game, n, kNpcPicture, 1));
    // Drawn once, until npc_dies or other code clears the byte. The record counts pictures from 1
    // and 0 means none, while the cell holds them from 0.
    if (ds(game, kPortraitShown) == 0 && picture != 0 && broken_up(game)) {
        set_ds(game, kPortrait, picture - 1u);
        render::draw_npc_portrait(game, picture);
        render::show_top_strip(game);
        set_ds(game, kPortraitShown, 1);
    }
    // A negative number means nothing to say. 0xFFFF is stored once the message is used, so it
    // comes up a single time; with speech 1 and no offence it is kept for later.
    const std::int16_t t = s16(static_cast<std::int32_t>(state::peek_far(game, n, kNpcMessage, 2)));
    if (t < 0) return;
    if (speech == 0) {
        const auto id = static_cast<std::uint16_t>(state::peek_far(game, n, kNpcId, 2));
        // For these two ids the message number goes to go_to_area as an argument and is not said.
        if (id == 321 || id == 221) {
            walk::go_to_area(call, id == 321 ? 1 : 0, u16(t), 0, 0);
            npc_turn::redraw(game);
        } else if (t != 0) {
            for (std::size_t i = 0; i < std::size(kMessageWords); ++i)
                set_ds(game, kMessageWords[i], kMessageValues[i], 2);
            if (const engine::Result<void> said = dialogue::say_message(game, t, true); !said)
                engine::fatal(3, "ground: " + said.error());
        }
        state::poke_far(game, n, kNpcMessage, 0xFFFF, 2);
    } else if (speech == 1 && ds(game, dseg::kOffences) != 0) {
        render::show_far_message(game, kOffenceText, kDataSegment);
        state::poke_far(game, n, kNpcMessage, 0xFFFF, 2);
    }
}

void tick_party(walk::WalkCall& call, std::uint16_t penetration, std::uint16_t damage) {
    GroundGame& game = call.game;
    // Cleared before the hits so that a grouped party shows one effect marker: the first take_hit
    // to draw one sets the byte and the rest skip it.
    set_ds(game, kMarkerShown, 0);
    bool knocked = false;
    if (broken_up(game)) {
        knocked = take_hit(call, u16(ds(game, dseg::kWalker, 2)), penetration, damage) == 3;
    } else {
        // take_hit stands on the left of the "or" so that it runs for all five members; the other
        // way round, the first one knocked out would end the hits.
        for (std::uint16_t m = 0; m < 5; ++m)
            knocked = (take_hit(call, m, penetration, damage) == 3) || knocked;
    }
    if (knocked) render::redraw_party_panel(game);
    render::show_top_strip(game);
}

// Takes whole cells and returns 1 only for a kill, leaving the removal of the NPC to the caller.
std::uint16_t hit_npc(GroundGame& game, std::uint16_t row, std::uint16_t column,
                      std::uint16_t damage, std::uint16_t penetration) {
    const std::uint8_t n = cell_attr(game, s16(row), s16(column));
    if (n == 0) return 0;
    const std::uint16_t at = npc(n);
    auto morale = static_cast<std::int8_t>(ds(game, at + kNpcMorale) - 2 * damage);
    set_ds(game, at + kNpcReactive, 1);
    auto rank = static_cast<std::uint8_t>(ds(game, at + kNpcRank));
    // Broken morale costs a rank and is refilled from the new one: morale 15 with damage 10 gives
    // -5, so rank 3 becomes 2 and morale 20. The lowered rank already counts in the penetration
    // test of this same hit.
    if (morale < 1) {
        if (rank > 1) rank = static_cast<std::uint8_t>(rank - 1);
        set_ds(game, at + kNpcRank, rank);
        morale = static_cast<std::int8_t>(rank * 10);
    }
    set_ds(game, at + kNpcMorale, static_cast<std::uint8_t>(morale));
    const auto hits = static_cast<std::int32_t>(ds(game, at + kNpcHits));
    // Damage 255 is a special value that takes half of the present hits, and an NPC with 255 hits
    // can't be hurt.
    std::int32_t d = damage == 255 ? hits / 2 : damage;
    if (hits == 255) d = 0;
    // With rank 6, penetration up to 5 leaves a tenth of the damage, 6 to 8 leaves half, and 9 or
    // more all of it: 30 becomes 3, 15 or 30.
    if (penetration < rank)
        d /= 10;
    else if (penetration < rank + rank / 2)
        d /= 2;
    fire::show_effect(game, s16(d), u16(2 * row), u16(2 * column));
    const state::FarPtr world = state::peek_far_ptr(game, dseg::kWorldRecord);
    if (state::peek_far(game, world, 6, 1) > 8) set_ds(game, dseg::kOffences, 2);
    // Half of the number shown, rounded up, comes off. An NPC dies only below 0: with 4 hits,
    // damage 8 leaves it alive at 0 and damage 9 kills it.
    std::int32_t h = hits - (d + 1) / 2;
    std::uint16_t killed = 0;
    if (h < 0) {
        killed = 1;
        h = 0;
        if ((ds(game, at + kNpcAttitude) & 3) != 0) set_ds(game, dseg::kOffences, 2);
    }
    set_ds(game, at + kNpcHits, static_cast<std::uint32_t>(h) & 0xFF);
    return killed;
}

// Returns 0 when no member was hurt because a vehicle took the hit or the member had no hits left,
// 1 for a wound, 2 for a death and 3 when this hit knocked the member out. Callers rely on the
// difference between 2 and 3.
std::uint16_t take_hit(walk::WalkCall& call, std::uint16_t m, std::uint16_t penetration,
                       std::uint16_t damage) {
    GroundGame& game = call.game;
    const std::uint16_t args[] = {m, penetration, damage};
    record(game, "take_hit", args);
    if (ds(game, dseg::kVehicle) != 0) {
        const auto condition = static_cast<std::uint16_t>(ds(game, dseg::kVehicleCondition));
        // The loss is held to the condition left, so the byte can't go below 0; damage 255 does
        // nothing to a vehicle.
        const std::uint16_t loss = damage == 255 ? 0 : std::min(damage, condition);
        set_ds(game, dseg::kVehicleCondition, condition - loss);
        fire::show_effect(game, s16(loss), u16(ds(game, dseg::kPartyRow, 2)),
                          u16(ds(game, dseg::kPartyCol, 2)));
        return 0;
    }
    const auto hits = static_cast<std::int32_t>(pbyte(game, rec(m, kHits)));
    if (hits == 0) return 0;

    std::int32_t d = damage;
    // Penetration 100 passes the armour by altogether, and doesn't wear it down either.
    if (penetration != 100) {
        const std::int16_t a = slot_word(game, m, 20);
        const state::FarPtr i20 = walk::slot_item_record(game, m, 20);
        const state::FarPtr i19 = walk::slot_item_record(game, m, 19);
        std::int32_t av = a >= 1 ? static_cast<std::int32_t>(pbyte(game, active_object(a) + 1)) : 0;
        if (item_byte(game, i20, kItemPen) != 0 && item_byte(game, i19, kItemPen) == 0) av -= 1;
        // With armour value 5, penetration below 5 leaves a tenth of the damage, 5 to 19 leaves
        // half, and 20 or more all of it. The loss is settled before the wear below, so this hit
        // still meets the old value.
        if (penetration < 4 * av) d = penetration < av ? damage / 10 : damage / 2;
        if (a >= 1) {
            const std::uint16_t obj = active_object(a);
            const std::uint32_t value = pbyte(game, obj + 1);
            // Wear falls by five times the full damage and, once it is 0, the next hit lowers the
            // value by one and refills it. From 40, hits of 6 leave 10, then 0, and the third
            // costs a point of value.
            if (value > (item_byte(game, i20, kItemKind) >> 4)) {
                const std::uint32_t wear = pbyte(game, obj + 2);
                if (wear == 0) {
                    set_pbyte(game, obj + 1, value - 1);
                    set_pbyte(game, obj + 2, item_byte(game, i20, kItemWear));
                } else {
                    const std::int32_t left = static_cast<std::int32_t>(wear) - 5 * damage;
                    set_pbyte(game, obj + 2, static_cast<std::uint32_t>(std::max(left, 0)));
                }
            }
        }
    }
    const auto split = static_cast<std::int32_t>(pbyte(game, rec(m, kHitsSplit)));
    // Damage 255 takes a member exactly down to the knock-out limit and no further: 20 hits with a
    // limit of 8 lose 12. Other damage is capped at the hits left, so the byte can't wrap.
    std::int32_t loss = damage == 255 ? std::max(hits - split, 0) : std::min(d, hits);
    const std::uint32_t flags = pbyte(game, rec(m, kFlags));
    if ((flags >> 4) != 0) {
        set_pbyte(game, rec(m, kFlags), flags - 0x10);
        loss /= 2;
    }
    if (broken_up(game)) {
        fire::show_effect(game, s16(loss), u16(ds(game, walker(m) + kWalkerX, 2)),
                          u16(ds(game, walker(m) + kWalkerY, 2)));
        set_ds(game, kMarkerShown, 1);
    } else if (ds(game, kMarkerShown) == 0) {
        fire::show_effect(game, s16(loss), u16(ds(game, dseg::kPartyRow, 2)),
                          u16(ds(game, dseg::kPartyCol, 2)));
        set_ds(game, kMarkerShown, 1);
    }
    const std::int32_t left = hits - loss;
    set_pbyte(game, rec(m, kHits), static_cast<std::uint32_t>(left));
    if (left == 0) {
        char_dies(call, m);
        return 2;
    }
    inventory::draw_gauge(game, std::min<std::uint16_t>(m, 4));
    // Only the hit that crosses the limit goes on; a member who was already out gets 1.
    if (hits <= split || left > split) return 1;
    // Stored with 1 added, so that 0 can mean no change of leader.
    if (m == ds(game, dseg::kWalker, 2)) set_ds(game, kNextLeader, first_conscious(game) + 1u, 2);
    set_ds(game, walker(m) + kWalkerRouteLen, 0);
    set_ds(game, walker(m) + kWalkerTarget, 0);
    relieve_station(game, m);
    return 3;
}

std::uint16_t first_conscious(const GroundGame& game) {
    for (std::uint16_t m = 0; m < 5; ++m)
        if (pbyte(game, rec(m, kHits)) > pbyte(game, rec(m, kHitsSplit))) return m;
    // Nobody conscious gives 0 as well, the same answer as member 0.
    return 0;
}

// Moves a member off a post into the reserve, trading places with a conscious one there. If member
// 1, stored as 2, is at station 3 and station 8 holds a conscious 4, station 3 becomes 4 and
// station 8 becomes 2.
void relieve_station(GroundGame& game, std::uint16_t m) {
    const std::uint32_t me = (m + 1u) & 0xFF;
    const auto station = [&](std::uint16_t k) { return pbyte(game, u16(kStations + k)); };
    std::uint16_t k = 8;
    bool found = false;
    for (std::uint16_t i = 0; i <= 8 && !found; ++i)
        if (station(i) == me) k = i, found = true;
    if (!found)
        for (std::uint16_t i = 9; i <= 11; ++i)
            if (station(i) == me) return;
    // Cleared before the reserve is searched, so a member already at place 8 finds it empty and is
    // put straight back.
    set_pbyte(game, u16(kStations + k), 0);
    for (std::uint16_t r = 8; r <= 11; ++r) {
        const std::uint32_t v = station(r);
        if (v == 0) {
            set_pbyte(game, u16(kStations + r), me);
            return;
        }
        // An unconscious occupant couldn't take over the post, so the search passes on to the next
        // place.
        if (pbyte(game, rec(v - 1, kHits)) > pbyte(game, rec(v - 1, kHitsSplit))) {
            set_pbyte(game, u16(kStations + k), v);
            set_pbyte(game, u16(kStations + r), me);
            return;
        }
    }
}

void npc_dies(walk::WalkCall& call, std::uint16_t row, std::uint16_t column) {
    GroundGame& game = call.game;
    const std::uint16_t args[] = {row, column};
    record(game, "npc_dies", args);
    const std::uint8_t n = cell_attr(game, s16(row), s16(column));
    if (n == 0) return;
    const std::uint16_t at = npc(n);
    // Level 20 takes the NPC out of the fight, as npc_gone_filter treats it as gone.
    set_ds(game, at + kNpcLevel, 20);
    for (const std::uint16_t field : {kNpcCarried, u16(kNpcCarried + 2)}) {
        const std::int16_t type = ds_s16(game, at + field);
        if (type > 0)
            walk::drop_object_at(call, row, column, u16(walk::add_active_npc(call, u16(type))));
    }
    const auto id = static_cast<std::uint16_t>(ds(game, at + kNpcId, 2));
    if ((ds(game, at + kNpcAttitude) & 8) != 0) {
        // The id picks byte and bit: id 21 sets bit 5 of the byte at 0x08 + 2.
        const auto bits = u16(kObjectBits + id / 8);
        set_pbyte(game, bits, pbyte(game, bits) | (1u << (id & 7)));
    }
    set_ds(game, kPortraitShown, 0);
    if (id == 321) {
        // The first such death only sets the byte; the ending is shown here when it was set
        // already.
        if (ds(game, kEndingPending) != 0) ending::show_ending(game, 189, 190, 191);
        set_ds(game, kEndingPending, 1);
    }
}

void char_dies(walk::WalkCall& call, std::uint16_t m) {
    GroundGame& game = call.game;
    const std::uint16_t args[] = {m};
    record(game, "char_dies", args);
    const std::uint32_t flags = pbyte(game, rec(m, kFlags));
    // The flag is tested and set ahead of all else, so a second call can't take credits or drop
    // belongings again.
    if ((flags & 2) != 0) return;
    set_pbyte(game, rec(m, kFlags), flags | 2);
    if (m < 8) set_pbyte(game, kAliveMask, pbyte(game, kAliveMask) & ~(1u << m) & 0xFF);
    set_pbyte(game, rec(m, kHits), 0);
    const auto credits = static_cast<std::int32_t>(
        state::party_peek_word(game, kCredits) | state::party_peek_word(game, kCredits + 2) << 16);
    // A death costs a fifth of the credits, rounded down: 1003 becomes 803.
    const std::int32_t left = credits - credits / 5;
    state::party_poke_word(game, kCredits, static_cast<std::uint32_t>(left) & 0xFFFF);
    state::party_poke_word(game, kCredits + 2, static_cast<std::uint32_t>(left) >> 16);
    if (m < 5) render::fill_box(game, 2, 40 * m + 7, 46, 36, 0);
    render::redraw_party_panel(game);
    render::show_top_strip(game);
    walk::play_digitized_sound(game, kPartyDeath);
    for (std::uint16_t k = 0; k < 12; ++k)
        if (pbyte(game, u16(kStations + k)) == ((m + 1u) & 0xFF)) {
            set_pbyte(game, u16(kStations + k), 0);
            break;
        }
    // The member's bit was cleared above, so an empty mask means this was the last one.
    if (pbyte(game, kAliveMask) == 0) party_lost(game);
    drop_all(call, m);
    if (!broken_up(game)) return;
    if (m == ds(game, dseg::kWalker, 2)) set_ds(game, kNextLeader, first_conscious(game) + 1u, 2);
    set_ds(game, walker(m), 0);
    state::set_flag_6d17(game, 1);
    // Also picks up a leader change that an earlier take_hit left pending. The cell counts from 1
    // and set_leader from 0, hence the subtraction, and it is cleared so the change happens once.
    const auto next = static_cast<std::uint16_t>(ds(game, kNextLeader, 2));
    if (next == 0) return;
    walk::call_routine_wide(call, "set_leader", {next - 1u});
    set_ds(game, kNextLeader, 0, 2);
    if (broken_up(game)) boot::set_palette_entry(game);
    render::redraw_member_panel(game, false, true);
}

void party_lost(GroundGame& game) {
    const state::FarPtr text =
        state::find_text(game, "No original characters are left in your party.");
    walk::game_over(game, text.offset, text.segment);
}

// Lays down what is in slots 0 to 22. An item that can't be dropped stays in its slot and a
// message is shown in its place.
void drop_all(walk::WalkCall& call, std::uint16_t m) {
    GroundGame& game = call.game;
    const std::uint16_t args[] = {m};
    record(game, "drop_all", args);
    for (std::uint16_t s = 0; s <= 22; ++s) {
        const std::int16_t w = slot_word(game, m, s);
        if (w < 1) continue;
        std::uint16_t x = u16(ds(game, dseg::kPartyRow, 2));
        std::uint16_t y = u16(ds(game, dseg::kPartyCol, 2));
        if (broken_up(game) &&
            !(m == ds(game, dseg::kWalker, 2) && ds(game, dseg::kAimHeld) == 0)) {
            x = u16(ds(game, walker(m) + kWalkerX, 2));
            y = u16(ds(game, walker(m) + kWalkerY, 2));
        }
        if (ds(game, dseg::kOutsideStarport) == 0) {
            // The wording has to match the text in the data segment letter for letter, spelling
            // included, because show_text finds it by its content.
            show_text(game, "Littering in the Starport area is severly prohibited!");
        } else if (walk::drop_object_at(call, u16(s16(x) >> 1), u16(s16(y) >> 1), u16(w)) < 0) {
            show_text(game, "You've littered on this planet quite enough already.");
        } else {
            // Read while the slot is still filled, since the record is found through it. An item
            // of size 100 or more also has the following slot, which is emptied too so that the
            // next pass doesn't drop it a second time.
            const state::FarPtr item = walk::slot_item_record(game, m, s);
            if (item_byte(game, item, kItemSize) >= 100 && s < 22)
                state::party_poke_word(game, rec(m, u16(kSlots + 2 * (s + 1))), 0);
            state::party_poke_word(game, rec(m, u16(kSlots + 2 * s)), 0);
        }
        set_ds(game, kDropNote, 0, 2);
    }
}

// Walks from one half-cell position to another and returns 0 on arrival or 1 when stopped. On 1
// the target is changed, to the blocking cell or to the start. Any mode but 0 draws dots, so
// callers use 0 as a silent test.
std::uint16_t shot_path(GroundGame& game, std::int16_t x0, std::int16_t y0, std::int16_t& tx,
                        std::int16_t& ty, std::int16_t mode, bool thrown) {
    const std::int16_t vx = ds_s16(game, dseg::kViewTop);
    const std::int16_t vy = ds_s16(game, dseg::kViewLeft);
    // The view is 14 by 24 half cells; a target outside it is replaced by the start, which callers
    // read as a shot that went nowhere.
    if (tx < vx || ty < vy || s16(tx - vx) > 13 || s16(ty - vy) > 23) {
        tx = x0;
        ty = y0;
        return 1;
    }
    std::int16_t dx = s16(tx - x0) >> 1;
    std::int16_t dy = s16(ty - y0) >> 1;
    // Steps are in pixels, 16 to a cell. Going 3 cells down, the step of 3 is doubled to 6 and
    // covers the 48 pixels in 8 steps; from 6 cells on either axis it stays single and takes 16.
    if (abs16(dx) < 6 && abs16(dy) < 6) {
        dx = s16(dx * 2);
        dy = s16(dy * 2);
    }
    std::int16_t px = s16(x0 * 8 + 8);
    std::int16_t py = s16(y0 * 8 + 8);
    const std::int16_t cell_x = tx >> 1;
    const std::int16_t cell_y = ty >> 1;
    render::front_buffer(game);
    for (int step = 0; step < 26; ++step) {
        // Arrival is tested before the terrain, so a target in a cell that can't be passed is
        // still reached.
        if ((px >> 4) == cell_x && (py >> 4) == cell_y) {
            render::back_buffer(game);
            return 0;
        }
        // Mode -2 skips the terrain test, so its callers run a mode 0 test beforehand to find
        // where the flight ends.
        if (mode != -2) {
            const auto cell = fire::map_cell(game, px >> 4, py >> 4);
            if (!cell || !fire::cell_passable(game, cell->data(),
                                              static_cast<std::uint8_t>((*cell)[1] / 20), thrown)) {
                tx = s16(px >> 3);
                ty = s16(py >> 3);
                render::back_buffer(game);
                return 1;
            }
        }
        px = s16(px + dx);
        py = s16(py + dy);
        if (mode != 0) render::fill_box(game, s16(px - 8 * vx + 54), s16(py - 8 * vy), 2, 2, 0);
    }
    tx = x0;
    ty = y0;
    render::back_buffer(game);
    return 1;
}

// Applies a shot at its final position and returns 1 if it struck an NPC or a member. An NPC in
// the cell is looked for first, and members only when there is none.
std::uint16_t resolve_shot(walk::WalkCall& call, const Impact& s) {
    GroundGame& game = call.game;
    set_ds(game, kMarkerShown, 0);
    if (s.mode >= 1)
        draw_beam(game, s.line0, s.col0, s.line1, s.col1, static_cast<std::uint8_t>(s.mode),
                  s.shadow);
    // Sounds are stored with 1 added, so 0 stays free for silence.
    set_ds(game, kShotSound, (s.sound + 1u) & 0xFF);
    const std::int16_t row = s.x2 >> 1;
    const std::int16_t col = s.y2 >> 1;
    std::int32_t sound = s.mode == -2 ? 6 : s.base_sound;
    std::uint16_t result = 0;
    const auto x_even = u16(s.x2 & ~1);
    const auto y_even = u16(s.y2 & ~1);
    if (cell_attr(game, row, col) != 0) {
        result = 1;
        if (hit_npc(game, u16(row), u16(col), s.damage, s.penetration) != 0) {
            // npc_dies finds the NPC through the cell, so it must run before the cell's flags are
            // changed.
            npc_dies(call, u16(row), u16(col));
            walk::call_routine_wide(call, "set_cell_flags", {x_even, y_even, 0x80});
            set_ds(game, dseg::kViewRebuild, 0xFFFF, 2);
            set_ds(game, kKilled, 1);
            set_pbyte(game, kFlag81, 1);
        } else {
            set_ds(game, dseg::kImpactSound, static_cast<std::uint32_t>(sound + 1) & 0xFF);
            sound = -1;
            // An ordinary shot ends here, while one of mode -2 goes on to change the terrain under
            // the survivor.
            if (s.mode != -2) return 1;
        }
    } else {
        std::optional<std::uint16_t> member;
        if (broken_up(game)) {
            for (std::uint16_t m = 0; m < 5 && !member; ++m)
                if (ds(game, walker(m)) != 0 && (ds_s16(game, walker(m) + kWalkerX) >> 1) == row &&
                    (ds_s16(game, walker(m) + kWalkerY) >> 1) == col)
                    member = m;
        } else if (x_even == ds(game, dseg::kPartyRow, 2) &&
                   y_even == ds(game, dseg::kPartyCol, 2)) {
            member = s.grouped;
        }
        if (member) {
            // After a death the impact sound is not set here, as char_dies has played its own.
            if (take_hit(call, *member, s.penetration, s.damage) != 2) {
                set_ds(game, dseg::kImpactSound, static_cast<std::uint32_t>(sound + 1) & 0xFF);
                sound = -1;
            }
            render::show_top_strip(game);
            result = 1;
        } else {
            fire::show_effect(game, -1, x_even, y_even);
        }
    }
    if (s.mode == -2) {
        if (const auto cell = fire::map_cell(game, row, col)) {
            const std::uint8_t tile = (*cell)[1];
            const state::FarPtr map = state::peek_far_ptr(game, dseg::kMapPointer);
            const auto at =
                u16(map.offset +
                    3 * (row * static_cast<std::int32_t>(ds(game, dseg::kMapColumns, 2)) + col));
            bool change = true;
            if (ds(game, dseg::kMapLetter) != 'I')
                change = walk::call_routine_wide(call, "vehicle_terrain",
                                                 {at, map.segment, tile / 20u}) != 0;
            else
                change = tile <= 99;
            if (change) {
                // Clears the cell's low flag bit and keeps the object number above it. The new
                // tile is 35 for a held weapon and 35, 36 or 37 for built-in weapons 1 to 3.
                state::poke(game, map.segment, at, (*cell)[0] & 0xFEu, 1);
                state::poke(game, map.segment, u16(at + 1), s.builtin == 0 ? 35u : 34u + s.builtin,
                            1);
                set_ds(game, dseg::kViewRebuild, 0xFFFF, 2);
            }
        }
    }
    // A sound of 6 that nothing has replaced is used only if no other impact sound is waiting; 7
    // is 6 plus 1.
    if (sound == 6 && ds(game, dseg::kImpactSound) == 0) set_ds(game, dseg::kImpactSound, 7);
    return result;
}

// Shows a shot without applying it: no roll, damage or ammunition is involved. The position
// returned is where the flight ended, which may be short of the one asked for.
std::pair<std::int16_t, std::int16_t> animate_shot(GroundGame& game, std::uint8_t kind,
                                                   std::int16_t x0, std::int16_t y0,
                                                   std::int16_t x1, std::int16_t y1,
                                                   std::uint16_t sound, std::int16_t beam) {
    std::int16_t tx = x1;
    std::int16_t ty = y1;
    const auto flight = [&](std::int16_t mode) { shot_path(game, x0, y0, tx, ty, mode, false); };
    const auto beam_to = [&](std::uint8_t colour, std::uint8_t shadow) {
        draw_beam(game, screen_line(game, x0), screen_col(game, y0), screen_line(game, tx),
                  screen_col(game, ty), colour, shadow);
    };
    switch (kind) {
        case 0:
            sound = 17;
            break;
        case 73:
        case 105:
            sound = 0;
            shot_path(game, x0, y0, tx, ty, 0, true);
            flight(-2);
            break;
        case 104:
        case 120:
            shot_path(game, x0, y0, tx, ty, 0, false);
            flight(-1);
            break;
        case 170:
            shot_path(game, x0, y0, tx, ty, 0, false);
            sound = 10;
            // For kind 170 the caller chooses: a negative value flies dots in that mode, a
            // positive one is the beam's colour, and 0 draws nothing.
            if (beam < 0)
                flight(beam);
            else if (beam > 0)
                beam_to(static_cast<std::uint8_t>(beam), 0);
            break;
        case 171:
            shot_path(game, x0, y0, tx, ty, 0, false);
            beam_to(8, 0);
            sound = 14;
            break;
        case 172:
            shot_path(game, x0, y0, tx, ty, 0, false);
            beam_to(6, 6);
            sound = 14;
            break;
        default:
            flight(-1);
            break;
    }
    if (game.trace.on)
        game.trace.shots.push_back({u16(x0 >> 1), u16(y0 >> 1), u16(tx >> 1), u16(ty >> 1), kind});
    set_ds(game, kShotSound, (sound + 1u) & 0xFF);
    return {tx, ty};
}

}  // namespace ks1::combat

namespace ks1::fire {

void show_effect(GroundGame& game, std::int16_t number, std::uint16_t x, std::uint16_t y) {
    const std::array<std::uint16_t, 3> args = {static_cast<std::uint16_t>(number), x, y};
    trace::record_event(game.trace, "show_effect", args, 0, 0);
    render::front_buffer(game);
    // Taken as unsigned 16-bit numbers, places above or left of the view wrap to large values, so
    // one upper limit covers both sides: one half cell above the top gives 65528. The marker is
    // skipped there, and the wait with it.
    const auto line = static_cast<std::uint16_t>((x - state::peek_ds(game, dseg::kViewTop, 2)) * 8);
    const auto column =
        static_cast<std::uint16_t>((y - state::peek_ds(game, dseg::kViewLeft, 2)) * 8);
    if (line < 104 && column < 184) {
        render::draw_hit_marker(game, line + 54, column, number);
        state::wait_ticks(game, state::peek_ds(game, dseg::kSoundsOn, 1) != 0 ? 1 : 2);
    }
    render::back_buffer(game);
}

}  // namespace ks1::fire
