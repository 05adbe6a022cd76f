/*
 * Builds ground games from an in-memory copy of the road folder, sets up the situation a test
 * wants, and turns them into save bytes or reads saves back. The builders stack: road_boot boots a
 * party block, road_game runs the ground's start on it, road_save_game places the NPC, and
 * ground_save_bytes encodes the result. road_new_party makes another party block for road_boot by
 * playing a scripted character generation. A failed boot, start or generation throws
 * std::logic_error, while the two functions that read a save report failure in their return value.
 */
#include "tests/kit/road_save.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/clock.h"
#include "engine/io/input.h"
#include "ks1/build_info.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/pool.h"
#include "ks1/ground/boot.h"
#include "ks1/ground/combat/npc_fields.h"
#include "ks1/ground/landing.h"
#include "ks1/ground/party.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "tests/kit/exe.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/pictures.h"
#include "tests/kit/road_folder.h"

namespace kit {

namespace {

namespace npc = ks1::npc_turn::fields;

constexpr std::uint8_t kNpc = 1;         // the road world's first NPC (the talker is neutral)
constexpr std::uint8_t kGoneLevel = 20;  // the level byte of an NPC no longer in the world
constexpr std::uint8_t kWeapon = 1;      // any item: non-zero arms the NPC
constexpr std::uint8_t kRounds = 20;
constexpr std::uint8_t kPartyMembers = 0x1F;  // party-block byte 0: bit m, member m is in the party

constexpr std::uint8_t kPlayWithParty = 3;  // the chargen main menu's outcome: play

void mark_cell(ks1::GroundGame& game, std::uint8_t occupant) {
    mark_npc_cell(game, kNpc, occupant);
}

}  // namespace

// The NPC's previous cell is not freed here, so a caller moving an NPC that already stands on the
// map frees that cell first, as road_save_game does.
void stand_hostile(ks1::GroundGame& game, std::uint8_t n, std::uint8_t row, std::uint8_t col,
                   std::uint8_t weapon, std::uint8_t rounds) {
    // The row and column fields hold twice the cell number: cell (21, 8) is stored as (42, 16).
    const std::uint32_t r = 2u * row, c = 2u * col;
    npc::put(game, n, npc::kLevel, ks1::state::peek_ds(game, npc::kCurrentLevel, 1));
    npc::put(game, n, npc::kHomeRow, r, 2);
    npc::put(game, n, npc::kHomeCol, c, 2);
    npc::put(game, n, npc::kRow, r, 2);
    npc::put(game, n, npc::kCol, c, 2);
    npc::put(game, n, npc::kAttitude, 0);
    npc::put(game, n, npc::kWeapon, weapon);
    npc::put(game, n, npc::kAmmo, rounds);
    mark_npc_cell(game, n, n);
}

// The cell comes from the row and column now in the NPC's record, so a move takes two calls: one
// with 0 before the record changes, one with the occupant after it.
void mark_npc_cell(ks1::GroundGame& game, std::uint8_t n, std::uint8_t occupant) {
    ks1::walk::WalkCall call = ks1::walk::top_level(game);
    ks1::walk::call_routine_wide(
        call, "set_cell_flags",
        {npc::get(game, n, npc::kRow, 2), npc::get(game, n, npc::kCol, 2), occupant});
}

ks1::GroundGame road_boot(const Bytes& party) {
    const GameFolderFiles files = road_folder_files();
    auto folder = std::make_unique<FakeFiles>();
    for (const auto& [name, bytes] : files) folder->put(name, bytes);
    std::optional<ks1::GroundGame> game =
        ks1::state::boot(files.at("T.DAT"), party, std::make_unique<FakeHost>(),
                         std::make_unique<engine::VirtualClock>(0), std::move(folder));
    if (!game) throw std::logic_error("kit: the road folder's world does not boot");
    // As the window starts a new game: the drawn pointer, the seed and the party block.
    game->mouse = true;
    ks1::landing::seed_from_host(*game);
    return std::move(*game);
}

ks1::GroundGame road_game() {
    ks1::GroundGame game = road_boot(road_folder_files().at("DEFAULT.SAV"));
    if (!ks1::boot::game_init(game))
        throw std::logic_error("kit: the road folder's world does not start");
    return game;
}

Bytes road_new_party(std::uint16_t seed) {
    auto host = std::make_unique<KeyNamesHost>(road_chargen_keys());
    // The host moves into the session below; this pointer is kept to read asked_past_the_list
    // afterwards, and relies on the session keeping the host alive until then.
    const KeyNamesHost* keys = host.get();
    auto files = std::make_unique<FakeFiles>();
    // A new disk starts from the folder's default characters.
    files->put("DCHARS.DAT", road_folder_files().at("DCHARS.DAT"));
    engine::ly::Drawings glyphs;
    for (const auto& g : FontPlan{}.glyphs) glyphs.push_back(glyph_drawing(g));
    auto cg =
        ks1::cg::run_session(build_mz(road_cg_dat().exe()), std::move(glyphs), {}, std::move(host),
                             std::make_unique<engine::VirtualClock>(100), std::move(files));
    if (!cg) throw std::logic_error("kit: the road folder's CG.DAT does not start");
    // Seeding comes before generate_party, so that the rolls made there depend on `seed`.
    ks1::cg::seed_rng(*cg, seed);
    const ks1::pool::PartyOutcome out = ks1::pool::generate_party(*cg);
    // Checked before the outcome, so that a key list that is too short is reported as such and not
    // as a missing party.
    if (keys->asked_past_the_list)
        throw std::logic_error("kit: the chargen asked past its key list");
    if (out.outcome != kPlayWithParty)
        throw std::logic_error("kit: the road's chargen keys made no party");
    // The generated party as the program hands it over: a presence byte, then the record.
    Bytes slots(out.party.size() * ks1::party::kGeneratedSlotBytes, 0);
    // Slots keep their member's index: an absent member leaves its slot all zero, and later ones
    // do not move up. Member 2's presence byte is at 2 * kGeneratedSlotBytes and its record starts
    // one byte later, so a record may be at most kGeneratedSlotBytes - 1 bytes long.
    for (std::size_t k = 0; k < out.party.size(); ++k) {
        if (!out.party[k]) continue;
        const std::size_t at = k * ks1::party::kGeneratedSlotBytes;
        slots[at] = 1;
        std::copy(out.party[k]->begin(), out.party[k]->end(), slots.begin() + 1 + at);
    }
    std::optional<Bytes> block = ks1::party::build_party_block(ks1::party::empty_party_block(),
                                                               slots, cg->image.ds(), cg->random);
    if (!block) throw std::logic_error("kit: no start block from the generated party");
    return std::move(*block);
}

ks1::GroundGame road_save_game(bool hostile) {
    ks1::GroundGame game = road_game();
    // The five members in the party, as a party from the character generation has them.
    ks1::state::party_poke_byte(game, 0, kPartyMembers);
    // Done while the record still holds the NPC's starting place; stand_hostile overwrites it, and
    // the old cell would then stay marked.
    mark_cell(game, 0);
    if (hostile) {
        stand_hostile(game, kNpc, kRoadHostileRow, kRoadHostileCol, kWeapon, kRounds);
    } else {
        npc::put(game, kNpc, npc::kLevel, kGoneLevel);
    }
    return game;
}

Bytes ground_save_bytes(const ks1::GroundGame& game) {
    return ks1::save::encode(ks1::save::capture(game, ks1::kSavedOnGround, ks1::kBuildId));
}

Bytes road_save(bool hostile) {
    return ground_save_bytes(road_save_game(hostile));
}

// The file is looked for before the first sleep, so one that exists is read at once even with a
// zero wait. A file left from an earlier save counts too, so the caller needs a path that is still
// free.
std::optional<ks1::SaveState> read_quick_save(const std::filesystem::path& file,
                                              std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After a timeout the stream is not open and yields no bytes, so that case also ends as a
    // failed decode.
    std::ifstream in(file, std::ios::binary);
    auto save = ks1::save::decode(engine::Bytes{std::istreambuf_iterator<char>(in), {}});
    if (!save) return std::nullopt;
    return std::move(*save);
}

// The pointer's offset word is at 0x6D65 and its segment word at 0x6D67, so save.ds must reach at
// least 0x6D69 bytes. The result has room for n up to 4.
std::uint32_t saved_party_value(const ks1::SaveState& save, std::size_t at, std::size_t n) {
    const auto word = [&](std::size_t i) {
        return std::uint32_t(save.ds[i] | save.ds[i + 1] << 8);
    };
    const auto block = save.segments.find(static_cast<std::uint16_t>(word(0x6D67)));
    if (block == save.segments.end() || block->second.size() < word(0x6D65) + at + n) return 0;
    std::uint32_t v = 0;
    // Runs from the last byte down, so the first byte ends lowest: bytes 34 12 give 0x12, then
    // 0x1234.
    for (std::size_t i = n; i-- > 0;) v = v << 8 | block->second[word(0x6D65) + at + i];
    return v;
}

}  // namespace kit
