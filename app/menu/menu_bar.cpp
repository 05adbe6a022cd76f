/*
 * Builds the retained menu tree and turns a chosen entry's id back into the command it stands for.
 * build_menu_bar makes the bar and its menus but leaves View empty, and build_view_menu fills that
 * from a panel registry. Plain entries carry fixed ids that fixed_command knows, while ticked
 * entries are recorded with their commands in bar.check_items or bar.font_items, where
 * command_for_id looks them up. Those lists share their entries with the tree, so sync_checks can
 * update ticks in place when the look changes.
 */
#include "app/menu/menu_bar.h"

#include <algorithm>
#include <utility>

#include "ks1/build_info.h"

namespace app::menu {

namespace {

using C = MenuCommand;
using engine::Result;

// Moves one of the MenuCommand structs into the wrapper, whose variant is then read through
// `value`, as sync_check_item does.
MenuCommand cmd(auto variant) {
    return MenuCommand{std::move(variant)};
}

// Compared exactly with the registry's panel names in build_view_menu, so a change on one side
// alone would give this panel a Components submenu.
constexpr std::string_view kPanelOvrel = "Ovrel";

// The fixed ids outside the Ovrel entry table.
std::optional<MenuCommand> fixed_command(std::string_view id) {
    if (id == "ovrel-open") return cmd(C::OvrelPage{});
    // Each table id opens its own tab, whereas "ovrel-open" passes no tab and leaves OvrelPage at
    // its default.
    for (const OvrelEntry& entry : kOvrelEntries)
        if (entry.id == id) return cmd(C::OvrelPage{entry.tab});
    // The ids from here down are spelled out again where build_file and build_view_menu make the
    // entries. Change both places together, or the entry no longer finds its command.
    if (id == "game-save") return cmd(C::GameKey{91});
    if (id == "game-load") return cmd(C::GameKey{92});
    if (id == "game-quick-save") return cmd(C::GameKey{64});
    if (id == "game-quick-load") return cmd(C::GameKey{67});
    if (id == "quit") return cmd(C::Quit{});
    if (id == "follow") return cmd(C::Follow{});
    if (id == "reset-layout") return cmd(C::ResetLayout{});
    return std::nullopt;
}

// The icon is optional: when ovrel_icon gives none, the entry is still appended, just without a
// picture. Each call makes its own shared Icon, even for equal pixels.
Result<void> add_icon_entry(Entry& menu, std::string label, std::string id, bool dot) {
    EntryRef entry = make_plain(std::move(label), std::move(id));
    if (std::optional<Icon> icon = ovrel_icon(dot))
        entry->icon = std::make_shared<const Icon>(*icon);
    return append(menu, std::move(entry));
}

// Plain entries go in by id alone, while check items also need the bar, because their commands are
// recorded there.
Result<void> build_file(MenuBar& bar, Entry& file) {
    KS_TRY(append(file, make_plain("Save...", "game-save")));
    KS_TRY(append(file, make_plain("Load...", "game-load")));
    KS_TRY(append(file, make_plain("Quick-save\tF6", "game-quick-save")));
    KS_TRY(append(file, make_plain("Quick-load\tF9", "game-quick-load")));
    KS_TRY(append(file, make_separator()));
    KS_TRY(add_check_item(bar, file, "Fullscreen (F11)", cmd(C::FullscreenOn{})));
    KS_TRY(add_check_item(bar, file, "Windowed", cmd(C::FullscreenOff{})));
    KS_TRY(append(file, make_separator()));
    KS_TRY(add_choice_submenu(bar, file, "Options",
                              {{"Classic 1990 combat", cmd(C::ToggleClassicCombat{})},
                               {"Easier grenade range", cmd(C::ToggleGrenadeRange{})},
                               {"Selective NPC autofire", cmd(C::ToggleNpcSelectiveAutofire{})}}));
    KS_TRY(append(file, make_separator()));
    KS_TRY(append(file, make_plain("Quit", "quit")));
    return {};
}

// `text` must be the entry that bar.text refers to: it is attached to Look through the bar and
// filled through the reference.
Result<void> build_look(MenuBar& bar, Entry& look, Entry& text) {
    KS_TRY(add_choice_submenu(bar, look, "Scale",
                              {{"Integer-only", cmd(C::SetScale{Scale::Integer})},
                               {"Fill the window", cmd(C::SetScale{Scale::Fill})}}));
    KS_TRY(add_choice_submenu(bar, look, "Shape",
                              {{"1990 4:3 (Ctrl+S)", cmd(C::SetShape{Shape::Classic})},
                               {"Square pixels (Ctrl+S)", cmd(C::SetShape{Shape::Square})}}));
    KS_TRY(add_choice_submenu(bar, look, "Filter",
                              {{"Raw blocks (nearest)", cmd(C::SetFilter{Filter::Nearest})},
                               {"Sharp", cmd(C::SetFilter{Filter::Sharp})},
                               {"Soft", cmd(C::SetFilter{Filter::Soft})}}));
    KS_TRY(add_choice_submenu(bar, look, "Screen",
                              {{"None", cmd(C::SetScreen{Screen::None})},
                               {"Scanlines", cmd(C::SetScreen{Screen::Scanlines})},
                               {"CRT", cmd(C::SetScreen{Screen::Crt})},
                               {"Phosphor bleed", cmd(C::SetScreen{Screen::Phosphor})}}));
    KS_TRY(add_choice_submenu(bar, look, "Palette",
                              {{"EGA", cmd(C::SetPalette{Palette::Ega})},
                               {"Warm monitor", cmd(C::SetPalette{Palette::Warm})},
                               {"Amber mono", cmd(C::SetPalette{Palette::Amber})},
                               {"Green mono", cmd(C::SetPalette{Palette::Green})},
                               {"Custom tint", cmd(C::SetPalette{Palette::Custom})}}));
    // Attached while still empty, to fix its place between Palette and Background. The entry is
    // shared, so what is added to it below still appears.
    KS_TRY(append(look, bar.text));
    // The face number is also the index into kBuiltinLabels, so each call below must use the same
    // number for the label and the command.
    const auto builtin = [](std::uint8_t face) {
        return cmd(C::SetFont{SavedFont{SavedFont::Builtin{face}}});
    };
    KS_TRY(add_check_item(bar, text, std::string(font_menu::kBuiltinLabels[0]), builtin(0)));
    KS_TRY(add_check_item(bar, text, "Original 1990",
                          cmd(C::SetFont{SavedFont{SavedFont::Original{}}})));
    KS_TRY(add_check_item(bar, text, std::string(font_menu::kBuiltinLabels[1]), builtin(1)));
    KS_TRY(add_check_item(bar, text, std::string(font_menu::kBuiltinLabels[2]), builtin(2)));
    KS_TRY(append(text, make_separator()));
    KS_TRY(add_check_item(bar, text, "Bold", cmd(C::ToggleBold{})));
    KS_TRY(add_choice_submenu(bar, text, "Colour",
                              {{"High contrast", cmd(C::SetTextColour{TextColour::HighContrast})},
                               {"Original", cmd(C::SetTextColour{TextColour::Original})}}));
    // Ends the fixed part of Text. refresh_font_menu appends the font files after this, so it has
    // to run once this function is done.
    KS_TRY(append(text, make_separator()));
    KS_TRY(add_choice_submenu(bar, look, "Background",
                              {{"Black", cmd(C::SetBackground{Background::Black})},
                               {"Dark grey", cmd(C::SetBackground{Background::DarkGrey})},
                               {"Custom colour", cmd(C::SetBackground{Background::Custom})}}));
    return {};
}

}  // namespace

// build_menu_bar puts this into both the comments and the credits of the About data, so an edit
// here reaches both.
std::string font_credit() {
    return "The default text face, Px437 IBM EGA 8x14, is the work of VileR, from The Ultimate "
           "Oldschool PC Font Pack (https://int10h.org/oldschool-pc-fonts/), under the licence "
           "CC BY-SA 4.0. IBM Plex Mono and VT323 are under the SIL Open Font License 1.1.";
}

std::string about_version() {
    return std::string(ks1::kVersion) + " (build " + std::string(ks1::kBuildId) + ")";
}

// The licence line is left out when empty, which is how build_menu_bar makes the data, and the
// credits are not used. Name A, version 1 and comments C give "Name: A\nVersion: 1\n\nC\n".
std::string about_text(const AboutMetadata& about) {
    std::string text = "Name: " + about.name + "\nVersion: " + about.version + "\n";
    if (!about.license.empty()) text += "License: " + about.license + "\n";
    return text + "\n" + about.comments + "\n";
}

// Paints a filled square with a darker border and a white cross, in the fill and outline colours
// of the bar's Ovrel entry. The literal rows and columns assume a side of 16, so they must change
// along with kIconSide.
std::optional<Icon> ovrel_icon(bool dot) {
    std::array<std::uint8_t, kIconBytes> rgba{};
    for (std::size_t row = 0; row < kIconSide; ++row) {
        for (std::size_t col = 0; col < kIconSide; ++col) {
            const bool border = row == 0 || row == 15 || col == 0 || col == 15;
            // Two bars, each six pixels long and two thick, meeting in the middle: one covers rows
            // 7 and 8 over columns 5 to 10, the other is the same turned on its side.
            const bool cross = ((row == 7 || row == 8) && col >= 5 && col <= 10) ||
                               ((col == 7 || col == 8) && row >= 5 && row <= 10);
            // A two by two mark in the top left corner, just inside the border and clear of the
            // cross.
            const bool spot = dot && row >= 1 && row <= 2 && col >= 1 && col <= 2;
            Rgb colour = border ? Rgb{85, 0, 85} : Rgb{170, 0, 170};
            if (cross || spot) colour = Rgb{255, 255, 255};
            // Rows follow one another with four bytes a pixel: with a side of 16, row 1 and column
            // 2 start at byte (16 + 2) * 4 = 72.
            std::uint8_t* pixel = &rgba[(row * kIconSide + col) * 4];
            pixel[0] = colour.r;
            pixel[1] = colour.g;
            pixel[2] = colour.b;
            pixel[3] = 255;
        }
    }
    return make_icon(rgba);
}

// Takes the fonts folder to be "fonts" beside the settings file; the other overload lets the
// caller choose it.
Result<SharedMenu> build_menu_bar(const Look& look) {
    return build_menu_bar(look, look::settings_path().parent_path() / "fonts");
}

// The bar's look and its text entry have to be set before any check item is added: add_check_item
// reads the look for the first tick, and build_look attaches bar.text.
Result<SharedMenu> build_menu_bar(const Look& look, const std::filesystem::path& fonts_folder) {
    EntryRef root = make_submenu("");
    EntryRef file = make_submenu("File");
    EntryRef look_menu = make_submenu("Look");
    EntryRef text = make_submenu("Text");
    EntryRef view = make_submenu("View");
    EntryRef help = make_submenu("Help");
    EntryRef ovrel = make_submenu(std::string(kOvrelTitle));
    ovrel->owner_drawn = true;
    EntryRef gap = make_plain(std::string(kGapLabel), std::string(kGapId), false);

    // This is the order on the bar. View takes its place now, although it is filled later, and
    // Text is absent because build_look hangs it under Look.
    for (const EntryRef& entry : {file, look_menu, view, help, gap, ovrel})
        KS_TRY(append(*root, entry));

    KS_TRY(add_icon_entry(*ovrel, "Open Ovrel\tF12", "ovrel-open", false));
    KS_TRY(append(*ovrel, make_separator()));
    for (const OvrelEntry& entry : kOvrelEntries)
        KS_TRY(add_icon_entry(*ovrel, std::string(entry.label), std::string(entry.id), true));

    auto shared = std::make_shared<MenuBar>();
    MenuBar& bar = *shared;
    bar.fonts_folder = fonts_folder;
    bar.look = look;
    bar.root = root;
    bar.text = text;
    bar.view = view;

    // The rest of the Ovrel menu waits until here because a check item needs the bar to be
    // recorded in.
    KS_TRY(append(*ovrel, make_separator()));
    KS_TRY(
        add_check_item(bar, *ovrel, "Disable unused skills", cmd(C::ToggleDisableUnusedSkills{})));
    KS_TRY(build_file(bar, *file));
    KS_TRY(build_look(bar, *look_menu, *text));
    const std::string comments =
        "Look settings are cosmetic: they never change the game\n\n" + font_credit();
    KS_TRY(append(*help, make_about("About", AboutMetadata{.name = std::string(about_name),
                                                           .version = about_version(),
                                                           .license = {},
                                                           .comments = comments,
                                                           .credits = comments})));
    // Runs after build_look so that the font files land below the fixed entries of Text.
    KS_TRY(refresh_font_menu(bar));
    // The items already have their ticks from bar.look, but only this call sets whether High
    // contrast is enabled.
    sync_checks(bar, look);
    return shared;
}

// Call it once for each bar: it appends without clearing, so a second call would repeat every
// entry. Ticks start from the look the bar holds at that moment.
Result<void> build_view_menu(MenuBar& bar, const panels::PanelRegistry& registry) {
    const MenuUse use(bar);
    Entry& view = *bar.view;
    KS_TRY(append(view, make_plain("Follow", "follow")));
    KS_TRY(
        add_choice_submenu(bar, view, "Layout",
                           {{"Modern", cmd(C::SetLayoutPreset{LayoutPreset::Modern})},
                            {"1990 positions", cmd(C::SetLayoutPreset{LayoutPreset::Classic})}}));
    KS_TRY(add_check_item(bar, view, "Minimap (N)", cmd(C::ToggleMinimap{})));

    EntryRef components = make_submenu("Components");
    for (const panels::PanelEntry& panel : registry.entries) {
        // Ovrel has its own menu on the bar, so it gets no submenu here.
        if (panel.name == kPanelOvrel) continue;
        EntryRef sub = make_submenu(panel.name);
        // Refers to the loop's current panel, so it must not be kept beyond this pass.
        const auto host = [&](PanelHost h) { return cmd(C::SetComponentHost{panel.name, h}); };
        // Docked is offered for every listed panel, the other two only where the panel allows
        // them. A panel that allows neither gets a submenu with Docked alone.
        KS_TRY(add_check_item(bar, *sub, "Docked", host(PanelHost::Docked)));
        if (panel.may_window) KS_TRY(add_check_item(bar, *sub, "Window", host(PanelHost::Window)));
        if (panel.may_hide) KS_TRY(add_check_item(bar, *sub, "Hidden", host(PanelHost::Hidden)));
        KS_TRY(append(*components, std::move(sub)));
    }
    KS_TRY(append(view, std::move(components)));

    EntryRef log_lines = make_submenu("Log lines");
    // Gives 19 entries, labelled 2 to 20. The small integer type is promoted to int by to_string,
    // so the label shows digits and not a character.
    for (std::uint8_t lines = 2; lines <= 20; ++lines)
        KS_TRY(add_check_item(bar, *log_lines, std::to_string(lines), cmd(C::SetLogLines{lines})));
    KS_TRY(append(view, std::move(log_lines)));

    KS_TRY(append(view, make_plain("Reset layout", "reset-layout")));
    // sync_check_item finds this entry by its command type and sets its tick directly.
    KS_TRY(add_choice_submenu(bar, view, "Debug",
                              {{"Show initiative panel", cmd(C::ToggleInitiativePanel{})}}));
    return {};
}

// The entry joins the menu before it is recorded, so a failed append leaves no record of an item
// that is not shown. The menu and the list then share one entry, which is how a later change to
// `checked` reaches the menu.
Result<void> add_check_item(MenuBar& bar, Entry& submenu, std::string label, MenuCommand command) {
    EntryRef item = make_check(std::move(label), look::setting_active(command, bar.look));
    KS_TRY(append(submenu, item));
    bar.check_items.push_back({std::move(item), std::move(command)});
    return {};
}

// The submenu is filled first and attached last, so a failing row leaves the parent untouched.
// Nothing here makes the rows exclusive: each tick comes from its own command, and so the File
// menu can use this for independent toggles.
Result<void> add_choice_submenu(MenuBar& bar, Entry& parent, std::string title,
                                std::vector<ChoiceRow> rows) {
    EntryRef submenu = make_submenu(std::move(title));
    for (ChoiceRow& row : rows)
        KS_TRY(add_check_item(bar, *submenu, std::move(row.label), std::move(row.command)));
    return append(parent, std::move(submenu));
}

// The first list wins if both hold the id. The result points into one of the vectors, so it must
// not be kept across a change to them, such as refresh_font_menu makes.
const CommandItem* find_entry_by_id(const std::vector<CommandItem>& first,
                                    const std::vector<CommandItem>& second, std::string_view id) {
    for (const auto* list : {&first, &second})
        for (const CommandItem& entry : *list)
            if (entry.item->id == id) return &entry;
    return nullptr;
}

// Fixed ids are tried first, then scenarios, check items and font items, and the first match wins.
// The command is returned by value, so it outlives a rebuild of the lists; an unknown id gives
// nullopt.
std::optional<MenuCommand> command_for_id(const MenuBar& bar, std::string_view id) {
    const MenuUse use(bar);
    if (std::optional<MenuCommand> fixed = fixed_command(id)) return fixed;
    for (const ScenarioItem& entry : bar.scenario_items)
        if (entry.item->id == id) return cmd(C::TestingScenario{entry.path});
    if (const CommandItem* found = find_entry_by_id(bar.check_items, bar.font_items, id))
        return found->command;
    return std::nullopt;
}

// Stores the look as well as applying it, because items made later take their first tick from
// bar.look.
void sync_checks(MenuBar& bar, const Look& look) {
    const MenuUse use(bar);
    bar.look = look;
    for (const auto* list : {&bar.check_items, &bar.font_items})
        for (const CommandItem& entry : *list)
            entry.item->checked = look::setting_active(entry.command, look);
    // High contrast can be chosen only under the Modern layout. No reference to the entry is kept,
    // so it is found by comparing commands; its tick is left as set above.
    const MenuCommand high_contrast = cmd(C::SetTextColour{TextColour::HighContrast});
    for (const CommandItem& entry : bar.check_items)
        if (look::setting_eq(entry.command, high_contrast))
            entry.item->enabled = look.layout.preset == LayoutPreset::Modern;
}

// sync_checks writes this tick too, so whichever of the two runs last decides what is shown.
void sync_check_item(MenuBar& bar, bool on) {
    const MenuUse use(bar);
    for (const CommandItem& entry : bar.check_items)
        if (std::holds_alternative<C::ToggleInitiativePanel>(entry.command.value))
            entry.item->checked = on;
}

// Does nothing while the folder's listing equals the one last shown. Otherwise all the font file
// entries are replaced, and the fixed entries of Text stay where they are.
Result<void> refresh_font_menu(MenuBar& bar) {
    const MenuUse use(bar);
    FontListing listing = font_menu::list_fonts(bar.font_cache, bar.fonts_folder);
    if (listing == bar.font_listing) return {};
    std::vector<CommandItem> old = std::move(bar.font_items);
    bar.font_items.clear();
    for (const CommandItem& entry : old) KS_TRY(remove(*bar.text, *entry.item));
    for (const auto& [display, file] : listing) {
        MenuCommand command = cmd(C::SetFont{SavedFont{SavedFont::File{file}}});
        // Only the label is escaped; the command keeps the file as listed, since that is what gets
        // saved and compared.
        EntryRef item =
            make_check(escape_ampersands(display), look::setting_active(command, bar.look));
        KS_TRY(append(*bar.text, item));
        bar.font_items.push_back({std::move(item), std::move(command)});
    }
    // Stored only after every entry is in place. If an append fails, the old listing stays, so the
    // next call still sees a difference and rebuilds.
    bar.font_listing = std::move(listing);
    return {};
}

}  // namespace app::menu
