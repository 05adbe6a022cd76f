#pragma once

#include <cstdint>
#include <string_view>

#include "ks1/space/host.h"

// Routines of the space stage that the station table forwards to. Each takes the services and
// the lowered stack top of the call, which the routine uses as its frame base.
namespace ks1::support {

// The station host's memory, string and format services; NotHandled for a name they do not
// know.
host::RoutineResult call_support_routine(host::SpaceServices& services, std::string_view name,
                                         host::Args words, std::uint32_t stack_top);

}  // namespace ks1::support

namespace ks1::computer {

// The computer station loop.
host::RoutineResult computer_station(host::SpaceServices& services, std::int32_t station,
                                     std::uint32_t stack_top);

}  // namespace ks1::computer

namespace ks1::stations {

host::RoutineResult draw_pilot_station(host::SpaceServices& services, std::uint32_t stack_top);
host::RoutineResult draw_engineer_station(host::SpaceServices& services, std::uint32_t stack_top);
host::RoutineResult identify_encounter(host::SpaceServices& services, std::uint32_t stack_top);
// Fills the word list at segment:offset with the station slots shown; AX their count.
host::RoutineResult draw_medical_station(host::SpaceServices& services, std::int32_t station,
                                         std::int32_t list_offset, std::int32_t list_segment,
                                         std::uint32_t stack_top);
host::RoutineResult draw_computer_station(host::SpaceServices& services, std::int32_t first,
                                          std::int32_t second, std::uint32_t stack_top);
// A negative row draws the detail view.
host::RoutineResult redraw_communications(host::SpaceServices& services, std::int32_t row,
                                          std::uint32_t stack_top);
// 1 when a matching program is loaded in the computer's program slots (party bytes from 172).
host::RoutineResult matching_program_is_loaded(host::SpaceServices& services, std::int32_t program);

}  // namespace ks1::stations
