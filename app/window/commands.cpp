/*
 * Carries commands from the panels and from key dispatch to the window and the game. The two
 * forward functions first queue inputs as an answer where that applies, then pass the list to
 * apply_ui_commands, which queues tones and applies the commands in order. Some change the view or
 * layout at once, some feed the input queue, and the rest wait in app.ui_commands. next_command
 * takes that queue from the front, turning squad commands into GroundCommand values.
 */
#include "app/window/commands.h"

#include <algorithm>
#include <limits>

#include "app/window/host.h"
#include "app/window/input.h"
#include "app/window/ovrel_page.h"
#include "app/window/routing.h"
#include "app/window/tones.h"

namespace app::window {

using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;

namespace {

constexpr std::uint8_t kInputKind = 26;
constexpr std::uint8_t kEndKind = 27;

bool is_walk_order(const UiCommand& c) {
    const auto* o = std::get_if<ui::PartyOrder>(&c);
    return o && o->order == 0;
}

// Tests the kind number, while inputs_of tests the type. The two must agree, or answer_with_inputs
// would queue an event and still leave its command in the list.
bool is_input(const UiCommand& c) {
    return kind_of(c) == kInputKind;
}

bool is_deselection(const UiCommand& c) {
    const auto* b = std::get_if<ui::BuySelection>(&c);
    return b && !b->row;
}

std::vector<InputEvent> inputs_of(const UiCommands& commands) {
    std::vector<InputEvent> events;
    for (const UiCommand& c : commands)
        if (const auto* in = std::get_if<ui::Input>(&c)) events.push_back(in->event);
    return events;
}

// A key press directly followed by the release of the same key word.
bool has_complete_press(const std::vector<InputEvent>& events) {
    // Written as i + 1 < size so that an empty list ends the loop at once; size - 1 would wrap
    // around.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        const auto* down = std::get_if<Key>(&events[i]);
        const auto* up = std::get_if<KeyUp>(&events[i + 1]);
        if (down && up && down->word == up->word) return true;
    }
    return false;
}

void queue_for_game(WindowApp& app, UiCommand command) {
    // When the queue is full the new command is dropped and the waiting ones are kept.
    if (app.ui_commands.size() < kCommandQueueMax) app.ui_commands.push_back(std::move(command));
}

void host_panel(WindowApp& app, const std::string& panel, PanelHost host) {
    apply_command(app, MenuCommand{MenuCommand::SetComponentHost{panel, host}});
}

// The native input of the list answers the held decision; the input commands leave the list.
void answer_with_inputs(WindowApp& app, UiCommands& commands, bool with_tone) {
    const std::vector<InputEvent> events = inputs_of(commands);
    if (with_tone) {
        const std::uint8_t tone = menu_tone_kind(app.ui_state.view.pending, events);
        if (tone != kNoTone) queue_tone(app, tone);
    }
    // With no inputs in the list this changes nothing: push_key_events returns on an empty span,
    // and the held decision stays.
    decision::push_key_events(answer_view(app), events);
    std::erase_if(commands, is_input);
}

std::int32_t saturating_add(std::int32_t a, std::int64_t b) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    // The sum is formed in 64 bits before it is limited, so 2147483000 + 1000 gives 2147483647
    // instead of overflowing.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a + b, lo, hi));
}

void apply_one(WindowApp& app, UiCommand& command) {
    panels::GameView& view = app.ui_state.view;
    std::visit(
        [&](auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, ui::PageCommand>) {
                ovrel::page_command(app, c);
            } else if constexpr (std::is_same_v<T, ui::Hover>) {
                // Compared before the view takes the message, while view.hover is still the
                // earlier target. A repeated hover that the view consumes is not queued, which
                // keeps pointer movement over one target from filling the queue.
                const bool same = panels::same_target(view.hover, c.target);
                const bool consumed = layout::apply_view_message(view, command);
                if (!same || !consumed) queue_for_game(app, command);
            } else if constexpr (std::is_same_v<T, ui::OpenMenu> ||
                                 std::is_same_v<T, ui::CloseMenu>) {
                // A menu opening or closing reaches both sides: the view gets it now and the game
                // gets it through the queue, whatever the view returns.
                layout::apply_view_message(view, command);
                queue_for_game(app, command);
            } else if constexpr (std::is_same_v<T, ui::SetLogLines>) {
                apply_command(app, MenuCommand{MenuCommand::SetLogLines{c.lines}});
            } else if constexpr (std::is_same_v<T, ui::SetPreset>) {
                // Only the two presets there are; another byte names none.
                if (c.preset <= 1)
                    apply_command(app, MenuCommand{MenuCommand::SetLayoutPreset{
                                           static_cast<LayoutPreset>(c.preset)}});
            } else if constexpr (std::is_same_v<T, ui::HostWindow>) {
                host_panel(app, c.panel, PanelHost::Window);
            } else if constexpr (std::is_same_v<T, ui::HostDocked>) {
                host_panel(app, c.panel, PanelHost::Docked);
            } else if constexpr (std::is_same_v<T, ui::HostHidden>) {
                host_panel(app, c.panel, PanelHost::Hidden);
            } else if constexpr (std::is_same_v<T, ui::ResetLayout>) {
                apply_command(app, MenuCommand{MenuCommand::ResetLayout{}});
            } else if constexpr (std::is_same_v<T, ui::Input>) {
                // The position comes from the event, but the buttons come from the app's own
                // pointer state.
                if (const auto* m = std::get_if<engine::input::MouseEvent>(&c.event))
                    push_input(app.input,
                               engine::input::MouseEvent{m->event, app.faithful_pointer.buttons,
                                                         m->col, m->row});
                else
                    push_input(app.input, c.event);
            } else {
                // Commands without a case of their own go to the view first; only those it does
                // not consume wait for the game.
                if (!layout::apply_view_message(view, command)) queue_for_game(app, command);
            }
        },
        command);
}

}  // namespace

void apply_ui_commands(WindowApp& app, UiCommands commands) {
    const bool walk = std::ranges::any_of(commands, is_walk_order);
    if (walk) app.ui_state.view.hover = panels::ViewTarget{};
    // A press with its release answers the held decision, and all inputs leave the list. Without
    // such a pair they stay in it, and apply_one puts them in app.input.
    if (has_complete_press(inputs_of(commands))) {
        const std::vector<InputEvent> events = inputs_of(commands);
        const bool deselect = std::ranges::any_of(commands, is_deselection);
        const std::uint8_t tone = menu_tone_kind(app.ui_state.view.pending, events);
        if (tone != kNoTone) queue_tone(app, tone == kToneSelect && deselect ? kToneConfirm : tone);
        answer_with_inputs(app, commands, false);
    }
    if (std::ranges::any_of(commands, [](const UiCommand& c) {
            return std::holds_alternative<ui::ChooseMenuEntry>(c);
        }))
        queue_tone(app, kToneSelect);
    if (std::ranges::any_of(commands, is_deselection) && !std::ranges::any_of(commands, is_input))
        queue_tone(app, kToneBack);
    // A new walk order replaces those still waiting. This must come before the loop, which queues
    // the new one.
    if (walk) std::erase_if(app.ui_commands, is_walk_order);
    for (UiCommand& c : commands) {
        // The end command closes the list: neither it nor anything after it is applied.
        if (kind_of(c) == kEndKind) break;
        apply_one(app, c);
    }
    redraw_all(app);
}

void forward_panel_commands(WindowApp& app, std::string_view panel, UiCommands commands) {
    if (panel != "Viewport" && std::ranges::any_of(commands, [](const UiCommand& c) {
            const std::uint8_t k = kind_of(c);
            return (k >= 19 && k <= 23) || k == kInputKind;
        }))
        app.ui_state.view.pending_click.take()->state = 3;
    for (UiCommand& c : commands) {
        auto* menu = std::get_if<ui::OpenMenu>(&c);
        if (!menu) continue;
        const auto entry =
            std::ranges::find(app.registry.entries, panel, &panels::PanelEntry::name);
        // A panel that is not in the registry leaves the menu's position and the remembered source
        // as they are.
        if (entry == app.registry.entries.end()) continue;
        if (std::holds_alternative<panels::InWindow>(entry->placement)) {
            // A menu from a panel in its own window keeps its coordinates, and the panel's name is
            // remembered. A docked panel's coordinates are moved by its place: x 12 in a panel at
            // 300 becomes 312.
            app.menu_source_panel = std::string(panel);
        } else if (const auto* docked = std::get_if<panels::Docked>(&entry->placement)) {
            app.menu_source_panel.reset();
            menu->x = saturating_add(menu->x, docked->rect.x);
            menu->y = saturating_add(menu->y, docked->rect.y);
        }
    }
    constexpr std::string_view kKeyDriven[] = {"Flight",   "Choices",    "Commands",
                                               "Continue", "Text input", "Combat controls"};
    // For these panels any input counts as an answer, even a lone press. The tone has to be queued
    // here, because the inputs are gone from the list before apply_ui_commands looks for a press.
    if (std::ranges::find(kKeyDriven, panel) != std::end(kKeyDriven))
        answer_with_inputs(app, commands, true);
    apply_ui_commands(app, std::move(commands));
}

void forward_dispatch_commands(WindowApp& app, UiCommands commands) {
    // Takes the inputs out without a tone, so apply_ui_commands finds no press and queues no press
    // tone either.
    answer_with_inputs(app, commands, false);
    apply_ui_commands(app, std::move(commands));
}

std::optional<ks1::orders::Target> game_target(const panels::ViewTarget& t) {
    using ks1::round::Unit;
    switch (t.kind) {
        case 0:
            return ks1::round::Cell{t.a, t.b};
        case 1:
            // The lowest bit of sub picks the unit kind, even for Skyfarer and odd for Npc. Only
            // the low byte of a is kept as the number, so 0x103 gives 3.
            return Unit{(t.sub & 1) == 0 ? Unit::Kind::Skyfarer : Unit::Kind::Npc,
                        static_cast<std::uint8_t>(t.a & 0xFF)};
        case 2:
            return ks1::orders::target::Object{t.sub};
        case 3:
            return ks1::orders::target::Portrait{t.sub};
        default:
            return std::nullopt;
    }
}

// Gives none for a command with no squad meaning; next_command then passes the UiCommand on
// unchanged.
std::optional<ks1::squad::GroundCommand> ground_command_of(const UiCommand& c) {
    using ks1::squad::GroundCommand;
    const std::uint8_t kind = kind_of(c);
    if (const auto* hover = std::get_if<ui::Hover>(&c))
        return GroundCommand::aimed(kind, game_target(hover->target));
    if (const auto* menu = std::get_if<ui::OpenMenu>(&c))
        return GroundCommand::aimed(kind, game_target(menu->target));
    if (const auto* select = std::get_if<ui::SelectMember>(&c))
        return GroundCommand::select(select->slot);
    if (const auto* order = std::get_if<ui::PartyOrder>(&c))
        return GroundCommand::click(order->order, game_target(order->target));
    if (const auto* entry = std::get_if<ui::ChooseMenuEntry>(&c))
        return GroundCommand::choose(entry->entry);
    if (const auto* byte = std::get_if<ui::SquadByte>(&c))
        return GroundCommand::classic(byte->value);
    if (const auto* bytes = std::get_if<ui::SquadBytes>(&c))
        return GroundCommand::balance(bytes->first, bytes->second);
    if (std::holds_alternative<ui::CloseMenu>(c) || std::holds_alternative<ui::EndTurn>(c) ||
        std::holds_alternative<ui::Orders>(c))
        return GroundCommand::of(kind);
    return std::nullopt;
}

// The result holds a GroundCommand, a UiCommand or nothing, so a reader has to test for both
// types. An end command is removed and gives nothing, like an empty queue, while commands behind
// it wait for the next call.
std::any next_command(WindowApp& app) {
    if (app.ui_commands.empty()) return {};
    UiCommand c = std::move(app.ui_commands.front());
    app.ui_commands.pop_front();
    if (kind_of(c) == kEndKind) return {};
    if (auto command = ground_command_of(c)) return *command;
    return c;
}

std::any WindowHost::next_command() {
    // The qualifier is needed: inside the member, a plain next_command would find the member
    // itself.
    return window::next_command(app);
}

}  // namespace app::window
