/*
 * Checks a recorded run of decisions line by line and splits it into branches of answered records.
 * The first non-blank line must pass the header check and creates a Verifier; each later one is
 * parsed and handed to it, where the type member picks the handler. The handlers share one state:
 * an at line sets the boundary, a pick must match it, an entry must repeat both and fixes what the
 * next at line says, and a restore returns to an earlier boundary. A terminal line ends the
 * events, and the branches are collected at the end. Separate functions convert single records
 * from and to JSON and into journal entries.
 */
#include "app/mcp/trace.h"

#include <array>
#include <limits>
#include <utility>

#include "app/mcp/route.h"
#include "engine/core/json/equal.h"
#include "engine/core/json/record.h"
#include "engine/core/within_memory.h"
#include "engine/play/replay.h"

namespace app::mcp::trace {

namespace {

namespace json = engine::json;
namespace play = engine::play;
using engine::fail;
using engine::Result;

// read_record addresses these fields by index, 0 for decision up to 8 for remaining, so the order
// here and the indexes there must change together.
constexpr std::array<std::string_view, 9> kRecordFields = {
    "decision", "kind", "pick", "before", "after", "label_hash", "requested", "used", "remaining"};
constexpr json::Shape kRecordShape{"struct Record", "struct Record with 9 elements", kRecordFields,
                                   true};

// The largest start_tick a header may hold: 4294967295 passes, 4294967296 is refused.
constexpr std::uint64_t kMaxTick = std::numeric_limits<std::uint32_t>::max();
// The one sequence number without a successor; entry refuses it because adding 1 would wrap to 0.
constexpr std::uint64_t kNoSequence = std::numeric_limits<std::uint64_t>::max();

// A number of the non-negative integer kind.
std::optional<std::uint64_t> whole(const Value* v) {
    // An absent member, a float such as 3.0 and a negative number all give no value, so a caller
    // needs one test for them.
    if (v == nullptr) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    // A signed integer can still be non-negative, so its sign is read before the cast, which would
    // turn -1 into a huge count.
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::nullopt;
}

// The result points into the object, so it is valid only while that object lives unchanged. Null
// stands for a missing key and for a value that is no object; a key that holds JSON null gives a
// pointer to that null.
const Value* member(const Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const engine::json::String* text_of(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    return v != nullptr && v->is_string() ? &v->get_ref<const engine::json::String&>() : nullptr;
}

// A key compared with a text passes only when it holds a string equal to it.
bool holds(const Value& object, std::string_view key, std::string_view text) {
    const engine::json::String* v = text_of(object, key);
    return v != nullptr && *v == text;
}

// An empty line is blank too, since the search then finds nothing. The carriage return in the set
// covers empty lines with Windows line ends.
bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t\f\r\n") == std::string_view::npos;
}

// Walks the members until the key matches and reads its sequence, stopping at the first item that
// is no record. A line without the key fails with a fault worded as if it held null.
Result<std::vector<Record>> read_records(const json::Node& line, std::string_view key) {
    const auto members = line.members();
    for (const auto& [name, node] : members) {
        if (name != key) continue;
        auto items = json::to_sequence(node);
        if (!items) return fail(std::move(items.error()));
        std::vector<Record> records;
        for (const json::Node& item : *items) {
            auto record = read_record(item);
            if (!record) return fail(std::move(record.error()));
            records.push_back(std::move(*record));
        }
        return records;
    }
    return fail(line.fault_at_end("invalid type: null, expected a sequence"));
}

Result<Record> read_member_record(const json::Node& line, std::string_view key) {
    for (const auto& [name, node] : line.members()) {
        if (name == key) return read_record(node);
    }
    return fail(
        line.fault_at_end("invalid type: null, expected " + std::string(kRecordShape.name)));
}

// An empty list is a prefix of everything, which is what lets a restore go back to the start of
// the run.
bool is_prefix(const std::vector<Record>& list, const std::vector<Record>& of) {
    if (list.size() > of.size()) return false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!same_record(list[i], of[i])) return false;
    }
    return true;
}

// What the next at line has to say after an entry or a restore. It carries no kind, so that at
// line may bring a new one.
struct Expected {
    std::string decision;
    std::string state;
};

// The reader's state over the event lines.
class Verifier {
public:
    Verifier(std::uint64_t format, std::uint64_t route_steps)
        : format_(format), route_steps_(route_steps) {}

    // Checks one event line; an error text ends the check.
    Result<void> line(const json::Node& node) {
        const Value& v = node.value();
        const engine::json::String* type = text_of(v, "type");
        if (type == nullptr) return fail("invalid trace event");
        if (*type == "at") return at(v);
        if (*type == "pick") return pick(v);
        if (*type == "entry") return entry(node);
        // In format 1 a step line falls through to the refusal at the end.
        if (*type == "step" && format_ == 2) return step(v);
        if (*type == "restore") return restore(node);
        if (*type == "complete") return complete(v);
        if (*type == "prefix_verified") return prefix_verified(v);
        return fail("invalid trace event");
    }

    bool terminal() const { return terminal_; }

    void finish(VerifiedTrace& out) {
        // After an entry or a restore with no at line behind it, the run has already moved on to
        // the expected decision, so that becomes the boundary, with an empty kind because Expected
        // holds none. A trace without an at line adds no branch.
        if (expected_) boundary_ = DecisionBoundary{expected_->decision, expected_->state, ""};
        if (boundary_) branches_.push_back(TraceBranch{std::move(entries_), std::move(*boundary_)});
        out.branches = std::move(branches_);
        out.complete = complete_;
    }

private:
    Result<void> at(const Value& v) {
        // An accepted pick has to be closed by its entry first; otherwise the answer would drop
        // out of the chain.
        if (accepted_) return fail("at before accepted pick completed");
        const engine::json::String* decision = text_of(v, "decision");
        const engine::json::String* state = text_of(v, "state");
        const engine::json::String* kind = text_of(v, "kind");
        if (decision == nullptr || state == nullptr || kind == nullptr)
            return fail("missing trace string");
        DecisionBoundary here{std::string(*decision), std::string(*state), std::string(*kind)};
        if (expected_) {
            // The expectation is used up here, so it binds exactly one at line and picks are
            // allowed again.
            const Expected want = std::exchange(expected_, std::nullopt).value();
            if (here.decision != want.decision || here.state != want.state)
                return fail("at differs from entry/restore result");
        } else if (!boundary_) {
            // Only the first at line gets here, since boundary_ stays set from then on.
            if (here.decision != "d:1") return fail("trace must begin at d:1");
        } else if (here != *boundary_) {
            // With no entry or restore in between, a repeated at line has to match the last one in
            // all three fields, kind included.
            return fail("at differs at unchanged boundary");
        }
        // Kept for restore, which may only return to a place found in this list. The copy has to
        // come before the move below.
        reached_.push_back(here);
        boundary_ = std::move(here);
        return {};
    }

    Result<void> pick(const Value& v) {
        if (!boundary_) return fail("pick without at");
        // Refuses a second pick before the entry, and a pick between an entry or restore and the
        // at line it calls for.
        if (accepted_ || expected_ || !holds(v, "decision", boundary_->decision) ||
            !holds(v, "kind", boundary_->kind) || !holds(v, "before", boundary_->state))
            return fail("pick differs from decision boundary");
        const Value* p = member(v, "pick");
        // A missing pick is stored as JSON null and still counts as accepted: the optional, not
        // the value, tells whether an answer is pending.
        accepted_ = p != nullptr ? *p : Value();
        return {};
    }

    Result<void> entry(const json::Node& node) {
        if (!boundary_) return fail("entry without at");
        if (!accepted_) return fail("entry without accepted pick");
        // Taken out at once, so accepted_ is empty before expected_ is set below; the two are
        // never set together.
        const Value picked = std::exchange(accepted_, std::nullopt).value();
        auto record = read_member_record(node, "entry");
        if (!record) return fail(std::move(record.error()));
        if (record->decision != boundary_->decision || record->kind != boundary_->kind ||
            record->before != boundary_->state || !engine::json::equal(record->pick, picked))
            return fail("entry differs from at/pick");
        route::IdFault fault{};
        const auto n = route::decision_number(record->decision, &fault);
        if (!n) return fail(fault == route::IdFault::Prefix ? "bad decision" : "bad sequence");
        if (*n == kNoSequence) return fail("sequence overflow");
        // A record may lack its after state, but here it is needed as the state the next at line
        // must show.
        if (!record->after) return fail("incomplete entry");
        // An entry numbered 4 makes the next at line carry decision_id(5) and the state this entry
        // ended in.
        expected_ = Expected{engine::replay::decision_id(*n + 1), *record->after};
        entries_.push_back(std::move(*record));
        return {};
    }

    Result<void> step(const Value& v) {
        if (!boundary_) return fail("step without at");
        // Counted before the comparison, so indexes run from 1 without gaps: the third step line
        // must say 3. A missing index is an empty optional and never equals the count.
        ++steps_;
        const auto index = whole(member(v, "index"));
        if (steps_ > route_steps_ || accepted_ || expected_ || index != steps_ ||
            !holds(v, "decision", boundary_->decision) || !holds(v, "state", boundary_->state) ||
            !holds(v, "kind", boundary_->kind))
            return fail("step differs from verified boundary/count");
        return {};
    }

    Result<void> restore(const json::Node& node) {
        const Value& v = node.value();
        if (accepted_ || expected_) return fail("restore before completed boundary");
        if (!boundary_) return fail("restore without at");
        auto list = read_records(node, "entries");
        if (!list) return fail(std::move(list.error()));
        // The restored entries must be the beginning of a recorded chain: the current one is tried
        // first, then the branches left by earlier restores.
        bool found = is_prefix(*list, entries_);
        for (std::size_t i = 0; !found && i < branches_.size(); ++i)
            found = is_prefix(*list, branches_[i].entries);
        // An empty list goes back to the first state reached; reached_ has an element here because
        // at fills it whenever it sets boundary_. Otherwise the target is the after state of the
        // last listed record, and a record without one fails below.
        const std::optional<std::string> target =
            list->empty() ? std::optional<std::string>(reached_.front().state) : list->back().after;
        const engine::json::String* decision = text_of(v, "decision");
        const engine::json::String* state = text_of(v, "state");
        // Answering the listed records leads to the following decision: two entries must name
        // decision_id(3), an empty list decision_id(1).
        if (!found || decision == nullptr ||
            *decision != engine::replay::decision_id(list->size() + 1) || state == nullptr ||
            !target || *state != *target)
            return fail("restore target differs from recorded chain");
        const DecisionBoundary* reached = nullptr;
        for (const DecisionBoundary& b : reached_) {
            if (b.decision == *decision && b.state == *state) {
                reached = &b;
                break;
            }
        }
        if (reached == nullptr) return fail("restore target was never reached");
        expected_ = Expected{reached->decision, reached->state};
        // The chain left behind is kept as a branch with its last boundary before the restored
        // prefix replaces it. boundary_ keeps its old value until the at line that expected_ now
        // demands.
        branches_.push_back(TraceBranch{std::move(entries_), *boundary_});
        entries_ = std::move(*list);
        return {};
    }

    Result<void> complete(const Value& v) {
        if (!boundary_) return fail("complete without at");
        const auto steps = whole(member(v, "steps"));
        // Both formats need a steps member of at least 1; only format 2 compares it with the
        // counted lines.
        if (accepted_ || expected_ || !holds(v, "state", boundary_->state) || !steps || *steps == 0)
            return fail("incomplete terminal record");
        if (format_ == 2) {
            // Three numbers must agree: with route_steps 3 in the header, three step lines must
            // have passed and this line must say 3.
            if (*steps != steps_ || route_steps_ != steps_)
                return fail("completion does not cover every route step");
            complete_ = true;
        }
        // Format 1 ends here too but leaves complete_ false, since it has no step lines to show
        // coverage.
        terminal_ = true;
        return {};
    }

    // Ends the trace without marking it complete. After an entry or a restore the report must name
    // the expected decision, otherwise the last boundary.
    Result<void> prefix_verified(const Value& v) {
        if (expected_) {
            if (!holds(v, "decision", expected_->decision) || !holds(v, "state", expected_->state))
                return fail("prefix report differs from entry result");
        } else if (boundary_) {
            if (!holds(v, "decision", boundary_->decision) || !holds(v, "state", boundary_->state))
                return fail("prefix report differs from boundary");
        }
        terminal_ = true;
        return {};
    }

    std::uint64_t format_;
    // 0 for a format 1 header without route_steps; only the format 2 checks use it.
    std::uint64_t route_steps_;
    // Set by the latest at line and empty until the first one; the other handlers compare their
    // lines with it.
    std::optional<DecisionBoundary> boundary_;
    std::optional<Value> accepted_;  // the pick of the accepted pick line
    // Set by entry and restore, cleared by the next at line; while it is set, picks, steps,
    // restores and complete lines are refused.
    std::optional<Expected> expected_;
    // Records of the current branch; after a restore it begins with the restored ones, so branches
    // can share their first records.
    std::vector<Record> entries_;
    std::vector<DecisionBoundary> reached_;
    std::deque<TraceBranch> branches_;
    // Counts over the whole trace; a restore does not reset it.
    std::uint64_t steps_ = 0;
    bool terminal_ = false;
    bool complete_ = false;
};

// The header's checks in their order; the format on success.
Result<std::uint64_t> check_header(const Value& h) {
    // whole and holds turn missing members into mismatches, so a header that is no object or lacks
    // hash_version gets the version error.
    const auto format = whole(member(h, "format"));
    if (!holds(h, "type", "header") || !format || (*format != 1 && *format != 2) ||
        whole(member(h, "hash_version")) != play::kHashVersion)
        return fail("unsupported trace/header/hash version");
    if (text_of(h, "start") == nullptr || text_of(h, "gamefiles") == nullptr)
        return fail("missing trace string");
    const auto tick = whole(member(h, "start_tick"));
    if (!tick || *tick > kMaxTick) return fail("invalid trace tick");
    const auto timeout = whole(member(h, "timeout_ms"));
    if (!timeout || *timeout < 1 || *timeout > route::kMaxTimeoutMs)
        return fail("invalid trace timeout");
    if (*format == 2) {
        const auto steps = whole(member(h, "route_steps"));
        if (!steps || *steps == 0) return fail("missing route step count");
    }
    return *format;
}

}  // namespace

bool same_record(const Record& a, const Record& b) {
    return a.decision == b.decision && a.kind == b.kind && engine::json::equal(a.pick, b.pick) &&
           a.before == b.before && a.after == b.after && a.label_hash == b.label_hash &&
           a.requested == b.requested && a.used == b.used && a.remaining == b.remaining;
}

Result<VerifiedTrace> verify_trace(const std::filesystem::path& path) {
    auto text = route::read_limited(path);
    if (!text) return fail(std::move(text.error()));
    return engine::within_memory([&] { return verify_trace_text(*text); });
}

Result<VerifiedTrace> verify_trace_text(std::string_view text) {
    VerifiedTrace out;
    std::optional<Verifier> verifier;
    std::size_t at = 0;
    // The bound includes size(), so an empty text still runs once. A last line without a newline
    // sets at to size() + 1 and ends the loop; a closing newline leaves one empty line, which is
    // skipped as blank.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (is_blank(line)) continue;
        if (!verifier) {
            auto header = json::read(line);
            if (!header) return fail(std::move(header.error()));
            auto format = check_header(*header);
            if (!format) return fail(std::move(format.error()));
            // In format 2 the header check has already ensured a count of at least 1; format 1 may
            // lack it and gets 0.
            verifier.emplace(*format, whole(member(*header, "route_steps")).value_or(0));
            out.header = std::move(*header);
            continue;
        }
        // Blank lines after the terminal record were skipped above; any other line fails here,
        // before it is parsed.
        if (verifier->terminal()) return fail("events after terminal record");
        auto doc = json::read_document(line);
        if (!doc) return fail(std::move(doc.error()));
        if (auto ok = verifier->line(json::root(*doc)); !ok) return fail(std::move(ok.error()));
        // Moved out only after the check, which reads the same document.
        out.lines.push_back(std::move(doc->value));
    }
    if (!verifier) return fail("empty trace");
    // A text that stops without a terminal line still succeeds, with complete left false.
    verifier->finish(out);
    return out;
}

Value record_to_json(const Record& record) {
    Value out = Value::object();
    out["decision"] = record.decision;
    out["kind"] = record.kind;
    out["pick"] = record.pick;
    out["before"] = record.before;
    out["after"] = record.after ? Value(*record.after) : Value();
    out["label_hash"] = record.label_hash ? Value(*record.label_hash) : Value();
    out["requested"] = record.requested;
    out["used"] = record.used;
    out["remaining"] = record.remaining;
    return out;
}

// Once the shape is accepted, fields are read in table order and the first failure returns at
// once, so with several bad fields the earliest one is reported. The two local helpers check
// presence, then type, and write to the record only on success.
Result<Record> read_record(const json::Node& node) {
    auto fields = json::record(node, kRecordShape);
    if (!fields) return fail(std::move(fields.error()));
    Record record;
    const auto text = [&](std::size_t field, std::string& out) -> Result<void> {
        auto present = fields->required(field);
        if (!present) return fail(std::move(present.error()));
        auto value = json::to_text(*present);
        if (!value) return fail(std::move(value.error()));
        out = std::move(*value);
        return {};
    };
    const auto count = [&](std::size_t field, std::uint32_t& out) -> Result<void> {
        auto present = fields->required(field);
        if (!present) return fail(std::move(present.error()));
        auto value = json::to_u32(*present);
        if (!value) return fail(std::move(value.error()));
        out = *value;
        return {};
    };
    if (auto ok = text(0, record.decision); !ok) return fail(std::move(ok.error()));
    if (auto ok = text(1, record.kind); !ok) return fail(std::move(ok.error()));
    auto pick = fields->required(2);
    if (!pick) return fail(std::move(pick.error()));
    record.pick = pick->value();
    if (auto ok = text(3, record.before); !ok) return fail(std::move(ok.error()));
    // after and label_hash may be absent, but a value that is there must still have the right
    // type.
    if (const auto after = fields->optional(4)) {
        auto value = json::to_text(*after);
        if (!value) return fail(std::move(value.error()));
        record.after = std::move(*value);
    }
    if (const auto label_hash = fields->optional(5)) {
        auto value = json::to_u32(*label_hash);
        if (!value) return fail(std::move(value.error()));
        record.label_hash = *value;
    }
    if (auto ok = count(6, record.requested); !ok) return fail(std::move(ok.error()));
    if (auto ok = count(7, record.used); !ok) return fail(std::move(ok.error()));
    if (auto ok = count(8, record.remaining); !ok) return fail(std::move(ok.error()));
    return record;
}

Result<play::JournalEntry> record_to_entry(const Record& record) {
    auto pick = route::pick_of(record.pick);
    if (!pick) return fail("invalid trace pick");
    // pick_of is given only the JSON value, not the kind, so a text answer comes back as a PickId
    // and is rewrapped as PickText here. A text record with a label hash keeps the pick as it
    // came.
    if (record.kind == "text" && !record.label_hash) {
        const auto* id = std::get_if<play::PickId>(&*pick);
        if (id == nullptr) return fail("trace text pick must be a string");
        // id points into pick, so its text is copied into the new value before the assignment
        // replaces the old one.
        pick = play::PickText{id->text};
    }
    return play::JournalEntry{record.decision,   std::move(*pick), record.before, record.after,
                              record.label_hash, record.requested, record.used,   record.remaining};
}

}  // namespace app::mcp::trace
