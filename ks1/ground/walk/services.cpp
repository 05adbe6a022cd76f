/*
 * Carries out the time, memory, text, arithmetic and air requests of the walk routines, which
 * reach them by name through a table of services. Arguments come as 16-bit words, so far pointers
 * and 32-bit numbers take two words, low word or offset first, and results go back as one 32-bit
 * value. The timing calls share the wait mark in the data segment: one call sets it, the next wait
 * counts from it and clears it.
 */
#include "ks1/ground/walk/services.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/core/panic.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/sound.h"
#include "ks1/machine/memory_access.h"

namespace ks1 {

namespace {

// With KS1_LOCKSTEP_TRACE set, the wait lines go to standard error.
bool lockstep_trace() {
    return std::getenv("KS1_LOCKSTEP_TRACE") != nullptr;
}

void lockstep_line(const std::string& line) {
    if (std::fputs(line.c_str(), stderr) < 0)
        engine::panic("ground: cannot write the lockstep trace");
}

// A wait's tick count as a routine word or an image cell gives it: a negative word (a count
// computed below zero) waits nothing instead of 65,535 ticks less its size.
std::uint16_t tick_count(std::uint32_t word) {
    // Only the low 16 bits count, read as signed: 0xFFFD is -3 and gives 0, while 0x7FFF gives the
    // longest wait, 32,767 ticks.
    const auto n = static_cast<std::int16_t>(word);
    return n < 0 ? 0 : static_cast<std::uint16_t>(n);
}

}  // namespace

namespace state {

namespace {

// Ends a wait even if the clock does not move; it is one more than the longest count that
// tick_count lets through.
constexpr std::uint32_t kPollLimit = 32768;

}  // namespace

namespace {

// Time already spent since the mark is part of the wait. With mark 1000, n 5 and the clock at
// 1003, about two ticks are left to wait; at 1009 there is no waiting at all. In both cases the
// clock is then set to 1005, so that lateness does not add up from step to step.
void wait_out_ticks(GroundGame& game, std::uint16_t n) {
    engine::Clock& clock = *game.clock;
    std::uint32_t mark = peek_ds(game, walk::kWaitMark, 4);
    if (lockstep_trace())
        lockstep_line(fmt::format("wait_ticks({}) mark={} now={} ticks={}\n", n, mark, clock.now(),
                                  clock.counter()));
    if (mark == walk::kNoMark) {
        mark = clock.now();
        // The clock is read directly here, so the call is entered in the host trace by hand.
        trace_host_call(game, "get_ticks", {}, mark);
        poke_ds_dword(game, walk::kWaitMark, mark);
    }
    const std::uint32_t target = mark + n;
    for (std::uint32_t polls = 0; polls < kPollLimit; ++polls) {
        if (get_ticks(game) >= target) break;
        // Taken before the poll: if polling itself let the counter move, no further tick is waited
        // for. A pending continuation also skips the wait and goes straight to the next round.
        const std::uint32_t counter = clock.counter();
        poll_input_waiting_ticks(game);
        if (clock.counter() == counter && !game.continuation) {
            clock.wait_tick();
            sync_bios_ticks(game);
        }
    }
    if (lockstep_trace())
        lockstep_line(fmt::format("wait_ticks end={} now={} ticks={}\n", target, clock.now(),
                                  clock.counter()));
    set_clock(game, target);
    // Without this the next wait would count from the old mark and could end at once.
    poke_ds_dword(game, walk::kWaitMark, walk::kNoMark);
}

}  // namespace

void wait_ticks(GroundGame& game, std::uint16_t n) {
    wait_out_ticks(game, n);
}

}  // namespace state

namespace walk {

namespace {

constexpr std::uint16_t kTextLimit = 1024;
constexpr std::uint16_t kTextSegment = 0x9000;
constexpr std::uint16_t kTextGrowFrom = 0xF000;
constexpr std::uint16_t kOxygen = 0x26;  // member record byte: air left
constexpr std::uint16_t kMemberRecords = 0x102;
constexpr std::uint16_t kMemberBytes = 0x100;

// Offset in the low word, segment in the high word: 9000:0010 gives 0x90000010.
std::uint32_t far_result(std::uint16_t offset, std::uint16_t segment) {
    return std::uint32_t{offset} | std::uint32_t{segment} << 16;
}

// The offset is cut to 16 bits, so a read past 0xFFFF goes on at offset 0 of the same segment.
std::uint8_t byte_at(const GroundGame& game, std::uint16_t segment, std::uint32_t offset) {
    return static_cast<std::uint8_t>(
        state::peek(game, segment, static_cast<std::uint16_t>(offset), 1));
}

}  // namespace

// Work done between this call and the next wait_ticks is taken off that wait.
void mark_time(GroundGame& game) {
    state::poke_ds_dword(game, kWaitMark, state::get_ticks(game));
}

void add_ticks(GroundGame& game, std::int16_t n) {
    const std::uint32_t now = state::get_ticks(game);
    if (lockstep_trace())
        lockstep_line(
            fmt::format("add_ticks({}) now={} ticks={}\n", n, now, game.clock->counter()));
    // The sign is extended first, so -3 is added as 0xFFFFFFFD and a clock at 100 wraps round to
    // 97.
    state::set_clock(game, now + static_cast<std::uint32_t>(std::int32_t{n}));
}

std::uint32_t long_divide(std::uint16_t lo, std::uint16_t hi, std::uint16_t dlo,
                          std::uint16_t dhi) {
    // Each pair of words is joined before the sign is read: 0xFFF9 and 0xFFFF make -7, and -7
    // divided by 2 gives -3.
    const auto dividend = static_cast<std::int32_t>(std::uint32_t{lo} | std::uint32_t{hi} << 16);
    const auto divisor = static_cast<std::int32_t>(std::uint32_t{dlo} | std::uint32_t{dhi} << 16);
    // Both cases guarded here are undefined in C++ and must be caught before the division.
    if (divisor == 0) return 0;
    if (dividend == std::numeric_limits<std::int32_t>::min() && divisor == -1) return 0;
    return static_cast<std::uint32_t>(dividend / divisor);
}

std::uint32_t move_bytes(GroundGame& game, std::uint16_t doff, std::uint16_t dseg,
                         std::uint16_t soff, std::uint16_t sseg, std::uint16_t count) {
    // The whole source is read before the first byte is written, so overlapping ranges copy
    // correctly.
    const Bytes bytes = state::read_far_bytes(game, state::FarPtr{soff, sseg}, 0, count);
    state::write_bytes(game, dseg, doff, bytes);
    return far_result(doff, dseg);
}

std::uint32_t copy_text(GroundGame& game, std::uint16_t doff, std::uint16_t dseg,
                        std::uint16_t soff, std::uint16_t sseg, bool append) {
    Bytes text;
    // The limit includes the ending zero, so 1,023 characters are the longest text copied together
    // with its end.
    for (std::uint16_t i = 0; i < kTextLimit; ++i) {
        text.push_back(byte_at(game, sseg, std::uint32_t{soff} + i));
        if (text.back() == 0) break;
    }
    // When appending, j is the place of the destination's own zero, which the new text overwrites:
    // after "AB" it is 2, and "CD" goes in at doff + 2.
    std::uint16_t j = 0;
    if (append)
        while (j < kTextLimit && byte_at(game, dseg, std::uint32_t{doff} + j) != 0) ++j;
    // High offsets of this segment may lie beyond the bytes held so far. It is filled with zeros
    // up to 64 KB, so that the write below falls inside it.
    if (dseg == kTextSegment && doff >= kTextGrowFrom) {
        Bytes& segment = game.memory.segments[kTextSegment];
        if (segment.size() < 0x10000) segment.resize(0x10000, 0);
    }
    state::write_bytes(game, dseg, static_cast<std::uint16_t>(doff + j), text);
    // The start of the destination, not the place where the appended part begins.
    return far_result(doff, dseg);
}

std::uint32_t use_air(WalkCall& call, std::uint16_t m) {
    // Member 2's air byte lies at 0x102 + 0x200 + 0x26 = 0x328.
    const auto at = static_cast<std::uint16_t>(kMemberRecords + kMemberBytes * m + kOxygen);
    const auto left = static_cast<std::uint8_t>(state::party_peek_byte(call.game, at) - 1);
    // Stored before the death routine is called, which therefore finds the air at 0.
    state::party_poke_byte(call.game, at, left);
    if (left != 0) return 1;
    call_routine_wide(call, "char_dies", {m});
    return 2;
}

std::uint32_t both_hands_air(const GroundGame& game, std::uint16_t m) {
    // The first cell without an item, or whose item record has 0 in the tested byte, settles the
    // answer as 0.
    for (const std::uint16_t s : {20, 19}) {
        const state::FarPtr def = slot_item_record(game, m, s);
        if (is_null(def) || byte_at(game, def.segment, std::uint32_t{def.offset} + kDefB41) == 0)
            return 0;
    }
    return 1;
}

void add_host_services(RoutineTable& table) {
    using Args = std::span<const std::uint16_t>;
    auto& s = table.services;
    const auto nothing = [](WalkCall&, Args) { return 0u; };
    s["beep"] = nothing;
    s["self_destruct"] = nothing;
    s["sound"] = [](WalkCall& call, Args a) {
        play_digitized_sound(call.game, arg(a, 0));
        return 0u;
    };
    // Gives 0 with the Sound setting off; otherwise the cell where play_digitized_sound leaves a
    // sound's length in tenths of a tick.
    s["sound_busy"] = [](WalkCall& call, Args) -> std::uint32_t {
        if (state::peek_ds(call.game, kSoundSetting, 1) == 0) return 0;
        return state::peek_ds(call.game, kSoundTime, 2);
    };
    s["random"] = [](WalkCall& call, Args a) -> std::uint32_t {
        return state::random(call.game, arg(a, 0));
    };
    s["get_ticks"] = [](WalkCall& call, Args) { return state::get_ticks(call.game); };
    s["add_ticks"] = [](WalkCall& call, Args a) {
        add_ticks(call.game, static_cast<std::int16_t>(arg(a, 0)));
        return 0u;
    };
    s["mark_time"] = [](WalkCall& call, Args) {
        mark_time(call.game);
        return 0u;
    };
    s["wait_ticks"] = [](WalkCall& call, Args a) {
        state::wait_ticks(call.game, tick_count(arg(a, 0)));
        return 0u;
    };
    // Takes its count from the move delay cell, not from an argument, with the same guard against
    // negative words.
    s["wait_move_delay"] = [](WalkCall& call, Args) {
        state::wait_ticks(call.game, tick_count(state::peek_ds(call.game, kMoveDelay, 2)));
        return 0u;
    };
    s["invalidate_rect"] = [](WalkCall& call, Args a) {
        state::poke_ds_word(call.game, kViewTop, arg(a, 0));
        state::poke_ds_word(call.game, kViewLeft, arg(a, 1));
        state::poke_ds_word(call.game, kViewHeight, arg(a, 2));
        state::poke_ds_word(call.game, kViewWidth, arg(a, 3));
        return 0u;
    };
    s["memmove"] = [](WalkCall& call, Args a) {
        return move_bytes(call.game, arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
    };
    s["strcpy"] = [](WalkCall& call, Args a) {
        return copy_text(call.game, arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), false);
    };
    s["strcat"] = [](WalkCall& call, Args a) {
        return copy_text(call.game, arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), true);
    };
    s["long_divide"] = [](WalkCall&, Args a) {
        return long_divide(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
    };
    s["use_air"] = [](WalkCall& call, Args a) { return use_air(call, arg(a, 0)); };
    s["both_hands_air"] = [](WalkCall& call, Args a) {
        return both_hands_air(call.game, arg(a, 0));
    };
}

}  // namespace walk
}  // namespace ks1
