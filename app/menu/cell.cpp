#include <cstdio>

#include "app/menu/menu_bar.h"
#include "engine/core/panic.h"

namespace app::menu {

MenuCell::Lease MenuCell::take() {
    if (taken_) engine::panic("menu bar: already in use");
    return Lease(*this);
}

std::optional<MenuCell::Lease> MenuCell::try_take() {
    if (taken_) return std::nullopt;
    return Lease(*this);
}

void refresh_before_open(MenuCell& cell) {
    std::optional<MenuCell::Lease> lease = cell.try_take();
    if (!lease) return;
    if (auto ok = refresh_font_menu(**lease); !ok)
        std::fprintf(stderr, "font menu: %s\n", ok.error().c_str());
}

}  // namespace app::menu
