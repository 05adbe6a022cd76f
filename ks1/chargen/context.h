#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/pal.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "engine/io/step.h"
#include "engine/present/fb.h"
#include "engine/present/ly.h"
#include "engine/present/text.h"
#include "engine/sim/record.h"
#include "engine/sim/rng.h"
#include "ks1/chargen/screen.h"
#include "ks1/chargen/tables.h"
#include "ks1/chargen/windows.h"

// The screen context of the character generation: the 1990 screen library's state over the
// chargen image, and the roads by which the stage reaches its host.
namespace ks1 {

struct CgContext;

// A script-driven key source and wait, installed by the harnesses.
class StepHook {
public:
    virtual ~StepHook() = default;
    // 0: the next key word.
    virtual std::uint16_t read_key(CgContext& cg) = 0;
    // 1: waits `ticks`; true when a key cut the wait short.
    virtual bool wait(CgContext& cg, std::int16_t ticks) = 0;
};

// A key callback run by cg::read_key; disarmed while it runs.
struct HotKey {
    std::function<void(CgContext&)> callback;
    std::uint16_t key = 0;
    bool armed = true;
};

// Ends the run after a fatal message of the window emulation; must not return.
using FatalSink = std::function<void(const std::string& text)>;

struct CgContext final : CgScreen, engine::record::ChargenScreen {
    engine::fb::Framebuffer fb;  // page 0 is shown; holds the 16 palette registers
    engine::text::Font font;
    engine::ly::Drawings drawings;  // CG.LY
    engine::rng::EngineRng random;
    // A seed that wins over the caller's own (the harness's --seed).
    std::optional<std::uint16_t> fixed_seed;
    std::vector<engine::TextRecord> texts;  // shown during the current step
    std::vector<HotKey> hot_keys;
    std::optional<engine::files::OverlayFiles> file_set;  // replaces `files`, waits are virtual
    WindowTable windows{};
    CgTables image;
    std::unique_ptr<engine::GameHost> host;
    std::unique_ptr<engine::Clock> clock;
    std::unique_ptr<engine::files::GameFiles> game_files;
    std::string program = "cg";
    std::unique_ptr<StepHook> step_hook;
    std::array<std::uint8_t, 256> class_table{};  // bit 0: upper-case letter
    engine::pal::Dac dac{};
    std::uint16_t window = 0;            // the current window
    std::uint16_t pointer_col = 0xFFFF;  // 0xFFFF: no position
    std::uint16_t pointer_row = 0xFFFF;
    std::uint32_t wait_start = 0;
    std::uint16_t text_colour = 0;
    std::uint8_t text_colour_byte = 0;
    std::array<std::uint8_t, 4> write_modes = {0x00, 0x08, 0x10, 0x18};
    CursorPos cur{};     // relative to the origin
    CursorPos origin{};  // the current window's inner origin on the screen
    std::uint8_t shadow_colour = 0;
    std::int16_t line_width_ = 160;
    std::int16_t line_top = 0;
    std::int16_t line_bottom = 0;
    std::uint16_t message_window = 0;
    std::uint16_t print_delay = 0;
    std::uint16_t delay_rate = 40;
    std::array<std::uint16_t, 7> further_words = {0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF};
    std::optional<CharacterRecord> record_copy;
    bool scene_flag = false;
    bool step_pending = true;
    bool skip_delay = false;
    bool yes_no_mode = false;
    CgCharacter record{};
    bool narrow_font = false;
    // Where OPENWINDOW, CLOSEWINDOW and CgScreen::fatal end the run.
    FatalSink fatal_sink;
    // The roster whose records the party box names, while a generation runs.
    const engine::record::RecordTable* roster_names = nullptr;

    // The line height: top - bottom when above 4, else 8.
    std::int16_t line_height() const;
    // The drawing state handed to glyph drawing.
    engine::ly::DrawStyle draw_style() const;

    // CgScreen.
    engine::rng::EngineRng& rng() override { return random; }
    std::span<std::uint8_t, kCgCharacterBytes> record_buffer() override { return record; }
    engine::files::GameFiles& files() override;
    void set_record_copy(const CharacterRecord& r) override { record_copy = r; }
    std::uint16_t menu(const MenuLayout& layout, const HighlightFn& highlight,
                       const ResultFn& result) override;
    std::uint16_t menu_plain(const MenuLayout& layout) override;
    std::uint16_t menu_with(const MenuLayout& layout, const HighlightFn& highlight,
                            const SelectFn& selected) override;
    std::uint16_t menu_with_default(const MenuLayout& layout, const SelectFn& unused) override;
    void print_timed(std::string_view text) override;
    void print(std::string_view text) override;
    std::optional<std::string> text_box(std::uint16_t max_len) override;
    bool yes_no(std::string_view first, std::string_view second) override;
    bool confirm(std::string_view question) override;
    std::uint16_t press_key() override;
    std::uint32_t ticks() override;
    bool show_and_wait(std::int16_t ticks) override;
    [[noreturn]] void fatal(std::string_view message) override;
    void print_in_window(std::uint16_t window, std::int16_t row, std::int16_t col, std::int16_t top,
                         std::int16_t bottom, std::string_view text) override;
    void fill_rect(std::int16_t row, std::int16_t col, std::int16_t height, std::int16_t width,
                   std::uint16_t colour) override;
    std::uint16_t open_window(std::int16_t row, std::int16_t col, std::int16_t height,
                              std::int16_t width, std::uint16_t restore, std::uint16_t style,
                              std::uint16_t colour) override;
    void close_window(std::uint16_t index) override;
    void store_cursor(std::uint16_t index) override;
    std::uint16_t current_window() override { return window; }
    void set_colour(std::uint16_t colour) override;
    void set_bottom(std::int16_t value) override { line_bottom = value; }
    void set_top(std::int16_t value) override { line_top = value; }
    std::int16_t text_rows() override { return line_height(); }
    void set_line_width(std::int16_t value) override { line_width_ = value; }
    std::int16_t line_width() override { return line_width_; }
    void centre_text(std::string_view text, std::int16_t row) override;
    std::int16_t text_width(std::string_view text) override;
    CursorPos window_origin() override { return origin; }
    void set_cursor(std::int16_t row, std::int16_t col) override { cur = {row, col}; }
    CursorPos cursor() override { return cur; }
    void clear_window() override;
    void reset_windows() override;
    void row_line(std::int16_t row, std::int16_t col, std::int16_t length,
                  std::uint16_t colour) override;
    void column_line(std::int16_t col, std::int16_t row, std::int16_t length,
                     std::uint16_t colour) override;
    void frame_rect(std::int16_t row, std::int16_t col, std::int16_t height, std::int16_t width,
                    std::uint16_t colour) override;
    void put_char(std::uint16_t code) override;
    std::int16_t char_width(std::uint16_t code) override;
    void draw_char_at(std::int16_t drawing, std::int16_t row, std::int16_t col) override;
    void box_text(std::int16_t row, std::int16_t col, std::int16_t rows, std::int16_t width,
                  std::uint16_t colour, std::int16_t line) override;
    void show_sheet(engine::ByteView record) override;
    std::uint16_t menu_with_items(const MenuLayout& layout, const RepeatFn& again) override;

    // engine::record::ChargenScreen: the print position is the cursor (x column, y row).
    engine::fb::Framebuffer& screen() override { return fb; }
    engine::record::RecordTable roster() const override;
    void reset_text_state() override { set_colour(0); }
    void set_print_position(std::uint16_t x, std::uint16_t y) override;
};

namespace cg {

// A context over CG.DAT (unpacked) with the FONT.LY and CG.LY drawings; null when the tables
// are not found or the font tables lie outside the image.
std::unique_ptr<CgContext> run_session(engine::ByteView cg_dat, engine::ly::Drawings font_drawings,
                                       engine::ly::Drawings cg_drawings,
                                       std::unique_ptr<engine::GameHost> host,
                                       std::unique_ptr<engine::Clock> clock,
                                       std::unique_ptr<engine::files::GameFiles> files);

// The seed rule of every caller: the fixed seed when one is set, else the caller's own value.
void seed_rng(CgContext& cg, std::uint16_t own_seed);

// Hands page 0 to the host, with a Cg scene and a state probe when they are wanted.
void present(CgContext& cg);
// Waits n ticks; true when a key cut the wait short.
bool wait_ticks(CgContext& cg, std::int16_t ticks);
// The next key word; the first read of a step hands the step record over first.
std::uint16_t read_key(CgContext& cg);
// "s:" + 16 hexadecimal digits of the chargen state.
std::string state_hash(CgContext& cg);

// Frozen debugging text of an optional record copy: None or Some([b0, b1, ...]).
std::string record_copy_text(const std::optional<CharacterRecord>& record);

}  // namespace cg
}  // namespace ks1
