#pragma once

// The combat log of the modern layout as the real window dumps it: its box, the lines of text in
// it and whether a line reads as a given text. The window draws the log's text with its own
// font at an even character pitch, so a line's words and their lengths in characters can be
// told from its ink without knowing the glyphs or the scale.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/kit/program_run.h"
#include "tests/kit/x11.h"

namespace kit {

// The log's ground, colour 9 of the default palette.
inline constexpr std::uint32_t kLogGround = 0x5555FF;

// The combat log's box: as wide as the ground in the lowest row of the picture's lower half that
// is more than a third ground, and as high as the rows around it with the ground at both ends.
std::optional<Box> combat_log_box(const Picture& p);

// A line of text: its runs of ink columns, each as its first and last column.
using InkRuns = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The lines of text in `box`, top to bottom: bands of rows that hold pixels other than the
// ground.
std::vector<InkRuns> log_lines(const Picture& p, const Box& box);

// Whether the line reads as `text`: its words (runs closer than half a character one word)
// begin and end at the characters of the text's words (split at spaces), a quarter of a
// character either way, the pitch taken from the line's width.
bool reads(const InkRuns& line, std::string_view text);

}  // namespace kit
