#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/io/step.h"
#include "ks1/ground/state/state.h"

// The marks a recorded ground run leaves for comparison with a recorded run of the 1990
// program: named draw routines (each close a frame), clock checkpoints the host may time, and
// the host-call trace "boot.jsonl"; with the runaway guards that stop a run that no longer
// reaches step boundaries.
namespace ks1::state {

// Bounds of a recorded step.
inline constexpr std::size_t kFrameLimit = 4096;
inline constexpr std::uint64_t kFrameByteBudget = 67108848;
inline constexpr std::uint64_t kTextByteBudget = 4194304;

// The host-call trace line of a call, with its line feed.
std::string host_call_line(const GroundGame& game, std::string_view name,
                           std::span<const std::uint16_t> args, std::uint32_t tick);
// Appends the line to "boot.jsonl" in a recorded run that traces host calls and takes dumps.
void trace_host_call(GroundGame& game, std::string_view name, std::span<const std::uint16_t> args,
                     std::uint32_t tick);

// "frame_" + the count as at least four digits + "_" + the routine + ".bin".
std::string frame_name(std::uint64_t count, std::string_view routine);

// Opens a named draw routine of a recorded run.
void enter_draw(GroundGame& game, std::string_view routine);
// Closes a named draw routine: presents the shown page and the scene; a recorded run also
// dumps or buffers the frame and passes the routine's checkpoint.
void capture_frame(GroundGame& game, std::string_view routine);

// Passes a named clock checkpoint; the host may make the game wait for a tick.
void checkpoint(GroundGame& game, std::string_view name, bool drain);
// Waits, feeding input, until the clock counter reaches the tick (and, with `drain`, until the
// scripted input is used up); an error text when the counter is already past it or the host's
// poll fails.
std::optional<std::string> wait_for_checkpoint(GroundGame& game, std::uint32_t tick, bool drain);
// A measured checkpoint of a recorded run: true when the host's tick is met now.
bool take_checkpoint(GroundGame& game, std::string_view name);
// The continuation's named point, then a draining checkpoint of a recorded run that makes
// continuation calls.
void checkpoint_if_recording(GroundGame& game, std::string_view name);

// Keeps a text record of a recorded step under the text budget; other runs drop it.
void push_text_record(GroundGame& game, engine::TextRecord record);

}  // namespace ks1::state
