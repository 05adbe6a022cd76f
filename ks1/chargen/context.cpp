/*
 * Runs the character generation's screen over one CgContext, whose members are the state shared by
 * drawing, waiting, key reading and hashing. Many of its methods only adapt their arguments and
 * forward to functions in cg. run_session builds the context; callers then draw and call read_key,
 * which closes the pending step, presents page 0 and asks the host for a key. end_step hands over
 * the texts and random draws gathered during the step and clears them. An installed step hook
 * takes over both key reading and waiting, and no step record is written on that path.
 */
#include "ks1/chargen/context.h"

#include <string>
#include <utility>

#include "engine/core/fnv.h"
#include "engine/core/latin1.h"
#include "engine/core/panic.h"
#include "engine/play/hash.h"
#include "engine/play/text_writer.h"
#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "ks1/chargen/screens.h"
#include "ks1/machine/lent.h"
#include "ks1/play/prompts.h"
#include "ks1/ui/scene.h"

namespace ks1 {

namespace {

constexpr std::uint16_t kWidthTable = 0x358E;  // the font's advance of each code
constexpr std::uint16_t kClassTable = 0x3CE5;  // character classes: bit 0 upper case, bit 1 lowered
constexpr std::uint8_t kLoweredClass = 2;
constexpr std::uint16_t kPaletteWords = 0x3692;  // 16 words; 0xFFFF keeps the default register
constexpr std::uint16_t kPrintDelay = 0x0626;
constexpr std::uint8_t kNoClip = 1;

constexpr std::uint64_t kHashStart = 0xbe68f40282b3a5f5ULL;
// UCHARS.DAT as the hash reads it: a count byte and at most 255 records.
constexpr std::uint64_t kRosterBudget = 1 + 256 * 255;

std::uint64_t le(std::uint64_t h, std::uint64_t value, int width) {
    return engine::play::fnv1a_le(h, value, width);
}

// The length goes in first so that bytes cannot slide between neighbouring fields: "ab" then "c"
// hashes different input from "a" then "bc".
std::uint64_t with_length(std::uint64_t h, engine::ByteView bytes) {
    return engine::fnv::update(le(h, bytes.size(), 8), bytes);
}

}  // namespace

// A top of 12 and a bottom of 2 give a height of 10, while 8 and 5 differ by only 3 and fall back
// to 8.
std::int16_t CgContext::line_height() const {
    const std::int32_t diff = line_top - line_bottom;
    return static_cast<std::int16_t>(diff > 4 ? diff : 8);
}

engine::ly::DrawStyle CgContext::draw_style() const {
    return engine::ly::DrawStyle{write_modes, text_colour_byte, 0};
}

// The overlay wins over the game files whenever it is set. With neither present the call panics
// instead of dereferencing a null pointer.
engine::files::GameFiles& CgContext::files() {
    if (file_set) return *file_set;
    if (!game_files) engine::panic("cg: the context has no game files");
    return *game_files;
}

std::uint16_t CgContext::menu(const MenuLayout& layout, const HighlightFn& highlight,
                              const ResultFn& result) {
    return cg::menu(*this, layout, &highlight, &result);
}

std::uint16_t CgContext::menu_plain(const MenuLayout& layout) {
    return cg::menu(*this, layout, nullptr, nullptr);
}

// The selection callback has no result, so the adapter answers false and a pick never asks the
// menu to repeat. An empty callback is skipped, since calling an empty std::function throws.
std::uint16_t CgContext::menu_with(const MenuLayout& layout, const HighlightFn& highlight,
                                   const SelectFn& selected) {
    return cg::menu_with(*this, layout, &highlight, [&selected](std::uint16_t index) {
        if (selected) selected(index);
        return false;
    });
}

std::uint16_t CgContext::menu_with_default(const MenuLayout& layout, const SelectFn& /*unused*/) {
    return cg::menu_with(*this, layout, nullptr, [](std::uint16_t) { return false; });
}

void CgContext::print_timed(std::string_view text) {
    cg::print_timed(*this, text);
}

void CgContext::print(std::string_view text) {
    cg::print(*this, text);
}

std::optional<std::string> CgContext::text_box(std::uint16_t max_len) {
    return cg::input_text(*this, max_len, 100, 125, 80, 1, 0, 3);
}

bool CgContext::yes_no(std::string_view first, std::string_view second) {
    return cg::yes_no(*this, first, second);
}

bool CgContext::confirm(std::string_view question) {
    return cg::confirm(*this, question);
}

std::uint16_t CgContext::press_key() {
    return cg::press_key(*this);
}

// More than a read of the clock: the value is also kept in wait_start, which state_hash covers.
std::uint32_t CgContext::ticks() {
    wait_start = clock->now();
    return wait_start;
}

bool CgContext::show_and_wait(std::int16_t n) {
    // Cleared before present, because the state probe sent from there hashes this flag.
    skip_delay = false;
    cg::present(*this);
    return cg::wait_ticks(*this, n);
}

void CgContext::fatal(std::string_view message) {
    const std::string text(message);
    if (fatal_sink)
        fatal_sink(text);
    else
        engine::fatal(1, text);
    // Keeps the [[noreturn]] promise even if an installed sink comes back to its caller.
    engine::panic("cg: the fatal sink returned after: " + text);
}

// The window is selected before the cursor is set, because cursor positions count from the current
// window's origin. Nothing is put back afterwards: a later print continues with this window and
// these line bounds unless the caller changes them.
void CgContext::print_in_window(std::uint16_t w, std::int16_t row, std::int16_t col,
                                std::int16_t top, std::int16_t bottom, std::string_view text) {
    cg::select_window(*this, w);
    cur = {row, col};
    line_top = top;
    line_bottom = bottom;
    cg::print(*this, text);
}

// The colour word carries two bytes that are passed on separately: 0x0302 becomes 2 and then 3.
void CgContext::fill_rect(std::int16_t row, std::int16_t col, std::int16_t height,
                          std::int16_t width, std::uint16_t colour) {
    engine::prim::fill_rect(fb, kNoClip, 0, row, col, height, width,
                            static_cast<std::uint8_t>(colour),
                            static_cast<std::uint8_t>(colour >> 8));
}

std::uint16_t CgContext::open_window(std::int16_t row, std::int16_t col, std::int16_t height,
                                     std::int16_t width, std::uint16_t restore, std::uint16_t style,
                                     std::uint16_t colour) {
    return cg::open_window(*this, row, col, height, width, restore != 0, style, colour,
                           default_border(style), std::nullopt);
}

void CgContext::close_window(std::uint16_t index) {
    cg::close_window(*this, index);
}

// Makes window `index` the current one; callers that go on to clear_window rely on this to clear
// the right window.
void CgContext::store_cursor(std::uint16_t index) {
    cg::select_window(*this, index);
}

// The full word and its low byte are set together. Glyph drawing and state_hash use the byte, so
// changing text_colour alone would not affect either.
void CgContext::set_colour(std::uint16_t colour) {
    text_colour = colour;
    text_colour_byte = static_cast<std::uint8_t>(colour);
}

void CgContext::centre_text(std::string_view text, std::int16_t row) {
    // line_width_ serves as the centre column: at its initial 160, a text 50 wide starts at column
    // 135.
    cur = {row, static_cast<std::int16_t>(line_width_ - (text_width(text) >> 1))};
    cg::print(*this, text);
}

std::int16_t CgContext::text_width(std::string_view text) {
    std::int32_t width = 0;
    // The text becomes Latin-1 first, so each character is one byte and picks one entry of the
    // advance table; summing UTF-8 bytes would count an accented letter twice.
    for (std::uint8_t b : engine::latin1::from_utf8(text)) width += font.advance[b];
    return static_cast<std::int16_t>(width);
}

void CgContext::clear_window() {
    cg::clear_window(*this);
}

void CgContext::reset_windows() {
    cg::reset_windows(*this);
}

void CgContext::row_line(std::int16_t row, std::int16_t col, std::int16_t length,
                         std::uint16_t colour) {
    if (length <= 0) return;
    fill_rect(row, col, 1, length, colour);
}

void CgContext::column_line(std::int16_t col, std::int16_t row, std::int16_t length,
                            std::uint16_t colour) {
    if (length <= 0) return;
    // The end row is inclusive, hence the minus one: row 10 with length 5 covers rows 10 to 14.
    engine::prim::draw_line_logged(fb, kNoClip, 0, row, col, row + length - 1, col,
                                   static_cast<std::uint8_t>(colour),
                                   static_cast<std::uint8_t>(colour >> 8));
}

// The right and bottom edges lie inside the given size: from row 10 with height 5 the lower line
// is at row 14. The corners are drawn by both the row and the column lines.
void CgContext::frame_rect(std::int16_t row, std::int16_t col, std::int16_t height,
                           std::int16_t width, std::uint16_t colour) {
    row_line(row, col, width, colour);
    row_line(static_cast<std::int16_t>(row + height - 1), col, width, colour);
    column_line(col, row, height, colour);
    column_line(static_cast<std::int16_t>(col + width - 1), row, height, colour);
}

void CgContext::put_char(std::uint16_t code) {
    // Without this test the cast would cut 0x141 down to 0x41 and draw another character.
    // char_width gives such codes width 0, so measuring agrees with drawing.
    if (code > 0xFF) return;
    cg::put_char(*this, static_cast<std::uint8_t>(code));
}

std::int16_t CgContext::char_width(std::uint16_t code) {
    return code > 0xFF ? 0 : font.advance[code];
}

void CgContext::draw_char_at(std::int16_t drawing, std::int16_t row, std::int16_t col) {
    // A negative number means nothing to draw; converted to unsigned it would become a huge
    // drawing index.
    if (drawing < 0) return;
    engine::ly::DrawStyle style = draw_style();
    engine::textlog::draw_glyph(fb, kNoClip, 0, drawings, static_cast<std::uint32_t>(drawing), row,
                                col, style);
}

void CgContext::box_text(std::int16_t row, std::int16_t col, std::int16_t rows, std::int16_t width,
                         std::uint16_t colour, std::int16_t line) {
    cg::box_text(*this, row, col, rows, width, colour, line);
}

void CgContext::show_sheet(engine::ByteView r) {
    cg::show_sheet(*this, r);
}

std::uint16_t CgContext::menu_with_items(const MenuLayout& layout, const RepeatFn& again) {
    return cg::menu_with(*this, layout, nullptr, again);
}

// roster_names is a borrowed pointer, so whoever sets it must keep the table alive; while it is
// null the result is an empty table.
engine::record::RecordTable CgContext::roster() const {
    return roster_names ? *roster_names : engine::record::RecordTable{};
}

void CgContext::set_print_position(std::uint16_t x, std::uint16_t y) {
    cur = {static_cast<std::int16_t>(y), static_cast<std::int16_t>(x)};
}

namespace cg {

// Takes ownership of the host, clock and files at the call, so they are destroyed with the
// parameters when a null result is returned. Both checks come before the context is created, so a
// half-built one never leaves here.
std::unique_ptr<CgContext> run_session(engine::ByteView cg_dat, engine::ly::Drawings font_drawings,
                                       engine::ly::Drawings cg_drawings,
                                       std::unique_ptr<engine::GameHost> host,
                                       std::unique_ptr<engine::Clock> clock,
                                       std::unique_ptr<engine::files::GameFiles> files) {
    std::optional<CgTables> image = tables::from_cg_dat(cg_dat);
    if (!image) return nullptr;
    const std::span<std::uint8_t> ds = image->ds();
    std::optional<engine::text::Font> font = engine::text::make_font(
        std::move(font_drawings), ds, kWidthTable, kClassTable, kLoweredClass);
    if (!font) return nullptr;
    auto cg = std::make_unique<CgContext>();
    cg->font = std::move(*font);
    cg->drawings = std::move(cg_drawings);
    cg->image = std::move(*image);
    cg->host = std::move(host);
    cg->clock = std::move(clock);
    cg->game_files = std::move(files);
    cg->windows[0] = whole_screen();
    // The palette words lie two bytes apart, and only the low six bits are kept: 0x7A sets
    // register value 0x3A.
    for (unsigned i = 0; i < 16; ++i) {
        const std::uint16_t word = tables::ds_word(cg->image, kPaletteWords + 2 * i);
        if (word != 0xFFFF) cg->fb.palette[i] = static_cast<std::uint8_t>(word & 0x3F);
    }
    cg->dac = engine::pal::default_dac();
    std::copy_n(ds.begin() + kClassTable, cg->class_table.size(), cg->class_table.begin());
    cg->print_delay = tables::ds_word(cg->image, kPrintDelay);
    cg->fatal_sink = [](const std::string& text) { engine::fatal(1, text); };
    return cg;
}

void seed_rng(CgContext& cg, std::uint16_t own_seed) {
    cg.random.seed = cg.fixed_seed ? *cg.fixed_seed : own_seed;
}

// The frame goes out before the notices. The probe is built only for a host that observes state,
// because state_hash reads the roster file and formats the window table each time.
void present(CgContext& cg) {
    const engine::fb::Frame frame = engine::fb::capture_page(cg.fb, 0, cg.dac);
    cg.host->present(frame);
    if (cg.scene_flag) {
        scene::Scene scene{scene::ScreenKind::Cg};
        cg.host->notify(engine::AnyRef(scene));
    }
    if (cg.host->observes_state()) {
        prompts::StateProbe probe;
        probe.hash = state_hash(cg);
        cg.host->notify(engine::AnyRef(probe));
    }
}

bool wait_ticks(CgContext& cg, std::int16_t ticks) {
    // The hook replaces the whole wait: the host and clock are not consulted and wait_start is
    // left as it was.
    if (cg.step_hook) {
        Lent<StepHook> hook(cg.step_hook);
        return hook->wait(cg, ticks);
    }
    // In a virtual wait keys are not looked at, so it runs its full number of ticks and returns
    // false.
    const bool virtual_wait = cg.file_set.has_value() || cg.host->agent_driven();
    cg.host->idle();
    if (cg.wait_start == 0) cg.wait_start = cg.clock->now();
    // The sum is 64 bits wide so that a large clock value plus the ticks does not wrap to a small
    // target. With zero or negative ticks the loop is not entered.
    const std::int64_t target = std::int64_t{cg.clock->now()} + ticks;
    while (std::int64_t{cg.clock->now()} < target) {
        // A key cuts the wait short and stays queued for the next read.
        if (!virtual_wait && cg.host->key_available()) {
            cg.host->pump();
            cg.host->idle();
            cg.wait_start = 0;
            return true;
        }
        cg.clock->wait_tick();
    }
    cg.wait_start = 0;
    return false;
}

namespace {

// Hands the step's dump files and record to the host and starts the next step.
void end_step(CgContext& cg) {
    // Dumps exist only with the overlay in place; its written files are copied and the record
    // copy, when set, is added as pool_record.bin.
    if (cg.file_set) {
        std::vector<std::pair<std::string, engine::Bytes>> files;
        for (const auto& [name, bytes] : cg.file_set->written_files())
            files.emplace_back(name, *bytes);
        if (cg.record_copy)
            files.emplace_back("pool_record.bin",
                               engine::Bytes(cg.record_copy->begin(), cg.record_copy->end()));
        cg.host->write_dumps(files);
    }
    engine::StepRecord step;
    step.draws = cg.random.draws;
    step.texts = cg.texts;
    step.program = cg.program;
    step.planes = cg.fb.planes;
    step.regs = cg.fb.palette;
    step.work = cg.record;
    step.counter = cg.clock->counter();
    step.rng_state = cg.random.seed;
    cg.host->write_step(step);
    // Cleared only after write_step has received its copies, so the next step starts with no texts
    // or draws of this one.
    cg.texts.clear();
    cg.random.draws.clear();
}

}  // namespace

// Loops until a key arrives that no armed hot key claims; claimed keys run their callback and are
// not returned to the caller. skip_delay is false while waiting and true once a key is returned.
std::uint16_t read_key(CgContext& cg) {
    cg.skip_delay = false;
    for (;;) {
        std::uint16_t key = 0;
        if (cg.step_hook) {
            Lent<StepHook> hook(cg.step_hook);
            key = hook->read_key(cg);
        } else {
            if (cg.step_pending) {
                // The flag falls before end_step and present, so a probe sent from present hashes
                // it as false. It rises again after the host's key, which makes the next read
                // close the step that this key started.
                cg.step_pending = false;
                end_step(cg);
            }
            present(cg);
            key = cg.host->read_key();
            cg.step_pending = true;
        }
        std::size_t index = 0;
        // The first armed entry with this key wins. Disarmed entries are passed over, so a second
        // entry for the same key can still match.
        while (index < cg.hot_keys.size() &&
               !(cg.hot_keys[index].armed && cg.hot_keys[index].key == key))
            ++index;
        if (index == cg.hot_keys.size()) {
            cg.skip_delay = true;
            return key;
        }
        // Disarmed during its own callback, so a read_key call made inside it does not start the
        // same entry again.
        cg.hot_keys[index].armed = false;
        // Works on a copy because the callback may change hot_keys, which could destroy the
        // function while it runs.
        const auto callback = cg.hot_keys[index].callback;
        callback(cg);
        // The entry is looked at afresh, since the list may have shrunk or changed; it is armed
        // again only if this position still holds the same key.
        if (index < cg.hot_keys.size() && cg.hot_keys[index].key == key)
            cg.hot_keys[index].armed = true;
    }
}

// The text feeds state_hash, so a change to the brackets or separators changes the hash too. A
// record starting with bytes 7 and 0 begins as [7, 0.
std::string record_copy_text(const std::optional<CharacterRecord>& record) {
    engine::play::text_form::Writer out;
    out.optional(record, [&out](const CharacterRecord& r) {
        out.raw("[");
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (i) out.raw(", ");
            out.num(r[i]);
        }
        out.raw("]");
    });
    return out.take();
}

// Chains each field into one running value, so the order and the byte widths are part of the
// result: moving, widening or adding a field changes the hash of an unchanged state. The numbers
// at the line ends mark the sections.
std::string state_hash(CgContext& cg) {
    std::uint64_t h = engine::fnv::update(kHashStart, cg.image.ds());  // 1
    h = with_length(h, cg.record);                                     // 2
    h = le(h, cg.random.seed, 4);                                      // 3
    h = le(h, cg.clock->now(), 4);
    h = le(h, cg.clock->counter(), 4);
    h = engine::play::fnv1a_write(h, record_copy_text(cg.record_copy));  // 4
    // Without an overlay this section adds nothing, not even a count.
    if (cg.file_set) {                                                   // 5
        for (const auto& [name, bytes] : cg.file_set->written_files()) {
            h = engine::play::fnv1a_write(h, name);
            h = with_length(h, *bytes);
        }
    }
    const auto roster = cg.files().read_limited("UCHARS.DAT", kRosterBudget);
    // A roster that cannot be read counts as empty, with length 0, so it hashes the same as an
    // empty file.
    h = with_length(h, roster ? engine::ByteView(*roster) : engine::ByteView());
    h = engine::play::fnv1a_write(h, windows_text(cg.windows));  // 6
    // 7, in this order: the seven further words, print delay, message window, cursor row and
    // column, origin row and column, line width, line top, line bottom, pointer column and
    // row (2 bytes each); text colour byte, shadow colour; narrow-font, skip-delay and
    // step-pending flags (1 byte each); wait start (4 bytes); current window (2 bytes).
    for (std::uint16_t w : cg.further_words) h = le(h, w, 2);
    for (std::uint16_t w :
         {cg.print_delay, cg.message_window, static_cast<std::uint16_t>(cg.cur.row),
          static_cast<std::uint16_t>(cg.cur.col), static_cast<std::uint16_t>(cg.origin.row),
          static_cast<std::uint16_t>(cg.origin.col), static_cast<std::uint16_t>(cg.line_width_),
          static_cast<std::uint16_t>(cg.line_top), static_cast<std::uint16_t>(cg.line_bottom),
          cg.pointer_col, cg.pointer_row})
        h = le(h, w, 2);
    h = le(h, cg.text_colour_byte, 1);
    h = le(h, cg.shadow_colour, 1);
    h = le(h, cg.narrow_font, 1);
    h = le(h, cg.skip_delay, 1);
    h = le(h, cg.step_pending, 1);
    h = le(h, cg.wait_start, 4);
    h = le(h, cg.window, 2);
    // The position is hashed with each key and its armed flag, so reordering hot keys that differ
    // in either changes the result. The callbacks themselves are left out.
    for (std::size_t i = 0; i < cg.hot_keys.size(); ++i) {  // 8
        h = le(h, i, 8);
        h = le(h, cg.hot_keys[i].key, 2);
        h = le(h, cg.hot_keys[i].armed, 1);
    }
    h = with_length(h, cg.fb.palette);   // 9
    h = engine::fnv::update(h, cg.dac);  // 10
    return engine::play::format_hash(h);
}

}  // namespace cg
}  // namespace ks1
