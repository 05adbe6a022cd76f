/*
 * Builds one string by appending. The small methods return the writer so that calls chain; the
 * record methods are made from them, return nothing and write their fields in a fixed order. A
 * caller writes a value or record and then calls take. Since the text is hashed, a change of
 * order, spacing or punctuation changes the hashes as well.
 */
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/core/debug_text.h"
#include "engine/data/bin.h"
#include "engine/play/decision.h"

// The writer of the frozen text forms that feed hashes: a record as its type name and its fields
// by name, absent parts as None, present ones in Some(...), texts quoted, lists in brackets.
namespace engine::play::text_form {

// Appends the text forms of the hashed types to one string.
class Writer {
public:
    // Moves the string out, so it belongs at the end of a writer's use; what out_ holds afterwards
    // is unspecified.
    std::string take() { return std::move(out_); }

    Writer& raw(std::string_view s) {
        out_ += s;
        return *this;
    }
    template <typename T>
    Writer& num(T value) {
        // An 8-bit unsigned value comes out as a number too, not as a character, and no locale
        // grouping is applied.
        fmt::format_to(std::back_inserter(out_), "{}", value);
        return *this;
    }
    Writer& boolean(bool b) { return raw(b ? "true" : "false"); }
    Writer& text(std::string_view s) { return raw(bin::quoted(s)); }
    // A text quoted by the Unicode-aware rules of the combat and flight records.
    Writer& debug_text(std::string_view s) { return raw(engine::debug_text::quoted(s)); }
    // Writes the separator as well as the name, so the first field of a record must pass true or
    // its text would begin with a comma.
    Writer& field(std::string_view name, bool first = false) {
        if (!first) raw(", ");
        return raw(name).raw(": ");
    }
    Writer& event(const InputEvent& e) { return raw(input::to_text(e)); }
    template <typename Range>
    Writer& events(const Range& events) {
        raw("[");
        bool first = true;
        for (const auto& e : events) {
            if (!first) raw(", ");
            first = false;
            event(e);
        }
        return raw("]");
    }
    Writer& cell(const Cell& c) { return raw("(").num(c.first).raw(", ").num(c.second).raw(")"); }

    template <typename T, typename F>
    Writer& optional(const std::optional<T>& value, F&& write) {
        // The callback runs only for a present value: 5 written with num gives Some(5).
        if (!value) return raw("None");
        raw("Some(");
        write(*value);
        return raw(")");
    }

    void row(const Row& r) {
        raw("Row { ").field("id", true).text(r.id);
        field("label").text(r.label);
        field("enabled").boolean(r.enabled);
        field("price").num(r.price);
        field("limit").num(r.limit);
        field("qty").num(r.qty);
        field("min_qty").num(r.min_qty);
        field("input").events(r.input);
        raw(" }");
    }
    void list(const List& l) {
        raw("List { ").field("rows", true).raw("[");
        for (std::size_t i = 0; i < l.rows.size(); ++i) {
            if (i) raw(", ");
            row(l.rows[i]);
        }
        raw("]");
        // Here more comes before money, unlike in ListView; the order belongs to the text and not
        // to a struct.
        field("current").num(l.current);
        field("more").boolean(l.more);
        field("money").num(l.money);
        field("increase").events(l.increase);
        field("decrease").events(l.decrease);
        field("submit").events(l.submit);
        raw(" }");
    }
    // Ascii is the last branch and has no test of its own: with a further alternative, std::get
    // would throw bad_variant_access.
    void charset(const Charset& c) {
        if (std::holds_alternative<Digits>(c))
            raw("Digits");
        else if (std::holds_alternative<UpperAscii>(c))
            raw("UpperAscii");
        else
            raw("Ascii(").text(std::get<Ascii>(c).alphabet).raw(")");
    }
    void text_input(const TextInput& t) {
        raw("TextInput { ").field("max_len", true).num(t.max_len);
        field("charset");
        charset(t.charset);
        field("submit").events(t.submit);
        // A width of 80 pixels with the table 6, 7 gives Some((80, [6, 7])); the outer parentheses
        // come from optional.
        field("width").optional(t.width, [this](const FieldWidth& w) {
            raw("(").num(w.pixels).raw(", [");
            for (std::size_t i = 0; i < w.table.size(); ++i) {
                if (i) raw(", ");
                num(w.table[i]);
            }
            raw("])");
        });
        raw(" }");
    }
    void time_input(const TimeInput& t) {
        raw("TimeInput { ").field("max_ticks", true).num(t.max_ticks);
        field("directions").raw("{");
        bool first = true;
        // The pairs are written in the order the container yields them, so that order has to be
        // the same on each run for the hash to hold.
        for (const auto& [name, key] : t.directions) {
            if (!first) raw(", ");
            first = false;
            text(name).raw(": ").num(key);
        }
        raw("} }");
    }
    void movement(const Movement& m) {
        // An origin of 4 and 7 is written as (4, 7); cells, direction deltas and bounds take the
        // same form.
        raw("Movement { ").field("origin", true).cell(m.origin);
        field("cells").raw("[");
        for (std::size_t i = 0; i < m.cells.size(); ++i) {
            if (i) raw(", ");
            cell(m.cells[i]);
        }
        raw("]");
        field("max_steps").num(m.max_steps);
        field("directions").raw("{");
        bool first = true;
        for (const auto& [name, delta] : m.directions) {
            if (!first) raw(", ");
            first = false;
            text(name).raw(": ").cell(delta);
        }
        raw("}");
        field("bounds").cell(m.bounds);
        raw(" }");
    }

private:
    std::string out_;
};

}  // namespace engine::play::text_form
