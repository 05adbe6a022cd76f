#include "tests/kit/chargen_screens.h"

#include <cstddef>
#include <cstdint>

#include "tests/kit/program_run.h"

namespace kit {

namespace {

struct Frame {
    const Picture& p;
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const {
        return p.pixels[std::size_t{y} * p.width + x];
    }
    // Whether [x0, x1) of row y is all `c` and the pixels on either side are not.
    bool run(std::uint32_t x0, std::uint32_t x1, std::uint32_t y, std::uint32_t c) const {
        if ((x0 > 0 && at(x0 - 1, y) == c) || (x1 < p.width && at(x1, y) == c)) return false;
        for (std::uint32_t x = x0; x < x1; ++x)
            if (at(x, y) != c) return false;
        return true;
    }
    // Whether some pixel of [x0, x1) of row y is not `c`: the row is no part of a thick line.
    bool broken(std::uint32_t x0, std::uint32_t x1, std::uint32_t y, std::uint32_t c) const {
        if (y >= p.height) return true;
        for (std::uint32_t x = x0; x < x1; ++x)
            if (at(x, y) != c) return true;
        return false;
    }
    // A line of the box: the run at row y, the rows beside it broken.
    bool thin(std::uint32_t x0, std::uint32_t x1, std::uint32_t y, std::uint32_t c) const {
        return run(x0, x1, y, c) && (y == 0 || broken(x0, x1, y - 1, c)) &&
               broken(x0, x1, y + 1, c);
    }
};

}  // namespace

bool esc_boxed(const Picture& p) {
    // At the screen's own size every drawing is one pixel thick: no telling the box apart.
    if (p.width < 640 || p.height < 400 || p.pixels.size() != std::size_t{p.width} * p.height)
        return false;
    const Frame f{p};
    // A glyph is 8 of the 320 columns, a line 8 of the 200 rows.
    const std::uint32_t min_w = p.width * 16 / 320, max_w = p.width * 40 / 320;
    const std::uint32_t min_h = p.height * 5 / 200, max_h = p.height * 13 / 200;
    for (std::uint32_t y = 1; y + min_h < p.height; ++y) {
        std::uint32_t x0 = 0;
        while (x0 < p.width) {
            const std::uint32_t c = f.at(x0, y);
            std::uint32_t x1 = x0 + 1;
            while (x1 < p.width && f.at(x1, y) == c) ++x1;
            const std::uint32_t w = x1 - x0;
            if (w >= min_w && w <= max_w && f.thin(x0, x1, y, c)) {
                for (std::uint32_t y2 = y + min_h; y2 < p.height && y2 <= y + max_h; ++y2) {
                    if (!f.thin(x0, x1, y2, c)) continue;
                    // Both edges down to the bottom line, but where a glyph's smoothed pixels
                    // cover them; glyphs inside in the box's colour, on another.
                    std::size_t edged = 0, inked = 0, all = 0;
                    for (std::uint32_t yy = y + 1; yy < y2; ++yy) {
                        edged += f.at(x0, yy) == c && f.at(x1 - 1, yy) == c;
                        for (std::uint32_t xx = x0 + 1; xx + 1 < x1; ++xx, ++all)
                            inked += f.at(xx, yy) == c;
                    }
                    if (2 * edged >= y2 - y - 1 && inked * 50 >= all && inked * 2 < all)
                        return true;
                }
            }
            x0 = x1;
        }
    }
    return false;
}

bool text_entry_shown(const Picture& p) {
    // The field is some ten rows of the 200 high; no chargen screen has a full blue row.
    return full_rows(p, kBlue) >= p.height / 50;
}

}  // namespace kit
