#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

// The conversation screens: talking with the NPC the party faces, bribing it, its task and its
// race, and the reply box that NPCs and officials answer in.
namespace ks1::commands_talk {

// Colour of the reply text.
inline constexpr std::uint8_t kReplyColour = 6;

// The NPC records: NPC n (1..32, the low six bits of a map cell's third byte) at
// DS:kNpcRecords + 46n.
inline constexpr std::uint16_t kNpcRecords = dseg::kNpcRecordsFrom1;
inline constexpr std::uint16_t kNpcBytes = 46;
inline constexpr std::uint8_t kNpcNumberMask = 0x3F;
// NPC record fields.
inline constexpr std::uint16_t kNpcId = 0;              // word: also its bit in npc_bits
inline constexpr std::uint16_t kNpcPicture = 9;         // byte: portrait; 25..53 no talk screen
inline constexpr std::uint16_t kNpcBribeTarget = 12;    // byte: the total a bribe must reach
inline constexpr std::uint16_t kNpcAttitude = 13;       // byte
inline constexpr std::uint16_t kNpcMessage = 18;        // word: its message in SKYF.MSG
inline constexpr std::uint16_t kNpcHint = 20;           // word: the hint message of its task
inline constexpr std::uint16_t kNpcWanted = 24;         // signed word: item, -class, 0 nothing
inline constexpr std::uint16_t kNpcToken = 26;          // signed word: the task word
inline constexpr std::uint16_t kNpcPriceMantissa = 28;  // byte
inline constexpr std::uint16_t kNpcPriceExponent = 29;  // byte
// Attitude bits read by the task.
inline constexpr std::uint8_t kAttitudeSetsBit = 0x04;  // completion sets npc_bits, closes
inline constexpr std::uint8_t kAttitudeCloses = 0x10;   // completion closes the task
inline constexpr std::uint8_t kAttitudeRaces = 0x20;    // the NPC races the party
// Task words.
inline constexpr std::int16_t kTaskDone = 466;
// The message of an NPC whose message word is 0.
inline constexpr std::uint16_t kDefaultMessage = 86;

// Data-segment cells of the conversation.
inline constexpr std::uint16_t kTalkCredits = 0x6D26;   // u32: the talking member's credits
inline constexpr std::uint16_t kBribeAmount = 0x6C2A;   // u32
inline constexpr std::uint16_t kTalkMenu = 0x46DF;      // menu record: talk, bribe
inline constexpr std::uint16_t kBribeMenu = 0x4694;     // menu record: raise, lower, offer
inline constexpr std::uint16_t kAmountMenu = 0x4649;    // menu record: one item per step
inline constexpr std::uint16_t kBribeSteps = 0x0312;    // word per amount-menu item
inline constexpr std::uint16_t kGreetings = 0x031C;     // five far pointers to greeting texts
inline constexpr std::uint16_t kWindowLines = 0x6E0A;   // text-window words that the 1990
inline constexpr std::uint16_t kWindowWord04 = 0x6E04;  // routines read
inline constexpr std::uint16_t kWindowWord06 = 0x6E06;
// Party block: the bit set of the NPCs whose tasks are done (ids 0..399).
inline constexpr std::uint16_t kNpcBits = 0x3A;
inline constexpr std::uint16_t kNpcBitCount = 400;
// The smallest bribe: the amount the bribe menu opens with.
inline constexpr std::uint32_t kMinimumBribe = 1000;

// The data-segment record of NPC n.
constexpr state::FarPtr npc_record(std::uint16_t n) {
    return {static_cast<std::uint16_t>(kNpcRecords + kNpcBytes * n), kDataSegment};
}

// The converse command of key C: talks with the NPC on the cell the party leader faces.
void converse(GroundGame& game);

// The bribe actions 5427h (open the bribe menu), 5367h (raise the amount) and 53CBh (lower
// it): 1 when the bribe menu was left by choosing an item, FFFFh otherwise.
std::uint16_t bribe(GroundGame& game, std::uint16_t code);

// "You have <credits> credits. Bribe with <amount> credits?" in the reply box.
void show_bribe_offer(GroundGame& game);

// Clears the reply box on the shown page and prints the text (bytes of the 1990 character set)
// into it word-wrapped, in the reply colour; drawing then goes back to the hidden page.
void show_reply_box(GroundGame& game, ByteView text);

// Says message m of SKYF.MSG in the reply box, or with `box` in the ground message box (held
// for 180 ticks); a failure is written to standard error and the caller goes on.
void say_npc_message(GroundGame& game, std::uint16_t m, bool box);

// The task of the NPC record at `npc` for member m: the hint when the wanted item is not in the
// primary hand, else the race, then the reward and its texts (reply box with `from_talk`,
// message box without), and the closing of the task.
void npc_task(GroundGame& game, std::uint16_t m, state::FarPtr npc, bool from_talk);

// Prints the text into the text window, a line every 8 rows from the line counter on, in the
// reply colour; `reset` first sets the line counter to 0. A line holds fewer than
// (width word / 6, taken as a byte) characters; a width giving 0 prints nothing.
void print_wrapped(GroundGame& game, ByteView text, bool reset);

}  // namespace ks1::commands_talk
