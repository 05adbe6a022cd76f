#include "tests/kit/road_save.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/io/clock.h"
#include "ks1/build_info.h"
#include "ks1/ground/boot.h"
#include "ks1/ground/combat/npc_fields.h"
#include "ks1/ground/landing.h"
#include "ks1/ground/state/state_memory.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/save/file.h"
#include "ks1/save/state.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/road_folder.h"

namespace kit {

namespace {

namespace npc = ks1::npc_turn::fields;

constexpr std::uint8_t kNpc = 1;         // the road world's first NPC (the talker is neutral)
constexpr std::uint8_t kGoneLevel = 20;  // the level byte of an NPC no longer in the world
constexpr std::uint8_t kWeapon = 1;      // any item: non-zero arms the NPC
constexpr std::uint8_t kRounds = 20;
constexpr std::uint8_t kPartyMembers = 0x1F;  // party-block byte 0: bit m, member m is in the party

// Marks the NPC's map cell with `occupant` (0 frees it), as entering an area does.
void mark_cell(ks1::GroundGame& game, std::uint8_t occupant) {
    ks1::walk::WalkCall call = ks1::walk::top_level(game);
    ks1::walk::call_routine_wide(
        call, "set_cell_flags",
        {npc::get(game, kNpc, npc::kRow, 2), npc::get(game, kNpc, npc::kCol, 2), occupant});
}

}  // namespace

ks1::GroundGame road_game() {
    const GameFolderFiles files = road_folder_files();
    auto folder = std::make_unique<FakeFiles>();
    for (const auto& [name, bytes] : files) folder->put(name, bytes);
    std::optional<ks1::GroundGame> game =
        ks1::state::boot(files.at("T.DAT"), files.at("DEFAULT.SAV"), std::make_unique<FakeHost>(),
                         std::make_unique<engine::VirtualClock>(0), std::move(folder));
    if (game) {
        // As the window starts a new game: the drawn pointer, the seed and the party block.
        game->mouse = true;
        ks1::landing::seed_from_host(*game);
    }
    if (!game || !ks1::boot::game_init(*game))
        throw std::logic_error("kit: the road folder's world does not boot");
    return std::move(*game);
}

Bytes road_save(bool hostile) {
    ks1::GroundGame game = road_game();
    // The five members in the party, as a party from the character generation has them.
    ks1::state::party_poke_byte(game, 0, kPartyMembers);
    mark_cell(game, 0);
    if (hostile) {
        const std::uint32_t row = 2u * kRoadHostileRow, col = 2u * kRoadHostileCol;
        npc::put(game, kNpc, npc::kHomeRow, row, 2);
        npc::put(game, kNpc, npc::kHomeCol, col, 2);
        npc::put(game, kNpc, npc::kRow, row, 2);
        npc::put(game, kNpc, npc::kCol, col, 2);
        npc::put(game, kNpc, npc::kAttitude, 0);
        npc::put(game, kNpc, npc::kWeapon, kWeapon);
        npc::put(game, kNpc, npc::kAmmo, kRounds);
        mark_cell(game, kNpc);
    } else {
        npc::put(game, kNpc, npc::kLevel, kGoneLevel);
    }
    return ks1::save::encode(ks1::save::capture(game, ks1::kSavedOnGround, ks1::kBuildId));
}

}  // namespace kit
