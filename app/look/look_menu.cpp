// The menu commands on the look settings: applying one, its check mark, equality.

#include <algorithm>
#include <string>
#include <type_traits>

#include "app/look/look.h"
#include "app/look/menu_command.h"

namespace app::look {

namespace {

using C = MenuCommand;

// Key of the minimap's entry in `layout.components`. The toggle and its check mark both look it up
// under this one name, so they must go on sharing it or the mark would stop following the toggle.
constexpr const char* kMinimap = "Minimap";

// Merges a set of lambdas into one callable for `std::visit`. Ordinary overload resolution then
// picks the lambda: one written for the exact command type beats a generic one, which therefore
// acts as the fallback.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
// clang 16 (the fuzz tree) deduces no aggregate's template arguments without a guide.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Looks up with `find`, since `operator[]` would insert an entry and cannot be used on a const
// layout. A panel without an entry counts as docked, so its Docked item is checked before anything
// has been stored for it.
PanelHost host_of(const LayoutSettings& layout, const std::string& name) {
    const auto found = layout.components.find(name);
    return found == layout.components.end() ? PanelHost::Docked : found->second.host;
}

// Commands whose item is checked when applying them would change nothing.
template <typename T>
constexpr bool kCheckedWhenUnchanged =
    std::is_same_v<T, C::SetScale> || std::is_same_v<T, C::SetShape> ||
    std::is_same_v<T, C::SetFilter> || std::is_same_v<T, C::SetScreen> ||
    std::is_same_v<T, C::SetPalette> || std::is_same_v<T, C::SetBackground> ||
    std::is_same_v<T, C::FullscreenOn> || std::is_same_v<T, C::FullscreenOff> ||
    std::is_same_v<T, C::SetLayoutPreset> || std::is_same_v<T, C::SetLogLines>;

}  // namespace

// Changes only the record passed in, which lets `setting_active` run it on a scratch copy. A
// command type with no lambda of its own falls to the generic one and does nothing, without a
// compile error, so a new look command needs a line here.
void apply_setting(const MenuCommand& command, Look& look) {
    LayoutSettings& layout = look.layout;
    std::visit(
        Overloaded{
            [&](const C::SetScale& c) { look.scale = c.value; },
            [&](const C::SetShape& c) { look.shape = c.value; },
            [&](const C::SetFilter& c) { look.filter = c.value; },
            [&](const C::SetScreen& c) { look.screen = c.value; },
            [&](const C::SetPalette& c) { look.palette = c.value; },
            [&](const C::SetTextColour& c) { look.text_colour = c.value; },
            [&](const C::SetBackground& c) { look.background = c.value; },
            [&](const C::SetFont& c) { look.font = c.font; },
            [&](const C::ToggleBold&) { look.bold = !look.bold; },
            [&](const C::FullscreenOn&) { look.fullscreen = true; },
            [&](const C::FullscreenOff&) { look.fullscreen = false; },
            [&](const C::SetLayoutPreset& c) { layout.preset = c.value; },
            [&](const C::SetLogLines& c) {
                // Same range as `normalize_layout` keeps: 1 is stored as 2 and 200 as 20.
                layout.log_lines = std::clamp<std::uint8_t>(c.lines, 2, 20);
            },
            [&](const C::SetComponentHost& c) { layout.components[c.name].host = c.host; },
            [&](const C::ResetLayout&) { layout = LayoutSettings{}; },
            [&](const C::ToggleClassicCombat&) { look.classic_combat = !look.classic_combat; },
            [&](const C::ToggleDisableUnusedSkills&) {
                look.disable_unused_skills = !look.disable_unused_skills;
            },
            [&](const C::ToggleGrenadeRange&) { look.grenade_range = !look.grenade_range; },
            [&](const C::ToggleNpcSelectiveAutofire&) {
                look.npc_selective_autofire = !look.npc_selective_autofire;
            },
            [&](const C::ToggleMinimap&) {
                // `operator[]` creates the entry when the minimap has none, and the reference
                // writes the new host straight into it. A minimap in its own window goes to
                // hidden, and the next toggle brings it back docked, not windowed.
                PanelHost& host = layout.components[kMinimap].host;
                host = host == PanelHost::Hidden ? PanelHost::Docked : PanelHost::Hidden;
            },
            [](const auto&) {},  // window commands leave the record alone
        },
        command.value);
}

// Finds the check mark in one of two ways: a direct comparison for the types with their own
// lambda, or a trial application for the types listed in `kCheckedWhenUnchanged`.
bool setting_active(const MenuCommand& command, const Look& look) {
    return std::visit(
        Overloaded{
            [&](const C::SetFont& c) { return look.font == c.font; },
            [&](const C::ToggleBold&) { return look.bold; },
            [&](const C::ToggleClassicCombat&) { return look.classic_combat; },
            [&](const C::ToggleDisableUnusedSkills&) { return look.disable_unused_skills; },
            [&](const C::ToggleGrenadeRange&) { return look.grenade_range; },
            [&](const C::ToggleNpcSelectiveAutofire&) { return look.npc_selective_autofire; },
            [&](const C::SetTextColour& c) {
                // The classic preset shows the original colours whatever the setting.
                const bool original = look.text_colour == TextColour::Original ||
                                      look.layout.preset == LayoutPreset::Classic;
                // With the classic preset and a stored HighContrast, the Original item is the
                // checked one and HighContrast is not.
                return c.value == (original ? TextColour::Original : TextColour::HighContrast);
            },
            [&](const C::SetComponentHost& c) { return host_of(look.layout, c.name) == c.host; },
            [&](const C::ToggleMinimap&) {
                // Docked and windowed both count as shown.
                return host_of(look.layout, kMinimap) != PanelHost::Hidden;
            },
            [&]<typename T>(const T&) {
                if constexpr (kCheckedWhenUnchanged<T>) {
                    // The trial runs on a copy because `look` must stay untouched. Going through
                    // `apply_setting` takes its clamping into account: a command for 1 log line is
                    // checked while the record holds 2, as applying it would store 2 again.
                    Look copy = look;
                    apply_setting(command, copy);
                    return copy == look;
                }
                // Resetting a layout already at its defaults would also compare equal, so it is
                // the type list, not the comparison, that keeps that item unchecked.
                return false;  // Reset layout and the window commands are never checked
            },
        },
        command.value);
}

// Compares the commands as stored, not their effect: log line commands for 1 and 2 differ here
// although both apply as 2.
bool setting_eq(const MenuCommand& a, const MenuCommand& b) {
    if (a.value.index() != b.value.index()) return false;
    return std::visit(
        [&b]<typename T>(const T& x) -> bool {
            // `std::get` throws when the variant holds another alternative; the index comparison
            // above rules that out.
            const T& y = std::get<T>(b.value);
            if constexpr (std::is_same_v<T, C::SetFont>) {
                return x.font == y.font;
            } else if constexpr (std::is_same_v<T, C::TestingScenario>) {
                return x.path == y.path;  // as paths, component by component
            } else if constexpr (std::is_same_v<T, C::SetComponentHost>) {
                return x.name == y.name && x.host == y.host;
            } else if constexpr (std::is_same_v<T, C::SetLogLines>) {
                return x.lines == y.lines;
            } else if constexpr (std::is_same_v<T, C::GameKey>) {
                return x.scan_code == y.scan_code;
            } else if constexpr (std::is_same_v<T, C::OvrelPage>) {
                // Two absent tabs are equal, and an absent tab differs from tab 0.
                return x.tab == y.tab;
            } else if constexpr (requires { x.value; }) {
                // Catches the commands whose payload is a member called `value`. A payload under
                // another name needs its own branch above, or the last branch would call any two
                // such commands equal.
                return x.value == y.value;
            } else {
                return true;  // no payload
            }
        },
        a.value);
}

}  // namespace app::look
