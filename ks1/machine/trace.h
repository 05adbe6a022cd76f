#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ks1/machine/memory_image.h"

namespace ks1 {

struct Machine;

// A call or event recorded while its routine was the innermost open entry.
struct TraceCall {
    std::string name;
    std::vector<std::uint16_t> args;
    std::uint32_t ret_set = 0;  // non-zero when `ret` is recorded
    std::uint32_t ret = 0;
};

// A write into the game's memory.
struct TraceWrite {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    Bytes bytes;
};

// One dispatched 1990 routine: its arguments, its calls, every write made while it was open
// (those of the routines it called included), the memory when it was entered, and its result.
struct TraceEntry {
    std::string name;
    std::vector<std::uint16_t> args;
    std::vector<TraceCall> calls;
    std::vector<TraceWrite> writes;
    std::optional<std::vector<TraceWrite>> entry_memory;
    std::uint16_t ax_set = 0;  // non-zero when the result is recorded
    std::uint16_t ax = 0;
};

// Bounds of the trace between step boundaries.
inline constexpr std::uint64_t kTraceRetainedBudget = 8388608;
inline constexpr std::uint64_t kTraceJsonBudget = 67108864;

// The ground trace: the routines a recorded run dispatched, for comparison with a recorded run of
// the 1990 program. Nothing is recorded while `on` is false; while `lean` is true, entry memory
// and writes to video segments are left out.
// A shot of the party-combat mode's animation: its cells and attack kind (10 bytes in the trace).
struct TraceShot {
    std::uint16_t from_row = 0;
    std::uint16_t from_col = 0;
    std::uint16_t to_row = 0;
    std::uint16_t to_col = 0;
    std::uint8_t kind = 0;

    bool operator==(const TraceShot&) const = default;
};

struct Mem {
    bool on = false;
    bool lean = false;
    std::vector<TraceEntry> open;    // entered, not yet left; the innermost last
    std::vector<TraceEntry> closed;  // left, in the order they were left
    std::uint64_t retained = 0;      // memory accounted to the lists
    std::vector<TraceShot> shots;    // appended only while `on`

    // Opens an entry with its entry memory.
    void trace_enter(std::string_view name, std::span<const std::uint16_t> args,
                     const GroundMemory& memory);
};

namespace trace {

// Records the call in the innermost open entry, then opens a new entry for it.
void enter_routine(Mem& mem, std::string_view name, std::span<const std::uint16_t> args);
// Unless lean: the memory becomes the entry memory of the innermost open entry.
void record_call(Mem& mem, const GroundMemory& memory);
// Appends a call to the innermost open entry.
void record_event(Mem& mem, std::string_view name, std::span<const std::uint16_t> args,
                  std::uint32_t ret_set, std::uint32_t ret);
// Closes the innermost entry with its result. The parent's last call of the same name, when
// its result is not yet set, takes the result too.
void leave_routine(Mem& mem, std::uint16_t ax_set, std::uint16_t ax);

void record_write_slow(Mem& mem, std::uint16_t segment, std::uint16_t offset, ByteView bytes);
// Appends the write to every open entry; empty writes, writes while nothing is open and, when
// lean, writes to video segments are not recorded.
inline void record_write(Mem& mem, std::uint16_t segment, std::uint16_t offset, ByteView bytes) {
    if (mem.on && !mem.open.empty() && !bytes.empty())
        record_write_slow(mem, segment, offset, bytes);
}

// Ends the process: the trace outgrew its budget.
[[noreturn]] void budget_exceeded();
// After a drain: releases the closed list and recomputes `retained` from the open entries.
void recompute_retained(Mem& mem);

// The routines whose entries are compared with the 1990 program's.
bool is_compared_routine(std::string_view name);
// Keeps only the closed entries of compared routines, in order.
void keep_compared_routines(Mem& mem);

// Drains the closed entries into JSON lines, one an entry, and recomputes `retained`.
std::string write_json(Mem& mem);
// In a recorded run whose host takes dumps: streams the compared closed entries to
// "trace.jsonl".
void flush_to_host(Machine& game);

}  // namespace trace
}  // namespace ks1
