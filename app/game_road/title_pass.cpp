/*
 * Runs the title animation and the choice of a saved game. run_title_screen draws the starfield
 * and text on the hidden page, copies them to the shown page, then loops: draw a logo frame, offer
 * a decision if the host wants one, take at most one key, show the frame and wait. The TitleFrame
 * carries the animation step, the typed-word position and the running hash between rounds.
 * choose_saved_game filters the saves, shows a menu when there are several, and loads the chosen
 * file.
 */
#include "app/game_road/title_pass.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "engine/io/input.h"
#include "engine/play/hash.h"
#include "engine/present/fb.h"
#include "engine/present/textlog.h"
#include "ks1/chargen/career.h"
#include "ks1/chargen/screens.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/play/prompts.h"
#include "ks1/save/file.h"
#include "ks1/ui/scene.h"

namespace app::main {

namespace {

constexpr std::uint64_t kStateHashStart = 0x33554a65fabf0749ULL;
// The FNV prime to the 8th power: a word step on a value below 256 equals folding that value as
// eight bytes, so the frame index, the step and 16 hash as eight-byte folds would.
constexpr std::uint64_t kWordPrime = 0x1efac7090aef4a21ULL;
constexpr std::size_t kListColumns = 53;

// Folds x in a single step. This matches eight byte folds for x below 256 alone, so wider fields
// go through fnv1a_le instead.
std::uint64_t word_step(std::uint64_t h, std::uint64_t x) {
    return (h ^ x) * kWordPrime;
}

}  // namespace

// The draw is passed on unchanged, so the starfield looks the same with or without hashing, while
// the hash records the values and their order.
std::uint32_t HashingRandom::next() {
    const std::uint32_t value = inner_.next();
    hash_ = engine::play::fnv1a_le(hash_, value, 4);
    return value;
}

std::uint64_t title_state_hash(const ks1::TitleState& state, const TitleFrame& frame,
                               engine::Clock& clock) {
    using engine::play::fnv1a_le;
    // The order and byte width of these folds are part of the result; moving or resizing one
    // changes the hash for the same state. The clock is read here, so the same picture at another
    // tick hashes differently.
    std::uint64_t h = kStateHashStart;
    h = fnv1a_le(h, frame.running_hash, 8);
    h = fnv1a_le(h, clock.now(), 4);
    h = fnv1a_le(h, clock.counter(), 4);
    h = word_step(h, frame.n);
    h = word_step(h, frame.s);
    h = fnv1a_le(h, frame.i, 8);
    h = fnv1a_le(h, state.shown_page, 8);
    h = fnv1a_le(h, frame.first ? 1 : 0, 1);
    h = fnv1a_le(h, state.style.colour, 1);
    h = fnv1a_le(h, state.style.mode, 1);
    h = word_step(h, 16);
    for (std::uint8_t reg : state.screen.palette) h = fnv1a_le(h, reg, 1);
    return h;
}

// Quit is Esc, on which run_title_screen returns true. Start is Enter, which the loop treats like
// other keys: it leaves the title unless it continues the spin word.
engine::play::Decision title_decision(std::uint64_t state_hash) {
    static constexpr ks1::prompts::OptionEntry kOptions[] = {
        {"start", "Start game", engine::input::keys::kEnter},
        {"quit", "Quit", engine::input::keys::kEsc},
    };
    engine::play::Decision d =
        ks1::prompts::list_prompt("title", "0297", engine::play::kAck, kOptions);
    d.state_hash = engine::play::format_hash(state_hash);
    return d;
}

namespace {

ks1::scene::Scene startup_scene() {
    return ks1::scene::new_scene(ks1::scene::ScreenKind::Startup);
}

// The hidden page, where the routines draw, copied whole onto the shown page.
void show_hidden_page(ks1::TitleState& state) {
    // Pages are 0 and 1, so the exclusive or picks the other one: with page 1 shown, page 0 is the
    // source. shown_page itself does not change, so drawing goes on in the same hidden page.
    const auto shown = static_cast<std::int32_t>(state.shown_page);
    engine::fb::copy_rect(state.screen, shown ^ 1, 0, 0, engine::fb::kHeight,
                          static_cast<std::int32_t>(engine::fb::kRowBytes), shown, 0, 0);
}

void offer_decision(ks1::TitleState& state, const TitleFrame& frame, engine::Clock& clock,
                    engine::GameHost& host) {
    // The hash is taken after the loop has advanced frame.n, so it describes the next logo step
    // and not the one just drawn.
    engine::play::Decision decision = title_decision(title_state_hash(state, frame, clock));
    const engine::pal::Dac dac = engine::pal::default_dac();
    const engine::fb::Frame picture = engine::fb::capture_page(state.screen, state.shown_page, dac);
    // Picture, then snapshot, then decision: the host has what the question refers to before the
    // question arrives.
    host.present(picture);
    if (host.agent_driven()) {
        ks1::prompts::DecisionSnapshot snapshot;
        snapshot.scene = startup_scene();
        snapshot.clock = clock.now();
        host.notify(engine::AnyRef(snapshot));
    }
    host.present_decision(std::move(decision));
}

}  // namespace

void show_title_frame(std::span<const std::uint8_t, 768> palette, ks1::TitleState& state,
                      engine::Clock& clock, engine::GameHost& host, std::uint32_t ticks) {
    host.present(
        engine::fb::capture_page(state.shown_capture, state.screen, state.shown_page, palette));
    ks1::scene::Scene scene = startup_scene();
    host.notify(engine::AnyRef(scene));
    // A signed difference, so that the wait survives the tick counter's wrap.
    const std::uint32_t end = clock.now() + ticks;
    // With now at 0xFFFFFFF0 and 36 ticks, end wraps to 20; the signed difference is -36, so the
    // wait runs, where a plain comparison would stop at once.
    while (static_cast<std::int32_t>(clock.now() - end) < 0) {
        // The answer is dropped and no key is read during the wait; run_title_screen reads keys
        // itself.
        host.key_available();
        clock.wait_tick();
    }
}

bool run_title_screen(ks1::TitleState& state, ks1::title::Random& random, engine::Clock& clock,
                      engine::GameHost& host, std::span<const std::uint8_t, 768> palette) {
    TitleFrame frame;
    frame.running_hash = kTitleHashStart;
    // Draws are hashed just for a host that wants decisions; otherwise running_hash keeps its
    // start value.
    if (host.wants_decision()) {
        HashingRandom hashing(random, frame.running_hash);
        ks1::title::draw_starfield(state, hashing);
    } else {
        ks1::title::draw_starfield(state, random);
    }
    show_hidden_page(state);
    // The starfield stands alone for 36 ticks before the text is drawn over it.
    show_title_frame(palette, state, clock, host, 36);
    ks1::title::draw_title_text(state);
    show_hidden_page(state);

    for (;;) {
        ks1::title::draw_logo_frame(state, frame.n);
        // The step is taken modulo 8, so a step of 7 runs the animation backwards: from 3, (3 + 7)
        // % 8 gives 2.
        frame.n = (frame.n + frame.s) % 8;
        if (host.wants_decision()) offer_decision(state, frame, clock, host);
        if (host.key_available()) {
            const std::uint16_t key = host.read_key();
            if (key == engine::input::keys::kEsc) return true;
            // Keys from 256 up become 0 rather than being cut to their low byte; otherwise 0x141
            // would pass for the letter 0x41.
            const std::uint8_t code = key >= 256 ? 0 : static_cast<std::uint8_t>(key);
            // The bound is tested before the index. Once the word is complete, frame.i equals its
            // size, so the next key of any kind leaves the title.
            if (frame.i < state.spin_word.size() && code == state.spin_word[frame.i]) {
                ++frame.i;
                if (frame.i == state.spin_word.size()) frame.s = 7;
            } else {
                return false;
            }
        }
        show_title_frame(palette, state, clock, host, frame.first ? 8 : 2);
        frame.first = false;
    }
}

// Widths are counted in bytes, not pixels; fitted_list_lines does the pixel fitting afterwards.
ListWidths list_widths(const std::vector<ks1::save::SlotLabel>& labels) {
    ListWidths w;
    for (const ks1::save::SlotLabel& l : labels) {
        w.name = std::max(w.name, l.name.size());
        w.date = std::max(w.date, l.details.size());
    }
    // The label gets what is left of the 53 columns: name 10 and date 20 use 32 and leave 21. The
    // comparison comes first because the unsigned subtraction would wrap when the others already
    // use more.
    const std::size_t used = w.name + w.date + 2;
    w.label = used > kListColumns ? 0 : kListColumns - used;
    return w;
}

std::vector<std::string> game_list_lines(const std::vector<ks1::save::SlotLabel>& labels,
                                         std::size_t name_width, std::size_t label_width) {
    return ks1::save::format_slot_rows(labels, name_width, label_width);
}

namespace {

// The band of colour 2 over rows 0 to 48 with the text centred in it at row 20.
void draw_band(ks1::CgContext& cg, std::string_view text) {
    engine::textlog::erase_rect(cg.fb, false, 0, 0, 0, 49, engine::fb::kWidth);
    for (std::int16_t row = 0; row <= 48; ++row) cg.row_line(row, 0, engine::fb::kWidth, 2);
    // Colour 0 makes the text stand out from the band; colour 2 is left set for whatever is drawn
    // next.
    cg.set_colour(0);
    cg.centre_text(text, 20);
    cg.set_colour(2);
}

// The widest list line the menu window (from column 8, 11 columns of frame and margins) keeps
// on the screen. A wider window would leave the screen, and the screen's recorded text would
// go with it: the window's texts would then show only as the 1990 glyphs.
constexpr std::int16_t kListRoom = 320 - 8 - 11;

// The list lines in the font: the label column narrowed until the lines fit, then any line
// still too wide cut by whole characters.
std::vector<std::string> fitted_list_lines(ks1::CgContext& cg,
                                           const std::vector<ks1::save::SlotLabel>& labels,
                                           const ListWidths& w) {
    const auto widest = [&](const std::vector<std::string>& lines) {
        std::int16_t most = 0;
        for (const std::string& line : lines) most = std::max(most, cg.text_width(line));
        return most;
    };
    // Each pass rebuilds all rows with the label one column narrower, until the widest fits or the
    // label column is gone.
    std::size_t label = w.label;
    std::vector<std::string> lines = game_list_lines(labels, w.name, label);
    while (label > 0 && widest(lines) > kListRoom) lines = game_list_lines(labels, w.name, --label);
    for (std::string& line : lines) {
        while (!line.empty() && cg.text_width(line) > kListRoom) {
            // Continuation bytes go first, then the lead byte below: for C3 A9, A9 is dropped here
            // and C3 after it. Stopping at one byte keeps that last pop_back from meeting an empty
            // string.
            while (line.size() > 1 && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
                line.pop_back();
            line.pop_back();
        }
    }
    return lines;
}

void show_message(ks1::CgContext& cg, std::string_view text) {
    draw_band(cg, text);
    // Cleared before the wait so that a value left by an earlier screen does not carry over into
    // this message.
    cg.skip_delay = false;
    ks1::cg::present(cg);
    ks1::cg::wait_ticks(cg, 36);
}

}  // namespace

std::optional<ks1::SaveState> choose_saved_game(ks1::CgContext& cg,
                                                const std::filesystem::path& saves) {
    std::vector<ks1::save::SaveEntry> entries = ks1::save::list_saves(saves);
    // Only missing entries go, so an unreadable save can still be chosen and fails at the read
    // below. This must precede the labels, because the menu result indexes entries.
    std::erase_if(entries, [](const ks1::save::SaveEntry& e) {
        return std::holds_alternative<ks1::save::Missing>(e.status);
    });
    if (entries.empty()) {
        show_message(cg, "No saved game.");
        return std::nullopt;
    }
    std::size_t chosen = 0;
    // A single save is loaded without asking.
    if (entries.size() > 1) {
        const std::vector<ks1::save::SlotLabel> labels = ks1::save::slot_labels(entries);
        const ListWidths w = list_widths(labels);
        std::vector<std::string> lines = fitted_list_lines(cg, labels, w);
        draw_band(cg, "Continue which game?");
        engine::textlog::erase_rect(cg.fb, false, 0, 49, 0, 151, engine::fb::kWidth);
        // Rows 49 to 199 are the 151 rows below the band.
        for (std::int16_t row = 49; row <= 199; ++row) cg.row_line(row, 0, engine::fb::kWidth, 0);
        // Border words 1, 0, 3, highlight 4, at row 55 and column 8, no letter selection, style 2
        // on background 0, no line preselected.
        const std::uint16_t result =
            ks1::cg::menu(cg, ks1::career::layout(std::move(lines), 55, 8), nullptr, nullptr);
        engine::ly::DrawStyle style = cg.draw_style();
        engine::textlog::draw_glyph(cg.fb, 1, 0, cg.font.glyphs, 12, 0, 0, style);
        // A result with its top bit set means no choice: 0xFFFF reads as -1. Other values are the
        // line number, so entries, labels and lines must keep one order.
        if (static_cast<std::int16_t>(result) < 0) return std::nullopt;
        chosen = result;
    }
    auto state = ks1::save::read_save_file(saves / entries.at(chosen).file_name);
    if (state) return std::move(*state);
    // The detailed reason goes to standard error, the player gets a plain sentence, and the menu
    // is not offered again.
    std::fprintf(stderr, "%s\n", state.error().c_str());
    show_message(cg, "That saved game cannot be read.");
    return std::nullopt;
}

}  // namespace app::main
