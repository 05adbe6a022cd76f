/*
 * Submits bug reports into a temporary root and checks what lands on disk: a numbered folder with
 * bundle.json, screen.png and sometimes a snapshot, plus one line in docs/BUGS.md. The path under
 * test runs from a BugCache through capture_snapshot into BugInput and on to submit, which either
 * leaves a complete report or removes its folder. Clock and file writer are passed in, so ids,
 * timestamps and write failures are repeatable. Stamps, entry numbers, fonts and the bundle's JSON
 * are also checked directly, without a folder.
 */
#include "app/ovrel/bug_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/json/read.h"
#include "tests/kit/decisions.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"

namespace ovrel_bug_report_test {

namespace {

namespace fs = std::filesystem;
using app::bug::BugCache;
using app::bug::BugInput;
using app::bug::ErrorKind;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;
using Lines = std::vector<std::string>;

constexpr std::uint64_t kLeapDay2000 = 951'782'400;  // 2000-02-29 00:00:00 UTC

// The bundle of BugBundle.GoldenReport, printed by bundle_model.py beside this test.
constexpr std::string_view kGolden = R"json({
  "id": "20000229-000000-ks1",
  "kind": "qol",
  "text": "door stuck",
  "created": 951782400,
  "build": "dc04ab2827cc",
  "title": "Kestrion 1 Ovrel - M8P (dc04ab2827cc)",
  "screen": "Ground",
  "where": {
    "world": 12,
    "area": 3,
    "level": -3,
    "cell": [
      -1,
      3
    ],
    "clock": 4000000000
  },
  "decision": null,
  "state": "s:00112233aabbccdd",
  "state_hash": "s:00112233aabbccdd",
  "snapshot": "snapshot.kssav",
  "play_fields_status": "partial: decision",
  "journal": {
    "unlocked": [
      "J1",
      "J10",
      "J2"
    ],
    "notes_count": 2
  },
  "options": {
    "look": {
      "mouse": false,
      "scale": "fill",
      "shape": "square",
      "filter": "soft",
      "screen": "crt",
      "palette": "amber",
      "font": {
        "file": "/fonts/my face.ttf"
      },
      "bold": true,
      "text_colour": "original",
      "background": "custom",
      "custom_tint": [
        1,
        2,
        3
      ],
      "custom_background": [
        250,
        251,
        252
      ],
      "window_size": [
        1280,
        900
      ],
      "window_pos": [
        -20,
        40
      ],
      "fullscreen": false,
      "layout": {
        "preset": "classic",
        "log_lines": 9,
        "components": {
          "Cargo": {
            "host": "hidden",
            "window_pos": null,
            "window_size": null,
            "size": [
              64,
              32
            ]
          },
          "Minimap": {
            "host": "window",
            "window_pos": [
              5,
              -6
            ],
            "window_size": [
              200,
              150
            ],
            "size": null
          }
        }
      },
      "classic_combat": true,
      "disable_unused_skills": true,
      "grenade_range": false,
      "npc_selective_autofire": false,
      "npc_playback_ms": 90,
      "menu_sound": "off",
      "autosave": "off"
    },
    "classic_combat": true
  }
})json";

// A clock that stands still at the given second. Repeated submits see the same time, which is what
// forces their ids to collide.
app::bug::Clock at(std::int64_t seconds) {
    return
        [seconds] { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); };
}

std::string read(const fs::path& p) {
    return fs::exists(p) ? kit::read_file(p) : "(none)";
}

// Text after the last newline is dropped: "a\nb" gives just a. An index line written without its
// newline therefore shows up as a missing line.
Lines lines_of(const std::string& text) {
    Lines out;
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        out.push_back(text.substr(from, nl - from));
    return out;
}

// The error_code overload turns a missing folder into an empty list, so an empty result means
// absent or empty. Names are sorted because directory order is unspecified.
Lines folder_names(const fs::path& folder) {
    Lines out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename());
    std::ranges::sort(out);
    return out;
}

// A parse failure is recorded with the reader's message and an empty value is returned, so the
// calling test carries on to its other checks.
engine::json::Value bundle_of(const fs::path& folder) {
    auto v = engine::json::read(kit::read_file(folder / "bundle.json"));
    EXPECT_TRUE(v) << (v ? "" : v.error());
    return v ? *v : engine::json::Value();
}

struct BugReport : ::testing::Test {
    kit::TempDir dir;
    // 64000 pixels are one 320 x 200 picture, the size the PNG check expects back.
    std::vector<std::uint32_t> screen = std::vector<std::uint32_t>(64000, 0x00336699);
    // Must stay below dir: members are initialised in the order of their declaration, and this
    // path is built from it.
    fs::path bugs = dir / "acceptance/local/bugs";

    // Sets just the text and the screen. The kind keeps its default, which is reported as "bug";
    // tests add scene, look or capture where they need them.
    BugInput input(std::string description) {
        BugInput in;
        in.description = std::move(description);
        in.screen = screen;
        return in;
    }
};

TEST_F(BugReport, BlankDescriptionsAreRefusedBeforeAnythingIsMade) {
    const auto r = app::bug::submit(dir.path(), input(" \n\t  \r\n "), at(kLeapDay2000));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (app::bug::Error{ErrorKind::InvalidInput, "Describe the report first"}));
    // The root itself stays empty, so neither the docs folder nor the bugs folder may be created
    // before the text has been checked.
    EXPECT_TRUE(folder_names(dir.path()).empty());
}

// Three reports in one second; the words are squashed; the index counts on.
TEST_F(BugReport, ReportsOfOneSecondGetNumberedFolders) {
    Lines ids;
    // Line breaks and tabs inside the first text have to collapse to single spaces, because the
    // index gives each report exactly one line.
    for (const char* text : {"  door\n\n  stuck \t there  ", "two", "three"}) {
        const auto r = app::bug::submit(dir.path(), input(text), at(kLeapDay2000));
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(r->folder, bugs / r->id);
        ids.push_back(r->id);
    }
    EXPECT_EQ(ids,
              (Lines{"20000229-000000-ks1", "20000229-000000-ks1-2", "20000229-000000-ks1-3"}));
    // No snapshot was captured, so the folder holds just these two files.
    EXPECT_EQ(folder_names(bugs / ids[0]), (Lines{"bundle.json", "screen.png"}));
    EXPECT_EQ(bundle_of(bugs / ids[0])["text"], "door stuck there");
    const std::string png_bytes = kit::read_file(bugs / ids[0] / "screen.png");
    const kit::Picture png = kit::read_png(engine::Bytes(png_bytes.begin(), png_bytes.end()));
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.pixels, screen);
    // Without an index file the numbering starts at 1. A line holds the entry number, the time
    // stamp, the kind, the folder id and the text; the suffixes -2 and -3 belong to the id alone.
    EXPECT_EQ(lines_of(read(dir / "docs/BUGS.md")),
              (Lines{"#1 20000229-000000 bug 20000229-000000-ks1 door stuck there",
                     "#2 20000229-000000 bug 20000229-000000-ks1-2 two",
                     "#3 20000229-000000 bug 20000229-000000-ks1-3 three"}));
}

// 1,024 characters in the bundle, 80 in the index, never half a character.
TEST_F(BugReport, LongDescriptionsAreCutByCharacters) {
    std::string text;
    // Each round adds two characters in three bytes, so a cut by bytes would give another length
    // and could split the second character.
    for (int i = 0; i < 1000; ++i) text += "a\xc3\xa4";  // "aä": 2,000 characters
    BugInput in = input(text);
    in.kind = 2;
    const auto r = app::bug::submit(dir.path(), in, at(0));
    ASSERT_TRUE(r) << r.error().text;
    std::string kept;
    // 512 pairs are the 1,024 characters that are kept, 1,536 bytes in all.
    for (int i = 0; i < 512; ++i) kept += "a\xc3\xa4";
    EXPECT_EQ(bundle_of(r->folder)["text"], kept);
    std::string first80;
    for (int i = 0; i < 40; ++i) first80 += "a\xc3\xa4";
    EXPECT_EQ(read(dir / "docs/BUGS.md"),
              "#1 19700101-000000 question 19700101-000000-ks1 " + first80 + "\n");
    EXPECT_EQ(app::bug::first_chars("a\xc3\xa4z", 2), "a\xc3\xa4");
}

TEST_F(BugReport, ClocksBefore1970CountAsItsStart) {
    BugInput in = input("early");
    in.kind = 9;  // an unknown kind is a bug
    // 400 days before the epoch: the negative time is raised to 0 for the id as well as for the
    // created field.
    const auto r = app::bug::submit(dir.path(), in, at(-86'400 * 400));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->id, "19700101-000000-ks1");
    const auto bundle = bundle_of(r->folder);
    EXPECT_EQ(bundle["created"], 0);
    EXPECT_EQ(bundle["kind"], "bug");
}

TEST(UtcStamp, LeapDaysOfCenturies) {
    EXPECT_EQ(app::bug::utc_stamp(0), "19700101-000000");
    EXPECT_EQ(app::bug::utc_stamp(kLeapDay2000 - 1), "20000228-235959");
    // 3,723 seconds are 1 hour, 2 minutes and 3 seconds, so each field of the time gets a
    // different value.
    EXPECT_EQ(app::bug::utc_stamp(kLeapDay2000 + 3'723), "20000229-010203");
    // 2100 is a century year not divisible by 400: 28 February is followed by 1 March.
    EXPECT_EQ(app::bug::utc_stamp(4'107'456'000), "21000228-000000");
    EXPECT_EQ(app::bug::utc_stamp(4'107'456'000 + 86'400), "21000301-000000");
}

TEST(EntryNumber, CountsOnlyHashesBeforeANumber) {
    struct Case {
        const char* line;
        std::optional<std::uint64_t> want;
    };
    for (const Case& c :
         {Case{"# 5", 5}, Case{"#+4 x", 4}, Case{"#12\tlater", 12},
          Case{"#18446744073709551615", 18'446'744'073'709'551'615u},
          Case{"#18446744073709551616", std::nullopt}, Case{"#-2", std::nullopt},
          Case{"#x1", std::nullopt}, Case{"##9", std::nullopt}, Case{"# Bug reports", std::nullopt},
          Case{"#", std::nullopt}, Case{" #3", std::nullopt}, Case{"#++4", std::nullopt},
          Case{"#4x", std::nullopt}}) {
        EXPECT_EQ(app::bug::entry_number(c.line), c.want) << c.line;
    }
    // The largest number wins, not the last: 12 stands before 7. Headings have no number, so a
    // text with headings alone gives nullopt rather than 0.
    EXPECT_EQ(app::bug::max_entry_number("# Bug reports\r\n#3 a\r\n#12 b\n#7 c"), 12u);
    EXPECT_EQ(app::bug::max_entry_number("# Bug\n\ntext\n"), std::nullopt);
}

TEST_F(BugReport, TheIndexLineFollowsTheLargestEntry) {
    fs::create_directories(dir / "docs");
    // The entries are out of order and "##99" is no entry, so the next number is 12 + 1 = 13. The
    // old text has to survive byte for byte in front of the new line.
    const std::string before = "# Bug reports\n\n#3 a\n#12 b\n#7 c\n##99 no\n";
    kit::write_file(dir / "docs/BUGS.md", before);
    BugInput in = input("next");
    in.kind = 1;
    const auto r = app::bug::submit(dir.path(), in, at(kLeapDay2000));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(read(dir / "docs/BUGS.md"),
              before + "#13 20000229-000000 qol 20000229-000000-ks1 next\n");
}

// An index that cannot be read fails the report and takes its folder away.
TEST_F(BugReport, AnUnreadableIndexLeavesNoFolder) {
    fs::create_directories(dir / "docs");
    // The first index holds a byte that is not valid UTF-8; the second is one byte longer than 16
    // MiB.
    for (const std::string& index : {std::string("#1 \xff\n"), std::string((16u << 20) + 1, 'x')}) {
        kit::write_file(dir / "docs/BUGS.md", index);
        const auto r = app::bug::submit(dir.path(), input("x"), at(kLeapDay2000));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, ErrorKind::Other);
        EXPECT_TRUE(r.error().text.starts_with("bug report: ")) << r.error().text;
        EXPECT_TRUE(folder_names(bugs).empty());
        // The size is unchanged, so the failed report has neither appended to the index nor
        // emptied it.
        EXPECT_EQ(fs::file_size(dir / "docs/BUGS.md"), index.size());
    }
}

// CI runs as root, so a failing write is injected: the folder goes, with what was written.
TEST_F(BugReport, AFailedBundleWriteLeavesNoFolderAndNoLine) {
    Lines written;
    // Records each file name in order and really writes the files before bundle.json, so the
    // clean-up has something to remove.
    const app::bug::FileWriter writer = [&](const fs::path& path,
                                            engine::ByteView bytes) -> app::bug::Outcome<void> {
        written.push_back(path.filename());
        if (path.filename() == "bundle.json")
            return std::unexpected(app::bug::Error{ErrorKind::Other, "disk full"});
        kit::write_file(path, std::string(bytes.begin(), bytes.end()));
        return {};
    };
    BugInput in = input("x");
    in.capture.snapshot = app::bug::SaveImage{{1, 2, 3}};
    const auto r = app::bug::submit(dir.path(), in, at(kLeapDay2000), writer);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "disk full");
    // The bundle is written last, after the files it refers to. The index line follows later
    // still, which is why no BUGS.md exists after this failure.
    EXPECT_EQ(written, (Lines{"snapshot.kssav", "screen.png", "bundle.json"}));
    EXPECT_TRUE(folder_names(bugs).empty());
    EXPECT_FALSE(fs::exists(dir / "docs/BUGS.md"));
}

TEST(CaptureSnapshot, KeepsTheSaveOnlyOutsideFights) {
    const engine::Bytes save = {4, 5, 6};
    // The cache starts with a state hash and a kept save, and its probe reports no fight.
    BugCache cache{ks1::prompts::StateProbe{"s:0000000000000001", std::nullopt, std::nullopt, 0},
                   save};
    Scene ground(ScreenKind::Ground);
    auto c = app::bug::capture_snapshot(ground, cache);
    EXPECT_EQ(c.state_hash, "s:0000000000000001");
    EXPECT_EQ(std::get<app::bug::SaveImage>(c.snapshot).bytes, save);
    EXPECT_TRUE(c.decision.is_null());
    // The status lists what could not be captured. Without a play session the decision is always
    // on that list here.
    EXPECT_EQ(app::bug::fields::decision_fields(&c), "partial: decision");

    Scene fight = ground;
    // A fight drops the save but not the state hash. Either source is enough: the scene's own flag
    // here, or the probe's flag further down.
    fight.fight = true;
    c = app::bug::capture_snapshot(fight, cache);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(c.snapshot)) << "the scene's fight";
    EXPECT_EQ(app::bug::fields::decision_fields(&c), "partial: decision, snapshot");
    cache.probe->flag = 1;
    c = app::bug::capture_snapshot(ground, cache);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(c.snapshot)) << "the probe's fight";
    EXPECT_EQ(c.state_hash, "s:0000000000000001");

    // Only the loop-top tag is kept, and a Cg scene forgets both.
    BugCache kept;
    // The refused tag is the accepted one without its last digit, so a partial match is not enough
    // to keep a save.
    app::bug::keep_save(kept, "cuskpv:g.569", save);
    EXPECT_FALSE(kept.kept_save);
    app::bug::keep_save(kept, "cuskpv:g.5694", save);
    EXPECT_EQ(kept.kept_save, save);
    kept.probe = cache.probe;
    // Passing through a Cg scene clears probe and save for good: the capture after it uses a
    // Ground scene and still finds neither.
    app::bug::forget_on_mode(kept, Scene(ScreenKind::Cg));
    c = app::bug::capture_snapshot(ground, kept);
    EXPECT_FALSE(c.state_hash);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(c.snapshot));
    EXPECT_EQ(app::bug::fields::decision_fields(&c), "partial: decision, state_hash, snapshot");
    // Having no capture at all reads the same as a capture with nothing in it.
    EXPECT_EQ(app::bug::fields::decision_fields(nullptr),
              "partial: decision, state_hash, snapshot");
}

// With a play session the pending decision is described and its replay snapshot attached.
TEST_F(BugReport, APlaySessionGivesTheDecisionAndAPlaySnapshot) {
    engine::play::PlaySession session;
    session.decisions.push_back(kit::key_decision(1, {{"yes", 0x15}}));
    session.decisions.back().state_hash = "s:00000000000000aa";
    session.sequence = 1;
    const engine::play::Root root;
    const app::bug::PlayContext play{session, root};
    BugCache cache;
    cache.probe = ks1::prompts::StateProbe{"s:00000000000000aa", std::nullopt, std::nullopt, 0};
    // A kept save is present too, so the check below shows that the play session's snapshot takes
    // precedence over it.
    cache.kept_save = engine::Bytes{1};
    BugInput in = input("play");
    in.capture = app::bug::capture_snapshot(Scene(ScreenKind::Ground), cache, &play);
    EXPECT_FALSE(in.capture.decision.is_null());
    ASSERT_TRUE(std::holds_alternative<engine::play::Snapshot>(in.capture.snapshot));
    EXPECT_EQ(app::bug::fields::decision_fields(&in.capture), "available");
    const auto r = app::bug::submit(dir.path(), in, at(kLeapDay2000));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_TRUE(fs::exists(r->folder / "snapshot.json"));
    const auto bundle = bundle_of(r->folder);
    // The kind of snapshot decides the file name: a play snapshot becomes snapshot.json, a save
    // image snapshot.kssav.
    EXPECT_EQ(bundle["snapshot"], "snapshot.json");
    EXPECT_EQ(bundle["decision"], in.capture.decision);
    EXPECT_EQ(bundle["play_fields_status"], "available");
}

TEST_F(BugReport, GoldenReport) {
    Scene scene(ScreenKind::Ground);
    scene.party.assign(3974, 0);
    // World and area are bytes 6 and 7 of the party block.
    scene.party[6] = 12;
    scene.party[7] = 3;
    // Level and position are read as signed numbers: 0xFD is -3. The row and column are halved,
    // rounding down, so 0xFFFF, which is -1, stays -1 and column 7 becomes 3.
    scene.level = 0xFD;
    scene.row = 0xFFFF;
    scene.col = 7;
    // Larger than a signed 32-bit number can hold, so the clock has to reach the JSON unsigned.
    scene.ticks = 4'000'000'000u;
    app::journal::Journal journal;
    // The bundle sorts these as text, which puts J10 before J2. Of the notes only their count is
    // written.
    journal.unlocked = {"J2", "J10", "J1"};
    journal.notes = {{1, "a"}, {2, "b"}};
    app::Look look;
    look.mouse = false;
    look.scale = app::Scale::Fill;
    look.shape = app::Shape::Square;
    look.filter = app::Filter::Soft;
    look.screen = app::Screen::Crt;
    look.palette = app::Palette::Amber;
    look.font.value = app::SavedFont::File{"/fonts/my face.ttf"};
    look.bold = true;
    look.text_colour = app::TextColour::Original;
    look.background = app::Background::Custom;
    look.custom_tint = {1, 2, 3};
    look.custom_background = {250, 251, 252};
    look.window_size = {1280, 900};
    look.window_pos = {{-20, 40}};
    look.layout.preset = app::LayoutPreset::Classic;
    look.layout.log_lines = 9;
    // Minimap is added before Cargo, but the bundle lists the panels by name. Positions and sizes
    // left empty here become null.
    look.layout.components["Minimap"] = {app::PanelHost::Window, {{5, -6}}, {{200, 150}}, {}};
    look.layout.components["Cargo"] = {app::PanelHost::Hidden, {}, {}, {{64, 32}}};
    // Appears twice in the bundle: among the look's settings and once more directly under options.
    look.classic_combat = true;
    look.disable_unused_skills = true;
    look.grenade_range = false;
    look.npc_selective_autofire = false;
    look.npc_playback_ms = 90;
    look.menu_sound = app::OnOff::Off;
    look.autosave = app::OnOff::Off;
    BugInput in = input("door stuck");
    in.kind = 1;
    in.scene = &scene;
    in.journal = &journal;
    in.look = &look;
    // The one hash fills both state and state_hash.
    in.capture.state_hash = "s:00112233aabbccdd";
    in.capture.snapshot = app::bug::SaveImage{{7, 7}};
    const auto r = app::bug::submit(dir.path(), in, at(kLeapDay2000));
    ASSERT_TRUE(r) << r.error().text;
    // Compared as raw text, so key order and indentation count as well as the values.
    EXPECT_EQ(kit::read_file(r->folder / "bundle.json"), kGolden);
    EXPECT_EQ(kit::read_file(r->folder / "snapshot.kssav"), std::string("\x07\x07"));
}

// Where the party stood: a Space scene is not located; an empty party block has no bytes.
TEST(BugBundle, WhereFollowsTheSceneAndThePartyBlock) {
    const app::journal::Journal journal;
    const app::Look look;
    // Builds a report with just scene, journal and look, and returns the "where" part in compact
    // form.
    const auto where = [&](const Scene& scene) {
        const app::bug::Report report{.scene = scene, .journal = journal, .look = look};
        return app::bug::bundle_json(report, std::nullopt)["where"].dump();
    };
    Scene space(ScreenKind::Space);
    // Seven bytes reach exactly to the world byte. The level is set as well, yet it must come out
    // null for a Space scene.
    space.party = {0, 0, 0, 0, 0, 0, 9};
    space.level = 5;
    EXPECT_EQ(where(space), R"({"world":9,"area":null,"level":null,"cell":null,"clock":null})");
    // Without party bytes even the row that was set is not reported; the clock does not depend on
    // the block and remains.
    Scene empty(ScreenKind::Ground);
    empty.ticks = 7;
    empty.row = 3;
    EXPECT_EQ(where(empty), R"({"world":null,"area":null,"level":null,"cell":null,"clock":7})");
    Scene ground(ScreenKind::Ground);
    ground.party.assign(8, 0);
    // 0xFFFD is -3, and half of it rounded down is -2. Division that rounds towards zero would
    // give -1.
    ground.row = 0xFFFD;
    ground.col = 0;
    EXPECT_EQ(where(ground), R"({"world":0,"area":0,"level":0,"cell":[-2,0],"clock":null})");
    const Scene picture(ScreenKind::Picture);
    const app::bug::Report none{.scene = picture, .journal = journal, .look = look};
    const auto bundle = app::bug::bundle_json(none, std::nullopt);
    EXPECT_EQ(bundle["screen"], "Picture");
    EXPECT_TRUE(bundle["state"].is_null() && bundle["state_hash"].is_null());
    // No panels gives an empty object, not null.
    EXPECT_EQ(bundle["options"]["look"]["layout"]["components"].dump(), "{}");
    // Counts the keys of the look object, so an option added to or dropped from the bundle has to
    // change this number too.
    EXPECT_EQ(bundle["options"]["look"].size(), 23u);
}

TEST(BugBundle, FontsAsLookTomlWordsThem) {
    using app::SavedFont;
    EXPECT_EQ(app::bug::saved_font_json({SavedFont::Original{}}).dump(), R"("original")");
    // Built-in fonts are stored by index but written by name, so reordering their list would
    // change what a saved index means.
    EXPECT_EQ(app::bug::saved_font_json({SavedFont::Builtin{2}}).dump(), R"({"builtin":"vt323"})");
    EXPECT_EQ(app::bug::saved_font_json({SavedFont::Builtin{7}}).dump(),
              R"({"builtin":"px437_ibm_ega_8x14"})");
    EXPECT_EQ(app::bug::saved_font_json({SavedFont::File{"f.ttf"}}).dump(), R"({"file":"f.ttf"})");
}

}  // namespace

}  // namespace ovrel_bug_report_test
