#pragma once

#include <array>
#include <cstdint>

namespace ks1::flight {

// The flight loop's locals, saved at a decision point and handed back when it resumes.
struct Flight {
    std::array<std::int16_t, 10> scroll{};
    std::int16_t old_x = 0;
    std::int16_t old_y = 0;
    std::int16_t command = 0;
    bool stop = false;
    std::int16_t old_direction = 0;  // the word at offset 0x353 of the space data segment

    bool operator==(const Flight&) const = default;
};

}  // namespace ks1::flight
