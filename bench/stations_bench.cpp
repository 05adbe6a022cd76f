/*
 * Times calls into the station routine table: a run through a list of names, a single name that is
 * not in that list, and the digit remapping on a 4 KiB text. The routines work against a service
 * object that keeps its memory in two flat 64 KiB arrays and gives one fixed answer to every named
 * routine, so little beyond the table and the routines' own steps is measured. Each benchmark
 * builds its own service object and seeds its memory before the timed loop; the routines then call
 * back into that object for their reads and writes.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "bench/ratio.h"
#include "ks1/space/host.h"
#include "ks1/space/stations/forwards.h"
#include "ks1/space/stations/stations.h"

namespace {

using ks1::host::Args;
using ks1::host::RoutineResult;

// Flat segments and named routines that all answer -1 at once: every station routine of the
// table then returns after its first steps (a menu is cancelled, a station is not current).
class BenchServices final : public ks1::host::SpaceServices {
public:
    // Both arrays span the full 16-bit range, so every std::uint16_t offset is a valid index and
    // the accessors need no bounds check.
    BenchServices() : image_(0x10000, 0), far_(0x10000, 0) {}

    bool live() override { return true; }
    std::pair<std::int32_t, std::int32_t> take_station_choice() override { return {0, 0}; }
    void station_notice(std::int32_t) override {}
    std::optional<std::string> station_record() override { return std::nullopt; }
    std::uint8_t station_mode() override { return 0; }
    // Mode 2 is reported as 0; every other value comes back unchanged.
    std::uint8_t mode_flag(std::uint8_t v) override { return v == 2 ? 0 : v; }
    void raise_prompt(std::string_view, const ks1::host::PromptKind&, Args) override {}
    // Assembles up to four bytes, lowest first; a larger width is cut to 4 and width 0 gives 0.
    // The cast wraps the offset inside the segment, so a two-byte read at 0xFFFF takes its high
    // byte from offset 0.
    std::uint32_t read_far(std::uint16_t offset, std::uint16_t segment, unsigned width) override {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < width && i < 4; ++i)
            v |= std::uint32_t{bytes(segment)[static_cast<std::uint16_t>(offset + i)]} << (8 * i);
        return v;
    }
    // Mirror of read_far with the same byte order, width limit and wrap. Bits above the width are
    // dropped: 42 with width 2 stores 0x2A, 0x00.
    void write_far(std::uint16_t offset, std::uint16_t segment, std::uint32_t value,
                   unsigned width) override {
        for (unsigned i = 0; i < width && i < 4; ++i)
            bytes(segment)[static_cast<std::uint16_t>(offset + i)] =
                static_cast<std::uint8_t>(value >> (8 * i));
    }
    // Name and arguments are ignored, and the call counts as a success. 0xFFFF is -1 once read as
    // a signed 16-bit value.
    RoutineResult call_routine(std::string_view, Args) override {
        return RoutineResult::ok(0xFFFF, 0xFFFF);
    }
    engine::Result<void> present_frame() override { return {}; }
    std::uint8_t read_u8(std::uint16_t offset) override { return image_[offset]; }
    // Goes through read_far so that byte order and wrap stay the same everywhere. The result is
    // signed: a stored 0xFFFF comes back as -1.
    std::int16_t read_u16(std::uint16_t offset) override {
        return static_cast<std::int16_t>(read_far(offset, 0x261D, 2));
    }
    void write_u8(std::uint16_t offset, std::uint8_t value) override { image_[offset] = value; }
    void write_u16(std::uint16_t offset, std::uint16_t value) override {
        write_far(offset, 0x261D, value, 2);
    }
    void write_u32(std::uint16_t offset, std::uint32_t value) override {
        write_far(offset, 0x261D, value, 4);
    }
    // Returns the low word first, then the high word from offset + 2. After write_u32 of
    // 0x12345678 the pair is 0x5678, 0x1234.
    std::pair<std::uint16_t, std::uint16_t> read_u32(std::uint16_t offset) override {
        return {static_cast<std::uint16_t>(read_far(offset, 0x261D, 2)),
                static_cast<std::uint16_t>(
                    read_far(static_cast<std::uint16_t>(offset + 2), 0x261D, 2))};
    }
    // The ptr accessors take index as a plain offset into far_. The 16-bit read passes 0x9000
    // merely to make bytes() choose that same array.
    std::uint8_t read_ptr_u8(std::uint16_t index) override { return far_[index]; }
    std::int16_t read_ptr_u16(std::uint16_t index) override {
        return static_cast<std::int16_t>(read_far(index, 0x9000, 2));
    }
    void write_ptr(std::uint16_t index, std::uint8_t value) override { far_[index] = value; }

private:
    // Only 0x261D selects image_. All other segments share far_ without any segment arithmetic, so
    // the same offset under two of them is the same byte.
    engine::Bytes& bytes(std::uint16_t segment) { return segment == 0x261D ? image_ : far_; }

    engine::Bytes image_;
    engine::Bytes far_;
};

// The size is fixed at 33 and must follow the list: extra names would not compile, while missing
// ones would leave empty names that the loop still calls.
constexpr std::array<std::string_view, 33> kNames = {"dispatch_ship_stations",
                                                     "pilot",
                                                     "pilot_station",
                                                     "engineering",
                                                     "engineer_station",
                                                     "crew",
                                                     "medical_station",
                                                     "communications",
                                                     "communications_station",
                                                     "assign_station",
                                                     "choose_station",
                                                     "handle_station_key",
                                                     "maybe_crew_record",
                                                     "repair_interval",
                                                     "healing_interval",
                                                     "station_menu",
                                                     "outline_station_item",
                                                     "crew_record",
                                                     "inventory_screen",
                                                     "draw_inventory_panel",
                                                     "draw_inventory_detail_panel",
                                                     "is_double_program",
                                                     "remap_numeric_glyphs",
                                                     "matching_program_is_loaded",
                                                     "navigation",
                                                     "computer_station",
                                                     "draw_pilot",
                                                     "draw_pilot_station",
                                                     "draw_engineer_station",
                                                     "draw_medical_station",
                                                     "draw_computer_station",
                                                     "redraw_communications",
                                                     "identify_encounter"};

// Each name of the table run once with no words, the loops and screens returning at once.
void BM_StationTableEachName(benchmark::State& state) {
    BenchServices services;
    // Must come before the timed loop: the memory starts zeroed, and the dispatch routine, first
    // in kNames, relies on this word to return.
    services.write_u16(923, 42);  // the dispatch loop leaves at once
    for (auto _ : state)
        for (const std::string_view name : kNames)
            benchmark::DoNotOptimize(
                ks1::stations::call_station_routine(services, name, {}, 0xFEFE));
    // One iteration makes 33 calls, so the item rate counts single routine calls while the
    // reported time covers the whole list.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kNames.size()));
}
BENCHMARK(BM_StationTableEachName);

// A name the table does not know, handed on to the support routines.
void BM_StationTableMiss(benchmark::State& state) {
    BenchServices services;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ks1::stations::call_station_routine(services, "draw_station_frame", {}, 0xFEFE));
}
BENCHMARK(BM_StationTableMiss);

// A 4 KiB text of digits remapped byte by byte through the far reads and writes, beside a
// memcpy of 4 KiB.
void BM_RemapNumericGlyphs4K(benchmark::State& state) {
    BenchServices services;
    // Writes 4,095 digits at 0x5000 to 0x5FFE, repeating 0 to 9. The byte at 0x5FFF keeps its
    // initial zero and ends the text, which makes 4,096 bytes in all, the size of the memcpy.
    // Segment 0x9000 places them in far_.
    for (std::uint16_t i = 0; i < 4095; ++i)
        services.write_far(static_cast<std::uint16_t>(0x5000 + i), 0x9000, '0' + i % 10, 1);
    bench::VsMemcpy vs(4096);
    vs.start();
    for (auto _ : state) ks1::stations::remap_numeric_glyphs(services, 0x5000, 0x9000, 0);
    vs.report(state);
}
BENCHMARK(BM_RemapNumericGlyphs4K);

}  // namespace
