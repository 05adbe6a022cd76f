#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/ground.h"

// Ground menu records and item-rectangle tables in a data-segment image.
namespace kit {

struct MenuPlan {
    MenuPlan(std::vector<std::string> texts = {}) : items(std::move(texts)) {}  // NOLINT

    std::vector<std::string> items;  // at most 6 are written
    std::optional<std::string> hot_keys;
    std::vector<std::uint16_t> submenus;  // data-segment records per item, 0 = none
    std::vector<std::uint16_t> actions;   // action code per item, 0 = none
    std::optional<std::uint8_t> count;    // the count byte when not the number of items
    // Items whose text lies elsewhere in the image: item i's pointer is far_texts[i] (offset,
    // segment) when given, and the plan's text for it is not written.
    std::vector<std::optional<std::pair<std::uint16_t, std::uint16_t>>> far_texts;
};

// The 75-byte menu record at DS:at, its texts from DS:texts on (zero-terminated, in order:
// items, then the hot-key string). Returns the offset after the last text.
std::uint16_t menu_record(DsImage& ds, std::uint16_t at, const MenuPlan& plan, std::uint16_t texts);

// A rectangle as the menu tables hold it: four signed words.
struct MenuRect {
    std::int16_t w0 = 0, w1 = 0, w2 = 0, w3 = 0;
};
// The 8-byte rectangles at DS:at.
void rect_table(DsImage& ds, std::uint16_t at, const std::vector<MenuRect>& rects);
// Rectangles for n items, item i the box of rows 141 + 10 i .. + 8 and columns 200 .. 250; the
// words are (row, column, rows, columns) as the click test reads them.
std::vector<MenuRect> menu_rects(std::size_t n);

}  // namespace kit
