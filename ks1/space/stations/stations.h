#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/core/result.h"
#include "ks1/space/host.h"

// The ship stations of the space stage: the 1990 station routines by name over SpaceServices.
// A name this family does not know goes on to the support routines unchanged.
namespace ks1::stations {

using host::Args;
using host::RoutineResult;
using host::SpaceServices;

// Runs the routine of that exact name with its argument words (missing words read 0) and the
// caller's stack top, a 16-bit offset of segment 0x9000 below which the routine keeps its
// locals.
RoutineResult call_station_routine(SpaceServices& services, std::string_view name, Args words,
                                   std::uint32_t stack_top);

// Whether program number p takes two program slots: 1 for p mod 16 of 3, 7, 8 or 11.
std::uint16_t is_double_program(std::int32_t program);

// Rewrites the NUL-terminated text at segment:offset in place: "/" becomes 0xAF and each digit
// its code plus `base`, modulo 256.
void remap_numeric_glyphs(SpaceServices& services, std::uint16_t offset, std::uint16_t segment,
                          std::int32_t base);

// The four signed words at offset, +2, +4 and +6 of the segment (offsets wrap).
std::array<std::int32_t, 4> read_four_words(SpaceServices& services, std::uint16_t offset,
                                            std::uint16_t segment);
void write_four_words(SpaceServices& services, std::uint16_t offset, std::uint16_t segment,
                      const std::array<std::int32_t, 4>& words);

// Outlines item `index` of the rectangle list at segment:offset (x, y, w, h per item): a frame in
// outline mode 0, otherwise a two-row bar at its top and one at its bottom. Answers the last
// "draw_rectangle" result.
engine::Result<std::int32_t> outline_station_item(SpaceServices& services, std::uint16_t offset,
                                                  std::uint16_t segment, std::int32_t index,
                                                  std::int32_t colour);
// The bottom bar of an outline.
engine::Result<std::int32_t> draw_outline_bottom(SpaceServices& services, std::int32_t x,
                                                 std::int32_t y, std::int32_t w, std::int32_t h,
                                                 std::int32_t colour);

// The non-negative remainder of a by a positive divisor.
constexpr std::int32_t rem_euclid(std::int32_t a, std::int32_t divisor) {
    const std::int32_t r = a % divisor;
    return r < 0 ? r + divisor : r;
}

// Ticks one repair point of component c takes member m; never below 0.
std::int32_t repair_interval(SpaceServices& services, std::int32_t component, std::int32_t member);
// Ticks one healing point of patient p takes medic d.
std::int32_t healing_interval(SpaceServices& services, std::int32_t patient, std::int32_t medic);

// The inventory screen's drawing routines.
engine::Result<void> draw_inventory_panel(SpaceServices& services, std::int32_t member,
                                          std::int32_t flip);
engine::Result<void> draw_number(SpaceServices& services, std::int32_t value);
engine::Result<void> draw_long(SpaceServices& services, std::int32_t low, std::int32_t high);
engine::Result<void> unhighlight_selected_slot(SpaceServices& services, std::int32_t member);

}  // namespace ks1::stations
