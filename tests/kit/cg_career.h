#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/io/host.h"
#include "engine/play/decision.h"
#include "tests/kit/cg_dat.h"

// CG.DAT with the tables and texts of a whole character generation: five services, skill
// tables with plain, characteristic and cascade skills, aging, benefits, cash, weapons and the
// pool menus. Every message is a short tag followed by its format, so tests can read what was
// shown; the values are chosen so that every career path is reachable from some seed.
namespace kit {

namespace career {
// Skills.
inline constexpr std::uint8_t kCommonSkills[] = {20, 21, 22};  // at level 1 on enlistment
inline constexpr std::uint8_t kNavyRankZeroSkill = 10;         // service 0, rank 0
inline constexpr std::uint8_t kNavyRankOneSkill = 11;          // service 0, rank 1
inline constexpr std::uint8_t kCascade = 70;                   // sub-skills 71 and 72
inline constexpr std::uint8_t kCascadeSubs[] = {71, 72};
// Items.
inline constexpr std::uint8_t kMedkit = 2;
inline constexpr std::uint8_t kAutopistol = 46;  // the weapon offered always; a vowel first
inline constexpr std::uint8_t kBlade = 56;       // offered with skill 42, 25 or 52
// Where the skill tables lie.
inline constexpr std::uint16_t kSkillTableArea = 0xD000;
}  // namespace career

CgDat career_cg_dat();

// A player of the career CG.DAT's generations who answers every chargen decision by its labels
// with the option's keys: a new disk, one character kept through `terms` terms (fewer when it
// dies or leaves), named "Hero", added to the party, and the start.
class CareerPlayer : public engine::GameHost {
public:
    explicit CareerPlayer(int terms = 1) : terms_(terms) {}

    std::vector<std::string> sites;  // routine tag and the chosen option's label
    std::vector<engine::play::Decision> presented;

    bool agent_driven() override { return false; }
    bool wants_decision() override { return keys_.empty(); }
    void present_decision(engine::play::Decision&& decision) override;
    std::uint16_t read_key() override;
    bool key_available() override { return !keys_.empty(); }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }

private:
    std::string choose(const engine::play::Decision& d);
    int terms_;
    int reenlisted_ = 0;
    std::deque<std::uint16_t> keys_;
};

}  // namespace kit
