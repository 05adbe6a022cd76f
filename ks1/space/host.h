#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/result.h"

// The interface through which the re-implemented routines of the 1990 space program reach the
// space stage: its data image, the party block and the other far segments, routines by name,
// choice points, notices and frames. The routines are written against it alone.
namespace ks1::host {

// Argument words of a named routine: each carries one 16-bit argument of the 1990 routine.
using Args = std::span<const std::int32_t>;

inline Args args_of(std::initializer_list<std::int32_t> words) {
    return {words.begin(), words.size()};
}

// Argument i, or 0 when the list holds no more than i words.
inline std::int32_t arg(Args args, std::size_t i) {
    return i < args.size() ? args[i] : 0;
}

// What a named routine answers: the two 1990 return registers, a name no routine family tried
// knew, or a failure whose text begins with the failing routine's tag and ": ".
struct RoutineResult {
    enum class Kind : std::uint8_t { Ok, NotHandled, Err };

    Kind kind = Kind::Ok;
    std::uint16_t ax = 0;
    std::uint16_t dx = 0;
    std::string text;

    static RoutineResult ok(std::uint16_t ax = 0, std::uint16_t dx = 0) {
        return {Kind::Ok, ax, dx, {}};
    }
    static RoutineResult not_handled() { return {Kind::NotHandled, 0, 0, {}}; }
    static RoutineResult err(std::string text) { return {Kind::Err, 0, 0, std::move(text)}; }

    bool is_ok() const { return kind == Kind::Ok; }
    bool is_err() const { return kind == Kind::Err; }
    bool is_not_handled() const { return kind == Kind::NotHandled; }
    // DX:AX as one 32-bit value.
    std::uint32_t dword() const { return (std::uint32_t{dx} << 16) | ax; }

    bool operator==(const RoutineResult&) const = default;
};

// A choice point's kind: 0 the station command prompt; 1 a menu of `rows` rows whose current row
// is `current`.
struct PromptKind {
    std::uint32_t kind = 0;
    std::uint32_t rows = 0;
    std::int16_t current = 0;

    bool operator==(const PromptKind&) const = default;
};

// The text of a name that no routine family knows.
inline std::string unwired_text(std::string_view name) {
    std::string text = "S host: station service `";
    text += name;
    text += "` is not wired to the shared host";
    return text;
}

// Its operations in slot order. Offsets are 16-bit; far accesses place each byte separately
// through the segment map (0x261D the data image, 0x9000 the party block up to 3973 and the
// stack buffer above, 0x9100 the side buffer, 0 elsewhere).
class SpaceServices {
public:
    virtual ~SpaceServices() = default;

    // 0: whether the full station screens may run.
    virtual bool live() = 0;
    // 1: the pending station choice (flag, station); clears the flag only.
    virtual std::pair<std::int32_t, std::int32_t> take_station_choice() = 0;
    // 2: tells a human player that nobody is at station 0..7.
    virtual void station_notice(std::int32_t station) = 0;
    // 3: the repair status line, when decisions are raised and a repair runs.
    virtual std::optional<std::string> station_record() = 0;
    // 4: the decision-mode byte (1 while choice points are raised as decisions).
    virtual std::uint8_t station_mode() = 0;
    // 5: 2 answers the outline-mode byte; any other value is stored and answered.
    virtual std::uint8_t mode_flag(std::uint8_t value) = 0;
    // 6: the data image's segment.
    virtual std::uint16_t data_segment() { return 0x261D; }
    // 7: offers a choice point to the host.
    virtual void raise_prompt(std::string_view tag, const PromptKind& kind, Args words) = 0;
    // 8: no station routine calls it.
    virtual RoutineResult unsupported() { return RoutineResult::ok(15); }
    // 9: the little-endian value of `width` (1..4) bytes at segment:offset; width 0 gives 0.
    virtual std::uint32_t read_far(std::uint16_t offset, std::uint16_t segment, unsigned width) = 0;
    // 10: writes the low `width` bytes of the value at segment:offset.
    virtual void write_far(std::uint16_t offset, std::uint16_t segment, std::uint32_t value,
                           unsigned width) = 0;
    // 11: the named routine, run with a stack top 1,024 lower than the caller's; a name nobody
    // knows fails with unwired_text.
    virtual RoutineResult call_routine(std::string_view name, Args words) = 0;
    // 12: hands the current frame on.
    virtual engine::Result<void> present_frame() = 0;
    // 13: call_routine keeping AX only, widened with its sign; failures pass unchanged.
    virtual engine::Result<std::int32_t> call_routine_int(std::string_view name, Args words) {
        RoutineResult r = call_routine(name, words);
        if (r.is_err()) return engine::fail(std::move(r.text));
        if (r.is_not_handled()) return engine::fail(unwired_text(name));
        return static_cast<std::int16_t>(r.ax);
    }
    // 14..19: the data image; words wrap at offset 65535.
    virtual std::uint8_t read_u8(std::uint16_t offset) = 0;
    virtual std::int16_t read_u16(std::uint16_t offset) = 0;
    virtual void write_u8(std::uint16_t offset, std::uint8_t value) = 0;
    virtual void write_u16(std::uint16_t offset, std::uint16_t value) = 0;
    virtual void write_u32(std::uint16_t offset, std::uint32_t value) = 0;
    // (low word, high word).
    virtual std::pair<std::uint16_t, std::uint16_t> read_u32(std::uint16_t offset) = 0;
    // 20..22: relative to the party-block pointer at DS:13398.
    virtual std::uint8_t read_ptr_u8(std::uint16_t index) = 0;
    virtual std::int16_t read_ptr_u16(std::uint16_t index) = 0;
    virtual void write_ptr(std::uint16_t index, std::uint8_t value) = 0;
};

}  // namespace ks1::host
