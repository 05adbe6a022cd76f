/*
 * Checks the journal: entries that unlock as scenes are observed, the entry table read from the
 * help document, the status lines, the notes file and the JSON form. The unlock tests mostly build
 * a scene on a zeroed party buffer, set single bytes and pass it to update_unlocks, which changes
 * a Journal that carries the unlocked ids and the previous observation from call to call. The
 * notes tests work in a temporary folder and compare the file with the list in memory. The last
 * test goes through PageServices, which owns a Journal.
 */
#include "app/ovrel/journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "app/ovrel/help.h"
#include "app/window/page_services.h"
#include "engine/core/json/read.h"
#include "engine/core/json/write.h"
#include "tests/kit/tempdir.h"

namespace {

using app::journal::Journal;
using app::journal::Note;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;
using Ids = std::set<std::string>;

// Just long enough for the two day bytes at 3972 and 3973 that the status test sets. The object
// table starts at 2690 and its 256 slots of 5 bytes end before them, at 3969.
constexpr std::size_t kPartyBytes = 3974;

// A scene with a party in slot 0 in the given system, everything else 0.
Scene party_scene(ScreenKind kind, std::uint8_t system) {
    Scene scene(kind);
    scene.party.assign(kPartyBytes, 0);
    // Byte 0 is a mask with one bit for each member. The Picture case below shows that a full
    // buffer with mask 0 counts as no party.
    scene.party[0] = 1;
    scene.party[6] = system;
    return scene;
}

// Puts an object of `id` in active slot `slot` and names it from member `member`'s first
// carried word; `word` overrides the word written.
void carry(Scene& scene, std::size_t member, std::uint8_t id, std::size_t slot,
           std::optional<unsigned> word = std::nullopt, std::size_t index = 0) {
    // The bit is needed because items of an absent member do not count. Example: member 2, id 106,
    // slot 7 turns mask 1 into 5, puts 106 at 2690 + 35 = 2725 and the word 8 at 258 + 512 + 204 =
    // 974.
    scene.party[0] |= static_cast<std::uint8_t>(1u << member);
    if (2690 + 5 * slot < scene.party.size()) scene.party[2690 + 5 * slot] = id;
    // Words count slots from 1, which leaves 0 for an empty place. Slot 255 becomes word 256, so
    // both bytes matter, low byte first.
    const unsigned w = word.value_or(static_cast<unsigned>(slot + 1));
    const std::size_t at = 258 + 256 * member + 204 + 2 * index;
    scene.party[at] = static_cast<std::uint8_t>(w);
    scene.party[at + 1] = static_cast<std::uint8_t>(w >> 8);
}

// A 4 x 4 map whose row 1 has tile 19 and clear flags; the party stands on cell (1, 1).
void stand_on_tile_19(Scene& scene) {
    auto map = std::make_shared<ks1::scene::SceneMap>();
    map->rows = 4;
    map->cols = 4;
    map->cells.assign(4 * 4 * 3, 0);
    // A cell has 3 bytes, the flags first and the tile second. The whole row gets tile 19 so that
    // a later case can move to column 2 and change nothing but bit 1 of col.
    for (std::size_t c = 0; c < 4; ++c) map->cells[(1 * 4 + c) * 3 + 1] = 19;
    scene.map = map;
    // Scene coordinates are twice as fine as map cells: row 2 is map row 1, and col 3 is map
    // column 1.
    scene.row = 2;
    scene.col = 3;  // bit 1 set, column 1
}

TEST(JournalUnlocks, RulesOverScenes) {
    struct Case {
        const char* name;
        std::function<Scene()> scene;
        Ids before;
        Ids after;
    };
    // J2 depends on J1: ground in system 2 gives both in one call, while space in system 2 gives
    // neither. Losing the party clears the ids on Cg and Picture screens but not on Intro or
    // Space.
    const std::vector<Case> cases = {
        {"ground in system 0: J1 and J3",
         [] { return party_scene(ScreenKind::Ground, 0); },
         {},
         {"J1", "J3"}},
        {"ground in system 2: J1 and J2 in one call",
         [] { return party_scene(ScreenKind::Ground, 2); },
         {},
         {"J1", "J2"}},
        {"space in system 2 without J1: no J2",
         [] { return party_scene(ScreenKind::Space, 2); },
         {},
         {}},
        {"cg without a party clears",
         [] { return Scene(ScreenKind::Cg); },
         {"J1", "J10", "J5"},
         {}},
        {"picture with alive mask 0 clears",
         [] {
             Scene s = party_scene(ScreenKind::Picture, 3);
             s.party[0] = 0;
             return s;
         },
         {"J4"},
         {}},
        {"intro without a party keeps", [] { return Scene(ScreenKind::Intro); }, {"J1"}, {"J1"}},
        {"space without a party keeps", [] { return Scene(ScreenKind::Space); }, {"J1"}, {"J1"}},
        {"system 1 with the timer running: J5 and J7",
         [] {
             Scene s = party_scene(ScreenKind::Space, 1);
             s.countdown = 30;
             return s;
         },
         {},
         {"J5", "J7"}},
        {"drive bits 2: J4",
         [] {
             Scene s = party_scene(ScreenKind::Record, 4);
             // Byte 193 holds more than one field: 0x06 leads to J4 here, while bit 0x40 is the
             // moved flag in later cases.
             s.party[193] = 0x06;
             return s;
         },
         {},
         {"J4"}},
        {"assassin card in member 2: J3",
         [] {
             Scene s = party_scene(ScreenKind::Space, 4);
             carry(s, 2, 106, 7);
             return s;
         },
         {},
         {"J3"}},
        {"card of an absent member: nothing",
         [] {
             Scene s = party_scene(ScreenKind::Space, 4);
             carry(s, 2, 106, 7);
             // carry has just set bit 2, so the mask must go back to 1 after that call and not
             // before it.
             s.party[0] = 1;
             return s;
         },
         {},
         {}},
        {"whole seal and a key: J11 and J12",
         [] {
             Scene s = party_scene(ScreenKind::Space, 4);
             carry(s, 0, 90, 0);
             // The word 256 lands at 258 + 256 + 204 + 48 = 766 and the id at 2690 + 1275 = 3965.
             // A search that stopped one word or one slot early would miss J12.
             carry(s, 1, 88, 255, std::nullopt, 24);  // the last word read, the last slot
             return s;
         },
         {},
         {"J11", "J12"}},
        {"key without the seal: nothing",
         [] {
             Scene s = party_scene(ScreenKind::Space, 4);
             carry(s, 1, 87, 3);
             return s;
         },
         {},
         {}},
        {"slot word 0 is empty",
         [] {
             Scene s = party_scene(ScreenKind::Space, 4);
             s.party[2690] = 90;
             // Slot 0 does hold 90, so taking word 0 for slot 0 would unlock J11.
             carry(s, 0, 90, 0, 0u);
             return s;
         },
         {},
         {}},
        {"slot word 257 is empty",
         [] {
             Scene s = party_scene(ScreenKind::Space, 4);
             // The low byte of 257 is 1, the word of slot 0, where 90 lies. A search that kept
             // only that byte would find the seal.
             carry(s, 0, 90, 0, 257u);
             return s;
         },
         {},
         {}},
        {"moved flag in system 5 with the pursuer: J9 and J10",
         [] {
             Scene s = party_scene(ScreenKind::Space, 5);
             s.party[193] = 0x40;
             s.countdown = 0;
             s.talk_npc = 0x12F;
             return s;
         },
         {},
         {"J10", "J9"}},
        {"another pursuer: J9 only",
         [] {
             Scene s = party_scene(ScreenKind::Space, 5);
             s.party[193] = 0x40;
             s.countdown = 0;
             s.talk_npc = 0x130;
             return s;
         },
         {},
         {"J9"}},
    };
    for (const Case& c : cases) {
        Journal journal;
        journal.unlocked = c.before;
        app::journal::update_unlocks(journal, c.scene());
        EXPECT_EQ(journal.unlocked, c.after) << c.name;
    }
}

TEST(JournalUnlocks, SlotWord256NamesTheLastSlotAndShortCopiesReadZero) {
    Scene s = party_scene(ScreenKind::Space, 4);
    carry(s, 0, 90, 255, 256u);
    EXPECT_TRUE(app::journal::party_has_item(s.party, 90, 90, false));
    // With true as the last argument an id equal to both bounds no longer matches, though 90 still
    // matches between 80 and 91.
    EXPECT_FALSE(app::journal::party_has_item(s.party, 90, 90, true));
    EXPECT_TRUE(app::journal::party_has_item(s.party, 80, 91, true));
    // A copy that ends before the object table reads its ids as 0.
    engine::Bytes shorter(s.party.begin(), s.party.begin() + 2690);
    EXPECT_FALSE(app::journal::party_has_item(shorter, 90, 90, false));
    EXPECT_TRUE(app::journal::party_has_item(shorter, 0, 0, false));
}

TEST(JournalUnlocks, J8NeedsTheTimerToRunOutOnTheCellAcrossTwoScenes) {
    Scene running = party_scene(ScreenKind::Ground, 1);
    running.party[7] = 3;
    running.level = 2;
    running.countdown = 5;
    stand_on_tile_19(running);
    // `out` differs from `running` in the timer alone, so J8 has to come from the step from 5 to 0
    // on the same cell.
    Scene out = running;
    out.countdown = 0;

    Journal journal;
    app::journal::update_unlocks(journal, running);
    EXPECT_EQ(journal.unlocked, (Ids{"J1", "J5", "J7"}));
    ASSERT_TRUE(journal.previous);
    // The values are the system from byte 6, the planet from byte 7, the level and the timer.
    EXPECT_EQ(*journal.previous, (app::journal::Observation{1, 3, 2, 5}));
    app::journal::update_unlocks(journal, out);
    EXPECT_TRUE(journal.unlocked.contains("J8"));

    // J7 first unlocked in the same call that would otherwise meet J8: no J8.
    Journal fresh;
    // This is the observation that `running` leaves behind, but planted without J7 among the ids,
    // which a real first call would have added.
    fresh.previous = app::journal::Observation{1, 3, 2, 5};
    app::journal::update_unlocks(fresh, out);
    EXPECT_FALSE(fresh.unlocked.contains("J8"));

    struct Broken {
        const char* name;
        std::function<void(Scene&)> change;
    };
    // Each change breaks one condition and leaves the rest met. For example, col 5 has bit 1 clear
    // but is column 2, still tile 19, and row 8 is map row 4, one past the last.
    const std::vector<Broken> broken = {
        {"other level", [](Scene& s) { s.level = 3; }},
        {"other planet", [](Scene& s) { s.party[7] = 4; }},
        {"col bit 1 clear", [](Scene& s) { s.col = 5; }},
        {"cell flag bit 0",
         [](Scene& s) {
             // The map is copied before its flag changes, because `out` and `running` share the
             // one they were built with.
             auto map = std::make_shared<ks1::scene::SceneMap>(*s.map);
             map->cells[(1 * 4 + 1) * 3] = 1;
             s.map = map;
         }},
        {"off the map", [](Scene& s) { s.row = 8; }},
        {"pursuer on", [](Scene& s) { s.talk_npc = 1; }},
        {"moved flag", [](Scene& s) { s.party[193] = 0x40; }},
    };
    for (const Broken& b : broken) {
        Journal j;
        app::journal::update_unlocks(j, running);
        Scene second = out;
        b.change(second);
        app::journal::update_unlocks(j, second);
        EXPECT_FALSE(j.unlocked.contains("J8")) << b.name;
    }
}

TEST(JournalUnlocks, ObservationFollowsTheTimer) {
    Journal journal;
    journal.previous = app::journal::Observation{1, 1, 1, 1};
    Scene s = party_scene(ScreenKind::Space, 6);
    app::journal::update_unlocks(journal, s);
    // A timer of 0 drops the old observation, so a later call cannot compare with a stale one.
    EXPECT_FALSE(journal.previous);
    // Timer and level are read as signed: 0xFFFF is -1 and 0xFE is -2. A negative timer is not 0,
    // so it is recorded.
    s.countdown = 0xFFFF;  // -1
    s.level = 0xFE;
    app::journal::update_unlocks(journal, s);
    EXPECT_EQ(journal.previous, (app::journal::Observation{6, 0, -2, -1}));
}

TEST(JournalTable, TheEmbeddedDocumentGivesJ1ToJ14) {
    const auto& table = app::journal::journal_table();
    ASSERT_EQ(table.size(), 14u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].id, "J" + std::to_string(i + 1));
        EXPECT_FALSE(table[i].entry.empty());
        EXPECT_FALSE(table[i].source.empty());
        // The document's lines end in \r\n, as the last check confirms, so a carriage return could
        // cling to the last cell of a row.
        EXPECT_EQ(table[i].source.find('\r'), std::string::npos);
    }
    // The same address twice shows that the table is kept and not built anew for each call.
    EXPECT_EQ(&table, &app::journal::journal_table());
    EXPECT_NE(app::help::knowledge_document().find("\r\n"), std::string_view::npos);
}

TEST(JournalTable, RowsAndMarkers) {
    EXPECT_TRUE(app::journal::table_of("no marker\n| x | J1 | a | b | c |\n").empty());
    // The heading, the rule, the prose line and the J2 row with too few cells are all passed over,
    // and the last row counts without a line end.
    const auto table = app::journal::table_of(
        "## J.\r\n| Id | Entry | Unlock | Source |\r\n|---|---|---|---|\r\n"
        "| J1 | one | u | s |\r\nprose J\r\n| J2 | two |\r\n| J3 | three | u | s |");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].entry, "one");
    EXPECT_EQ(table[1].id, "J3");
    EXPECT_EQ(table[1].source, "s");
    // A NUL ends the section.
    EXPECT_TRUE(app::journal::table_of(std::string_view("## J.\0| J1 | a | b | c |", 24)).empty());
}

TEST(JournalTab, OnlyJ1Unlocked) {
    Journal journal;
    journal.unlocked = {"J1"};
    const auto& table = app::journal::journal_table();
    std::string expected = "J1: " + table[0].entry + " [" + table[0].source + "]\n\n";
    // Locked entries follow the numeric order of the table, not the text order of the id set,
    // where J10 comes before J2.
    for (int n = 2; n <= 14; ++n) expected += "J" + std::to_string(n) + ": locked\n";
    expected += "\nYour notes\n";
    EXPECT_EQ(app::journal::visible_entries(journal), expected);
    journal.notes = {{1, "first"}, {2, "second"}};
    EXPECT_TRUE(app::journal::visible_entries(journal).ends_with("\nYour notes\nfirst\nsecond\n"));
}

TEST(JournalStatus, DayTimerMovedAndSelfDestruct) {
    Scene s = party_scene(ScreenKind::Ground, 1);
    // The day is a word with its low byte first: 0x012C is 300.
    s.party[3972] = 0x2C;
    s.party[3973] = 0x01;
    s.ds_00e7 = 100;
    EXPECT_EQ(app::journal::status_facts(s), (std::vector<std::string>{"Day 300"}));
    struct Case {
        std::uint16_t timer;
        const char* line;
    };
    for (const Case c :
         {Case{1, "Rescue Tarn: 1 min left"}, Case{60, "Rescue Tarn: 1 min left"},
          Case{61, "Rescue Tarn: 2 min left"}, Case{32767, "Rescue Tarn: 547 min left"}}) {
        // Minutes are rounded up: 60 still gives 1, 61 gives 2, and 32767 / 60 = 546.1 gives 547.
        s.countdown = c.timer;
        EXPECT_EQ(app::journal::fact_rescue_timer(s), c.line) << c.timer;
    }
    s.countdown = 0;
    s.party[193] = 0x40;
    s.ds_00e7 = 7;
    EXPECT_EQ(
        app::journal::status_facts(s),
        (std::vector<std::string>{"Day 300", "Tarn was moved to Chiros", "Self destruct: 7"}));
    s.kind = ScreenKind::Space;
    // The cut removes byte 193 and the day bytes, which then read as 0. The self-destruct value is
    // still 7 but does not show in Space.
    s.party.resize(193);
    EXPECT_EQ(app::journal::status_facts(s), (std::vector<std::string>{"Day 0"}));
}

// --- notes

std::string file_of(const kit::TempDir& dir) {
    return kit::read_file(app::journal::notes_path(dir.path()));
}

void put_notes(const kit::TempDir& dir, const std::string& bytes) {
    std::filesystem::create_directories(app::journal::notes_path(dir.path()).parent_path());
    kit::write_file(app::journal::notes_path(dir.path()), bytes);
}

TEST(JournalNotes, MissingFileCountsAsLoadedAndOffDoesNothing) {
    kit::TempDir dir;
    Journal journal;
    journal.notes = {{5, "kept"}};
    ASSERT_TRUE(app::journal::load_notes(journal, dir.path(), true));
    // With true, load_notes succeeds without reading and leaves `loaded` false, so a later call
    // with false still does the work.
    EXPECT_FALSE(journal.loaded);
    ASSERT_TRUE(app::journal::load_notes(journal, dir.path(), false));
    EXPECT_TRUE(journal.loaded);
    EXPECT_EQ(journal.notes, (std::vector<Note>{{5, "kept"}}));
    ASSERT_TRUE(app::journal::add_note(journal, dir.path(), "x", true));
    EXPECT_FALSE(std::filesystem::exists(app::journal::notes_path(dir.path())));
}

TEST(JournalNotes, BlankLinesSkippedBadLineFailsTheLoad) {
    kit::TempDir dir;
    // A line may hold a note as an object or as an array in the order at, text.
    put_notes(dir, "{\"at\":1,\"text\":\"a\"}\n  \t\n\n[2,\"b\"]\n");
    Journal journal;
    ASSERT_TRUE(app::journal::load_notes(journal, dir.path(), false));
    EXPECT_EQ(journal.notes, (std::vector<Note>{{1, "a"}, {2, "b"}}));
    EXPECT_TRUE(journal.loaded);

    for (const std::string bad :
         {"not json", "{\"at\":1,\"text\":\"a\"} x", "{\"at\":-1,\"text\":\"\"}"}) {
        put_notes(dir, "{\"at\":1,\"text\":\"a\"}\n" + bad + "\n");
        Journal j;
        j.notes = {{9, "mine"}};
        const auto r = app::journal::load_notes(j, dir.path(), false);
        ASSERT_FALSE(r) << bad;
        EXPECT_NE(r.error().find("line 2: "), std::string::npos) << r.error();
        EXPECT_FALSE(j.loaded);
        EXPECT_EQ(j.notes, (std::vector<Note>{{9, "mine"}}));
    }
    put_notes(dir, "{\"at\":1,\"text\":\"a\"} x\n");
    Journal j;
    EXPECT_NE(app::journal::load_notes(j, dir.path(), false).error().find("trailing characters"),
              std::string::npos);
}

// The notes file and each of its lines are read within a bound, whatever the file holds.
TEST(JournalNotes, AnOverlongLineOrFileFailsTheLoad) {
    kit::TempDir dir;
    const std::string path = app::journal::notes_path(dir.path()).string();
    // The text alone fills the 65536 bytes, so the JSON around it takes the line over the limit.
    put_notes(dir, "{\"at\":1,\"text\":\"a\"}\n{\"at\":2,\"text\":\"" + std::string(65536, 'b') +
                       "\"}\n");
    Journal j;
    auto r = app::journal::load_notes(j, dir.path(), false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "journal: " + path + " line 2: longer than 65536 bytes");
    EXPECT_FALSE(j.loaded);
    // Blank lines are skipped, so nothing but the size, one byte over 16 MiB, can fail this load.
    put_notes(dir, std::string((16u << 20) + 1, '\n'));
    r = app::journal::load_notes(j, dir.path(), false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "journal: " + path + ": exceeds 16 MiB");
}

TEST(JournalNotes, AddSquashesCutsAndAppends) {
    kit::TempDir dir;
    put_notes(dir, "{\"at\":1,\"text\":\"old\"}\n");
    Journal journal;
    const auto blank = app::journal::add_note(journal, dir.path(), " \t\n ", false);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), "Write a note first");
    EXPECT_TRUE(journal.loaded);  // the file was read first
    EXPECT_EQ(file_of(dir), "{\"at\":1,\"text\":\"old\"}\n");

    ASSERT_TRUE(app::journal::add_note(journal, dir.path(), "  two \t words\n", false));
    // A text over 1024 characters is cut, not refused, and the call still succeeds.
    ASSERT_TRUE(app::journal::add_note(journal, dir.path(), std::string(2000, 'q'), false));
    ASSERT_EQ(journal.notes.size(), 3u);
    EXPECT_EQ(journal.notes[1].text, "two words");
    EXPECT_EQ(journal.notes[2].text, std::string(1024, 'q'));
    EXPECT_GT(journal.notes[1].at, 1'600'000'000u);

    // Reading the file into a new journal shows that memory and disk hold the same squashed and
    // cut texts.
    Journal again;
    ASSERT_TRUE(app::journal::load_notes(again, dir.path(), false));
    EXPECT_EQ(again.notes, journal.notes);
}

TEST(JournalNotes, AddCreatesTheFolder) {
    kit::TempDir dir;
    Journal journal;
    ASSERT_TRUE(app::journal::add_note(journal, dir.path() / "deep", "hello \"there\"", false));
    // The expected line comes from the stored note itself, since its time is not known beforehand.
    std::string expected;
    app::journal::note_json(journal.notes[0], expected);
    EXPECT_EQ(kit::read_file(app::journal::notes_path(dir.path() / "deep")), expected + "\n");
    EXPECT_TRUE(expected.ends_with(R"(,"text":"hello \"there\""})"));
}

TEST(JournalNotes, ShortWriteLeavesTheFileAsItWas) {
    kit::TempDir dir;
    const std::string before = "{\"at\":1,\"text\":\"a\"}\n";
    put_notes(dir, before);
    const auto path = app::journal::notes_path(dir.path());
    // This writer really puts half the bytes into the file: 11 of 23 here. Without the restore
    // that torn line would stay, and the next load would fail on it.
    const auto half = [](int fd, const void* data, std::size_t size) -> ssize_t {
        return ::write(fd, data, size / 2);
    };
    const auto r = app::journal::append_line(path, "{\"at\":2,\"text\":\"bbbb\"}\n", half);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("written"), std::string::npos) << r.error();
    EXPECT_EQ(kit::read_file(path), before);
    const auto refused = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    ASSERT_FALSE(app::journal::append_line(path, "x\n", refused));
    EXPECT_EQ(kit::read_file(path), before);
    // A complete write after the two failures shows that the next line starts right at the old
    // end.
    ASSERT_TRUE(app::journal::append_line(path, "y\n", ::write));
    EXPECT_EQ(kit::read_file(path), before + "y\n");
}

TEST(JournalNotes, AnUnopenableFileIsAnError) {
    kit::TempDir dir;
    // The notes path is a folder: not missing, and it cannot be read as lines.
    std::filesystem::create_directories(app::journal::notes_path(dir.path()));
    Journal journal;
    // add_note reads the file before it adds, so the failed load stops it and the note is not kept
    // in memory either.
    EXPECT_FALSE(app::journal::add_note(journal, dir.path(), "x", false));
    EXPECT_TRUE(journal.notes.empty());
}

// --- JSON forms

engine::Result<Journal> parse_journal(std::string_view text) {
    auto doc = engine::json::read_document(text);
    if (!doc) return engine::fail(doc.error());
    return app::journal::read_journal(engine::json::root(*doc));
}

TEST(JournalJson, RoundTrip) {
    Journal journal;
    journal.unlocked = {"J2", "J10", "J1"};
    journal.notes = {{7, "a \"b\"\n"}, {18446744073709551615u, "\u00e9"}};
    // These are limits of the field types: unsigned bytes for the first two, then a signed byte
    // and a signed 16-bit value. The note time above is the largest unsigned 64-bit number.
    journal.previous = app::journal::Observation{255, 0, -128, -32768};
    journal.loaded = true;
    std::string out = "{";
    app::journal::write_json_field(out, "story", journal);
    app::journal::write_json_field(out, "again", Journal{});
    out += "}";
    // The ids are written in the text order of the set, so J10 stands before J2.
    EXPECT_EQ(out.substr(0, 46), R"({"story":{"unlocked":["J1","J10","J2"],"notes")");
    EXPECT_NE(out.find(R"("previous":[255,0,-128,-32768],"loaded":true})"), std::string::npos);
    EXPECT_NE(out.find(R"(,"again":{"unlocked":[],"notes":[],"previous":null,"loaded":false}})"),
              std::string::npos);
    const auto doc = engine::json::read(out);
    ASSERT_TRUE(doc);
    const auto back = parse_journal(engine::json::compact((*doc)["story"]));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, journal);
    // The array form takes the fields in the order unlocked, notes, previous, loaded, and a
    // repeated id collapses in the set.
    const auto array = parse_journal(R"([["J3","J3"],[[1,"x"]],null,false])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->unlocked, Ids{"J3"});
    EXPECT_EQ(array->notes, (std::vector<Note>{{1, "x"}}));
    // `previous` is the one field that may be absent; field order is free and the unknown `x` is
    // ignored.
    const auto missing_previous =
        parse_journal(R"({"loaded":true,"notes":[],"unlocked":[],"x":1})");
    ASSERT_TRUE(missing_previous);
    EXPECT_FALSE(missing_previous->previous);
}

TEST(JournalJson, ReaderErrors) {
    struct Case {
        const char* text;
        const char* starts;
    };
    const std::vector<Case> cases = {
        {"{}", "missing field `unlocked`"},
        {R"({"unlocked":[],"loaded":true})", "missing field `notes`"},
        {R"({"unlocked":[],"notes":[]})", "missing field `loaded`"},
        {R"({"unlocked":[],"unlocked":[]})", "duplicate field `unlocked`"},
        {R"([[],[]])", "invalid length 2, expected struct Journal with 4 elements"},
        {"3", "invalid type: integer `3`, expected struct Journal"},
        {R"({"unlocked":[],"notes":[],"previous":[1,2,3],"loaded":true})", "invalid length 3"},
        {R"({"unlocked":[],"notes":[],"previous":[256,2,3,4],"loaded":true})",
         "invalid value: integer `256`, expected u8"},
        {R"({"unlocked":[],"notes":[],"previous":[1,2,-129,4],"loaded":true})",
         "invalid value: integer `-129`, expected i8"},
        {R"({"unlocked":[],"notes":[],"previous":[1,2,3,32768],"loaded":true})",
         "invalid value: integer `32768`, expected i16"},
        {R"({"unlocked":[],"notes":[{"text":"x"}],"loaded":true})", "missing field `at`"},
        {R"({"unlocked":[],"notes":[{"at":1,"at":2,"text":""}],"loaded":true})",
         "duplicate field `at`"},
        {R"({"unlocked":[],"notes":[{"at":-1,"text":""}],"loaded":true})",
         "invalid value: integer `-1`"},
        {R"({"unlocked":[],"notes":[{"at":1.5,"text":""}],"loaded":true})",
         "invalid type: floating point `1.5`"},
        {R"({"unlocked":[],"notes":[[1]],"loaded":true})",
         "invalid length 1, expected struct Note with 2 elements"},
        {R"({"unlocked":[],"notes":["n"],"loaded":true})",
         "invalid type: string \"n\", expected struct Note"},
        {R"({"unlocked":[1],"notes":[],"loaded":true})", "invalid type: integer `1`"},
        {R"({"unlocked":[],"notes":[],"loaded":1})", "invalid type: integer `1`"},
    };
    for (const Case& c : cases) {
        const auto r = parse_journal(c.text);
        ASSERT_FALSE(r) << c.text;
        // Only the start is compared, because the message goes on with the position, which the
        // next check looks for.
        EXPECT_TRUE(r.error().starts_with(c.starts)) << c.text << " -> " << r.error();
        EXPECT_NE(r.error().find(" at line 1 column "), std::string::npos) << r.error();
    }
}

}  // namespace

namespace {

// The window's page services keep the journal: notes go to it, faithful mode adds none.
TEST(JournalPageServices, NotesGoToTheKeptJournal) {
    kit::TempDir dir;
    put_notes(dir, "[3,\"from disk\"]\n");
    app::window::PageServices services;
    ASSERT_TRUE(services.load_notes(dir.path()));
    // With true the call succeeds but adds nothing, so the count below is 2: the note from disk
    // and the one typed with false.
    ASSERT_TRUE(services.add_note(dir.path(), "typed", true));
    ASSERT_TRUE(services.add_note(dir.path(), "  typed  ", false));
    ASSERT_EQ(services.journal.notes.size(), 2u);
    EXPECT_EQ(services.journal.notes[1].text, "typed");
    EXPECT_EQ(services.add_note(dir.path(), "", false).error(), "Write a note first");

    // No project folder: nothing to load, and no note written under the current folder.
    app::window::PageServices rootless;
    // An empty path loads successfully with no notes, but add_note then has to fail, as there is
    // no folder to write to.
    ASSERT_TRUE(rootless.load_notes({}));
    EXPECT_TRUE(rootless.journal.loaded);
    EXPECT_FALSE(rootless.add_note({}, "x", false));
    EXPECT_TRUE(rootless.journal.notes.empty());
    EXPECT_FALSE(std::filesystem::exists(app::journal::notes_path({})));
}

}  // namespace
