#pragma once

// The lockstep run: plays the game headless from a key script, in step with a recording made
// with the same keys, and writes one canonical state record per script step. The run owns the
// stepping (which step is due), the recorded seeds, the step records and the summary; the
// stages reach it through the shared run state.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/lockstep/script.h"
#include "app/lockstep/symbolic.h"
#include "engine/core/result.h"

namespace engine {
class GameHost;
}
namespace ks1 {
class SpaceObserver;
class StepHook;
}  // namespace ks1

namespace app::lockstep {

// Thrown by finish_run through the stages to the run's entry, which ends the process with the
// code. Deliberately not a std::exception: nothing in the stages catches it by accident.
struct RunEnd {
    int code = 0;
};

// The run state: the inputs and everything the run counts while it goes.
struct RunState {
    LockstepState in;
    symbolic::SymbolTable table;
    std::optional<std::uint64_t> save_at;
    bool save_fault = false;
    std::deque<KeyCode> keys;
    std::deque<Click> clicks;
    std::string setup;  // ASCII typed during the start-up phases
    std::optional<schema::Value> save;
    std::optional<std::uint32_t> t_seed;
    std::uint64_t emitted = 0;
    std::uint64_t seeds_used = 0;
    std::uint64_t pokes_read_back = 0;
    std::uint32_t last_due = 0;
    std::uint32_t cg_late_max = 0;
    std::uint32_t polls = 0;
    std::size_t next_mark = 0;     // front of in.checkpoints
    std::size_t next_cg_read = 0;  // front of in.cg_reads
    // The speaker trace, made anew at its path by the start and written line by line.
    std::ofstream speaker;
    // The space stage's recorded timing: the front of in.s_reads (and how many of its count
    // are used) and of in.s_events; the last measured clock; the event counts of earlier visits
    // and with the current one, in the order Read, Rand, Minimap, Cursor, View, Copy,
    // MinimapReturn.
    std::size_t next_s_read = 0;
    std::uint32_t s_read_used = 0;
    std::size_t next_s_event = 0;
    std::uint32_t last_s_clock = 0;
    std::array<std::uint32_t, 7> base_counts{};
    std::array<std::uint32_t, 7> totals{};
    bool trace = false;                         // KS1_LOCKSTEP_TRACE, read once
    bool trace_s = false;                       // KS1_LOCKSTEP_TRACE_S
    std::optional<std::uint32_t> trace_s_from;  // KS1_LOCKSTEP_TRACE_S_FROM
};

// The run state shared by the run, the hosts, the step hook and the ground continuation: one
// borrower at a time; a second borrow is a program fault.
class SharedState {
public:
    explicit SharedState(RunState state) : state_(std::move(state)) {}

    class Borrow {
    public:
        explicit Borrow(SharedState& cell);
        ~Borrow() { cell_.borrowed_ = false; }
        Borrow(const Borrow&) = delete;
        Borrow& operator=(const Borrow&) = delete;
        RunState& operator*() const { return cell_.state_; }
        RunState* operator->() const { return &cell_.state_; }

    private:
        SharedState& cell_;
    };

    Borrow borrow() { return Borrow(*this); }
    bool borrowed() const { return borrowed_; }

private:
    RunState state_;
    bool borrowed_ = false;
};
using Shared = std::shared_ptr<SharedState>;

// A due step and the bytes its recorded poke writes.
struct DueStep {
    ScriptStep step;
    std::vector<PokeByte> pokes;
};

inline constexpr std::uint32_t kPollBudget = 2000000;
inline constexpr std::uint32_t kSetupEndDefault = 200001;

// The next script step when it is due at `tick`; ends the run when the script is used up or
// the recorded horizon is reached.
std::optional<DueStep> step_until(RunState& st, std::uint32_t tick);
// The seed of the next recorded seed entry, which must be `prog`'s at the current step.
std::uint16_t take_seed(RunState& st, std::string_view prog);
[[noreturn]] void fail(RunState& st, const std::string& message);
// Writes the summary beside the state file, prints it and throws RunEnd.
[[noreturn]] void finish_run(RunState& st, std::string status, std::optional<std::uint64_t> stop,
                             std::string reason, int code);

// The record frame: v, step, key, prog, rng, bios {tick}.
schema::Value step_record(std::string_view prog, schema::Value rng, std::uint32_t tick);
// Inserts a block just before `bios`.
void record_common(schema::Value& record, std::string_view name, schema::Value block);
schema::Value rng_value(bool cg, std::uint32_t cg_seed, bool t, std::uint32_t t_seed);
// The `party` block of a party block's bytes; panics when the bytes do not round-trip.
schema::Value encode_party_record(const RunState& st, engine::ByteView party);
// Checks the read-backs, writes the record as one line and applies the step.
void trace_record(RunState& st, const ScriptStep& step, schema::Value record,
                  std::span<const PokeByte> read_backs);
std::string sha256_hex(engine::ByteView bytes);

// "run.jsonl" gives "run.summary.json", "run" gives "run.summary.json".
std::filesystem::path summary_path(const std::filesystem::path& state);
schema::Value summary(const RunState& st, std::string_view status,
                      std::optional<std::uint64_t> stop, std::string_view reason);

// Closes the state log and renames the speaker file from its ".tmp" sibling over its path.
void close_outputs(RunState& st);

// What character generation ended with: the outcome byte (0 quit, 1 continue, 2 quick, 3
// play) and, for quick and play, the party block.
struct CgEnd {
    std::uint8_t outcome = 0;
    engine::Bytes party;
};

// The stages the run drives; the real ones play the game, tests put fakes in.
class Stages {
public:
    virtual ~Stages() = default;
    // Loads the title's files and tables; a set-up error text.
    virtual engine::Result<void> load_title() = 0;
    virtual void draw_starfield(std::uint16_t seed) = 0;
    // Character generation, its clock starting at `tick`; takes its own two seeds.
    virtual engine::Result<CgEnd> chargen(const Shared& shared, std::uint32_t tick) = 0;
    // Boots the ground from the party block and runs its main loop until it returns.
    virtual engine::Result<void> ground(const Shared& shared, engine::Bytes party) = 0;
};

// The host of the character-generation and ground stages: the plain form without a state,
// the speaker form, which writes a line per sound into the run's speaker file, with one.
std::unique_ptr<engine::GameHost> lockstep_host(Shared shared);

// The step hook of character generation: keys from the run's key queue, the clock moved only
// here, every due step recorded on the way.
std::unique_ptr<ks1::StepHook> cg_step_hook(Shared shared);

// The observer handed to a space stage launched from the ground.
std::shared_ptr<ks1::SpaceObserver> space_observer(Shared shared);

// The stages over a game folder.
std::unique_ptr<Stages> real_stages(const std::filesystem::path& gamefiles);

// The run after its inputs are read: an exit code, or a set-up error text (the records
// written so far stand; no summary is written).
engine::Result<int> run_to_end(RunState state, Stages& stages);

// Reads the inputs and makes the run state; the refused-start texts.
engine::Result<RunState> start(const std::filesystem::path& keys,
                               const std::filesystem::path& seeds,
                               const std::optional<std::filesystem::path>& pokes,
                               const std::filesystem::path& state,
                               const std::optional<std::filesystem::path>& transport,
                               const std::optional<std::filesystem::path>& speaker,
                               std::optional<std::uint64_t> save_at, bool save_fault);

// An optional value as the trace lines write it: Some(N) or None.
std::string optional_text(std::optional<std::uint32_t> value);
// Replaces byte `index` (0..3, lowest first) of a 32-bit word.
void set_byte(std::uint32_t& word, std::uint64_t index, std::uint8_t value);

// The ground sound-device letter the setup keys chose: '1' A, '2' B, else C.
char sound_letter(std::string_view setup);

}  // namespace app::lockstep
