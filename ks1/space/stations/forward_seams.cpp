/*
 * Gives each forwarded screen routine a body that hands its name, argument words and stack top to
 * a replaceable callback, or fails with an error when none is set. The services argument is not
 * passed along.
 */
#include "ks1/space/stations/forwards.h"

// Stand-ins for the forwarded routines that are not built yet; each goes when its own code lands.
namespace ks1 {
namespace {

// One callback per thread: setting it on one thread leaves calls made on another unaffected.
thread_local stations::ForwardSeam forward_seam;

// With no callback set, the error text carries the routine's name, as in "S host:
// draw_pilot_station not built yet".
host::RoutineResult not_built(std::string_view name, std::vector<std::int32_t> words = {},
                              std::uint32_t stack_top = 0) {
    if (forward_seam) return forward_seam(name, words, stack_top);
    std::string text = "S host: ";
    text += name;
    text += " not built yet";
    return host::RoutineResult::err(std::move(text));
}

}  // namespace

// Replaces the calling thread's callback; an empty one brings the error answer back.
void stations::set_forward_seam(ForwardSeam seam) {
    forward_seam = std::move(seam);
}

host::RoutineResult computer::computer_station(host::SpaceServices&, std::int32_t station,
                                               std::uint32_t stack_top) {
    return not_built("computer_station", {station}, stack_top);
}

host::RoutineResult stations::draw_pilot_station(host::SpaceServices&, std::uint32_t stack_top) {
    return not_built("draw_pilot_station", {}, stack_top);
}

host::RoutineResult stations::draw_engineer_station(host::SpaceServices&, std::uint32_t stack_top) {
    return not_built("draw_engineer_station", {}, stack_top);
}

host::RoutineResult stations::identify_encounter(host::SpaceServices&, std::uint32_t stack_top) {
    return not_built("identify_encounter", {}, stack_top);
}

// The words reach the callback in parameter order: station, then the list's far pointer with its
// offset first.
host::RoutineResult stations::draw_medical_station(host::SpaceServices&, std::int32_t station,
                                                   std::int32_t list_offset,
                                                   std::int32_t list_segment,
                                                   std::uint32_t stack_top) {
    return not_built("draw_medical_station", {station, list_offset, list_segment}, stack_top);
}

host::RoutineResult stations::draw_computer_station(host::SpaceServices&, std::int32_t first,
                                                    std::int32_t second, std::uint32_t stack_top) {
    return not_built("draw_computer_station", {first, second}, stack_top);
}

host::RoutineResult stations::redraw_communications(host::SpaceServices&, std::int32_t row,
                                                    std::uint32_t stack_top) {
    return not_built("redraw_communications", {row}, stack_top);
}

}  // namespace ks1
