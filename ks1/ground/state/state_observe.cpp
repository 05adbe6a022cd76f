#include "ks1/ground/state/state_observe.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "ks1/ground/seen.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::state {
namespace {

constexpr std::uint16_t kRowCells = 0x5C3A;  // byte: the map's width in sectors
constexpr std::uint16_t kPlace = 0x5E1F;     // u16

std::uint16_t ds_word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint16_t>(peek_ds(game, at, 2));
}

// The one-byte fields the state hash reads besides the save image.
std::array<std::uint8_t, 11> hashed_flags(const GroundGame& game) {
    return {game.landed,
            game.drive,
            game.key_toggle,
            game.in_key_wait,
            game.resume_phase,
            game.mouse_seen,
            game.announce_pending,
            game.announce_unit,
            game.scenario != nullptr,
            game.launch_requested,
            static_cast<std::uint8_t>(game.mode)};
}

// Everything the state hash and the summary are made from, kept from the last probe built: an
// idle window polls many times a tick, and a poll over an unchanged game hashes nothing again.
// Compared by value, so one per thread serves whichever game is observed.
struct ObservedInputs {
    bool valid = false;
    Ds ds{};
    Segments segments;
    std::uint32_t bios_ticks = 0;
    std::uint32_t rng = 0;
    std::uint32_t counter = 0;
    std::uint32_t now = 0;
    engine::pal::Registers palette{};
    engine::pal::Dac dac{};
    LoopState loop;
    std::optional<squad::CombatState> combat;
    std::optional<Bytes> pending_start;
    std::optional<std::uint16_t> fixed_seed;
    std::array<std::uint16_t, 4> mouse_event{};
    std::uint16_t last_key = 0;
    std::array<std::uint8_t, 11> flags{};
    // What they gave.
    std::string hash;
    prompts::GroundSummary summary;
};

bool same_inputs(const ObservedInputs& k, const GroundGame& g, std::uint32_t counter,
                 std::uint32_t now) {
    // The cheap fields first: most polls that differ differ in the clock.
    return k.valid && k.counter == counter && k.now == now && k.bios_ticks == g.memory.bios_ticks &&
           k.rng == g.rng_state && k.last_key == g.last_key && k.flags == hashed_flags(g) &&
           k.mouse_event == g.mouse_event && k.fixed_seed == g.fixed_seed && k.loop == g.loop &&
           k.palette == g.screen.palette && k.dac == g.dac && k.ds == g.memory.ds &&
           k.segments == g.memory.segments && k.pending_start == g.pending_start &&
           k.combat == g.combat;
}

// The kept inputs, brought up to the game's state: the hash and summary built again only when
// something they are made from changed.
const ObservedInputs& observed_inputs(const GroundGame& game) {
    thread_local ObservedInputs kept;
    const std::uint32_t counter = game.clock->counter();
    const std::uint32_t now = game.clock->now();
    if (same_inputs(kept, game, counter, now)) return kept;
    kept.hash = prompts::ground_hash(game);
    kept.summary = ground_summary(game);
    kept.ds = game.memory.ds;
    kept.segments = game.memory.segments;
    kept.bios_ticks = game.memory.bios_ticks;
    kept.rng = game.rng_state;
    kept.counter = counter;
    kept.now = now;
    kept.palette = game.screen.palette;
    kept.dac = game.dac;
    kept.loop = game.loop;
    kept.combat = game.combat;
    kept.pending_start = game.pending_start;
    kept.fixed_seed = game.fixed_seed;
    kept.mouse_event = game.mouse_event;
    kept.last_key = game.last_key;
    kept.flags = hashed_flags(game);
    // A real clock may have moved on while the hash was taken: then what was hashed is not
    // known to be what is kept.
    kept.valid = game.clock->counter() == counter && game.clock->now() == now;
    return kept;
}

}  // namespace

prompts::GroundSummary ground_summary(const GroundGame& game) {
    prompts::GroundSummary s;
    const auto rows = static_cast<std::int16_t>(ds_word(game, dseg::kMapColumns));
    s.rows = rows > 0 ? static_cast<std::uint16_t>(rows) : 0;
    s.row_size = static_cast<std::uint16_t>(peek_ds(game, kRowCells, 1) * 12);
    const std::size_t n =
        std::min<std::size_t>(std::size_t{s.row_size} * s.rows * 3, kSummaryMapLimit);
    const std::uint16_t offset = ds_word(game, dseg::kMapPointer);
    const std::uint16_t segment = ds_word(game, dseg::kMapPointer + 2);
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
    s.first = static_cast<std::uint16_t>(ds_word(game, dseg::kPartyRow) >> 1);
    s.second = static_cast<std::uint16_t>(ds_word(game, dseg::kPartyCol) >> 1);
    s.place = ds_word(game, kPlace);
    s.level = static_cast<std::uint8_t>(peek_ds(game, dseg::kLevel, 1));
    return s;
}

void offer_observation(GroundGame& game) {
    if (!game.host->observes_state()) return;
    prompts::StateProbe probe;
    const ObservedInputs& kept = observed_inputs(game);
    probe.hash = kept.hash;
    probe.ground = kept.summary;
    probe.seen_cells = probe.ground->seen_cells;
    if (game.scenario) probe.scenario = game.scenario->probe();
    probe.flag = game.combat && game.combat->encounter ? 1 : 0;
    game.host->notify(engine::AnyRef(probe));
}

}  // namespace ks1::state
