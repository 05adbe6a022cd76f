// The stages of a lockstep run: the hosts, the character-generation step hook, the ground
// continuation, the CG and T captures and the save round trip.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "app/lockstep/run.h"
#include "engine/core/json/write.h"
#include "engine/core/panic.h"
#include "engine/data/exepack.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/pool.h"
#include "ks1/display/menu.h"
#include "ks1/ground/continuation.h"
#include "ks1/ground/landing.h"
#include "ks1/ground/party.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/state/state.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "ks1/screens/title.h"

namespace app::lockstep {

namespace {

using engine::Bytes;
using engine::ByteView;
using engine::fail;
using schema::Value;

constexpr std::uint16_t kWorkRecord = 0x15B0;
// Inclusive, so the record has 0x15E8 - 0x15B0 + 1 = 57 bytes.
constexpr std::uint16_t kWorkRecordEnd = 0x15E8;  // the last byte of the working record
constexpr std::uint16_t kPoolCount = 0x2780;
// Fifteen slots of 256 bytes follow from here and end at 0x2740, below the count.
constexpr std::uint16_t kPool = 0x1840;

// The plain and the speaker host of the character-generation and ground stages: no decisions,
// no observations, Esc for a blocking key read.
class LockstepHost final : public engine::GameHost {
public:
    LockstepHost() = default;
    explicit LockstepHost(Shared shared) : shared_(std::move(shared)) {}

    engine::Result<engine::input::InputEvent> poll_event_checked(engine::Clock& clock) override {
        return poll_event(clock);
    }
    // This host has no dump output, so a request for one is fatal.
    void write_dump(std::string_view, ByteView, bool) override {
        engine::fatal(3, std::string(engine::kNoStepStreaming));
    }
    std::uint16_t read_key() override {
        if (queue_.empty()) return 0x1B;
        const std::uint16_t key = queue_.front();
        queue_.pop_front();
        return key;
    }
    bool key_available() override { return false; }
    // An idle poll costs one tick, so a caller that polls until some time comes does reach it.
    engine::input::InputEvent poll_event(engine::Clock& clock) override {
        if (!queue_.empty()) return engine::input::Key{read_key()};
        clock.wait_tick();
        return engine::input::Idle{};
    }
    // Without shared state the sound is dropped. Otherwise it becomes one JSON line with the size
    // and hash of its samples; `step` is the index of the next step to be recorded.
    void play_sound(std::uint32_t sound, std::uint32_t rate, Bytes samples, std::uint8_t) override {
        if (!shared_) return;
        auto st = shared_->borrow();
        const Value line{{"step", st->emitted},
                         {"sound", sound & 0xFFFF},
                         {"hz", rate},
                         {"samples", samples.size()},
                         {"sha256", sha256_hex(samples)}};
        st->speaker << engine::json::compact(line) << '\n';
        // Flushing after each line makes a write error show in the stream state now, while the run
        // can still stop at this sound.
        st->speaker.flush();
        if (!st->speaker) {
            std::fprintf(stderr, "--speaker: write failed\n");
            close_outputs(*st);
            throw RunEnd{3};
        }
    }

private:
    std::deque<std::uint16_t> queue_;  // the run never adds to it
    Shared shared_;                    // the speaker form only
};

// Writes a CG step's poke bytes into their live owners.
void poke_cg(RunState& st, ks1::CgContext& cg, std::span<const PokeByte> pokes) {
    for (const PokeByte& poke : pokes) {
        auto target = symbolic::parse_byte_target(st.table, poke.target);
        if (!target) fail(st, target.error());
        const std::uint64_t at = target->address;
        if (target->part == "cg") {
            // The live working record is `cg.record`, not the image: capture_cg lays it over its
            // copy of the data segment, which would hide a write to the image. Address 0x15B3 goes
            // to `record[3]`.
            if (at >= kWorkRecord && at <= kWorkRecordEnd) {
                cg.record[at - kWorkRecord] = poke.value;
            } else if (at == kPoolCount) {
                cg.image.ds()[kPoolCount] = poke.value;
            } else {
                // Other `cg` addresses stop the run instead of being written to the image.
                fail(st, "CG symbolic write has no live owner: " + poke.target);
            }
        } else if (target->part == "rng.CG" && at <= 3) {
            set_byte(cg.random.seed, at, poke.value);
        } else if (target->part == "party") {
            // Later CG records show this change, and chargen() builds a generated party on the
            // changed block.
            if (at < st.in.base_party.size()) st.in.base_party[at] = poke.value;
        } else if (target->part == "rng.T" && at <= 3) {
            // The T seed may not exist yet. It then starts from 0, and once stored it appears in
            // the CG records and is handed to ground().
            std::uint32_t seed = st.t_seed.value_or(0);
            set_byte(seed, at, poke.value);
            st.t_seed = seed;
        } else {
            fail(st, "unmodeled poke " + poke.target);
        }
    }
}

// Records every script step due now in character generation.
void capture_cg(RunState& st, ks1::CgContext& cg) {
    // Several steps can be due at the same count, and each gets its own record. A step's pokes are
    // applied before its record is built, so the record shows them.
    while (auto due = step_until(st, cg.clock->counter())) {
        poke_cg(st, cg, due->pokes);
        Value record = step_record(
            "CG", rng_value(true, cg.random.seed, st.t_seed.has_value(), st.t_seed.value_or(0)),
            cg.clock->now());
        record_common(record, "party", encode_party_record(st, st.in.base_party));
        // Works on a copy of the data segment with the live working record laid over it, so the
        // schema sees both together and the game's image stays as it was.
        Bytes ds(cg.image.ds().begin(), cg.image.ds().end());
        std::copy(cg.record.begin(), cg.record.end(), ds.begin() + kWorkRecord);
        Value block = schema::decode_struct(st.in.schema->at("properties").at("cg"), ds);
        // `raw` is taken out and added again after `pool`, which leaves it the last key set.
        Value raw = std::move(block["raw"]);
        block.erase("raw");
        Value pool = Value::array();
        // Each slot becomes one hex string, used or not; slot 14 starts at 0x1840 + 0xE00 =
        // 0x2640.
        for (std::size_t i = 0; i < 15; ++i) {
            std::string hex;
            push_hex_bytes(ByteView(ds).subspan(kPool + 256 * i, 256), hex);
            pool.push_back(std::move(hex));
        }
        block["pool"] = std::move(pool);
        block["raw"] = std::move(raw);
        record_common(record, "cg", std::move(block));
        trace_record(st, due->step, std::move(record), due->pokes);
    }
    // Emptied on each call, even if no step was due, so these lists do not grow through the whole
    // run.
    cg.random.draws.clear();
    cg.texts.clear();
}

// The step hook of character generation: keys come from the run's key queue, the clock moves
// only here, and every due step is recorded on the way.
class CgHook final : public ks1::StepHook {
public:
    explicit CgHook(Shared shared) : shared_(std::move(shared)) {}

    // Holds the read until its recorded tick, if there is one, then returns the first key press in
    // the queue. With an empty queue it lets time pass, as capture_cg is what brings the keys of
    // further steps in.
    std::uint16_t read_key(ks1::CgContext& cg) override {
        auto st = shared_->borrow();
        engine::Clock& clock = *cg.clock;
        std::optional<std::uint32_t> measured;
        // One entry is used up per read, so the game must make its reads in the recorded order.
        // After the last entry, reads are not held back.
        if (st->next_cg_read < st->in.cg_reads.size())
            measured = st->in.cg_reads[st->next_cg_read++].tick;
        if (st->trace)
            std::fprintf(stderr, "cg read at %u measured %s\n", clock.counter(),
                         optional_text(measured).c_str());
        // Coming late is not an error here; only the largest delay is kept.
        if (measured && clock.counter() > *measured)
            st->cg_late_max = std::max(st->cg_late_max, clock.counter() - *measured);
        capture_cg(*st, cg);
        // Moves one tick at a time with a capture after each, so a step falling due during the
        // wait is recorded at its own tick and not at the end.
        while (measured && clock.counter() < *measured) {
            clock.wait_tick();
            capture_cg(*st, cg);
        }
        for (;;) {
            while (!st->keys.empty()) {
                const KeyCode code = st->keys.front();
                st->keys.pop_front();
                // Releases are dropped; only presses reach the game.
                if (code.scan >= 0x80) continue;
                // Keys without an ASCII byte are reported above 0xFF: scan 0x48 gives 0x148, while
                // the letter a gives 0x61.
                return code.ascii != 0 ? code.ascii : static_cast<std::uint16_t>(0x100 + code.scan);
            }
            clock.wait_tick();
            capture_cg(*st, cg);
        }
    }

    // A delay that a key press cuts short: true if a press ended it, false if the time ran out.
    bool wait(ks1::CgContext& cg, std::int16_t ticks) override {
        auto st = shared_->borrow();
        engine::Clock& clock = *cg.clock;
        if (st->trace) std::fprintf(stderr, "cg delay(%d) at %u\n", ticks, clock.counter());
        // Negative delays count as 0. The sum is made in 64 bits and capped, so a count close to
        // the 32-bit limit cannot wrap to a deadline already past.
        const std::uint64_t sum = std::uint64_t{clock.counter()} + std::max<std::int16_t>(ticks, 0);
        const auto deadline = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
        for (;;) {
            capture_cg(*st, cg);
            // Tested before the keys, so a key that arrives on the last tick stays queued for the
            // next read.
            if (clock.counter() >= deadline) return false;
            const bool pressed = std::any_of(st->keys.begin(), st->keys.end(),
                                             [](const KeyCode& k) { return k.scan < 0x80; });
            // The press that ends the delay is used up with everything else queued, releases
            // included. `pressed` has to be worked out first.
            st->keys.clear();
            if (pressed) return true;
            clock.wait_tick();
        }
    }

private:
    Shared shared_;
};

// The `t` block of the live ground image.
Value t_block(const RunState& st, const ks1::GroundGame& game,
              const std::vector<std::string>& targets) {
    namespace gs = ks1::state;
    const ByteView ds = game.memory.ds;
    Value t = schema::decode_struct(st.in.schema->at("properties").at("t"), ds);
    // A far pointer is stored as two words, the offset first and the segment two bytes on.
    const auto far = [&](std::uint16_t at) {
        return gs::FarPtr{static_cast<std::uint16_t>(gs::peek(game, ks1::kDataSegment, at, 2)),
                          static_cast<std::uint16_t>(gs::peek(game, ks1::kDataSegment, at + 2, 2))};
    };
    const gs::FarPtr world = far(0x5E02);
    // A null pointer means there is no world to look into, so null is recorded instead of whatever
    // lies at 0:6.
    if (world.offset == 0 && world.segment == 0) {
        t["world_law"] = nullptr;
    } else {
        // The cast wraps the offset at 16 bits, so the read stays within the segment.
        t["world_law"] =
            gs::peek(game, world.segment, static_cast<std::uint16_t>(world.offset + 6), 1);
    }
    const std::uint32_t n =
        gs::peek(game, ks1::kDataSegment, 0x6D2B, 2) * gs::peek(game, ks1::kDataSegment, 0x5C3A, 1);
    const gs::FarPtr map = far(0x00BC);
    // The hash covers 36 bytes per unit of `n`. The limit keeps it within one 64 KiB segment: 36 *
    // 1820 = 65520 fits, 36 * 1821 = 65556 would not. A null pointer or another `n` is recorded as
    // null.
    if ((map.offset != 0 || map.segment != 0) && n >= 1 && n <= 1820) {
        t["map_sha1"] = schema::sha1_hex(gs::read_far_bytes(game, map, 0, 36 * n));
    } else {
        t["map_sha1"] = nullptr;
    }
    Value monsters = Value::array();
    // Monsters are numbered from 1 here, not from 0.
    for (unsigned i = 1; i <= 32; ++i) monsters.push_back(monster_json(ds, i));
    t["monsters"] = std::move(monsters);
    // The targets are those of the whole sidecar, not just of the current step, so each record
    // looks at the same ones.
    for (const std::string& target : targets) symbolic::capture_indirect(t, game, st.table, target);
    return t;
}

// The save round trip after the record of the save-at step.
void save_round_trip(RunState& st, ks1::GroundGame& game) {
    const std::uint64_t k = *st.save_at;
    // Refused while the continuation is still enabled, since that phase has no save point.
    if (game.continuation_enabled)
        fail(st, fmt::format("save-at {}: inside the boot phase (no save point)", k));
    const std::uint8_t where = ks1::state::peek(game, ks1::kDataSegment, 0x00E9, 1);
    const bool starport = where == 9 || where == 10;
    const Bytes bytes = ks1::save::encode(ks1::save::capture(
        game, starport ? ks1::kSavedInStarport : ks1::kSavedOnGround, "dc04ab2827cc"));
    const std::filesystem::path path =
        st.in.state_path.parent_path() / fmt::format("save-{}.kssav", k);
    if (auto written = engine::files::write_path(path, bytes); !written)
        fail(st, "save file " + path.string() + ": " + written.error().to_text());
    auto back = engine::files::read_path_limited(path, bytes.size() + 1);
    if (!back) fail(st, "save file " + path.string() + ": " + back.error().to_text());
    // The restore uses the bytes read back, so they must first be shown to equal those written.
    if (*back != bytes) fail(st, "save file read back differs");

    // Nothing of the saved state may survive into the restore.
    std::fill(game.memory.ds.begin(), game.memory.ds.end(), 0xA5);
    // Removed altogether instead of filled, so the restore has to bring the segments back itself.
    game.memory.segments.clear();
    game.memory.bios_ticks = 0xA5A5A5A5;
    game.rng_state = 0xA5A5A5A5;
    game.clock->set(0xA5A5A5A5);
    // A flag has no filler value, so it is inverted: whatever it was, it is now wrong until
    // restored.
    game.landed = !game.landed;
    game.drive = 0x00;
    game.key_toggle = 0xA5;
    std::fill(game.screen.palette.begin(), game.screen.palette.end(), 0xA5);
    std::fill(game.dac.begin(), game.dac.end(), 0xA5);

    auto decoded = ks1::save::decode(*back);
    if (!decoded) fail(st, "save decode: " + decoded.error());
    if (st.save_fault && decoded->loop_state) {
        Bytes loop = ks1::save::encode_loop_section(*decoded->loop_state);
        // With `save_fault` set, byte 2 of the loop section is switched between 0 and 1 and any
        // other value is kept, so the restored loop state differs from the saved one on purpose.
        if (loop.size() > 2) loop[2] = loop[2] == 0 ? 1 : (loop[2] == 1 ? 0 : loop[2]);
        auto flipped = ks1::save::decode_loop_section(loop);
        // The section was encoded a moment ago, so a decode error here is a program error and not
        // a failed run.
        if (!flipped) engine::panic("save fault: " + flipped.error());
        decoded->loop_state = *flipped;
    }
    ks1::save::apply(std::move(*decoded), game);
    // The tick is read after the restore, so it is the restored count. Setting `save` also keeps
    // record() from doing the round trip twice.
    st.save = Value{{"step", k},
                    {"tick", game.clock->counter()},
                    {"mode", starport ? "Starport" : "Ground"},
                    {"bytes", bytes.size()},
                    {"file", path.string()},
                    {"sha256", sha256_hex(bytes)},
                    {"fault", st.save_fault}};
}

// The ground continuation: the input poll steps the script, one key code reaches the game a
// poll, and the named points hold the ground in step with the recorded checkpoints.
class Continuation final : public ks1::GroundContinuation {
public:
    // Collects the poke targets in the order of their first use; the set only filters repeats. The
    // list then stays fixed for the run.
    explicit Continuation(Shared shared) : shared_(std::move(shared)) {
        std::set<std::string> seen;
        auto st = shared_->borrow();
        for (const Poke& poke : st->in.pokes) {
            for (const PokeByte& byte : poke.bytes) {
                if (seen.insert(byte.target).second) targets_.push_back(byte.target);
            }
        }
    }

    // One input poll. It either feeds one waiting key code and returns with no time passed, or
    // records the due steps, moves the clock one tick and tries to feed again.
    void record(ks1::GroundGame& game) override {
        auto st = shared_->borrow();
        // While codes are waiting and may be fed, the clock stands still and no further step is
        // recorded, so a step's keys reach the game before time moves on.
        if (feed(*st, game)) return;
        while (auto due = step_until(*st, game.clock->counter())) {
            for (const PokeByte& poke : due->pokes) {
                if (auto poked = symbolic::poke_byte(game, st->table, poke.target, poke.value);
                    !poked)
                    fail(*st, poked.error());
            }
            Value record =
                step_record("T", rng_value(false, 0, true, game.rng_state), game.clock->now());
            // The live party segment is used once it exists; until then the base party stands in
            // for it.
            const auto party = game.memory.segments.find(ks1::kPartySegment);
            record_common(record, "party",
                          encode_party_record(*st, party != game.memory.segments.end()
                                                       ? ByteView(party->second)
                                                       : ByteView(st->in.base_party)));
            record_common(record, "t", t_block(*st, game, targets_));
            trace_record(*st, due->step, std::move(record), due->pokes);
            // `emitted` has already moved past the step just recorded: for `save_at` 4 this holds
            // when it is 5. The save therefore follows that step's record and pokes.
            if (st->save_at && *st->save_at + 1 == st->emitted && !st->save)
                save_round_trip(*st, game);
        }
        game.clock->wait_tick();
        // The game's memory has its own tick count, which must follow each move of the clock.
        ks1::state::sync_bios_ticks(game);
        // The new tick may free a code held back before: one applied at tick 10 is refused at
        // count 10 and fed at 11.
        feed(*st, game);
    }

    // Holds the ground at a named point until its recorded tick by calling record(), so steps
    // falling due meanwhile are still recorded. A name that is not the next checkpoint passes
    // without a wait.
    void at_point(ks1::GroundGame& game, std::string_view name) override {
        std::optional<std::uint32_t> until;
        {
            // The borrow ends with this block, before the loop below, because record() borrows the
            // state itself.
            auto st = shared_->borrow();
            if (name == "launch") {
                // A launch has no checkpoint of its own; it waits for the time of the next unused
                // seed, if that seed belongs to S.
                if (st->seeds_used < st->in.seed_times.size() &&
                    st->in.seed_times[st->seeds_used].prog == "S")
                    until = st->in.seed_times[st->seeds_used].tick;
            } else if (st->next_mark < st->in.checkpoints.size() &&
                       st->in.checkpoints[st->next_mark].name == name) {
                // The mark is used up even when the ground is already at its tick. Arriving later
                // than the mark fails, since the clock cannot go back.
                const std::uint32_t b = st->in.checkpoints[st->next_mark++].tick;
                if (game.clock->counter() > b)
                    fail(*st, fmt::format("align: {} reached {} after measured {}", name,
                                          game.clock->counter(), b));
                until = b;
            }
        }
        while (until && game.clock->counter() < *until) record(game);
    }

    // Reaching one of these calls ends the run as stopped, with the call's name and tick as the
    // reason.
    void call(ks1::GroundGame& game, std::string_view name) override {
        auto st = shared_->borrow();
        const std::uint32_t counter = game.clock->counter();
        if (st->trace)
            std::fprintf(stderr, "lockstep_stop %.*s at %u\n", static_cast<int>(name.size()),
                         name.data(), counter);
        finish_run(*st, "stopped", st->emitted, fmt::format("{} at tick {}", name, counter), 0);
    }

    std::shared_ptr<ks1::SpaceObserver> space_hooks() override {
        {
            auto st = shared_->borrow();
            // Freezes the totals reached so far as the start of the coming space stage, whose own
            // counts are added to them.
            st->base_counts = st->totals;
        }
        return space_observer(shared_);
    }

    // Return from space to the ground. The ground clock catches up with the last S clock reading,
    // then the next T seed is set. Steps that fall due on the way are not recorded here but at the
    // next record().
    void bind(ks1::GroundGame& game, std::shared_ptr<ks1::SpaceObserver>) override {
        std::uint16_t seed = 0;
        std::uint32_t until = 0;
        {
            auto st = shared_->borrow();
            until = st->last_s_clock;
            seed = take_seed(*st, "T");
            if (st->trace)
                std::fprintf(stderr, "landing return: T counter %u -> %u, seed %u\n",
                             game.clock->counter(), until, seed);
        }
        while (game.clock->counter() < until) game.clock->wait_tick();
        ks1::state::sync_bios_ticks(game);
        game.fixed_seed = seed;
    }

private:
    // Feeds one queued key code when the last applied step's tick has passed.
    static bool feed(RunState& st, ks1::GroundGame& game) {
        // Codes wait until the count has passed the last applied step's tick, and at most one is
        // fed per call.
        if (st.last_due >= game.clock->counter() || st.keys.empty()) return false;
        const KeyCode code = st.keys.front();
        st.keys.pop_front();
        ks1::menu::feed_scan_code(game, code.scan);
        return true;
    }

    Shared shared_;
    std::vector<std::string> targets_;  // the sidecar's poke targets, once each
};

std::unique_ptr<engine::files::GameFiles> folder(const std::filesystem::path& root) {
    return std::make_unique<engine::files::FolderFiles>(root);
}

// The generated party as consecutive slots: a used flag and the record.
Bytes generated_slots(const ks1::pool::PartyOutcome& outcome) {
    // Slot k starts at k * `kGeneratedSlotBytes`, with the flag first and the record one byte on.
    // Unused places stay all zero, so the position of each member is kept. A record must fit in
    // the slot less its flag byte.
    Bytes out(outcome.party.size() * ks1::party::kGeneratedSlotBytes, 0);
    for (std::size_t k = 0; k < outcome.party.size(); ++k) {
        if (!outcome.party[k]) continue;
        const std::size_t at = k * ks1::party::kGeneratedSlotBytes;
        out[at] = 1;
        std::copy(outcome.party[k]->begin(), outcome.party[k]->end(),
                  out.begin() + static_cast<long>(at) + 1);
    }
    return out;
}

// Runs the stages on the real game files. load_title() must succeed before draw_starfield(), and
// chargen() leaves its clock behind for ground().
class RealStages final : public Stages {
public:
    explicit RealStages(std::filesystem::path gamefiles)
        : gamefiles_(std::move(gamefiles)), files_(gamefiles_) {}

    engine::Result<void> load_title() override {
        auto startup = exe("STARTUP.EXE");
        if (!startup) return fail(startup.error());
        auto title = drawings("TITLE.LY");
        if (!title) return fail(title.error());
        auto font = drawings("FONT.LY");
        if (!font) return fail(font.error());
        auto tit = picture("TIT.PIC");
        if (!tit) return fail(tit.error());
        auto ves = picture("VES.PIC");
        if (!ves) return fail(ves.error());
        // The drawings and pictures are moved into the title state; if its tables cannot be read
        // from the program, `title_` stays empty and the load fails.
        title_ = ks1::title::load_title(startup->exe, std::move(*title), std::move(*font),
                                        std::move(*tit), std::move(*ves));
        if (!title_) return fail("title tables");
        return {};
    }

    // Needs a loaded title, as `title_` is used without a test. The generator is made afresh, so
    // the same seed starts it the same way each time.
    void draw_starfield(std::uint16_t seed) override {
        ks1::title::TitleRandom random(seed);
        ks1::title::draw_starfield(*title_, random);
    }

    // Runs character generation from `tick` and returns the outcome with the party block it leads
    // to. The session gets the host without shared state, so its sounds are not logged.
    engine::Result<CgEnd> chargen(const Shared& shared, std::uint32_t tick) override {
        auto cg_dat = exe("CG.DAT");
        if (!cg_dat) return fail(cg_dat.error());
        auto font = drawings("FONT.LY");
        if (!font) return fail(font.error());
        auto cg_font = drawings("CG.LY");
        if (!cg_font) return fail(cg_font.error());
        auto cg = ks1::cg::run_session(
            cg_dat->exe, std::move(*font), std::move(*cg_font), std::make_unique<LockstepHost>(),
            std::make_unique<engine::VirtualClock>(tick), folder(gamefiles_));
        if (!cg) return fail("CG tables");
        cg->file_set = engine::files::overlay_new(gamefiles_);
        // The session must behave as if the folder held no UCHARS.DAT, whether or not one is
        // there.
        cg->file_set->hide("UCHARS.DAT");
        // The generator is seeded twice, and each time takes a CG seed of its own from the
        // sidecar.
        for (int i = 0; i < 2; ++i) {
            std::uint16_t seed = 0;
            {
                auto st = shared->borrow();
                seed = take_seed(*st, "CG");
            }
            ks1::cg::seed_rng(*cg, seed);
        }
        // Set before the party is generated, because from then on the keys and the clock come
        // through this hook.
        cg->step_hook = cg_step_hook(shared);
        const ks1::pool::PartyOutcome outcome = ks1::pool::generate_party(*cg);
        // The clock outlives the session, so the ground carries on from the tick reached here. The
        // session has none after this line; the code below uses only its image and generator.
        clock_ = std::move(cg->clock);
        CgEnd end{outcome.outcome, {}};
        // Outcome 2 takes the party from DEFAULT.SAV and outcome 3 builds one from the generated
        // members. With any other outcome the party stays empty.
        if (outcome.outcome == 2) {
            auto party = files_.read("DEFAULT.SAV");
            if (!party) return fail("missing DEFAULT.SAV");
            end.party = std::move(*party);
        } else if (outcome.outcome == 3) {
            Bytes base;
            {
                auto st = shared->borrow();
                // Copied under the borrow, with any party pokes made during character generation.
                base = st->in.base_party;
            }
            auto party = ks1::party::build_party_block(base, generated_slots(outcome),
                                                       cg->image.ds(), cg->random);
            if (!party) return fail("party conversion");
            end.party = std::move(*party);
        }
        return end;
    }

    // Boots the ground with the given party and stays in its main loop. The shared state is read
    // in a short borrow first, as the continuation borrows it again.
    engine::Result<void> ground(const Shared& shared, Bytes party) override {
        std::unique_ptr<engine::GameHost> host;
        std::uint32_t t_seed = 0;
        char letter = 'C';
        {
            auto st = shared->borrow();
            letter = sound_letter(st->setup);
            // The host gets the shared state only if speaker output is open; otherwise sounds are
            // dropped.
            host = lockstep_host(st->speaker.is_open() ? shared : nullptr);
            t_seed = st->t_seed.value_or(0);
        }
        auto t_dat = files_.read("T.DAT");
        if (!t_dat) return fail("missing T.DAT");
        // Without a preceding chargen() there is no clock to carry on, so a new one is made.
        if (!clock_) clock_ = std::make_unique<engine::VirtualClock>();
        auto booted = ks1::state::boot(*t_dat, std::move(party), std::move(host), std::move(clock_),
                                       folder(gamefiles_));
        if (!booted) return fail("T tables");
        ks1::GroundGame game = std::move(*booted);
        // Only the low 16 bits of the T seed are used: 0x00012345 gives 0x2345. It is set before
        // seed_from_host() is called.
        game.fixed_seed = static_cast<std::uint16_t>(t_seed & 0xFFFF);
        game.drive = static_cast<std::uint8_t>(letter);
        ks1::landing::seed_from_host(game);
        game.continuation = std::make_unique<Continuation>(shared);
        ks1::landing::main_loop(game);
        return {};
    }

private:
    engine::Result<Bytes> read(std::string_view name) {
        auto bytes = files_.read(name);
        if (!bytes) return fail("missing " + std::string(name));
        return std::move(*bytes);
    }
    // Reads and unpacks a packed program. An unpack error is prefixed with the file name, so the
    // caller can pass it on as it is.
    engine::Result<engine::exepack::Unpacked> exe(std::string_view name) {
        auto bytes = read(name);
        if (!bytes) return fail(bytes.error());
        auto unpacked = engine::exepack::unpack(*bytes);
        if (!unpacked) return fail(std::string(name) + ": " + unpacked.error().to_text());
        return std::move(*unpacked);
    }
    engine::Result<engine::ly::Drawings> drawings(std::string_view name) {
        auto bytes = read(name);
        if (!bytes) return fail(bytes.error());
        auto parsed = engine::ly::parse(*bytes);
        if (!parsed) return fail(std::string(name) + ": " + parsed.error().to_text());
        return std::move(*parsed);
    }
    engine::Result<engine::bin::Pic> picture(std::string_view name) {
        auto bytes = read(name);
        if (!bytes) return fail(bytes.error());
        auto pic = engine::bin::unpack_pic(*bytes);
        if (!pic) return fail(std::string(name) + ": " + pic.error().to_text());
        return std::move(*pic);
    }

    // Must stay declared before `files_`, which is constructed from it after the constructor's
    // argument has been moved here.
    std::filesystem::path gamefiles_;
    engine::files::FolderFiles files_;
    std::optional<ks1::TitleState> title_;
    // Carries the time from chargen() to ground(); null before the first and again after the
    // second has taken it.
    std::unique_ptr<engine::Clock> clock_;
};

}  // namespace

// The presence of shared state decides the form: null gives the host that drops sounds, otherwise
// the one that logs them.
std::unique_ptr<engine::GameHost> lockstep_host(Shared shared) {
    if (!shared) return std::make_unique<LockstepHost>();
    return std::make_unique<LockstepHost>(std::move(shared));
}

std::unique_ptr<ks1::StepHook> cg_step_hook(Shared shared) {
    return std::make_unique<CgHook>(std::move(shared));
}

std::unique_ptr<Stages> real_stages(const std::filesystem::path& gamefiles) {
    return std::make_unique<RealStages>(gamefiles);
}

}  // namespace app::lockstep
