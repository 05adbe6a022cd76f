/*
 * Runs a conversation with the NPC the leader faces, including its bribes and its task. converse
 * finds the NPC and either answers in the message box or opens the talk screen, loops over the
 * talk menu and restores the ground screen. The menu actions in bribe and the loop share the
 * credits and the offered amount through DS words, so converse must store the credits before a
 * bribe menu opens. The asking price is worked out once per conversation and passed along, while
 * the NPC's token, kept in its record, decides between task, message and farewell.
 */
#include "ks1/ground/commands_talk.h"
#include "engine/io/host_notes.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "ks1/display/pages.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/round_skill.h"
#include "ks1/ground/dialogue/dialogue.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/render/lines.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/pictures.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/ground/walk/debug_keys.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/services.h"
#include "ks1/ground/walk/walk.h"

namespace ks1::commands_talk {

namespace {

using state::FarPtr;

constexpr std::uint16_t kMemberCredits = 0xFC;      // member record u32
constexpr std::uint16_t kLevelCells = 0x00FA;       // 2 bytes a level: the party's cell
constexpr std::uint16_t kLowBackgrounds = 0x5E0F;   // byte per level 0..4: shop background
constexpr std::uint16_t kHighBackgrounds = 0x00C8;  // word per level from 5 on
constexpr std::uint16_t kPanelDrawn = 0x00E5;       // byte per shown page
constexpr std::uint8_t kPanelTalking = 100;
constexpr std::uint8_t kKindPicture = 0;
constexpr std::uint8_t kNoScreenFirst = 25;  // portraits without a conversation screen
constexpr std::uint8_t kNoScreenLast = 53;
// The number of far pointers at kGreetings that open_talk_screen draws from; raising it needs as
// many more pointers in that table.
constexpr std::uint16_t kGreetingCount = 5;
constexpr std::uint16_t kBribeSkill = 8;
constexpr std::uint32_t kTextLimit = 0x10000;  // a 1990 string is read within its segment

// The answers, each with the quotation marks that belong to it.
constexpr std::string_view kNotFacing = "You aren't facing anybody.";
constexpr std::string_view kTaskCompleted = "\"I have completed my task.\"";
constexpr std::string_view kNiceTalking = "\"It was nice talking to you.\"";
constexpr std::string_view kCreditsRemark =
    "\"It is claimed that credits can loosen anyone's tongue.\"";
constexpr std::string_view kNoThanks = "\"No thanks, I really don't need the money.\"";
constexpr std::string_view kLaugh = "\"I laugh at your money!\"";
constexpr std::string_view kTooPoor = "\"You don't have enough money to bribe me.\"";

std::uint32_t ds(const GroundGame& game, std::uint16_t at, unsigned width) {
    return state::peek_ds(game, at, width);
}

// The acting member from a `leader` or `walker` value: its low three bits, 4 or more read as 4
// (round::acting_slot reads the same from the game).
std::uint16_t acting_slot_of(std::uint16_t value) {
    // A value of 9 gives slot 1, while 5, 6 and 7 all give slot 4.
    const auto slot = static_cast<std::uint16_t>(value & 7);
    return slot >= 4 ? std::uint16_t{4} : slot;
}

// The member who talks: `walker` (the word at DS:6B6A) while the party is broken up, else
// `leader` (DS:6B8F).
std::uint16_t talking_member(const GroundGame& game) {
    // The two sources differ in size: the walker is read as a word and the leader as a byte.
    const bool broken = ds(game, walk::kBrokenUp, 2) != 0;
    return acting_slot_of(static_cast<std::uint16_t>(broken ? ds(game, walk::kWalker, 2)
                                                            : ds(game, walk::kLeader, 1)));
}

std::uint32_t npc_field(const GroundGame& game, FarPtr npc, std::uint16_t field, unsigned width) {
    return state::peek_far(game, npc, field, width);
}

// Token, wanted item and id need the sign: a negative token is a credit reward, a negative wanted
// value a class, and a negative id has no bit.
std::int16_t npc_signed(const GroundGame& game, FarPtr npc, std::uint16_t field) {
    return static_cast<std::int16_t>(npc_field(game, npc, field, 2));
}

void reply(GroundGame& game, std::string_view text) {
    show_reply_box(game, engine::bytes_of(text));
}

// A headless game keeps its mode, so opening or leaving a conversation does not turn it into a
// screen mode.
void set_screen_kind(GroundGame& game, std::uint8_t kind) {
    if (game.mode != kModeHeadless) game.mode = kind;
}

// One set of window words, written together by set_text_window. print_wrapped later divides the
// width by 6 for the characters per line: 192 gives 32 and 189 gives 31.
struct TextWindow {
    std::uint16_t lines, top, left, width, w06, w04;
};
// The reply box of the conversation screen, and the ground message box.
constexpr TextWindow kReplyWindow{2, 57, 0, 192, 141, 15};
constexpr TextWindow kMessageWindow{3, 169, 1, 189, 40, 169};

// The words stay in the data segment until something writes them again, so answer_in_box has to
// replace the reply window that converse set first.
void set_text_window(GroundGame& game, const TextWindow& w) {
    state::poke_ds_word(game, kWindowLines, w.lines);
    state::poke_ds_word(game, dialogue::kWindowTop, w.top);
    state::poke_ds_word(game, dialogue::kWindowLeft, w.left);
    state::poke_ds_word(game, dialogue::kWindowWidth, w.width);
    state::poke_ds_word(game, kWindowWord06, w.w06);
    state::poke_ds_word(game, kWindowWord04, w.w04);
}

// The screen area the ground screens keep: the conversation's, or the ground view's.
void set_screen_area(GroundGame& game, bool talking) {
    // Top and left are the same for both screens; only height and width tell them apart, which is
    // why leave_talk must call this again with false.
    state::poke_ds_word(game, walk::kViewTop, 54);
    state::poke_ds_word(game, walk::kViewLeft, 0);
    state::poke_ds_word(game, walk::kViewHeight, talking ? 146 : 112);
    state::poke_ds_word(game, walk::kViewWidth, talking ? 40 : 24);
}

// The low word comes first and the high word two bytes after it; set_member_credits writes them in
// the same order.
std::uint32_t member_credits(const GroundGame& game, std::uint16_t m) {
    const std::uint16_t at = commands_items::member_field(m, kMemberCredits);
    return state::party_peek_word(game, at) |
           state::party_peek_word(game, static_cast<std::uint16_t>(at + 2)) << 16;
}

void set_member_credits(GroundGame& game, std::uint16_t m, std::uint32_t value) {
    const std::uint16_t at = commands_items::member_field(m, kMemberCredits);
    state::party_poke_word(game, at, value & 0xFFFF);
    state::party_poke_word(game, static_cast<std::uint16_t>(at + 2), value >> 16);
}

// Mantissa x 10^exponent, by repeated multiplication in 32 bits.
std::uint32_t npc_price(const GroundGame& game, FarPtr npc) {
    // Mantissa 5 with exponent 3 gives 5000. A mantissa of 0 gives 0 whatever the exponent, which
    // is how a bribed NPC is recognised in later conversations.
    std::uint32_t price = npc_field(game, npc, kNpcPriceMantissa, 1);
    for (std::uint32_t e = npc_field(game, npc, kNpcPriceExponent, 1); e != 0; --e) price *= 10;
    return price;
}

// The party's cell becomes the level's re-entry cell.
void store_party_cell(GroundGame& game, std::int8_t level) {
    // Two bytes a level, row then column, so level 3 is at 0100h.
    const auto at = static_cast<std::uint16_t>(kLevelCells + 2 * level);
    const auto row = static_cast<std::int16_t>(ds(game, walk::kRow, 2));
    const auto col = static_cast<std::int16_t>(ds(game, walk::kCol, 2));
    // Row and column are halved before they are stored, so row 25 is kept as 12. Code that reads
    // this cell back must allow for the lost low bit.
    state::poke_ds_byte(game, at, static_cast<std::uint8_t>(row >> 1));
    state::poke_ds_byte(game, static_cast<std::uint16_t>(at + 1),
                        static_cast<std::uint8_t>(col >> 1));
}

// The portrait over the level's shop background, and the greeting in the reply box.
void open_talk_screen(GroundGame& game, FarPtr npc) {
    const auto level = static_cast<std::int8_t>(ds(game, walk::kLevel, 1));
    // Level and position are read from the game and saved before any drawing starts.
    store_party_cell(game, level);
    render::dismiss_message(game, true);
    menu::draw_ground_ly_item(game, 1, 54, 0);
    set_screen_kind(game, kKindPicture);
    // The first table holds bytes and the second words, and both are indexed by the level itself:
    // level 3 reads the byte at 5E12h, level 6 the word at 00D4h. The word table's first five
    // places are therefore not used here.
    const auto background = static_cast<std::uint16_t>(
        level < 5 ? ds(game, static_cast<std::uint16_t>(kLowBackgrounds + level), 1)
                  : ds(game, static_cast<std::uint16_t>(kHighBackgrounds + 2 * level), 2));
    render::shop_portrait(game, static_cast<std::uint16_t>(npc_field(game, npc, kNpcPicture, 1)),
                          background);
    // The mark goes to the page on show at this moment, so the shown page is read here and not
    // kept from earlier.
    const auto page = static_cast<std::uint16_t>(ds(game, state::kShownPage, 2));
    state::poke_ds_byte(game, static_cast<std::uint16_t>(kPanelDrawn + page), kPanelTalking);
    set_screen_area(game, true);
    offices::track_pointer(game);

    const std::uint16_t r = state::random(game, kGreetingCount);
    // Each far pointer takes four bytes, so a draw of 3 reads the one 12 bytes into the table.
    const FarPtr text = state::peek_far_ptr(game, static_cast<std::uint16_t>(kGreetings + 4 * r));
    Bytes greeting;
    // In debug mode the NPC's id goes before the greeting, as in "[12] ".
    if (ds(game, debug::kDebugMode, 1) != 0) {
        const std::string id = fmt::format("[{}] ", npc_field(game, npc, kNpcId, 2));
        greeting.assign(id.begin(), id.end());
    }
    const Bytes said = state::read_c_string(game, text, 0, kTextLimit);
    greeting.insert(greeting.end(), said.begin(), said.end());
    show_reply_box(game, greeting);
}

// The offer of the amount at DS:6C2A to an NPC asking `price`: the skill check buys its
// message; a failure may lower the price for the rest of the talk. The amount is paid either
// way.
void offer_bribe(GroundGame& game, std::uint16_t m, FarPtr npc, std::uint32_t& price) {
    // The price must not be 0 here, since it divides the amount below; talk_loop turns a price of
    // 0 away first, and a failed offer never lowers it to 0.
    const std::uint32_t amount = ds(game, kBribeAmount, 4);
    bool bought = false;
    // An offer below the price fails without a skill check. At or above it, each whole multiple
    // adds one to the check: 500 against a price of 200 adds 2.
    if (amount >= price) {
        const round::SkillTerm terms[] = {
            {round::SkillTerm::kSkill, kBribeSkill, 1},
            {round::SkillTerm::kConstant, static_cast<std::uint16_t>(amount / price), 1},
        };
        bought = round::skill_check(
            game, m, static_cast<std::uint16_t>(npc_field(game, npc, kNpcBribeTarget, 1)), terms);
    }
    if (bought) {
        say_npc_message(game, static_cast<std::uint16_t>(npc_field(game, npc, kNpcMessage, 2)),
                        false);
        // Clearing the record makes npc_price give 0 in the next conversation; the local price
        // does the same for the rest of this one.
        state::poke_far(game, npc, kNpcPriceMantissa, 0, 2);
        price = 0;
    } else {
        reply(game, kLaugh);
        // Only an offer that was too low brings the price down, by half the amount: 400 against
        // 1000 leaves 800. An offer that met the price but failed its check leaves it unchanged.
        // The lower price is never written to the record, so it is forgotten when the talk ends.
        if (amount < price) {
            price -= amount / 2;
            if (price == 0) price = 1;
        }
    }
    // The subtraction is unsigned, so the amount must not exceed the member's credits; the cap in
    // change_amount is there for that. The remainder is copied to kTalkCredits so that the next
    // offer is capped by what is left.
    const std::uint32_t left = member_credits(game, m) - amount;
    set_member_credits(game, m, left);
    state::poke_ds_dword(game, kTalkCredits, left);
}

void talk_loop(GroundGame& game, std::uint16_t m, FarPtr npc, std::uint32_t price) {
    for (;;) {
        const std::uint16_t choice =
            menu::present_menu(game, kTalkMenu, kDataSegment, 1, 0, menu::ground_handler());
        // Token and message are read again on each pass, because a task finished in the previous
        // pass has set the token to kTaskDone and the next question must then get the farewell.
        const std::int16_t token = npc_signed(game, npc, kNpcToken);
        const auto message = static_cast<std::uint16_t>(npc_field(game, npc, kNpcMessage, 2));
        if (choice == menu::kNone) return;
        if (choice == 0) {
            // The finished task is tested before the general nonzero test, which would otherwise
            // run the task again. Without a task, a price of 2 or more brings only the remark
            // about credits, while 0 or 1 gives the message for nothing. Failed low offers can
            // bring the price down to 1 and so open the message too.
            if (token == kTaskDone)
                reply(game, kNiceTalking);
            else if (token != 0)
                npc_task(game, m, npc, true);
            else if (price >= 2)
                reply(game, kCreditsRemark);
            else
                say_npc_message(game, message, false);
        } else if (choice == 1) {
            // An NPC with a task token takes no bribe at any price. Refusing a price of 0 also
            // guards the division in offer_bribe.
            if (price == 0 || token != 0)
                reply(game, kNoThanks);
            else
                offer_bribe(game, m, npc, price);
        }
    }
}

// Back to the ground screen: its menu, message box, member panel and screen area.
void leave_talk(GroundGame& game) {
    // Undoes open_talk_screen. The screen kind is put back first, so that the menu, message box
    // and member panel are drawn with the ground kind already set.
    set_screen_kind(game, render::kKindGround);
    menu::show_menu(game, {render::kMainMenu, kDataSegment});
    render::dismiss_message(game, true);
    render::redraw_member_panel(game, true, true);
    set_screen_area(game, false);
}

// An NPC without a conversation screen answers in the message box.
void answer_in_box(GroundGame& game, std::uint16_t m, FarPtr npc) {
    // Replaces the reply window set by converse, before any text is printed.
    set_text_window(game, kMessageWindow);
    const std::int16_t token = npc_signed(game, npc, kNpcToken);
    // Only a positive token starts the task here. A negative one other than kTaskDone just brings
    // the NPC's message, and no price is asked on this path.
    if (token == kTaskDone)
        render::show_host_text(game, engine::bytes_of(kTaskCompleted));
    else if (token > 0)
        npc_task(game, m, npc, false);
    else
        say_npc_message(game, static_cast<std::uint16_t>(npc_field(game, npc, kNpcMessage, 2)),
                        true);
}

// Amount-menu steps: each chosen step raises (or lowers) the amount when the result stays
// within the credits (or above 0), until the menu is escaped.
std::uint16_t change_amount(GroundGame& game, bool raise) {
    std::uint16_t first = 0;
    for (;;) {
        const std::uint16_t i =
            menu::present_menu(game, kAmountMenu, kDataSegment, 1, first, menu::ground_handler());
        if (i == menu::kNone) return menu::kNone;
        // The menu entry picks the step: entry 2 reads the word four bytes into the table.
        const std::uint32_t step = ds(game, static_cast<std::uint16_t>(kBribeSteps + 2 * i), 2);
        const std::uint32_t amount = ds(game, kBribeAmount, 4);
        if (raise) {
            // With 500 credits, an amount of 450 and a step of 100, the amount stays 450; a sum
            // equal to the credits is allowed.
            if (amount + step <= ds(game, kTalkCredits, 4))
                state::poke_ds_dword(game, kBribeAmount, amount + step);
        } else if (amount > step) {
            // The amount must be greater than the step, so it never reaches 0: 100 less a step of
            // 100 stays 100.
            state::poke_ds_dword(game, kBribeAmount, amount - step);
        }
        // The offer is shown again even when the step was refused, and the menu then starts from
        // the entry just chosen.
        show_bribe_offer(game);
        first = i;
    }
}

// The task's texts.
constexpr std::string_view kLostRace = "Sorry, you lost the race. Better luck next time!";
constexpr std::string_view kCannotCarry =
    "\"You can't seem to carry anything else, or else I might give you something.\"";
constexpr std::uint16_t kItemNameBytes = 29;  // the name ends before the class word
constexpr std::uint16_t kPrimaryHand = commands_items::kPrimaryHand;
// Widths and bounds of the line printer.
constexpr std::int32_t kCharWidth = 6;
constexpr std::size_t kWrappedTextLimit = 65535;  // at most 65,536 lines come of it

// A slot word names an active object only in 1..256; 0 and below are empty.
bool names_object(std::int16_t w) {
    return w >= 1 && w <= static_cast<std::int16_t>(walk::kInstances);
}

std::uint16_t hand_word(const GroundGame& game, std::uint16_t m) {
    return static_cast<std::uint16_t>(commands_items::cell_word(game, m, kPrimaryHand));
}

// Whether member m holds what the NPC wants in the primary hand: item `wanted` when positive,
// an item of class -wanted when negative.
bool holds_wanted(const GroundGame& game, std::uint16_t m, std::int16_t wanted) {
    // The hand word is a number into the active objects, not an item id, so it is checked before
    // the object's record is read.
    const auto w = static_cast<std::int16_t>(hand_word(game, m));
    if (!names_object(w)) return false;
    // A wanted value of 37 asks for item 37 exactly, while -3 accepts whatever slot_object rates
    // as 3. The caller deals with 0, which means nothing is wanted.
    if (wanted > 0) {
        const std::uint32_t id = state::party_peek_byte(
            game, commands_items::instance_place(static_cast<std::uint16_t>(w)));
        return id == (static_cast<std::uint16_t>(wanted) & 0x7FFF);
    }
    return commands_items::slot_object(game, m, kPrimaryHand) ==
           static_cast<std::uint16_t>(-static_cast<std::uint16_t>(wanted));
}

// Frees what member m holds in the primary hand; an empty hand stays as it is.
void destroy_held(GroundGame& game, std::uint16_t m) {
    if (names_object(static_cast<std::int16_t>(hand_word(game, m))))
        commands_items::destroy_item(game, m, kPrimaryHand);
}

// Reading stops at the string's end or after 29 bytes, whichever comes first.
Bytes item_name(const GroundGame& game, std::uint16_t id) {
    return state::read_c_string(game, commands_items::item_definition(game, id), 0, kItemNameBytes);
}

void append(Bytes& out, ByteView part) {
    out.insert(out.end(), part.begin(), part.end());
}

void append(Bytes& out, std::string_view part) {
    out.insert(out.end(), part.begin(), part.end());
}

// print_hand_over calls this between its texts, because the later ones are printed without
// resetting the counter they share.
void raise_line_count(GroundGame& game) {
    state::poke_ds_byte(game, dialogue::kLineCount, ds(game, dialogue::kLineCount, 1) + 1u);
}

void show_carry_text(GroundGame& game, bool from_talk) {
    if (from_talk)
        reply(game, kCannotCarry);
    else
        render::show_host_text(game, engine::bytes_of(kCannotCarry));
}

// Sets bit `id` of npc_bits; an id outside the set writes nothing.
void set_npc_bit(GroundGame& game, std::int16_t id) {
    // The id is signed, so the negative test must come before the shift. Id 13 sets bit 5 of the
    // second byte.
    if (id < 0 || id >= static_cast<std::int16_t>(kNpcBitCount)) return;
    const auto at = static_cast<std::uint16_t>(kNpcBits + (id >> 3));
    state::party_poke_byte(game, at, state::party_peek_byte(game, at) | (1u << (id & 7)));
}

// The reward the task hands over: an item (its name) or credits (the amount).
struct Reward {
    // Decides which of the other two fields counts: the amount for credits, the name for an item.
    bool credits = false;
    std::uint32_t amount = 0;
    Bytes name;
};

// The hand-over lines of the talk screen: what was handed over, the NPC's message and what the
// member is handed.
void print_hand_over(GroundGame& game, FarPtr npc, const Bytes* handed, const Reward& reward) {
    const Bytes name = render::member_name(
        game, acting_slot_of(static_cast<std::uint16_t>(ds(game, walk::kLeader, 1))));
    // Drawing moves to the front buffer and is left there; npc_task switches back once the lines
    // are out.
    render::front_buffer(game);
    menu::draw_ground_ly_item(game, 1, 54, 0);
    if (handed != nullptr) {
        Bytes line = name;
        append(line, std::string_view(" hands over the "));
        append(line, *handed);
        append(line, std::string_view("."));
        // This first line resets the line counter, and the texts after it go on from there.
        print_wrapped(game, line, true);
        raise_line_count(game);
    } else {
        // With nothing handed over no line has reset the counter, so it is cleared here before the
        // NPC's message is printed.
        state::poke_ds_byte(game, dialogue::kLineCount, 0);
    }
    menu::set_text_colour(game, kReplyColour);
    const auto message = static_cast<std::int16_t>(npc_field(game, npc, kNpcMessage, 2));
    // A message that cannot be printed is reported to the host, and the line about the reward
    // still follows.
    if (auto printed = dialogue::get_message(game, message, false, dialogue::kPrint); !printed)
        engine::report_fault(game.host.get(), printed.error());
    raise_line_count(game);
    Bytes line = name;
    if (reward.credits) {
        append(line, std::string_view(" is handed "));
        append(line, fmt::format("{}$.", reward.amount));
    } else {
        append(line, std::string_view(" is handed the "));
        append(line, reward.name);
        append(line, std::string_view("."));
    }
    print_wrapped(game, line, false);
}

// Changes bit 0 alone and leaves the other text flags as they are.
void set_shadow_bit(GroundGame& game, bool on) {
    const auto flags = static_cast<std::uint8_t>(state::peek_ds(game, menu::kTextFlags, 1));
    state::poke_ds_byte(game, menu::kTextFlags, on ? flags | 1u : flags & 0xFEu);
}

}  // namespace

void converse(GroundGame& game) {
    // The cell pointer packs the segment in the high word and the offset in the low word. The NPC
    // number shares the cell's third byte with other bits, so it is masked out.
    const std::uint32_t cell = walk::leader_cell_ptr(game);
    const auto n =
        static_cast<std::uint16_t>(state::peek(game, static_cast<std::uint16_t>(cell >> 16),
                                               static_cast<std::uint16_t>((cell & 0xFFFF) + 2), 1) &
                                   kNpcNumberMask);
    const std::uint16_t m = talking_member(game);
    // bribe, change_amount and show_bribe_offer read the credits from this word, so it is stored
    // before any menu can run.
    state::poke_ds_dword(game, kTalkCredits, member_credits(game, m));
    set_text_window(game, kReplyWindow);
    // NPC number 0 means an empty cell, and this return keeps npc_record from being asked for it.
    if (n == 0) {
        round::push_log(game, std::string(kNotFacing));
        render::show_host_text(game, engine::bytes_of(kNotFacing));
        return;
    }
    const FarPtr npc = npc_record(n);
    // The default is written into the record, so every later read of the message in this
    // conversation finds a nonzero number.
    if (npc_field(game, npc, kNpcMessage, 2) == 0)
        state::poke_far(game, npc, kNpcMessage, kDefaultMessage, 2);
    const auto picture = static_cast<std::uint8_t>(npc_field(game, npc, kNpcPicture, 1));
    // Both ends count: pictures 25 and 53 are answered in the box, 24 and 54 get the talk screen.
    if (picture >= kNoScreenFirst && picture <= kNoScreenLast) {
        answer_in_box(game, m, npc);
        return;
    }
    const std::uint32_t price = npc_price(game, npc);
    open_talk_screen(game, npc);
    talk_loop(game, m, npc, price);
    leave_talk(game);
}

// Handles the menu actions of a bribe. The amount is left in kBribeAmount, where offer_bribe later
// takes it from; no credits move here.
std::uint16_t bribe(GroundGame& game, std::uint16_t code) {
    switch (code) {
        case menu::kActionBribe: {
            // Refusing here means the opening amount is never more than the member owns.
            if (ds(game, kTalkCredits, 4) < kMinimumBribe) {
                reply(game, kTooPoor);
                return menu::kNone;
            }
            state::poke_ds_dword(game, kBribeAmount, kMinimumBribe);
            show_bribe_offer(game);
            const std::uint16_t r =
                menu::present_menu(game, kBribeMenu, kDataSegment, 1, 0, menu::ground_handler());
            return r == menu::kNone ? menu::kNone : std::uint16_t{1};
        }
        case menu::kActionRaiseBribe:
            return change_amount(game, true);
        case menu::kActionLowerBribe:
            return change_amount(game, false);
        default:
            return menu::kNone;
    }
}

// Both numbers come from DS words, so the credits and the amount must be stored before the call.
void show_bribe_offer(GroundGame& game) {
    const std::string text = fmt::format("You have {} credits. Bribe with {} credits?",
                                         static_cast<std::int32_t>(ds(game, kTalkCredits, 4)),
                                         static_cast<std::int32_t>(ds(game, kBribeAmount, 4)));
    reply(game, text);
}

// Switches to the front buffer with the shadow bit set, then ends on the back buffer with the bit
// cleared, whatever the state was before the call.
void show_reply_box(GroundGame& game, ByteView text) {
    menu::set_text_colour(game, kReplyColour);
    set_shadow_bit(game, true);
    render::front_buffer(game);
    menu::draw_ground_ly_item(game, 1, 54, 0);
    menu::print_box_text(game, text, true);
    render::back_buffer(game);
    set_shadow_bit(game, false);
}

// Checks the wanted item, then the race, then makes the exchange, speaks, and last marks the NPC's
// record. Each early return comes before the marking, so the token stays and the task can be tried
// again.
void npc_task(GroundGame& game, std::uint16_t member, FarPtr npc, bool from_talk) {
    const std::uint16_t m = acting_slot_of(member);
    const std::int16_t wanted = npc_signed(game, npc, kNpcWanted);
    // Without the wanted item the NPC gives only its hint, and no random number is drawn.
    if (wanted != 0 && !holds_wanted(game, m, wanted)) {
        say_npc_message(game, static_cast<std::uint16_t>(npc_field(game, npc, kNpcHint, 2)),
                        !from_talk);
        return;
    }
    const auto attitude = static_cast<std::uint8_t>(npc_field(game, npc, kNpcAttitude, 1));
    // The number is drawn even for an NPC that does not race, so skipping the draw would shift the
    // game's later random results. For one that races, 29 loses and 30 goes on.
    const auto race = static_cast<std::int16_t>(state::random(game, 100));
    if ((attitude & kAttitudeRaces) != 0 && race < 30) {
        reply(game, kLostRace);
        // The loser's wanted item is gone as well, so another try needs a new one.
        destroy_held(game, m);
        return;
    }

    // The name of what is handed over, read before it goes.
    std::optional<Bytes> handed;
    if (wanted != 0) handed = commands_items::instance_name(game, hand_word(game, m));
    const std::int16_t token = npc_signed(game, npc, kNpcToken);
    Reward reward;
    if (token >= 0) {
        const auto id = static_cast<std::uint16_t>(token & 0x7FFF);
        walk::WalkCall call = walk::top_level(game);
        // The reward object is made before the held item is destroyed, so a full object table
        // costs the member nothing.
        const std::int16_t n = walk::add_active_npc(call, id);
        if (n < 0) {  // no free active object: nothing changes hands
            show_carry_text(game, from_talk);
            return;
        }
        const auto object = static_cast<std::uint16_t>(n);
        if (wanted != 0) {
            // The reward takes the hand cell that the wanted item has just left, so a swap needs
            // no free place. Destroying afterwards would remove the reward instead.
            destroy_held(game, m);
            commands_items::set_cell_word(game, m, kPrimaryHand, object);
        } else if (commands_items::stow_item(game, m, object) == commands_items::kNone) {
            show_carry_text(game, from_talk);
            // The object was already created, so its entry is marked free again; otherwise it
            // would stay occupied with no one holding it.
            state::party_poke_byte(game, commands_items::instance_place(object),
                                   commands_items::kFreeId);
            return;
        }
        reward.name = item_name(game, id);
    } else {
        reward.credits = true;
        // A token of -25 pays 2500 credits. The negation is done on the unsigned value and cut to
        // 16 bits, so the lowest token works too.
        reward.amount = 100u * static_cast<std::uint16_t>(-static_cast<std::uint16_t>(token));
        set_member_credits(game, m, member_credits(game, m) + reward.amount);
        if (wanted != 0) destroy_held(game, m);
    }

    if (from_talk)
        print_hand_over(game, npc, handed ? &*handed : nullptr, reward);
    else
        say_npc_message(game, static_cast<std::uint16_t>(npc_field(game, npc, kNpcMessage, 2)),
                        true);
    render::back_buffer(game);

    // Both attitude bits close the task, and the first also records the NPC's id in the bit set.
    // With neither bit the token stays, so the same task can be done again.
    if ((attitude & kAttitudeSetsBit) != 0) {
        set_npc_bit(game, npc_signed(game, npc, kNpcId));
        state::poke_far(game, npc, kNpcToken, static_cast<std::uint16_t>(kTaskDone), 2);
    } else if ((attitude & kAttitudeCloses) != 0) {
        state::poke_far(game, npc, kNpcToken, static_cast<std::uint16_t>(kTaskDone), 2);
    }
}

// Guards the shared printer against window widths whose character count does not fit a byte, and
// holds the text to the length limit.
void print_wrapped(GroundGame& game, ByteView text, bool reset) {
    // The line width is cut to a byte here; the printer then sees a width word that gives it.
    const auto width = static_cast<std::int16_t>(ds(game, dialogue::kWindowWidth, 2));
    // A width of 192 gives 32. A width of 1600 gives 266, which the byte cuts to 10.
    const auto per_line = static_cast<std::uint8_t>(width / kCharWidth);
    // No character fits, so nothing is printed, but the counter is still reset on request and the
    // shadow bit cleared.
    if (per_line == 0) {
        if (reset) state::poke_ds_byte(game, dialogue::kLineCount, 0);
        set_shadow_bit(game, false);
        return;
    }
    const ByteView bounded = text.first(std::min(text.size(), kWrappedTextLimit));
    const bool recut = width / kCharWidth != per_line;
    // For the width of 1600 the printer is given 60, which it divides back to 10. The old width is
    // put back afterwards because other texts use the same word.
    if (recut) state::poke_ds_word(game, dialogue::kWindowWidth, per_line * kCharWidth);
    shop_menu::print_wrapped(game, bounded, reset, kReplyColour);
    if (recut) state::poke_ds_word(game, dialogue::kWindowWidth, static_cast<std::uint16_t>(width));
}

// A failure to say the message is reported to the host and not returned, so callers carry on as if
// it had been said. The talk screen passes false for box, and answers on the ground screen pass
// true.
void say_npc_message(GroundGame& game, std::uint16_t m, bool box) {
    const engine::Result<void> said =
        dialogue::say_message(game, static_cast<std::int16_t>(m), box);
    if (!said) engine::report_fault(game.host.get(), said.error());
}

}  // namespace ks1::commands_talk
