/*
 * Turns an answer to the pending decision into native input, a stage action or a time grant, and
 * commits it to the session. choose checks that the answer fits the session's current decision,
 * then work_out picks a handler by the pick's variant and the decision's kind and metadata. Each
 * handler returns a NativeAnswer or a refusal without touching the session, so every check is done
 * before choose changes any state. The commit then drops the decision, queues the input and
 * action, sets the grant and appends a journal entry. While a replay root still has entries at the
 * cursor, the answer must also match the recorded one.
 */
#include "engine/play/answerer.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "engine/io/profile_scope.h"
#include "engine/play/hash.h"

namespace engine::answerer {

namespace {

using play::Cell;
using play::Decision;
using play::Events;
using play::GrantState;
using play::PlaySession;

constexpr std::string_view kNotOffered = "play: pick is not offered by this decision";

// The parts are views into `text` and must not outlive it. Empty parts are kept: "move:n:3" gives
// three parts, "move:" gives "move" and "", and an empty text gives one empty part, so callers can
// test the exact count.
std::vector<std::string_view> split_colons(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(':');
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool all_digits(std::string_view s) {
    // An empty text is refused here because all_of is true for an empty range.
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits (leading zeros allowed) fitting T; none on overflow. `s` must be all digits.
template <typename T>
std::optional<T> parse_unsigned(std::string_view s) {
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Overflow is reported through `ec`, so "70000" read as 16 bits gives none instead of a
    // wrapped 4464.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// An optional sign, then at least one digit, fitting 16 bits signed.
std::optional<std::int16_t> parse_i16(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (!all_digits(s)) return std::nullopt;
    auto magnitude = parse_unsigned<std::uint32_t>(s);
    // The negative side reaches one further: "-32768" passes, "+32768" and "32768" do not. The
    // magnitude is read as 32 bits so that 32768 can be held before the sign is applied.
    if (!magnitude || *magnitude > (negative ? 32768u : 32767u)) return std::nullopt;
    return static_cast<std::int16_t>(negative ? -static_cast<std::int32_t>(*magnitude)
                                              : static_cast<std::int32_t>(*magnitude));
}

// An option needs input, an action or both. Its input goes through expand_input, so an option
// holding a time or harness event is refused even when it also has an action.
Result<NativeAnswer> option_answer(const play::DecisionOption& option) {
    if (!option.enabled) return fail(fmt::format("play: option {} is disabled", option.id));
    if (option.input.empty() && !option.action) return fail("play: option has no native route");
    auto input = expand_input(option.input);
    if (!input) return fail(input.error());
    return NativeAnswer{std::move(*input), play::label_hash(option.label), {}, option.action};
}

// Reads "wait:<ticks>" or "move:<direction>:<ticks>" into a grant. For example, "wait:30" with
// max_ticks 100 gives requested and remaining 30 in state Waiting and no input, while "wait:0" and
// "wait:101" are refused.
Result<NativeAnswer> time_answer(const Decision& d, std::string_view pick) {
    if (!d.time) return fail("play: time is not offered");
    auto parts = split_colons(pick);
    std::string_view ticks_text;
    std::optional<std::uint16_t> key;
    if (parts.size() == 2 && parts[0] == "wait") {
        ticks_text = parts[1];
    } else if (parts.size() == 3 && parts[0] == "move") {
        auto it = d.time->directions.find(std::string(parts[1]));
        if (it == d.time->directions.end()) return fail("play: direction is not offered");
        key = it->second;
        ticks_text = parts[2];
    } else {
        return fail("play: expected wait:<ticks> or move:<direction>:<ticks>");
    }
    if (!all_digits(ticks_text)) return fail("play: ticks must be positive decimal digits");
    auto ticks = parse_unsigned<std::uint32_t>(ticks_text);
    if (!ticks) return fail("play: ticks exceed u32");
    if (*ticks < 1 || *ticks > d.time->max_ticks)
        return fail(fmt::format("play: ticks must be in 1..={}", d.time->max_ticks));
    NativeAnswer answer;
    answer.grant.requested = answer.grant.remaining = *ticks;
    answer.grant.state = GrantState::Waiting;
    if (key) {
        // This input does not pass through expand_input, so no KeyUp is added after the Key: the
        // key stays down, and the grant keeps its word and the KeyHeld state.
        answer.input.push_back(input::Key{*key});
        answer.grant.state = GrantState::KeyHeld;
        answer.grant.key = *key;
    }
    return answer;
}

// Resolves the answer to one target cell, checks it, then lets the cell resolver build the action.
// The caller must have checked d.movement, which is dereferenced here without a test.
Result<NativeAnswer> movement_answer(const Decision& d, std::string_view pick) {
    const play::Movement& m = *d.movement;
    Cell target;
    bool menu = false;
    bool step = false;
    // Both prefixes are 10 characters long, which is where the cell text starts. They are tested
    // before the colon grammar, since "move:cell/3,4" has just two colon parts and would be
    // refused there.
    if (pick.size() >= 10 && (pick.starts_with("menu:cell/") || pick.starts_with("move:cell/"))) {
        menu = pick.starts_with("menu:");
        auto cell = parse_cell(pick.substr(10));
        if (!cell) return fail(cell.error());
        target = *cell;
    } else {
        auto parts = split_colons(pick);
        if (parts.size() != 3 || parts[0] != "move")
            return fail(
                "play: expected move:<direction>:<cells>, move:cell/<row>,<column> or "
                "menu:cell/<row>,<column>");
        auto it = m.directions.find(std::string(parts[1]));
        if (it == m.directions.end()) return fail("play: direction is not offered");
        if (!all_digits(parts[2])) return fail("play: cells must be positive decimal digits");
        auto cells = parse_unsigned<std::uint16_t>(parts[2]);
        if (!cells) return fail("play: cell count exceeds u16");
        if (*cells < 1 || *cells > m.max_steps)
            return fail(fmt::format("play: cells must be in 1..={}", m.max_steps));
        auto fits = [](std::int64_t v) {
            return v >= std::numeric_limits<std::int16_t>::min() &&
                   v <= std::numeric_limits<std::int16_t>::max();
        };
        // The target is the origin plus the direction's delta times the count: from (5,5) with
        // delta (-1,0), three cells lead to (2,5). The sum is made in 64 bits so that the range
        // check sees the true value before the cast to 16 bits.
        std::int64_t row = m.origin.first + std::int64_t{*cells} * it->second.first;
        std::int64_t col = m.origin.second + std::int64_t{*cells} * it->second.second;
        if (!fits(row)) return fail("play: row out of bounds");
        if (!fits(col)) return fail("play: column out of bounds");
        target = {static_cast<std::int16_t>(row), static_cast<std::int16_t>(col)};
        step = true;
    }
    // Bounds are exclusive: a map of 20 rows has rows 0 to 19. parse_cell accepts negative
    // numbers, so they have to be refused here.
    if (target.first < 0 || target.first >= m.bounds.first || target.second < 0 ||
        target.second >= m.bounds.second)
        return fail("play: cell out of bounds");
    // The binary search relies on `cells` being sorted by row, then column. Cells named by row and
    // column skip this test and are left to the resolver to accept or refuse.
    if (step && !std::binary_search(m.cells.begin(), m.cells.end(), target))
        return fail(
            "play: cell is outside the reachable movement range; request its menu for a "
            "longer route");
    if (!d.cell_resolver) return fail("play: cell has no native route");
    auto action = (*d.cell_resolver)(target.first, target.second, menu);
    if (!action) return fail(action.error());
    std::string label =
        menu ? fmt::format("Actions: cell/{},{}", target.first, target.second) : "Move";
    return NativeAnswer{{}, play::label_hash(label), {}, std::move(*action)};
}

// Builds the keystrokes that move to the row, change its quantity step by step and submit the
// list. Rows are looked up by id, and the first match is taken.
Result<NativeAnswer> row_answer(const Decision& d, const play::PickRow& pick) {
    if (!d.list) return fail("play: no list metadata");
    const play::List& list = *d.list;
    auto row = std::find_if(list.rows.begin(), list.rows.end(),
                            [&](const play::Row& r) { return r.id == pick.id; });
    if (row == list.rows.end()) return fail("play: unknown row");
    if (!row->enabled) return fail("play: row is disabled");
    if (pick.qty < row->min_qty) return fail("play: quantity is below row minimum");
    if (pick.qty > row->limit) return fail("play: quantity exceeds row limit");
    std::uint64_t cost = 0;
    // The cost covers the whole chosen quantity, not the change from row->qty: 5 at price 300
    // costs 1500 and is refused with money 1000. A product that overflows 64 bits is refused as
    // well.
    if (__builtin_mul_overflow(std::uint64_t{pick.qty}, row->price, &cost) || cost > list.money)
        return fail("play: insufficient money");
    // The quantity is reached from the one the list holds now: from 2 to 5 takes three increases,
    // from 5 to 2 three decreases. An equal quantity takes no steps, so missing step input is then
    // no obstacle.
    bool up = pick.qty > row->qty;
    std::uint32_t steps = up ? pick.qty - row->qty : row->qty - pick.qty;
    const Events& step_input = up ? list.increase : list.decrease;
    if (steps != 0 && step_input.empty()) return fail("play: quantity cannot be changed");
    // This cap bounds the size of the input built below, since each step repeats the whole step
    // sequence.
    if (steps > 65535) return fail("play: quantity sequence exceeds 65535 steps");
    auto to_row = expand_input(row->input);
    if (!to_row) return fail(to_row.error());
    auto step = expand_input(step_input);
    if (!step) return fail(step.error());
    auto submit = expand_input(list.submit);
    if (!submit) return fail(submit.error());
    // The order matters: the cursor must be on the row before its quantity changes, and the submit
    // must come last.
    Events input = std::move(*to_row);
    input.reserve(input.size() + steps * step->size() + submit->size());
    for (std::uint32_t i = 0; i < steps; ++i) input.insert(input.end(), step->begin(), step->end());
    input.insert(input.end(), submit->begin(), submit->end());
    if (input.empty()) return fail("play: row has no native route");
    return NativeAnswer{std::move(input), play::label_hash(row->label), {}, nullptr};
}

bool charset_accepts(const play::Charset& charset, char c) {
    // UpperAscii takes digits as well as capital letters, but no space or punctuation. Ascii takes
    // just the characters its alphabet lists.
    if (std::holds_alternative<play::Digits>(charset)) return c >= '0' && c <= '9';
    if (std::holds_alternative<play::UpperAscii>(charset))
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return std::get<play::Ascii>(charset).alphabet.find(c) != std::string::npos;
}

// Dispatches a pick to its handler without changing the session. A variant that does not suit the
// decision's kind is refused as not offered.
Result<NativeAnswer> work_out(const Decision& d, const play::Pick& pick) {
    if (const auto* id = std::get_if<play::PickId>(&pick)) {
        // Offered option ids win over the answer grammar. On a text decision, a PickId equal to an
        // option's id selects that option, while a PickText with the same characters is typed.
        for (const auto& option : d.options)
            if (option.id == id->text) return option_answer(option);
        if (d.kind == play::kGround || d.kind == play::kSpace) return time_answer(d, id->text);
        if (d.movement) return movement_answer(d, id->text);
        if (d.kind == play::kText) return text_answer(d, id->text);
        return fail(std::string(kNotOffered));
    }
    if (const auto* row = std::get_if<play::PickRow>(&pick)) {
        if (d.kind == play::kList) return row_answer(d, *row);
        return fail(std::string(kNotOffered));
    }
    if (const auto* text = std::get_if<play::PickText>(&pick)) {
        if (d.kind == play::kText) return text_answer(d, text->text);
        return fail(std::string(kNotOffered));
    }
    const auto& number = std::get<play::PickNumber>(pick);
    // A number is typed as its decimal digits, so it needs text metadata and must satisfy the
    // field's length, charset and width.
    if (d.kind == play::kNumber && number.value >= 0)
        return text_answer(d, fmt::format("{}", number.value));
    return fail(std::string(kNotOffered));
}

}  // namespace

std::size_t text_capacity(const play::Charset& charset,
                          const std::optional<play::FieldWidth>& width, std::size_t max_len) {
    // A max_len of 0 would wrap around if one were subtracted.
    std::size_t chars = max_len == 0 ? 0 : max_len - 1;
    if (!width) return chars;
    std::uint32_t narrowest = 0;
    // Codes past the table or from 0x80 up are passed over because text_answer refuses them when a
    // width is given.
    for (std::size_t code = 0; code < width->table.size() && code < 0x80; ++code) {
        if (!charset_accepts(charset, static_cast<char>(code))) continue;
        const std::uint32_t w = width->table[code];
        if (narrowest == 0 || (w != 0 && w < narrowest)) narrowest = w;
        if (w == 0) return chars;  // a character that takes no room: the buffer alone limits
    }
    if (narrowest == 0) return 0;  // no accepted character has a width: none fits
    // With 40 pixels and a narrowest accepted width of 6, six characters fit, unless the buffer
    // holds fewer. This is an upper bound: wider characters fill the field sooner.
    return std::min<std::size_t>(chars, width->pixels / narrowest);
}

// Copies the events in order and completes each key press, so Key a, Key b becomes Key a, KeyUp a,
// Key b, KeyUp b.
Result<Events> expand_input(const Events& events) {
    Events out;
    out.reserve(events.size() * 2);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (std::holds_alternative<input::Idle>(e) || std::holds_alternative<input::Boundary>(e))
            return fail("play: native option contains a time or harness event");
        out.push_back(e);
        if (const auto* key = std::get_if<input::Key>(&e)) {
            // Just the event directly after the Key counts as its release. An existing KeyUp is
            // not added twice, as it is copied on its own turn of the loop.
            const auto* next =
                i + 1 < events.size() ? std::get_if<input::KeyUp>(&events[i + 1]) : nullptr;
            if (next == nullptr || next->word != key->word) out.push_back(input::KeyUp{key->word});
        }
    }
    return out;
}

Result<Cell> parse_cell(std::string_view text) {
    auto comma = text.find(',');
    if (comma == std::string_view::npos) return fail("play: expected row,column");
    auto row = parse_i16(text.substr(0, comma));
    if (!row) return fail("play: invalid row");
    auto col = parse_i16(text.substr(comma + 1));
    if (!col) return fail("play: invalid column");
    return Cell{*row, *col};
}

// Checks a text against the field, then types it and submits. An empty text passes when max_len is
// at least 1 and yields the submit input alone.
Result<NativeAnswer> text_answer(const Decision& d, std::string_view text) {
    if (!d.text) return fail("play: no text metadata");
    const play::TextInput& field = *d.text;
    if (text.size() >= field.max_len) return fail("play: text exceeds native buffer length");
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || !charset_accepts(field.charset, c))
            return fail("play: text contains a character outside the native alphabet");
    if (field.submit.empty()) return fail("play: text has no submit route");
    if (field.width) {
        std::uint32_t sum = 0;
        for (char c : text) {
            auto code = static_cast<unsigned char>(c);
            // Widths are summed with an overflow check, and a sum equal to the pixel limit still
            // fits. The table may be shorter than the charset, so its size is tested before
            // indexing.
            if (code >= field.width->table.size() ||
                __builtin_add_overflow(sum, std::uint32_t{field.width->table[code]}, &sum) ||
                sum > field.width->pixels)
                return fail("play: text exceeds native field width");
        }
    }
    auto keys = expand_input(
        bytes_to_native_entries({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    if (!keys) return fail(keys.error());
    auto submit = expand_input(field.submit);
    if (!submit) return fail(submit.error());
    keys->insert(keys->end(), submit->begin(), submit->end());
    return NativeAnswer{std::move(*keys), std::nullopt, {}, nullptr};
}

Result<void> choose(PlaySession& session, play::Answer answer) {
    auto scope = harness::profile_scope("journal_choose");
    const Decision* pending = session.pending();
    if (pending == nullptr) return fail("play: no pending decision");
    if (answer.decision != pending->id)
        return fail(
            fmt::format("play: stale decision {}; expected {}", answer.decision, pending->id));
    // A new answer has to wait until the previous one's deferred action, input other than key
    // releases and time grant are used up, or the two would mix.
    if (!session.deferred.empty() || !session.only_key_ups() || session.grant.runs())
        return fail("play: native input is still being consumed");
    auto native = work_out(*pending, answer.pick);
    if (!native) return fail(native.error());

    // The hash is copied before pop_back below, because `pending` may refer to the decision being
    // removed.
    std::string before = pending->state_hash;
    // During a replay the decision id and pick must equal the recorded entry at the cursor. Once
    // the cursor passes the last entry, answers are free.
    if (session.root && session.cursor < session.root->journal.entries.size()) {
        const auto& expected = session.root->journal.entries[session.cursor];
        if (answer.decision != expected.decision || answer.pick != expected.pick)
            return fail("play: choice differs from replay journal");
    }
    session.decisions.pop_back();
    session.native_input.insert(session.native_input.end(), native->input.begin(),
                                native->input.end());
    if (native->action) session.deferred.push_back(std::move(native->action));
    session.grant = native->grant;
    // `after` stays empty because the next decision's hash is not known yet. validate_journal
    // refuses an entry that still lacks it.
    session.journal.push_back(play::JournalEntry{
        std::move(answer.decision), std::move(answer.pick), std::move(before), std::nullopt,
        native->label_hash, native->grant.requested, native->grant.used, native->grant.remaining});
    // Advances once per accepted answer so that the cursor stays in step with the replay journal.
    if (session.root) ++session.cursor;
    return {};
}

}  // namespace engine::answerer
