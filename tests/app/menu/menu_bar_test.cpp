/*
 * Checks the menu tree built by build_menu_bar and build_view_menu, the marks that sync_checks
 * puts on it, the command behind an entry's id and the font entries that mirror a folder. Most
 * tests build a Bar, flatten a submenu with outline() and compare strings, so order, label, kind,
 * mark and enabled state are checked in one go. The bar is built first, the View menu is filled in
 * from a panel registry, and then the marks are synced from a Look. Later changes to the look or
 * the fonts folder show only after another sync or refresh. The last test works on bare entries
 * without a bar.
 */
#include "app/menu/menu_bar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/panels/registry.h"
#include "app/window/title.h"
#include "engine/core/panic.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/ttf.h"

namespace {

namespace fs = std::filesystem;
namespace menu = app::menu;
namespace ttf = kit::ttf;
using app::Look;
using app::MenuCommand;
using menu::EntryKind;
using C = MenuCommand;

// A bar over an empty fonts folder of its own.
struct Bar {
    // Declared before bar, so it is destroyed after it: members go in reverse order.
    kit::TempDir dir;
    menu::MenuBar bar;
    // With view false the View menu is left for the test to fill from a registry of its own.
    // Errors are thrown because gtest's ASSERT macros return from the function and cannot be used
    // in a constructor; gtest reports the exception as a failure of the test.
    explicit Bar(const Look& look = Look{}, bool view = true) {
        auto built = menu::build_menu_bar(look, dir / "fonts");
        if (!built) throw std::runtime_error(built.error());
        // The first * unwraps the result, the second the pointer inside it; the bar is then moved
        // into the member.
        bar = std::move(**built);
        if (view) {
            if (auto ok = menu::build_view_menu(bar, app::panels::build_registry()); !ok)
                throw std::runtime_error(ok.error());
            // Comes last, so that the View entries exist when the marks are set.
            menu::sync_checks(bar, look);
        }
    }
};

// Looks at direct children only and returns the first whose stored label matches exactly, so a
// hint such as "\tF6" belongs in the argument but outline's " >" or "[x]" does not. It throws
// instead of returning null, which lets calls be chained. The reference points into the tree and
// is good only while the entry lives.
const menu::Entry& child(const menu::Entry& menu, const std::string& label) {
    for (const menu::EntryRef& entry : menu.children)
        if (entry->label == label) return *entry;
    throw std::runtime_error("no entry " + label + " in " + menu.label);
}

// "label" per entry, "-" for a separator, with "[x]" for a marked check entry, "(off)" for a
// disabled one and ">" for a submenu.
std::vector<std::string> outline(const menu::Entry& menu) {
    std::vector<std::string> out;
    for (const menu::EntryRef& e : menu.children) {
        // The suffixes are added in a fixed order, which the expected strings rely on: a disabled,
        // unmarked check entry reads "High contrast [ ] (off)".
        std::string line = e->kind == EntryKind::Separator ? "-" : e->label;
        if (e->kind == EntryKind::Submenu) line += " >";
        if (e->kind == EntryKind::Check) line += e->checked ? " [x]" : " [ ]";
        if (!e->enabled) line += " (off)";
        out.push_back(line);
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(MenuBar, DefaultTree) {
    Bar b;
    const menu::Entry& root = *b.bar.root;
    // The fifth string is a label of six spaces plus outline's " (off)": a disabled entry that
    // serves as a gap before the Ovrel title.
    EXPECT_EQ(outline(root), (Lines{"File >", "Look >", "View >", "Help >", "       (off)",
                                    "\u2605 Ovrel page \u2605 >"}));
    EXPECT_EQ(root.children[4]->id, "ovrel-gap");
    EXPECT_TRUE(root.children[5]->owner_drawn);

    const menu::Entry& file = child(root, "File");
    EXPECT_EQ(outline(file),
              (Lines{"Save...", "Load...", "Quick-save\tF6", "Quick-load\tF9", "-",
                     "Fullscreen (F11) [ ]", "Windowed [x]", "-", "Options >", "-", "Quit"}));
    EXPECT_EQ(file.children[0]->id, "game-save");
    EXPECT_EQ(file.children[3]->id, "game-quick-load");
    EXPECT_EQ(file.children[10]->id, "quit");
    EXPECT_EQ(outline(child(file, "Options")),
              (Lines{"Classic 1990 combat [ ]", "Easier grenade range [x]",
                     "Selective NPC autofire [x]"}));

    const menu::Entry& look = child(root, "Look");
    EXPECT_EQ(outline(look), (Lines{"Scale >", "Shape >", "Filter >", "Screen >", "Palette >",
                                    "Text >", "Background >"}));
    // Compares addresses: bar.text must be the very entry that hangs in the Look menu, or changes
    // made through it would not show in the tree.
    EXPECT_EQ(b.bar.text.get(), look.children[5].get());
    EXPECT_EQ(outline(*b.bar.text),
              (Lines{"IBM EGA 8x14 (Px437, default) [x]", "Original 1990 [ ]", "IBM Plex Mono [ ]",
                     "VT323 [ ]", "-", "Bold [ ]", "Colour >", "-"}));  // no fonts: ends here
    EXPECT_EQ(outline(child(look, "Palette")),
              (Lines{"EGA [x]", "Warm monitor [ ]", "Amber mono [ ]", "Green mono [ ]",
                     "Custom tint [ ]"}));

    const menu::Entry& view = child(root, "View");
    EXPECT_EQ(outline(view), (Lines{"Follow", "Layout >", "Minimap (N) [x]", "Components >",
                                    "Log lines >", "Reset layout", "Debug >"}));
    EXPECT_EQ(view.children[0]->id, "follow");
    EXPECT_EQ(view.children[5]->id, "reset-layout");
    const menu::Entry& log_lines = child(view, "Log lines");
    // Both ends count: 2 to 20 gives 20 - 2 + 1 = 19 entries. The ASSERT also keeps front() and
    // back() from running on an empty list.
    ASSERT_EQ(log_lines.children.size(), 19u);
    EXPECT_EQ(log_lines.children.front()->label, "2");
    EXPECT_EQ(log_lines.children.back()->label, "20");
    EXPECT_TRUE(child(log_lines, "3").checked);

    const menu::Entry& help = child(root, "Help");
    ASSERT_EQ(help.children.size(), 1u);
    EXPECT_EQ(help.children[0]->kind, EntryKind::About);
    EXPECT_EQ(help.children[0]->label, "About");
    const menu::AboutMetadata& about = *help.children[0]->about;
    EXPECT_EQ(about.name, "Kestrion 1 Ovrel");
    // The version the window title shows; no licence is named, so the box has no empty
    // "License:" line.
    EXPECT_EQ(about.version, "v0.9.2-beta (build dc04ab2827cc)");
    // The title puts the hash alone in the parentheses, without the word "build", so it needs a
    // search string of its own.
    EXPECT_NE(app::window::base_title().find("v0.9.2-beta (dc04ab2827cc)"), std::string::npos);
    EXPECT_EQ(about.license, "");
    EXPECT_EQ(about.comments, about.credits);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The rest of the text is left open.
    EXPECT_EQ(menu::about_text(about).rfind("Name: Kestrion 1 Ovrel\nVersion: v0.9.2-beta (build "
                                            "dc04ab2827cc)\n\nLook settings are "
                                            "cosmetic: they never change the game\n\n",
                                            0),
              0u);
    // A copy, so the entry in the tree keeps its empty licence.
    menu::AboutMetadata licensed = about;
    licensed.license = "MIT";
    EXPECT_NE(menu::about_text(licensed).find("\nLicense: MIT\n\n"), std::string::npos);

    const menu::Entry& ovrel = *root.children[5];
    EXPECT_EQ(outline(ovrel), (Lines{"Open Ovrel\tF12", "-", "Journal", "Game log", "Characters",
                                     "Map", "Test sheet", "Help\t?", "Report a bug or request", "-",
                                     "Disable unused skills [ ]"}));
    EXPECT_EQ(ovrel.children[0]->id, "ovrel-open");
    EXPECT_EQ(ovrel.children[2]->id, "ovrel-journal");
    EXPECT_EQ(ovrel.children[8]->id, "ovrel-bug");
    for (std::size_t i : {0u, 2u, 8u}) EXPECT_TRUE(ovrel.children[i]->icon) << i;

    // Every entry has an id of its own.
    std::set<std::string> ids;
    std::size_t count = 0;
    // A std::function rather than auto, because the lambda has to call itself by name. It visits
    // the root, submenus and separators too, so their ids must differ as well.
    std::function<void(const menu::Entry&)> walk = [&](const menu::Entry& e) {
        ids.insert(e.id);
        ++count;
        for (const menu::EntryRef& c : e.children) walk(*c);
    };
    walk(root);
    // The set drops repeats while count does not, so the two agree only when no id occurs twice.
    EXPECT_EQ(ids.size(), count);
}

TEST(MenuBar, ComponentsFollowTheRegistry) {
    Bar b(Look{}, false);
    app::panels::PanelRegistry registry;
    // "Plain" has both flags false and gets just the Docked choice; "Both" has them true and gets
    // all three. "Ovrel" has the same flags as "Both" and still must not appear under Components.
    registry.entries = {{"Plain", {1, 1}, {1, 1}, false, false},
                        {"Ovrel", {1, 1}, {1, 1}, true, true},
                        {"Both", {1, 1}, {1, 1}, true, true}};
    ASSERT_TRUE(menu::build_view_menu(b.bar, registry));
    const menu::Entry& components = child(*b.bar.view, "Components");
    EXPECT_EQ(outline(components), (Lines{"Plain >", "Both >"}));
    EXPECT_EQ(outline(child(components, "Plain")), (Lines{"Docked [x]"}));
    EXPECT_EQ(outline(child(components, "Both")),
              (Lines{"Docked [x]", "Window [ ]", "Hidden [ ]"}));
    // Child 2 is "Hidden". Its command has to carry the component's name as well as the host,
    // since each component has a submenu with the same labels.
    const auto command = menu::command_for_id(b.bar, child(components, "Both").children[2]->id);
    ASSERT_TRUE(command);
    EXPECT_TRUE(
        app::look::setting_eq(*command, {C::SetComponentHost{"Both", app::PanelHost::Hidden}}));
}

TEST(MenuBar, OvrelIcon) {
    for (const bool dot : {false, true}) {
        const auto icon = menu::ovrel_icon(dot);
        ASSERT_TRUE(icon);
        // The icon is 16 pixels wide with 4 bytes per pixel, stored row by row: row 1, column 2
        // starts at byte (1 * 16 + 2) * 4 = 72.
        const auto pixel = [&](int row, int col) {
            const std::uint8_t* p = &icon->rgba[static_cast<std::size_t>(row * 16 + col) * 4];
            return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        };
        EXPECT_EQ(pixel(0, 0), 0x550055FF);
        EXPECT_EQ(pixel(15, 9), 0x550055FF);
        EXPECT_EQ(pixel(4, 4), 0xAA00AAFF);
        EXPECT_EQ(pixel(7, 5), 0xFFFFFFFF);  // the cross
        EXPECT_EQ(pixel(10, 8), 0xFFFFFFFF);
        EXPECT_EQ(pixel(11, 8), 0xAA00AAFF);
        EXPECT_EQ(pixel(7, 4), 0xAA00AAFF);
        // The dot covers (1, 2) and (2, 1) but stops short of (3, 3), which keeps the fill colour
        // in both variants.
        EXPECT_EQ(pixel(1, 2), dot ? 0xFFFFFFFF : 0xAA00AAFF);
        EXPECT_EQ(pixel(2, 1), dot ? 0xFFFFFFFF : 0xAA00AAFF);
        EXPECT_EQ(pixel(3, 3), 0xAA00AAFF);
    }
    // A full icon takes 16 * 16 * 4 = 1024 bytes; one byte less is refused.
    EXPECT_FALSE(menu::make_icon(std::vector<std::uint8_t>(1023)));
}

// One mark per choice submenu, whatever value the look holds.
TEST(MenuBar, MarksFollowTheLook) {
    // Several values differ from what the default tree shows, such as 20 log lines instead of 3
    // and the grenade option off instead of on, so a mark stuck at its default would be noticed.
    Look look;
    look.scale = app::Scale::Fill;
    look.shape = app::Shape::Square;
    look.filter = app::Filter::Soft;
    look.screen = app::Screen::Phosphor;
    look.palette = app::Palette::Custom;
    look.background = app::Background::DarkGrey;
    look.font = app::SavedFont{app::SavedFont::Original{}};
    look.bold = true;
    look.fullscreen = true;
    look.classic_combat = true;
    look.grenade_range = false;
    look.layout.log_lines = 20;
    look.layout.preset = app::LayoutPreset::Classic;
    // The classic preset overrides this in the menu only. The look keeps HighContrast, which is
    // why the mark returns below once the preset is Modern.
    look.text_colour = app::TextColour::HighContrast;
    Bar b(look);
    const menu::Entry& root = *b.bar.root;
    const menu::Entry& look_menu = child(root, "Look");
    EXPECT_EQ(outline(child(look_menu, "Scale")),
              (Lines{"Integer-only [ ]", "Fill the window [x]"}));
    EXPECT_EQ(outline(child(look_menu, "Shape")),
              (Lines{"1990 4:3 (Ctrl+S) [ ]", "Square pixels (Ctrl+S) [x]"}));
    EXPECT_EQ(outline(child(look_menu, "Filter")),
              (Lines{"Raw blocks (nearest) [ ]", "Sharp [ ]", "Soft [x]"}));
    EXPECT_EQ(outline(child(look_menu, "Screen")),
              (Lines{"None [ ]", "Scanlines [ ]", "CRT [ ]", "Phosphor bleed [x]"}));
    EXPECT_EQ(outline(child(look_menu, "Background")),
              (Lines{"Black [ ]", "Dark grey [x]", "Custom colour [ ]"}));
    EXPECT_EQ(outline(*b.bar.text),
              (Lines{"IBM EGA 8x14 (Px437, default) [ ]", "Original 1990 [x]", "IBM Plex Mono [ ]",
                     "VT323 [ ]", "-", "Bold [x]", "Colour >", "-"}));
    // The classic preset shows the original colours and greys High contrast.
    EXPECT_EQ(outline(child(*b.bar.text, "Colour")),
              (Lines{"High contrast [ ] (off)", "Original [x]"}));
    const menu::Entry& file = child(root, "File");
    // Fullscreen and Windowed are two entries for one flag, so their marks are always opposite.
    EXPECT_EQ(outline(file)[5], "Fullscreen (F11) [x]");
    EXPECT_EQ(outline(file)[6], "Windowed [ ]");
    // Selective NPC autofire was not touched above and keeps its default mark.
    EXPECT_EQ(outline(child(file, "Options")),
              (Lines{"Classic 1990 combat [x]", "Easier grenade range [ ]",
                     "Selective NPC autofire [x]"}));
    const menu::Entry& view = child(root, "View");
    EXPECT_EQ(outline(child(view, "Layout")), (Lines{"Modern [ ]", "1990 positions [x]"}));
    const menu::Entry& log_lines = child(view, "Log lines");
    // Checks both directions: "20" is marked and each other entry is not.
    for (const menu::EntryRef& e : log_lines.children) EXPECT_EQ(e->checked, e->label == "20");

    // Back to modern: High contrast comes back, enabled and marked.
    look.layout.preset = app::LayoutPreset::Modern;
    menu::sync_checks(b.bar, look);
    EXPECT_EQ(outline(child(*b.bar.text, "Colour")), (Lines{"High contrast [x]", "Original [ ]"}));
    // sync_checks also stores the look it was given: the bar was built with the Classic preset and
    // now holds Modern.
    EXPECT_EQ(b.bar.look, look);
}

// This mark has no field in Look, so sync_checks cannot restore it and clears it. Code that syncs
// the bar must call sync_check_item afterwards with the current state of the panel.
TEST(MenuBar, InitiativeMarkOnlyFromTheWindowFlag) {
    Bar b;
    // The reference is kept across the syncs, which change entries in place instead of rebuilding
    // the submenu.
    const menu::Entry& debug = child(child(*b.bar.root, "View"), "Debug");
    ASSERT_EQ(outline(debug), (Lines{"Show initiative panel [ ]"}));
    menu::sync_check_item(b.bar, true);
    EXPECT_EQ(outline(debug), (Lines{"Show initiative panel [x]"}));
    menu::sync_checks(b.bar, b.bar.look);  // clears it ...
    EXPECT_EQ(outline(debug), (Lines{"Show initiative panel [ ]"}));
    menu::sync_check_item(b.bar, true);  // ... and the window sets it again
    EXPECT_EQ(outline(debug), (Lines{"Show initiative panel [x]"}));
}

TEST(MenuBar, CommandForId) {
    Bar b;
    struct Case {
        const char* id;
        MenuCommand command;
    };
    // The numbers are compared as given. "ovrel-open" names no page, while "ovrel-bug" passes page
    // 0 explicitly.
    const std::vector<Case> cases = {
        {"ovrel-open", {C::OvrelPage{}}},
        {"ovrel-journal", {C::OvrelPage{2}}},
        {"ovrel-log", {C::OvrelPage{9}}},
        {"ovrel-characters", {C::OvrelPage{4}}},
        {"ovrel-map", {C::OvrelPage{3}}},
        {"ovrel-test", {C::OvrelPage{16}}},
        {"ovrel-help", {C::OvrelPage{1}}},
        {"ovrel-bug", {C::OvrelPage{0}}},
        {"game-save", {C::GameKey{91}}},
        {"game-load", {C::GameKey{92}}},
        {"game-quick-save", {C::GameKey{64}}},
        {"game-quick-load", {C::GameKey{67}}},
        {"quit", {C::Quit{}}},
        {"follow", {C::Follow{}}},
        {"reset-layout", {C::ResetLayout{}}},
    };
    for (const Case& c : cases) {
        const auto got = menu::command_for_id(b.bar, c.id);
        // ASSERT rather than EXPECT, because the next line dereferences got.
        ASSERT_TRUE(got) << c.id;
        EXPECT_TRUE(app::look::setting_eq(*got, c.command)) << c.id;
    }
    // The Ovrel submenu's entries carry the ids that the lookup knows.
    const menu::Entry& ovrel = *b.bar.root->children.back();
    // "Open Ovrel" and a separator come first, so kOvrelEntries[0] is child 2, the entry with the
    // id "ovrel-journal".
    for (std::size_t i = 0; i < menu::kOvrelEntries.size(); ++i)
        EXPECT_EQ(ovrel.children[i + 2]->id, menu::kOvrelEntries[i].id);

    // Having an id is not enough: "ovrel-gap" is a real entry without a command. The match is
    // case-sensitive, so "Quit" fails where "quit" works.
    for (const char* none : {"ovrel-gap", "", "nothing", "Quit"})
        EXPECT_FALSE(menu::command_for_id(b.bar, none)) << none;
    EXPECT_FALSE(menu::command_for_id(b.bar, b.bar.text->children[4]->id));  // a separator
    EXPECT_FALSE(menu::command_for_id(b.bar, b.bar.text->id));               // a submenu

    // Check entries give their own command.
    const menu::Entry& fill = child(child(*b.bar.root, "Look"), "Scale").children[1].operator*();
    const auto got = menu::command_for_id(b.bar, fill.id);
    ASSERT_TRUE(got);
    EXPECT_TRUE(app::look::setting_eq(*got, {C::SetScale{app::Scale::Fill}}));
}

TEST(MenuBar, FontEntriesFollowTheFolder) {
    Bar b;
    const fs::path fonts = b.dir / "fonts";
    // b.ttf is written first, yet Alpha is expected first, so the menu cannot simply follow the
    // order of writing.
    ttf::write(fonts / "b.ttf", ttf::named_font(u"Rock & Roll"));
    ttf::write(fonts / "a.ttf", ttf::named_font(u"Alpha"));
    ASSERT_TRUE(menu::refresh_font_menu(b.bar));
    Lines text = outline(*b.bar.text);
    // The fixed part of the Text menu fills indices 0 to 7 and ends with a separator, so font
    // entries start at 8. Labels store "&" doubled, and drawn_label turns it back into one.
    EXPECT_EQ(Lines(text.begin() + 8, text.end()), (Lines{"Alpha [ ]", "Rock && Roll [ ]"}));
    EXPECT_EQ(menu::drawn_label(b.bar.text->children[9]->label).text, "Rock & Roll");
    ASSERT_EQ(b.bar.font_items.size(), 2u);

    // The font entry's command; choosing it marks it at the next sync.
    const auto command = menu::command_for_id(b.bar, b.bar.text->children[9]->id);
    ASSERT_TRUE(command);
    // The command holds the file name "b.ttf", not the family name shown in the menu, so the saved
    // look refers to the file.
    EXPECT_TRUE(app::look::setting_eq(*command,
                                      {C::SetFont{app::SavedFont{app::SavedFont::File{"b.ttf"}}}}));
    // apply_setting changes this copy only; the bar learns of the new font through sync_checks,
    // which moves the mark from entry 0 to entry 9.
    Look look = b.bar.look;
    app::look::apply_setting(*command, look);
    menu::sync_checks(b.bar, look);
    text = outline(*b.bar.text);
    EXPECT_EQ(text[0], "IBM EGA 8x14 (Px437, default) [ ]");
    EXPECT_EQ(text[9], "Rock && Roll [x]");

    // Unchanged folder: the same entries stay.
    const menu::EntryRef before = b.bar.text->children[8];
    ASSERT_TRUE(menu::refresh_font_menu(b.bar));
    EXPECT_EQ(b.bar.text->children[8], before);

    // Removing the files removes their entries; a new one is marked as the look says.
    fs::remove(fonts / "a.ttf");
    ASSERT_TRUE(menu::refresh_font_menu(b.bar));
    text = outline(*b.bar.text);
    EXPECT_EQ(Lines(text.begin() + 8, text.end()), (Lines{"Rock && Roll [x]"}));
    fs::remove(fonts / "b.ttf");
    ASSERT_TRUE(menu::refresh_font_menu(b.bar));
    EXPECT_EQ(outline(*b.bar.text).size(), 8u);
    EXPECT_TRUE(b.bar.font_items.empty());
    // A removed entry's id must also leave the lookup, or a stale id would select a font whose
    // file is gone.
    EXPECT_FALSE(menu::command_for_id(b.bar, before->id));
}

// Neither a refresh nor a sync runs here: build_menu_bar alone has to list the folder and mark the
// saved font.
TEST(MenuBar, FontEntriesOfAFolderPresentAtBuild) {
    kit::TempDir dir;
    ttf::write(dir / "fonts/k.otf", ttf::named_font(u"Kit"));
    Look look;
    look.font = app::SavedFont{app::SavedFont::File{"k.otf"}};
    auto bar = menu::build_menu_bar(look, dir / "fonts");
    ASSERT_TRUE(bar);
    const Lines text = outline(*(*bar)->text);
    EXPECT_EQ(text.back(), "Kit [x]");
    EXPECT_EQ(text.front(), "IBM EGA 8x14 (Px437, default) [ ]");
}

// A MenuUse holds the bar until the end of its scope. A second use, a lookup or a sync panics
// meanwhile, whereas try_use reports failure and refresh_before_open does nothing.
TEST(MenuUse, OverlappingUsePanicsAndTheRefreshSkips) {
    Bar b;
    const fs::path fonts = b.dir / "fonts";
    {
        const menu::MenuUse use(b.bar);
        EXPECT_THROW(menu::MenuUse{b.bar}, engine::Panic);
        EXPECT_THROW(menu::command_for_id(b.bar, "quit"), engine::Panic);
        EXPECT_THROW(menu::sync_checks(b.bar, Look{}), engine::Panic);
        EXPECT_FALSE(menu::MenuUse::try_use(b.bar));
        // Written while the bar is held, so that a refresh would have something to add; with an
        // empty folder, the check for no font items would prove nothing.
        ttf::write(fonts / "a.ttf", ttf::named_font(u"Alpha"));
        menu::refresh_before_open(b.bar);  // skipped while in use
        EXPECT_TRUE(b.bar.font_items.empty());
    }
    // The hold returned here is a temporary that ends with the statement, so the refresh on the
    // next line finds the bar free.
    EXPECT_TRUE(menu::MenuUse::try_use(b.bar));
    menu::refresh_before_open(b.bar);
    EXPECT_EQ(b.bar.font_items.size(), 1u);
}

TEST(MenuModel, TreeOperationsAndLabels) {
    menu::EntryRef root = menu::make_submenu("root");
    menu::EntryRef a = menu::make_plain("a");
    menu::EntryRef b = menu::make_plain("b");
    ASSERT_TRUE(menu::append(*root, a));
    ASSERT_TRUE(menu::insert(*root, 0, b));
    EXPECT_EQ(outline(*root), (Lines{"b", "a"}));
    // The list has two entries, so position 3 lies beyond its end. A refused insert leaves the
    // children as they were.
    EXPECT_FALSE(menu::insert(*root, 3, menu::make_separator()));
    EXPECT_FALSE(menu::append(*a, menu::make_separator()));  // not a submenu
    // Removal goes by the entry itself, so a second try finds nothing and fails. The local handle
    // b keeps the entry alive for both calls and for the id check below.
    ASSERT_TRUE(menu::remove(*root, *b));
    EXPECT_FALSE(menu::remove(*root, *b));
    EXPECT_EQ(outline(*root), (Lines{"a"}));
    EXPECT_EQ(menu::find(*root, a->id), a.get());
    EXPECT_NE(a->id, b->id);

    struct Case {
        const char* label;
        const char* text;
        const char* hint;
    };
    // A tab splits the label into text and hint. Each "&&" pair is drawn as one "&", so four
    // become two, while a single "&" stays as it is.
    for (const Case& c : {Case{"Quick-save\tF6", "Quick-save", "F6"}, Case{"R&&D", "R&D", ""},
                          Case{"&&&&", "&&", ""}, Case{"a&b", "a&b", ""}}) {
        const menu::DrawnLabel drawn = menu::drawn_label(c.label);
        EXPECT_EQ(drawn.text, c.text) << c.label;
        EXPECT_EQ(drawn.hint, c.hint) << c.label;
    }
    // Each ampersand is doubled on its own, even next to another: three in the input give six.
    EXPECT_EQ(menu::escape_ampersands("a&b&&"), "a&&b&&&&");
}

}  // namespace
