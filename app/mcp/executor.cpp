// The route executor: the answer hook of a --play session, one call per decision that no
// journaled answer covers.

#include "app/mcp/executor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <unistd.h>

#include "app/mcp/describe.h"
#include "app/mcp/frame.h"
#include "app/mcp/pick_run.h"
#include "app/mcp/route_replay.h"
#include "app/mcp/state/assert.h"
#include "app/play_store/store.h"
#include "engine/core/debug_text.h"
#include "engine/core/json/write.h"
#include "engine/core/panic.h"
#include "engine/io/files.h"
#include "engine/play/answerer.h"
#include "engine/play/decision.h"
#include "engine/play/replay.h"

namespace app::executor {

namespace play = engine::play;
using mcp::route::Step;
using mcp::trace::Record;

namespace {

// Writes the whole text to `fd`, taking up again after a short write or a signal.
bool write_all(int fd, std::string_view text) {
    // An empty text succeeds without a system call. On failure errno is left as write set it, and
    // TraceFile::write builds its message from it.
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// Fails without the snapshot and frame that fail_step saves. The snapshot and frame writers must
// use this one: fail_step calls them, so going back into it on a failed save would recurse.
[[noreturn]] void raise_fail(std::string message, std::uint32_t code) {
    raise(RouteControl{RouteControl::Fail{std::move(message), code}});
}

// The reference points into the session. A hook call without a decision is a broken contract, not
// a route failure, so it panics.
const play::Decision& pending(const play::PlaySession& session) {
    const play::Decision* decision = session.pending();
    if (decision == nullptr) engine::panic("play: the route hook was called without a decision");
    return *decision;
}

std::string kind_of(const play::Decision& decision) {
    return play::kind_name(decision.kind);
}

fs::path frame_path(const RouteRun& run, std::uint64_t number) {
    return run.out_dir / "frames" / (step_number(number) + ".png");
}

void write_frame(const fs::path& path, const engine::Bytes& png) {
    if (auto wrote = engine::files::write_path(path, png); !wrote) {
        raise_fail(path.string() + ": " + wrote.error().to_text(), 5);
    }
}

// The assertion observation at the pending decision, borrowing the observer for reading.
engine::Result<Value> observation(const RouteRun& run, const play::Decision& decision) {
    const auto view = run.observer->take();
    return mcp::route::build_observation(*view, &decision);
}

// Either the flag or the word anywhere in the label counts, in any ASCII case: "later (Unfilled)"
// is marked too.
bool marked_unfilled(const Step& step) {
    if (step.unfilled) return true;
    std::string upper = step.label;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper.find("UNFILLED") != std::string::npos;
}

// The label that an expect_label check compares: the picked option's or row's, else the title.
std::string seen_label(const Step& step, const play::Decision& decision) {
    // A string pick is looked up among the options only, an object pick by its "row" among the
    // rows. An id that matches nothing falls through to the title, and a missing title gives an
    // empty text.
    if (step.pick && step.pick->is_string()) {
        const std::string_view id = engine::json::text(*step.pick);
        for (const play::DecisionOption& option : decision.options) {
            if (option.id == id) return option.label;
        }
    } else if (step.pick && step.pick->is_object() && decision.list) {
        const auto row = step.pick->find("row");
        if (row != step.pick->end() && row->is_string()) {
            for (const play::Row& candidate : decision.list->rows) {
                if (candidate.id == engine::json::text(*row)) return candidate.label;
            }
        }
    }
    return decision.title.value_or("");
}

// "[" + the quoted texts joined by ", " + "]".
template <typename Range>
std::string quoted_list(const Range& texts) {
    // The separator goes before each text but the first, so an empty range gives "[]" and two ids
    // give ["a", "b"].
    std::string out = "[";
    bool first = true;
    for (const auto& text : texts) {
        if (!first) out += ", ";
        first = false;
        out += quote(text);
    }
    return out + "]";
}

[[noreturn]] void refuse_pick(RouteRun& run, const play::PlaySession& session, const Value& pick,
                              const std::string& why) {
    const play::Decision& decision = pending(session);
    std::vector<std::string> legal;
    for (const play::DecisionOption& option : decision.options) legal.push_back(option.id);
    if (decision.list) {
        for (const play::Row& row : decision.list->rows) legal.push_back(row.id);
    }
    // Counted before the cut, so with 30 legal ids the message lists 24 and still says "(30
    // total)".
    const std::size_t total = legal.size();
    if (legal.size() > 24) legal.resize(24);
    std::string message = "refused pick " + engine::json::compact(pick) + ": " + why +
                          "; legal ids " + quoted_list(legal) + " (" + std::to_string(total) +
                          " total)";
    if (decision.time) message += movement_hint(*decision.time);
    fail_step(run, session, 2, message);
}

// Queues the step's answer; the step stays open until the next call.
void pick_step(RouteRun& run, play::PlaySession& session, const Step& step) {
    const play::Decision& decision = pending(session);
    // Taken before the answer is queued, as the step's "after" check may compare with the state
    // the pick started from. If it cannot be built the pick still goes on, and the check then gets
    // no earlier state.
    auto before = observation(run, decision);
    run.before = before ? std::optional<Value>(std::move(*before)) : std::nullopt;
    // A new pick leads away from the replayed decision, so complete_route must no longer report
    // the run as hash-equal to it.
    run.replay_target.reset();
    // Copied out because the trace line below is written after choose has worked on the session.
    const std::string id = decision.id;
    const std::string kind = kind_of(decision);
    const std::string hash = decision.state_hash;
    // A pick can be refused twice: here when it does not parse for this decision, and below when
    // the session does not accept the parsed answer. Both end the run with code 2.
    auto answer = mcp::parse_pick(*step.pick, decision);
    if (!answer) refuse_pick(run, session, *step.pick, answer.error());
    if (auto chosen = engine::answerer::choose(session, play::Answer{id, std::move(*answer)});
        !chosen) {
        refuse_pick(run, session, *step.pick, chosen.error());
    }
    write_trace_line(run, Value{{"type", "pick"},
                                {"decision", id},
                                {"kind", kind},
                                {"pick", *step.pick},
                                {"before", hash}});
    // Tells the next run_route call that a journal entry is waiting to be recorded and that this
    // step is still to be finished.
    run.accepted_kind = kind;
}

void snapshot_step(RouteRun& run, const play::PlaySession& session, const std::string& name) {
    const std::string id = "named-" + name;
    save_route_snapshot(run, session, id, SnapshotForm::Whole);
    // Keeps a copy of the records as they are now, since run.records grows with later picks and
    // restore_step must return to this point.
    run.named[name] = NamedSnapshot{id, run.records};
    // The observation serves later assertions that refer to this name. The step does not fail when
    // it cannot be built.
    if (auto observed = observation(run, pending(session))) {
        run.named_states[name] = std::move(*observed);
    }
}

Value records_json(const std::vector<Record>& records) {
    Value out = Value::array();
    for (const Record& record : records) out.push_back(mcp::trace::record_to_json(record));
    return out;
}

[[noreturn]] void restore_step(RouteRun& run, const std::string& name) {
    // The clock starts before the load, so the time run_route prints covers reading the snapshot
    // as well as getting back to the decision.
    run.restore_started = std::chrono::steady_clock::now();
    const auto named = run.named.find(name);
    if (named == run.named.end()) {
        engine::panic("play: restore of " + name + ", which no earlier step saved");
    }
    auto loaded =
        play_store::load_snapshot(run.out_dir / "snapshots", named->second.id, std::nullopt);
    if (!loaded) raise_fail(std::move(loaded.error()), 5);
    // Drops the records made since the snapshot: with 5 at the save and 8 now, the run goes on
    // from 5. This must come before the trace line, which lists them.
    run.records = named->second.records;
    run.replay_target.reset();
    write_trace_line(run, Value{{"type", "restore"},
                                {"entries", records_json(run.records)},
                                {"decision", engine::replay::decision_id(loaded->sequence)},
                                {"state", loaded->hash}});
    // The step is not finished here. run.count stays as it is, and the flag makes the next
    // run_route call finish this step at the restored decision.
    run.restored = true;
    run.expected_kinds = build_string_map(run.records);
    raise(RouteControl{RouteControl::Restore{std::move(*loaded)}});
}

[[noreturn]] void replay_step(RouteRun& run, const play::PlaySession& session) {
    const play::Decision& decision = pending(session);
    // Rebuilds the way from the boot root through the recorded answers to the decision that is
    // pending now, so the replay should end where it began, with the same state hash.
    auto snapshot = mcp::route::snapshot_from_trace(run.boot_root, run.records, decision.id,
                                                    decision.state_hash);
    if (!snapshot) raise_fail(std::move(snapshot.error()), 5);
    run.restored = true;
    // Kept for complete_route, which reports "replay hash-equal" only if the run ends at this
    // decision with this hash.
    run.replay_target = std::pair{decision.id, decision.state_hash};
    run.expected_kinds = build_string_map(run.records);
    // The pending decision has no answer and so no record yet; its kind has to be added by hand.
    run.expected_kinds[decision.id] = kind_of(decision);
    raise(RouteControl{RouteControl::Restore{std::move(*snapshot)}});
}

[[noreturn]] void complete_route(RouteRun& run, const play::PlaySession& session) {
    const play::Decision& decision = pending(session);
    write_trace_line(
        run, Value{{"type", "complete"}, {"steps", run.count}, {"state", decision.state_hash}});
    // The target is cleared by every pick and named restore, so this holds only when no such step
    // followed the replay.
    const bool replayed = run.replay_target && same_decision(session, *run.replay_target);
    const std::string line = "complete: furthest step " + std::to_string(run.count) + " " +
                             quote(run.progress.label) + "; decision " + decision.id +
                             "; final hash " + decision.state_hash +
                             (replayed ? " (replay hash-equal)" : "") + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    raise(RouteControl{RouteControl::Complete{}});
}

// A replay run's remaining branches, then its end.
[[noreturn]] void work_off_trace(RouteRun& run, const play::PlaySession& session,
                                 mcp::trace::VerifiedTrace tail) {
    // Handles one branch per call. The rest goes back into run.trace_tail before the raise, and
    // the next run_route call comes here again: two branches mean two restores, and the third call
    // writes the closing lines.
    if (!tail.branches.empty()) {
        mcp::trace::TraceBranch branch = std::move(tail.branches.front());
        tail.branches.pop_front();
        play::Snapshot snapshot = replay_branch(run, branch);
        run.trace_tail = std::move(tail);
        raise(RouteControl{RouteControl::Restore{std::move(snapshot)}});
    }
    for (const Value& line : tail.lines) {
        const auto type = line.find("type");
        const bool is_type = type != line.end() && type->is_string();
        // An old "prefix_verified" line is left out because this run writes its own below, and a
        // "complete" line is copied only if the tail itself counts as complete.
        if (is_type && *type == "prefix_verified") continue;
        if (is_type && *type == "complete" && !tail.complete) continue;
        write_trace_line(run, line);
    }
    const play::Decision& decision = pending(session);
    if (tail.complete) {
        const std::string line = "complete: route finished; decision " + decision.id +
                                 "; final hash " + decision.state_hash +
                                 " (replay hash-equal; all branches verified)\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        raise(RouteControl{RouteControl::Complete{}});
    }
    write_trace_line(run, Value{{"type", "prefix_verified"},
                                {"decision", decision.id},
                                {"state", decision.state_hash}});
    // An unfinished route ends with code 6 even though all that was recorded has been replayed, so
    // it can be told from a failed check (3).
    raise_fail("prefix verified to " + decision.id + ", route did not finish", 6);
}

// The step at run.count is the open one until finish_step raises the count.
const Step& current_step(const RouteRun& run) {
    if (run.count >= run.route.steps.size()) engine::panic("play: no open route step");
    return run.route.steps[run.count];
}

// Steps that need no game time are finished in turn at the same decision. A pick returns to let
// the game run on; a restore, a replay, a failure and the route's end leave by raising.
void step_loop(RouteRun& run, play::PlaySession& session) {
    while (run.count < run.route.steps.size()) {
        const Step step = run.route.steps[run.count];
        Progress& progress = run.progress;
        // The furthest step counts finished ones and the step number starts at 1: with two steps
        // done they read 2 and 3. A step without a label keeps the previous label.
        progress.furthest = run.count;
        progress.step = run.count + 1;
        if (!step.label.empty()) progress.label = step.label;
        progress.expected = step.expect_kind.value_or(std::string(kNextDecision));
        // Sent before any work on the step, so that the time-out starts afresh for each one.
        run.watchdog.send(progress);

        if (marked_unfilled(step)) {
            fail_step(run, session, 7,
                      "unfilled route step; fill its actions and checks before continuing");
        }
        const play::Decision& decision = pending(session);
        const std::string kind = kind_of(decision);
        // Kind and label are checked ahead of the action, so a pick meant for another decision is
        // not queued.
        if (step.expect_kind && *step.expect_kind != kind) {
            fail_step(run, session, 3, "expected kind " + *step.expect_kind + ", seen " + kind);
        }
        if (step.expect_label) {
            const std::string seen = seen_label(step, decision);
            if (seen != *step.expect_label) {
                fail_step(run, session, 3,
                          "expected label " + quote(*step.expect_label) + ", seen " + quote(seen));
            }
        }
        // The step stays open: its result shows only at the next decision without a journaled
        // answer, where run_route records and finishes it.
        if (step.pick) {
            pick_step(run, session, step);
            return;
        }
        if (step.snapshot) {
            snapshot_step(run, session, *step.snapshot);
            finish_step(run, session, step);
        } else if (step.restore) {
            restore_step(run, *step.restore);
        } else if (step.assertion) {
            check_assert(run, session, *step.assertion);
            finish_step(run, session, step);
        } else if (step.replay.value_or(false)) {
            // Only a true value is an action; a step with nothing but a false replay ends in the
            // panic below.
            replay_step(run, session);
        } else {
            engine::panic("play: a route step without an action");
        }
    }
    // Also reached at once for a route without steps.
    complete_route(run, session);
}

}  // namespace

std::string step_number(std::uint64_t number) {
    return fmt::format("{:04}", number);
}

std::string quote(std::string_view text) {
    return engine::debug_text::quoted(text);
}

std::map<std::string, std::string> build_string_map(const std::vector<Record>& records) {
    std::map<std::string, std::string> kinds;
    for (const Record& record : records) kinds[record.decision] = record.kind;
    return kinds;
}

void raise(RouteControl control) {
    throw std::move(control);
}

// Three ways lead in: an answered pick, a return from a restore or replay, and a fresh start with
// no open step. The first two finish the open step before the loop goes on.
void run_route(RouteRun& run, play::PlaySession& session) {
    pending(session);
    // The kinds serve only the way to this decision. Past it the run makes new decisions that the
    // old list must not judge.
    run.expected_kinds.clear();
    if (run.trace_tail) {
        // Moved out and cleared first, because work_off_trace does not return and puts back what
        // is left itself.
        mcp::trace::VerifiedTrace tail = std::move(*run.trace_tail);
        run.trace_tail.reset();
        work_off_trace(run, session, std::move(tail));
    }
    if (run.accepted_kind) {
        std::string kind = std::move(*run.accepted_kind);
        run.accepted_kind.reset();
        // The pick's answer is the newest journal entry by now. Its kind comes from accepted_kind,
        // as entry_record needs it handed in.
        if (session.journal.empty()) engine::panic("play: a pick step without a journal entry");
        Record record = entry_record(session.journal.back(), std::move(kind));
        write_trace_line(run,
                         Value{{"type", "entry"}, {"entry", mcp::trace::record_to_json(record)}});
        // Recorded before the step is finished, so a snapshot or replay step that follows already
        // includes this answer. The trace then reads entry, at, step.
        run.records.push_back(std::move(record));
        note_decision(run, session);
        finish_step(run, session, current_step(run));
    } else if (run.restored) {
        run.restored = false;
        note_decision(run, session);
        finish_step(run, session, current_step(run));
        // Set by a named restore only, so a replay step prints no time. finish_step has already
        // raised run.count, which therefore names the restore step itself.
        if (run.restore_started) {
            const auto elapsed = std::chrono::steady_clock::now() - *run.restore_started;
            run.restore_started.reset();
            // Indexed by the numeric value of the root kind, so the order and number of names must
            // follow that enum.
            static constexpr const char* kKinds[] = {"NewGame", "Save", "Anchor"};
            const std::string line =
                fmt::format("restore step {}: {:.6f} s; root {}\n", run.count,
                            std::chrono::duration<double>(elapsed).count(),
                            kKinds[static_cast<std::size_t>(run.current_root.kind)]);
            write_all(STDERR_FILENO, line);
        }
    } else {
        note_decision(run, session);
    }
    step_loop(run, session);
}

void fail_step(RouteRun& run, const play::PlaySession& session, std::uint32_t code,
               const std::string& message) {
    // The failing step is the open one: with two steps finished, the files are "failed-0003" and
    // frame 0003.
    const std::uint64_t number = run.count + 1;
    save_route_snapshot(run, session, "failed-" + step_number(number), SnapshotForm::Whole);
    // A frame that cannot be encoded is passed over so that the real message still goes out. A
    // failed save or frame write, however, raises its own error with code 5 instead.
    if (auto png = mcp::frame::png_320x200(session.frame))
        write_frame(frame_path(run, number), *png);
    raise_fail(message, code);
}

void finish_step(RouteRun& run, const play::PlaySession& session, const Step& step) {
    const play::Decision& decision = pending(session);
    const std::string kind = kind_of(decision);
    // Compared with the decision pending now, which for a pick is the one its answer led to. A
    // mismatch fails before anything is saved under the step's name or counted.
    if (step.after) {
        if (step.after->kind != kind) {
            fail_step(run, session, 3,
                      "after.kind: expected " + step.after->kind + ", seen " + kind);
        }
        if (step.after->state) check_assert(run, session, *step.after->state);
    }
    const std::uint64_t number = run.count + 1;
    // Only the last step's snapshot, the run's end, must last a power cut when it is written.
    const bool last = number == run.route.steps.size();
    save_route_snapshot(run, session, "step-" + step_number(number), SnapshotForm::Chained,
                        last ? engine::files::Sync::Durable : engine::files::Sync::Deferred);
    if (step.frame || last) {
        // Unlike in fail_step, an encoding error ends the run here, since this frame was asked for
        // or is the run's final one.
        auto png = mcp::frame::png_320x200(session.frame);
        if (!png) raise_fail(std::move(png.error()), 5);
        write_frame(frame_path(run, number), *png);
    }
    // Raised only after the snapshot and frame are written, so a failure above still reports this
    // step as unfinished. The trace line below carries the new count.
    run.count = number;
    run.progress.furthest = run.count;
    write_trace_line(run, Value{{"type", "step"},
                                {"index", run.count},
                                {"decision", decision.id},
                                {"kind", kind},
                                {"state", decision.state_hash}});
    // The earlier state belongs to one pick; without this a later step's assertion would be
    // compared with an old one.
    run.before.reset();
}

void note_decision(RouteRun& run, const play::PlaySession& session) {
    const play::Decision& decision = pending(session);
    const std::string kind = kind_of(decision);
    // Updates the run's own progress only; the watchdog gets these values with the message
    // step_loop sends for the next step.
    run.progress.decision = decision.id;
    run.progress.seen = kind + " " + decision.state_hash;
    write_trace_line(run, Value{{"type", "at"},
                                {"decision", decision.id},
                                {"kind", kind},
                                {"state", decision.state_hash}});
}

void check_assert(RouteRun& run, const play::PlaySession& session, const Value& assertion) {
    // Both an observation that cannot be built and one that does not match end with code 3. A
    // missing earlier state is passed on as a null pointer.
    auto observed = observation(run, pending(session));
    if (!observed) fail_step(run, session, 3, observed.error());
    auto matched = mcp::route::match_assert(assertion, *observed,
                                            run.before ? &*run.before : nullptr, run.named_states);
    if (!matched) fail_step(run, session, 3, matched.error());
}

void save_route_snapshot(RouteRun& run, const play::PlaySession& session, const std::string& id,
                         SnapshotForm form, engine::files::Sync sync) {
    // The first save starts from a blank snapshot; later ones are taken into the same object.
    if (!run.taken) run.taken.emplace();
    if (auto taken = engine::replay::snapshot_into(*run.taken, session, run.current_root, id, id,
                                                   "route", std::string(kBuild), &run.taken_memo);
        !taken) {
        // A failed take may leave the object half filled, so it is dropped. The memo goes back to
        // its initial 0 with it, or it would name an anchor image that is no longer held.
        run.taken.reset();
        run.taken_memo.anchor = 0;
        raise_fail(std::move(taken.error()), 5);
    }
    // A whole snapshot, and one that must last a power cut (its parents were written deferred),
    // stands alone as a plain document.
    const bool chained =
        form == SnapshotForm::Chained && sync == engine::files::Sync::Deferred && run.chain;
    auto saved = play_store::save_chained(run.out_dir / "snapshots", *run.taken,
                                          chained ? &*run.chain : nullptr, sync);
    if (!saved) raise_fail(std::move(saved.error()), 5);
    // Replaced after every save, whole ones included, so the next chained step builds on the
    // snapshot just taken.
    run.chain = std::move(*saved);
}

void write_trace_line(RouteRun& run, const Value& line) {
    std::string text;
    // dump throws when a string is not valid UTF-8. Turning that into a Fail ends the run through
    // the same path as a write error.
    try {
        text = line.dump();
    } catch (const nlohmann::json::exception& e) {
        raise_fail(e.what(), 5);
    }
    text += '\n';
    if (auto wrote = run.trace.write(text); !wrote) raise_fail(std::move(wrote.error()), 5);
}

play::Snapshot replay_branch(RouteRun& run, const mcp::trace::TraceBranch& branch) {
    run.expected_kinds = build_string_map(branch.entries);
    // An empty kind means the trace gives none for the boundary, so no expectation is set for that
    // decision.
    if (!branch.boundary.kind.empty()) {
        run.expected_kinds[branch.boundary.decision] = branch.boundary.kind;
    }
    auto snapshot = mcp::route::snapshot_from_trace(
        run.boot_root, branch.entries, branch.boundary.decision, branch.boundary.state);
    // Uses code 3 like the failed checks, where replay_step gives 5 for the same call.
    if (!snapshot) raise_fail(std::move(snapshot.error()), 3);
    return std::move(*snapshot);
}

Record entry_record(const play::JournalEntry& entry, std::string kind) {
    // The values are matched to the record's fields by position. Several share a type, so a
    // swapped pair such as before and after would still compile.
    return Record{entry.decision,  std::move(kind), mcp::pick_to_value(entry.pick),
                  entry.before,    entry.after,     entry.label_hash,
                  entry.requested, entry.used,      entry.remaining};
}

bool same_decision(const play::PlaySession& session,
                   const std::pair<std::string, std::string>& target) {
    const play::Decision& decision = pending(session);
    // The id alone is not enough, as another course of play can reach the same id in a different
    // state.
    return decision.id == target.first && decision.state_hash == target.second;
}

std::string movement_hint(const play::TimeInput& part) {
    std::vector<std::string> names;
    for (const auto& [name, key] : part.directions) names.push_back(name);
    // With a limit of 60 and directions n and s this gives: ; wait:1..60; move directions ["n",
    // "s"]
    return "; wait:1.." + std::to_string(part.max_ticks) + "; move directions " +
           quoted_list(names);
}

void report_failure(const Progress& progress, std::string_view message) {
    std::string line(message);
    line += ": furthest step " + std::to_string(progress.furthest) + "; step " +
            std::to_string(progress.step) + " " + quote(progress.label) + "; decision " +
            progress.decision + "; expected " + progress.expected + "; seen " + progress.seen +
            "\n";
    write_all(STDERR_FILENO, line);
}

TraceFile& TraceFile::operator=(TraceFile&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number. Otherwise
    // the old file is closed first and the source is left at -1, so each descriptor has one owner.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TraceFile::~TraceFile() {
    // A negative value means nothing is owned, as after default construction or a move.
    if (fd_ >= 0) ::close(fd_);
}

engine::Result<void> TraceFile::write(std::string_view text) const {
    if (fd_ < 0) return engine::fail("trace.jsonl: not open");
    // errno must be read before any other system call can change it.
    if (!write_all(fd_, text)) return engine::fail("trace.jsonl: " + std::string(strerror(errno)));
    return {};
}

}  // namespace app::executor
