#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/present/textlog.h"
#include "ks1/stage_state/flight.h"
#include "ks1/stage_state/sounds.h"

namespace ks1::state {

// The space stage's mouse pointer.
struct SpacePointerState {
    std::uint16_t x = 0;  // column as the stage keeps it, inside the box
    std::uint16_t y = 0;  // row as the stage keeps it, inside the box
    std::uint16_t state = 0;
    std::array<std::uint16_t, 4> box{};  // x_min, x_max, y_min, y_max
    std::array<std::uint16_t, 2> raw{};  // last requested column and row, before clamping

    bool operator==(const SpacePointerState&) const = default;
};

// Everything the space stage needs to be rebuilt at a decision point of its flight loop. The
// fields described as carried are the stage's own and come back unchanged.
struct SpacePlayImage {
    std::vector<std::uint8_t> space_ds;     // the space program's data segment, 65,536 bytes
    std::vector<std::uint8_t> party;        // the shared party block, 3,974 bytes
    std::vector<std::uint8_t> side_buffer;  // the memory addressed as segment 0x9100
    std::uint32_t clock_counter = 0;
    std::uint32_t clock_now = 0;
    std::uint32_t stage_word = 0;      // carried
    bool stage_flag = false;           // carried
    std::optional<std::string> route;  // the pending route word ("jump", "flight", ...)
    SpacePointerState pointer;
    std::vector<std::uint8_t> planes;  // the screen's four planes, 262,144 bytes
    std::array<std::uint8_t, 16> palette_regs{};
    std::array<std::uint8_t, 768> dac{};
    std::uint16_t view_word = 0;              // carried
    std::array<std::uint8_t, 4> view_long{};  // carried: a 32-bit value, little-endian bytes
    flight::Flight flight_point;
    sounds::SoundImage sound;
    std::optional<engine::textlog::SavedTextSurface> surface;  // absent while the log is off

    bool operator==(const SpacePlayImage&) const = default;
};

}  // namespace ks1::state
