#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/pal.h"
#include "engine/present/fb.h"
#include "engine/present/textlog_bytes.h"

// The per-thread log of the characters the 1990 routines draw: each drawn character is a
// TextRun kept in the TextSurface of the screen it was drawn on, and each captured page hands
// its text to the display as a PageText. The screen updates that keep runs true to the pixels
// (erases, XOR fills, page copies, direct writes) are here too.
namespace engine::textlog {

using fb::Framebuffer;

// A run's pixel image, kept in a heap block.
using CellImage = SmallBytes<0>;

// One recorded character cell.
struct TextRun {
    std::uint64_t page = 0;
    std::int64_t x = 0;  // top-left corner of the cell in screen pixels
    std::int64_t y = 0;
    std::uint64_t font = 0;  // FontRecord id; 0 in saved surfaces
    std::optional<std::uint8_t> shadow;
    std::uint16_t width = 0;  // cell width in pixels
    bool lowered = false;     // the glyph is drawn two rows lower
    bool dirty = false;       // judged by the majority rule since a small erase touched it
    std::uint8_t colour = 0;
    std::uint8_t ink_width = 0;  // glyph width; 0 marks a run that is no longer legible
    std::uint8_t height = 0;     // cell height in pixels
    SmallBytes<8> text;          // the character code
    CellImage before;            // colour indices of the cell before drawing, row by row
    CellImage after;             // the same after drawing

    bool operator==(const TextRun&) const = default;
};

// The text record of one screen.
struct TextSurface {
    std::vector<TextRun> drawn;  // recorded since the last page capture, in recording order
    // Believed visible, oldest first. While characters are being recorded, the place of a run
    // that a new character replaced may stay in the list as a vacancy (see `settle`) instead of
    // every later run moving up at once; a surface read through its screen is settled.
    std::vector<TextRun> shown;
    std::uint64_t generation = 0;
    std::uint64_t drawn_bytes = 0;
    std::uint64_t shown_bytes = 0;
    std::uint64_t runs = 0;   // recorded since the last page capture
    std::uint64_t churn = 0;  // twice the cost of the runs recorded since the last page capture
    bool full = false;        // a limit was reached; nothing is recorded until the next capture

    bool operator==(const TextSurface&) const = default;
};

// The text of one captured page.
struct PageText {
    std::vector<TextRun> drawn;
    std::vector<TextRun> shown;  // the shown runs that lie on the page
    std::uint64_t page = 0;
    pal::Registers palette = pal::kDefaultRegisters;
    bool overflowed = false;  // the surface had been full since the previous capture

    bool operator==(const PageText&) const = default;
};

// What the character drawing knows of one font.
struct FontRecord {
    std::array<bool, 256> lowered{};
    std::uint64_t font = 0;  // numbered from 1 per thread in order of first registration
    std::array<std::uint8_t, 256> widths{};
};

// A font's glyph table as the registry identifies it: its buffer and its length.
struct FontKey {
    const void* identity = nullptr;
    std::size_t length = 0;
    auto operator<=>(const FontKey&) const = default;
};

// The thread's last page capture, kept with the frame pixels it belongs to.
struct Capture {
    PageText text;
    std::vector<std::uint32_t> pixels;
    frames::FrameTag held;  // which frame `pixels` holds, when a page capture kept it
};

// The thread-local state.
struct TextLog {
    bool enabled = false;
    bool muted = false;
    std::uint64_t generation = 0;
    std::optional<Capture> last_capture;
    std::map<FontKey, FontRecord> fonts;
    std::uint64_t font_counter = 0;
};

// The exported form of a screen's surface, as saves and anchors keep it.
struct SavedTextSurface {
    std::vector<TextRun> drawn;
    std::vector<TextRun> shown;
    std::optional<PageText> capture;  // the thread's last capture, without its pixels
    std::uint64_t runs = 0;
    std::uint64_t churn = 0;
    bool full = false;

    bool operator==(const SavedTextSurface&) const = default;
};

// A run begun and not yet ended; the log stays muted while its glyph is drawn, so no screen
// update changes the surface in between (page copies, which act while muted, are no part of
// drawing a glyph).
struct OpenRun {
    TextRun run;
    // What the beginning found out about the shown runs at the cell, for the ending: none of
    // shown[0, shown_from) lies there, as long as the list still holds shown_size runs.
    std::size_t shown_from = 0;
    std::size_t shown_size = 0;
};

inline constexpr std::uint64_t kMaxRuns = 4096;
inline constexpr std::uint64_t kMaxBytes = 4194304;
inline constexpr std::uint64_t kRunOverhead = 120;

// Byte cost of a run: 120 plus the lengths of its three byte lists.
std::uint64_t run_cost(const TextRun& run);

// --- switches and identity

void set_enabled(bool on);
bool enabled_flag();
bool& muted_flag();
// Clears the mute of a drawing that opened a run and was abandoned; the run is dropped.
void release_mute(std::optional<OpenRun> pending = std::nullopt);
// With the log on, forgets the screen's text and drops the last capture.
void reset(Framebuffer& screen);
TextLog& log_cell();
std::uint64_t& surface_count_slot();
// Empties a surface that belongs to an earlier generation of the thread's log.
void sync_generation(TextSurface& surface);
// Drops the vacancies from `shown`, keeping the order of the runs.
void settle(TextSurface& surface);

// While a batch is open on a screen, the characters drawn on it may leave vacancies in its
// `shown` (each is otherwise settled as it ends); the batch settles the screen as it closes.
// For a line of characters drawn with nothing reading the surface between them.
class RecordingBatch {
public:
    explicit RecordingBatch(const Framebuffer& screen);
    ~RecordingBatch();
    RecordingBatch(const RecordingBatch&) = delete;
    RecordingBatch& operator=(const RecordingBatch&) = delete;

private:
    const Framebuffer& screen_;
    const Framebuffer* outer_;
};

// --- fonts

const FontRecord& register_font(FontKey key, std::span<const std::uint8_t, 256> lowered,
                                std::span<const std::uint8_t, 256> widths);
// The record of a registered font; a font that was never registered is a broken invariant.
const FontRecord& font_of_glyphs(FontKey key);
std::optional<FontRecord> font_of_image(FontKey key);
// Drops every font whose glyph table lives in `buffer`, so a later buffer at the same address
// does not inherit it.
void forget_buffer(const void* buffer);

// --- recording

std::optional<OpenRun> begin_text_run(Framebuffer& screen, const FontRecord& font,
                                      std::uint64_t page, std::uint32_t code, std::int64_t y,
                                      std::int64_t x, std::uint8_t colour, bool shadow,
                                      std::uint8_t shadow_colour);
void end_text_run(Framebuffer& screen, OpenRun run, std::uint8_t colour);

// --- captures

PageText page_text(const Framebuffer& screen, std::uint64_t page);
// With the frame's revision only the rows changed since the pixels kept last are copied.
void attach_capture(PageText text, std::span<const std::uint32_t> pixels,
                    const frames::FrameRevision* revision = nullptr);
// Takes the last capture out of the log; returns it only when it belongs to these pixels.
std::optional<PageText> text_of_capture(std::span<const std::uint32_t> pixels);

// --- saved surfaces

std::optional<SavedTextSurface> export_surface(const Framebuffer& screen);
Result<void> import_surface(Framebuffer& screen, const std::optional<SavedTextSurface>& saved,
                            std::vector<std::uint32_t> pixels);

// --- keeping the runs true to the screen

// A rectangle is being filled with a plain colour.
void erase_rect(Framebuffer& screen, bool strict, std::uint64_t page, std::int64_t y,
                std::int64_t x, std::int64_t height, std::int64_t width);
// The same for a rectangle of at most 16 x 16 pixels: touched runs are judged by the majority
// rule from then on instead of being removed.
void erase_small_rect(Framebuffer& screen, bool strict, std::uint64_t page, std::int64_t y,
                      std::int64_t x, std::int64_t height, std::int64_t width);
// A rectangle is being filled in XOR mode.
void xor_rect(Framebuffer& screen, std::uint64_t page, std::int64_t y, std::int64_t x,
              std::int64_t height, std::int64_t width, std::uint8_t colour, bool dither);
// A rectangle of pixels is being copied between pages.
void copy_rect(Framebuffer& screen, bool strict, std::uint64_t src_page, std::int64_t src_y,
               std::int64_t src_x, std::int64_t height, std::int64_t width, std::uint64_t dst_page,
               std::int64_t dst_y, std::int64_t dst_x);
// Bytes are being written directly at linear plane addresses [start, start + length).
void erase_span(Framebuffer& screen, std::uint32_t start, std::uint64_t length);

// Whether a run is still on the screen, given the current pixels of its cell.
bool check_run(const TextRun& run, std::span<const std::uint8_t> pixels);
bool majority_match(const TextRun& run, std::span<const std::uint8_t> pixels);
// Drops the shown runs that the pixels no longer bear out, newest first, peeling each kept
// run's background off so older runs below it are judged against what they were drawn on.
void verify_shown(TextSurface& surface, const Framebuffer& screen);

}  // namespace engine::textlog
