// The scenario loader on the kit's synthetic game folder: whole loads and their report, the
// refusals of the file reader, save scenarios, the scenario hooks and the command-line check.

#include "app/scenario/load.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/mcp/boot/boot_scenario.h"
#include "app/mcp/host/host_state.h"
#include "app/scenario/runner.h"
#include "engine/core/json/read.h"
#include "engine/core/json/write.h"
#include "engine/io/files.h"
#include "ks1/build_info.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/scenario_folder.h"
#include "tests/kit/scenario_play_folder.h"
#include "tests/kit/state_schema_check.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace app::scenario {
namespace {

namespace fs = std::filesystem;
using engine::json::Value;

// Ends in a newline so the helpers below can put the next table header straight after it. Its name
// is the label "Quiet start" that the load and install tests look for.
constexpr std::string_view kMeta =
    "[meta]\nformat = 1.5\nname = \"Quiet start\"\nversion = \"1\"\nauthor = \"a\"\n"
    "purpose = \"test\"\n";

// Both arguments are raw TOML. `rest` follows the cell line, so it may open new tables, as
// "[seeds]\nS = 5\n" does, and must bring its own newlines.
std::string place_scenario(std::string_view rest = "", std::string_view cell = "[3, 51]") {
    return fmt::format("{}[place]\nworld = 0\narea = 0\nlevel = 0\ncell = {}\n{}", kMeta, cell,
                       rest);
}

// The name goes between the quotes unescaped, so it must hold no quote or backslash. It is taken
// relative to the scenario file's folder, not to the game folder.
std::string save_scenario(std::string_view file) {
    return fmt::format("{}[save]\nfile = \"{}\"\n", kMeta, file);
}

// The kit's scenario game folder and a folder for scenario files.
struct Folder {
    // Has to stand before `game`: members are initialised in the order they are declared, and the
    // path of `game` is built from `dir`.
    kit::TempDir dir;
    fs::path game = dir / "game";
    Folder() { kit::write_scenario_play_folder(game); }

    fs::path write(const std::string& name, const std::string& text) const {
        const fs::path at = dir / name;
        kit::write_file(at, text);
        return at;
    }
    // The text goes through a real file, so the reader's own checks run too. The name is fixed at
    // s.toml, which is the path the report test expects at the start of the first line.
    engine::Result<PreparedScenario> load_text(const std::string& text) const {
        return load(write("s.toml", text), game);
    }
};

// Each test's own folder, removed when the test ends.
class ScenarioLoad : public testing::Test {
protected:
    Folder f;
};
using ScenarioRunnerTest = ScenarioLoad;
using ScenarioCheckCommand = ScenarioLoad;

// Gives "" for a scenario that loaded, so comparing the result with an expected message fails
// cleanly on an unexpected success, and error() is not called on a result that holds a value.
std::string error_of(const engine::Result<PreparedScenario>& r) {
    return r ? "" : r.error();
}

// Finds the first entry of that name, or null. The pointer reaches into p.readback, so it is good
// only while `p` lives and the list is unchanged.
const ReadbackEntry* entry(const PreparedScenario& p, std::string_view name) {
    for (const ReadbackEntry& e : p.readback)
        if (e.name == name) return &e;
    return nullptr;
}

TEST_F(ScenarioLoad, PlaceScenarioReportsEveryTargetOnce) {
    auto p = f.load_text(place_scenario("[seeds]\nT = 7\nS = 9\nCG = 3\n"));
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->label, "Quiet start");
    // The first stage's targets come first, then the second stage's.
    ASSERT_GE(p->readback.size(), 4u);
    EXPECT_EQ(p->readback[0].name, "party.planet");
    // Position of the named target in the report; an absent name gives the list's size rather than
    // an error.
    const auto at = [&](std::string_view name) {
        return std::ranges::find_if(p->readback, [&](const auto& e) { return e.name == name; }) -
               p->readback.begin();
    };
    // If "t.col" were absent its position would be the list's size and this would still pass, so
    // the assertion below also requires the entry to exist.
    EXPECT_LT(at("party.ship_flags"), at("t.col"));
    ASSERT_TRUE(entry(*p, "t.row") && entry(*p, "t.col") && entry(*p, "rng.T"));
    // The default cell [3, 51] comes back doubled: row 3 is reported as 6 and column 51 as 102.
    EXPECT_EQ(entry(*p, "t.row")->value, 6);
    EXPECT_EQ(entry(*p, "t.col")->value, 102);
    EXPECT_EQ(entry(*p, "rng.T")->value, 7);
    // Seed T is the one put into the generator at load time. S and CG from the same table are only
    // kept for later, as the next check shows.
    EXPECT_EQ(p->game->rng_state, 7u);
    // Seeds of other programs wait, in name order, after the written targets.
    EXPECT_EQ(p->extensions.pending_srand,
              (std::map<std::string, std::uint32_t>{{"CG", 3}, {"S", 9}}));
    // The tail of the list is fixed: the two waiting seeds, sorted as CG then S although the file
    // names S first, and then the encounter definitions as one array entry.
    const std::size_t n = p->readback.size();
    EXPECT_EQ(p->readback[n - 3].name, "pending_srand.CG");
    EXPECT_EQ(p->readback[n - 2].name, "pending_srand.S");
    EXPECT_EQ(p->readback[n - 1].name, "encounter_defs");
    EXPECT_TRUE(p->readback[n - 1].value.is_array());
    EXPECT_EQ(ks1::state::party_peek_byte(*p->game, 6), 0u);
    EXPECT_TRUE(p->game->mouse);

    const std::string text = report_text(*p);
    const std::string path = (f.dir / "s.toml").string();
    EXPECT_TRUE(text.starts_with(fmt::format("scenario {}: party.planet = 0 (read back)\n", path)))
        << text;
    // The total counts each read-back entry, the waiting seeds and the encounter definitions
    // included, so it has to equal the size of the list.
    EXPECT_TRUE(text.ends_with(fmt::format("scenario applied: {} targets, 0 mismatches\n", n)));
    EXPECT_NE(text.find(": pending_srand.S = 9 (read back)\n"), std::string::npos);
}

TEST_F(ScenarioLoad, StateRecordCarriesTheContinuation) {
    auto p = f.load_text(place_scenario());
    ASSERT_TRUE(p) << p.error();
    const Value record = capture_state(*p);
    ASSERT_TRUE(record.contains("party") && record.contains("t"));
    // The check's --state record holds to the state schema.
    EXPECT_EQ(kit::state_schema_faults({record}), "");
    const Value& s = record.at("scenario");
    // Keys are gathered into a vector and not a set, so the comparison fixes their order in the
    // record as well as their names.
    std::vector<std::string> keys;
    for (const auto& [k, v] : s.items()) keys.emplace_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"pending_srand", "npc_sheets", "encounter_defs",
                                              "pending_space", "squad"}));
    // Parts with nothing in them are still written, but not all alike: the sheets are an empty
    // object, while the squad is null.
    EXPECT_EQ(s.at("npc_sheets"), Value::object());
    EXPECT_TRUE(s.at("squad").is_null());
}

TEST_F(ScenarioLoad, LabelFallsBackToTheStem) {
    struct Case {
        std::string meta;
        std::string path;
        std::string label;
    };
    // The rows go down the order of choice: a menu text, then the name, then the file's stem. A
    // menu that is not a string is passed over, so 3 gives way to "N". Only the last extension is
    // dropped, leaving "b.c" from "b.c.toml", and ".x" and ".." are stems as they stand.
    const std::vector<Case> cases = {
        {R"({"meta": {"menu": "M", "name": "N"}})", "a/b.toml", "M"},
        {R"({"meta": {"menu": 3, "name": "N"}})", "a/b.toml", "N"},
        {R"({"meta": {}})", "a/b.c.toml", "b.c"},
        {R"({})", "a/.x", ".x"},
        {R"({})", "a/..", ".."},
        {R"({})", "", ""},
    };
    for (const Case& c : cases) {
        const auto v = engine::json::read(c.meta);
        ASSERT_TRUE(v);
        EXPECT_EQ(label(*v, c.path), c.label) << c.path;
    }
}

TEST_F(ScenarioLoad, FileRefusals) {
    const fs::path dir = f.dir.path();
    // Exactly 1048576 characters of '#', which TOML reads as one long comment. The size cases add
    // a byte or more to it, and the last check uses it as it is.
    const std::string mib(1024 * 1024, '#');
    // Opening a pipe for reading normally waits for a writer, and there is none here. The loader
    // has to see the file type without such a wait, or the test would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::string message;
    };
    // The files are written while this list is built, so they all exist before the first load. In
    // bad.toml the byte C3 opens a two-byte sequence and 28 cannot continue it; FF occurs nowhere
    // in valid UTF-8. big.toml is one byte over the limit.
    const std::vector<Case> cases = {
        {dir / "none.toml", "file: No such file or directory"},
        {dir, "file: not a regular file"},
        {dir / "fifo.toml", "file: not a regular file"},
        {f.write("big.toml", mib + "#"), "file: exceeds 1 MiB"},
        {f.write("bad.toml", "# \xC3\x28\n"), "file: stream did not contain valid UTF-8"},
        // Invalid as well as too long: the UTF-8 test comes first.
        {f.write("badbig.toml", "\xFF" + mib), "file: stream did not contain valid UTF-8"},
        // A sequence that only the read limit cuts off leaves the size message.
        {f.write("cut.toml", mib + "\xC3\xA9"), "file: exceeds 1 MiB"},
    };
    for (const Case& c : cases) {
        const auto r = load(c.path, f.game);
        EXPECT_EQ(error_of(r), fmt::format("scenario {}: {}", c.path.string(), c.message));
    }
    // Exactly 1 MiB passes the size test and reaches the TOML reader.
    const auto whole = load(f.write("whole.toml", mib), f.game);
    // The load still fails, since a file that is all comment has no tables, but the reason must no
    // longer be the size.
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().find("exceeds"), std::string::npos) << whole.error();
}

TEST_F(ScenarioLoad, MessagesStayOnOneLine) {
    // The unclosed table header makes the TOML reader itself fail. Its text must come out without
    // line breaks because a load error is printed as one line and also put into the combat log as
    // one entry.
    const auto r = f.load_text("[meta\nx = 1\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().find('\n'), std::string::npos);
    EXPECT_EQ(r.error().find('\r'), std::string::npos);
}

// A save file of the kit game made through the check mode's capture.
engine::Bytes kit_save(const Folder& f) {
    // Captures the default place scenario with the same arguments that the restore test uses for
    // its second capture, so the two can be compared.
    auto p = f.load_text(place_scenario());
    EXPECT_TRUE(p) << error_of(p);
    return ks1::save::encode(ks1::save::capture(*p->game, 0, ks1::kBuildId));
}

TEST_F(ScenarioLoad, SaveScenarioRestoresExactly) {
    const engine::Bytes bytes = kit_save(f);
    fs::create_directories(f.dir / "saves");
    ASSERT_TRUE(engine::files::write_path(f.dir / "saves/start.kssav", bytes));
    // The save is named relative to from_save.toml, which lies in f.dir, so the loader has to find
    // it at f.dir/saves/start.kssav.
    auto p = load(f.write("from_save.toml", save_scenario("saves/start.kssav")), f.game);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->label, "Quiet start");
    ASSERT_EQ(p->readback.size(), 3u);
    EXPECT_EQ(p->readback[0].name, "save.file");
    EXPECT_EQ(p->readback[0].value, (f.dir / "saves/start.kssav").string());
    EXPECT_EQ(p->readback[1].value, "Ground");
    // The third entry reports the length of the whole encoded file.
    EXPECT_EQ(p->readback[2].value, bytes.size());
    EXPECT_TRUE(p->game->mouse);
    // The round trip is complete: the restored game is captured again, and its data segment must
    // equal the one decoded from the file.
    EXPECT_EQ(ks1::save::capture(*p->game, 0, ks1::kBuildId).ds, ks1::save::decode(bytes)->ds);
}

TEST_F(ScenarioLoad, SaveScenarioRefusals) {
    const fs::path dir = f.dir.path();
    fs::create_directories(dir / "inner");
    // One byte over the limit, so the refusal must come from the size; the zero bytes are no save
    // either, but the expected message speaks only of the length.
    kit::write_file(dir / "huge.kssav", std::string(ks1::save::kMaxSaveBytes + 1, '\0'));
    kit::write_file(dir / "junk.kssav", "not a save");
    fs::create_directories(dir / "outside");
    kit::write_file(dir / "outside/real.kssav", "x");
    kit::TempDir other;
    kit::write_file(other / "far.kssav", "x");
    // The link's own name is relative, has no '..' and ends in .kssav, yet it leads to another
    // temporary folder. Its refusal shows that the place the path really leads to is tested, not
    // just its text.
    fs::create_symlink(other / "far.kssav", dir / "link.kssav");
    // A folder with a save's name serves two cases: naming it gives "not a regular file", and
    // naming a file inside it gives the plain "no such file" message.
    fs::create_directories(dir / "folder.kssav");
    kit::write_file(dir / "cut.kssav.tmp", "KS");  // the first save's write, killed
    struct Case {
        std::string file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing.kssav",
         fmt::format("save/file: {}/missing.kssav: No such file or directory (os error 2); make "
                     "it first: load 'Starport before save' and save (or run the "
                     "--scenario-check --save command)",
                     dir.string())},
        {"folder.kssav/none.kssav",
         fmt::format("save/file: {}/folder.kssav/none.kssav: No such file or directory (os error "
                     "2); make it first: load 'Starport before save' and save (or run the "
                     "--scenario-check --save command)",
                     dir.string())},
        {"cut.kssav",
         fmt::format("save/file: {0}/cut.kssav: No such file or directory (os error 2); make "
                     "it first: load 'Starport before save' and save (or run the "
                     "--scenario-check --save command); save/file: {0}/cut.kssav.tmp: left by "
                     "an interrupted write",
                     dir.string())},
        {"folder.kssav",
         fmt::format("save/file: {}/folder.kssav: not a regular file", dir.string())},
        {"huge.kssav", fmt::format("save/file: {}/huge.kssav: save: {} bytes exceeds the 16 MiB "
                                   "limit",
                                   dir.string(), ks1::save::kMaxSaveBytes + 1)},
        {"link.kssav",
         "save/file: must be a relative path inside the scenario folder (no absolute path, no "
         "'..', a .kssav)"},
    };
    for (const Case& c : cases) {
        // No s.toml is written in this test: the path only tells which folder the save is looked
        // up in. The messages also lack the "scenario <path>: " prefix that load() gives in the
        // file refusals.
        const auto r = load_save_scenario(c.file, dir / "s.toml", f.game);
        EXPECT_EQ(error_of(r), c.message) << c.file;
    }
    // A scenario named by a bare file name lies in the working folder, and so does its save.
    const fs::path was = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked. The expected message then shows the bare file name with no folder in front.
    fs::current_path(dir);
    const auto bare = load_save_scenario("missing.kssav", "s.toml", f.game);
    fs::current_path(was);
    EXPECT_EQ(error_of(bare),
              "save/file: missing.kssav: No such file or directory (os error 2); make it first: "
              "load 'Starport before save' and save (or run the --scenario-check --save command)");
    // Only the beginning is compared, because the rest is the decoder's own reason for refusing
    // the bytes.
    const auto junk = load_save_scenario("junk.kssav", dir / "s.toml", f.game);
    EXPECT_TRUE(
        error_of(junk).starts_with(fmt::format("save/file: {}/junk.kssav: save: ", dir.string())))
        << error_of(junk);
}

TEST_F(ScenarioLoad, SaveWithAPlayPartNeverReadsBack) {
    auto save = ks1::save::decode(kit_save(f));
    ASSERT_TRUE(save);
    // The changed save still decodes, so it passes the refusals of the test above. It is turned
    // down later, when the installed state is compared with the file and the two differ.
    save->squad = std::optional<ks1::squad::CombatState>{};
    ASSERT_TRUE(engine::files::write_path(f.dir / "squad.kssav", ks1::save::encode(*save)));
    const auto r = load_save_scenario("squad.kssav", f.dir / "s.toml", f.game);
    EXPECT_EQ(error_of(r), fmt::format("save/file: {}: the installed state does not read back "
                                       "as the file",
                                       (f.dir / "squad.kssav").string()));
}

// A live game in the kit folder with a fake host, a party-combat state and a runner on `cell`.
struct Live {
    std::unique_ptr<ks1::GroundGame> game;
    // Not an owner: the game holds the host. The install test compares this pointer with the
    // game's host afterwards to see that the same object went on.
    kit::FakeHost* host = nullptr;
    // Shared with the runner. A test asks for a load by setting `path` here, and the next apply()
    // picks the request up.
    main::ScenarioRequest cell = std::make_shared<main::ScenarioRequestCell>();
    std::unique_ptr<ScenarioRunner> runner;

    // The parts of the prepared scenario are shared out: its game goes to `game` and its
    // extensions to the runner. The mode is set to 7 by hand so that the install test has a value
    // to find again.
    Live(const Folder& f, const std::string& text, bool combat = true) {
        auto p = f.load_text(text);
        EXPECT_TRUE(p) << error_of(p);
        game = std::move(p->game);
        auto fake = std::make_unique<kit::FakeHost>();
        host = fake.get();
        game->host = std::move(fake);
        game->mode = 7;
        if (combat) game->combat = ks1::round::combat_state_new();
        runner = std::make_unique<ScenarioRunner>(f.game, std::move(p->extensions), cell);
    }
    // Copies the combat log into a vector that can be compared with a list; without a combat state
    // it is empty.
    std::vector<std::string> log() const {
        return game->combat ? std::vector<std::string>(game->combat->p1.log.begin(),
                                                       game->combat->p1.log.end())
                            : std::vector<std::string>{};
    }
};

TEST_F(ScenarioRunnerTest, NothingToDoChangesNothing) {
    Live live(f, place_scenario());
    // False means that no new game was installed. Taking note of the place still happens in this
    // call, and so do the later reloads of definitions.
    EXPECT_FALSE(live.runner->apply(*live.game));  // the first apply takes the place
    const auto defs = live.runner->extensions().encounter_defs;
    EXPECT_FALSE(live.runner->pending());
    EXPECT_FALSE(live.runner->apply(*live.game));
    EXPECT_EQ(live.runner->extensions().encounter_defs, defs);
    EXPECT_FALSE(live.runner->probe());
}

TEST_F(ScenarioRunnerTest, InstallReplacesTheGameAndKeepsTheHost) {
    Live live(f, place_scenario());
    live.cell->path = f.write("next.toml", place_scenario("[seeds]\nS = 5\n", "[4, 20]"));
    EXPECT_TRUE(live.runner->pending());
    testing::internal::CaptureStdout();
    // apply() takes the game by reference, so the new game is put into the object that `live.game`
    // already owns. This runner prints its report on standard output, unlike the booted game
    // further down.
    EXPECT_TRUE(live.runner->apply(*live.game));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("scenario applied: "), std::string::npos);
    // The request is used up by the load, so the next apply() does not install the same file
    // again.
    EXPECT_FALSE(live.cell->path);
    EXPECT_EQ(live.game->host.get(), live.host);  // the live host goes on
    EXPECT_EQ(live.game->mode, 7);
    ASSERT_TRUE(live.game->combat);
    // Just one line, where a failed load leaves two: the "Loading scenario ..." line is not in the
    // log after an install.
    EXPECT_EQ(live.log(), std::vector<std::string>{"Quiet start loaded"});
    // The installed scenario's seed is handed out once.
    EXPECT_EQ(live.runner->note("S"), 5u);
    EXPECT_EQ(live.runner->note("S"), std::nullopt);
    EXPECT_EQ(live.runner->note("CG"), std::nullopt);
}

TEST_F(ScenarioRunnerTest, FailedInstallKeepsTheGame) {
    Live live(f, place_scenario());
    ks1::GroundGame* const before = live.game.get();
    // A full copy, taken before the attempt, so that the comparison below catches a failed load
    // that changed even one byte.
    const ks1::Ds ds = live.game->memory.ds;
    live.cell->path = f.dir / "absent.toml";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(live.runner->apply(*live.game));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string message = fmt::format("scenario {}: file: No such file or directory",
                                            (f.dir / "absent.toml").string());
    EXPECT_EQ(err, message + "\n");
    EXPECT_EQ(live.runner->probe(), message);
    EXPECT_EQ(live.game.get(), before);
    EXPECT_EQ(live.game->memory.ds, ds);
    // The game and its log are kept, so both lines remain. The first names the scenario by its
    // file stem, "absent", as there is no file to read a name from.
    EXPECT_EQ(live.log(), (std::vector<std::string>{"Loading scenario absent...",
                                                    "Scenario load failed: " + message}));
    EXPECT_FALSE(live.runner->apply(*live.game));
    EXPECT_EQ(live.runner->probe(), message);  // until the next successful install
}

TEST_F(ScenarioRunnerTest, ChangeOfPlaceReloadsTheDefinitions) {
    Live live(f, place_scenario());
    EXPECT_FALSE(live.runner->apply(*live.game));
    // World 0, area 3 holds a story fight of the built-in table on level 0; area 0 none.
    EXPECT_TRUE(live.runner->extensions().encounter_defs.empty());
    // Byte 7 of the party record is the area. Changing it here stands in for the party moving,
    // with no load requested; apply() must notice that the place differs from the one it last saw.
    ks1::state::party_poke_byte(*live.game, 7, 3);
    EXPECT_FALSE(live.runner->apply(*live.game));
    const auto at_three = live.runner->extensions().encounter_defs;
    ASSERT_EQ(at_three.size(), 1u);
    ASSERT_TRUE(live.game->combat);
    // The definitions live in two places, the runner's extensions and the combat state, and both
    // have to follow the change, here to one entry and below back to none.
    EXPECT_EQ(live.game->combat->p1.defs.size(), 1u);
    ks1::state::party_poke_byte(*live.game, 7, 0);
    EXPECT_FALSE(live.runner->apply(*live.game));
    EXPECT_TRUE(live.runner->extensions().encounter_defs.empty());
    EXPECT_TRUE(live.game->combat->p1.defs.empty());
}

TEST_F(ScenarioRunnerTest, PendingSpaceAppliesOnce) {
    Extensions ext;
    ext.pending_space["s.thrust"] = 2;
    ks1::SpaceGame space;
    space.image = engine::Bytes(ks1::state::kSpaceImageBytes, 0);
    space.party = engine::Bytes(3974, 0);
    // The null request cell is enough here, as entering space uses only the extensions.
    ScenarioRunner runner(f.game, ext, nullptr);
    EXPECT_EQ(runner.enter_space(space), std::nullopt);
    EXPECT_EQ(ks1::state::space_peek_word(space, 0x0351), 2);
    // Cleared by hand so that the second call can be seen to leave it alone: the pending value was
    // used up by the first call, which wrote 2 to this place.
    space.image[0x0351] = 0;
    EXPECT_EQ(runner.enter_space(space), std::nullopt);
    EXPECT_EQ(space.image[0x0351], 0);

    Extensions bad;
    bad.pending_space["s.nothing"] = 1;
    ScenarioRunner failing(f.game, bad, nullptr);
    const auto error = failing.enter_space(space);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with("scenario launch: ")) << *error;
    // A value that cannot be applied is dropped as well, so the error is reported once and does
    // not come back on each later launch.
    EXPECT_EQ(failing.enter_space(space), std::nullopt);
}

TEST_F(ScenarioRunnerTest, BootedGameInstallsWithItsReportOnStandardError) {
    Live live(f, place_scenario());
    auto view = std::make_shared<mcp::SharedViewCell>();
    // Puts the hooks into the game itself, so the load below runs through the game's own
    // apply_scenario and not through a ScenarioRunner held by the test.
    mcp::boot::scenario_hooks_new(*live.game, f.game, {}, view, true);
    auto* state = dynamic_cast<mcp::boot::BootScenario*>(live.game->scenario.get());
    ASSERT_NE(state, nullptr);
    *state->pending_scenario = f.write("next.toml", place_scenario("[seeds]\nS = 5\n")).string();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ks1::state::apply_scenario(*live.game));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");  // standard output carries the session's protocol
    EXPECT_NE(err.find("scenario applied: "), std::string::npos) << err;
    EXPECT_EQ(*state->pending_scenario, "");
    ASSERT_EQ(live.game->scenario.get(), state);  // the hooks went back into the new game
    EXPECT_EQ(state->continuation.pending_srand.at("S"), 5u);
    // The view published after the install must carry the same continuation as the hooks, or a
    // reader of the view would see the old scenario's.
    EXPECT_EQ(view->take()->continuation, mcp::encode_extensions(state->continuation));

    state->continuation.pending_space["s.nothing"] = 1;
    ks1::SpaceGame space;
    space.image = engine::Bytes(ks1::state::kSpaceImageBytes, 0);
    const auto failed = state->enter_space(space);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->starts_with("scenario launch: ")) << *failed;
    // As with the runner, a failed launch empties the pending values.
    EXPECT_TRUE(state->continuation.pending_space.empty());
}

TEST_F(ScenarioCheckCommand, StateAndSaveThenTheSaveScenario) {
    // The command tests start the real program, whose path comes from the environment; without it
    // there is nothing to run.
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const fs::path scenario = f.write("check.toml", place_scenario("[seeds]\nS = 9\n"));
    // The test makes neither "out" nor "saves", so the command has to create the folders for its
    // two output files.
    const fs::path state = f.dir / "out/state.json";
    const fs::path save = f.dir / "saves/check.kssav";
    const kit::ChildRun run =
        kit::run_binary({"--gamefiles", f.game.string(), "--scenario", scenario.string(),
                         "--scenario-check", "--state", state.string(), "--save", save.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    // The same file is loaded again inside the test, and the program's output must equal that
    // report followed by the line about the save.
    auto prepared = load(scenario, f.game);
    ASSERT_TRUE(prepared);
    const std::string save_bytes = kit::read_file(save);
    EXPECT_EQ(run.out,
              report_text(*prepared) + fmt::format("scenario saved: {} ({} bytes, save format 1)\n",
                                                   save.string(), save_bytes.size()));
    const std::string state_text = kit::read_file(state);
    ASSERT_TRUE(state_text.ends_with("\n"));
    auto record = engine::json::read(state_text);
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->at("scenario").at("pending_srand"), Value::parse(R"({"S":9})"));
    // Writing the parsed record again must give the file's exact text: compact JSON with one
    // newline at the end.
    EXPECT_EQ(engine::json::compact(*record) + "\n", state_text);
    const engine::Bytes bytes(save_bytes.begin(), save_bytes.end());
    ASSERT_TRUE(ks1::save::decode(bytes));

    // This scenario lies in the same folder as the save, so the bare name check.kssav is enough to
    // find it.
    const fs::path again = f.write("saves/again.toml", save_scenario("check.kssav"));
    const kit::ChildRun second = kit::run_binary(
        {"--gamefiles", f.game.string(), "--scenario", again.string(), "--scenario-check"});
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, fmt::format("scenario {0}: save.file = \"{1}\" (read back)\n"
                                      "scenario {0}: save.mode = \"Ground\" (read back)\n"
                                      "scenario {0}: save.image_bytes = {2} (read back)\n"
                                      "scenario applied: 3 targets, 0 mismatches\n",
                                      again.string(), save.string(), save_bytes.size()));
    EXPECT_EQ(second.err, "");

    // A check killed while it wrote the save leaves its ".tmp": the save scenario still loads
    // the old save and names the leftover; the next write of that save takes the leftover's
    // place.
    const fs::path cut = f.dir / "saves/check.kssav.tmp";
    // Only the first 100 bytes, as an interrupted write would leave. The finished check.kssav
    // beside it is untouched.
    kit::write_file(cut, save_bytes.substr(0, 100));
    const kit::ChildRun after_cut = kit::run_binary(
        {"--gamefiles", f.game.string(), "--scenario", again.string(), "--scenario-check"});
    ASSERT_EQ(after_cut.code, 0) << after_cut.err;
    // The leftover must not alter the result: same exit code and same report, with the notice kept
    // apart on standard error.
    EXPECT_EQ(after_cut.out, second.out);
    EXPECT_EQ(after_cut.err,
              fmt::format("save/file: {}.tmp: left by an interrupted write\n", save.string()));
    const kit::ChildRun rewrite =
        kit::run_binary({"--gamefiles", f.game.string(), "--scenario", scenario.string(),
                         "--scenario-check", "--save", save.string()});
    ASSERT_EQ(rewrite.code, 0) << rewrite.err;
    EXPECT_FALSE(fs::exists(cut));
    // The save comes out byte for byte as in the first run, so capturing the same scenario twice
    // gives the same file.
    EXPECT_EQ(kit::read_file(save), save_bytes);

    const kit::ChildRun missing =
        kit::run_binary({"--gamefiles", f.game.string(), "--scenario",
                         (f.dir / "none.toml").string(), "--scenario-check"});
    // A scenario that cannot be loaded ends the command with code 2 and the loader's one-line
    // message.
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, fmt::format("scenario {}: file: No such file or directory\n",
                                       (f.dir / "none.toml").string()));
}

}  // namespace
}  // namespace app::scenario
