// The play-session boot over the kit's game folder, under a play-session host whose answer hook
// notes the first decision and unwinds: each road's first decision, a save's clock, an exact
// resume, the failures in their order, the file layer, the anchor check and the scenario state.

#include "app/mcp/boot/boot_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mcp/boot/boot_scenario.h"
#include "app/mcp/digest.h"
#include "app/mcp/host/host_state.h"
#include "app/mcp/host/play_host.h"
#include "engine/io/clock.h"
#include "engine/play/answerer.h"
#include "engine/play/session.h"
#include "ks1/ground/anchors.h"
#include "ks1/ground/rules/compendium_load.h"
#include "ks1/ground/rules/default_npcs.h"
#include "ks1/save/file.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/ground.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace boot = app::mcp::boot;
using engine::play::AwaitingDecision;
using engine::play::PlayError;
using engine::play::PlaySession;
using engine::play::Root;
using engine::play::RootKind;

// The start text goes in as given, so a case can tell no text from a text with a stray space. The
// caller sets `gamefiles` itself where the digest matters.
Root new_game(std::optional<std::string> start) {
    Root root;
    root.kind = RootKind::NewGame;
    root.scenario = std::move(start);
    // AnAnchorResumesAtItsDecision hands the same 0x1000 to decode_anchor for an image taken from
    // such a start, so change the two together.
    root.start_tick = 0x1000;
    return root;
}

Root image_root(RootKind kind, engine::Bytes image) {
    Root root;
    root.kind = kind;
    root.image = std::move(image);
    // Far below the clock that ASaveStartsAtItsClockWhateverTheStartTick puts into its save, so a
    // boot that counted from the start tick would fail there.
    root.start_tick = 7;
    return root;
}

// What a boot gave: its result, or the first decision at which the hook unwound.
struct Outcome {
    // Empty when the hook unwound the boot; otherwise it holds a result, whose value may itself be
    // a null pointer (the player quit).
    std::optional<boot::Booted> booted;
    std::optional<engine::play::Decision> first;
    std::optional<engine::play::ResumeAnchor> anchor;  // the session's resume point then
    // Stays 0 when the view held no snapshot at the noted decision.
    std::uint32_t snapshot_clock = 0;
    std::uint64_t sequence = 0;
};

// Each test gets its own temporary game folder and its own view. Every run() or answered() makes a
// new host on that one view, so after several boots the view shows what the later ones left in it.
class BootSession : public ::testing::Test {
protected:
    void SetUp() override { kit::write_road_folder(folder); }

    // Boots `root` under a fresh play-session host on `view`; the session starts from `start`
    // when given.
    Outcome run(const Root& root, const std::optional<engine::play::Snapshot>& start = {},
                const boot::ScenarioLoader& load = boot::load_scenario) {
        // With no labels to answer, the hook notes the very first decision and unwinds there.
        return answered(root, {}, start, load);
    }

    // As run(), answering the first decisions with the option whose label holds each of
    // `labels` in turn.
    Outcome answered(const Root& root, std::vector<std::string> labels,
                     const std::optional<engine::play::Snapshot>& start = {},
                     const boot::ScenarioLoader& load = boot::load_scenario) {
        Outcome out;
        auto host = std::make_unique<app::mcp::PlaySessionHost>(view, true);
        if (start) {
            // The session has to be started before the host is moved into boot_session below;
            // afterwards `host` is empty.
            EXPECT_TRUE(engine::play::start_session(host->session, *start));
        }
        // `next` lives inside the hook and counts the labels used so far, so it carries over from
        // one decision to the next; `out` is held by reference and filled in when the labels run
        // out.
        host->session.answer_hook = [&out, this, labels,
                                     next = std::size_t{0}](PlaySession& s) mutable {
            // With {"CHARACTERS", "Load"}, the first decision takes the option holding CHARACTERS,
            // the second the one holding Load, and the third is noted.
            if (next < labels.size() && s.pending()) {
                const engine::play::Decision& d = *s.pending();
                for (const auto& option : d.options) {
                    // A label matches as a case-sensitive part of the option's text, and the first
                    // option that holds it wins, so a label must be distinct enough for its menu.
                    if (option.label.find(labels[next]) == std::string::npos) continue;
                    ++next;
                    ASSERT_TRUE(
                        engine::answerer::choose(s, {d.id, engine::play::PickId{option.id}}));
                    // Returning without unwinding lets the boot go on with the answer just chosen.
                    return;
                }
                // ADD_FAILURE does not leave the hook: the decision that could not be answered is
                // noted below and the boot unwinds, so a wrong label ends the run instead of
                // leaving it waiting.
                ADD_FAILURE() << "no option " << labels[next] << " at " << d.id;
            }
            // Copied out of the session, because the tests read it after the boot has been
            // unwound.
            if (s.pending()) out.first = *s.pending();
            out.anchor = s.anchor;
            out.sequence = s.sequence;
            if (const auto& snap = view->take()->snapshot) out.snapshot_clock = snap->clock;
            // Throws out of boot_session, so nothing past the noted decision runs; the catch below
            // expects exactly this AwaitingDecision.
            engine::play::resume_panic(PlayError(AwaitingDecision{}));
        };
        try {
            out.booted = boot::boot_session(root, folder, base, std::move(host), view, load);
        } catch (const PlayError& e) {
            // A PlayError of another kind is reported as a failure, but the outcome still comes
            // back with `booted` empty.
            EXPECT_TRUE(std::holds_alternative<AwaitingDecision>(e.value())) << e.to_text();
        }
        return out;
    }

    // The resume point of a quick start at its first ground decision.
    engine::play::ResumeAnchor quick_anchor() {
        // EXPECT and value_or rather than ASSERT, which cannot be used in a function that returns
        // a value; on failure the caller gets a default-made anchor.
        Outcome quick = run(new_game("quickstart"));
        EXPECT_TRUE(quick.anchor);
        return quick.anchor.value_or(engine::play::ResumeAnchor{});
    }

    // Turns each way a boot can end into one text. The two bracketed texts match none of the
    // expected errors, so a test that wants an error also fails readably when the boot unwound or
    // succeeded.
    std::string error_of(const Outcome& out) {
        if (!out.booted) return "(unwound)";
        return *out.booted ? "(no error)" : out.booted->error();
    }

    // Declared before `folder` and `base`, whose initialisers use it: members are initialised in
    // the order they are declared.
    kit::TempDir dir;
    fs::path folder = dir.path() / "game";
    fs::path base = dir.path() / "exe";
    // Shared with each host, so the tests can still read it after a boot has unwound and its host
    // is gone.
    app::mcp::SharedViewRef view = std::make_shared<app::mcp::SharedViewCell>();
};

// Start texts are compared exactly: only "quickstart" or no text at all reaches the ground, and
// only "boot" the title. A capital letter or a trailing space sends the text to character
// generation.
TEST_F(BootSession, StartTextsChooseTheRoad) {
    struct Case {
        std::optional<std::string> start;
        const char* program;
    };
    const Case cases[] = {
        {std::nullopt, "t"}, {"quickstart", "t"}, {"chargen", "cg"},     {"Quickstart", "cg"},
        {"boot ", "cg"},     {"boot", "title"},   {"quickstart ", "cg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.value_or("(none)"));
        const Outcome out = run(new_game(c.start));
        ASSERT_TRUE(out.first) << error_of(out);
        EXPECT_EQ(out.first->context.program, c.program);
        // Each boot has a fresh session, so the first decision is number 1 on every road.
        EXPECT_EQ(out.first->id, "d:1");
    }
}

// Character generation ends in three ways: a saved character stops the boot with advice to load a
// game, quitting gives a successful result without a game, and the default party goes on to the
// ground.
TEST_F(BootSession, ChargenOutcomes) {
    const Outcome saved = answered(new_game("chargen"), {"SAVED"});
    EXPECT_EQ(error_of(saved),
              "Use game_load with a remaster save path (default: saves/game1.kssav beside the "
              "executable)");
    const Outcome left = answered(new_game("chargen"), {"QUIT"});
    // Two layers to check before the double dereference below: that the boot returned at all, and
    // that it returned a value and not an error.
    ASSERT_TRUE(left.booted && *left.booted) << error_of(left);
    EXPECT_EQ(**left.booted, nullptr);
    const Outcome quick = answered(new_game("chargen"), {"DEFAULT"});
    ASSERT_TRUE(quick.first) << error_of(quick);
    EXPECT_EQ(quick.first->context.program, "t");
}

TEST_F(BootSession, AGroundStartReportsScenesAndRecordsTheContinuation) {
    const Outcome out = run(new_game("quickstart"));
    ASSERT_TRUE(out.first);
    // Taking does not empty the cell: the hook already took it during the boot, and the snapshot
    // is still there.
    const auto shared = view->take();
    EXPECT_TRUE(shared->snapshot);
    EXPECT_EQ(shared->continuation, app::mcp::encode_extensions({}));
    // World initialisation went through the scenario state's apply.
    EXPECT_TRUE(shared->identity);
}

TEST_F(BootSession, ASaveStartsAtItsClockWhateverTheStartTick) {
    const engine::play::ResumeAnchor anchor = quick_anchor();
    auto save = ks1::save::decode(anchor.image.complete());
    ASSERT_TRUE(save) << save.error();
    // Accepted clocks run from 0x00ABCDE0 up to 0x00ABDDDF: the clock may move on a little before
    // the first decision, but must not start over from the root's tick of 7.
    constexpr std::uint32_t kSaved = 0x00ABCDE0;
    save->clock_counter = kSaved;
    save->clock_now = kSaved;
    const Outcome out = run(image_root(RootKind::Save, ks1::save::encode(*save)));
    ASSERT_TRUE(out.first) << error_of(out);
    EXPECT_EQ(out.first->context.program, "t");
    EXPECT_GE(out.snapshot_clock, kSaved);
    EXPECT_LT(out.snapshot_clock, kSaved + 0x1000);
}

// Boots once to get a decision and its resume point, then resumes from that point and expects the
// same decision id and the same state hash.
TEST_F(BootSession, AnAnchorResumesAtItsDecision) {
    Outcome quick = run(new_game("quickstart"));
    ASSERT_TRUE(quick.first && quick.anchor);
    const std::uint64_t at = quick.anchor->sequence;
    // Two sequence numbers are in play: the anchor's own goes into the image here, while the one
    // the session had at the decision goes into the snapshot below.
    auto stamped = ks1::anchors::decode_anchor(quick.anchor->image.complete(), at, 0x1000);
    ASSERT_TRUE(stamped) << stamped.error();

    engine::play::Snapshot start;
    start.root = image_root(RootKind::Anchor, *stamped);
    start.sequence = quick.sequence;
    start.hash = quick.first->state_hash;
    // The same root is given twice, as the road to boot and inside the snapshot that the session
    // starts from.
    const Outcome resumed = run(start.root, start);
    ASSERT_TRUE(resumed.first) << error_of(resumed);
    EXPECT_EQ(resumed.first->id, quick.first->id);
    EXPECT_EQ(resumed.first->state_hash, quick.first->state_hash);
    // An exact resume records the identity at once.
    EXPECT_TRUE(view->take()->identity);
}

TEST_F(BootSession, AnAnchorTakenInSpaceGoesToTheLaunch) {
    auto save = ks1::save::decode(quick_anchor().image.complete());
    ASSERT_TRUE(save && save->play);
    // A default-made space image has no party block that the launch accepts, so the launch's own
    // error below shows that the boot went there and did not resume on the ground.
    save->play->space = ks1::state::SpacePlayImage{};
    const Outcome out = run(image_root(RootKind::Anchor, ks1::save::encode(*save)));
    EXPECT_EQ(error_of(out), "S: invalid party block length");
}

TEST_F(BootSession, ImageRootFailures) {
    auto save = ks1::save::decode(quick_anchor().image.complete());
    ASSERT_TRUE(save && save->play);
    // JSON cut off after a key, so the save still decodes as a whole and only the continuation
    // inside it fails.
    const std::string bad_text = "{\"story\":";
    save->play->host_state.assign(bad_text.begin(), bad_text.end());
    const engine::Bytes bad_continuation = ks1::save::encode(*save);

    Root no_image = image_root(RootKind::Save, {});
    // image_root sets an image even from empty bytes; the reset makes it absent, which is a
    // different case from an image that does not decode.
    no_image.image.reset();
    EXPECT_EQ(error_of(run(no_image)), "missing save image");
    // The expected text comes from the decoder itself: the boot must pass its error on unchanged.
    EXPECT_EQ(error_of(run(image_root(RootKind::Anchor, {1, 2, 3}))),
              ks1::save::decode(engine::Bytes{1, 2, 3}).error());
    const std::string text = error_of(run(image_root(RootKind::Save, bad_continuation)));
    EXPECT_TRUE(text.starts_with("play: invalid host continuation: ")) << text;
}

TEST_F(BootSession, FileFailuresComeInTheRoadsOrder) {
    struct Case {
        const char* start;
        std::map<std::string, std::string> files;  // replaced contents; "-" removes the file
        const char* prefix;
    };
    // A row that breaks two files shows which one the road reports first: with TITLE.LY and
    // FONT.LY both empty, the error names TITLE.LY. STARTUP.EXE has two prefixes, one for a
    // missing file and one for contents that are refused. The short DEFAULT.SAV is read without
    // error and only then rejected, so no file name leads that message.
    const std::vector<Case> cases = {
        {"boot", {{"STARTUP.EXE", "-"}, {"TITLE.LY", ""}}, "STARTUP.EXE: "},
        {"boot", {{"STARTUP.EXE", "xx"}}, "STARTUP: "},
        {"boot", {{"TITLE.LY", ""}, {"FONT.LY", ""}}, "TITLE.LY: "},
        {"boot", {{"FONT.LY", ""}, {"TIT.PIC", ""}}, "FONT.LY: "},
        {"boot", {{"TIT.PIC", ""}, {"VES.PIC", ""}}, "TIT.PIC: "},
        {"boot", {{"VES.PIC", ""}, {"CG.DAT", ""}}, "VES.PIC: "},
        {"chargen", {{"CG.DAT", ""}, {"FONT.LY", ""}}, "CG: "},
        {"chargen", {{"FONT.LY", ""}, {"CG.LY", ""}}, "FONT.LY: "},
        {"chargen", {{"CG.LY", "-"}}, "CG.LY: "},
        {"quickstart", {{"DEFAULT.SAV", "-"}, {"T.DAT", "-"}}, "DEFAULT.SAV: "},
        {"quickstart", {{"T.DAT", "-"}}, "T.DAT: "},
        {"quickstart", {{"DEFAULT.SAV", "short"}}, "invalid T.DAT or party block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.prefix);
        // The folder is rebuilt for each row, or the files broken by the row before would decide
        // the error.
        fs::remove_all(folder);
        kit::write_road_folder(folder);
        for (const auto& [name, bytes] : c.files) {
            if (bytes == "-") {
                fs::remove(folder / name);
            } else {
                // The temporary stream closes at the end of the statement, so the bytes are on
                // disk before the boot reads them; an empty text leaves a file of length zero.
                std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
            }
        }
        const std::string text = error_of(run(new_game(c.start)));
        EXPECT_TRUE(text.starts_with(c.prefix)) << text;
    }
}

TEST_F(BootSession, ScenarioRoadHandsTheRestOfTheTextToTheLoader) {
    std::vector<fs::path> asked;
    // Notes each path it is asked for and always refuses, so the test needs no scenario file and
    // the boot ends with a known error.
    const boot::ScenarioLoader refuse = [&asked](const fs::path& path, const fs::path&) {
        asked.push_back(path);
        return engine::Result<app::scenario::PreparedScenario>(
            std::unexpected(std::string("file: exceeds 1 MiB")));
    };
    EXPECT_EQ(error_of(run(new_game("scenario:"), {}, refuse)), "file: exceeds 1 MiB");
    EXPECT_EQ(error_of(run(new_game("scenario:a b.toml"), {}, refuse)), "file: exceeds 1 MiB");
    // One request per boot, in order: an empty rest still reaches the loader, and a space inside
    // the name is kept.
    EXPECT_EQ(asked, (std::vector<fs::path>{"", "a b.toml"}));
}

TEST_F(BootSession, TheFolderIsNeverChangedAndTheRosterIsHidden) {
    std::ofstream(folder / "UCHARS.DAT", std::ios::binary) << "roster";
    std::map<std::string, std::string> before;
    // Maps each name to its bytes, so a file that was added, removed or altered makes the two maps
    // differ.
    const auto contents = [&] {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            out[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return out;
    };
    // Taken after the roster is written, so UCHARS.DAT itself is among the files that must stay as
    // they are.
    before = contents();
    // How these boots end does not matter here, only what they leave in the folder.
    for (const char* start : {"quickstart", "chargen", "boot"}) run(new_game(start));
    // Character generation writes UCHARS.DAT before its first noted decision (a new disk from
    // the file menu, then the pool menu's save) and loads it back: the pool menu again, where
    // the hidden roster alone gives the file menu once more. The writes stay in the boot's file
    // layer.
    const auto labels_of = [](const Outcome& out) {
        std::vector<std::string> labels;
        if (out.first)
            for (const auto& option : out.first->options) labels.push_back(option.label);
        return labels;
    };
    const std::vector<std::string> pool = {"New", "Save", "Cancel"};
    // Makes a disk, saves it, leaves the pool menu and loads the roster again, all within one boot
    // and so over one file layer.
    const Outcome reread = answered(
        new_game("chargen"), {"CHARACTERS", "Make disk", "Save", "Cancel", "CHARACTERS", "Load"});
    EXPECT_EQ(labels_of(reread), pool) << error_of(reread);
    // A new boot does not see the roster written by the one before: Load finds none, and the file
    // menu comes back with its offer to make a disk.
    const Outcome hidden = answered(new_game("chargen"), {"CHARACTERS", "Load"});
    ASSERT_TRUE(hidden.first) << error_of(hidden);
    EXPECT_NE(labels_of(hidden), pool);
    EXPECT_EQ(labels_of(hidden).at(1), "Make disk");

    auto files = boot::game_file_overlay(folder);
    EXPECT_FALSE(files->read("UCHARS.DAT"));
    // The roster is hidden whatever the case of the name asked for.
    EXPECT_FALSE(files->read("uchars.dat"));
    EXPECT_TRUE(files->read("DEFAULT.SAV"));
    ASSERT_TRUE(files->write("NEW.SAV", engine::Bytes{1, 2}));
    ASSERT_TRUE(files->write("DEFAULT.SAV", engine::Bytes{3}));
    // A written file covers the one on disk for later reads through the same layer, while the last
    // check finds the disk copy unchanged.
    EXPECT_EQ(files->read("DEFAULT.SAV"), engine::Bytes{3});
    EXPECT_EQ(contents(), before);
}

TEST_F(BootSession, ReadGameFileNamesTheFile) {
    EXPECT_TRUE(boot::read_game_file(folder, "T.DAT"));
    const auto missing = boot::read_game_file(folder, "NOPE.DAT");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("NOPE.DAT: ")) << missing.error();
    { std::ofstream big(folder / "BIG.DAT", std::ios::binary); }
    // Resizing makes a file of the exact length without writing its contents. The budget is
    // inclusive: one byte over is refused, and the budget itself is accepted below.
    fs::resize_file(folder / "BIG.DAT", boot::kBootFileBudget + 1);
    EXPECT_EQ(boot::read_game_file(folder, "BIG.DAT").error(),
              "BIG.DAT: file byte budget exceeded");
    fs::resize_file(folder / "BIG.DAT", boot::kBootFileBudget);
    EXPECT_TRUE(boot::read_game_file(folder, "BIG.DAT"));
}

TEST_F(BootSession, CheckAnchor) {
    const std::string digest = app::mcp::gamefiles_digest(folder).value();
    const engine::Bytes image = quick_anchor().image.complete();
    int loads = 0;
    // Counts its calls and refuses with the path in the text, so a case that should not load a
    // scenario fails on both the error and the count.
    const boot::ScenarioLoader refuse = [&loads](const fs::path& path, const fs::path&) {
        ++loads;
        return engine::Result<app::scenario::PreparedScenario>(
            std::unexpected("scenario " + path.string() + ": refused"));
    };
    struct Case {
        const char* name;
        Root root;
        std::string expected;  // empty: accepted
        int loads;
    };
    Root other = new_game("quickstart");
    // A digest other than the folder's: the check stops there, before any image or scenario is
    // looked at.
    other.gamefiles = "s:0000000000000000";
    Root plain = new_game("chargen");
    plain.gamefiles = digest;
    Root bad_image = image_root(RootKind::Save, {9, 9});
    bad_image.gamefiles = digest;
    Root good_image = image_root(RootKind::Anchor, image);
    good_image.gamefiles = digest;
    // Copied after the digest was set, so only the scenario text sets this root apart from the
    // accepted anchor.
    Root image_scenario = good_image;
    image_scenario.scenario = "scenario:x.toml";
    Root scenario_root = new_game("scenario:x.toml");
    scenario_root.gamefiles = digest;
    // Without the colon the text names no scenario, so the loader is not asked.
    Root short_text = new_game("scenario");
    short_text.gamefiles = digest;
    const std::vector<Case> cases = {
        {"other files", other, "snapshot gamefiles digest differs from these assets", 0},
        {"a new game", plain, "", 0},
        {"an image that does not decode", bad_image, ks1::save::decode(engine::Bytes{9, 9}).error(),
         0},
        {"an anchor", good_image, "", 0},
        {"a save's scenario text is not loaded", image_scenario, "", 0},
        {"a scenario start", scenario_root, "scenario x.toml: refused", 1},
        {"not a scenario text", short_text, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loader counts into this one variable, so it starts again from zero for each case.
        loads = 0;
        const auto checked = boot::check_anchor(c.root, folder, refuse);
        EXPECT_EQ(checked ? std::string() : checked.error(), c.expected);
        EXPECT_EQ(loads, c.loads);
    }
    // Left until after the cases, which need the whole folder for their digest. The root accepted
    // above as a new game now fails, because the digest cannot be worked out without T.DAT.
    fs::remove(folder / "T.DAT");
    const auto missing = boot::check_anchor(plain, folder, refuse);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("gamefiles T.DAT: ")) << missing.error();
}

// The scenario state on a bare ground game.
class BootScenarioState : public ::testing::Test {
protected:
    // Builds a game whose identity is {3, 4, 9}: the first two numbers lie 6 bytes into the party
    // block and the third at 0xE8 of the data segment.
    void SetUp() override {
        game = ks1::state::new_game(kit::DsImage().image(), kit::PartyBlockBuilder().block(),
                                    nullptr, std::make_unique<engine::VirtualClock>(0),
                                    std::make_unique<kit::FakeFiles>());
        const engine::Bytes place{3, 4};
        // The party pointer is stored as offset then segment, low byte first: the bytes 0x34, 0x12
        // stand for 0x1234.
        const std::uint16_t offset = static_cast<std::uint16_t>(
            game.memory.ds[ks1::kPartyPointer] | game.memory.ds[ks1::kPartyPointer + 1] << 8);
        const std::uint16_t segment = static_cast<std::uint16_t>(
            game.memory.ds[ks1::kPartyPointer + 2] | game.memory.ds[ks1::kPartyPointer + 3] << 8);
        game.memory.store(segment, static_cast<std::uint16_t>(offset + 6), place);
        game.memory.ds[0xE8] = 9;
    }

    ks1::GroundGame game;
    app::mcp::SharedViewRef view = std::make_shared<app::mcp::SharedViewCell>();
};

TEST_F(BootScenarioState, NoteAndApplyKeepTheViewCurrent) {
    app::scenario::Extensions continuation;
    continuation.pending_srand = {{"S", 5}, {"T", 6}};
    // The last argument says whether this is an exact resume; with false the identity stays unset
    // until apply runs.
    boot::scenario_hooks_new(game, "/games", continuation, view, false);
    EXPECT_EQ(view->take()->continuation, app::mcp::encode_extensions(continuation));
    EXPECT_FALSE(view->take()->identity);

    // A noted value is handed out once: the first call gives 5 and takes "S" off the pending list,
    // the second finds nothing. The view's continuation is rewritten to match, so "S" would not be
    // pending again after a resume.
    EXPECT_EQ(game.scenario->note("S"), 5u);
    EXPECT_EQ(game.scenario->note("S"), std::nullopt);
    continuation.pending_srand.erase("S");
    EXPECT_EQ(view->take()->continuation, app::mcp::encode_extensions(continuation));

    // The result is false, yet the call has its effect: the identity is read from the game and put
    // into the view.
    EXPECT_FALSE(game.scenario->apply(game));
    EXPECT_EQ(view->take()->identity, (app::mcp::Identity{3, 4, 9}));
    EXPECT_FALSE(game.scenario->pending());
    EXPECT_EQ(game.scenario->probe(), std::nullopt);
}

TEST_F(BootScenarioState, AnExactResumeRecordsTheIdentityAndThePendingCellIsShared) {
    auto cell = std::make_shared<std::string>("waiting.toml");
    // Has to be in the view before the hooks are made, because the state picks the cell up from
    // there.
    view->take()->pending_scenario = cell;
    boot::scenario_hooks_new(game, "/games", {}, view, true);
    EXPECT_EQ(view->take()->identity, (app::mcp::Identity{3, 4, 9}));
    const auto* state = dynamic_cast<const boot::BootScenario*>(game.scenario.get());
    ASSERT_NE(state, nullptr);
    // Compares the pointers, not the text: the state must hold the same cell as the view, so that
    // a change through one is seen through the other.
    EXPECT_EQ(state->pending_scenario, cell);
    EXPECT_EQ(state->identity, (app::mcp::Identity{3, 4, 9}));
}

TEST_F(BootScenarioState, IdentityOutsideTheImageReadsAsZero) {
    // A far pointer into a segment the image does not hold.
    game.memory.ds[ks1::kPartyPointer + 2] = 0x34;
    // The segment is now 0x1234. The two numbers behind the pointer read as 0, while the 9 comes
    // straight from the data segment and is unaffected.
    game.memory.ds[ks1::kPartyPointer + 3] = 0x12;
    EXPECT_EQ(boot::game_identity(game), (app::mcp::Identity{0, 0, 9}));
}

TEST(BuiltinPartyCombat, ReadsTheBuiltInRules) {
    auto combat = boot::builtin_party_combat();
    ASSERT_TRUE(combat) << combat.error();
    // Compares the rules by value with a fresh load of the built-in text, so the test needs no
    // copy of them.
    EXPECT_EQ(*combat->compendium,
              ks1::compendium::load(ks1::compendium::DEFAULT_NPCS_TOML).value());
}

}  // namespace
