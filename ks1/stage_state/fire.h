#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ks1/stage_state/round.h"

namespace ks1::fire {

enum class Difficulty : std::uint8_t { Simple, Routine, Difficult, Formidable, Impossible };

struct Task {
    Difficulty difficulty = Difficulty::Simple;
    std::int32_t target = 0;  // the roll needed
    std::int32_t dm = 0;      // the total modifier

    bool operator==(const Task&) const = default;
};

// An attack that falls due later (a grenade or a launcher round).
struct Pending {
    round::Unit who;
    round::Cell cell;
    std::uint8_t weapon = 0;  // item id
    Task task;
    std::uint16_t round = 0;  // the round it falls due
    bool launcher = false;    // fired from a launcher rather than thrown

    bool operator==(const Pending&) const = default;
};

// The fire rules' pending state.
struct FireState {
    std::optional<std::vector<std::uint8_t>> rapid;  // targets of a rapid-fire order being set up
    std::array<bool, 5> reloading{};                 // per slot: reloads at the next round start
    std::vector<std::uint8_t> disarmed;
    std::vector<Pending> pending;

    bool operator==(const FireState&) const = default;
};

}  // namespace ks1::fire
