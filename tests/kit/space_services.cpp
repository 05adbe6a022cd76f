/*
 * Answers the service calls of station routines from in-memory buffers and logs what was asked.
 * call_routine is the centre: it lowers the stack top, logs the call, takes its result from the
 * first source that has one, and restores the stack top. Near accesses go straight to the image,
 * far ones through cell, which maps a segment and offset to a buffer. The party accessors follow
 * the far pointer stored in the image, so rewriting that pointer redirects them. The idle and key
 * routines share one key byte, refilled from the key queue.
 */
#include "tests/kit/space_services.h"

#include <algorithm>

#include "ks1/space/stations/stations.h"

namespace kit {
namespace {

constexpr std::uint16_t kKeyByte = 18490;
constexpr std::uint16_t kPartyPointer = 13398;

}  // namespace

FakeServices::FakeServices()
    : image(0x10000, 0), party(3974, 0), side(4096, 0), stack_buffer(0x10000, 0) {
    // Without these words the pointer would be 0:0, which cell does not map, and every party read
    // would give 0.
    write_u16(kPartyPointer, 0);
    write_u16(kPartyPointer + 2, 0x9000);
}

void FakeServices::on(std::string name, Handler handler) {
    handlers_[std::move(name)] = std::move(handler);
}

void FakeServices::answer(std::string name, std::vector<RoutineResult> results) {
    auto& queue = queues_[std::move(name)];
    // New results go behind those still waiting, so repeated calls extend the sequence.
    queue.insert(queue.end(), results.begin(), results.end());
}

void FakeServices::answer_ax(std::string name, std::vector<std::int32_t> values) {
    std::vector<RoutineResult> results;
    // AX is 16 bits wide: a value of -1 is answered as 0xFFFF.
    for (const std::int32_t v : values)
        results.push_back(RoutineResult::ok(static_cast<std::uint16_t>(v)));
    answer(std::move(name), std::move(results));
}

std::vector<std::string> FakeServices::names(
    std::initializer_list<std::string_view> leave_out) const {
    std::vector<std::string> out;
    for (const RoutineCall& call : calls)
        if (std::ranges::find(leave_out, call.name) == leave_out.end()) out.push_back(call.name);
    return out;
}

std::vector<RoutineCall> FakeServices::calls_of(std::string_view name) const {
    std::vector<RoutineCall> out;
    for (const RoutineCall& call : calls)
        if (call.name == name) out.push_back(call);
    return out;
}

std::uint16_t FakeServices::word(std::uint16_t offset) const {
    return static_cast<std::uint16_t>(image[offset] | image[static_cast<std::uint16_t>(offset + 1)]
                                                          << 8);
}

void FakeServices::set_word(std::uint16_t offset, std::uint16_t value) {
    write_u16(offset, value);
}

std::pair<std::int32_t, std::int32_t> FakeServices::take_station_choice() {
    // A choice is handed out once: `first` is cleared, `second` stays, so a further call gives {0,
    // second}.
    const auto taken = choice;
    choice.first = 0;
    return taken;
}

std::optional<std::string> FakeServices::station_record() {
    return record ? record() : std::nullopt;
}

std::uint8_t FakeServices::mode_flag(std::uint8_t value) {
    // The value 2 only asks for the mode; any other value is stored and returned.
    if (value == 2) return outline_mode;
    outline_mode = value;
    return value;
}

void FakeServices::raise_prompt(std::string_view tag, const PromptKind& kind,
                                ks1::host::Args words) {
    prompts.push_back({std::string(tag), kind, {words.begin(), words.end()}});
}

std::uint8_t* FakeServices::cell(std::uint16_t offset, std::uint16_t segment) {
    if (segment == 0x261D) return &image[offset];
    if (segment == 0x9000) {
        // The stack buffer is indexed by the full offset, not from 3974, so its first 3,974 bytes
        // are not reached this way.
        if (offset >= 3974) return &stack_buffer[offset];
        return offset < party.size() ? &party[offset] : nullptr;
    }
    if (segment == 0x9100) return offset < side.size() ? &side[offset] : nullptr;
    return nullptr;
}

std::uint32_t FakeServices::read_far(std::uint16_t offset, std::uint16_t segment, unsigned width) {
    std::uint32_t value = 0;
    // Each byte is looked up by itself, so a read may run from the party block into the stack
    // buffer. Unmapped bytes read as 0; bytes 34 12 with width 2 give 0x1234.
    for (unsigned i = 0; i < std::min(width, 4u); ++i) {
        const std::uint8_t* b = cell(static_cast<std::uint16_t>(offset + i), segment);
        value |= std::uint32_t{b ? *b : std::uint8_t{0}} << (8 * i);
    }
    return value;
}

void FakeServices::write_far(std::uint16_t offset, std::uint16_t segment, std::uint32_t value,
                             unsigned width) {
    // Bytes that fall on unmapped places are dropped without an error.
    for (unsigned i = 0; i < std::min(width, 4u); ++i)
        if (std::uint8_t* b = cell(static_cast<std::uint16_t>(offset + i), segment))
            *b = static_cast<std::uint8_t>(value >> (8 * i));
}

std::int16_t FakeServices::read_u16(std::uint16_t offset) {
    return static_cast<std::int16_t>(word(offset));
}

void FakeServices::write_u16(std::uint16_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value);
    image[static_cast<std::uint16_t>(offset + 1)] = static_cast<std::uint8_t>(value >> 8);
}

void FakeServices::write_u32(std::uint16_t offset, std::uint32_t value) {
    write_u16(offset, static_cast<std::uint16_t>(value));
    write_u16(static_cast<std::uint16_t>(offset + 2), static_cast<std::uint16_t>(value >> 16));
}

std::pair<std::uint16_t, std::uint16_t> FakeServices::read_u32(std::uint16_t offset) {
    // Low word first, which for a stored far pointer means {offset, segment}.
    return {word(offset), word(static_cast<std::uint16_t>(offset + 2))};
}

std::uint8_t FakeServices::read_ptr_u8(std::uint16_t index) {
    const auto [offset, segment] = read_u32(kPartyPointer);
    return static_cast<std::uint8_t>(
        read_far(static_cast<std::uint16_t>(offset + index), segment, 1));
}

std::int16_t FakeServices::read_ptr_u16(std::uint16_t index) {
    const auto [offset, segment] = read_u32(kPartyPointer);
    return static_cast<std::int16_t>(
        read_far(static_cast<std::uint16_t>(offset + index), segment, 1) |
        read_far(static_cast<std::uint16_t>(offset + index + 1), segment, 1) << 8);
}

void FakeServices::write_ptr(std::uint16_t index, std::uint8_t value) {
    const auto [offset, segment] = read_u32(kPartyPointer);
    write_far(static_cast<std::uint16_t>(offset + index), segment, value, 1);
}

RoutineResult FakeServices::call_routine(std::string_view called, ks1::host::Args words) {
    // Both names count as one routine: script it and search the log under "remap_numeric_glyphs".
    const std::string_view name = called == "format_columns" ? "remap_numeric_glyphs" : called;
    const std::uint32_t caller = stack_top;
    // Nested calls go down further: from 0xFEFE the outer call is logged with 0xFAFE and one made
    // inside it with 0xF6FE.
    stack_top = caller - 1024;
    // Logged before it runs, so an outer call stands ahead of the calls it makes.
    calls.push_back({std::string(name), {words.begin(), words.end()}, stack_top});
    RoutineResult result;
    // A used-up queue stays in the map, so the test for empty lets the name fall through to its
    // handler or the station table.
    if (auto q = queues_.find(name); q != queues_.end() && !q->second.empty()) {
        result = q->second.front();
        q->second.pop_front();
    } else if (auto h = handlers_.find(name); h != handlers_.end()) {
        result = h->second(*this, words);
    } else {
        result = ks1::stations::call_station_routine(*this, name, words, stack_top);
        if (result.is_not_handled()) result = stand_in(name, words);
    }
    stack_top = caller;
    return result;
}

RoutineResult FakeServices::idle() {
    // Time moves on every pass, even one that finds a key still waiting or then fails.
    ticks += tick_step;
    if (image[kKeyByte] != 0) return RoutineResult::ok();
    if (keys.empty()) return RoutineResult::err("kit: keys ran out");
    image[kKeyByte] = keys.front();
    keys.pop_front();
    return RoutineResult::ok();
}

RoutineResult FakeServices::stand_in(std::string_view name, ks1::host::Args words) {
    if (name == "get_ticks")
        return RoutineResult::ok(static_cast<std::uint16_t>(ticks),
                                 static_cast<std::uint16_t>(ticks >> 16));
    if (name == "run_tasks" || name == "update_cursor" || name == "poll_tasks") return idle();
    if (name == "translate_station_key" || name == "read_translated_key") {
        // Only "read_translated_key" waits, skipping 0 entries until a key comes;
        // "translate_station_key" answers 0 when the byte is empty.
        while (name == "read_translated_key" && image[kKeyByte] == 0) {
            if (keys.empty()) return RoutineResult::err("kit: keys ran out");
            image[kKeyByte] = keys.front();
            keys.pop_front();
        }
        const std::uint8_t key = image[kKeyByte];
        // Emptying the byte is what lets the next idle pass put in another key.
        image[kKeyByte] = 0;
        return RoutineResult::ok(key);
    }
    if (name == "update_encounter_countdown")
        return RoutineResult::ok(static_cast<std::uint16_t>(ks1::host::arg(words, 0)));
    // An unknown name succeeds too, so a misspelt routine shows up only in the call log.
    return RoutineResult::ok();
}

}  // namespace kit
