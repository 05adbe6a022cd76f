/*
 * Reads layout settings from TOML text, brings them into range, applies them to a game view and
 * writes them back as TOML and JSON, checking the result at each stage. `load` and `apply_layout`
 * take a panel registry, which decides which component names survive. `normalize_layout` and
 * `apply_layout` change the layout they are given, so the tests look at the record afterwards and
 * not only at the view.
 */
#include "app/look/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/look/look.h"
#include "app/look/menu_command.h"
#include "tests/kit/looks.h"
#include "tests/kit/tempdir.h"

namespace {

using app::ComponentSettings;
using app::LayoutPreset;
using app::LayoutSettings;
using app::PanelHost;
namespace settings = app::settings;

using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

class LayoutLoad : public testing::Test {
protected:
    // The cases share one path, so each sees its own text only as long as `write_file` replaces
    // what the case before left there.
    app::LoadedLook load_text(const std::string& text) {
        kit::write_file(dir_ / "look.toml", text);
        return app::look::load(dir_ / "look.toml", registry_);
    }

    kit::MenuBarHeight bar_{20};
    kit::TempDir dir_;
    app::panels::PanelRegistry registry_ = app::panels::build_registry();
};

TEST_F(LayoutLoad, ReadsTheTableAndArrayFormsAndRefusesBadValues) {
    // `change` turns default settings into the expected ones. A lambda that does nothing expects a
    // good read with defaults, while an empty function expects a refused file.
    struct Case {
        std::string text;
        std::function<void(LayoutSettings&)> change;  // empty: every look setting defaults
    };
    const auto bad = [](std::string text) { return Case{std::move(text), {}}; };
    // Whole numbers from 0 to 255 are moved into 2..20, so 0 gives 2 and 255 gives 20, but 256, -1
    // and 3.0 refuse the file. The array form fills fields by position (preset, log lines,
    // components); a short array leaves the rest at their defaults and a fourth element is
    // refused. A component's array holds host, window position, window size and size, and a fifth
    // element is refused.
    const std::vector<Case> cases = {
        {"mouse = true", [](LayoutSettings&) {}},
        {"[layout]\npreset = \"classic\"",
         [](LayoutSettings& l) { l.preset = LayoutPreset::Classic; }},
        {"[layout]\npreset = { classic = {} }\nunknown = 1",
         [](LayoutSettings& l) { l.preset = LayoutPreset::Classic; }},
        {"[layout]\nlog_lines = 0", [](LayoutSettings& l) { l.log_lines = 2; }},
        {"[layout]\nlog_lines = 1", [](LayoutSettings& l) { l.log_lines = 2; }},
        {"[layout]\nlog_lines = 2", [](LayoutSettings& l) { l.log_lines = 2; }},
        {"[layout]\nlog_lines = 50", [](LayoutSettings& l) { l.log_lines = 20; }},
        {"[layout]\nlog_lines = 255", [](LayoutSettings& l) { l.log_lines = 20; }},
        bad("[layout]\nlog_lines = 256"),
        bad("[layout]\nlog_lines = -1"),
        bad("[layout]\nlog_lines = 3.0"),
        bad("[layout]\npreset = \"Classic\""),
        bad("[layout]\npreset = { classic = 1 }"),
        bad("layout = 3"),
        bad("layout = \"modern\""),
        bad("[layout]\ncomponents = []"),
        {"layout = [\"classic\", 6, { Minimap = [\"hidden\"], \"Combat log\" = [\"window\", [1, "
         "2]] }]",
         [](LayoutSettings& l) {
             l.preset = LayoutPreset::Classic;
             l.log_lines = 6;
             l.components["Minimap"].host = PanelHost::Hidden;
             l.components["Combat log"] = kit::component(PanelHost::Window, std::pair{1, 2});
         }},
        {"layout = [\"classic\"]", [](LayoutSettings& l) { l.preset = LayoutPreset::Classic; }},
        {"layout = []", [](LayoutSettings&) {}},
        bad("layout = [\"classic\", 6, {}, 1]"),
        bad("[layout.components]\nMinimap = [\"hidden\", [1, 2], [3, 4], [5, 6], 7]"),
        {"[layout.components.Minimap]\nhost = { hidden = [] }\nextra = \"x\"",
         [](LayoutSettings& l) { l.components["Minimap"].host = PanelHost::Hidden; }},
        bad("[layout.components.Minimap]\nhost = \"Hidden\""),
        bad("[layout.components.Minimap]\nhost = 2"),
        bad("[layout.components.Minimap]\nhost = { hidden = {}, docked = {} }"),
        bad("[layout.components]\nMinimap = \"hidden\""),
        // Unknown names go before reading, whatever they hold, letter case counting.
        {"[layout.components.minimap]\nhost = 5\n[layout.components.Flight]\nsize = \"x\"\n"
         "[layout.components.Viewport]\n",
         [](LayoutSettings& l) { l.components["Viewport"]; }},
        {"[layout.components.\"Combat log\"]\n",
         [](LayoutSettings& l) { l.components["Combat log"]; }},
        {"[layout.components.\"Side panel\"]\nwindow_size = [0, 300]\nsize = [9000, 100]\n"
         "window_pos = [-1920, 40]",
         [](LayoutSettings& l) {
             // The zero side drops the whole window size, while 9000 is cut to 8192 and its
             // partner 100 stays. The negative position is kept, and the absent host reads as
             // docked.
             l.components["Side panel"] = kit::component(PanelHost::Docked, std::pair{-1920, 40},
                                                         Size{}, std::pair{8192u, 100u});
         }},
        {"[layout.components.\"Side panel\"]\nwindow_size = [4294967295, 1]\nsize = [7, 0]",
         [](LayoutSettings& l) {
             // 4294967295 is the largest unsigned 32-bit value, so it still reads and is then cut
             // to 8192. `size = [7, 0]` has a zero side and stays unset.
             l.components["Side panel"].window_size = std::pair{8192u, 1u};
         }},
        bad("[layout.components.\"Side panel\"]\nwindow_pos = [1, 2, 3]"),
        bad("[layout.components.\"Side panel\"]\nwindow_size = [1]"),
        bad("[layout.components.\"Side panel\"]\nwindow_size = [-1, 1]"),
        bad("[layout.components.\"Side panel\"]\nsize = [1.0, 2.0]"),
        bad("[layout.components.\"Side panel\"]\nwindow_pos = [2147483648, 0]"),
    };
    for (const Case& c : cases) {
        // `bold` tells a full read from a refused one. It has to come first: after a `[layout]`
        // header TOML would take it as a key of that table.
        const app::LoadedLook got = load_text("bold = true\n" + c.text);
        // A bad layout costs the whole look: `bold` falls back to false although its own line was
        // good.
        if (!c.change) {
            EXPECT_EQ(got.source, app::LookSource::BadValue) << c.text;
            EXPECT_FALSE(got.look.bold) << c.text;
            EXPECT_EQ(got.look.layout, LayoutSettings{}) << c.text;
            continue;
        }
        LayoutSettings want;
        c.change(want);
        EXPECT_EQ(got.source, app::LookSource::File) << c.text;
        EXPECT_TRUE(got.look.bold) << c.text;
        EXPECT_EQ(got.look.layout, want) << c.text << "\n" << app::look::to_toml(got.look);
    }
}

// `host = 7` would refuse the file if it were read, so a good load shows that the name is looked
// up before the value. The log lines do not depend on the registry and are kept.
TEST_F(LayoutLoad, AnEmptyRegistryDropsEveryEntry) {
    kit::write_file(dir_ / "look.toml",
                    "[layout]\nlog_lines = 4\n[layout.components.Minimap]\nhost = \"hidden\"\n"
                    "[layout.components.Flight]\nhost = 7\n");
    const app::LoadedLook got = app::look::load(dir_ / "look.toml", app::panels::PanelRegistry{});
    EXPECT_EQ(got.source, app::LookSource::File);
    EXPECT_EQ(got.look.layout.log_lines, 4);
    EXPECT_TRUE(got.look.layout.components.empty());
}

// A side above 8192 is cut and a zero side unsets the pair, with the two sizes of a component
// handled apart. For `a`, 0x300 goes and 10000x300 becomes 8192x300; for `b`, 8192x8193 becomes
// 8192x8192 and 1x0 goes. No registry is involved, so names like `a` survive.
TEST(LayoutNormalize, KeepsLinesAndSizesInRange) {
    LayoutSettings layout;
    layout.log_lines = 1;
    layout.components["a"] = kit::component(PanelHost::Hidden, std::pair{-5, 0},
                                            std::pair{0u, 300u}, std::pair{10000u, 300u});
    layout.components["b"] =
        kit::component(PanelHost::Window, std::nullopt, std::pair{8192u, 8193u}, std::pair{1u, 0u});
    settings::normalize_layout(layout);
    EXPECT_EQ(layout.log_lines, 2);
    EXPECT_EQ(layout.components["a"],
              kit::component(PanelHost::Hidden, std::pair{-5, 0}, Size{}, std::pair{8192u, 300u}));
    EXPECT_EQ(layout.components["b"],
              kit::component(PanelHost::Window, std::nullopt, std::pair{8192u, 8192u}));
    layout.log_lines = 25;
    settings::normalize_layout(layout);
    EXPECT_EQ(layout.log_lines, 20);
}

TEST(LayoutApply, DropsUnknownPanelsAndHostsThatThePanelDoesNotHonour) {
    const app::panels::PanelRegistry registry = app::panels::build_registry();
    LayoutSettings layout;
    layout.preset = LayoutPreset::Classic;
    layout.log_lines = 30;
    const std::vector<std::pair<std::string, PanelHost>> stored = {
        {"Flight", PanelHost::Window},
        {"Viewport", PanelHost::Hidden},
        {"Minimap", PanelHost::Hidden},
        {"Tooltip", PanelHost::Hidden},
        {"Buy", PanelHost::Window},
        {"Party strip", PanelHost::Window},
        {"Initiative order", PanelHost::Hidden},
        {"Combat log", PanelHost::Hidden},
        {"Ovrel", PanelHost::Docked},
    };
    for (const auto& [name, host] : stored) layout.components[name].host = host;
    // With its zero width this shows that `apply_layout` also normalizes sizes, with no earlier
    // call to `normalize_layout`.
    layout.components["Combat log"].window_size = std::pair{0u, 300u};

    app::panels::GameView view;
    // An override from before, which must be gone afterwards: applying replaces the list and does
    // not add to it.
    view.host_overrides = {{"Stale", PanelHost::Hidden}};
    settings::apply_layout(layout, registry, view);

    EXPECT_EQ(view.layout_preset, 1);
    EXPECT_EQ(view.log_lines, 20);
    EXPECT_EQ(layout.log_lines, 20);
    EXPECT_FALSE(layout.components.contains("Flight"));
    EXPECT_FALSE(layout.components.at("Combat log").window_size);
    // Registry order, with the corrected hosts, in the record too.
    const std::vector<std::pair<std::string, PanelHost>> overrides = {
        {"Tooltip", PanelHost::Docked},
        {"Party strip", PanelHost::Window},
        {"Initiative order", PanelHost::Hidden},
        {"Minimap", PanelHost::Hidden},
        {"Combat log", PanelHost::Docked},
        {"Viewport", PanelHost::Docked},
        {"Ovrel", PanelHost::Docked},
        {"Buy", PanelHost::Docked},
    };
    // This order matches neither `stored` nor the byte order of the names, so it has to come from
    // the registry. Tooltip, Combat log, Viewport and Buy asked for hosts that they do not get and
    // are docked; `Ovrel`, docked from the start, is still listed.
    EXPECT_EQ(view.host_overrides, overrides);
    // The corrected hosts go back into the record, so saving it writes what the view was given.
    for (const auto& [name, host] : overrides) EXPECT_EQ(layout.components.at(name).host, host);

    app::Look look;
    look.layout = layout;
    const std::string text = app::look::to_toml(look);
    EXPECT_NE(text.find("[layout.components.Tooltip]\nhost = \"docked\"\n"), std::string::npos);
    EXPECT_EQ(text.find("Flight"), std::string::npos);

    // The view still holds the values from above, so a default layout has to overwrite them:
    // preset 0 is modern, 1 was classic.
    LayoutSettings empty;
    settings::apply_layout(empty, registry, view);
    EXPECT_TRUE(view.host_overrides.empty());
    EXPECT_EQ(view.layout_preset, 0);
    EXPECT_EQ(view.log_lines, 3);
}

TEST(LayoutWrite, EntriesInByteOrderAndTheResetLayout) {
    app::Look look;
    for (const char* name :
         {"Party strip", "Minimap", "Combat log", "Initiative order", "Combat controls"}) {
        // Indexing alone adds a default entry, which is enough for it to be written.
        look.layout.components[name];
    }
    std::string text = app::look::to_toml(look);
    std::vector<std::size_t> at;
    for (const char* header :
         {"[layout]\n", "[layout.components.\"Combat controls\"]\nhost = \"docked\"\n\n",
          "[layout.components.\"Combat log\"]\n", "[layout.components.\"Initiative order\"]\n",
          "[layout.components.Minimap]\n", "[layout.components.\"Party strip\"]\nhost"}) {
        // An absent header gives `npos`, the largest value, which in last place would still pass
        // the sort check below, so it is tested here at once.
        at.push_back(text.find(header));
        EXPECT_NE(at.back(), std::string::npos) << header << "\n" << text;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
    EXPECT_EQ(text.find("[layout.components]"), std::string::npos);

    look.layout.preset = LayoutPreset::Classic;
    app::look::apply_setting(app::MenuCommand{app::MenuCommand::ResetLayout{}}, look);
    text = app::look::to_toml(look);
    // The layout ends the text, so comparing from the end keeps this independent of the settings
    // written before it.
    const std::string tail =
        "\n\n[layout]\npreset = \"modern\"\nlog_lines = 3\n\n[layout.components]\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(LayoutJson, TheWrittenExampleAgainstItsText) {
    // The example entry: a hidden minimap and the side panel in a window of its own. The text
    // is the record's JSON form written out by hand: keys in field order, components in key
    // order, absent values as null.
    app::LayoutSettings layout;
    layout.components["Side panel"].host = app::PanelHost::Window;
    layout.components["Side panel"].window_pos = {{100, 80}};
    layout.components["Side panel"].window_size = {{256, 292}};
    layout.components["Minimap"].host = app::PanelHost::Hidden;
    EXPECT_EQ(app::settings::serialize_layout(layout).dump(),
              R"({"preset":"modern","log_lines":3,"components":{)"
              R"("Minimap":{"host":"hidden","window_pos":null,"window_size":null,"size":null},)"
              R"("Side panel":{"host":"window","window_pos":[100,80],"window_size":[256,292],)"
              R"("size":null}}})");
    // Has `size` but no `window_size`, the reverse of the side panel above, so a writer that
    // swapped the two would show.
    app::ComponentSettings sized;
    sized.window_pos = {{-5, 7}};
    sized.size = {{40, 30}};
    EXPECT_EQ(app::settings::serialize_component(sized).dump(),
              R"({"host":"docked","window_pos":[-5,7],"window_size":null,"size":[40,30]})");
    // Clears the entries from above; an empty map is written as `{}`, while an unset pair is
    // `null`.
    layout = {};
    layout.preset = app::LayoutPreset::Classic;
    EXPECT_EQ(app::settings::serialize_layout(layout).dump(),
              R"({"preset":"classic","log_lines":3,"components":{}})");
}

}  // namespace
