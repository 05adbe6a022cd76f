// The space observer of a lockstep run: the recorded clock reads and seed, the recorded
// keyboard and mouse interrupts delivered at their event counts, and the S samples.

#include <array>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "app/lockstep/run.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"

namespace app::lockstep {

namespace {

using engine::Bytes;
using schema::Value;

// The six counters and the minimap-return count of the space stage, in the order of the
// base counts.
std::array<std::uint32_t, 7> space_counts(const ks1::SpaceGame& game) {
    // event() compares the first six values with a recorded event's `at` by index and reads the
    // seventh as the minimap-return count, so a change of order here would misplace the
    // deliveries.
    return {game.clock_reads,  game.random_draws, game.scroll_steps, game.mouse_ticks,
            game.view_updates, game.page_copies,  game.view_moves};
}

// Prints only the first `n` values, so the seven totals can be shown as the six a recorded event
// holds: 3, 0, 2 with `n` 3 gives "[3, 0, 2]". `n` must not exceed the size of `values`.
template <typename Range>
std::string list_text(const Range& values, std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += fmt::format("{}{}", i == 0 ? "" : ", ", values[i]);
    return out + "]";
}

// The position is the code passed to event(). The names only feed the trace, but positions 8, 9
// and 10 must agree with the phase codes checked there.
constexpr std::array<const char*, 11> kEventNames = {
    "Read", "Rand", "Minimap",     "MinimapReturn", "Cursor",    "View",
    "Copy", "Spin", "WaitKeyTest", "GunKeyTest",    "AimKeyTest"};

// A 1990 text whose bytes become the characters of the same codes.
std::string latin1(const std::optional<Bytes>& bytes) {
    std::string out;
    if (!bytes) return out;
    for (const std::uint8_t b : *bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            // Codes from 0x80 up need two UTF-8 bytes, the top two bits in the first and the low
            // six in the second: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// Records the current script step in the space stage, at recorded event `e`.
void capture_s(RunState& st, ks1::SpaceGame& game, const SEvent& e) {
    // `emitted` counts the records made so far and is also the index of the next step, so a sample
    // is only accepted for exactly that step.
    if (e.step != st.emitted)
        fail(st, fmt::format("align: S sample for step {} while the native is at step {}", e.step,
                             st.emitted));
    // With no step left, the run ends here as complete, before `steps` is indexed past its end.
    if (st.emitted >= st.in.steps.size())
        finish_run(st, "complete", std::nullopt, "end of script", 0);
    const ScriptStep step = st.in.steps[st.emitted];
    std::vector<PokeByte> pokes;
    // The first entry for this step supplies the bytes; with no entry `pokes` stays empty.
    for (const Poke& poke : st.in.pokes) {
        if (poke.step == st.emitted) {
            pokes = poke.bytes;
            break;
        }
    }
    // Pokes go into the live game before the record is built, so the record already shows the
    // poked values.
    for (const PokeByte& poke : pokes) {
        auto target = symbolic::parse_byte_target(st.table, poke.target);
        if (!target) fail(st, target.error());
        const std::uint64_t at = target->address;
        if (target->part == "s" && at < game.image.size()) {
            game.image[at] = poke.value;
        } else if (target->part == "party") {
            // A party address past the end is skipped, while an `s` address past the image falls
            // through to the failure below.
            if (at < game.party.size()) game.party[at] = poke.value;
        } else if (target->part == "rng.S" && at <= 3) {
            // The seed lives in the image as a dword, so one byte of it (0 to 3) is replaced by
            // reading, changing and writing back the whole.
            std::uint32_t seed = ks1::state::space_peek_dword(game, ks1::state::kSpaceSeed);
            set_byte(seed, at, poke.value);
            ks1::state::space_poke_dword(game, ks1::state::kSpaceSeed, seed);
        } else {
            fail(st, "unmodeled poke " + poke.target);
        }
    }
    // The event's own tick wins; without one the step's due tick is used, so a step due at 40 is
    // recorded at 40.
    const std::uint32_t tick = e.tick.value_or(step.due);
    Value rng{{"STARTUP", nullptr},
              {"CG", nullptr},
              {"T", nullptr},
              {"S", ks1::state::space_peek_dword(game, ks1::state::kSpaceSeed)}};
    Value record = step_record("S", std::move(rng), tick);
    record_common(record, "party", encode_party_record(st, game.party));
    // The schema decodes the plain fields from the image; the names and the ships are added by
    // hand below.
    Value block = schema::decode_struct(st.in.schema->at("properties").at("s"), game.image);
    Value systems = Value::array();
    // Entries are 4 bytes apart: eight of them from 0x481 end at 0x4A1, where the world names
    // begin.
    for (std::uint16_t i = 0; i < 8; ++i)
        systems.push_back(latin1(ks1::state::space_far_string(game, 0x481 + 4 * i)));
    block["system_names"] = std::move(systems);
    Value worlds = Value::array();
    for (std::uint16_t i = 0; i < 28; ++i)
        worlds.push_back(latin1(ks1::state::space_far_string(game, 0x4A1 + 4 * i)));
    block["world_names"] = std::move(worlds);
    Value ships = Value::array();
    for (std::uint16_t i = 0; i < 18; ++i) {
        Value ship = Value::object();
        const char* fields[] = {"x", "y", "active", "dstx", "dsty"};
        for (std::uint16_t k = 0; k < 5; ++k) {
            // A ship takes 10 bytes, five words in the order of `fields`: `dstx` of ship 2 is at
            // 0x3AB0 + 20 + 6 = 0x3ACA. The cast keeps the sign, so 0xFFFF is recorded as -1.
            ship[fields[k]] = static_cast<std::int16_t>(ks1::state::space_peek_word(
                game, static_cast<std::uint16_t>(0x3AB0 + 10 * i + 2 * k)));
        }
        ships.push_back(std::move(ship));
    }
    block["ships"] = std::move(ships);
    record_common(record, "s", std::move(block));
    trace_record(st, step, std::move(record), pokes);
    // The same test again, now that the record is out: the last step ends the run at once instead
    // of waiting for another event.
    if (st.emitted == st.in.steps.size())
        finish_run(st, "complete", std::nullopt, "end of script", 0);
}

// The space observer: the recorded clock reads and seed, the recorded keyboard and mouse
// interrupts delivered at their event counts, and the S samples.
class Observer final : public ks1::SpaceObserver {
public:
    explicit Observer(Shared shared) : shared_(std::move(shared)) {}

    // Hands out the recorded readings in order and fails once they run out. The value is also kept
    // in `last_s_clock`, to which the ground clock is moved on the return from space.
    std::optional<std::uint32_t> clock_reading(ks1::SpaceGame&) override {
        auto st = shared_->borrow();
        if (st->next_s_read >= st->in.s_reads.size())
            fail(*st, "align: measured S clock reads exhausted");
        const auto [value, count] = st->in.s_reads[st->next_s_read];
        // Each entry is a value and how many reads in a row return it: (500, 3) answers three
        // calls with 500, then the next entry takes over.
        if (++st->s_read_used >= count) {
            ++st->next_s_read;
            st->s_read_used = 0;
        }
        st->last_s_clock = value;
        return value;
    }

    std::optional<std::uint32_t> seed(ks1::SpaceGame&) override {
        auto st = shared_->borrow();
        return take_seed(*st, "S");
    }

    void finished(ks1::SpaceGame& game, std::string_view how) override {
        auto st = shared_->borrow();
        finish_run(*st, "stopped", st->emitted,
                   fmt::format("{} at S clock {}", how, game.last_clock), 0);
    }

    // Called at each observed point of the space stage. It brings the totals up to date, then
    // delivers the recorded events whose position has been reached, and fails if the game has run
    // past one.
    void event(ks1::SpaceGame& game, std::uint8_t code) override {
        auto st = shared_->borrow();
        const auto counts = space_counts(game);
        // Positions run on over several space stages: with a base of 120 clock reads, the fifth
        // read of this stage stands at 125.
        for (std::size_t i = 0; i < 7; ++i) st->totals[i] = st->base_counts[i] + counts[i];
        const auto& c = st->totals;
        const std::uint32_t minimap = c[6];
        const char* kind = code < kEventNames.size() ? kEventNames[code] : "?";
        const SEvent* front = st->next_s_event < st->in.s_events.size()
                                  ? &st->in.s_events[st->next_s_event]
                                  : nullptr;
        if (st->trace_s) {
            const std::string next = front ? fmt::format("Some((\"{}\", {}, {}))", front->k,
                                                         front->step, list_text(front->at, 6))
                                           : std::string("None");
            std::fprintf(stderr, "S %s at %s next %s\n", kind, list_text(c, 6).c_str(),
                         next.c_str());
        }
        // The threshold is compared with the total of clock reads, so the detailed trace starts at
        // that read.
        if (st->trace_s_from && *st->trace_s_from <= c[0]) {
            namespace ss = ks1::state;
            std::fprintf(stderr,
                         "S %s at %s last_ticks %u key %u snap %x dl7 %u dl9 %u fuel %u charge %d "
                         "%d\n",
                         kind, list_text(c, 6).c_str(), game.last_clock,
                         ss::space_peek_byte(game, ss::kSpaceKeyByte),
                         ss::space_peek_dword(game, 0x188), ss::space_peek_dword(game, 0x347A),
                         ss::space_peek_dword(game, 0x3482),
                         game.party.size() > 252 ? game.party[252] : 0,
                         static_cast<std::int16_t>(ss::space_peek_word(game, 0x1BF)),
                         static_cast<std::int16_t>(ss::space_peek_word(game, 0x1C1)));
        }
        // Several events can share one position, so the loop delivers them in recorded order until
        // one is still ahead.
        while (st->next_s_event < st->in.s_events.size()) {
            const SEvent e = st->in.s_events[st->next_s_event];
            bool below = false;
            bool equal = true;
            for (std::size_t i = 0; i < 6; ++i) {
                // One counter still short is enough to wait, even if another has gone past. For a
                // recorded [5, 2, 0, 0, 1, 0], native [5, 2, 0, 0, 0, 0] waits, while [6, 2, 0, 0,
                // 1, 0] is a mismatch.
                below = below || c[i] < e.at[i];
                equal = equal && c[i] == e.at[i];
            }
            if (below || (e.minimap_returns && minimap < *e.minimap_returns)) break;
            const bool matches = equal && (!e.minimap_returns || *e.minimap_returns == minimap);
            // Several points can have the same counts, so a phase names the one wanted. At another
            // point the event stays queued; `wanted` is an index into `kEventNames`.
            if (matches && e.phase) {
                std::uint8_t wanted = 0;
                if (*e.phase == "gun_key_test")
                    wanted = 9;
                else if (*e.phase == "aim_key_test")
                    wanted = 10;
                else if (*e.phase == "wait_key_test")
                    wanted = 8;
                else
                    fail(*st, "invalid S transport phase " + *e.phase);
                if (code != wanted) break;
            }
            ++st->next_s_event;
            if (!matches) {
                fail(*st, fmt::format("align: S event {} at {} minimap_returns {}, native at {} "
                                      "minimap_returns {} (step {})",
                                      e.k, list_text(e.at, 6), optional_text(e.minimap_returns),
                                      list_text(c, 6), minimap, st->emitted));
            }
            if (e.k == "i") {
                if (st->keys.empty()) fail(*st, "align: measured INT 9 without a queued scan");
                const std::uint8_t scan = st->keys.front().scan;
                st->keys.pop_front();
                namespace ss = ks1::state;
                ss::space_poke_byte(game, ss::kLastScan, scan);
                // Scan 29 changes only the last-scan byte. Codes up to 0x80 become the key byte; a
                // higher one clears it only if its low seven bits exceed 70, so a release turns 72
                // into 0 but leaves 30.
                if (scan != 29) {
                    if (scan <= 0x80)
                        ss::space_poke_byte(game, ss::kSpaceKeyByte, scan);
                    else if ((ss::space_peek_byte(game, ss::kSpaceKeyByte) & 0x7F) > 70)
                        ss::space_poke_byte(game, ss::kSpaceKeyByte, 0);
                }
            } else if (e.k == "m") {
                if (st->clicks.empty())
                    fail(*st, "align: measured INT 33h callback without a queued click");
                const Click click = st->clicks.front();
                st->clicks.pop_front();
                // Four 16-bit fields in one value, mask lowest: mask 4, buttons 0, column 10, row
                // 3 give 0x0003000A00000004. Each is widened first, since a shift by 32 or 48
                // would not fit a 32-bit type.
                ks1::state::space_set_mouse(
                    game, std::uint64_t{click.mask} | std::uint64_t{click.buttons} << 16 |
                              std::uint64_t{click.col} << 32 | std::uint64_t{click.row} << 48);
            } else if (e.k == "s") {
                capture_s(*st, game, e);
            } else {
                fail(*st, "invalid S transport event " + e.k);
            }
        }
    }

private:
    Shared shared_;
};

}  // namespace

// `base_counts` must be set before the stage's first event, because event() adds it to the game's
// counts.
std::shared_ptr<ks1::SpaceObserver> space_observer(Shared shared) {
    return std::make_shared<Observer>(std::move(shared));
}

}  // namespace app::lockstep
