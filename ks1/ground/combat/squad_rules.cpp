/*
 * Works out attack difficulty, target number, modifier and damage from fixed tables, without
 * touching game state. task_of takes the base level from throw_difficulty, adds the steps and
 * reads the target number for the result; ratio_step later turns a hit grade into damage points.
 * Names and hit grades outside their tables panic, while an unknown weapon class or band simply
 * yields no task.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>

#include <fmt/format.h>

#include "engine/core/panic.h"
#include "ks1/ground/combat/squad.h"

namespace ks1::squad {

namespace {

constexpr std::array<std::string_view, 5> kDifficultyNames = {"Simple", "Routine", "Difficult",
                                                              "Formidable", "Impossible"};
constexpr std::array<std::string_view, 6> kRangeBandNames = {"close", "short",     "medium",
                                                             "long",  "very long", "distant"};
// The roll needed by difficulty level.
constexpr std::array<std::int32_t, 5> kTargetNumbers = {3, 7, 11, 15, 19};
constexpr std::uint8_t kBands = 6;
// Difficulty level by range band for weapon range classes 0 (handguns), 1 (rifles) and 2
// (thrown), and the alternative row.
constexpr std::array<std::array<std::uint8_t, kBands>, 3> kClassRows = {{
    {0, 1, 2, 3, 4, 5},
    {1, 1, 2, 2, 3, 4},
    {1, 2, 3, 4, 5, 5},
}};
// A 5 here sends throw_difficulty back to the class row, so bands 0 and 1 have no alternative.
constexpr std::array<std::uint8_t, kBands> kAlternativeRow = {5, 5, 1, 2, 3, 4};
// Damage in per cent by hit grade (graze, hit, x2, x4, x8) when the penetration is at least
// twice the armour, or at least the armour; the points when it is below.
constexpr std::array<std::int64_t, 5> kFullPercent = {50, 100, 200, 400, 800};
constexpr std::array<std::int64_t, 5> kHalfPercent = {25, 50, 100, 200, 400};
constexpr std::array<std::int32_t, 5> kStoppedPoints = {0, 0, 1, 2, 4};

// Percentages are worked out in 64 bits and cut to the 32-bit range here: 300,000,000 points at
// 800 per cent would be 2,400,000,000, which does not fit.
std::int32_t saturated(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::string_view difficulty_name(std::uint8_t level) {
    if (level >= kDifficultyNames.size())
        engine::panic(fmt::format("squad: difficulty level {} out of range", level));
    return kDifficultyNames[level];
}

std::string_view range_band_name(std::uint8_t band) {
    if (band >= kRangeBandNames.size())
        engine::panic(fmt::format("squad: range band {} out of range", band));
    return kRangeBandNames[band];
}

std::uint8_t throw_difficulty(std::uint8_t weapon_class, std::uint8_t band, bool alternate) {
    if (weapon_class >= kClassRows.size() || band >= kBands) return kNoTask;
    const std::uint8_t v = kAlternativeRow[band];
    // For class 0 at band 2 the alternative gives 1 instead of 2; at band 0 it holds 5, so the
    // class row's 0 counts.
    if (alternate && v != kNoTask) return v;
    return kClassRows[weapon_class][band];
}

fire::Task task_of(const TaskRequest& r) {
    const std::uint8_t l = throw_difficulty(r.weapon_class, r.band, r.alternate);
    // Tested before the steps are added, so a negative shift cannot bring a target out of reach
    // back into reach.
    if (l == kNoTask) return fire::Task{static_cast<fire::Difficulty>(kNoTask), 0, 0};
    const std::int64_t steps = std::accumulate(r.steps.begin(), r.steps.end(), std::int64_t{0});
    // Class 1 at band 3 starts at 2; one step makes it 3 with target number 15. The upper limit of
    // 4 keeps added steps from turning a task into kNoTask.
    const auto level =
        static_cast<std::size_t>(std::clamp<std::int64_t>(std::int64_t{r.shift} + l + steps, 0, 4));
    // Integer division truncates toward zero: a characteristic of -9 counts -1.
    const std::int64_t sum = std::int64_t{r.extra} + r.characteristic / 5 + std::int64_t{r.skill} +
                             std::int64_t{r.moving};
    const auto dm = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, -8, 8));
    return fire::Task{static_cast<fire::Difficulty>(level), kTargetNumbers[level], dm};
}

std::int32_t ratio_step(std::int32_t penetration, std::int32_t armour, bool exposed,
                        std::uint8_t grade, std::int32_t damage) {
    if (grade >= kFullPercent.size())
        engine::panic(fmt::format("squad: hit grade {} out of range", grade));
    const std::int64_t p = penetration;
    const std::int64_t a = armour;
    // With penetration and armour both 0 the second condition fails and the half table applies.
    // For 10 points at grade 2, penetration 6 against armour 3 leaves 20, 4 against 3 leaves 10,
    // and 2 against 3 leaves the single stopped point.
    if (p >= 2 * a && (a > 0 || p > 0)) return saturated(damage * kFullPercent[grade] / 100);
    if (p >= a) return saturated(damage * kHalfPercent[grade] / 100);
    // Unless the target is exposed, penetration below a tenth of the armour does nothing: 1
    // against 11 gives 0, while 1 against 10 still gets the stopped points.
    if (!exposed && 10 * p < a) return 0;
    return kStoppedPoints[grade];
}

}  // namespace ks1::squad
