#include "ks1/ground/state/state_observe.h"

#include <algorithm>

#include "ks1/ground/seen.h"
#include "ks1/ground/state/state_memory.h"

namespace ks1::state {
namespace {

constexpr std::uint16_t kMapPointer = 0x00BC;   // far pointer to the level's map
constexpr std::uint16_t kRowCells = 0x5C3A;     // byte: the map's width in sectors
constexpr std::uint16_t kMapRows = 0x6D2B;      // i16: the map's rows
constexpr std::uint16_t kFirstCoord = 0x6B6C;   // u16: half cells
constexpr std::uint16_t kSecondCoord = 0x63F5;  // u16: half cells
constexpr std::uint16_t kPlace = 0x5E1F;        // u16
constexpr std::uint16_t kLevel = 0x00E8;        // byte

std::uint16_t ds_word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint16_t>(peek_ds(game, at, 2));
}

}  // namespace

prompts::GroundSummary ground_summary(const GroundGame& game) {
    prompts::GroundSummary s;
    const auto rows = static_cast<std::int16_t>(ds_word(game, kMapRows));
    s.rows = rows > 0 ? static_cast<std::uint16_t>(rows) : 0;
    s.row_size = static_cast<std::uint16_t>(peek_ds(game, kRowCells, 1) * 12);
    const std::size_t n =
        std::min<std::size_t>(std::size_t{s.row_size} * s.rows * 3, kSummaryMapLimit);
    const std::uint16_t offset = ds_word(game, kMapPointer);
    const std::uint16_t segment = ds_word(game, kMapPointer + 2);
    s.map.assign(n, 0);
    if (const std::optional<ByteView> bytes = plain_segment(game.memory, segment)) {
        for (std::size_t i = 0; i < n && offset + i < bytes->size(); ++i)
            s.map[i] = (*bytes)[offset + i];
    } else {
        for (std::size_t i = 0; i < n; ++i)
            s.map[i] = static_cast<std::uint8_t>(
                peek(game, segment, static_cast<std::uint16_t>(offset + i), 1));
    }
    s.seen_cells = seen::lookup_current(game);
    s.first = static_cast<std::uint16_t>(ds_word(game, kFirstCoord) >> 1);
    s.second = static_cast<std::uint16_t>(ds_word(game, kSecondCoord) >> 1);
    s.place = ds_word(game, kPlace);
    s.level = static_cast<std::uint8_t>(peek_ds(game, kLevel, 1));
    return s;
}

void offer_observation(GroundGame& game) {
    if (!game.host->observes_state()) return;
    prompts::StateProbe probe;
    probe.hash = prompts::ground_hash(game);
    probe.ground = ground_summary(game);
    probe.seen_cells = probe.ground->seen_cells;
    if (game.scenario) probe.scenario = game.scenario->probe();
    probe.flag = game.combat && game.combat->encounter ? 1 : 0;
    game.host->notify(engine::AnyRef(probe));
}

}  // namespace ks1::state
