#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/pipeline/scale.h"
#include "app/pipeline/screen.h"
#include "app/pipeline/text.h"
#include "engine/data/pal.h"
#include "tests/kit/png_writer.h"
#include "tests/kit/screen.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/text_cells.h"
#include "tests/kit/text_screen.h"

// A rendered screen for each built-in face, as a user sees it: written as a PNG (into
// KS_TEXT_LOOK_DIR when set, to keep and look at) and checked for letters standing on the
// rows the 1990 text stood on.

namespace pipeline_text_look_test {

namespace {

using app::Look;
using app::SavedFont;
using app::TextColour;
using engine::fb::Framebuffer;

constexpr std::uint64_t kW = 1280, kH = 800;  // 4 output pixels a source pixel
constexpr std::uint32_t kYellow = 0xFFFF55;

struct Line {
    const char* text;
    int row;  // the 1990 text row
    int x;
};
constexpr Line kLines[] = {
    {"KESTRION 1 OVREL", 12, 96},
    {"HELLO WORLD", 40, 20},
    {"the quick brown fox", 50, 20},
    {"HP 12  AP 7  CR 1500", 60, 20},
};

TEST(TextLook, EachFaceStandsOnThe1990Baselines) {
    kit::TempDir temp;
    const char* keep = std::getenv("KS_TEXT_LOOK_DIR");
    const std::filesystem::path folder = keep ? std::filesystem::path(keep) : temp.path();

    app::screen::IndexedScreen s;
    {
        kit::TextLogOn log;
        const kit::DrawnText drawn;
        Framebuffer screen = engine::fb::new_screen();
        kit::fill_pixels(screen, 0, 0, 0, 200, 320, 1);
        kit::fill_pixels(screen, 0, 34, 10, 60, 200, 8);  // a grey panel behind three lines
        for (const Line& l : kLines) drawn.draw(screen, 0, l.text, l.row, l.x, 14);
        s = app::screen::index_frame(
            engine::fb::capture_page(screen, 0, engine::pal::default_dac()));
    }
    ASSERT_FALSE(s.text.shown.empty());

    for (std::uint8_t face = 0; face < 3; ++face) {
        for (TextColour mode : {TextColour::Original, TextColour::HighContrast}) {
            const std::string name = "face" + std::to_string(face) +
                                     (mode == TextColour::Original ? "_original" : "_contrast");
            Look look;
            look.font = SavedFont{SavedFont::Builtin{face}};
            look.text_colour = mode;
            std::vector<std::uint8_t> erased = s.indices;
            app::text::erase_replaced_glyphs(erased, 320, 200, s.text, look);
            app::Pixels out = app::scale::scale_frame(
                app::screen::colourize(erased, s.palette, look), 320, 200, kW, kH, look);
            app::text::render_text_layer(out, {0, 0, kW, kH, kW, kH}, 320, 200, erased, s.text,
                                         look);
            kit::write_png(folder / (name + ".png"), kW, kH, out);

            if (mode != TextColour::Original) continue;
            // Capitals and digits end on the 1990 baseline: the last row of full text colour
            // lies one output row above it, give or take a row of the face's own rounding.
            // The lines of the panel, 10 rows apart, are sized to fit above their baselines;
            // the title alone is larger and only grows downwards.
            for (const Line& l : {kLines[0], kLines[1], kLines[3]}) {
                const int left = l.x * 4,
                          right = left + static_cast<int>(std::string(l.text).size()) * 32;
                int bottom = -1;
                for (int y = l.row * 4 - 40; y < (l.row + 16) * 4; ++y)
                    for (int x = left - 16; x < right + 16; ++x)
                        if (out[static_cast<std::size_t>(y) * kW + x] == kYellow)
                            bottom = std::max(bottom, y);
                // The 1990 baseline: below the last row of the line's ink in the picture.
                int baseline = -1;
                for (int y = l.row - 8; y < l.row + 16; ++y)
                    for (int x = l.x; x < right / 4; ++x)
                        if (s.indices[static_cast<std::size_t>(y) * 320 + x] == 14)
                            baseline = y + 1;
                if (l.row == kLines[0].row) {
                    EXPECT_GE(bottom + 1, baseline * 4) << name << ": " << l.text;
                } else {
                    EXPECT_NEAR(bottom + 1, baseline * 4, 2) << name << ": " << l.text;
                }
            }
        }
    }
}

}  // namespace

}  // namespace pipeline_text_look_test
