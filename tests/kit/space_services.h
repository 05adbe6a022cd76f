#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/host.h"

// A SpaceServices over in-memory segments for the station routines: the data image (0x261D),
// the party block up to 9000:3973 with the stack buffer above it, the side buffer (0x9100) and
// 0 elsewhere. Every named call is logged with its words and the lowered stack top; a scripted
// name answers from its handler or its queue, any other runs the station table and, when that
// does not know it, a small stand-in of the space stage's own routine (below). A queued answer
// comes before a handler.
namespace kit {

using ks1::host::PromptKind;
using ks1::host::RoutineResult;

struct RoutineCall {
    std::string name;
    std::vector<std::int32_t> words;
    std::uint32_t stack = 0;

    bool operator==(const RoutineCall&) const = default;
};

struct RaisedPrompt {
    std::string tag;
    PromptKind kind;
    std::vector<std::int32_t> words;

    bool operator==(const RaisedPrompt&) const = default;
};

class FakeServices : public ks1::host::SpaceServices {
public:
    using Handler = std::function<RoutineResult(FakeServices&, std::span<const std::int32_t>)>;

    FakeServices();

    engine::Bytes image;         // 65,536 bytes, the party pointer 9000:0000 at 13398
    engine::Bytes party;         // 3,974 bytes
    engine::Bytes side;          // 4,096 bytes
    engine::Bytes stack_buffer;  // 65,536 bytes
    std::uint32_t stack_top = 0xFEFE;
    std::uint8_t outline_mode = 0;
    std::uint8_t decision_mode = 0;
    bool is_live = true;
    std::pair<std::int32_t, std::int32_t> choice{0, 0};
    std::function<std::optional<std::string>()> record;

    // Keys for the key byte 18490: the idle stand-ins ("run_tasks", "update_cursor",
    // "poll_tasks") and "read_translated_key" take one each time the byte is 0, a 0 entry being
    // a pass without a key; with none left they fail with "kit: keys ran out".
    std::deque<std::uint8_t> keys;
    // "get_ticks" answers `ticks`; every idle stand-in adds `tick_step` first.
    std::uint32_t ticks = 0;
    std::uint32_t tick_step = 0;

    std::vector<RoutineCall> calls;
    std::vector<RaisedPrompt> prompts;
    std::vector<std::int32_t> notices;

    // Replaces the named routine.
    void on(std::string name, Handler handler);
    // Answers the next calls of the name in turn; then the name runs as if unscripted.
    void answer(std::string name, std::vector<RoutineResult> results);
    // Answers the next calls of the name with these AX values in turn.
    void answer_ax(std::string name, std::vector<std::int32_t> values);

    // The names called, in order, leaving out those given.
    std::vector<std::string> names(std::initializer_list<std::string_view> leave_out = {}) const;
    std::vector<RoutineCall> calls_of(std::string_view name) const;

    std::uint16_t word(std::uint16_t offset) const;
    void set_word(std::uint16_t offset, std::uint16_t value);

    bool live() override { return is_live; }
    std::pair<std::int32_t, std::int32_t> take_station_choice() override;
    void station_notice(std::int32_t station) override { notices.push_back(station); }
    std::optional<std::string> station_record() override;
    std::uint8_t station_mode() override { return decision_mode; }
    std::uint8_t mode_flag(std::uint8_t value) override;
    void raise_prompt(std::string_view tag, const PromptKind& kind, ks1::host::Args words) override;
    std::uint32_t read_far(std::uint16_t offset, std::uint16_t segment, unsigned width) override;
    void write_far(std::uint16_t offset, std::uint16_t segment, std::uint32_t value,
                   unsigned width) override;
    RoutineResult call_routine(std::string_view name, ks1::host::Args words) override;
    engine::Result<void> present_frame() override { return {}; }
    std::uint8_t read_u8(std::uint16_t offset) override { return image[offset]; }
    std::int16_t read_u16(std::uint16_t offset) override;
    void write_u8(std::uint16_t offset, std::uint8_t value) override { image[offset] = value; }
    void write_u16(std::uint16_t offset, std::uint16_t value) override;
    void write_u32(std::uint16_t offset, std::uint32_t value) override;
    std::pair<std::uint16_t, std::uint16_t> read_u32(std::uint16_t offset) override;
    std::uint8_t read_ptr_u8(std::uint16_t index) override;
    std::int16_t read_ptr_u16(std::uint16_t index) override;
    void write_ptr(std::uint16_t index, std::uint8_t value) override;

private:
    std::uint8_t* cell(std::uint16_t offset, std::uint16_t segment);
    RoutineResult stand_in(std::string_view name, ks1::host::Args words);
    RoutineResult idle();

    std::map<std::string, Handler, std::less<>> handlers_;
    std::map<std::string, std::deque<RoutineResult>, std::less<>> queues_;
};

}  // namespace kit
