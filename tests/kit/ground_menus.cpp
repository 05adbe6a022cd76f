/*
 * Lays out menu records and click rectangles in a data image. A record has fixed places for six
 * items, while its strings go one after another into a separate text area. The position after the
 * last string is returned, so the next record's texts can start there.
 */
#include "tests/kit/ground_menus.h"

namespace kit {

namespace {

std::uint16_t u16(std::uint32_t v) {
    return static_cast<std::uint16_t>(v);
}

std::uint16_t put_text(DsImage& ds, std::uint16_t at, const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    ds.bytes(at, b);
    return u16(at + b.size());
}

}  // namespace

std::uint16_t menu_record(DsImage& ds, std::uint16_t at, const MenuPlan& plan,
                          std::uint16_t texts) {
    const std::size_t n = std::min<std::size_t>(plan.items.size(), 6);
    for (std::size_t i = 0; i < n; ++i) {
        // An item with a far text leaves `texts` where it is, so the next string written closes
        // up.
        if (i < plan.far_texts.size() && plan.far_texts[i]) {
            ds.far_ptr(u16(at + 4 * i), plan.far_texts[i]->first, plan.far_texts[i]->second);
        } else {
            ds.far_ptr(u16(at + 4 * i), texts, 0x3062);
            texts = put_text(ds, texts, plan.items[i]);
        }
        ds.byte(u16(at + 33 + i), u16(1 + i));
        // A submenu of 0 leaves the pointer bytes as the image had them.
        if (i < plan.submenus.size() && plan.submenus[i] != 0)
            ds.far_ptr(u16(at + 39 + 4 * i), plan.submenus[i], 0x3062);
        if (i < plan.actions.size()) ds.word(u16(at + 63 + 2 * i), plan.actions[i]);
    }
    if (plan.hot_keys) {
        ds.far_ptr(u16(at + 24), texts, 0x3062);
        texts = put_text(ds, texts, *plan.hot_keys);
    }
    ds.byte(u16(at + 32), plan.count.value_or(static_cast<std::uint8_t>(n)));
    return texts;
}

void rect_table(DsImage& ds, std::uint16_t at, const std::vector<MenuRect>& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const auto p = u16(at + 8 * i);
        ds.word(p, u16(rects[i].w0))
            .word(u16(p + 2), u16(rects[i].w1))
            .word(u16(p + 4), u16(rects[i].w2))
            .word(u16(p + 6), u16(rects[i].w3));
    }
}

std::vector<MenuRect> menu_rects(std::size_t n) {
    std::vector<MenuRect> out;
    // Item 2 gets {161, 200, 9, 50}: the boxes are 10 rows apart but 9 high.
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({static_cast<std::int16_t>(141 + 10 * i), 200, 9, 50});
    return out;
}

}  // namespace kit
