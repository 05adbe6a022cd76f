/*
 * Runs chargen code against a real context while the player's answers come from queues. The menu
 * calls, yes_no and confirm all end in take, which logs the menu, runs the highlight callback and
 * picks an answer from the queue, then the policy, then Esc with a test failure. Most window, text
 * and drawing calls go on to the wrapped context, so a test can check its screen and record as
 * usual. Queue the answers and names before the code under test runs, in the order it will ask for
 * them. The generator copy at the end finds seeds whose dice suit a test.
 */
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ks1/chargen/context.h"

namespace cgtest {

// The chargen screen of a context with the player's side scripted: every menu takes the next
// queued answer (0xFFFF is Esc), the name box the next queued text, and the highlight and repeat
// callbacks run as a menu runs them. Timed messages, menus and flashed bars are logged instead
// of drawn; everything else is the context's own.
class ScriptScreen final : public ks1::CgScreen {
public:
    explicit ScriptScreen(ks1::CgContext& cg) : cg_(cg) {}

    // One queue serves the menus, yes_no and confirm alike, so a question between two menus needs
    // its own entry between theirs.
    std::deque<std::uint16_t> answers;
    // An entry may itself be nullopt, which the box hands back as it is, with no test failure.
    std::deque<std::optional<std::string>> names;
    std::optional<std::string> default_name;  // when no name is queued
    // Answers a menu when no answer is queued.
    std::function<std::uint16_t(const ks1::MenuLayout&)> policy;
    std::vector<ks1::MenuLayout> layouts;  // every menu shown
    // "msg <text>", "print <text>", "menu <row>,<col> <items|...>", "bar <line>"
    std::vector<std::string> log;
    std::vector<std::string> bar_places;  // each bar's "<row>,<col> <rows>x<width> colour <c>"

    // Cuts the four characters of "msg ", so "msg Rolled" comes back as "Rolled". Entries of
    // print, confirm and wait are left out.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : log)
            if (e.starts_with("msg ")) out.push_back(e.substr(4));
        return out;
    }
    // yes_no and confirm also leave entries here, because they ask through take with an empty
    // layout.
    std::vector<std::string> menus() const {
        std::vector<std::string> out;
        for (const auto& e : log)
            if (e.starts_with("menu ")) out.push_back(e.substr(5));
        return out;
    }

    // The generator, record buffer and files are the context's own, so a seed set there rules the
    // draws made through this screen, and the record can be checked there afterwards.
    engine::rng::EngineRng& rng() override { return cg_.rng(); }
    std::span<std::uint8_t, ks1::kCgCharacterBytes> record_buffer() override {
        return cg_.record_buffer();
    }
    engine::files::GameFiles& files() override { return cg_.files(); }
    void set_record_copy(const ks1::CharacterRecord& r) override { cg_.set_record_copy(r); }
    // The result callback gets every answer, Esc (0xFFFF) included, unlike the selected callback
    // of menu_with.
    std::uint16_t menu(const ks1::MenuLayout& layout, const ks1::HighlightFn& highlight,
                       const ks1::ResultFn& result) override {
        const std::uint16_t answer = take(layout, highlight);
        if (result) result(answer);
        return answer;
    }
    std::uint16_t menu_plain(const ks1::MenuLayout& layout) override { return take(layout, {}); }
    std::uint16_t menu_with(const ks1::MenuLayout& layout, const ks1::HighlightFn& highlight,
                            const ks1::SelectFn& selected) override {
        const std::uint16_t answer = take(layout, highlight);
        if (answer != 0xFFFF && selected) selected(answer);
        return answer;
    }
    // The select callback is not run here; the caller gets the answer and nothing else happens.
    std::uint16_t menu_with_default(const ks1::MenuLayout& layout, const ks1::SelectFn&) override {
        return take(layout, {});
    }
    void print_timed(std::string_view text) override { log.push_back("msg " + std::string(text)); }
    // Logged and drawn too, so these texts also reach the context's screen, while those of
    // print_timed do not.
    void print(std::string_view text) override {
        log.push_back("print " + std::string(text));
        cg_.print(text);
    }
    // A queued name wins over the default, and the default is not used up, so it can answer any
    // number of boxes. With neither, the test fails but runs on with nullopt.
    std::optional<std::string> text_box(std::uint16_t) override {
        if (names.empty() && default_name) return default_name;
        if (names.empty()) {
            ADD_FAILURE() << "no name queued";
            return std::nullopt;
        }
        auto name = names.front();
        names.pop_front();
        return name;
    }
    // Anything but 1 means yes, so Esc counts as yes here, whereas confirm takes 0 alone as yes
    // and Esc as no.
    bool yes_no(std::string_view, std::string_view) override { return take({}, {}) != 1; }
    bool confirm(std::string_view question) override {
        // The question comes before the "menu" entry that take adds, so each confirm leaves two
        // entries in the log.
        log.push_back("confirm " + std::string(question));
        return take({}, {}) == 0;
    }
    std::uint16_t press_key() override { return 32; }
    std::uint32_t ticks() override { return cg_.ticks(); }
    // Returns at once, and the log keeps the length of the wait.
    bool show_and_wait(std::int16_t ticks) override {
        log.push_back("wait " + std::to_string(ticks));
        return false;
    }
    [[noreturn]] void fatal(std::string_view message) override { cg_.fatal(message); }
    void print_in_window(std::uint16_t w, std::int16_t row, std::int16_t col, std::int16_t top,
                         std::int16_t bottom, std::string_view text) override {
        cg_.print_in_window(w, row, col, top, bottom, text);
    }
    void fill_rect(std::int16_t row, std::int16_t col, std::int16_t h, std::int16_t w,
                   std::uint16_t colour) override {
        cg_.fill_rect(row, col, h, w, colour);
    }
    std::uint16_t open_window(std::int16_t row, std::int16_t col, std::int16_t h, std::int16_t w,
                              std::uint16_t restore, std::uint16_t style,
                              std::uint16_t colour) override {
        return cg_.open_window(row, col, h, w, restore, style, colour);
    }
    void close_window(std::uint16_t index) override { cg_.close_window(index); }
    void store_cursor(std::uint16_t index) override { cg_.store_cursor(index); }
    std::uint16_t current_window() override { return cg_.current_window(); }
    void set_colour(std::uint16_t colour) override { cg_.set_colour(colour); }
    void set_bottom(std::int16_t v) override { cg_.set_bottom(v); }
    void set_top(std::int16_t v) override { cg_.set_top(v); }
    std::int16_t text_rows() override { return cg_.text_rows(); }
    void set_line_width(std::int16_t v) override { cg_.set_line_width(v); }
    std::int16_t line_width() override { return cg_.line_width(); }
    void centre_text(std::string_view text, std::int16_t row) override {
        cg_.centre_text(text, row);
    }
    std::int16_t text_width(std::string_view text) override { return cg_.text_width(text); }
    ks1::CursorPos window_origin() override { return cg_.window_origin(); }
    void set_cursor(std::int16_t row, std::int16_t col) override { cg_.set_cursor(row, col); }
    ks1::CursorPos cursor() override { return cg_.cursor(); }
    void clear_window() override { cg_.clear_window(); }
    void reset_windows() override { cg_.reset_windows(); }
    void row_line(std::int16_t row, std::int16_t col, std::int16_t n,
                  std::uint16_t colour) override {
        cg_.row_line(row, col, n, colour);
    }
    void column_line(std::int16_t col, std::int16_t row, std::int16_t n,
                     std::uint16_t colour) override {
        cg_.column_line(col, row, n, colour);
    }
    void frame_rect(std::int16_t row, std::int16_t col, std::int16_t h, std::int16_t w,
                    std::uint16_t colour) override {
        cg_.frame_rect(row, col, h, w, colour);
    }
    void put_char(std::uint16_t code) override { cg_.put_char(code); }
    std::int16_t char_width(std::uint16_t code) override { return cg_.char_width(code); }
    void draw_char_at(std::int16_t drawing, std::int16_t row, std::int16_t col) override {
        log.push_back("picture " + std::to_string(drawing));
        cg_.draw_char_at(drawing, row, col);
    }
    // The bar is not drawn, so look for it in log and bar_places, not in the pixels.
    void box_text(std::int16_t row, std::int16_t col, std::int16_t rows, std::int16_t width,
                  std::uint16_t colour, std::int16_t line) override {
        log.push_back("bar " + std::to_string(line));
        bar_places.push_back(std::to_string(row) + "," + std::to_string(col) + " " +
                             std::to_string(rows) + "x" + std::to_string(width) + " colour " +
                             std::to_string(colour));
    }
    void show_sheet(engine::ByteView) override { log.push_back("sheet"); }
    std::uint16_t menu_with_items(const ks1::MenuLayout& layout,
                                  const ks1::RepeatFn& again) override {
        // Each pass asks anew and logs another menu, until Esc or until the callback returns
        // false. End a script with one of these: an empty queue without a policy stops the loop
        // with a test failure, but a policy whose answers the callback keeps accepting would loop
        // forever.
        for (;;) {
            const std::uint16_t answer = take(layout, {});
            if (answer == 0xFFFF || !again || !again(answer)) return answer;
        }
    }

private:
    std::uint16_t take(const ks1::MenuLayout& layout, const ks1::HighlightFn& highlight) {
        std::string entry =
            "menu " + std::to_string(layout.row) + "," + std::to_string(layout.col) + " ";
        // Items are joined by bars: Keep and Reroll at row 5, column 10 give "menu 5,10
        // Keep|Reroll".
        for (std::size_t i = 0; i < layout.items.size(); ++i)
            entry += (i ? "|" : "") + layout.items[i];
        log.push_back(entry);
        layouts.push_back(layout);
        // A default past the end falls back to the first item: default 7 of two items starts at 0.
        const std::uint16_t start =
            layout.default_item < layout.items.size() ? layout.default_item : 0;
        // The opening item is highlighted before the answer is taken, so drawing done by the
        // callback is there even if the answer is Esc.
        if (highlight && !layout.items.empty()) highlight(*this, start);
        std::uint16_t answer = 0xFFFF;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        } else if (policy) {
            answer = policy(layout);
        } else {
            // The answer stays Esc after the failure, which lets loops over menus end instead of
            // hanging.
            ADD_FAILURE() << "no answer queued for " << entry;
        }
        // The second highlight goes straight to the answer: from 0 to 2 of three items the
        // callback sees 0 and 2, not 1. Esc is 65535, past any real item, so it highlights
        // nothing.
        if (highlight && answer != start && answer < layout.items.size()) highlight(*this, answer);
        return answer;
    }

    // Held by reference, so the context must outlive this screen.
    ks1::CgContext& cg_;
};

// The chargen generator's rule, to find seeds whose draws meet a condition.
struct Lcg {
    std::uint32_t seed;
    // The 32-bit product wraps on purpose, and the result is the low 15 bits of the upper half.
    // From seed 1 the state becomes 2745024, whose upper half is 41.
    std::uint16_t next() {
        seed = seed * 214013u + 2531011u;
        return static_cast<std::uint16_t>((seed >> 16) & 0x7FFF);
    }
};

// The first seed from 1 whose draws satisfy the predicate (given a fresh Lcg at that seed).
template <class Pred>
std::uint32_t seed_where(Pred pred) {
    // Each seed gets its own generator, so a predicate may take it by reference and draw as often
    // as it likes. If no seed fits, the failure is recorded and 1 is returned, which does not meet
    // the condition.
    for (std::uint32_t s = 1; s < 1'000'000; ++s) {
        Lcg l{s};
        if (pred(l)) return s;
    }
    ADD_FAILURE() << "no seed found";
    return 1;
}

// Uses two draws and gives 2 to 12. From seed 1 the draws are 41 and 18467, both 5 after the
// remainder, so the roll is 12.
inline int roll_2d(Lcg& l) {
    const int a = l.next() % 6;
    const int b = l.next() % 6;
    return a + b + 2;
}

}  // namespace cgtest
