/*
 * Marks a menu bar as in use while a MenuUse lives, so that a refresh of the font menu is skipped
 * while the entries are being drawn.
 */
#include <cstdio>

#include "app/menu/menu_bar.h"
#include "engine/core/panic.h"

namespace app::menu {

MenuUse::MenuUse(const MenuBar& bar) : bar_(&bar) {
    if (bar.in_use) engine::panic("menu bar: already in use");
    bar.in_use = true;
}

// For try_use(), which has just found the bar free.
MenuUse::MenuUse(const MenuBar& bar, Unchecked) : bar_(&bar) {
    bar.in_use = true;
}

MenuUse::~MenuUse() {
    if (bar_) bar_->in_use = false;
}

std::optional<MenuUse> MenuUse::try_use(const MenuBar& bar) {
    if (bar.in_use) return std::nullopt;
    return MenuUse(bar, Unchecked{});
}

void refresh_before_open(MenuBar& bar) {
    if (bar.in_use) return;  // skipped, not queued
    if (auto ok = refresh_font_menu(bar); !ok)
        std::fprintf(stderr, "font menu: %s\n", ok.error().c_str());
}

}  // namespace app::menu
