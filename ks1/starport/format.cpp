/*
 * Reads and writes the member fields the starport trades depend on: skill levels, practice
 * counters and credits. Other starport code names a payer by number, either a member or the party
 * account, and the helpers here turn that into a party-block offset. Asking for a skill also
 * counts as practising it, so the brokerage and discount functions change the game as well as
 * compute a number.
 */
#include "ks1/starport/format.h"

#include "ks1/machine/memory_access.h"

namespace ks1::starport {

namespace {

constexpr std::uint16_t kMemberBase = 0x102;
constexpr std::uint16_t kMemberSize = 0x100;
constexpr std::uint16_t kSkillLevel = 0x29;
constexpr std::uint16_t kSkillPractice = 0x79;
constexpr std::uint16_t kSoc = 0x19;
constexpr std::uint16_t kMemberCredits = 0xFC;
constexpr std::uint16_t kAccount = 0x088;
constexpr std::uint16_t kFirstMember = 1;

// Records are 0x100 apart: the credits of member 2 lie at 0x102 + 0x200 + 0xFC = 0x3FE.
std::uint16_t member_field(std::uint32_t m, std::uint16_t field) {
    return static_cast<std::uint16_t>(kMemberBase + kMemberSize * m + field);
}

std::uint16_t credits_at(std::int32_t payer) {
    return payer == kPartyAccount ? kAccount
                                  : member_field(static_cast<std::uint32_t>(payer), kMemberCredits);
}

}  // namespace

std::uint8_t use_leader_skill(GroundGame& game, std::uint8_t s) {
    const std::uint32_t leader = state::peek_ds(game, kLeader, 1);
    const std::uint16_t practice = member_field(leader, kSkillPractice + s);
    // The counter is a single byte and goes from 255 back to 0.
    state::party_poke_byte(game, practice, (state::party_peek_byte(game, practice) + 1u) & 0xFFu);
    return static_cast<std::uint8_t>(
        state::party_peek_byte(game, member_field(leader, kSkillLevel + s)));
}

std::int32_t brokerage(GroundGame& game) {
    const std::int32_t a = use_leader_skill(game, kTrader);
    const std::int32_t b = use_leader_skill(game, kStreetwise);
    const std::int32_t c = use_leader_skill(game, kCarousing);
    const std::int32_t d = use_leader_skill(game, kLiaison);
    // Each third is rounded down by itself, so three skills of 2 add nothing although their sum is
    // 6.
    return 2 * a + b / 3 + c / 3 + d / 3;
}

std::int32_t store_discount(GroundGame& game) {
    const std::int32_t broker = brokerage(game);
    // The party block names the member whose value counts here, who need not be the leader used
    // for brokerage.
    const std::uint32_t first = state::party_peek_byte(game, kFirstMember);
    return broker +
           static_cast<std::int32_t>(state::party_peek_byte(game, member_field(first, kSoc))) / 5;
}

void set_payer_money(GroundGame& game, std::int32_t payer, std::uint32_t amount) {
    // Any other number is ignored, since it would give an offset outside the five member records.
    if (payer != kPartyAccount && (payer < 0 || payer > 4)) return;
    const std::uint16_t at = credits_at(payer);
    // Stored low word first: 100000 becomes 0x86A0 and then 1, which payer_money joins again.
    state::party_poke_word(game, at, amount & 0xFFFFu);
    state::party_poke_word(game, static_cast<std::uint16_t>(at + 2), amount >> 16);
}

std::uint32_t payer_money(const GroundGame& game, std::int32_t payer) {
    if (payer != kPartyAccount && (payer < 0 || payer > 4)) return 0;
    const std::uint16_t at = credits_at(payer);
    return state::party_peek_word(game, at) |
           (state::party_peek_word(game, static_cast<std::uint16_t>(at + 2)) << 16);
}

}  // namespace ks1::starport
