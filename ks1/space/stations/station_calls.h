#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "engine/core/result.h"
#include "ks1/space/host.h"

// What the station routines share: named calls through the services and the image cells they
// name (the early return of a failed call is engine/core/result.h's KS_TRY and KS_LET).
namespace ks1::stations::detail {

using host::Args;
using host::RoutineResult;
using host::SpaceServices;

// The two return registers of a routine.
struct Words {
    std::uint16_t ax = 0;
    std::uint16_t dx = 0;
};
using Done = engine::Result<Words>;

inline Done done(std::int32_t ax = 0) {
    return Words{static_cast<std::uint16_t>(ax), 0};
}

inline RoutineResult finish(Done result) {
    if (!result) return RoutineResult::err(std::move(result.error()));
    return RoutineResult::ok(result->ax, result->dx);
}

// A named routine with a 16-bit result, widened with its sign.
inline engine::Result<std::int32_t> call(SpaceServices& s, std::string_view name,
                                         std::initializer_list<std::int32_t> words = {}) {
    return s.call_routine_int(name, host::args_of(words));
}

// A named routine with a 32-bit or far-pointer result.
inline engine::Result<Words> call_long(SpaceServices& s, std::string_view name,
                                       std::initializer_list<std::int32_t> words = {}) {
    RoutineResult r = s.call_routine(name, host::args_of(words));
    if (r.is_err()) return engine::fail(std::move(r.text));
    if (r.is_not_handled()) return engine::fail(host::unwired_text(name));
    return Words{r.ax, r.dx};
}

inline std::int32_t dword_of(const Words& w) {
    return static_cast<std::int32_t>((std::uint32_t{w.dx} << 16) | w.ax);
}

// "get_ticks" as a signed 32-bit tick count.
inline engine::Result<std::int32_t> ticks(SpaceServices& s) {
    auto w = call_long(s, "get_ticks");
    if (!w) return std::unexpected(std::move(w.error()));
    return dword_of(*w);
}

inline std::uint16_t word_at(SpaceServices& s, std::uint16_t offset) {
    return static_cast<std::uint16_t>(s.read_u16(offset));
}

inline std::uint16_t low16(std::int32_t v) {
    return static_cast<std::uint16_t>(v);
}

// Member m's byte at 256·m + offset of the party block, the index wrapping at 16 bits.
inline std::uint8_t member_byte(SpaceServices& s, std::int32_t member, std::int32_t offset) {
    return s.read_ptr_u8(low16(256 * member + offset));
}

// Image cells of the station routines.
inline constexpr std::uint16_t kTurnsAllowed = 451;    // above 0: speed, turn and identify keys
inline constexpr std::uint16_t kShipX = 453;           // ship grid column 0..9
inline constexpr std::uint16_t kShipY = 455;           // ship grid row 0..9
inline constexpr std::uint16_t kEncounterTimer = 459;  // the encounter countdown
inline constexpr std::uint16_t kEngineOn = 835;        // 1 while the speed is not 0
inline constexpr std::uint16_t kSpeed = 849;           // signed, -2..2
inline constexpr std::uint16_t kStationRects = 853;    // the eight station rectangles
inline constexpr std::uint16_t kMoved = 919;           // cleared when the ship moves or turns
inline constexpr std::uint16_t kStation = 921;         // 10 + station, 0xFFFF leaving
inline constexpr std::uint16_t kReturnStation = 923;   // the station to come back to
inline constexpr std::uint16_t kViewMode = 10134;
inline constexpr std::uint16_t kTimers = 13406;       // u32 a slot: 0 healing, 1..4 repairs
inline constexpr std::uint16_t kIntervals = 13466;    // u16 a slot, the same slots
inline constexpr std::uint16_t kHeading = 13496;      // 90..97
inline constexpr std::uint16_t kPatient = 13498;      // member being healed, 0xFFFF none
inline constexpr std::uint16_t kRepairSlots = 13500;  // four words: 1 under repair
inline constexpr std::uint16_t kRunningProgram = 13508;
inline constexpr std::uint16_t kGrid = 14466;  // 15·x + y: 0xFF ship, 0 free
inline constexpr std::uint16_t kMouseByte = 17980;
inline constexpr std::uint16_t kKeyByte = 18490;  // pending key, 0 none

// Party-block bytes.
inline constexpr std::uint16_t kStationSlots = 160;  // member number + 1 at slot i, 0 empty
inline constexpr std::uint16_t kProgramSlots = 172;
inline constexpr std::uint16_t kDamage = 194;  // damage points of components 0..3

inline constexpr std::uint16_t kStackSegment = 0x9000;
inline constexpr std::uint16_t kNone = 0xFFFF;

}  // namespace ks1::stations::detail
