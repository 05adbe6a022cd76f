/*
 * Records what each traced routine was called with, which calls and writes happened while it ran
 * and, outside lean mode, the memory it started from. Entering pushes an entry on the open stack,
 * events go to the top entry, and leaving moves that entry to the closed list, so enters and
 * leaves must pair up. Stored data is charged against one budget before it is kept, and going over
 * that budget ends in budget_exceeded.
 */
#include "ks1/machine/trace.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "engine/core/panic.h"

namespace ks1 {

namespace {

// Accounting weights of the budget.
constexpr std::uint64_t kEntrySlot = 120;
constexpr std::uint64_t kCallSlot = 48;
constexpr std::uint64_t kWriteSlot = 32;
constexpr std::uint64_t kArgWord = 2;

// The test comes before the addition; a charge that lands exactly on the budget still passes.
void charge(Mem& mem, std::uint64_t bytes) {
    if (mem.retained + bytes > kTraceRetainedBudget) trace::budget_exceeded();
    mem.retained += bytes;
}

// Lists grow by doubling, to at least four slots; each new slot is charged.
template <typename T>
void make_room(Mem& mem, std::vector<T>& list, std::uint64_t per_slot) {
    // A list with a free slot costs nothing more. Growing from 4 to 8 call slots charges the 4 new
    // ones, 4 * 48 = 192.
    if (list.size() < list.capacity()) return;
    const std::size_t grown = std::max<std::size_t>(4, list.capacity() * 2);
    charge(mem, per_slot * (grown - list.capacity()));
    list.reserve(grown);
}

std::vector<std::uint16_t> copy_args(Mem& mem, std::span<const std::uint16_t> args) {
    charge(mem, kArgWord * args.size());
    return {args.begin(), args.end()};
}

void push_write(Mem& mem, std::vector<TraceWrite>& list, std::uint16_t segment,
                std::uint16_t offset, ByteView bytes) {
    // The first two-byte write in an empty list costs 4 * 32 + 2 = 130, the second just 2.
    make_room(mem, list, kWriteSlot);
    charge(mem, bytes.size());
    list.push_back(TraceWrite{segment, offset, Bytes(bytes.begin(), bytes.end())});
}

std::uint64_t writes_weight(const std::vector<TraceWrite>& writes) {
    std::uint64_t sum = kWriteSlot * writes.capacity();
    for (const TraceWrite& w : writes) sum += w.bytes.capacity();
    return sum;
}

}  // namespace

void Mem::trace_enter(std::string_view name, std::span<const std::uint16_t> args,
                      const GroundMemory& memory) {
    // The entry must be pushed first: record_call attaches the snapshot to the top entry, which
    // would otherwise be the caller's.
    trace::enter_routine(*this, name, args);
    trace::record_call(*this, memory);
}

namespace trace {

void budget_exceeded() {
    engine::fatal(3,
                  fmt::format("ground: runaway: TRACE byte budget exceeded ({} retained, {} JSON)",
                              kTraceRetainedBudget, kTraceJsonBudget));
}

// Leaving a routine or filtering the closed list refunds nothing, so the total is rebuilt here
// from the entries still open. Slots are weighed by capacity, as make_room charged them.
void recompute_retained(Mem& mem) {
    mem.closed = {};
    if (mem.open.empty()) {
        mem.open = {};
        mem.retained = 0;
        return;
    }
    std::uint64_t sum = kEntrySlot * mem.open.capacity();
    for (const TraceEntry& e : mem.open) {
        sum += kArgWord * e.args.capacity() + kCallSlot * e.calls.capacity();
        for (const TraceCall& c : e.calls) sum += kArgWord * c.args.capacity();
        sum += writes_weight(e.writes);
        if (e.entry_memory) sum += writes_weight(*e.entry_memory);
    }
    mem.retained = sum;
}

constexpr std::array<std::string_view, 13> kComparedRoutines = {
    "npc_tick",
    "try_move",
    "try_reload",
    "move_party",
    "set_leader",
    "party_order",
    "npc_can_step",
    "foot_terrain",
    "release_cell",
    "set_cell_flags",
    "walker_set_pose",
    "vehicle_terrain",
    "scroll_view_to_player",
};

void enter_routine(Mem& mem, std::string_view name, std::span<const std::uint16_t> args) {
    if (!mem.on) return;
    // Recorded before the push so that the call lands in the caller's list, with a zero result for
    // leave_routine to fill in. An outermost routine has no caller, and nothing is recorded for it
    // here.
    record_event(mem, name, args, 0, 0);
    make_room(mem, mem.open, kEntrySlot);
    TraceEntry entry;
    entry.name = std::string(name);
    entry.args = copy_args(mem, args);
    mem.open.push_back(std::move(entry));
}

void record_call(Mem& mem, const GroundMemory& memory) {
    if (!mem.on || mem.lean || mem.open.empty()) return;
    std::vector<TraceWrite> list;
    // The snapshot copies the full image at every entry: with no other segments it costs 128 for
    // slots, 65,536 for this segment and 4 for the ticks.
    push_write(mem, list, kDataSegment, 0, memory.ds);
    for (const auto& [segment, bytes] : memory.segments)
        if (segment != kDataSegment) push_write(mem, list, segment, 0, bytes);
    const std::uint32_t t = memory.bios_ticks;
    const std::array<std::uint8_t, 4> ticks = {
        static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t >> 8),
        static_cast<std::uint8_t>(t >> 16), static_cast<std::uint8_t>(t >> 24)};
    // The ticks are kept outside the segment map, so they get a write of their own. It comes last,
    // after any BIOS buffer, and so holds when the list is applied in order.
    push_write(mem, list, kBiosSegment, kBiosTicks, ticks);
    mem.open.back().entry_memory = std::move(list);
}

void record_event(Mem& mem, std::string_view name, std::span<const std::uint16_t> args,
                  std::uint32_t ret_set, std::uint32_t ret) {
    if (!mem.on || mem.open.empty()) return;
    TraceEntry& entry = mem.open.back();
    make_room(mem, entry.calls, kCallSlot);
    entry.calls.push_back(TraceCall{std::string(name), copy_args(mem, args), ret_set, ret});
}

void leave_routine(Mem& mem, std::uint16_t ax_set, std::uint16_t ax) {
    if (!mem.on || mem.open.empty()) return;
    TraceEntry entry = std::move(mem.open.back());
    // Popped before the test below, so that back() is then the caller.
    mem.open.pop_back();
    entry.ax_set = ax_set;
    entry.ax = ax;
    if (!mem.open.empty() && !mem.open.back().calls.empty()) {
        TraceCall& call = mem.open.back().calls.back();
        // The result goes to the caller's last call if the name matches and no low-byte bit of
        // ret_set is set, as enter_routine left it; a call that already has such a result keeps
        // it.
        if (call.name == entry.name && (call.ret_set & 0xFF) == 0) {
            call.ret_set = ax_set;
            call.ret = ax;
        }
    }
    make_room(mem, mem.closed, kEntrySlot);
    mem.closed.push_back(std::move(entry));
}

void record_write_slow(Mem& mem, std::uint16_t segment, std::uint16_t offset, ByteView bytes) {
    // Lean mode drops writes from 0xA000 up, video memory included; the data segment and the party
    // block at 0x9000 are still recorded.
    if (mem.lean && segment >= kVideoSegment) return;
    // Every open entry gets its own copy, so a routine's list also holds the writes of the
    // routines it called. With three open, a two-byte write charges six bytes besides slots.
    for (TraceEntry& entry : mem.open) push_write(mem, entry.writes, segment, offset, bytes);
}

bool is_compared_routine(std::string_view name) {
    return std::find(kComparedRoutines.begin(), kComparedRoutines.end(), name) !=
           kComparedRoutines.end();
}

void keep_compared_routines(Mem& mem) {
    // Entries that stay keep their order; mem.retained does not change until recompute_retained
    // runs, and that empties the closed list.
    std::erase_if(mem.closed, [](const TraceEntry& e) { return !is_compared_routine(e.name); });
}

}  // namespace trace
}  // namespace ks1
