/*
 * Gives the station routines a 16-bit segment:offset view of memory laid over the byte buffers of
 * a borrowed SpaceGame, together with prompts, pending keys and frame output. Memory accesses
 * through the host end in far_byte or set_far_byte, which choose the buffer from the segment;
 * wider values are put together there byte by byte, low byte first. The host keeps only a
 * reference to the game, so the game must outlive it, while the scratch buffer belongs to the host
 * and lasts as long as it does. The free functions at the end read packed records through the
 * SpaceServices interface, and raise_prompt uses them on the host itself.
 */
#include "ks1/space/station_host.h"

#include <fmt/format.h>
#include <algorithm>

#include "ks1/space/flight_screens.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_text.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/stations/stations.h"

namespace ks1 {
namespace {

constexpr std::uint16_t kRepairSlots = 0x34BC;  // four words, 0xFFFF: no repair of system n
constexpr std::uint16_t kTaskDue = 0x345E;      // u32 due tick of task n at +4n
constexpr std::uint16_t kTaskPeriods = 0x349A;  // u16 period of task n at +2n
constexpr std::uint16_t kStationMenuRects = 0x0355;

// Shifting the value out low byte first keeps the result independent of the machine's byte order:
// 0x1234 becomes 34 12 00 00.
void put_le32(engine::Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Adding one only for a remainder avoids the overflow that a + b - 1 could cause near the top of
// the range. The divisor must not be zero; the callers here pass 91 and 1092.
std::uint32_t ceil_div(std::uint32_t a, std::uint32_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace

StationHost::StationHost(engine::Bytes scratch_bytes, SpaceGame& space, std::uint32_t stack_top,
                         std::uint8_t mode)
    : scratch(std::move(scratch_bytes)), game(space), stack(stack_top), flag(mode) {}

// Scratch is indexed by the whole offset, not relative to kScratchStart: offset 0x1000 reads
// scratch[0x1000], not scratch[0x7A]. The bytes of scratch below kScratchStart are therefore never
// reached this way.
std::uint8_t StationHost::far_byte(std::uint16_t offset, std::uint16_t segment) const {
    switch (segment) {
        case state::kSpaceSegment:
            return offset < game.image.size() ? game.image[offset] : 0;
        case state::kSidePartySegment:
            if (offset < kScratchStart) return offset < game.party.size() ? game.party[offset] : 0;
            return offset < scratch.size() ? scratch[offset] : 0;
        case state::kSideSegment:
            return offset < game.side.size() ? game.side[offset] : 0;
        default:
            return 0;
    }
}

// The segment split must match the one in far_byte, or a value written here would not be read back
// from the same place.
void StationHost::set_far_byte(std::uint16_t offset, std::uint16_t segment, std::uint8_t value) {
    engine::Bytes* storage = nullptr;
    switch (segment) {
        case state::kSpaceSegment:
            storage = &game.image;
            break;
        case state::kSidePartySegment:
            storage = offset < kScratchStart ? &game.party : &scratch;
            break;
        case state::kSideSegment:
            storage = &game.side;
            break;
        default:
            return;
    }
    // The buffers never grow through a far write, so image, party and side keep their lengths.
    if (offset < storage->size()) (*storage)[offset] = value;
}

// A key is handed out as present once: a pending 5 gives {1, 5}, and the next call gives {0, 5}.
// The value is copied before the reset because an empty optional must not be dereferenced.
std::pair<std::int32_t, std::int32_t> StationHost::take_station_choice() {
    if (!game.pending_key) return {0, static_cast<std::int32_t>(game.pending_key_value)};
    game.pending_key_value = *game.pending_key;
    game.pending_key.reset();
    return {1, static_cast<std::int32_t>(game.pending_key_value)};
}

void StationHost::station_notice(std::int32_t station) {
    state::station_unmanned_notice(game, static_cast<std::uint32_t>(station), {});
}

// Only the lowest-numbered system under repair is reported, since the loop returns at the first
// slot that is not 0xFFFF. There is no text outside ui_mode or when all four slots are free.
std::optional<std::string> StationHost::station_record() {
    if (!game.ui_mode) return std::nullopt;
    static constexpr std::array<std::string_view, 4> kLabels = {"comp", "man", "gun1", "gun2"};
    for (std::uint16_t n = 1; n <= 4; ++n) {
        // The repair slots count from zero, but the task tables are indexed by n itself: system 1
        // has its slot at 0x34BC, its due tick at 0x3462 and its period at 0x349C.
        if (state::space_peek_word(game, kRepairSlots + 2 * (n - 1)) == 0xFFFF) continue;
        const std::uint32_t due = state::space_peek_dword(game, kTaskDue + 4 * n);
        // A due tick already passed counts as zero, because the unsigned subtraction would
        // otherwise wrap to a huge wait.
        const std::uint32_t remaining = due < game.last_clock ? 0 : due - game.last_clock;
        const std::uint32_t units = state::party_byte(game, 193 + n);
        const auto period =
            static_cast<std::int16_t>(state::space_peek_word(game, kTaskPeriods + 2 * n));
        const std::uint32_t interval = period > 0 ? static_cast<std::uint32_t>(period) : 0;
        // Multiplying by 5 and dividing by 91 is a division by 18.2 ticks a second in whole
        // numbers: 182 ticks give 910 / 91 = 10 seconds. Rounding up keeps a wait that is not yet
        // over from showing as 0.
        const std::uint32_t seconds = std::min<std::uint32_t>(ceil_div(remaining * 5, 91), 99);
        // The unit in progress needs only the remaining ticks, each further one a full interval.
        // With 182 remaining, 3 units and an interval of 1092, the total is 182 + 2 * 1092 = 2366
        // ticks, shown as 3m. The max keeps a unit count of 0 from wrapping below zero.
        const std::uint32_t total = remaining + (std::max<std::uint32_t>(units, 1) - 1) * interval;
        const std::uint32_t minutes = std::min<std::uint32_t>(ceil_div(total, 1092), 99);
        return fmt::format("{} +1 in {}s, all {}m", kLabels[n - 1], seconds, minutes);
    }
    return std::nullopt;
}

std::uint8_t StationHost::station_mode() {
    return game.ui_mode ? 1 : 0;
}

// The value 2 only queries the flag; any other value is stored and returned.
std::uint8_t StationHost::mode_flag(std::uint8_t value) {
    if (value == 2) return flag;
    flag = value;
    return value;
}

void StationHost::raise_prompt(std::string_view tag, const host::PromptKind& kind,
                               host::Args words) {
    if (game.observer || !game.host->wants_decision()) return;
    // With a key still pending this prompt is skipped, and the key stays for take_station_choice.
    if (tag == "1C1C" && game.pending_key) return;

    // The state bytes are the scratch buffer, the stack and the arguments, hashed in two
    // pieces rather than copied together.
    engine::Bytes tail;
    // Four bytes for each argument and four for the stack value, so two arguments take 12 bytes.
    tail.reserve(4 * (words.size() + 1));
    put_le32(tail, stack);
    for (const std::int32_t w : words) put_le32(tail, static_cast<std::uint32_t>(w));
    const play::HashKey state_bytes(scratch, tail);

    if (kind.kind != 1) {
        play::station_command_prompt(game, tag, state_bytes);
        return;
    }
    bool labelled = false;
    if (tag == "1C1C" && words.size() >= 2) {
        const auto offset = static_cast<std::uint16_t>(words[0]);
        const auto segment = static_cast<std::uint16_t>(words[1]);
        // Row labels belong to one rectangle table only, so both halves of its far address must
        // match before they are attached.
        if (offset == kStationMenuRects && segment == state::kSpaceSegment && game.ui_mode) {
            game.prompt_labels = state::station_row_labels(game);
            labelled = true;
        }
        if (game.host->wants_decision()) {
            game.prompt_rows.clear();
            // The list prompt shows at most 32,768 rows; a larger count reads no further.
            const auto count = static_cast<std::int32_t>(std::min<std::uint32_t>(kind.rows, 32768));
            // Each record (a, b, c, d) is stored with its pairs swapped, as b, a, d, c: 10, 20,
            // 30, 40 becomes 20, 10, 40, 30. Widening through int32 keeps the sign, so -1 is
            // stored as 0xFFFFFFFF.
            for (const auto& [a, b, c, d] : host::read_rect_list(*this, offset, segment, count))
                for (const std::int16_t v : {b, a, d, c})
                    game.prompt_rows.push_back(static_cast<std::uint32_t>(std::int32_t{v}));
        }
    }
    play::space_list_prompt(game, tag, kind.rows, kind.current, std::nullopt, state_bytes);
    // Labels set by this call are removed after the prompt, so that they do not carry over to a
    // later list.
    if (labelled && game.ui_mode) game.prompt_labels.clear();
}

// The offset wraps inside the segment, so a word at 0xFFFF takes its high byte from offset 0. As
// every byte is mapped separately, a word at 0x0F85 in the party segment joins the last party byte
// with the first reachable scratch byte. Widths above 4 are cut to 4, and a width of 0 gives 0.
std::uint32_t StationHost::read_far(std::uint16_t offset, std::uint16_t segment, unsigned width) {
    const unsigned n = std::min(width, 4u);
    std::uint32_t value = 0;
    for (unsigned i = 0; i < n; ++i)
        value |= std::uint32_t{far_byte(static_cast<std::uint16_t>(offset + i), segment)}
                 << (8 * i);
    return value;
}

// Bytes are checked one at a time, so a write that runs over the end of a buffer stores the part
// that fits and drops the rest.
void StationHost::write_far(std::uint16_t offset, std::uint16_t segment, std::uint32_t value,
                            unsigned width) {
    const unsigned n = std::min(width, 4u);
    for (unsigned i = 0; i < n; ++i)
        set_far_byte(static_cast<std::uint16_t>(offset + i), segment,
                     static_cast<std::uint8_t>(value >> (8 * i)));
}

// The dispatcher receives this same host, so nested routines share its scratch, stack value and
// flag.
host::RoutineResult StationHost::call_routine(std::string_view name, host::Args words) {
    return state::station_dispatcher(*this, name, words);
}

engine::Result<void> StationHost::present_frame() {
    if (game.observer)
        state::space_report_event(game, state::kEventFrame);
    else
        state::space_hand_frame(game);
    return {};
}

std::uint8_t StationHost::read_u8(std::uint16_t offset) {
    return far_byte(offset, state::kSpaceSegment);
}

std::int16_t StationHost::read_u16(std::uint16_t offset) {
    return static_cast<std::int16_t>(read_far(offset, state::kSpaceSegment, 2));
}

void StationHost::write_u8(std::uint16_t offset, std::uint8_t value) {
    set_far_byte(offset, state::kSpaceSegment, value);
}

void StationHost::write_u16(std::uint16_t offset, std::uint16_t value) {
    write_far(offset, state::kSpaceSegment, value, 2);
}

void StationHost::write_u32(std::uint16_t offset, std::uint32_t value) {
    write_far(offset, state::kSpaceSegment, value, 4);
}

// The two words stay separate, low word first: bytes 78 56 34 12 give {0x5678, 0x1234}. For a
// stored far pointer that is offset, then segment.
std::pair<std::uint16_t, std::uint16_t> StationHost::read_u32(std::uint16_t offset) {
    return {static_cast<std::uint16_t>(read_far(offset, state::kSpaceSegment, 2)),
            static_cast<std::uint16_t>(
                read_far(static_cast<std::uint16_t>(offset + 2), state::kSpaceSegment, 2))};
}

// The pointer is read from the image at each access, so a routine that changes the cell redirects
// the next read_ptr or write_ptr call at once.
std::pair<std::uint16_t, std::uint16_t> StationHost::current_pointer() const {
    const auto word = [&](std::uint16_t at) {
        return static_cast<std::uint16_t>(
            far_byte(at, state::kSpaceSegment) |
            far_byte(static_cast<std::uint16_t>(at + 1), state::kSpaceSegment) << 8);
    };
    return {word(kCurrentPointer), word(kCurrentPointer + 2)};
}

std::uint8_t StationHost::read_ptr_u8(std::uint16_t index) {
    const auto [offset, segment] = current_pointer();
    return far_byte(static_cast<std::uint16_t>(offset + index), segment);
}

std::int16_t StationHost::read_ptr_u16(std::uint16_t index) {
    const auto [offset, segment] = current_pointer();
    return static_cast<std::int16_t>(
        read_far(static_cast<std::uint16_t>(offset + index), segment, 2));
}

void StationHost::write_ptr(std::uint16_t index, std::uint8_t value) {
    const auto [offset, segment] = current_pointer();
    set_far_byte(static_cast<std::uint16_t>(offset + index), segment, value);
}

std::vector<std::string> state::station_row_labels(const SpaceGame& game) {
    static const std::vector<std::string> kNames = {"Pilot",    "Gunner 1",    "Gunner 2",
                                                    "Computer", "Engineering", "Communications",
                                                    "Medical",  "Crew"};
    return ui::assignment_labels(game.party, kNames, 0);
}

}  // namespace ks1

namespace ks1::host {

std::uint8_t read_far_byte(SpaceServices& services, std::uint16_t offset, std::uint16_t segment) {
    return static_cast<std::uint8_t>(services.read_far(offset, segment, 1));
}

void write_far_byte(SpaceServices& services, std::uint16_t offset, std::uint16_t segment,
                    std::uint8_t value) {
    services.write_far(offset, segment, value, 1);
}

// A range with first at or above end gives an empty list. Record addresses wrap at 16 bits, so
// record 8192 falls on base again.
std::vector<std::uint64_t> read_far_records8(SpaceServices& services, std::uint16_t segment,
                                             std::uint16_t base, std::uint16_t first,
                                             std::uint16_t end) {
    std::vector<std::uint64_t> out;
    for (std::uint32_t i = first; i < end; ++i) {
        const auto w =
            stations::read_four_words(services, static_cast<std::uint16_t>(base + 8 * i), segment);
        std::uint64_t packed = 0;
        // The cast to an unsigned word comes before the widening so that a negative word cannot
        // fill the higher fields with sign bits. Words 1, 2, 3, 4 pack to 0x0004000300020001.
        for (std::size_t k = 0; k < w.size(); ++k)
            packed |= std::uint64_t{static_cast<std::uint16_t>(w[k])} << (16 * k);
        out.push_back(packed);
    }
    return out;
}

std::vector<std::array<std::int16_t, 4>> read_rect_list(SpaceServices& services,
                                                        std::uint16_t offset, std::uint16_t segment,
                                                        std::int32_t count) {
    std::vector<std::array<std::int16_t, 4>> out;
    // Clamping before the cast matters: a count of 65536 would otherwise be cut to 0 and read
    // nothing.
    const auto n = static_cast<std::uint16_t>(std::clamp<std::int32_t>(count, 0, 0xFFFF));
    for (const std::uint64_t r : read_far_records8(services, segment, offset, 0, n))
        out.push_back({static_cast<std::int16_t>(r), static_cast<std::int16_t>(r >> 16),
                       static_cast<std::int16_t>(r >> 32), static_cast<std::int16_t>(r >> 48)});
    return out;
}

}  // namespace ks1::host
