/*
 * Turns a pending decision, journal entries and stored snapshots into JSON values, JSON text or a
 * plain sentence. A decision is first projected into a view by decision_parts, which hands its
 * list, text, time, movement and context parts to small helpers. decision_text takes a second
 * path: it renders everything but the movement as a value and splices the movement in as text, so
 * movement_json and append_movement must change together. The trace and the grant list both take
 * their grant numbers from one helper, which keeps the member names alike. Nothing is kept between
 * calls, so the functions can be called in any order.
 */
#include "app/mcp/describe.h"
#include "engine/play/decision.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "engine/core/json/write.h"
#include "engine/play/answerer.h"

namespace app::mcp {

namespace play = engine::play;

namespace {

template <typename T>
Value or_null(const std::optional<T>& value) {
    return value ? Value(*value) : Value(nullptr);
}

// Starts from an explicit array, since a default value would print as null instead of [] when
// there are no names.
Value names_of(const std::vector<std::string>& names) {
    Value out = Value::array();
    for (const auto& name : names) out.push_back(name);
    return out;
}

Value cell_json(const play::Cell& cell) {
    Value out = Value::array();
    out.push_back(cell.first);
    out.push_back(cell.second);
    return out;
}

Value list_json(const play::ListView& list) {
    Value out = Value::object();
    Value rows = Value::array();
    rows_json(rows, list.rows);
    out["rows"] = std::move(rows);
    out["current"] = static_cast<std::uint64_t>(list.current);
    out["more"] = list.more;
    out["money"] = list.money;
    return out;
}

Value input_json(const play::TextView& text) {
    Value out = Value::object();
    // The characters the field takes: its buffer less the terminator, and no more than fit.
    out["max_len"] = static_cast<std::uint64_t>(
        engine::answerer::text_capacity(text.charset, text.width, text.max_len));
    // Only the ASCII charset carries an alphabet; the others give null. Whatever is neither Ascii
    // nor Digits is reported as "upper", so a charset added to the variant needs its own branch
    // here.
    if (const auto* ascii = std::get_if<play::Ascii>(&text.charset)) {
        out["charset"] = "ascii";
        out["alphabet"] = ascii->alphabet;
    } else {
        out["charset"] = std::holds_alternative<play::Digits>(text.charset) ? "digits" : "upper";
        out["alphabet"] = nullptr;
    }
    // The width limit is a pair, the pixel budget followed by the table of widths: 100 pixels with
    // the table 3, 5 gives [100,[3,5]].
    if (text.width) {
        Value widths = Value::array();
        for (std::uint8_t w : text.width->table) widths.push_back(w);
        Value width = Value::array();
        width.push_back(text.width->pixels);
        width.push_back(std::move(widths));
        out["width"] = std::move(width);
    } else {
        out["width"] = nullptr;
    }
    return out;
}

Value time_json(const play::TimeView& time) {
    Value out = Value::object();
    out["max_ticks"] = time.max_ticks;
    out["directions"] = names_of(time.directions);
    return out;
}

Value movement_json(const play::Movement& movement) {
    Value out = Value::object();
    out["origin"] = cell_json(movement.origin);
    // Thousands of cells: each pair built at its size, in a list reserved whole.
    Value::array_t cells;
    cells.reserve(movement.cells.size());
    for (const auto& [row, col] : movement.cells)
        cells.emplace_back(Value::array_t{Value(row), Value(col)});
    out["cells"] = Value(std::move(cells));
    out["max_steps"] = movement.max_steps;
    Value directions = Value::array();
    // Only the names go out; the step that each direction stands for stays inside the game.
    for (const auto& [name, delta] : movement.directions) directions.push_back(name);
    out["directions"] = std::move(directions);
    out["bounds"] = cell_json(movement.bounds);
    return out;
}

Value context_json(const play::Context& context) {
    Value out = Value::object();
    out["program"] = context.program;
    out["routine"] = context.routine;
    out["table"] = or_null(context.table);
    out["who"] = or_null(context.who);
    out["depth"] = context.depth;
    return out;
}

// Takes the object by value and returns it, so a caller can put members of its own in front:
// grants_json passes one that already holds "decision", the trace an empty one.
Value grant_numbers(Value out, const play::JournalEntry& entry) {
    out["requested"] = entry.requested;
    out["used"] = entry.used;
    out["remaining"] = entry.remaining;
    return out;
}

}  // namespace

// Appends to what `out` already holds and adds nothing for an empty span, so the caller's empty
// array stays [].
void options_json(Value& out, std::span<const play::OptionView> options) {
    for (const auto& option : options) {
        Value o = Value::object();
        o["id"] = option.id;
        o["label"] = option.label;
        o["enabled"] = option.enabled;
        out.push_back(std::move(o));
    }
}

void rows_json(Value& out, std::span<const play::RowView> rows) {
    for (const auto& row : rows) {
        Value r = Value::object();
        r["id"] = row.id;
        r["label"] = engine::play::row_text(row.label);
        r["enabled"] = row.enabled;
        r["price"] = row.price;
        r["limit"] = row.limit;
        r["qty"] = row.qty;
        r["min_qty"] = row.min_qty;
        out.push_back(std::move(r));
    }
}

namespace {

// decision_json with the movement part null, so that a writer may put it in itself.
Value decision_parts(const play::Decision& decision, bool with_movement) {
    play::DecisionView view = play::decision_view(decision);
    // Changes only the view, never the decision. The "movement" member is still written below, as
    // null, and decision_text relies on finding it there.
    if (!with_movement) view.movement.reset();
    Value out = Value::object();
    out["id"] = view.id;
    out["kind"] = play::kind_name(view.kind);
    out["prompt"] = or_null(view.title);
    out["default"] = or_null(view.default_id);
    out["state"] = view.state_hash;
    Value options = Value::array();
    options_json(options, view.options);
    out["options"] = std::move(options);
    // Each part that the decision lacks is written as null instead of being left out, so a reader
    // can count on the key.
    out["list"] = view.list ? list_json(*view.list) : Value(nullptr);
    out["input"] = view.text ? input_json(*view.text) : Value(nullptr);
    out["time"] = view.time ? time_json(*view.time) : Value(nullptr);
    out["movement"] = view.movement ? movement_json(*view.movement) : Value(nullptr);
    out["context"] = context_json(view.context);
    return out;
}

// A string as the compact writer writes it: plain printable ASCII as it is, anything else
// through the writer itself.
void append_string(std::string& out, std::string_view text) {
    // Quotes, backslashes, control characters and bytes from 0x80 up are left to the writer, which
    // knows how to escape or check them; the rest can be copied between two quotes unchanged.
    const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    });
    if (!plain) {
        out += engine::json::compact(Value(std::string(text)));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

void append_integer(std::string& out, std::int64_t value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // always fits and its error code needs no check. No terminator is written, hence the append by
    // range.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Must give the same text as cell_json in compact form: the cell (-3, 12) becomes [-3,12], without
// spaces.
void append_cell(std::string& out, const play::Cell& cell) {
    out += '[';
    append_integer(out, cell.first);
    out += ',';
    append_integer(out, cell.second);
    out += ']';
}

// movement_json's compact text, written straight into `out`.
void append_movement(std::string& out, const play::Movement& movement) {
    // The member names, their order and the absence of spaces have to match what the compact
    // writer makes of movement_json, or decision_text would differ from decision_json.
    out += "{\"origin\":";
    append_cell(out, movement.origin);
    out += ",\"cells\":[";
    // Room for cells of up to three digits a coordinate ("[123,123],").
    out.reserve(out.size() + 10 * movement.cells.size() + 256);
    for (std::size_t i = 0; i < movement.cells.size(); ++i) {
        if (i != 0) out += ',';
        append_cell(out, movement.cells[i]);
    }
    out += "],\"max_steps\":";
    append_integer(out, movement.max_steps);
    out += ",\"directions\":[";
    bool first = true;
    for (const auto& [name, delta] : movement.directions) {
        if (!first) out += ',';
        first = false;
        append_string(out, name);
    }
    out += "],\"bounds\":";
    append_cell(out, movement.bounds);
    out += '}';
}

}  // namespace

Value decision_json(const play::Decision& decision) {
    return decision_parts(decision, true);
}

std::string decision_text(const play::Decision& decision) {
    std::string text = engine::json::compact(decision_parts(decision, false));
    // Without a movement the null is already the right answer and the text is complete.
    if (!decision.movement) return text;
    // The null stands where the movement goes; outside a string no `"` follows a letter, so
    // the member's name is found only where it is one.
    constexpr std::string_view kNull = "\"movement\":null";
    const std::size_t at = text.find(kNull);
    std::string out;
    out.reserve(text.size() + 10 * decision.movement->cells.size() + 256);
    // The searched text is 15 characters long, 11 for the quoted name and colon and 4 for null.
    // The first copy keeps the 11, the movement takes the place of the 4, and the second copy
    // resumes after all 15.
    out.append(text, 0, at + kNull.size() - 4);
    append_movement(out, *decision.movement);
    out.append(text, at + kNull.size());
    return out;
}

std::string with_decision_text(const play::Decision* decision, const Value& object) {
    std::string out = "{\"decision\":";
    if (decision != nullptr)
        out += decision_text(*decision);
    else
        out += "null";
    const std::string rest = engine::json::compact(object);
    // An empty object prints as {}, two characters, and needs only the closing brace. Otherwise
    // the text is taken from its second character, which drops the opening brace and keeps the
    // closing one: {"a":1} with no decision gives {"decision":null,"a":1}. `object` must therefore
    // be a JSON object, and without a "decision" member of its own.
    if (rest.size() > 2) {
        out += ',';
        out.append(rest, 1);
    } else {
        out += '}';
    }
    return out;
}

Value pick_to_value(const play::Pick& pick) {
    return std::visit(
        [](const auto& p) -> Value {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, play::PickRow>) {
                Value out = Value::object();
                out["row"] = p.id;
                out["qty"] = p.qty;
                return out;
            } else if constexpr (std::is_same_v<P, play::PickNumber>) {
                // Stored as a signed integer whatever its sign, so it reads back as one.
                return Value(static_cast<Value::number_integer_t>(p.value));
            } else {
                // Reached by the option id and the text answer, which both hold their string in
                // `text`; another alternative without that field would not compile here.
                return Value(p.text);
            }
        },
        pick);
}

Value trace_entries_json(std::span<const play::JournalEntry> entries) {
    Value out = Value::array();
    for (const auto& entry : entries) {
        Value e = Value::object();
        e["decision"] = entry.decision;
        e["pick"] = pick_to_value(entry.pick);
        e["before"] = entry.before;
        e["after"] = or_null(entry.after);
        e["label_hash"] = or_null(entry.label_hash);
        e["grant"] = grant_numbers(Value::object(), entry);
        out.push_back(std::move(e));
    }
    return out;
}

Value trace_answer(const play::Journal& journal) {
    Value out = Value::object();
    out["hash_version"] = journal.hash_version;
    out["entries"] = trace_entries_json(journal.entries);
    return out;
}

Value grants_json(std::span<const play::JournalEntry> entries, std::size_t journal_start) {
    Value out = Value::array();
    // With five entries and a start of 3, the entries at index 3 and 4 are listed; a start at or
    // past the end gives [].
    for (std::size_t i = journal_start; i < entries.size(); ++i) {
        Value g = Value::object();
        g["decision"] = entries[i].decision;
        out.push_back(grant_numbers(std::move(g), entries[i]));
    }
    return out;
}

std::string accepted_picks(const play::Decision& d) {
    std::vector<std::string> forms;
    std::string ids;
    for (const play::DecisionOption& option : d.options) {
        // Disabled options are left out of the sentence, and if none is enabled the option form is
        // dropped altogether.
        if (!option.enabled) continue;
        if (!ids.empty()) ids += ", ";
        ids += option.id;
    }
    if (!ids.empty()) forms.push_back("an option id (" + ids + ")");
    // A list alone is not enough: the row form is offered only when the decision's kind is the
    // list kind.
    if (d.list && d.kind == play::kList) forms.push_back("{\"row\": <row id>, \"qty\": <count>}");
    if (d.text) {
        // The same capacity call as in input_json, so the sentence and the "max_len" member state
        // the same limit.
        const std::size_t chars =
            engine::answerer::text_capacity(d.text->charset, d.text->width, d.text->max_len);
        std::string form = d.kind == play::kNumber
                               ? fmt::format("a number of at most {} digits", chars)
                               : fmt::format("a text of at most {} characters", chars);
        if (d.text->width)
            form += fmt::format(" whose widths add up to at most {} pixels", d.text->width->pixels);
        forms.push_back(std::move(form));
    }
    // Generic, so that it takes the direction tables of both the time and the movement part; it
    // reads only the names and joins them as n|s.
    const auto names = [](const auto& directions) {
        std::string out;
        for (const auto& [name, value] : directions) {
            if (!out.empty()) out += "|";
            out += name;
        }
        return out;
    };
    // Waiting is offered only at ground and space decisions, even if another kind carries a time
    // part. With directions n and s and 10 ticks the forms are wait:<1..10> and
    // move:<n|s>:<1..10>.
    if (d.time && (d.kind == play::kGround || d.kind == play::kSpace)) {
        forms.push_back(fmt::format("wait:<1..{}>", d.time->max_ticks));
        if (!d.time->directions.empty())
            forms.push_back(
                fmt::format("move:<{}>:<1..{}>", names(d.time->directions), d.time->max_ticks));
    }
    if (d.movement) {
        forms.push_back(
            fmt::format("move:<{}>:<1..{}>", names(d.movement->directions), d.movement->max_steps));
        forms.push_back("move:cell/<row>,<column> or menu:cell/<row>,<column>");
    }
    std::string out = "this decision accepts ";
    if (forms.empty()) return out + "no pick";
    for (std::size_t i = 0; i < forms.size(); ++i) {
        // The last separator is " or ", the earlier ones commas: two forms read "A or B", three
        // "A, B or C".
        if (i != 0) out += i + 1 == forms.size() ? " or " : ", ";
        out += forms[i];
    }
    return out;
}

Value snapshot_list_json(const play::Snapshot& snapshot) {
    Value out = Value::object();
    out["id"] = snapshot.id;
    out["name"] = snapshot.name;
    out["created"] = snapshot.created;
    out["build"] = snapshot.build;
    Value at = Value::object();
    // The sequence number is written as a string with a prefix, so 12 becomes "d:12".
    at["decision"] = "d:" + std::to_string(snapshot.sequence);
    at["state"] = snapshot.hash;
    out["at"] = std::move(at);
    return out;
}

}  // namespace app::mcp
