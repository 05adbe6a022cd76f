/*
 * Decides who gets a key: the page, the text input panel, the other panels or the game's input
 * ring. ovrel_key, ovrel_text and text_input_keys return true when they have used the input up,
 * and false when the caller may pass it on. route_keys takes a list of key words in order and
 * hands each to route_one, which offers it to the keyboard cursor and the panels and pushes it
 * into the ring if they decline. In faithful mode the page and panels are bypassed and the words
 * go straight to the ring.
 */
#include "app/window/keys.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/mouse/walk.h"
#include "app/ovrel/characters.h"
#include "app/ovrel/tabs.h"
#include "app/panels/keyboard.h"
#include "app/window/host.h"
#include "app/window/ovrel_page.h"
#include "app/window/panel_input.h"
#include "app/window/routing.h"
#include "engine/play/decision.h"

namespace app::window {

namespace {

namespace pe = ovrel::page_event;
using ks1::scene::ScreenKind;

bool shift_held(const WindowApp& app) {
    return (app.key_mods & KMOD_SHIFT) != 0;
}

// Bits 0-4 of the scene's first mask, one for each of five slots; 0 when there is no scene or no
// mask.
std::uint8_t party_mask(const WindowApp& app) {
    const auto& scene = app.ui_scene;
    if (!scene || scene->party_masks.empty()) return 0;
    return scene->party_masks.front() & 0x1F;
}

// The code points of UTF-8 text; an invalid byte stands for itself.
template <typename F>
void each_char(std::string_view text, std::size_t limit, F&& f) {
    // The limit counts characters, not bytes. The callback also gets the character's own bytes, so
    // a caller can append them without encoding again.
    std::size_t i = 0, seen = 0;
    while (i < text.size() && seen < limit) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = b < 0x80         ? 1
                          : (b >> 5) == 6  ? 2
                          : (b >> 4) == 14 ? 3
                          : (b >> 3) == 30 ? 4
                                           : 1;
        if (i + len > text.size()) len = 1;
        // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        f(c, text.substr(i, len));
        i += len;
        ++seen;
    }
}

// Tells a finished message from typed text, as both live in page.status; ovrel_text clears the
// message before the first new character.
bool ends_test_status(std::string_view status) {
    return status.starts_with("Recorded ") || status.starts_with("Test: ") ||
           status.starts_with("No test sheet");
}

// The panel's own handler is asked first and the hook only if that gave no commands. An empty
// result means the key was not taken, and callers rely on this to offer it elsewhere.
UiCommands ask_panel(WindowApp& app, const std::string& panel, std::uint16_t key, std::int32_t x,
                     std::int32_t y) {
    UiCommands commands = deliver_pointer(
        app, panel, PointerEvent{PointerKind::Key, PointerButton::Left, key, 0}, x, y);
    if (!commands.empty() || !app.key_hooks.panel_key) return commands;
    return app.key_hooks.panel_key(app, panel, key, x, y);
}

// An entry that lists no kinds serves every screen.
bool serves(const panels::PanelEntry& e, ScreenKind kind) {
    if (e.kinds.empty()) return true;
    for (ScreenKind k : e.kinds)
        if (k == kind) return true;
    return false;
}

bool active(const panels::PanelEntry& e, const ks1::scene::Scene& scene) {
    return !e.available || e.available(scene);
}

// Goes through a list of one word, so the ring's limits on waiting keys hold here too.
void push_key(WindowApp& app, std::uint16_t k) {
    KeyWords one{k};
    push_key_words(app.input, one, WordKind::Key);
}

// Esc while the viewport has no selection: the queued commands go, the acting member of a
// fight is selected.
void escape_without_selection(WindowApp& app) {
    // Noted before the clear, because the last line needs it: an Esc that dropped queued commands
    // does not also reach the game.
    const bool had_commands = !app.ui_commands.empty();
    app.ui_commands.clear();
    std::uint8_t previous = 3;
    {
        // The inner block ends the life of click before pending_click is taken again below.
        auto click = app.ui_state.view.pending_click.take();
        previous = click->state;
        click->state = 3;
    }
    const ks1::scene::Scene& scene = *app.ui_scene;
    const std::uint8_t m = scene.acting;
    // Only a ground fight with an acting member in slots 0-4 whose entry begins with a byte other
    // than 0 selects someone.
    if (scene.kind == ScreenKind::Ground && scene.fight && m < 5 && m < scene.members.size() &&
        !scene.members[m].empty() && scene.members[m][0] != 0) {
        const engine::Bytes& entry = scene.members[m];
        // Reads a signed 16-bit little-endian number and halves it toward zero: the bytes 2C 01
        // are 300 and give 150. An entry too short for both bytes gives 0.
        auto coord = [&](std::size_t at) -> std::int32_t {
            if (entry.size() < at + 2) return 0;
            const auto v = static_cast<std::int16_t>(entry[at] | (entry[at + 1] << 8));
            return v / 2;
        };
        app.ui_state.view.pending_click.take()->state = 2;
        ui::OpenMenu select;
        select.target.kind = 0;
        select.target.sub = m;
        select.x = coord(1);
        select.y = coord(3);
        apply_ui_commands(app, {select});
        return;
    }
    // A click state other than 3 has just been reset, which uses up the Esc; the empty command
    // list is still applied.
    if (previous != 3) {
        apply_ui_commands(app, {});
        return;
    }
    if (!had_commands) push_key(app, 27);
}

// Offers one word to its takers in a fixed order, and the first that takes it ends the route.
// Moving a step changes which keys the panels can see.
void route_one(WindowApp& app, std::uint16_t k) {
    using engine::play::kCombatTurn;
    using engine::play::kGround;
    using engine::play::kSpace;
    if (app.ui_state.view.pending) {
        const std::uint8_t kind = app.ui_state.view.pending->kind;
        // A decision of another kind takes the word unseen by the panels.
        if (kind != kGround && kind != kSpace && kind != kCombatTurn) {
            push_key(app, k);
            return;
        }
    }
    const bool selected = app.selection.has_value();
    if (k == 13 || k == 27 || k == 32) {
        // finish_playback comes first in the condition, so it runs for the space bar and with a
        // selection as well. When it returns true, Enter or Esc without a selection is used up by
        // that, unless press_walks says the key also walks.
        if (finish_playback(app) && k != 32 && !selected) {
            const PointerEvent key{PointerKind::Key, PointerButton::Left, k};
            const std::vector<UiCommand> queue(app.ui_commands.begin(), app.ui_commands.end());
            const bool walks =
                app.ui_scene && walk::press_walks(key, *app.ui_scene, app.ui_state.view, queue);
            if (!walks) return;
        }
    }
    if (!app.ui_scene) return;
    // A result without commands still means the key was handled: it redraws and stops here. Only a
    // missing result lets the key go on.
    if (auto commands = keyboard::cursor_keys(*app.ui_scene, app.ui_state.view, k)) {
        if (!commands->empty()) apply_ui_commands(app, std::move(*commands));
        request_redraw(app);
        return;
    }
    const ks1::scene::Scene& scene = *app.ui_scene;
    if (selected) {
        const auto& entries = app.registry.entries;
        // Searches from the last registered entry back and asks just the first one that qualifies;
        // if it declines, the break keeps entries registered earlier from being asked.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (static_cast<std::uint8_t>(it->side) >= 2 || it->hidden ||
                !serves(*it, scene.kind) || !active(*it, scene))
                continue;
            const std::string panel = it->name;
            UiCommands commands = ask_panel(app, panel, k, 0, 0);
            if (!commands.empty()) {
                forward_panel_commands(app, panel, std::move(commands));
                return;
            }
            break;
        }
    }
    // With a selection, Esc gets here only after the panel above declined it, and then goes to the
    // game.
    if (k == 27) {
        if (selected)
            push_key(app, 27);
        else
            escape_without_selection(app);
        return;
    }
    // Every key that gets this far resets the click state to 3.
    app.ui_state.view.pending_click.take()->state = 3;
    // Enter, space and F1 to F10 (0x13B to 0x144, or 315 to 324) skip the panels.
    if (k == 13 || k == 32 || (k >= 315 && k <= 324)) {
        push_key(app, k);
        return;
    }
    if (scene.kind == ScreenKind::Ground) {
        // Capital L only; a small l goes on to the panel under the pointer.
        if (k == 'L') {
            apply_ui_commands(app, {ui::ToggleLogSize{}});
            return;
        }
        if (k == '[' || k == ']') {
            apply_ui_commands(app, {ui::ScrollLog{k == '[' ? 1 : -1}});
            return;
        }
        // 327 is 0x147, the Home key. On the ground it ends here even if the viewport declines it.
        if (k == 327) {
            UiCommands commands = ask_panel(app, "Viewport", k, 0, 0);
            if (!commands.empty()) forward_panel_commands(app, "Viewport", std::move(commands));
            return;
        }
    }
    std::optional<PanelHit> hit;
    // With the pointer in the window, the panel under it is asked at the pointer's place. Failing
    // that, the first Fill panel that serves this screen is asked at 0, 0.
    if (app.main_pointer) hit = hit_test(app, app.main_window_id, false);
    if (!hit) {
        for (const auto& e : app.registry.entries)
            if (e.side == panels::PanelSide::Fill && serves(e, scene.kind) && active(e, scene)) {
                hit = PanelHit{e.name, 0, 0};
                break;
            }
    }
    if (hit) {
        UiCommands commands = ask_panel(app, hit->panel, k, hit->x, hit->y);
        if (!commands.empty()) {
            forward_panel_commands(app, hit->panel, std::move(commands));
            return;
        }
    }
    push_key(app, k);
}

}  // namespace

bool ovrel_key(WindowApp& app, std::optional<KeyCode> key, std::optional<std::string_view> text,
               bool release, bool repeat, bool page_focused) {
    if (app.faithful) return false;
    ovrel::PageState& page = app.ui_state.view.page;
    // F12 works whether or not the page has the focus. Its release and repeats are used up without
    // effect, so holding it does not make the page flicker.
    if (key == KeyCode::F12) {
        if (!release && !repeat)
            page_event(app, page.shown ? ovrel::PageEvent{pe::Hide{}} : pe::Show{});
        return true;
    }
    if (!key && page_focused) {
        if (text && !release) ovrel_text(app, *text);
        return true;
    }
    if (!page_focused) {
        // Without the focus the page wants only a typed question mark, which opens it on the help
        // tab; other input is left to the caller.
        if (text != "?" || release) return false;
        if (!repeat) {
            if (!page.shown) page_event(app, pe::Show{});
            page_event(app, pe::SelectTab{ovrel::kTabHelp});
        }
        return true;
    }
    if (release) return true;
    // Repeats are dropped unless the call allows them, as Backspace and scrolling do; holding
    // Enter submits once.
    auto send = [&](ovrel::PageEvent event, bool repeats = false) {
        if (!repeat || repeats) page_event(app, event);
    };
    const bool shift = shift_held(app);
    // The key has a value here: a missing one has returned above, both with the focus and without
    // it.
    switch (*key) {
        case KeyCode::Backspace:
            send(pe::Backspace{}, true);
            break;
        case KeyCode::Enter:
        case KeyCode::NumpadEnter:
            // From kTabTest on, Shift+Enter selects kind 1 instead of submitting.
            if (page.tab >= ovrel::kTabTest && shift)
                send(pe::SelectKind{1});
            else
                send(pe::Submit{});
            break;
        case KeyCode::Tab:
            send(pe::SelectTab{ovrel::cycle_tab(page.tab, shift)});
            break;
        case KeyCode::End:
            send(pe::Scroll{100'000}, true);
            break;
        case KeyCode::Home:
            send(pe::Scroll{-100'000}, true);
            break;
        case KeyCode::PageDown:
            send(pe::Scroll{10}, true);
            break;
        case KeyCode::PageUp:
            send(pe::Scroll{-10}, true);
            break;
        case KeyCode::ArrowDown:
            send(pe::Scroll{1}, true);
            break;
        case KeyCode::ArrowUp:
            send(pe::Scroll{-1}, true);
            break;
        case KeyCode::ArrowLeft:
        case KeyCode::ArrowRight: {
            const bool back = *key == KeyCode::ArrowLeft;
            if (page.tab == ovrel::kTabBug) {
                // Steps through three kinds in a ring. Going back adds 2 rather than subtracting
                // 1, which keeps the sum from going negative: 0 becomes 2, and 2 becomes 1.
                send(pe::SelectKind{static_cast<std::uint8_t>((page.kind + (back ? 2 : 1)) % 3)});
                break;
            }
            if (page.tab >= ovrel::kTabCharacters && page.tab < ovrel::kTabTest &&
                page.tab != ovrel::kTabLog) {
                // A tab number above 7 counts as slot 4. The party mask goes along so that
                // next_party_slot can choose by the slots in use.
                const std::uint8_t from = page.tab <= 7 ? page.tab - ovrel::kTabCharacters : 4;
                const std::uint8_t slot = ovrel::next_party_slot(party_mask(app), from, back);
                send(pe::SelectTab{static_cast<std::uint8_t>(ovrel::kTabCharacters + slot)});
                break;
            }
            if (text) ovrel_text(app, *text);
            break;
        }
        case KeyCode::Escape:
            send(pe::Hide{});
            break;
        default:
            if (text) ovrel_text(app, *text);
            break;
    }
    return true;
}

bool ovrel_text(WindowApp& app, std::string_view text) {
    ovrel::PageState& page = app.ui_state.view.page;
    if (app.faithful || !page.shown) return false;
    // Tabs below kTabTest take each character as a Type event; from kTabTest on the text is added
    // straight to page.status.
    if (page.tab < ovrel::kTabTest) {
        each_char(text, kTextBytes, [&](char32_t c, std::string_view) {
            ovrel::apply_page_event(page, pe::Type{c});
        });
    } else {
        if (ends_test_status(page.status)) page.status.clear();
        each_char(text, kTextBytes, [&](char32_t c, std::string_view bytes) {
            // Control characters are left out: those below 0x20 and 0x7F to 0x9F.
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return;
            if (page.status.size() < kTextBytes) page.status += bytes;
        });
    }
    request_redraw(app);
    return true;
}

// Returns false unless a text or number decision with a text is waiting, so that other keys take
// their usual way.
bool text_input_keys(WindowApp& app, std::optional<KeyCode> key,
                     std::optional<std::string_view> text, bool release) {
    if (app.faithful || !app.ui_state.view.pending) return false;
    const engine::play::Decision& d = *app.ui_state.view.pending;
    if ((d.kind != engine::play::kText && d.kind != engine::play::kNumber) || !d.text) return false;
    // Without a text input panel the game's own box takes the keys.
    if (!app.key_hooks.panel_key && std::ranges::none_of(app.registry.entries, [](const auto& e) {
            return e.name == "Text input" && e.view != nullptr;
        }))
        return false;
    // F11 and keys with Ctrl held are left to the caller, as handle_key_input has commands among
    // them.
    if (key == KeyCode::F11 || (app.key_mods & KMOD_CTRL)) return false;
    // The release is used up along with its press and gives no word.
    if (release) return true;
    KeyWords words;
    // On an overrun the words gathered so far are dropped and none reaches the panel.
    if (auto failure = queue_text(words, key, text)) {
        app.fatal_message = *failure;
        return true;
    }
    for (std::uint16_t k : words) {
        // Refreshed for each word, since the commands of the word before may have changed what the
        // panel works on.
        refresh_frame(app, app.main_window_id);
        UiCommands commands = ask_panel(app, "Text input", k, 0, 0);
        forward_dispatch_commands(app, std::move(commands));
        request_redraw(app);
    }
    return true;
}

void route_keys(WindowApp& app, KeyWords& words) {
    // Without a scene there is nothing to route by, so the whole list goes to the ring.
    if (app.faithful || !app.ui_scene) {
        if (words.size() > kKeyWords) words.resize(kKeyWords);
        push_key_words(app.input, words, WordKind::Key);
        words.clear();
        return;
    }
    refresh_frame(app, app.main_window_id);
    while (!words.empty()) {
        // The word leaves the list before it is routed, so each is handled once and the list ends
        // up empty.
        const std::uint16_t k = words.front();
        words.pop_front();
        route_one(app, k);
    }
}

}  // namespace app::window
