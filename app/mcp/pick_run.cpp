/*
 * Answers the game's pending decision with a client's picks and reports what followed once a later
 * decision is reached. choose and choose_until build a run through begin_run, which refuses a
 * decision id that is not the pending one, and keep it in server.pending while it goes on.
 * continue_pick_run takes the run out, gathers the events since the previous decision, then either
 * applies the next pick and stores the run again or writes the result. A pick goes through
 * parse_pick and then the answerer, and a refusal by either ends the run with an error result.
 */
#include "app/mcp/pick_run.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "app/mcp/describe.h"
#include "app/mcp/state/answers.h"
#include "app/mcp/state/observe.h"
#include "engine/core/json/write.h"
#include "engine/play/answerer.h"

namespace app::mcp {

namespace play = engine::play;

namespace {

// A missing key and a non-object both give the shared null, so lookups can be chained through
// absent levels, as in_combat does. The reference points into `object`, which must outlive it.
const Value& member(const Value& object, std::string_view name) {
    static const Value kNull;
    if (!object.is_object()) return kNull;
    const auto it = object.find(name);
    return it == object.end() ? kNull : *it;
}

bool flag(const Value& stop, std::string_view name) {
    const Value& value = member(stop, name);
    return value.is_boolean() && value.get<bool>();
}

// Combat watching: "combat" when it is a boolean, else "encounter" when it is one, else on.
bool watches_combat(const Value& stop) {
    if (const Value& combat = member(stop, "combat"); combat.is_boolean())
        return combat.get<bool>();
    if (const Value& encounter = member(stop, "encounter"); encounter.is_boolean()) {
        return encounter.get<bool>();
    }
    // An empty stop object ends up here too, so a player must send an explicit false to run on
    // through combat.
    return true;
}

// One of three signs is enough: a combat turn decision, a non-null "combat" in the observation, or
// a flight encounter of zero or more. A negative encounter such as -1 counts as none.
bool in_combat(const play::Decision* decision, const Value& observed) {
    if (decision != nullptr && decision->kind == play::kCombatTurn) return true;
    if (!member(observed, "combat").is_null()) return true;
    const Value& encounter = member(member(member(observed, "ship"), "flight"), "encounter");
    if (encounter.is_number_unsigned()) return true;
    return encounter.is_number_integer() && encounter.get<std::int64_t>() >= 0;
}

// The reason the run stops at this decision, or empty when it goes on.
std::string_view stop_reason(const PickRun& run, const play::Decision* decision,
                             const Value& observed) {
    // The first test that holds names the reason, so their order decides when several hold.
    // choose_until goes through them before its first pick too: if the pending decision is already
    // a combat turn, the run ends with "combat" and 0 applied.
    const Value& stop = run.stop;
    const Value& start = run.start ? *run.start : Value();
    if (watches_combat(stop) && in_combat(decision, observed)) return "combat";
    if (const Value& kind = member(stop, "kind");
        kind.is_string() && decision != nullptr &&
        engine::json::text(kind) == play::kind_name(decision->kind)) {
        return "kind";
    }
    // Compared with the run's start, not with the previous decision. Without a pending decision
    // the observation is null, so its system reads as null and differs from a start that had one.
    if (flag(stop, "system") && member(member(observed, "position"), "system") !=
                                    member(member(start, "position"), "system")) {
        return "system";
    }
    if (flag(stop, "area") && state::location_summary(observed) != state::location_summary(start)) {
        return "area";
    }
    if (flag(stop, "program") && member(observed, "program") != member(start, "program")) {
        return "program";
    }
    if (flag(stop, "message")) {
        for (const Value& event : run.events) {
            const Value& type = member(event, "type");
            if (type == "message" || type == "messages") return "message";
        }
    }
    // Tested before exhaustion: three picks without a given count make the count 3, so the third
    // ends the run with "count", while a count of 10 would end it with "exhausted". A count of 0
    // stops before the first pick.
    if (run.applied >= run.count) return "count";
    if (run.picks.empty()) return "exhausted";
    // Long batches answer in bounded time, with at least one pick applied.
    if (run.applied != 0 && std::chrono::steady_clock::now() - run.began >= kPickRunTime)
        return "time";
    return {};
}

// A pick in words: what it was, its option's label and where it was given.
std::string pick_words(const Value& pick, const play::Decision& decision) {
    // The JSON form keeps a string's quotes, so the text "3" and the number 3 read differently.
    std::string out = engine::json::compact(pick);
    if (pick.is_string())
        for (const play::DecisionOption& option : decision.options)
            if (option.id == engine::json::text(pick)) out += " (" + option.label + ")";
    return out + " at " + decision.id + ", " + play::site_word(decision.context);
}

// A refused pick's text, with what the decision does accept.
std::string refusal(const std::string& text, const play::Decision& decision) {
    return text + "; " + accepted_picks(decision);
}

// `applied` counts the picks that went through before the refused one. They are not undone, so the
// client can tell where in its list the game now stands.
void write_refused(McpServer& server, const PickRun& run, const std::string& text) {
    tool_result(server, run.id,
                Value{{"error", text}, {"applied", run.applied}, {"reason", "refused"}}, true);
}

}  // namespace

play::Answer keyed_value_new(std::string_view decision, play::Pick pick) {
    return play::Answer{std::string(decision), std::move(pick)};
}

engine::Result<play::Pick> parse_pick(const Value& pick, const play::Decision& decision) {
    if (pick.is_number_integer()) {
        // An integer above 9223372036854775807 would not fit the signed 64-bit value read below,
        // so it is refused. A number written as 2.0 is no JSON integer and reaches the refusal at
        // the end.
        if (pick.is_number_unsigned() &&
            pick.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return engine::fail(std::string(kBadPick));
        }
        return play::Pick{play::PickNumber{pick.get<std::int64_t>()}};
    }
    if (pick.is_string()) {
        const std::string text(engine::json::text(pick));
        // Outside text decisions a string is taken as an id without being compared with the
        // options here.
        if (decision.kind != play::kText) return play::Pick{play::PickId{text}};
        // In a text decision an offered id wins over free text: a string equal to an option's id
        // picks that option.
        for (const play::DecisionOption& option : decision.options) {
            if (option.id == text) return play::Pick{play::PickId{text}};
        }
        return play::Pick{play::PickText{text}};
    }
    if (pick.is_object()) {
        const Value& row = member(pick, "row");
        const Value& qty = member(pick, "qty");
        // The upper bound guards the cast to 32 bits, in which 4294967296 would become 0. Other
        // keys in the object are ignored.
        if (row.is_string() && qty.is_number_integer() &&
            (qty.is_number_unsigned() || qty.get<std::int64_t>() >= 0) &&
            qty.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
            return play::Pick{play::PickRow{row.get<std::string>(),
                                            static_cast<std::uint32_t>(qty.get<std::uint64_t>())}};
        }
    }
    return engine::fail(std::string(kBadPick));
}

Value observe_pending(McpServer& server, const play::PlaySession& session) {
    const play::Decision* decision = session.pending();
    if (decision == nullptr) return Value();
    // The view stays taken while observe reads it, so a caller must not be holding it already.
    const auto view = server.shared->take();
    return state::observe(*decision, *view);
}

namespace {

// The run of a call at the pending decision, or the stale-decision refusal.
engine::Result<PickRun> begin_run(McpServer& server, play::PlaySession& session, const Value& id,
                                  const Value& arguments, bool until) {
    const play::Decision* decision = session.pending();
    const std::string given(engine::json::text(arguments["decision"]));
    const std::string expected = decision == nullptr ? std::string() : decision->id;
    // With no decision pending the call is refused too, and the text then ends in an empty
    // expected id.
    if (decision == nullptr || given != expected) {
        return engine::fail("play: stale decision " + given + "; expected " + expected);
    }
    PickRun run;
    run.id = id;
    const Value& stop = member(arguments, "stop");
    run.stop = stop.is_object() ? stop : Value::object();
    run.start = observe_pending(server, session);
    run.previous = run.start;
    run.count = 1;
    // The result's grants are read from this journal position on, which leaves out those of
    // earlier runs.
    run.journal_start = session.journal.size();
    run.until = until;
    run.began = std::chrono::steady_clock::now();
    return run;
}

}  // namespace

ToolOutcome choose(McpServer& server, play::PlaySession& session, const Value& id,
                   const Value& arguments) {
    auto run = begin_run(server, session, id, arguments, false);
    if (!run) return outcome::Failed{std::move(run.error())};
    const play::Decision& pending = *session.pending();
    // A refused pick is answered as choose_until answers one, so that a player tells it from
    // a game that failed.
    auto pick = parse_pick(arguments["pick"], pending);
    if (!pick) {
        write_refused(server, *run, refusal(pick.error(), pending));
        return outcome::Written{};
    }
    const std::string_view decision = engine::json::text(arguments["decision"]);
    // Worded before the choice, because `pending` refers into the session that the choice acts on.
    std::string words = pick_words(arguments["pick"], pending);
    if (auto chosen =
            engine::answerer::choose(session, keyed_value_new(decision, std::move(*pick)));
        !chosen) {
        write_refused(server, *run, refusal(chosen.error(), pending));
        return outcome::Written{};
    }
    // The pick is in, but its effect shows at the next decision, so the result is left to
    // continue_pick_run. There `until` is false, which makes the run end at once as "complete".
    run->applied = 1;
    run->last_pick = std::move(words);
    server.pending = std::move(*run);
    return outcome::Answered{};
}

ToolOutcome choose_until(McpServer& server, play::PlaySession& session, const Value& id,
                         const Value& arguments) {
    auto run = begin_run(server, session, id, arguments, true);
    if (!run) return outcome::Failed{std::move(run.error())};
    for (const Value& pick : arguments["picks"]) run->picks.push_back(pick);
    // A missing or negative count means the whole list.
    const Value& count = member(run->stop, "count");
    if (count.is_number_unsigned() ||
        (count.is_number_integer() && count.get<std::int64_t>() >= 0)) {
        run->count = count.get<std::uint64_t>();
    } else {
        run->count = run->picks.size();
    }
    server.pending = std::move(*run);
    // The first pick goes through the same path as the later ones. False means that a result or a
    // refusal has been written already.
    if (continue_pick_run(server, session)) return outcome::Answered{};
    return outcome::Written{};
}

bool continue_pick_run(McpServer& server, play::PlaySession& session) {
    if (!server.pending) return false;
    // Taken out before anything else, so a run that ends below leaves nothing pending; the one
    // that goes on is stored again.
    PickRun run = std::move(*server.pending);
    server.pending.reset();

    const play::Decision* decision = session.pending();
    // Observed before the view is taken below, since observe_pending takes the view itself.
    Value observed = observe_pending(server, session);
    if (run.previous) {
        for (Value& change : state::diff_states(*run.previous, observed)) {
            run.events.push_back(std::move(change));
        }
    }
    {
        const auto view = server.shared->take();
        // Texts are moved out and the lists cleared, so that each is reported once, at the first
        // decision after it arrived.
        for (std::string& text : view->messages) {
            run.events.push_back(Value{{"type", "message"}, {"text", std::move(text)}});
        }
        view->messages.clear();
        for (std::string& text : view->faults) {
            run.events.push_back(Value{{"type", "fault"}, {"text", std::move(text)}});
        }
        view->faults.clear();
    }
    // Copied, as `observed` itself is moved into the result; the next step's changes are measured
    // from here.
    run.previous = observed;

    std::string_view reason = "complete";
    if (run.until) reason = stop_reason(run, decision, observed);
    if (decision == nullptr && reason.empty()) reason = "exhausted";  // nothing to answer
    if (reason.empty()) {
        auto pick = parse_pick(run.picks.front(), *decision);
        std::string words = pick_words(run.picks.front(), *decision);
        run.picks.pop_front();
        if (!pick) {
            write_refused(server, run, refusal(pick.error(), *decision));
            return false;
        }
        auto chosen = engine::answerer::choose(session, keyed_value_new(decision->id, *pick));
        if (!chosen) {
            write_refused(server, run, refusal(chosen.error(), *decision));
            return false;
        }
        run.applied += 1;
        run.last_pick = std::move(words);
        server.pending = std::move(run);
        return true;
    }

    // The decision first, written straight into the text.
    Value result{{"state", std::move(observed)},
                 {"events", Value(std::move(run.events))},
                 {"grants", grants_json(session.journal, run.journal_start)}};
    // A plain choose gets neither field: it has one pick, which was applied before its run was
    // stored.
    if (run.until) {
        result["applied"] = run.applied;
        result["reason"] = reason;
    }
    tool_result_text(server, run.id, with_decision_text(decision, result), false);
    return false;
}

}  // namespace app::mcp
