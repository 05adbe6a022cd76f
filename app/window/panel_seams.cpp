/*
 * Compares view targets by the fields that count for their kind, and turns numbered page commands
 * into page events for the window.
 */
#include "app/window/panel_seams.h"

#include "app/window/ovrel_page.h"

namespace app::panels {

bool same_target(const ViewTarget& x, const ViewTarget& y) {
    if (x.kind != y.kind) return false;
    switch (x.kind) {
        case 0:
            return x.a == y.a && x.b == y.b;
        case 1:
            // Only the low byte of a counts here: 0x105 and 0x05 are the same target when sub is
            // equal.
            return x.sub == y.sub && (x.a & 0xFF) == (y.a & 0xFF);
        case 4:
            // For this kind, equal kinds are enough and no other field is compared.
            return true;
        default:
            return x.sub == y.sub;
    }
}

}  // namespace app::panels

namespace app::ovrel {

// An unknown command number is ignored. Typed characters and scroll amounts come from
// command.value, tab and kind choices from command.argument.
void page_command(window::WindowApp& app, const window::ui::PageCommand& command) {
    namespace pe = page_event;
    switch (command.command) {
        case 1:
            return window::page_event(app, pe::Hide{});
        case 2:
            return window::page_event(app, pe::SelectTab{command.argument});
        case 3:
            return window::page_event(app, pe::SelectKind{command.argument});
        case 4:
            return window::page_event(app, pe::Type{static_cast<char32_t>(command.value)});
        case 5:
            return window::page_event(app, pe::Backspace{});
        case 6:
            return window::page_event(app, pe::Submit{});
        case 7:
            return window::page_event(app, pe::Scroll{command.value});
        default:
            return;
    }
}

}  // namespace app::ovrel
