/*
 * Stores the frames, text records and clock checkpoints of a recorded run, and ends a run that
 * piles them up past a bound. A draw routine calls enter_draw, draws, then calls capture_frame:
 * the first passes a checkpoint and raises `draw_depth`, the second stores the frame, presents it,
 * lowers the depth and passes a draining checkpoint. checkpoint asks the host for a tick and
 * leaves the waiting to wait_for_checkpoint, which feeds input meanwhile. While `draw_depth` is
 * not 0, the counter must still equal `checkpoint_counter`, the value the last checkpoint left.
 */
#include "ks1/ground/state/state_draw.h"

#include <fmt/format.h>

#include <variant>

#include "engine/core/panic.h"
#include "engine/io/harness.h"
#include "engine/present/fb.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::state {

namespace {

// Cells shown in every host-call trace line.
constexpr std::uint16_t kPartyFlag = 193;  // party-block byte

// Accounting weights of the buffered frames and text records.
constexpr std::uint64_t kFrameSlot = 48;
constexpr std::uint64_t kTextSlot = 32;
constexpr std::uint64_t kTextListSlot = 24;

// The sign matters in the trace: a cell of 0xFFFF prints as -1, not 65535.
std::int16_t ds_i16(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(peek(game, kDataSegment, at, 2));
}

// The capacity a vector has after one more push (libstdc++ doubles, starting at one slot).
template <typename T>
std::size_t capacity_after_push(const std::vector<T>& list) {
    if (list.size() < list.capacity()) return list.capacity();
    return list.capacity() == 0 ? 1 : 2 * list.capacity();
}

// Counts the heap bytes behind a record; push_text_record adds the record's own slot. A menu list
// holding 4 items in 4 slots, each string with capacity 15, weighs 24 * 4 + 4 * 15 = 156.
std::uint64_t record_weight(const engine::TextRecord& record) {
    if (const auto* menu = std::get_if<engine::ShownMenu>(&record)) {
        std::uint64_t sum = kTextListSlot * menu->items.capacity();
        for (const std::string& item : menu->items) sum += item.capacity();
        return sum;
    }
    return std::visit(
        [](const auto& r) -> std::uint64_t {
            if constexpr (requires { r.text; })
                return r.text.capacity();
            else
                return 0;
        },
        record);
}

[[noreturn]] void end_at_checkpoint(std::string_view name, std::string_view error) {
    engine::fatal(3, fmt::format("ground: {}: {}", name, error));
}

void buffer_frame(GroundGame& game, std::string_view routine) {
    if (game.frames.size() >= kFrameLimit)
        engine::fatal(3, fmt::format("ground: runaway: {} frames without a step boundary ({})",
                                     kFrameLimit, routine));
    std::string name = frame_name(game.frame_count, routine);
    // Reckons the list as it will be after the push: 4 frames in a full list of 4 slots count 8 *
    // 48 = 384 bytes for slots alone. Checking before the screen is converted ends a run over
    // budget without taking that memory.
    std::uint64_t estimate =
        kFrameSlot * capacity_after_push(game.frames) + name.size() + game.screen.planes.size();
    for (const auto& [n, bytes] : game.frames) estimate += n.capacity() + bytes.capacity();
    if (estimate > kFrameByteBudget)
        engine::fatal(
            3, fmt::format("ground: runaway: frame byte budget exceeded ({})", kFrameByteBudget));
    game.frames.emplace_back(std::move(name), engine::fb::to_bytes(game.screen));
    ++game.frame_count;
}

// Both ways take the number from `frame_count` and then raise it, so the names run on in one
// series whether frames are dumped or buffered.
void record_frame(GroundGame& game, std::string_view routine) {
    if (game.host->dumps_enabled()) {
        const Bytes bytes = engine::fb::to_bytes(game.screen);
        game.host->write_dump(frame_name(game.frame_count, routine), bytes, false);
        ++game.frame_count;
    } else {
        buffer_frame(game, routine);
    }
}

}  // namespace

// Arguments print as signed 16-bit numbers. The field x takes the party row cell and y the party
// column cell.
std::string host_call_line(const GroundGame& game, std::string_view name,
                           std::span<const std::uint16_t> args, std::uint32_t tick) {
    std::string line = fmt::format("{{\"name\":{},\"args\":[", engine::harness::json_quote(name));
    for (std::size_t i = 0; i < args.size(); ++i)
        fmt::format_to(std::back_inserter(line), "{}{}", i == 0 ? "" : ", ",
                       static_cast<std::int16_t>(args[i]));
    fmt::format_to(std::back_inserter(line),
                   "],\"tick\":{},\"rng\":{},\"x\":{},\"y\":{},\"flag\":{},\"key\":{},"
                   "\"phase\":{},\"page\":{}}}\n",
                   tick, game.rng_state, ds_i16(game, dseg::kPartyRow),
                   ds_i16(game, dseg::kPartyCol), party_peek_byte(game, kPartyFlag),
                   peek(game, kDataSegment, kKeyByte, 1), ds_i16(game, dseg::kWalkPhase),
                   peek(game, kDataSegment, kShownPage, 2));
    return line;
}

void trace_host_call(GroundGame& game, std::string_view name, std::span<const std::uint16_t> args,
                     std::uint32_t tick) {
    if (!game.trace_host_calls || !game.recording || !game.host->dumps_enabled()) return;
    const std::string line = host_call_line(game, name, args, tick);
    game.host->write_dump("boot.jsonl",
                          ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()),
                          true);
}

std::string frame_name(std::uint64_t count, std::string_view routine) {
    return fmt::format("frame_{:04}_{}.bin", count, routine);
}

void enter_draw(GroundGame& game, std::string_view routine) {
    if (!game.recording) return;
    const std::uint32_t counter = game.clock->counter();
    PendingFault& fault = game.pending_fault;
    // A pending fault strikes once, at its exact tick. It is cleared before it acts, so the poll
    // or wait it causes cannot set it off again.
    if (fault.kind == PendingFault::kDelayEntry && fault.tick == counter) {
        fault = PendingFault{};
        poll_input(game);
    } else if (fault.kind == PendingFault::kElapseNested && fault.tick == counter &&
               game.draw_depth != 0) {
        // Moves the clock on inside an open routine: with the last checkpoint at 50, the
        // checkpoint below finds 51 and ends the run.
        fault = PendingFault{};
        (void)wait_for_checkpoint(game, counter + 1, true);
    }
    // Passed before the depth is raised, so an outermost routine may open at a later tick than the
    // last checkpoint; a nested one may not.
    checkpoint(game, fmt::format("enter_{}", routine), false);
    ++game.draw_depth;
    // This poll meets a nonzero `draw_depth`, which is fatal there unless a continuation or a
    // scenario key ends the poll first.
    if (fault.kind == PendingFault::kDelayBody && fault.tick == game.clock->counter()) {
        fault = PendingFault{};
        poll_input(game);
    }
}

void capture_frame(GroundGame& game, std::string_view routine) {
    if (game.recording) record_frame(game, routine);
    present_shown_page(game);
    publish_scene(game);
    if (game.recording) {
        // Lowered before the checkpoint, so that the clock rule applies only if another routine is
        // still open around this one. A capture without an enter_draw leaves the depth at 0
        // instead of wrapping.
        if (game.draw_depth != 0) --game.draw_depth;
        checkpoint(game, routine, true);
    }
}

void checkpoint(GroundGame& game, std::string_view name, bool drain) {
    trace_host_call(game, fmt::format("arrive_{}", name), {}, game.clock->now());
    if (game.draw_depth != 0 && game.clock->counter() != game.checkpoint_counter)
        engine::fatal(3, fmt::format("ground: {}: clock advanced inside an open draw routine ({} "
                                     "at the last checkpoint, {} now)",
                                     name, game.checkpoint_counter, game.clock->counter()));
    const engine::Result<std::optional<std::uint32_t>> answer = game.host->clock_checkpoint(name);
    if (!answer) end_at_checkpoint(name, answer.error());
    if (*answer) {
        if (const std::optional<std::string> error = wait_for_checkpoint(game, **answer, drain))
            end_at_checkpoint(name, *error);
    }
    // Taken after the wait: if a nested checkpoint waits from 50 to 52, the next one in the open
    // routine must find 52.
    game.checkpoint_counter = game.clock->counter();
    trace_host_call(game, fmt::format("checkpoint_{}", name), {}, game.clock->now());
}

std::optional<std::string> wait_for_checkpoint(GroundGame& game, std::uint32_t tick, bool drain) {
    if (tick < game.clock->counter())
        return fmt::format("clock already past checkpoint ({} > {})", game.clock->counter(), tick);
    for (;;) {
        if (game.clock->counter() >= tick && !(drain && game.host->scripted_input_pending()))
            return std::nullopt;
        engine::Result<engine::input::InputEvent> event =
            game.host->poll_event_checked(*game.clock);
        if (!event) return std::move(event.error());
        sync_bios_ticks(game);
        if (std::holds_alternative<engine::input::Boundary>(*event))
            dump_party(game);
        else
            feed_event(game, *event);
    }
}

bool take_checkpoint(GroundGame& game, std::string_view name) {
    if (!game.recording) return false;
    const std::optional<std::uint32_t> tick = game.host->take_checkpoint(name);
    if (!tick) return false;
    const std::uint32_t counter = game.clock->counter();
    // Unlike checkpoint, this does not wait: a host tick of 120 reached at 121 ends the run, and
    // so does one reached at 119.
    if (*tick != counter)
        engine::fatal(
            3, fmt::format("ground: {}: measured at tick {}, reached at {}", name, *tick, counter));
    trace_host_call(game, fmt::format("checkpoint_{}", name), {}, game.clock->now());
    return true;
}

void checkpoint_if_recording(GroundGame& game, std::string_view name) {
    // Runs in unrecorded games too, and before the flags are read, so a change the continuation
    // makes to them counts.
    run_continuation(game, name);
    if (game.recording && game.continuation_enabled) checkpoint(game, name, true);
}

void push_text_record(GroundGame& game, engine::TextRecord record) {
    if (!game.recording) return;
    // The whole log is weighed again at each push; an estimate of exactly kTextByteBudget still
    // passes.
    std::uint64_t estimate =
        kTextSlot * capacity_after_push(game.text_records) + record_weight(record);
    for (const engine::TextRecord& r : game.text_records) estimate += record_weight(r);
    if (estimate > kTextByteBudget)
        engine::fatal(3, fmt::format("ground: runaway: text log exceeds {} bytes without a step "
                                     "boundary",
                                     kTextByteBudget));
    game.text_records.push_back(std::move(record));
}

}  // namespace ks1::state
