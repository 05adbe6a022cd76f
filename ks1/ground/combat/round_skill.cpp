/*
 * Decides a member's skill check by adding a random roll, the caller's terms and half of a bonus
 * skill, then comparing the sum with a target. Reading a skill also writes its progress byte in
 * the party block, so even a failed check changes the game state.
 */
#include "ks1/ground/combat/round_skill.h"

#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"

namespace ks1::round {

namespace {

// Member record fields (the record of member m at party block 258 + 256m).
constexpr std::uint16_t kAttributes = 0x14;
constexpr std::uint16_t kSkills = 0x29;
constexpr std::uint16_t kSkillProgress = 0x79;

std::uint16_t record_place(std::uint16_t m, std::uint16_t field) {
    return static_cast<std::uint16_t>(258 + 256 * m + field);
}

std::uint8_t record_byte(const GroundGame& game, std::uint16_t m, std::uint16_t field) {
    return static_cast<std::uint8_t>(state::party_peek_byte(game, record_place(m, field)));
}

// Reads skill k of member m and counts the use in its progress byte.
std::uint8_t use_skill(GroundGame& game, std::uint16_t m, std::uint16_t k) {
    const std::uint8_t s = record_byte(game, m, static_cast<std::uint16_t>(kSkills + k));
    const std::uint16_t progress = static_cast<std::uint16_t>(kSkillProgress + k);
    // The cast wraps a progress byte of 255 to 0.
    state::party_poke_byte(game, record_place(m, progress),
                           static_cast<std::uint8_t>(record_byte(game, m, progress) + 1));
    return s;
}

std::int32_t term_value(GroundGame& game, std::uint16_t m, const SkillTerm& t) {
    const std::int32_t d = t.divisor == 0 ? 1 : static_cast<std::int16_t>(t.divisor);
    switch (t.kind) {
        case SkillTerm::kSkill:
            // Rounds up for a positive divisor: skill 5 over 2 gives (5 + 2 - 1) / 2 = 3, while an
            // attribute of 5 gives 2.
            return (std::int32_t{use_skill(game, m, t.index)} + d - 1) / d;
        case SkillTerm::kAttribute:
            return record_byte(game, m, static_cast<std::uint16_t>(kAttributes + t.index)) / d;
        case SkillTerm::kConstant:
            return static_cast<std::int16_t>(t.index);
        default:
            return 0;
    }
}

}  // namespace

bool skill_check(GroundGame& game, std::uint16_t member, std::uint16_t target,
                 std::span<const SkillTerm> terms) {
    std::uint16_t total = static_cast<std::uint16_t>(state::random(game, 6) + 1);
    for (const SkillTerm& t : terms)
        total = static_cast<std::uint16_t>(total + term_value(game, member, t));
    total = static_cast<std::uint16_t>(total + use_skill(game, member, kCheckBonusSkill) / 2);
    // The 16-bit total is compared as signed, so negative constants work: a sum of -1 is held as
    // 65535 and still fails a target of 1.
    return static_cast<std::int16_t>(total) >= static_cast<std::int16_t>(target);
}

}  // namespace ks1::round
