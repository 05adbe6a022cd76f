/*
 * Checks how a Look goes to and from its TOML file, and the window size sums that belong to it.
 * Loaded text has to pass limits on size, encoding and nesting; a failure yields the defaults
 * together with a LookSource that tells the reason. The LookLoad fixture gives its tests a
 * temporary look.toml, a fixed menu bar height and a panel registry. In the other direction
 * to_toml makes the text and save puts it on disk, and a round trip must return an equal Look. The
 * remaining tests call the size, key and path functions directly.
 */
#include "app/look/look.h"
#include "app/look/look_toml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/registry.h"
#include "tests/kit/looks.h"
#include "tests/kit/tempdir.h"

namespace {

using app::Look;
using app::LookSource;
namespace look = app::look;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// n arrays nested in one another: [[[0]]]
std::string nested(int n) {
    return "a = " + repeat("[", n) + "0" + repeat("]", n) + "\n";
}

// A key of n dots: k0.k1. ... = 1
std::string dotted(int n) {
    // The parts are all the same k: n = 2 gives k.k.k = 1, which has two dots and three parts.
    std::string key = "k";
    for (int i = 0; i < n; ++i) key += ".k";
    return key + " = 1\n";
}

// An outer array of n inner arrays, one a line.
std::string array_of_arrays(int n) {
    // The depth stays at 2 while the statement holds n + 1 opening brackets: 15 inner arrays make
    // 16 brackets, and 16 make 17. This tests the count per statement apart from the depth.
    return "a = [\n" + repeat("[1],\n", n) + "]\n";
}

// n one-element arrays under n keys.
std::string bracket_lines(int n) {
    // Each statement has a single bracket, so a large n can reach the limit for the whole text and
    // no other.
    std::string out;
    for (int i = 0; i < n; ++i) out += "a" + std::to_string(i) + " = [0]\n";
    return out;
}

TEST(LookGuard, CountsNestingDotsAndBracketsOutsideStringsAndComments) {
    struct Case {
        std::string text;
        bool within;
    };
    // The cases sit on both sides of three limits: 16 levels or brackets in a statement, 16 dots
    // in a key, and 512 brackets in the text. The rest check that the scan knows where strings and
    // comments end, because brackets inside them do not count. A string left open, or a line break
    // in a single-line string, fails as well. Mind the C++ escapes when reading them: the text of
    // 'x\\' has one backslash.
    const std::vector<Case> cases = {
        {"", true},
        {nested(16), true},
        {nested(17), false},
        {"a = " + repeat("{b = ", 16) + "1" + repeat("}", 16), true},
        {"a = " + repeat("{b = ", 17) + "1" + repeat("}", 17), false},
        {dotted(16), true},
        {dotted(17), false},
        {"k" + repeat(".k", 10) + " = 1\nk" + repeat(".k", 10) + " = 2\n", true},  // line feed
        {"k" + repeat(".k", 9) + " = v" + repeat(".v", 8) + "\n",
         true},  // dots after `=` belong to the value (numbers), not to the key
        {array_of_arrays(15), true},
        {array_of_arrays(16), false},  // line feeds inside brackets do not end the statement
        {bracket_lines(512), true},
        {bracket_lines(513), false},
        {"a = \"" + repeat("[", 40) + repeat(".", 40) + "\"\n", true},
        {"a = '" + repeat("{", 40) + "'\n", true},
        {"a = \"#\" " + repeat("[", 17) + "\n", false},  // "#" inside a string opens no comment
        {"a = 1 # " + repeat("[", 40) + "\nb = 2", true},
        {"# " + repeat("[", 40), true},                    // the text ends inside the comment
        {"]]]]" + nested(16), true},                       // depth never goes below 0
        {"a = \"x\\\"" + repeat("[", 17) + "\"\n", true},  // an escaped quote does not close
        {"a = 'x\\'", true},                               // no escapes between apostrophes
        {"a = \"line\nfeed\"", false},
        {"a = \"return\rx\"", false},
        {"a = 'line\nfeed'", false},
        {"a = \"open", false},
        {"a = \"", false},
        {"a = \"\"\"", false},
        {"a = \"ends in a backslash\\", false},
        {"a = \"\"\"x\ny\"\"\"", true},
        {"a = \"\"\"x\"\"\"\"", true},       // a run of four closes
        {"a = \"\"\"x\"\"\"\"\"", true},     // five
        {"a = \"\"\"x\"\"\"\"\"\"", false},  // six fail
        {"a = '''x''''''", false},
        {"a = '''x'' still'''", true},         // a run of two belongs to the string
        {"a = \"\"\"x\\\"\"\"y\"\"\"", true},  // escaped quote in a multi-line string
        {"a = \"\"", true},
        {"a = ''\n" + nested(16), true},
    };
    for (const Case& c : cases) {
        // PrintToString escapes line feeds and control characters, which keeps a failing case
        // readable on one line.
        EXPECT_EQ(look::toml_within_limits(c.text), c.within) << testing::PrintToString(c.text);
    }
}

// Googletest builds a new fixture for each test, so every test begins with an empty folder of its
// own and no look.toml until it writes one. The test for a missing file relies on that.
class LookLoad : public testing::Test {
protected:
    // Goes through a real file, so the cases cover reading as well as parsing. A later call
    // replaces the text of the one before.
    app::LoadedLook load_text(const std::string& text) {
        kit::write_file(path(), text);
        return look::load(path(), registry_);
    }
    std::filesystem::path path() const { return dir_ / "look.toml"; }
    // The height is set by hand because load derives it from the menu bar: 1120 less the fixture's
    // 20 gives 1100.
    Look defaults() const {
        Look d;
        d.window_size = {1080, 1100};
        return d;
    }

    kit::MenuBarHeight bar_{20};
    kit::TempDir dir_;
    app::panels::PanelRegistry registry_ = app::panels::build_registry();
};

TEST_F(LookLoad, ReadsEveryFormAndGivesTheDefaultsForAnyBadValue) {
    using namespace app;
    struct Case {
        std::string text;
        std::function<void(Look&)> change;  // empty: the defaults with the source below
        LookSource source = LookSource::File;
    };
    // Makes a case with an empty change function, so the loop expects untouched defaults and the
    // source BadValue.
    const auto bad = [](std::string text) {
        return Case{std::move(text), {}, LookSource::BadValue};
    };
    // Makes a change that stores a built-in font index. The index wanted need not be the number in
    // the text: 7 becomes 2, 2 becomes 1, and 6 and 255 become 0. A number outside 0 to 255 is a
    // bad value instead.
    const auto font = [](SavedFont::Builtin b) { return [b](Look& l) { l.font.value = b; }; };
    // Three outcomes are kept apart. Unknown keys are ignored and the source stays File. A value
    // of the wrong type or range gives the defaults and BadValue. A window size of two integers
    // that fit their type is repaired where needed, and that still counts as File.
    const std::vector<Case> cases = {
        {"", [](Look&) {}},
        {"unknown = [1.5, \"x\"]\nbold = true\n", [](Look& l) { l.bold = true; }},
        {"scale = \"fill\"\nshape = \"square\"\nfilter = \"sharp\"\nscreen = \"crt\"\n"
         "palette = \"amber\"\ntext_colour = \"original\"\nbackground = \"dark_grey\"\n",
         [](Look& l) {
             l.scale = Scale::Fill;
             l.shape = Shape::Square;
             l.filter = Filter::Sharp;
             l.screen = Screen::Crt;
             l.palette = Palette::Amber;
             l.text_colour = TextColour::Original;
             l.background = Background::DarkGrey;
         }},
        bad("scale = \"Fill\""),
        bad("scale = \"stretch\""),
        {"scale = { fill = {} }\nfilter = { soft = [] }",
         [](Look& l) {
             // A choice may also be a table with its name as the one key and an empty table or
             // array as the value. A filled value, two keys or none are bad.
             l.scale = Scale::Fill;
             l.filter = Filter::Soft;
         }},
        bad("scale = { fill = 1 }"),
        bad("scale = { fill = {}, integer = {} }"),
        bad("scale = {}"),
        bad("scale = 1"),
        {"menu_sound = \"a\"\nautosave = \"b\"", [](Look&) {}},
        {"menu_sound = \"off\"\nautosave = { off = {} }",
         [](Look& l) {
             // Both spellings of off are used here, since on is the default and could not show
             // that the value was read.
             l.menu_sound = OnOff::Off;
             l.autosave = OnOff::Off;
         }},
        bad("menu_sound = \"On\""),
        {"font = \"original\"", [](Look& l) { l.font.value = SavedFont::Original{}; }},
        {"font = { builtin = \"vt323\" }", font({2})},
        {"[font]\nbuiltin = \"ibm_plex_mono\"", font({1})},
        {"font = { builtin = \"px437_ibm_ega_8x14\" }", font({0})},
        {"font = { builtin = \"orbitron\" }", font({0})},
        {"font = { builtin = 7 }", font({2})},
        {"font = { builtin = 2 }", font({1})},
        {"font = { builtin = 6 }", font({0})},
        {"font = { builtin = 0 }", font({0})},
        {"font = { builtin = 255 }", font({0})},
        {"[font]\nfile = \"fonts/My Font.ttf\"",
         [](Look& l) { l.font.value = SavedFont::File{"fonts/My Font.ttf"}; }},
        bad("font = { builtin = 256 }"),
        bad("font = { builtin = -1 }"),
        bad("font = { builtin = 1.0 }"),
        bad("font = \"builtin\""),
        bad("font = \"file\""),
        bad("font = {}"),
        bad("font = { builtin = \"vt323\", file = \"a.ttf\" }"),
        bad("font = { file = 3 }"),
        bad("font = { original = {} }"),
        bad("font = 0"),
        {"custom_tint = [0, 128, 255]\ncustom_background = [1, 2, 3]",
         [](Look& l) {
             // A colour needs exactly three integers from 0 to 255; 256, -1 or a fourth number
             // spoils it.
             l.custom_tint = {0, 128, 255};
             l.custom_background = {1, 2, 3};
         }},
        bad("custom_tint = [1, 2]"),
        bad("custom_tint = [1, 2, 256]"),
        bad("custom_tint = [1, 2, -1]"),
        bad("custom_tint = [1, 2, 3, 4]"),
        bad("custom_background = \"black\""),
        {"npc_playback_ms = 4294967295", [](Look& l) { l.npc_playback_ms = 4294967295u; }},
        {"npc_playback_ms = 0", [](Look& l) { l.npc_playback_ms = 0; }},
        bad("npc_playback_ms = -1"),
        bad("npc_playback_ms = 4294967296"),
        bad("npc_playback_ms = 250.0"),
        bad("mouse = 1"),
        bad("bold = \"true\""),
        {"window_size = [2000, 50]",
         [](Look& l) {
             // The width is kept and the height follows from the 1080 to 1100 ratio: 2000 * 1100 /
             // 1080 is 2037.04, rounded to 2037. The 50 in the text has no effect.
             l.window_size = {2000, 2037};
         }},
        {"window_size = [1080, 7]", [](Look&) {}},  // the height follows from the width
        {"window_size = [0, 300]", [](Look&) {}},
        {"window_size = [300, 0]", [](Look&) {}},
        {"window_size = [9000, 9000]",
         [](Look& l) {
             // The ratio asks for a height of 9167, but both sides are then capped at 8192, so a
             // size at the cap may lose the ratio.
             l.window_size = {8192, 8192};
         }},
        {"window_size = [1, 1]",
         [](Look& l) {
             l.window_size = {1, 1};
         }},
        bad("window_size = [1080.0, 1100.0]"),
        bad("window_size = [1080]"),
        bad("window_size = [4294967296, 1]"),
        {"window_pos = [-1920, 40]",
         [](Look& l) {
             // Positions are signed 32-bit numbers, so -1920 is valid, while 2147483648 is one too
             // large.
             l.window_pos = std::pair{-1920, 40};
         }},
        bad("window_pos = [1, 2, 3]"),
        bad("window_pos = [2147483648, 0]"),
        {"fullscreen = true\nclassic_combat = true\ndisable_unused_skills = true\n"
         "grenade_range = false\nnpc_selective_autofire = false\nmouse = false",
         [](Look& l) {
             // These six values are the opposite of the defaults, so a key that was skipped would
             // show.
             l.fullscreen = l.classic_combat = l.disable_unused_skills = true;
             l.grenade_range = l.npc_selective_autofire = l.mouse = false;
         }},
        {"bold = true\nbold = false", {}, LookSource::BadToml},  // duplicate key
        {"bold = tru", {}, LookSource::BadToml},
        {"[font]\nfile = \"a\"\n[font]\nfile = \"b\"", {}, LookSource::BadToml},
        {nested(17), {}, LookSource::OverLimits},
        {bracket_lines(513), {}, LookSource::OverLimits},
        {"bold = true\n\xff = 1\n", {}, LookSource::NotUtf8},
        {"bold = \"\xed\xa0\x80\"\n", {}, LookSource::NotUtf8},  // an encoded surrogate
    };
    for (const Case& c : cases) {
        const app::LoadedLook got = load_text(c.text);
        Look want = defaults();
        // Calling an empty std::function throws, so the cases that expect plain defaults must skip
        // the call.
        if (c.change) c.change(want);
        EXPECT_EQ(got.source, c.source) << c.text;
        EXPECT_TRUE(got.look == want) << c.text << "\n" << look::to_toml(got.look);
    }
}

TEST_F(LookLoad, TellsWhyItGaveTheDefaults) {
    EXPECT_EQ(look::load(path(), registry_).source, LookSource::Missing);
    EXPECT_EQ(look::load(dir_ / "no folder" / "look.toml", registry_).source, LookSource::Missing);
    // A folder in place of the file exists but cannot be read as one, which has to be told apart
    // from Missing.
    std::filesystem::create_directory(path());
    const app::LoadedLook folder = look::load(path(), registry_);
    EXPECT_EQ(folder.source, LookSource::Unreadable);
    EXPECT_TRUE(folder.look == defaults());

    // The answer is no when the file was read or there was none, and yes for the six sources where
    // something lies at the path but gave no look.
    EXPECT_FALSE(look::kept_as_is(LookSource::File));
    EXPECT_FALSE(look::kept_as_is(LookSource::Missing));
    for (LookSource s : {LookSource::Unreadable, LookSource::TooLarge, LookSource::NotUtf8,
                         LookSource::OverLimits, LookSource::BadToml, LookSource::BadValue}) {
        EXPECT_TRUE(look::kept_as_is(s));
    }
}

TEST_F(LookLoad, ReadsAtMost65536Bytes) {
    const std::string head = "bold = true\n#";
    // Pads the text to the exact limit inside a comment: the head has 13 bytes, so 65522 letters
    // and a line feed make 65536. The meaning of the text stays bold = true.
    const std::string exact = head + std::string(look::kMaxFileBytes - head.size() - 1, 'x') + "\n";
    ASSERT_EQ(exact.size(), 65536u);
    const app::LoadedLook read = load_text(exact);
    EXPECT_EQ(read.source, LookSource::File);
    EXPECT_TRUE(read.look.bold);

    // One more line feed is still valid TOML, so size alone causes the refusal, and bold falls
    // back to its default.
    const app::LoadedLook large = load_text(exact + "\n");
    EXPECT_EQ(large.source, LookSource::TooLarge);
    EXPECT_TRUE(large.look == defaults());
}

// A written key stays bare when it is only ASCII letters, digits, '_' and '-' (each range at
// its ends), and is quoted otherwise.
TEST(LookKeyText, BareKeysAndQuotedOnes) {
    // The single signs are the ASCII neighbours of the allowed ranges: '/' comes before '0', ':'
    // after '9', '@' before 'A', '[' after 'Z', '`' before 'a' and '{' after 'z'. An empty key has
    // to be quoted, as a bare one would leave nothing before the equals sign.
    const std::pair<const char*, const char*> cases[] = {
        {"AZaz09_-", "AZaz09_-"}, {"panel9", "panel9"}, {"", "\"\""},   {"a b", "\"a b\""},
        {"a.b", "\"a.b\""},       {"a:", "\"a:\""},     {"@", "\"@\""}, {"[", "\"[\""},
        {"`", "\"`\""},           {"{", "\"{\""},       {"/", "\"/\""},
    };
    for (const auto& [key, want] : cases) EXPECT_EQ(app::look_toml::key_text(key), want) << key;
}

TEST(LookBaseHeight, FollowsTheMenuBarHeight) {
    struct Case {
        std::int32_t bar;
        std::uint32_t base;
    };
    // The base height is 1120 less the bar, where a negative bar counts as 0 and the result is at
    // least 1. A bar of 5000 must therefore give 1 and not wrap round in the unsigned type.
    for (const Case c : {Case{19, 1101}, Case{20, 1100}, Case{0, 1120}, Case{-5, 1120},
                         Case{1119, 1}, Case{1120, 1}, Case{5000, 1}}) {
        EXPECT_EQ(look::base_height_for(c.bar), c.base) << c.bar;
    }
    EXPECT_EQ(look::base_height(), 1101u);  // Dear ImGui's default frame height, 19
    {
        // The height holds while this object lives; the check after the block shows that the
        // former one is back.
        const kit::MenuBarHeight bar(20);
        EXPECT_EQ(look::base_height(), 1100u);
    }
    EXPECT_EQ(look::base_height(), 1101u);
}

TEST_F(LookLoad, FixUpsUseTheBaseHeightOfTheRun) {
    // Overrides the fixture's bar of 20. As 1200 is more than 1120, the base height drops to 1, so
    // a width of 2160 gives a height of 2160 * 1 / 1080 = 2.
    const kit::MenuBarHeight tall(1200);
    kit::write_file(path(), "window_size = [2160, 1100]\n");
    EXPECT_EQ(look::load(path(), registry_).look.window_size, (std::pair{2160u, 2u}));
    EXPECT_EQ(look::load(dir_ / "missing.toml", registry_).look.window_size,
              (std::pair{1080u, 1u}));
}

TEST_F(LookLoad, EveryFieldOffItsDefaultSurvivesSaveAndLoad) {
    // The 1100 matches the base height under the fixture's bar. Load fits the height to that base,
    // so a look made for another height could come back changed.
    const Look look = kit::look_off_defaults(1100);
    ASSERT_TRUE(look::save(look, path()));
    const app::LoadedLook back = look::load(path(), registry_);
    EXPECT_EQ(back.source, LookSource::File);
    EXPECT_TRUE(back.look == look) << look::to_toml(back.look);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "look.toml.tmp"));

    // A look holds one font at a time, so the other forms need a round trip each.
    for (const app::SavedFont& font :
         {app::SavedFont{app::SavedFont::Original{}}, app::SavedFont{app::SavedFont::Builtin{1}},
          app::SavedFont{app::SavedFont::Builtin{2}}}) {
        Look with_font = look;
        with_font.font = font;
        ASSERT_TRUE(look::save(with_font, path()));
        EXPECT_TRUE(look::load(path(), registry_).look == with_font);
    }
}

TEST_F(LookLoad, OlderOnWordsAreWrittenAsOn) {
    kit::write_file(path(), "menu_sound = \"a\"\nautosave = \"b\"\n");
    const std::string text = look::to_toml(look::load(path(), registry_).look);
    EXPECT_NE(text.find("menu_sound = \"on\"\nautosave = \"on\"\n"), std::string::npos) << text;
}

TEST_F(LookLoad, AFailedSaveKeepsTheOldFile) {
    kit::write_file(path(), "bold = true\n");
    // A folder with the name of the temporary file makes the save fail. The old look.toml must
    // then be intact, which is what the last check reads back.
    std::filesystem::create_directory(dir_ / "look.toml.tmp");
    const auto saved = look::save(kit::look_off_defaults(1100), path());
    ASSERT_FALSE(saved);
    // Searching backwards from position 0 can match just the start of the string, so this tests
    // that the message begins with the path.
    EXPECT_EQ(saved.error().rfind((dir_ / "look.toml").string() + ": ", 0), 0u) << saved.error();
    EXPECT_EQ(kit::read_file(path()), "bold = true\n");
}

TEST(LookSave, WritesTheFixedLayout) {
    Look look;
    look.window_size = {1080, 1100};
    look.font.value = app::SavedFont::Builtin{2};
    look.layout.preset = app::LayoutPreset::Classic;
    look.layout.log_lines = 6;
    look.layout.components["Combat log"] =
        kit::component(app::PanelHost::Window, std::pair{40, -8}, std::pair{480u, 300u});
    look.layout.components["Minimap"].host = app::PanelHost::Hidden;
    // Sets the size alone. The entry is still written with its default host, docked, while the
    // window fields that were not set are left out.
    look.layout.components["Side panel"].size = std::pair{128u, 146u};
    // Compares the full text, which fixes the order of the keys, the indent of four spaces and the
    // comma after the last array element. Component names with a space are quoted and Minimap is
    // bare, by the rule tested for key_text.
    EXPECT_EQ(look::to_toml(look), R"(mouse = true
scale = "integer"
shape = "classic"
filter = "nearest"
screen = "none"
palette = "ega"
bold = false
text_colour = "high_contrast"
background = "black"
custom_tint = [
    255,
    220,
    170,
]
custom_background = [
    24,
    24,
    32,
]
window_size = [
    1080,
    1100,
]
fullscreen = false
classic_combat = false
disable_unused_skills = false
grenade_range = true
npc_selective_autofire = true
npc_playback_ms = 250
menu_sound = "on"
autosave = "on"

[font]
builtin = "vt323"

[layout]
preset = "classic"
log_lines = 6

[layout.components."Combat log"]
host = "window"
window_pos = [
    40,
    -8,
]
window_size = [
    480,
    300,
]

[layout.components.Minimap]
host = "hidden"

[layout.components."Side panel"]
host = "docked"
size = [
    128,
    146,
]
)");
}

TEST(LookSave, PlainFontsAndEmptyLayouts) {
    Look look;
    // The original font is a plain string and can stand among the top-level keys. A built-in or
    // file font is a table and has to come after them, because in TOML the keys that follow a
    // [font] header belong to that table.
    look.font.value = app::SavedFont::Original{};
    look.window_pos = std::pair{-3, 4};
    const std::string text = look::to_toml(look);
    EXPECT_NE(text.find("palette = \"ega\"\nfont = \"original\"\nbold = false\n"),
              std::string::npos);
    EXPECT_NE(text.find("]\nwindow_pos = [\n    -3,\n    4,\n]\nfullscreen"), std::string::npos);
    EXPECT_EQ(text.find("[font]"), std::string::npos);
    // With no components the empty table header is still written, as the last line of the text.
    const std::string tail =
        "\n[layout]\npreset = \"modern\"\nlog_lines = 3\n\n[layout.components]\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;

    look.font.value = app::SavedFont::File{"a\"b\\c\x01\n\xff.ttf"};
    EXPECT_NE(
        look::to_toml(look).find("[font]\nfile = \"a\\\"b\\\\c\\u0001\\n\xEF\xBF\xBD.ttf\"\n"),
        std::string::npos);
}

TEST(LookFitAspect, KeepsTheRatioWithTheSideThatChangedMore) {
    struct Case {
        std::pair<std::uint32_t, std::uint32_t> size;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> previous;
        std::pair<std::uint32_t, std::uint32_t> want;
    };
    const std::pair<std::uint32_t, std::uint32_t> prev{1080, 1100};
    // The side that moved further from the previous size is kept and the other is worked out from
    // the ratio. From 1080 by 1100, a height of 1300 moved by 200 and the width by 0, so the width
    // becomes 1300 * 1080 / 1100 = 1276. The last case has 4000000000 * 1100 on the way, which
    // needs more than 32 bits.
    const std::vector<Case> cases = {
        {{1200, 1100}, prev, {1200, 1222}},
        {{1080, 1300}, prev, {1276, 1300}},
        {{1200, 1220}, prev, {1200, 1222}},  // a tie: the width drives
        {{9000, 9000}, std::nullopt, {8192, 8192}},
        {{0, 0}, std::nullopt, {1, 1}},        // a width of 0 counts as 1
        {{0, 5000}, prev, {4909, 5000}},       // the height drives
        {{100000, 1100}, prev, {8192, 8192}},  // capped after the ratio
        {{4000000000u, 4000000000u}, prev, {8192, 8192}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(look::fit_aspect_size(c.size, c.previous, {1080, 1100}), c.want)
            << c.size.first << "x" << c.size.second;
    }
    // A base of 0 by 0 gives no ratio to work with; the size must come back as asked, without a
    // division by zero.
    EXPECT_EQ(look::fit_aspect_size({500, 500}, std::nullopt, {0, 0}), (std::pair{500u, 500u}));
}

TEST(LookFitInRoom, OnlyAWindowThatDoesNotFitShrinksAndKeepsItsRatio) {
    struct Case {
        std::pair<std::uint32_t, std::uint32_t> size;
        std::uint32_t bar;
        std::pair<std::uint32_t, std::uint32_t> room;
        std::pair<std::uint32_t, std::uint32_t> want;
    };
    // The bar takes its share of the room's height first. In the third case 1040 - 20 leaves 1020
    // lines, and 1020 * 1080 / 1100 gives a width of 1001. In the fourth the width of 800 is the
    // tighter limit, and 814.8 rounds to 815. In the last the bar is taller than the room, so the
    // result stops at 1 by 1.
    const std::vector<Case> cases = {
        {{1080, 1100}, 20, {1920, 1200}, {1080, 1100}},  // fits: kept as it is
        {{1080, 1100}, 20, {1920, 1120}, {1080, 1100}},  // exactly fits
        {{1080, 1100}, 20, {1920, 1040}, {1001, 1020}},  // 1080 lines less a panel
        {{1080, 1100}, 0, {800, 2000}, {800, 815}},      // too wide
        {{1080, 1100}, 20, {500, 10}, {1, 1}},           // no room at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(look::fit_in_room(c.size, c.bar, c.room, {1080, 1100}), c.want)
            << c.size.first << "x" << c.size.second << " in " << c.room.first << "x"
            << c.room.second;
    }
}

TEST(LookPath, LiesBesideTheExecutable) {
    // On Linux this link names the running program, here the test itself, so the expected path
    // does not depend on the working directory.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(look::settings_path(), exe.parent_path() / "look.toml");
}

}  // namespace
