#include "ks1/ground/rules/adapters.h"

#include "ks1/ground/state/state.h"
#include "ks1/ground/state/state_memory.h"

namespace ks1::adapters {

namespace {
constexpr std::uint16_t kNpcRecords = 0x63F4;  // NPC n's 46-byte record at 0x63F4 + 46n
constexpr std::uint16_t kNpcRecordBytes = 46;
constexpr std::uint16_t kNpcHits = 10;  // byte 10 of the record: its hits
}  // namespace

// Until the rules adapters land no NPC has a compendium entry: every profile is derived from
// the record, with its hits.
RulesProfile npc_profile(const GroundGame& game, std::uint8_t n,
                         const compendium::Compendium& /*compendium*/) {
    const auto at = static_cast<std::uint16_t>(kNpcRecords + kNpcRecordBytes * n + kNpcHits);
    return RulesProfile{source::Derived{}, static_cast<std::int32_t>(state::peek_ds(game, at, 1))};
}

}  // namespace ks1::adapters
