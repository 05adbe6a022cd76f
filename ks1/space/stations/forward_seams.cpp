#include "ks1/space/stations/forwards.h"

// Stand-ins for the forwarded routines that are not built yet; each goes when its own code lands.
namespace ks1 {
namespace {

host::RoutineResult not_built(std::string_view name) {
    std::string text = "S host: ";
    text += name;
    text += " not built yet";
    return host::RoutineResult::err(std::move(text));
}

}  // namespace

host::RoutineResult support::call_support_routine(host::SpaceServices&, std::string_view,
                                                  host::Args, std::uint32_t) {
    return host::RoutineResult::not_handled();
}

host::RoutineResult computer::computer_station(host::SpaceServices&, std::int32_t, std::uint32_t) {
    return not_built("computer_station");
}

host::RoutineResult stations::draw_pilot_station(host::SpaceServices&, std::uint32_t) {
    return not_built("draw_pilot_station");
}

host::RoutineResult stations::draw_engineer_station(host::SpaceServices&, std::uint32_t) {
    return not_built("draw_engineer_station");
}

host::RoutineResult stations::identify_encounter(host::SpaceServices&, std::uint32_t) {
    return not_built("identify_encounter");
}

host::RoutineResult stations::draw_medical_station(host::SpaceServices&, std::int32_t, std::int32_t,
                                                   std::int32_t, std::uint32_t) {
    return not_built("draw_medical_station");
}

host::RoutineResult stations::draw_computer_station(host::SpaceServices&, std::int32_t,
                                                    std::int32_t, std::uint32_t) {
    return not_built("draw_computer_station");
}

host::RoutineResult stations::redraw_communications(host::SpaceServices&, std::int32_t,
                                                    std::uint32_t) {
    return not_built("redraw_communications");
}

host::RoutineResult stations::matching_program_is_loaded(host::SpaceServices&, std::int32_t) {
    return not_built("matching_program_is_loaded");
}

}  // namespace ks1
