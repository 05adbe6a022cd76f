/*
 * Turns a routine name and its argument words into a call of the matching station function.
 * call_station_routine searches a name-sorted table whose entries share one signature; small
 * adapters unpack the words, run the typed function and fold its answer or error into a
 * RoutineResult. A name missing from the table goes on to the support routines with the same words
 * and stack top. The rest are the shared helpers behind some entries: glyph remapping, box
 * outlines and four-word records in far memory.
 */
#include <algorithm>
#include <array>

#include "ks1/space/stations/forwards.h"
#include "ks1/space/stations/routines.h"
#include "ks1/space/stations/stations.h"

namespace ks1::stations {
namespace {

using namespace detail;
using host::arg;

using Routine = RoutineResult (*)(SpaceServices&, Args, std::uint32_t);

// Several names may point at one routine: "pilot" and "pilot_station" run the same code, as do
// "crew_record" and "inventory_screen".
struct Entry {
    std::string_view name;
    Routine routine;
};

// Makes a plain function of the Routine signature for each F, so functions answering Done can sit
// in the table as ordinary pointers. Functions with unpacked parameters or another result type
// need a hand-written adapter instead.
template <Done (*F)(SpaceServices&, Args, std::uint32_t)>
RoutineResult run(SpaceServices& s, Args words, std::uint32_t stack) {
    return finish(F(s, words, stack));
}

// A failure keeps its error; a success is narrowed to one 16-bit result word, so -1 comes back as
// 0xFFFF.
RoutineResult int_result(engine::Result<std::int32_t> r) {
    if (!r) return RoutineResult::err(std::move(r.error()));
    return RoutineResult::ok(low16(*r));
}

RoutineResult repair(SpaceServices& s, Args w, std::uint32_t) {
    return RoutineResult::ok(low16(repair_interval(s, arg(w, 0), arg(w, 1))));
}

RoutineResult healing(SpaceServices& s, Args w, std::uint32_t) {
    return RoutineResult::ok(low16(healing_interval(s, arg(w, 0), arg(w, 1))));
}

RoutineResult outline(SpaceServices& s, Args w, std::uint32_t) {
    return int_result(
        outline_station_item(s, low16(arg(w, 0)), low16(arg(w, 1)), arg(w, 2), arg(w, 3)));
}

RoutineResult inventory_panel(SpaceServices& s, Args w, std::uint32_t) {
    auto r = draw_inventory_panel(s, arg(w, 0), arg(w, 1));
    return r ? RoutineResult::ok() : RoutineResult::err(std::move(r.error()));
}

// An empty argument list answers 0 here, before w[0] is touched.
RoutineResult double_program(SpaceServices&, Args w, std::uint32_t) {
    return RoutineResult::ok(w.empty() ? 0 : is_double_program(w[0]));
}

// Answers the far pointer it was given as two words, offset first, so the caller can pass the
// remapped string straight on.
RoutineResult remap(SpaceServices& s, Args w, std::uint32_t) {
    const std::uint16_t offset = low16(arg(w, 0));
    const std::uint16_t segment = low16(arg(w, 1));
    remap_numeric_glyphs(s, offset, segment, arg(w, 2));
    return RoutineResult::ok(offset, segment);
}

// The cast reads the word as signed 16-bit, so 0xFFFF counts as -1. A negative program ends here
// with a plain success and the program slots are not searched.
RoutineResult program_loaded(SpaceServices& s, Args w, std::uint32_t) {
    if (static_cast<std::int16_t>(arg(w, 0)) < 0) return RoutineResult::ok();
    return matching_program_is_loaded(s, arg(w, 0));
}

// This function shares its name with the namespace, which still works: a name before :: is looked
// up only among namespaces and types, so the function does not hide ks1::computer.
RoutineResult computer(SpaceServices& s, Args w, std::uint32_t stack) {
    return computer::computer_station(s, arg(w, 0), stack);
}

RoutineResult draw_pilot(SpaceServices& s, Args, std::uint32_t stack) {
    return draw_pilot_station(s, stack);
}

RoutineResult draw_engineer(SpaceServices& s, Args, std::uint32_t stack) {
    return draw_engineer_station(s, stack);
}

RoutineResult draw_medical(SpaceServices& s, Args w, std::uint32_t stack) {
    return draw_medical_station(s, arg(w, 0), arg(w, 1), arg(w, 2), stack);
}

RoutineResult draw_computer(SpaceServices& s, Args w, std::uint32_t stack) {
    return draw_computer_station(s, arg(w, 0), arg(w, 1), stack);
}

RoutineResult communications(SpaceServices& s, Args w, std::uint32_t stack) {
    return redraw_communications(s, arg(w, 0), stack);
}

RoutineResult identify(SpaceServices& s, Args, std::uint32_t stack) {
    return identify_encounter(s, stack);
}

// Sorted by name for the binary search.
constexpr auto kTable = [] {
    // The size must equal the number of rows: a larger one would compile and leave entries with a
    // null routine, a smaller one fails to compile.
    std::array<Entry, 33> table{{
        {"dispatch_ship_stations", run<dispatch_ship_stations>},
        {"pilot", run<pilot_station>},
        {"pilot_station", run<pilot_station>},
        {"engineering", run<engineer_station>},
        {"engineer_station", run<engineer_station>},
        {"crew", run<medical_station>},
        {"medical_station", run<medical_station>},
        {"communications", run<communications_station>},
        {"communications_station", run<communications_station>},
        {"assign_station", run<assign_station>},
        {"choose_station", run<choose_station>},
        {"handle_station_key", run<handle_station_key>},
        {"maybe_crew_record", run<handle_station_key>},
        {"repair_interval", repair},
        {"healing_interval", healing},
        {"station_menu", run<station_menu>},
        {"outline_station_item", outline},
        {"crew_record", run<inventory_screen>},
        {"inventory_screen", run<inventory_screen>},
        {"draw_inventory_panel", inventory_panel},
        {"draw_inventory_detail_panel", run<draw_inventory_detail_panel>},
        {"is_double_program", double_program},
        {"remap_numeric_glyphs", remap},
        {"matching_program_is_loaded", program_loaded},
        {"navigation", computer},
        {"computer_station", computer},
        {"draw_pilot", draw_pilot},
        {"draw_pilot_station", draw_pilot},
        {"draw_engineer_station", draw_engineer},
        {"draw_medical_station", draw_medical},
        {"draw_computer_station", draw_computer},
        {"redraw_communications", communications},
        {"identify_encounter", identify},
    }};
    // Sorting happens at compile time, so new rows may be added anywhere in the list. Names must
    // stay unique, since the sort does not fix which of two equal names the search would find.
    std::ranges::sort(table, {}, &Entry::name);
    return table;
}();

}  // namespace

RoutineResult call_station_routine(SpaceServices& services, std::string_view name, Args words,
                                   std::uint32_t stack_top) {
    // lower_bound gives the first entry not less than the name, which need not be a match.
    // "pilots" lands on "redraw_communications", so the equality test is what sends it to the
    // support routines.
    const auto it = std::ranges::lower_bound(kTable, name, {}, &Entry::name);
    if (it != kTable.end() && it->name == name) return it->routine(services, words, stack_top);
    return support::call_support_routine(services, name, words, stack_top);
}

// Looks at the program number modulo 16, starting from 1. Program 3 gives k = 0 and answers 1, as
// do 7, 8 and 11; program 19 repeats 3. Programs 1 and 2 give a negative k, and 0 gives 13, so the
// range test answers 0 for them.
std::uint16_t is_double_program(std::int32_t program) {
    static constexpr std::array<std::uint8_t, 9> kDouble{1, 0, 0, 0, 1, 1, 0, 0, 1};
    const std::int32_t k = ((program - 1) & 15) - 2;
    return k >= 0 && k < 9 ? kDouble[static_cast<std::size_t>(k)] : 0;
}

// Rewrites a zero-terminated string in place: a digit moves up by base, cut to a byte, and "/"
// becomes 0xAF whatever the base. With base 128, "3" (0x33) becomes 0xB3.
void remap_numeric_glyphs(SpaceServices& services, std::uint16_t offset, std::uint16_t segment,
                          std::int32_t base) {
    // The offset wraps inside the segment, and the bound ends the scan after 64K bytes if no zero
    // byte turns up.
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        const auto at = static_cast<std::uint16_t>(offset + i);
        const auto c = static_cast<std::uint8_t>(services.read_far(at, segment, 1));
        if (c == 0) return;
        if (c == '/')
            services.write_far(at, segment, 0xAF, 1);
        else if (c >= '0' && c <= '9')
            services.write_far(at, segment, static_cast<std::uint8_t>(base + c), 1);
    }
}

// Words are sign-extended, so negative coordinates survive the widening to 32 bits.
// write_four_words stores the same layout, keeping the low 16 bits of each value.
std::array<std::int32_t, 4> read_four_words(SpaceServices& services, std::uint16_t offset,
                                            std::uint16_t segment) {
    std::array<std::int32_t, 4> words{};
    for (std::uint16_t i = 0; i < 4; ++i)
        words[i] = static_cast<std::int16_t>(
            services.read_far(static_cast<std::uint16_t>(offset + 2 * i), segment, 2));
    return words;
}

void write_four_words(SpaceServices& services, std::uint16_t offset, std::uint16_t segment,
                      const std::array<std::int32_t, 4>& words) {
    for (std::uint16_t i = 0; i < 4; ++i)
        services.write_far(static_cast<std::uint16_t>(offset + 2 * i), segment,
                           static_cast<std::uint32_t>(words[i]), 2);
}

// Box records are 8 bytes each, in the order x, y, width, height, so index 1 starts 8 bytes after
// the given offset.
engine::Result<std::int32_t> outline_station_item(SpaceServices& services, std::uint16_t offset,
                                                  std::uint16_t segment, std::int32_t index,
                                                  std::int32_t colour) {
    const auto [x, y, w, h] = read_four_words(services, low16(offset + 8 * index), segment);
    // With mode flag 2 clear, one rectangle covers the box. Otherwise only its top and bottom
    // strips are drawn: for y = 84 and h = 8 they run from 84 to 85 and from 91 to 92. A failing
    // top strip ends the call before the bottom one.
    if (services.mode_flag(2) == 0)
        return call(services, "draw_rectangle", {x, y, x + w - 1, y + h, colour});
    auto top = call(services, "draw_rectangle", {x, y, x + w - 1, y + 1, colour});
    if (!top) return top;
    return draw_outline_bottom(services, x, y, w, h, colour);
}

engine::Result<std::int32_t> draw_outline_bottom(SpaceServices& services, std::int32_t x,
                                                 std::int32_t y, std::int32_t w, std::int32_t h,
                                                 std::int32_t colour) {
    return call(services, "draw_rectangle", {x, y + h - 1, x + w - 1, y + h, colour});
}

}  // namespace ks1::stations
