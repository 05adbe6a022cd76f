#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "ks1/space/space_game.h"

// The observer-aware routines through which every space routine reads the clock, draws random
// numbers, ticks the mouse and reports events, and the drawn 1990 mouse pointer.
namespace ks1 {

// Takes a hook out of its field for one call and puts it back afterwards, also when the call
// unwinds; a hook installed in the field meanwhile is dropped.
template <typename Ptr>
class TakenHook {
public:
    explicit TakenHook(Ptr& slot) : slot_(slot), held_(std::move(slot)) { slot_ = nullptr; }
    ~TakenHook() { slot_ = std::move(held_); }
    TakenHook(const TakenHook&) = delete;
    TakenHook& operator=(const TakenHook&) = delete;

    Ptr& held() { return held_; }
    auto* operator->() const { return held_.get(); }
    explicit operator bool() const { return held_ != nullptr; }

private:
    Ptr& slot_;
    Ptr held_;
};

// The default pointer hook: draws the 1990 pointer in software on the planar screen.
class DrawnPointer final : public SpacePointer {
public:
    void update_cursor(SpaceGame& game) override;
    void hide_cursor(SpaceGame& game) override;
    void show_cursor(SpaceGame& game) override;
    std::pair<bool, std::uint16_t> redraw_tactical(SpaceGame& game,
                                                   std::uint16_t argument) override;
    void redraw_station(SpaceGame& game) override;
};

}  // namespace ks1

namespace ks1::state {

// Event codes reported to the observer.
inline constexpr std::uint8_t kEventClock = 0;
inline constexpr std::uint8_t kEventRandom = 1;
inline constexpr std::uint8_t kEventScrollStep = 2;
inline constexpr std::uint8_t kEventViewMove = 3;
inline constexpr std::uint8_t kEventMouseTick = 4;
inline constexpr std::uint8_t kEventViewUpdate = 5;
inline constexpr std::uint8_t kEventPageCopy = 6;
inline constexpr std::uint8_t kEventFrame = 7;
inline constexpr std::uint8_t kEventWaitKey = 8;
inline constexpr std::uint8_t kEventStationKey = 9;
inline constexpr std::uint8_t kEventSightKey = 10;

// Mouse and pointer cells.
inline constexpr std::uint16_t kSpaceKeyByte = 0x483A;  // byte: scan code of the pending key
inline constexpr std::uint16_t kLastScan = 0x4840;      // byte: last make or break code
inline constexpr std::uint16_t kPollButtons = 0x484E;   // u16
inline constexpr std::uint16_t kPollColumn = 0x4852;    // u16, 0..319
inline constexpr std::uint16_t kPollRow = 0x4854;       // u16, 0..199
inline constexpr std::uint16_t kMousePresent = 0x4856;  // u16
inline constexpr std::uint16_t kMouseMask = 0x485A;     // u16: condition mask of the last event
inline constexpr std::uint16_t kSpaceMouseButtons = 0x485C;  // u16
inline constexpr std::uint16_t kPointerRow = 0x4862;         // u16: 0xFFFF while down
inline constexpr std::uint16_t kPointerColumn = 0x4864;      // u16: 0xFFFF while down
inline constexpr std::uint16_t kPointerSwitched = 0x4866;    // byte: back to the hidden page after
inline constexpr std::uint16_t kPointerUp = 0x4867;          // byte
inline constexpr std::uint16_t kKeepOut = 0x4868;            // u16: stay out of the lower left
inline constexpr std::uint16_t kSpaceShownPage = 0x49EE;     // byte: drawing goes to the shown page

inline constexpr std::uint8_t kKeyEscapeScan = 1;
inline constexpr std::uint8_t kKeyClick = 110;

// Clamps into [lo, hi]; a range with lo above hi is a broken invariant.
std::int32_t clamp_checked(std::int32_t v, std::int32_t lo, std::int32_t hi);

std::uint32_t space_get_ticks(SpaceGame& game);
std::uint16_t space_random(SpaceGame& game);
std::uint16_t space_random_below(SpaceGame& game, std::int16_t n);
void space_mouse_tick(SpaceGame& game);
void space_cursor_hide(SpaceGame& game);
void space_cursor_show(SpaceGame& game);
// SpacePointer::redraw_tactical through the hook.
std::pair<bool, std::uint16_t> space_hook_redraw_tactical(SpaceGame& game, std::uint16_t argument);
// SpacePointer::redraw_station through the hook.
void space_hook_redraw_station(SpaceGame& game);
void space_report_event(SpaceGame& game, std::uint8_t code);
void space_notify_finished(SpaceGame& game, std::string_view how);
// Buttons (bits 0..15), column (16..31) and row (32..47) of the pointer.
std::uint64_t space_poll_mouse(SpaceGame& game);
// Places the mouse as a recorded mouse-driver callback would: mask (bits 0..15), buttons
// (16..31), column in pixels (32..47), row (48..63). Always 1.
std::uint16_t space_set_mouse(SpaceGame& game, std::uint64_t event);
void space_pointer_hide(SpaceGame& game);
void space_pointer_show(SpaceGame& game);
void space_pointer_move(SpaceGame& game);

// Rows of the 8-row pointer strip at `row` that lie on the screen.
std::int32_t pointer_strip_rows(std::int32_t row);
// The pointer is drawn into the pages: the drawn-pointer flag is set and UI mode is off.
bool draws_pointer(const SpaceGame& game);
// What a pointer operation does to the style when the pointer is not drawn.
void zero_pointer_style(SpaceGame& game);
// Copies the strip under the pointer at (row, column) of the draw page into the save slot at byte
// column `slot_column` of page 5, row 120.
void save_pointer_strip(SpaceGame& game, std::int32_t row, std::int32_t column,
                        std::int32_t slot_column);
// Copies the first save slot back onto the draw page at (row, column).
void restore_pointer_strip(SpaceGame& game, std::int32_t row, std::int32_t column);
// Draws the pointer glyph (drawing 10 of FONT.LY) at (row, column) on the draw page.
void draw_pointer_glyph(SpaceGame& game, std::int32_t row, std::int32_t column);

}  // namespace ks1::state
