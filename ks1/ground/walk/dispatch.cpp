/*
 * Turns one scan code into a ground command. dispatch_key builds a Keys object for the press; its
 * command method checks whether the key applies in the present mode (party broken up, orders,
 * aiming, debug) and runs the work, mostly through named routines. The state lives in data-segment
 * cells and walker records, so each step sees what the one before it wrote. While aiming, the row
 * and column cells hold the aim cursor, which is why the walker's own position is saved before
 * they are overwritten. The named services that these commands call are registered at the end.
 */
#include "ks1/ground/walk/dispatch.h"
#include "engine/io/host_notes.h"

#include <optional>
#include <string>
#include <string_view>

#include "ks1/display/pages.h"
#include "ks1/display/pointer.h"
#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/commands_talk.h"
#include "ks1/ground/items/commands.h"
#include "ks1/ground/items/inventory.h"
#include "ks1/ground/items/party.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/debug_keys.h"
#include "ks1/ground/walk/ds_words.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/order.h"
#include "ks1/ground/walk/party_alive.h"
#include "ks1/ground/walk/vehicle.h"
#include "ks1/machine/ds_cells.h"

namespace ks1::walk {

namespace {

using namespace ds_words;
using Args = std::span<const std::uint16_t>;

// Scan codes.
constexpr std::uint8_t kEsc = 1;
constexpr std::uint8_t kFirstMemberKey = 2;  // 1..5
constexpr std::uint8_t kLastMemberKey = 6;
constexpr std::uint8_t kEquals = 13;
constexpr std::uint8_t kTab = 15;
constexpr std::uint8_t kQ = 16;
constexpr std::uint8_t kW = 17;
constexpr std::uint8_t kR = 19;
constexpr std::uint8_t kT = 20;
constexpr std::uint8_t kI = 23;
constexpr std::uint8_t kO = 24;
constexpr std::uint8_t kP = 25;
constexpr std::uint8_t kEnter = 28;
constexpr std::uint8_t kF = 33;
constexpr std::uint8_t kG = 34;
constexpr std::uint8_t kL = 38;
constexpr std::uint8_t kC = 46;
constexpr std::uint8_t kV = 47;
constexpr std::uint8_t kF1 = 59;
constexpr std::uint8_t kF5 = 63;
constexpr std::uint8_t kF9 = 67;
constexpr std::uint8_t kF10 = 68;
constexpr std::uint8_t kPadPlus = 78;

// Game menu answers.
constexpr std::uint16_t kRestore = 0;
constexpr std::uint16_t kQuit = 1;
constexpr std::uint16_t kSound = 2;

// Event code that makes world_event restore a game.
constexpr std::uint8_t kRestoreEvent = 20;
constexpr std::uint8_t kNoEvent = 0xFF;
constexpr std::uint8_t kHighlightRegister = 10;
constexpr std::uint16_t kMemberCounts = 0xC8;  // a count byte per built-in kind

constexpr std::uint16_t kWalkerGrenade = 4;  // byte: the grenade kind chosen, 0..2
constexpr std::uint16_t kNpcBytes = 46;

// What the dispatcher leaves in the key byte.
enum class Done : std::uint8_t { Clear, Quit };

// Lives for one key press. It refers to the caller's WalkCall and game, so it must not outlive
// them.
struct Keys {
    WalkCall& call;
    GroundGame& game;
    std::uint8_t key;
    std::uint32_t now;

    std::uint32_t run(std::string_view name, std::initializer_list<std::uint32_t> args = {}) {
        return call_routine_wide(call, name, args);
    }
    void hide() { run("cursor_hide"); }
    void show() { run("cursor_show"); }
    void redraw() { run("redraw"); }
    void repaint_panel() { run("walker_panel", {0, 1}); }
    std::uint16_t menu(std::uint16_t record, std::uint16_t first = 0) {
        return u16(run("present_menu", {record, kDataSegment, 0, first}));
    }

    bool broken() const { return ds(game, kBrokenUp, 2) != 0; }
    bool orders_mode() const { return ds(game, kOrdersMode, 1) != 0; }
    bool aiming() const { return ds(game, kAimHeld, 1) != 0; }
    bool debug_keys() const { return ds(game, debug::kDebugMode, 1) != 0; }
    std::uint16_t walker() const { return u16(ds(game, kWalker, 2)); }
    // Worked out anew on each call, so it follows a change of the selected walker, such as the one
    // select_member makes.
    std::int64_t record() const { return kWalkers + kWalkerBytes * std::int64_t{walker()}; }

    Done command();
    Done escape();
    Done game_menu();
    void select_member();
    void reload();
    void grenade();
    void fire(bool hand_weapon);
    void fire_aimed();
    void enter_aim();
};

std::uint32_t walker_field(const GroundGame& game, std::int64_t record, std::uint16_t field,
                           unsigned width) {
    return ds(game, record + field, width);
}

// Esc: leaves aim mode, cancels an order walk, or asks whether to quit.
Done Keys::escape() {
    hide();
    // The order matters: aiming is left first, even in orders mode, and the quit question comes up
    // only when neither mode is on.
    if (aiming()) {
        run("sync_leader_pos");
    } else if (orders_mode()) {
        // A non-zero first destination word counts as a walk in progress. Only that walk is
        // cancelled; with none, party_order is called with 0 instead.
        if (walker_field(game, record(), kWalkerDestX, 2) != 0) {
            for (const std::uint16_t field : {kWalkerDestX, kWalkerDestY, kWalkerPhase})
                put_word(game, record() + field, 0);
        } else {
            run("party_order", {0});
        }
    } else if (menu(kQuitMenu) == 0) {
        return Done::Quit;
    }
    show();
    return Done::Clear;
}

// G: restore a game, quit, or flip the sound switch.
Done Keys::game_menu() {
    hide();
    switch (menu(kGameMenu)) {
        case kRestore:
            // world_event takes its code from this cell, so it is set first. It goes back to 0xFF
            // afterwards so that the restore does not stay behind as a pending event.
            put_byte(game, kEvent, kRestoreEvent);
            run("world_event");
            redraw();
            put_byte(game, kEvent, kNoEvent);
            break;
        case kQuit:
            return Done::Quit;
        case kSound: {
            // Any non-zero switch becomes 0 and 0 becomes 1. The new value also picks the far
            // pointer in both tables, 4 bytes an entry: 1 reads the one at + 4.
            const std::uint32_t s = ds(game, kSoundSwitch, 1) == 0 ? 1 : 0;
            put_byte(game, kSoundSwitch, s);
            const state::FarPtr label = state::peek_far_ptr(game, u16(kSoundLabels + 4 * s));
            state::poke_far_ptr(game, kSoundLabel, label);
            const state::FarPtr text = state::peek_far_ptr(game, u16(kSoundTexts + 4 * s));
            run("show_message", {text.offset, text.segment});
            break;
        }
        default:
            break;
    }
    show();
    return Done::Clear;
}

// 1..5 while broken up: control goes to a member who is up.
void Keys::select_member() {
    hide();
    // Scan codes 2 to 6 become members 0 to 4.
    const auto m = static_cast<std::uint16_t>(key - kFirstMemberKey);
    if (conscious(game, m)) {
        run("set_leader", {m});
        run("select_panel", {kHighlightRegister, ds(game, boot::kMemberColours + m, 1)});
        repaint_panel();
    }
    redraw();
}

// R: the selected walker reloads; the outcome goes to the combat log.
void Keys::reload() {
    hide();
    const std::uint16_t w = walker();
    // The reload is tried in every mode; only the log line is left out when headless. After a
    // failure check_reload is asked for the reason, and if it has none the line says that the
    // chamber is loaded.
    const std::uint32_t reloaded = run("try_reload", {w});
    if (game.mode != kModeHeadless) {
        std::string line = round::member_name(game, static_cast<std::uint8_t>(w));
        if (reloaded != 0) {
            line += " reloads";
        } else if (const std::optional<std::string> refusal =
                       orders::check_reload(game, static_cast<std::uint8_t>(w))) {
            line += ": " + *refusal;
        } else {
            line += ": nothing to reload, the chamber is loaded";
        }
        round::push_log(game, std::move(line));
    }
    put_byte(game, kMessageFlag, 1);
}

// T while broken up: fires the aimed grenade, or chooses a grenade kind and starts aiming.
void Keys::grenade() {
    if (aiming()) {
        fire_aimed();
        return;
    }
    // The walker's present grenade kind is passed as the menu's first entry.
    const std::uint16_t c =
        menu(kGrenadeMenu, u16(walker_field(game, record(), kWalkerGrenade, 1)));
    // Leaving the menu without a choice keeps the old kind and does not start aiming.
    if (c == menu::kNone) return;
    put_byte(game, record() + kWalkerGrenade, c);
    // The built-in field holds the kind plus one, because 0 there means the weapon in hand:
    // grenade kind 2 is stored as 3.
    put_byte(game, record() + kWalkerBuiltin, c + 1u);
    enter_aim();
}

// Enter and F while broken up; F always fires the weapon in hand, Enter a built-in kind only
// while the member has one left.
void Keys::fire(bool hand_weapon) {
    const std::int64_t w = record();
    const std::uint32_t builtin = walker_field(game, w, kWalkerBuiltin, 1);
    // For built-in kind 2 the count is the byte at 0xC8 + 2 in the member record. When it is 0 the
    // field is cleared, so Enter falls back to the weapon in hand.
    if (hand_weapon ||
        (builtin != 0 && member_byte(game, walker(), u16(kMemberCounts + builtin)) == 0))
        put_byte(game, w + kWalkerBuiltin, 0);
    // The first press starts aiming and the next one fires.
    if (aiming())
        fire_aimed();
    else
        enter_aim();
}

void Keys::fire_aimed() {
    run("sync_leader_pos");
    run("party_fire", {walker()});
    // Outside orders mode a built-in weapon is chosen for one shot only; in orders mode the choice
    // stays in the record.
    if (!orders_mode()) put_byte(game, record() + kWalkerBuiltin, 0);
}

// The aim cursor starts on the walker's target when it stands on this level, else on the
// walker.
void Keys::enter_aim() {
    const std::int64_t w = record();
    put_byte(game, kAimHeld, 1);
    state::poke_ds_dword(game, kAimUntil, now + kAimDelay);
    // Row and column are read here and saved in the walker record, since the end of this method
    // replaces both cells with the aim point. In orders mode they become the walk's destination,
    // otherwise the walker's position.
    const std::uint32_t row = ds(game, kRow, 2);
    const std::uint32_t col = ds(game, kCol, 2);
    if (orders_mode()) {
        put_word(game, w + kWalkerDestX, row);
        put_word(game, w + kWalkerDestY, col);
    } else {
        put_word(game, w + kWalkerX, row);
        put_word(game, w + kWalkerY, col);
        put_byte(game, w + kWalkerFacing, ds(game, kFacing, 1));
    }
    run("walker_set_pose", {u16(w), kDataSegment});
    // Target 0 means none. This comes after walker_set_pose, so the target's place overrides any
    // aim point which that call leaves.
    if (const std::uint32_t t = walker_field(game, w, kWalkerTarget, 1); t != 0) {
        const std::int64_t npc = dseg::kNpcRecordsFrom1 + kNpcBytes * std::int64_t{t};
        if (ds(game, npc + kNpcLevel, 1) == ds(game, kLevel, 1)) {
            // Clearing the lowest bit puts the cursor on the even corner of the two-unit map cell:
            // 37 becomes 36.
            put_word(game, w + kWalkerAimX, ds(game, npc + kNpcX, 2) & ~1u);
            put_word(game, w + kWalkerAimY, ds(game, npc + kNpcY, 2) & ~1u);
        }
    }
    put_word(game, kRow, walker_field(game, w, kWalkerAimX, 2));
    put_word(game, kCol, walker_field(game, w, kWalkerAimY, 2));
    redraw();
}

// The key's command, when its condition holds; Done::Quit when a quit was chosen.
Done Keys::command() {
    if (key >= kFirstMemberKey && key <= kLastMemberKey) {
        if (!broken()) return Done::Clear;
        select_member();
        return Done::Clear;
    }
    // F1 to F5 open the inventory of members 0 to 4 and, unlike keys 1 to 5, work whether or not
    // the party is broken up.
    if (key >= kF1 && key <= kF5) {
        hide();
        run("inventory_command", {u16(key - kF1)});
        // Cleared after the screen has run, so that no key pressed there is left for the ground
        // loop.
        state::clear_key_byte_for_wait(game);
        put_byte(game, kRecordScreenCell, 0);
        show();
        return Done::Clear;
    }
    switch (key) {
        case kEsc:
            return escape();
        case kEquals:
        case kPadPlus:
            if (!broken()) return Done::Clear;
            hide();
            // The exclusive-or switches between hands 0 and 1, and the panel is repainted to show
            // the change.
            put_byte(game, record() + kWalkerHand,
                     walker_field(game, record(), kWalkerHand, 1) ^ 1);
            repaint_panel();
            return Done::Clear;
        case kTab:
            if (broken()) cycle_target(game, now);
            return Done::Clear;
        case kW:
            if (!debug_keys()) return Done::Clear;
            run("world_uwp");
            return Done::Clear;
        case kR:
            reload();
            return Done::Clear;
        case kT:
            if (!broken()) return Done::Clear;
            grenade();
            return Done::Clear;
        case kI:
            if (orders_mode()) return Done::Clear;
            hide();
            menu(kItemMenu);
            // Set before the redraw, so that the redraw finds the request to rebuild the view.
            put_word(game, kViewRebuild, 0xFFFF);
            redraw();
            return Done::Clear;
        case kO:
            hide();
            run("party_order", {1});
            return Done::Clear;
        case kP:
            if (orders_mode()) return Done::Clear;
            hide();
            run("break_party");
            redraw();
            return Done::Clear;
        case kEnter:
        case kF:
            if (!broken()) return Done::Clear;
            hide();
            fire(key == kF);
            return Done::Clear;
        case kG:
            return game_menu();
        case kL:
            // Does nothing when headless, not even setting the message flag.
            if (game.mode == kModeHeadless) return Done::Clear;
            hide();
            run("light_command");
            put_byte(game, kMessageFlag, 1);
            return Done::Clear;
        case kC:
            hide();
            if (broken()) return Done::Clear;
            run("converse");
            redraw();
            return Done::Clear;
        case kV:
            if (orders_mode()) return Done::Clear;
            hide();
            run("vehicle_menu");
            redraw();
            return Done::Clear;
        case kF9:
            if (!debug_keys()) return Done::Clear;
            run("boost_member");
            return Done::Clear;
        case kF10:
            if (!debug_keys()) return Done::Clear;
            run("jump_to_world");
            return Done::Clear;
        default:
            return Done::Clear;
    }
}

// The NPC number in the low six bits of byte 2 of map cell number k, the cell number kept to
// the 16 bits of the 1990 offsets.
std::uint8_t npc_in_cell(const GroundGame& game, state::FarPtr map, std::int64_t k) {
    // Cells are 3 bytes each, so cell 10 is read at + 32. A byte of 0xC5 gives NPC 5, the two high
    // bits being masked off.
    return static_cast<std::uint8_t>(
        state::peek(game, map.segment, u16(map.offset + 3 * k + 2), 1) & 0x3F);
}

}  // namespace

// Returns true only when the player chose to quit, and then the key byte is left as it is. After
// every other command it is cleared so that the press is not handled twice.
bool dispatch_key(GroundGame& game, std::uint8_t key, std::uint32_t now,
                  std::uint16_t /*npc_moved*/) {
    // Taken before the command table and only in debug mode; otherwise Q falls through to it and
    // does nothing.
    if (key == kQ && ds(game, debug::kDebugMode, 1) != 0) {
        engine::report_fault(game.host.get(), "ground: the debug status screen is not shown");
        put_byte(game, state::kKeyByte, 0);
        return false;
    }
    WalkCall call = top_level(game);
    Keys keys{call, game, key, now};
    if (keys.command() == Done::Quit) return true;
    state::clear_key_byte_for_wait(game);
    return false;
}

void cycle_target(GroundGame& game, std::uint32_t now) {
    WalkCall call = top_level(game);
    const std::int64_t w = kWalkers + kWalkerBytes * std::int64_t{ds(game, kWalker, 2)};
    // Only the first Tab enters aim mode and sets the aim time. Later ones skip this block and
    // search on from where the cursor stands.
    if (ds(game, kAimHeld, 1) == 0) {
        // A destination is stored only when the party position differs from the walker's, so a
        // walker already there is given no walk.
        if (ds(game, w + kWalkerX, 2) != ds(game, kRow, 2) ||
            ds(game, w + kWalkerY, 2) != ds(game, kCol, 2)) {
            put_word(game, w + kWalkerDestX, ds(game, kRow, 2));
            put_word(game, w + kWalkerDestY, ds(game, kCol, 2));
        }
        call_routine_wide(call, "walker_set_pose", {u16(w), kDataSegment});
        put_word(game, kRow, ds(game, w + kWalkerAimX, 2));
        put_word(game, kCol, ds(game, w + kWalkerAimY, 2));
        state::poke_ds_dword(game, kAimUntil, now + kAimDelay);
    }
    put_byte(game, kAimHeld, 1);

    const std::uint32_t top = ds(game, kViewRow, 2);
    const std::uint32_t left = ds(game, kViewCol, 2);
    const std::int64_t cols = ds(game, kMapColumns, 2);
    const state::FarPtr map = state::peek_far_ptr(game, kMapPointer);
    // Row and column count half cells, the map width whole ones. With top 4, left 6 and 20
    // columns, the view's corner is (80 + 6) / 2 = 43, that is row 2, column 3.
    const std::int64_t first = (top * cols + left) / 2;
    // The cursor's view cell, halved arithmetically from the signed distances.
    std::int64_t r = static_cast<std::int16_t>(ds(game, kRow, 2) - top) >> 1;
    std::int64_t c = static_cast<std::int16_t>(ds(game, kCol, 2) - left) >> 1;
    // The search goes along the rows from the cell after the cursor and wraps at the end of the
    // view. With the cursor inside the view, each cell is tested once and the cursor's own comes
    // last, so a lone NPC is found again.
    for (int tested = 0; tested < kViewCellRows * kViewCellCols; ++tested) {
        if (++c >= kViewCellCols) {
            c = 0;
            if (++r >= kViewCellRows) r = 0;
        }
        const std::uint8_t n = npc_in_cell(game, map, first + r * cols + c);
        if (n == 0) continue;
        // Turns the view cell back into half-cell units: with top 4, view row 3 gives 4 + 6 = 10.
        // If no NPC is in view, the loop ends with cursor and target unchanged and without a
        // redraw.
        put_word(game, kRow, static_cast<std::uint32_t>(top + 2 * r));
        put_word(game, kCol, static_cast<std::uint32_t>(left + 2 * c));
        put_byte(game, w + kWalkerTarget, n);
        call_routine_wide(call, "redraw");
        return;
    }
}

void add_key_services(RoutineTable& table) {
    auto& s = table.services;
    // The outer lambda refers to the table only while this function runs. The stored one holds its
    // function pointer by value and reports 0, as these commands have no result.
    const auto command = [&s](const char* name, void (*body)(GroundGame&)) {
        s[name] = [body](WalkCall& call, Args) {
            body(call.game);
            return 0u;
        };
    };
    command("cursor_hide", [](GroundGame& game) { offices::cursor_hide(game); });
    command("cursor_show", [](GroundGame& game) { offices::cursor_show(game); });
    command("vehicle_menu", vehicle::vehicle_menu);
    command("world_uwp", debug::world_uwp);
    command("boost_member", debug::boost_member);
    command("jump_to_world", debug::jump_to_world);
    command("break_party", commands_party::break_party);
    command("converse", commands_talk::converse);
    // The four words are the menu record's offset and segment and two options; the ground menu
    // handler is added here, so callers by name need not supply it.
    s["present_menu"] = [](WalkCall& call, Args a) -> std::uint32_t {
        return menu::present_menu(call.game, arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3),
                                  menu::ground_handler());
    };
    s["inventory_command"] = [](WalkCall& call, Args a) {
        inventory::run_screen(call.game, arg(a, 0));
        return 0u;
    };
    // toggle_light both switches the light and returns the text that goes to the combat log.
    s["light_command"] = [](WalkCall& call, Args) {
        round::push_log(call.game, commands_items::toggle_light(call.game));
        return 0u;
    };
}

}  // namespace ks1::walk
