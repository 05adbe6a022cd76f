#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/present/fb.h"
#include "engine/present/textlog.h"

// Screen fixtures: plane and frame hashes, direct pixel access, a text-log switch that a test
// turns on for its own duration, and a small synthetic font whose glyphs are drawn into a
// screen the way the character drawing records them.
namespace kit {

// FNV-1a 64 of the four planes.
std::uint64_t planes_hash(const engine::fb::Framebuffer& screen);
// FNV-1a 64 of a frame's pixels, each as four little-endian bytes.
std::uint64_t frame_hash(const engine::fb::Frame& frame);

// Writes a pixel's colour index straight into the planes (no text log, no write mode).
void poke_pixel(engine::fb::Framebuffer& screen, unsigned page, int row, int x,
                std::uint8_t colour);
std::uint8_t peek_pixel(const engine::fb::Framebuffer& screen, unsigned page, int row, int x);

// Switches this thread's text log on for the scope, and off (with a clear mute) after it.
class TextLogOn {
public:
    TextLogOn();
    ~TextLogOn();
    TextLogOn(const TextLogOn&) = delete;
    TextLogOn& operator=(const TextLogOn&) = delete;
};

// A font of 256 glyphs, registered with the thread's text log. Each glyph is up to 16 rows of
// an 8-pixel bitmask (bit 7 is the leftmost pixel). By default every code has advance 8 and
// a pattern that differs per code with ink in rows 0..6; code 32 is blank.
class TestFont {
public:
    TestFont();
    ~TestFont();
    TestFont(const TestFont&) = delete;
    TestFont& operator=(const TestFont&) = delete;

    std::array<std::array<std::uint8_t, 16>, 256> glyphs{};
    std::array<std::uint8_t, 256> lowered{};
    std::array<std::uint8_t, 256> advance{};

    engine::textlog::FontKey key() const;
    // Registers (or refreshes) the font and returns its record.
    const engine::textlog::FontRecord& record() const;

    // Draws `code` with its text row at (y, x) on `page` in `colour`, recorded as one run
    // when the log is on; returns the pen x after it.
    int draw(engine::fb::Framebuffer& screen, unsigned page, std::uint32_t code, int y, int x,
             std::uint8_t colour, bool shadow = false, std::uint8_t shadow_colour = 0) const;
    // Draws each byte of `text` in turn; returns the pen x after the last.
    int print(engine::fb::Framebuffer& screen, unsigned page, const char* text, int y, int x,
              std::uint8_t colour) const;

private:
    std::unique_ptr<std::uint8_t[]> identity_;  // the glyph table's buffer in the registry
};

// The usual start of a text-log test: the log on, a test font and a new screen.
class LoggedScreenTest : public ::testing::Test {
protected:
    TextLogOn log_on;
    TestFont font;
    engine::fb::Framebuffer screen = engine::fb::new_screen();
};

// The screen's text surface; throws when it has none, so that a test fails without ending the
// binary.
const engine::textlog::TextSurface& text_surface(const engine::fb::Framebuffer& screen);

// The run of a list at a cell, or null.
const engine::textlog::TextRun* run_at(const std::vector<engine::textlog::TextRun>& runs,
                                       unsigned page, int x, int y);
// The characters of the runs, in order.
std::string text_of(const std::vector<engine::textlog::TextRun>& runs);

}  // namespace kit
