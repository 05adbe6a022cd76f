#pragma once

// Data-segment cells of the running game that several parts read or write, each named once.

#include <cstdint>

namespace ks1::dseg {

// Party and map
inline constexpr std::uint16_t kOrdersMode = 0x0094;  // byte: non-zero, the timed jobs wait
inline constexpr std::uint16_t kFacing = 0x00E1;      // word: the party's facing, 0..7
inline constexpr std::uint16_t kMoved = 0x00E3;  // word: 1 when the leader moved at the last draw
inline constexpr std::uint16_t kLedValue = 0x00E7;      // byte: the LED value; 100 holds the bomb
inline constexpr std::uint16_t kLevel = 0x00E8;         // byte: the current level
inline constexpr std::uint16_t kPendingEvent = 0x00E9;  // byte: the map event waiting, 0xFF none
inline constexpr std::uint16_t kLastRow = 0x0285;       // word: the leader's row at the last draw
inline constexpr std::uint16_t kLastCol = 0x0287;    // word: the leader's column at the last draw
inline constexpr std::uint16_t kPartyCol = 0x63F5;   // word: the party's column, half cells
inline constexpr std::uint16_t kPartyRow = 0x6B6C;   // word: the party's row, half cells
inline constexpr std::uint16_t kViewLeft = 0x6266;   // word: the map view's left column, doubled
inline constexpr std::uint16_t kViewTop = 0x6415;    // word: the map view's top row, doubled
inline constexpr std::uint16_t kWalkPhase = 0x641A;  // word: the walk animation phase (1, 2);
                                                     // scenario application clears it
inline constexpr std::uint16_t kVehicle = 0x6C3B;   // byte: non-zero in a vehicle; 2 lets NPCs onto
                                                    // the party's cell
inline constexpr std::uint16_t kAimHeld = 0x6C42;   // byte: non-zero while the aim cursor is up
inline constexpr std::uint16_t kBrokenUp = 0x6D0E;  // word: non-zero while the party walks
                                                    // as walkers (either byte)
inline constexpr std::uint16_t kNoAnimation = 0x6D11;  // byte: non-zero pauses the aim toggle
inline constexpr std::uint16_t kWalker = 0x6B6A;       // word: the walker moved while broken up
inline constexpr std::uint16_t kLeader = 0x6B8F;       // byte: the leading member
inline constexpr std::uint16_t kVehicleCondition = 0x6D23;  // byte: the vehicle's condition, 0..100
inline constexpr std::uint16_t kOffences = 0x6B76;    // byte: non-zero once the party broke the law
inline constexpr std::uint16_t kMapPointer = 0x00BC;  // far pointer: the level's map, 3-byte cells
inline constexpr std::uint16_t kMapColumns = 0x6D2B;  // word: the cells of a map row
inline constexpr std::uint16_t kLevelMaps = 0x606E;   // eight far pointers: each level's map
inline constexpr std::uint16_t kWorldRecord = 0x5E02;  // far pointer: the current world's record
inline constexpr std::uint16_t kItemTable = 0x6D6D;    // far pointer: the 46-byte item definitions
inline constexpr std::uint16_t kMapSectors =
    0x5C3A;                                          // byte: the map's rows / 12 (then its columns)
inline constexpr std::uint16_t kMapLetter = 0x6FB3;  // the current tileset name; its first letter
                                                     // is 'I' on an indoor map
inline constexpr std::uint16_t kOutsideStarport = 0x6D20;  // byte: 0 inside the starport area
inline constexpr std::uint16_t kWalkers = 0x5C54;  // the members' walker records, n's at + 86 n
inline constexpr std::uint16_t kWalkerBytes = 86;

// Non-player characters
inline constexpr std::uint16_t kNpcCount = 0x6418;    // byte: how many NPCs the level has
inline constexpr std::uint16_t kNpcRecords = 0x6422;  // NPC k's 46-byte record at + 46 k
inline constexpr std::uint16_t kNpcRecordBytes = 46;
// NPC n (1-based) at + 46 n: one record before kNpcRecords.
inline constexpr std::uint16_t kNpcRecordsFrom1 = kNpcRecords - kNpcRecordBytes;

// Sound and time
inline constexpr std::uint16_t kSoundsOn = 0x6B68;      // byte: non-zero, sounds can play
inline constexpr std::uint16_t kSoundSetting = 0x6D0B;  // byte: the game's Sound setting, 0 off
inline constexpr std::uint16_t kAlarm = 0x6D0C;         // word: non-zero while the alarm runs
inline constexpr std::uint16_t kImpactSound = 0x6B91;  // byte: the pending impact sound + 1, 0 none
inline constexpr std::uint16_t kWalkersFiring = 0x6D1D;  // byte: set while walkers fire; while 0
                                                         // pending sounds play at once

// Text and screen areas
inline constexpr std::uint16_t kMessageFlag = 0x6D17;  // byte: 1 once a message was logged; the
                                                       // loop top redraws and clears it
inline constexpr std::uint16_t kViewRebuild = 0x6B73;  // word: 0xFFFF rebuilds the whole view
inline constexpr std::uint16_t kTabStop1 = 0x5228;     // word: the text's first tab stop
inline constexpr std::uint16_t kTabStop2 = 0x522A;     // word: the text's second tab stop
inline constexpr std::uint16_t kPenColour = 0x52C8;    // byte: the drawing pen's (text) colour
// The screen area the ground screens set before drawing into it.
inline constexpr std::uint16_t kAreaLeft = 0x7164;    // word: the left byte column
inline constexpr std::uint16_t kAreaWidth = 0x7166;   // word: the width in bytes
inline constexpr std::uint16_t kAreaHeight = 0x7170;  // word: the height in lines
inline constexpr std::uint16_t kAreaTop = 0x717C;     // word: the top line
inline constexpr std::uint16_t kShownPage = 0x52F4;   // bit 0: which screen page is shown

// Keyboard and mouse handlers
inline constexpr std::uint16_t kKeyByte = 0x6FE4;    // byte: scan code of the waiting key, 0 none
inline constexpr std::uint16_t kKeyToggle = 0x6FE5;  // byte: mirror of Machine::key_toggle
inline constexpr std::uint16_t kRawKey = 0x6FEA;     // byte: last raw scan code, bit 7 on release
inline constexpr std::uint16_t kMouseBits = 0x7004;  // u16: mouse event bits
inline constexpr std::uint16_t kMouseRow = 0x7008;   // u16: row of the last click
inline constexpr std::uint16_t kMouseCol = 0x700A;   // u16: column of the last click
inline constexpr std::uint16_t kKeyChars = 0x504D;   // key-to-character table by scan code

}  // namespace ks1::dseg
