#include "engine/play/decision.h"

#include <array>
#include <iterator>

#include <fmt/format.h>

#include "engine/data/bin.h"

namespace engine::play {

std::string kind_name(std::uint8_t kind) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "menu", "yesno", "list", "text", "number", "ack", "ground", "space", "combat.turn"};
    if (kind < kNames.size()) return std::string(kNames[kind]);
    return fmt::format("{}", kind);
}

std::string site_word(const Context& context) {
    return context.program + "." + context.routine;
}

Decision decision_of_prompt(const Decision& decision) {
    return decision;
}

}  // namespace engine::play

namespace engine::play::text_form {

namespace {

// Appends the text forms of the hashed types to one string.
class Writer {
public:
    std::string take() { return std::move(out_); }

    Writer& raw(std::string_view s) {
        out_ += s;
        return *this;
    }
    template <typename T>
    Writer& num(T value) {
        fmt::format_to(std::back_inserter(out_), "{}", value);
        return *this;
    }
    Writer& boolean(bool b) { return raw(b ? "true" : "false"); }
    Writer& text(std::string_view s) { return raw(bin::quoted(s)); }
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
        field("current").num(l.current);
        field("more").boolean(l.more);
        field("money").num(l.money);
        field("increase").events(l.increase);
        field("decrease").events(l.decrease);
        field("submit").events(l.submit);
        raw(" }");
    }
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
        for (const auto& [name, key] : t.directions) {
            if (!first) raw(", ");
            first = false;
            text(name).raw(": ").num(key);
        }
        raw("} }");
    }
    void movement(const Movement& m) {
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

}  // namespace

std::string of(const Context& c) {
    Writer w;
    w.raw("Context { ").field("program", true).text(c.program);
    w.field("routine").text(c.routine);
    w.field("table").optional(c.table, [&](const std::string& t) { w.text(t); });
    w.field("who").optional(c.who, [&](std::uint64_t v) { w.num(v); });
    w.field("depth").num(c.depth).raw(" }");
    return w.take();
}

std::string of(const std::optional<std::string>& text) {
    Writer w;
    w.optional(text, [&](const std::string& t) { w.text(t); });
    return w.take();
}

std::string of(const std::optional<List>& list) {
    Writer w;
    w.optional(list, [&](const List& l) { w.list(l); });
    return w.take();
}

std::string of(const std::optional<TextInput>& text) {
    Writer w;
    w.optional(text, [&](const TextInput& t) { w.text_input(t); });
    return w.take();
}

std::string of(const std::optional<TimeInput>& time) {
    Writer w;
    w.optional(time, [&](const TimeInput& t) { w.time_input(t); });
    return w.take();
}

std::string of(const std::optional<Movement>& movement) {
    Writer w;
    w.optional(movement, [&](const Movement& m) { w.movement(m); });
    return w.take();
}

std::string of(const std::deque<InputEvent>& events) {
    Writer w;
    w.events(events);
    return w.take();
}

}  // namespace engine::play::text_form
