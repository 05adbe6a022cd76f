/*
 * Builds one look record with values at awkward spots: integer extremes, a font path full of
 * characters that quoted text has to escape, and panel entries that differ from one another. The
 * base height affects only the height of the main window; the rest is constant, so calls with the
 * same height fill the record alike.
 */
#include "tests/kit/looks.h"

#include <array>
#include <string>

namespace kit {

app::Look look_off_defaults(std::uint32_t base_height) {
    using namespace app;
    Look look;
    look.mouse = false;
    look.scale = Scale::Fill;
    look.shape = Shape::Square;
    look.filter = Filter::Soft;
    look.screen = Screen::Phosphor;
    look.palette = Palette::Custom;
    look.font.value = SavedFont::File{"fonts/Ünïcode \"quoted\" \\ tab\t.ttf"};
    look.bold = true;
    look.text_colour = TextColour::Original;
    look.background = Background::Custom;
    look.custom_tint = {1, 2, 3};
    look.custom_background = {250, 0, 128};
    // Scales 1500 by base_height / 1080, rounded to nearest by adding half the divisor: a base
    // height of 200 gives 300540 / 1080 = 278. The ull suffix keeps the product in 64 bits, so a
    // large base height does not wrap.
    look.window_size = {1500, static_cast<std::uint32_t>((1500ull * base_height + 540) / 1080)};
    look.window_pos = std::pair{-1920, 2147483647};
    look.fullscreen = true;
    look.layout.preset = LayoutPreset::Classic;
    look.layout.log_lines = 20;
    const std::array<const char*, 17> names = {"Text input",
                                               "Continue",
                                               "Tooltip",
                                               "Combat controls",
                                               "Picture",
                                               "Party strip",
                                               "Initiative order",
                                               "Minimap",
                                               "Side panel",
                                               "Combat log",
                                               "Viewport",
                                               "Ovrel",
                                               "Commands",
                                               "Choices",
                                               "Cargo",
                                               "Buy",
                                               "Menu"};
    std::int32_t n = 0;
    // The counter makes each entry distinct, so two swapped panels show. For n = 4 the host is
    // Window, the position (-4, 40), the window size 8192 x 104 and the size 5 x 1.
    for (const char* name : names) {
        ComponentSettings& c = look.layout.components[name];
        c.host =
            n % 3 == 0 ? PanelHost::Docked : (n % 3 == 1 ? PanelHost::Window : PanelHost::Hidden);
        c.window_pos = std::pair{-n, n * 10};
        c.window_size = std::pair{8192u, static_cast<std::uint32_t>(100 + n)};
        c.size = std::pair{static_cast<std::uint32_t>(1 + n), 1u};
        ++n;
    }
    look.classic_combat = true;
    look.disable_unused_skills = true;
    look.grenade_range = false;
    look.npc_selective_autofire = false;
    look.npc_playback_ms = 4294967295u;
    look.menu_sound = OnOff::Off;
    look.autosave = OnOff::Off;
    return look;
}

}  // namespace kit
