#pragma once

#include <cstdint>
#include <span>

#include "ks1/ground/state/state.h"

// The 1990 skill check: one die plus a member's skills, attributes and fixed modifiers against a
// target number.
namespace ks1::round {

// One term of a check, three 16-bit words as the 1990 routine takes them.
struct SkillTerm {
    enum Kind : std::uint16_t { kSkill = 0, kAttribute = 1, kConstant = 2 };
    std::uint16_t kind = kConstant;
    std::uint16_t index = 0;    // skill number, attribute number, or the constant itself
    std::uint16_t divisor = 1;  // 0 counts as 1
};

// The skill that every check adds half of.
inline constexpr std::uint16_t kCheckBonusSkill = 36;

// Draws one die (the first draw of the check), adds each term and half of skill 36, and
// compares the total with the target as signed 16-bit numbers. Every skill read, skill 36 too,
// raises that skill's progress byte by one.
bool skill_check(GroundGame& game, std::uint16_t member, std::uint16_t target,
                 std::span<const SkillTerm> terms);

}  // namespace ks1::round
