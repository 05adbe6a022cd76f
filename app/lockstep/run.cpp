/*
 * Plays a key script through the title, character generation and ground stages, then ends the
 * process with an exit code. `start` turns the input files into one RunState, and `run_to_end`
 * wraps it in a SharedState that it and the stages borrow in turn. For each tick, `step_until`
 * hands out the step that is due and `trace_record` writes its line, queues its input and moves
 * `emitted` on, so the two must alternate. `emitted` is also the number that seeds, pokes and the
 * horizon are matched against. Endings are thrown as RunEnd, mostly by `finish_run`, and caught in
 * `run_to_end`.
 */
#include "app/lockstep/run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "app/start/mode_entries.h"
#include "engine/core/json/write.h"
#include "engine/core/panic.h"
#include "engine/core/utf8.h"
#include "engine/io/files.h"
#include "ks1/gamefiles.h"

namespace app::lockstep {

namespace {

using engine::fail;
using schema::Value;

// Scan codes with the high bit set count as releases: 0x1E is a press, 0x9E is not.
bool is_press(const KeyCode& code) {
    return code.scan < 0x80;
}

// Moves the queued key codes into setup: the ASCII of every press that has one.
void queue_into_setup(RunState& st) {
    for (const KeyCode& code : st.keys) {
        if (is_press(code) && code.ascii != 0) st.setup.push_back(static_cast<char>(code.ascii));
    }
    // Releases and keys without ASCII are dropped here as well, so a caller that wants to know
    // about presses must look before this call.
    st.keys.clear();
}

// Runs the steps due at `t` in a start-up phase.
void startup_steps(RunState& st, std::uint32_t t, const Value& rng, const char* poke_error) {
    // Several steps can fall due on one tick, hence the loop. It moves on only because
    // `trace_record` advances `emitted`; without that, the same step would come back until the
    // poll budget ran out.
    while (auto due = step_until(st, t)) {
        // Start-up records hold only the common frame, with no game block a poke could land in, so
        // such a step ends the run before it is recorded.
        if (!due->pokes.empty() || due->step.key.starts_with("!w ")) fail(st, poke_error);
        trace_record(st, due->step, step_record("STARTUP", rng, t), {});
    }
}

}  // namespace

std::string optional_text(std::optional<std::uint32_t> value) {
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

void set_byte(std::uint32_t& word, std::uint64_t index, std::uint8_t value) {
    // Index 1 gives shift 8: writing 0xAB into 0x11223344 clears 0x3300 and yields 0x1122AB44. An
    // index above 3 would shift by 32 or more, which C++ leaves undefined.
    const unsigned shift = 8 * static_cast<unsigned>(index);
    word = (word & ~(0xFFu << shift)) | std::uint32_t{value} << shift;
}

// The flag stays set until the Borrow is destroyed, so code must let its borrow go out of scope
// before calling anything that borrows for itself.
SharedState::Borrow::Borrow(SharedState& cell) : cell_(cell) {
    if (cell_.borrowed_) engine::panic("lockstep state borrowed twice");
    cell_.borrowed_ = true;
}

std::optional<DueStep> step_until(RunState& st, std::uint32_t tick) {
    // Every call counts, whatever the tick, so a stage whose clock stands still ends with an error
    // instead of looping forever.
    if (++st.polls > kPollBudget) fail(st, "poll budget exceeded");
    // The script counts as complete at the first poll after its last record, not when that record
    // is written.
    if (st.emitted == st.in.steps.size())
        finish_run(st, "complete", std::nullopt, "end of script", 0);
    const ScriptStep& step = st.in.steps[st.emitted];
    // A step stays due once its tick has passed: with due 100, tick 99 gives nothing, while 100
    // and 105 both give the step.
    if (tick < step.due) return std::nullopt;
    // Tested after the due check, so the run plays on up to the horizon step's own tick. That step
    // itself is not recorded.
    if (st.in.horizon && st.in.horizon->step == st.emitted) {
        if (st.trace) std::fprintf(stderr, "horizon reached in due() at %u\n", tick);
        finish_run(st, "horizon", st.emitted,
                   "measured " + st.in.horizon->reason + " horizon; native screen not reached", 0);
    }
    DueStep due{step, {}};
    // The first poke entry for the step supplies the bytes; a step without one gets an empty list.
    for (const Poke& poke : st.in.pokes) {
        if (poke.step == st.emitted) {
            due.pokes = poke.bytes;
            break;
        }
    }
    return due;
}

// Program and step must both match. An entry for step 5 can be taken only once steps 0 to 4 are
// recorded and step 5 is not, so a seed asked for too early or too late ends the run.
std::uint16_t take_seed(RunState& st, std::string_view prog) {
    if (st.seeds_used >= st.in.seeds.size())
        fail(st, "align: missing srand for " + std::string(prog));
    const Seed& r = st.in.seeds[st.seeds_used];
    if (r.prog == prog && r.step == st.emitted) {
        ++st.seeds_used;
        return r.seed;
    }
    fail(st, fmt::format("align: srand {} expected {} at step {}, got {} at step {}", st.seeds_used,
                         r.prog, r.step, prog, st.emitted));
}

// Not to be confused with `engine::fail`, used in this file with one argument to return an error:
// this overload takes the run state, writes the summary and throws.
void fail(RunState& st, const std::string& message) {
    finish_run(st, "error", st.emitted, message, 3);
}

void close_outputs(RunState& st) {
    // The state file and the speaker log are flushed record by record: closing them is all that
    // is left.
    if (st.in.out.is_open()) st.in.out.close();
    if (st.speaker.is_open()) st.speaker.close();
}

void finish_run(RunState& st, std::string status, std::optional<std::uint64_t> stop,
                std::string reason, int code) {
    // A requested save that was never taken turns any other ending into an error with code 3. A
    // run already failing keeps its first reason.
    if (st.save_at && !st.save && status != "error") {
        status = "error";
        reason = fmt::format("save-at {}: step never sampled in T", *st.save_at);
        code = 3;
    }
    close_outputs(st);
    const std::string line = engine::json::compact(summary(st, status, stop, reason));
    const std::string text = line + "\n";
    const std::filesystem::path summary_file = summary_path(st.in.state_path);
    auto written = engine::files::write_path(
        summary_file,
        engine::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Without a summary file the LOCKSTEP line is not printed either, and code 3 replaces the one
    // passed in.
    if (!written) {
        std::fprintf(stderr, "lockstep output: %s: %s\n", summary_file.c_str(),
                     written.error().to_text().c_str());
        throw RunEnd{3};
    }
    std::fprintf(stdout, "LOCKSTEP %s\n", line.c_str());
    std::fflush(stdout);
    throw RunEnd{code};
}

Value step_record(std::string_view prog, Value rng, std::uint32_t tick) {
    Value record = Value::object();
    record["v"] = 1;
    // `step` and `key` are placeholders that `trace_record` overwrites; setting them here fixes
    // their place ahead of `prog`.
    record["step"] = 0;
    record["key"] = "";
    record["prog"] = std::string(prog);
    record["rng"] = std::move(rng);
    record["bios"] = Value{{"tick", tick}};
    return record;
}

void record_common(Value& record, std::string_view name, Value block) {
    if (!record.is_object() || !record.contains("bios")) engine::panic("record without bios");
    // Taking `bios` out and adding it again keeps it last: adding block A and then B gives A, B,
    // bios.
    Value bios = std::move(record["bios"]);
    record.erase("bios");
    record[std::string(name)] = std::move(block);
    record["bios"] = std::move(bios);
}

// A false flag writes null and ignores its seed: (true, 7, false, 9) gives CG 7 and T null. The
// title phase builds its own value, as STARTUP is null here.
Value rng_value(bool cg, std::uint32_t cg_seed, bool t, std::uint32_t t_seed) {
    Value rng = Value::object();
    rng["STARTUP"] = nullptr;
    rng["CG"] = cg ? Value(cg_seed) : Value(nullptr);
    rng["T"] = t ? Value(t_seed) : Value(nullptr);
    rng["S"] = nullptr;
    return rng;
}

Value encode_party_record(const RunState& st, engine::ByteView party) {
    const Value& node = st.in.schema->at("properties").at("party");
    Value block = schema::decode_struct(node, party);
    auto back = schema::encode_party(node, block);
    if (!back) engine::panic("party encode: " + back.error());
    // The four-iterator form also compares lengths, so a short or long encoding panics just as a
    // changed byte does.
    if (!std::equal(back->begin(), back->end(), party.begin(), party.end()))
        engine::panic("party byte round trip");
    return block;
}

void trace_record(RunState& st, const ScriptStep& step, Value record,
                  std::span<const PokeByte> read_backs) {
    if (st.trace)
        std::fprintf(stderr, "sample step %llu tick %u\n",
                     static_cast<unsigned long long>(st.emitted), step.due);
    record["step"] = st.emitted;
    record["key"] = step.key;
    // Read-backs look at the finished record, so the caller must have added every block a poke
    // targets. A mismatch ends the run before the line is written.
    for (const PokeByte& back : read_backs) {
        const auto byte = schema::read_record_byte(record, back.target);
        if (!byte || *byte != back.value) fail(st, "poke read-back failed: " + back.target);
    }
    // Counts steps, not bytes: a step with three poked bytes adds one.
    if (!read_backs.empty()) ++st.pokes_read_back;
    st.in.out << engine::json::compact(record) << '\n';
    st.in.out.flush();
    // A failed state write skips `finish_run`, so it leaves no summary; the outputs are closed
    // here for that reason.
    if (!st.in.out) {
        std::fprintf(stderr, "state write: %s\n", std::strerror(errno != 0 ? errno : EIO));
        close_outputs(st);
        throw RunEnd{3};
    }
    // Input is queued only after the line is out, so the record shows the state before this step's
    // keys and clicks take effect.
    st.keys.insert(st.keys.end(), step.codes.begin(), step.codes.end());
    if (auto click = parse_click(step.key)) st.clicks.push_back(*click);
    st.last_due = step.due;
    ++st.emitted;
}

std::string sha256_hex(engine::ByteView bytes) {
    return ks1::gamefiles::sha256_hex(bytes);
}

std::filesystem::path summary_path(const std::filesystem::path& state) {
    std::filesystem::path out = state;
    // Only the last extension is replaced: "a.b.jsonl" gives "a.b.summary.json". State paths that
    // differ only in that extension share one summary.
    out.replace_extension("summary.json");
    return out;
}

Value summary(const RunState& st, std::string_view status, std::optional<std::uint64_t> stop,
              std::string_view reason) {
    Value out = Value::object();
    out["status"] = std::string(status);
    out["save"] = st.save ? *st.save : Value(nullptr);
    out["ref_steps"] = st.in.steps.size();
    out["emitted"] = st.emitted;
    out["stop_step"] = stop ? Value(*stop) : Value(nullptr);
    out["reason"] = std::string(reason);
    out["cg_late_max"] = st.cg_late_max;
    // The typed characters are raw bytes and need not form valid UTF-8, which JSON text requires.
    out["setup"] = engine::utf8::lossy(st.setup);
    out["seeds_used"] = st.seeds_used;
    Value unmodeled = Value::array();
    // Seeds are taken strictly in order, so the tail is what nobody asked for: with 5 seeds and 3
    // used, entries 3 and 4 are listed.
    for (std::size_t i = st.seeds_used; i < st.in.seeds.size(); ++i) {
        unmodeled.push_back(Value{{"prog", st.in.seeds[i].prog}, {"step", st.in.seeds[i].step}});
    }
    out["seeds_unmodeled"] = std::move(unmodeled);
    out["pokes_read_back"] = st.pokes_read_back;
    return out;
}

char sound_letter(std::string_view setup) {
    // The choice is the third character typed during start-up; fewer than three characters fall
    // through to C.
    if (setup.size() >= 3 && setup[2] == '1') return 'A';
    if (setup.size() >= 3 && setup[2] == '2') return 'B';
    return 'C';
}

engine::Result<RunState> start(const std::filesystem::path& keys,
                               const std::filesystem::path& seeds,
                               const std::optional<std::filesystem::path>& pokes,
                               const std::filesystem::path& state,
                               const std::optional<std::filesystem::path>& transport,
                               const std::optional<std::filesystem::path>& speaker,
                               std::optional<std::uint64_t> save_at, bool save_fault) {
    auto in = parse_script(keys, seeds, pokes, state, transport);
    if (!in) return fail(std::move(in.error()));
    RunState st;
    st.in = std::move(*in);
    // Steps count from 0, so a script of 10 steps accepts 0 to 9.
    if (save_at && *save_at >= st.in.steps.size()) return fail("--save-at step outside the script");
    st.save_at = save_at;
    st.save_fault = save_fault;
    if (speaker) {
        // A log like the state file: made anew at its path and written line by line, so a run
        // that is stopped leaves every sound up to its end.
        errno = 0;
        st.speaker.open(*speaker, std::ios::binary | std::ios::trunc);
        if (!st.speaker)
            return fail(speaker->string() + ": " + std::strerror(errno != 0 ? errno : EIO));
    }
    st.table = symbolic::SymbolTable(st.in.symbols);
    // Only the variable's presence matters: an empty value or "0" also turns the trace on.
    st.trace = std::getenv("KS1_LOCKSTEP_TRACE") != nullptr;
    st.trace_s = std::getenv("KS1_LOCKSTEP_TRACE_S") != nullptr;
    if (const char* from = std::getenv("KS1_LOCKSTEP_TRACE_S_FROM")) {
        // Text that `parse_index` refuses leaves the start unset, without an error.
        if (auto n = schema::parse_index(from, UINT32_MAX))
            st.trace_s_from = static_cast<std::uint32_t>(*n);
    }
    return st;
}

engine::Result<int> run_to_end(RunState state, Stages& stages) {
    const Shared shared = std::make_shared<SharedState>(std::move(state));
    // A set-up error after the start: the records written so far stand, no summary.
    const auto setup_error = [&](std::string text) -> engine::Result<int> {
        // Takes its own borrow, so it must be called only where none is held, as all three callers
        // do.
        close_outputs(*shared->borrow());
        return fail(std::move(text));
    };
    const engine::FatalScope stage_ends;
    try {
        std::uint32_t t = 0;
        std::uint16_t s0 = 0;
        if (auto loaded = stages.load_title(); !loaded) return setup_error(loaded.error());
        {
            // The braces end this borrow before the next stage call. Stages given `shared` borrow
            // the state themselves and would panic if it were still held.
            auto st = shared->borrow();

            // The set-up phase: records without seeds; nothing of the game runs.
            take_seed(*st, "STARTUP");
            // Set-up ends at the next seed's measured tick if there is one. Otherwise it ends just
            // after the step before that seed: for a seed at step 4, with step 3 due at 500, `end`
            // is 501, so tick 500 still records step 3.
            std::uint32_t end = kSetupEndDefault;
            if (st->seeds_used < st->in.seed_times.size()) {
                end = st->in.seed_times[st->seeds_used].tick;
            } else if (st->seeds_used < st->in.seeds.size()) {
                const std::uint64_t at = st->in.seeds[st->seeds_used].step;
                end = st->in.steps[at == 0 ? 0 : at - 1].due + 1;
            }
            // `end` itself is not played here; the title starts on that tick, and character
            // generation later carries on the same clock.
            for (; t < end; ++t) {
                startup_steps(*st, t, Value::object(), "poke during unmodeled STARTUP setup");
                queue_into_setup(*st);
            }

            // The title: ends at the measured tick of the next seed, else at the first tick
            // whose steps queued a key press.
            s0 = take_seed(*st, "STARTUP");
        }
        stages.draw_starfield(s0);
        {
            auto st = shared->borrow();
            std::optional<std::uint32_t> end;
            if (st->seeds_used < st->in.seed_times.size())
                end = st->in.seed_times[st->seeds_used].tick;
            const Value rng{{"STARTUP", s0}, {"CG", nullptr}, {"T", nullptr}, {"S", nullptr}};
            for (;;) {
                // Runs before the end test, so steps due exactly on the end tick are recorded
                // before the T seed is matched against `emitted`.
                startup_steps(*st, t, rng, "poke into STARTUP is unmodeled");
                if (end && t >= *end) break;
                bool pressed = false;
                // Must come before `queue_into_setup`, which empties the queue.
                for (const KeyCode& code : st->keys) pressed = pressed || is_press(code);
                queue_into_setup(*st);
                // Advancing before the press test starts character generation one tick after the
                // press: a press at 700 gives 701. A measured end of 700 leaves `t` at 700.
                ++t;
                if (!end && pressed) break;
            }
            // Leaving at a measured end skips `queue_into_setup`, so that tick's keys would
            // otherwise leak into character generation.
            st->keys.clear();
            st->t_seed = take_seed(*st, "T");
        }

        auto cg = stages.chargen(shared, t);
        if (!cg) return setup_error(cg.error());
        // Outcomes 0 and 1 carry no party to play on with, so the run ends here as a normal stop
        // with code 0.
        if (cg->outcome < 2) {
            auto st = shared->borrow();
            finish_run(*st, "stopped", st->emitted, cg->outcome == 0 ? "CG Dos" : "CG Continue", 0);
        }
        if (auto ground = stages.ground(shared, std::move(cg->party)); !ground)
            return setup_error(ground.error());
        auto st = shared->borrow();
        // Reached only if the ground returns by itself; a script that runs out ends inside
        // `step_until` with "complete" instead.
        finish_run(*st, "stopped", st->emitted, "ground returned", 0);
    } catch (const RunEnd& end) {
        // Whoever threw RunEnd has already closed the outputs, so only the code is left to pass
        // on.
        return end.code;
    } catch (const engine::FatalExit& end) {
        // A stage ended the game: its message, and the records written so far stand.
        std::fprintf(stderr, "%s\n", end.text().c_str());
        // Unwinding has destroyed the borrows held inside the try block, so a new one can be
        // taken. No summary is written on this path.
        close_outputs(*shared->borrow());
        return end.code();
    }
}

// Returns only on an error; a run that reaches its end leaves through `std::exit`. Inputs are read
// before the stages are made, so a refused start never gets as far as the game folder.
engine::Result<void> run(const std::filesystem::path& gamefiles, const std::filesystem::path& keys,
                         const std::filesystem::path& seeds,
                         const std::optional<std::filesystem::path>& pokes,
                         const std::filesystem::path& state,
                         const std::optional<std::filesystem::path>& transport,
                         const std::optional<std::filesystem::path>& speaker,
                         std::optional<std::uint64_t> save_at, bool save_fault) {
    auto st = start(keys, seeds, pokes, state, transport, speaker, save_at, save_fault);
    if (!st) return fail(std::move(st.error()));
    const std::unique_ptr<Stages> stages = real_stages(gamefiles);
    auto code = run_to_end(std::move(*st), *stages);
    if (!code) return fail(std::move(code.error()));
    std::fflush(stdout);
    std::fflush(stderr);
    // `std::exit` does not destroy locals such as `stages`, so nothing may depend on their
    // destructors; `run_to_end` has closed the output files by now.
    std::exit(*code);
}

}  // namespace app::lockstep
