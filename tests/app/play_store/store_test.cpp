/*
 * Exercises the snapshot store through real files: snapshots are saved into temporary folders, the
 * folders are listed, the stored bytes are compared or edited, and the snapshots are loaded again.
 * A snapshot is a JSON document plus, for save and anchor roots, an image file beside it. The
 * image is written first, so the document's presence is what makes an id taken. Most refusals are
 * checked twice over, by the exact error text and by what is left on disk. The last two tests
 * chain snapshots: each save returns a link that the next save takes as its parent, and loading
 * follows the parents back.
 */
#include "app/play_store/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/play_store/delta.h"
#include "app/play_store/document.h"
#include "engine/core/json/read.h"
#include "engine/core/json/write.h"
#include "ks1/build_info.h"
#include "ks1/ground/anchors.h"
#include "ks1/save/file.h"
#include "tests/kit/saves.h"
#include "tests/kit/snapshots.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace ps = app::play_store;
namespace play = engine::play;
using engine::Bytes;

// 16 << 20 is 16,777,216 bytes. The limit is spelled out here rather than taken from the store, so
// changing it there makes the size test fail.
constexpr std::size_t kLimit = 16u << 20;

// Turns a new-game snapshot with three journal entries into one rooted in a save. The default
// image is plain text, so a store that tried to decode save images would fail on it.
play::Snapshot save_root(const std::string& id,
                         Bytes image = {'n', 'o', 't', ' ', 's', 'a', 'v', 'e'}) {
    play::Snapshot s = kit::new_game_snapshot(id, 3);
    s.root.kind = play::RootKind::Save;
    s.root.image = std::move(image);
    return s;
}

// Directory iteration has no fixed order, so the names are sorted by byte value, capitals before
// small letters. Subfolders are included, which lets a test see an obstacle it put there itself.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

Bytes file_bytes(const fs::path& path) {
    const std::string text = kit::read_file(path);
    return Bytes(text.begin(), text.end());
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    kit::write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Rewrites a stored document through its JSON value.
void edit_document(const fs::path& folder, const std::string& id,
                   const std::function<void(engine::json::Value&)>& edit) {
    auto value = engine::json::read(kit::read_file(folder / (id + ".json")));
    // A failed ASSERT leaves this helper only; the calling test goes on with the document
    // unedited. The macro also needs a function that returns void, which is why nothing is
    // returned here.
    ASSERT_TRUE(value.has_value()) << value.error();
    edit(*value);
    kit::write_file(folder / (id + ".json"), engine::json::pretty(*value));
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A load that
// wrongly succeeds gives an empty string, so the caller's comparison fails as well. Without a
// build argument the load skips the build check.
std::string load_error(const fs::path& folder, const std::string& id,
                       std::optional<std::string_view> build = std::nullopt) {
    auto loaded = ps::load_snapshot(folder, id, build);
    EXPECT_FALSE(loaded.has_value()) << id;
    return loaded ? std::string() : loaded.error();
}

TEST(PlayStore, SavesAndLoadsEachRootKind) {
    kit::TempDir dir;
    // The save has to create these nested folders itself.
    const fs::path folder = dir / "made" / "with" / "parents";
    const play::Snapshot fresh = kit::new_game_snapshot("fresh", 0);
    const play::Snapshot saved = save_root("saved");
    const play::Snapshot anchor = kit::anchor_snapshot("anchor", 41, 3, 1234);
    for (const play::Snapshot* s : {&fresh, &saved, &anchor}) {
        // Saving an anchor stamps its image, but the stamp must go to the file alone. The copy
        // shows that the caller's snapshot is left as it was.
        const play::Snapshot before = *s;
        ASSERT_TRUE(ps::save_snapshot(folder, *s).has_value()) << s->id;
        EXPECT_EQ(*s, before);
    }
    // Three snapshots make five files: a new game has no image, so "fresh" is a document alone.
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{"anchor.json", "anchor.kssav", "fresh.json", "saved.json",
                                        "saved.kssav"}));
    const auto text = ps::render_document(ps::document_from_snapshot(saved));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(file_bytes(folder / "saved.json"), *text);

    // Images of new-game and save roots come back as written, undecoded.
    for (const play::Snapshot* s : {&fresh, &saved}) {
        auto loaded = ps::load_snapshot(folder, s->id, ks1::kBuildId);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_EQ(*loaded, *s);
    }

    // The anchor's image is stamped with its decision number and start tick.
    auto loaded = ps::load_snapshot(folder, "anchor", ks1::kBuildId);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // 41 is the anchor's decision and 1234 its start tick. Running the raw image through the
    // anchor decoder with the same two numbers gives the bytes that the store should have written.
    auto stamped = ks1::anchors::decode_anchor(*anchor.root.image, 41, 1234);
    ASSERT_TRUE(stamped.has_value());
    EXPECT_EQ(loaded->root.image, *stamped);
    EXPECT_EQ(file_bytes(folder / "anchor.kssav"), *stamped);
    // Apart from the stamped image, the loaded anchor must equal the one that was saved.
    play::Snapshot expected = anchor;
    expected.root.image = *stamped;
    EXPECT_EQ(*loaded, expected);
    auto state = ks1::save::decode(*loaded->root.image);
    ASSERT_TRUE(state.has_value() && state->play);
    EXPECT_EQ(state->play->decision, 41u);
    EXPECT_EQ(state->play->start_tick, 1234u);

    // An anchor with an empty journal takes its decision number from the sequence.
    const play::Snapshot empty = kit::anchor_snapshot("anchor-empty", 7, 0, 9);
    ASSERT_TRUE(ps::save_snapshot(folder, empty).has_value());
    ASSERT_TRUE(ps::load_snapshot(folder, "anchor-empty", std::nullopt).has_value());
    state = ks1::save::decode(file_bytes(folder / "anchor-empty.kssav"));
    ASSERT_TRUE(state.has_value() && state->play);
    EXPECT_EQ(state->play->decision, 7u);
}

TEST(PlayStore, IdRule) {
    kit::TempDir dir;
    const fs::path folder = dir / "snaps";
    // 95 letters and one digit make 96 characters, the longest id accepted. The list below starts
    // with 97.
    const std::string longest = std::string(95, 'Z') + "9";
    ASSERT_TRUE(ps::save_snapshot(folder, kit::new_game_snapshot(longest, 1)).has_value());
    EXPECT_TRUE(ps::load_snapshot(folder, longest, std::nullopt).has_value());
    // Takes both ends of the small letters, capitals and digits, with the two punctuation marks an
    // id may hold.
    EXPECT_TRUE(ps::valid_id("az_AZ-09"));

    for (const std::string& id :
         {std::string(97, 'a'), std::string(), std::string("a.b"), std::string("a b"),
          std::string("caf\xC3\xA9"), std::string("a/b"), std::string(".."), std::string("a\n")}) {
        SCOPED_TRACE(id);
        kit::TempDir other;
        // This folder does not exist, so finding it still absent shows that the id is checked
        // before any folder is made.
        const fs::path untouched = other / "never";
        const auto saved = ps::save_snapshot(untouched, kit::new_game_snapshot(id, 1));
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), ps::kBadId);
        EXPECT_FALSE(fs::exists(untouched));
        // The answer is the bad id and not a missing file, so loading checks the id before it
        // looks for the document.
        EXPECT_EQ(load_error(folder, id), ps::kBadId);
    }
}

TEST(PlayStore, SixteenMebibytesAndOneMore) {
    kit::TempDir dir;
    kit::write_file(dir / "exact", std::string(kLimit, 'x'));
    kit::write_file(dir / "over", std::string(kLimit + 1, 'x'));
    auto exact = ps::read_snapshot_file(dir / "exact");
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->size(), kLimit);
    auto over = ps::read_snapshot_file(dir / "over");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), ps::kTooLarge);
    EXPECT_TRUE(ps::check_write_size(kLimit).has_value());
    EXPECT_EQ(ps::check_write_size(kLimit + 1).error(), ps::kTooLarge);
    auto missing = ps::read_snapshot_file(dir / "absent");
    ASSERT_FALSE(missing.has_value());
    // The store's prefix is followed by the system's own text for the error, here the POSIX
    // wording for a missing file.
    EXPECT_EQ(missing.error(), "play snapshot: No such file or directory");

    // An image of the limit is saved and loaded; one byte more is refused before any write.
    const fs::path folder = dir / "snaps";
    ASSERT_TRUE(ps::save_snapshot(folder, save_root("big", Bytes(kLimit, 1))).has_value());
    auto big = ps::load_snapshot(folder, "big", std::nullopt);
    ASSERT_TRUE(big.has_value()) << big.error();
    EXPECT_EQ(big->root.image->size(), kLimit);
    auto saved = ps::save_snapshot(folder, save_root("bigger", Bytes(kLimit + 1, 1)));
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), ps::kTooLarge);
    // Saving would refuse this image, so it is written straight to disk to reach the check made on
    // loading.
    write_bytes(folder / "big.kssav", Bytes(kLimit + 1, 1));
    EXPECT_EQ(load_error(folder, "big"), ps::kTooLarge);

    // A document is held to the limit too: padded to it with white space it loads, one more
    // byte is refused; a journal whose text outgrows it is not saved.
    std::string text = kit::read_file(folder / "big.json");
    // The image is cut to eight bytes so that the size of the document alone decides the next two
    // loads.
    write_bytes(folder / "big.kssav", Bytes(8, 1));
    // White space after the value is valid JSON, so the padding changes the size and nothing else.
    // The newline added below makes it 16,777,217 bytes.
    text.append(kLimit - text.size(), ' ');
    kit::write_file(folder / "big.json", text);
    EXPECT_TRUE(ps::load_snapshot(folder, "big", std::nullopt).has_value());
    kit::write_file(folder / "big.json", text + "\n");
    EXPECT_EQ(load_error(folder, "big"), ps::kTooLarge);
    play::Snapshot wordy = kit::new_game_snapshot("wordy", 3);
    // This one text fills the limit by itself, so the JSON around it pushes the document over.
    // std::get throws if the third entry is not a text pick, so the test depends on the kit giving
    // one there.
    std::get<play::PickText>(wordy.journal.entries[2].pick).text = std::string(kLimit, 'w');
    saved = ps::save_snapshot(folder, wordy);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), ps::kTooLarge);
    // Neither "bigger" nor "wordy" left a file, not even a temporary one.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"big.json", "big.kssav"}));
}

TEST(PlayStore, MetadataLimits) {
    struct Case {
        std::function<void(play::Snapshot&)> edit;
        std::string error;  // empty: accepted
    };
    // The limit counts bytes, not letters. The 2,048 accented letters take 4,096 bytes and pass,
    // while one more "x" makes 4,097 bytes and is refused, though that is just 2,049 letters.
    const std::string full(4096, 'm');
    std::string accents;
    for (std::size_t i = 0; i < 2048; ++i) accents += "\xC3\xA9";  // 2,048 letters, 4,096 bytes
    const std::vector<Case> cases = {
        {[&](play::Snapshot& s) { s.name = full; }, ""},
        {[&](play::Snapshot& s) { s.name = accents; }, ""},
        {[&](play::Snapshot& s) { s.name = accents + "x"; },
         "play: name exceeds 4096 metadata bytes"},
        {[&](play::Snapshot& s) { s.name = full + "x"; }, "play: name exceeds 4096 metadata bytes"},
        {[&](play::Snapshot& s) { s.created = full + "x"; },
         "play: created exceeds 4096 metadata bytes"},
        {[&](play::Snapshot& s) { s.build = full + "x"; },
         "play: build exceeds 4096 metadata bytes"},
        {[&](play::Snapshot& s) { s.root.gamefiles = full + "x"; },
         "play: gamefiles exceeds 4096 metadata bytes"},
        {[&](play::Snapshot& s) { s.root.scenario = full + "x"; },
         "play: scenario exceeds 4096 metadata bytes"},
        {[&](play::Snapshot& s) {
             // With two fields too long the error names the first one checked, so this case fixes
             // that name is checked before scenario.
             s.root.scenario = full + "x";
             s.name = full + "x";
         },
         "play: name exceeds 4096 metadata bytes"},
    };
    kit::TempDir dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Each case gets its own id, m0, m1 and so on, so an accepted save cannot make a later one
        // fail as a duplicate.
        play::Snapshot s = kit::new_game_snapshot("m" + std::to_string(i), 2);
        cases[i].edit(s);
        const auto checked = ps::check_metadata(s);
        const auto saved = ps::save_snapshot(dir.path(), s);
        if (cases[i].error.empty()) {
            EXPECT_TRUE(checked.has_value());
            EXPECT_TRUE(saved.has_value()) << saved.error();
        } else {
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(checked.error(), cases[i].error);
            EXPECT_EQ(saved.error(), cases[i].error);
            EXPECT_FALSE(fs::exists(dir / (s.id + ".json")));
        }
    }
    // A stored document is checked again on load.
    edit_document(dir.path(), "m0", [&](engine::json::Value& v) { v["created"] = full + "!"; });
    // m0 was accepted above with a name of exactly 4,096 bytes, so the edited field is the one
    // thing wrong with it.
    EXPECT_EQ(load_error(dir.path(), "m0"), "play: created exceeds 4096 metadata bytes");
}

TEST(PlayStore, ASavedIdIsNeverOverwrittenButAnOrphanImageIs) {
    kit::TempDir dir;
    ASSERT_TRUE(ps::save_snapshot(dir.path(), save_root("kept", Bytes{1, 1})).has_value());
    const Bytes document = file_bytes(dir / "kept.json");
    // The second image has different bytes, so an overwrite would show in the comparison below
    // even if the error were right.
    auto again = ps::save_snapshot(dir.path(), save_root("kept", Bytes{2, 2}));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), ps::kIdExists);
    EXPECT_EQ(file_bytes(dir / "kept.json"), document);
    EXPECT_EQ(file_bytes(dir / "kept.kssav"), (Bytes{1, 1}));

    // Anything under the document's name blocks the id, and nothing else is written.
    fs::create_directory(dir / "dir.json");
    again = ps::save_snapshot(dir.path(), save_root("dir"));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), ps::kIdExists);
    // The missing image shows that the document's name is checked before the image is written.
    EXPECT_FALSE(fs::exists(dir / "dir.kssav"));

    // An image with no document is what a save stopped between its two writes leaves behind. The
    // id still counts as free, and the stale three bytes give way to the new one.
    write_bytes(dir / "orphan.kssav", Bytes{9, 9, 9});
    ASSERT_TRUE(ps::save_snapshot(dir.path(), save_root("orphan", Bytes{3})).has_value());
    EXPECT_EQ(file_bytes(dir / "orphan.kssav"), (Bytes{3}));
    EXPECT_TRUE(ps::load_snapshot(dir.path(), "orphan", std::nullopt).has_value());
}

TEST(PlayStore, AFailedWriteLeavesNothing) {
    // A folder in the way of a temporary file's name makes its write fail.
    for (const std::string& blocked : {std::string("x.json.tmp"), std::string("x.kssav.tmp")}) {
        SCOPED_TRACE(blocked);
        kit::TempDir dir;
        fs::create_directory(dir / blocked);
        // The two rounds fail at different points. With x.kssav.tmp blocked, the image itself
        // cannot be written; with x.json.tmp blocked, the image is already in place and has to be
        // removed again.
        const auto saved = ps::save_snapshot(dir.path(), save_root("x", Bytes{5}));
        ASSERT_FALSE(saved.has_value());
        EXPECT_TRUE(saved.error().starts_with("play snapshot: ")) << saved.error();
        // The image goes first and is taken back when the document's write fails.
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{blocked}));
        // Once the obstacle is gone the same id must save, so a failed attempt may not leave the
        // id taken. The exact listing also shows that no temporary file outlives a good save.
        fs::remove(dir / blocked);
        ASSERT_TRUE(ps::save_snapshot(dir.path(), save_root("x", Bytes{6})).has_value());
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"x.json", "x.kssav"}));
    }
}

TEST(PlayStore, LoadChecksFormatIdBuildKindAndImageName) {
    kit::TempDir dir;
    const fs::path folder = dir.path();
    // Gives the other.kssav case below a file that really exists, so that case is refused for the
    // name it uses and not because the image is missing.
    ASSERT_TRUE(ps::save_snapshot(folder, save_root("other")).has_value());
    struct Case {
        std::function<void(engine::json::Value&)> edit;
        std::string error;
    };
    // The edits are made one at a time to a document that is otherwise valid. The position in the
    // last error depends on the pretty printer's layout: two spaces of indent, the quoted key, a
    // colon and a space fill ten columns, so the 1 stands at column 11. Moving name within the
    // document or changing the indent changes that text.
    const std::vector<Case> cases = {
        {[](auto& v) { v["id"] = "renamed"; }, std::string(ps::kMisnamed)},
        {[](auto& v) { v["format"] = 2; }, std::string(ps::kMisnamed)},
        {[](auto& v) { v["root"]["kind"] = "Anchor"; }, "play: unknown root kind"},
        {[](auto& v) { v["root"]["kind"] = "new"; }, "play: unknown root kind"},
        {[](auto& v) { v["root"]["image"] = "other.kssav"; }, std::string(ps::kNotAdjacent)},
        {[](auto& v) { v["root"]["image"] = "sub/s.kssav"; }, std::string(ps::kNotAdjacent)},
        {[](auto& v) { v["root"]["image"] = nullptr; }, "play: root image missing"},
        {[](auto& v) { v["sequence"] = 5; }, "play: journal does not reach snapshot decision"},
        {[](auto& v) { v["hash"] = "s:0"; }, "play: incomplete or inconsistent hash chain at d:3"},
        {[](auto& v) { v["name"] = 1; },
         "play snapshot: invalid type: integer `1`, expected a string at line 4 column 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_TRUE(ps::save_snapshot(folder, save_root("s")).has_value());
        edit_document(folder, "s", c.edit);
        EXPECT_EQ(load_error(folder, "s"), c.error);
        // Removing the document frees the id for the next round. The image stays behind and is
        // overwritten as an orphan.
        fs::remove(folder / "s.json");
    }

    // The image file named correctly but missing.
    ASSERT_TRUE(ps::save_snapshot(folder, save_root("s")).has_value());
    fs::remove(folder / "s.kssav");
    EXPECT_EQ(load_error(folder, "s"), "play snapshot: No such file or directory");
}

TEST(PlayStore, BuildCheck) {
    const std::string mismatch =
        "snapshot build 'x' differs from executable build 'dc04ab2827cc' (source archive is not a "
        "verifiable build)";
    EXPECT_TRUE(ps::check_build("dc04ab2827cc", "dc04ab2827cc").has_value());
    EXPECT_EQ(ps::check_build("x", "dc04ab2827cc").error(), mismatch);
    // Equal ids are not enough: "source archive" is refused even against itself, because it does
    // not identify a build.
    EXPECT_EQ(ps::check_build("source archive", "source archive").error(),
              "snapshot build 'source archive' differs from executable build 'source archive' "
              "(source archive is not a verifiable build)");
    EXPECT_FALSE(ps::check_build("dc04ab2827cc", "source archive").has_value());

    // Another build's snapshot loads without a build id, not with this executable's.
    kit::TempDir dir;
    play::Snapshot s = kit::new_game_snapshot("elsewhere", 2);
    s.build = "x";
    ASSERT_TRUE(ps::save_snapshot(dir.path(), s).has_value());
    EXPECT_TRUE(ps::load_snapshot(dir.path(), "elsewhere", std::nullopt).has_value());
    // Holds only while ks1::kBuildId is the id spelled out in mismatch, so that text has to change
    // together with the build id.
    EXPECT_EQ(load_error(dir.path(), "elsewhere", ks1::kBuildId), mismatch);
}

TEST(PlayStore, AnchorImagesMustMatchTheirSnapshot) {
    kit::TempDir dir;
    const fs::path folder = dir.path();
    const play::Snapshot anchor = kit::anchor_snapshot("a", 41, 3, 1234);
    const Bytes& raw = *anchor.root.image;

    // Decision and start tick agree with the snapshot, which leaves the missing squad as the only
    // reason for a refusal.
    ks1::SaveState no_squad = kit::full_save();
    no_squad.squad.reset();
    no_squad.play->decision = 41;
    no_squad.play->start_tick = 1234;
    const Bytes junk = {'j', 'u', 'n', 'k'};
    // The expected text is taken from the save decoder itself, so the test asks that its error
    // pass through a load unchanged, whatever the wording.
    const auto junk_error = ks1::save::decode(junk);
    ASSERT_FALSE(junk_error.has_value());
    struct Case {
        Bytes image;
        std::string error;
    };
    // The first two images are valid anchors that are off by one, in the decision (42 for 41) and
    // in the start tick (1235 for 1234). The machine save is for an image that decodes but has no
    // play part, which has an error of its own.
    const std::vector<Case> cases = {
        {*ks1::anchors::decode_anchor(raw, 42, 1234), std::string(ps::kAnchorMismatch)},
        {*ks1::anchors::decode_anchor(raw, 41, 1235), std::string(ps::kAnchorMismatch)},
        {ks1::save::encode(no_squad), std::string(ps::kAnchorMismatch)},
        {ks1::save::encode(kit::machine_save()), std::string(ps::kMissingPlay)},
        {junk, junk_error.error()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_TRUE(ps::save_snapshot(folder, anchor).has_value());
        // The image is replaced behind the store's back, since saving would stamp the right
        // numbers into it.
        write_bytes(folder / "a.kssav", c.image);
        EXPECT_EQ(load_error(folder, "a"), c.error);
        fs::remove(folder / "a.json");
    }

    // Saving stamps through the anchor decoder, whose faults come back unchanged.
    play::Snapshot bad = anchor;
    // The same image gives kAnchorMismatch on loading but kMissingSquad here, because on saving
    // the anchor decoder is the one to report it.
    bad.root.image = ks1::save::encode(no_squad);
    EXPECT_EQ(ps::save_snapshot(folder, bad).error(), ks1::anchors::kMissingSquad);
    bad.root.image = ks1::save::encode(kit::machine_save());
    EXPECT_EQ(ps::save_snapshot(folder, bad).error(), ks1::anchors::kMissingPlay);
    EXPECT_FALSE(fs::exists(folder / "a.json"));
}

TEST(PlayStore, SaveValidatesTheJournalFirst) {
    kit::TempDir dir;
    play::Snapshot s = kit::new_game_snapshot("j", 2);
    // Version 5 is the one supported, so 4 has to be refused by the save and not first by a later
    // load.
    s.journal.hash_version = 4;
    EXPECT_EQ(ps::save_snapshot(dir / "f", s).error(),
              "play: hash version 4 is unsupported (expected 5)");
    s = save_root("j");
    s.root.image.reset();
    EXPECT_EQ(ps::save_snapshot(dir / "f", s).error(), "play: root image missing");
    // Both refusals come before the folder is created.
    EXPECT_FALSE(fs::exists(dir / "f"));
}

TEST(PlayStore, Listing) {
    kit::TempDir dir;
    const fs::path folder = dir / "snaps";
    // A folder that does not exist lists as empty, so a caller can list before anything has been
    // saved. A path that is not a folder is an error, as the end of this test shows.
    auto listed = ps::list_snapshots(folder);
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->snapshots.empty() && listed->faults.empty());

    fs::create_directory(folder);
    // The last three names must be passed over: the suffix is matched by case, and neither ".json"
    // nor "json" has an id in front of a suffix. Their content is broken JSON, so treating one as
    // a document would add a fault. They stay in the folder for the later listings too.
    for (const char* name : {"a.kssav", "b.json.tmp", "c.kssav.tmp", "D.JSON", ".json", "json"}) {
        kit::write_file(folder / name, "{");
    }
    // What a save killed before its end leaves is reported; other names are no snapshot's.
    listed = ps::list_snapshots(folder);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_TRUE(listed->snapshots.empty());
    EXPECT_EQ(listed->faults,
              (std::vector<ps::ListingFault>{{"a.kssav", std::string(ps::kImageWithoutDocument)},
                                             {"b.json.tmp", std::string(ps::kInterruptedWrite)},
                                             {"c.kssav.tmp", std::string(ps::kInterruptedWrite)}}));
    for (const char* name : {"a.kssav", "b.json.tmp", "c.kssav.tmp"}) fs::remove(folder / name);

    std::vector<play::Snapshot> saved;
    for (const char* id : {"B", "a", "A-1", "A"}) {
        saved.push_back(id[0] == 'a' ? save_root(id) : kit::new_game_snapshot(id, 2));
        ASSERT_TRUE(ps::save_snapshot(folder, saved.back()).has_value());
    }
    // The order is that of the ids, by byte, and not of the file names: "A" is a prefix of "A-1"
    // and comes first, whereas "A-1.json" would sort before "A.json" because '-' is below '.'.
    const std::vector<std::string> all_ids = {"A", "A-1", "B", "a"};
    const auto ids_of = [](const ps::SnapshotListing& l) {
        std::vector<std::string> ids;
        for (const play::Snapshot& s : l.snapshots) ids.push_back(s.id);
        return ids;
    };
    listed = ps::list_snapshots(folder);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(ids_of(*listed), all_ids);
    // saved[1] is "a", the one with a save root, so this also shows that a listing carries the
    // image.
    EXPECT_EQ(listed->snapshots[3], saved[1]);

    // Files that do not load are the listing's faults; every good snapshot is still listed.
    const std::vector<ps::ListingFault> bad = {
        {"a.b.json", std::string(ps::kBadId)},
        {"notes.json",
         "play snapshot: invalid length 0, expected struct Document with 9 elements at line 1 "
         "column 2"},
        {"\xFF.json", std::string(ps::kInvalidName)},
    };
    // Matched by position with the faults above. The empty array gives notes.json its length
    // error, while the other two files are refused for their names. The byte 0xFF is not valid
    // UTF-8 and sorts last, since bytes compare as unsigned.
    const std::vector<std::string> texts = {"{}", "[]", "{}"};
    for (std::size_t i = 0; i < bad.size(); ++i) kit::write_file(folder / bad[i].file, texts[i]);
    listed = ps::list_snapshots(folder);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(ids_of(*listed), all_ids);
    EXPECT_EQ(listed->faults, bad);
    kit::write_file(dir / "file", "");
    listed = ps::list_snapshots(dir / "file");
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error(), "play snapshot: Not a directory");
}

}  // namespace

namespace {

// The snapshots of a session as it goes on: step k answers k more decisions. `anchors` gives
// each step a new anchor (its image changed in one byte), else the root stays as `first` has it.
std::vector<play::Snapshot> session_steps(const play::Snapshot& first, std::size_t steps,
                                          bool anchors) {
    std::vector<play::Snapshot> out;
    for (std::size_t k = 1; k <= steps; ++k) {
        const std::string id = "step-" + std::to_string(k);
        if (anchors) {
            // Starting from the same full save each time keeps neighbouring images almost
            // identical, which is what makes a small delta possible. Step k begins at decision 10
            // * k and has two entries of its own.
            ks1::SaveState state = kit::full_save();
            state.ds[0x200] = static_cast<std::uint8_t>(k);
            out.push_back(kit::anchor_snapshot(id, 10 * k, 2, 1234, ks1::save::encode(state)));
        } else {
            // The journal is built for the step, k entries long, and the root is then replaced by
            // the one from first. A save root therefore gets a new game's journal, and the root is
            // identical in all the steps.
            play::Snapshot s = first.root.kind == play::RootKind::Anchor
                                   ? kit::anchor_snapshot(id, 41, k, 1234)
                                   : kit::new_game_snapshot(id, k);
            s.root = first.root;
            out.push_back(std::move(s));
        }
    }
    return out;
}

}  // namespace

// A chain of step snapshots loads as the same snapshots saved whole, while each step's files
// hold only what it adds: its own entries, and its image only when the anchor is new (as a
// delta on the one before), none when the root stays.
TEST(PlayStore, AChainOfStepsKeepsWhatEachAdds) {
    // first is read only when anchors is false, which is why the last case can leave it empty.
    struct Case {
        std::string name;
        play::Snapshot first;
        bool anchors;
    };
    const std::vector<Case> cases = {
        {"new game", kit::new_game_snapshot("x", 1), false},
        {"save", save_root("x"), false},
        {"one anchor", kit::anchor_snapshot("x", 41, 1, 1234), false},
        {"an anchor a step", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::TempDir dir;
        const fs::path chained = dir / "chained";
        const fs::path whole = dir / "whole";
        const std::vector<play::Snapshot> steps = session_steps(c.first, 5, c.anchors);
        // Holds what the previous save returned. It is empty for the first step, which is
        // therefore saved with no parent.
        std::optional<ps::ChainLink> link;
        for (const play::Snapshot& s : steps) {
            auto saved = ps::save_chained(chained, s, link ? &*link : nullptr);
            ASSERT_TRUE(saved.has_value()) << saved.error();
            link = std::move(*saved);
            ASSERT_TRUE(ps::save_snapshot(whole, s).has_value());
        }
        // The first is written as an unchained save writes it.
        EXPECT_EQ(file_bytes(chained / "step-1.json"), file_bytes(whole / "step-1.json"));
        for (const play::Snapshot& s : steps) {
            SCOPED_TRACE(s.id);
            auto from_chain = ps::load_snapshot(chained, s.id, std::nullopt);
            ASSERT_TRUE(from_chain.has_value()) << from_chain.error();
            auto from_whole = ps::load_snapshot(whole, s.id, std::nullopt);
            ASSERT_TRUE(from_whole.has_value()) << from_whole.error();
            // Compared with the whole copy as loaded, not with s, because saving stamps an
            // anchor's image and s still has the unstamped one.
            EXPECT_EQ(*from_chain, *from_whole);
            if (s.id == "step-1") continue;
            auto document = ps::parse_document(file_bytes(chained / (s.id + ".json")));
            ASSERT_TRUE(document.has_value()) << document.error();
            EXPECT_EQ(document->format, ps::kChainedFormat);
            ASSERT_TRUE(document->parent.has_value());
            // With a fixed root, step k has k entries and its parent k - 1, so one is stored: step
            // 5 adds one to the four before it. A new anchor begins a new journal, so both its
            // entries are stored.
            EXPECT_EQ(document->journal.entries.size(), c.anchors ? 2u : 1u);
            EXPECT_EQ(fs::exists(chained / (s.id + ".kssav")), false);
            const fs::path delta = chained / (s.id + ".ksdelta");
            EXPECT_EQ(fs::exists(delta), c.anchors);
            if (c.anchors) {
                // The delta has to stay below a twentieth of the whole image, so a delta that in
                // effect carried the full image would fail.
                EXPECT_LT(fs::file_size(delta), fs::file_size(whole / (s.id + ".kssav")) / 20);
            }
        }
    }
}

// A chained snapshot whose parent is missing, damaged or does not come before it fails with
// what broke; a step after a parent of another build, or of a journal it does not continue, is
// written whole.
TEST(PlayStore, ABrokenChainSaysWhatBroke) {
    kit::TempDir dir;
    const fs::path folder = dir.path();
    const std::vector<play::Snapshot> steps = session_steps({}, 3, true);
    std::optional<ps::ChainLink> link;
    for (const play::Snapshot& s : steps) {
        link = *ps::save_chained(folder, s, link ? &*link : nullptr);
    }
    // Shows that the chain loads before it is damaged, so the failures below come from the damage.
    ASSERT_TRUE(ps::load_snapshot(folder, "step-3", std::nullopt).has_value());

    const Bytes delta = file_bytes(folder / "step-2.ksdelta");
    Bytes damaged = delta;
    // Flips a single bit in the middle of the file. Step 3's image is a delta on step 2's, so
    // loading step 3 must read this file, and the error names it rather than the step asked for.
    damaged[damaged.size() / 2] ^= 1;
    write_bytes(folder / "step-2.ksdelta", damaged);
    EXPECT_EQ(load_error(folder, "step-3"), "step-2.ksdelta: " + std::string(ps::kBadDelta));
    write_bytes(folder / "step-2.ksdelta", delta);

    const std::string document = kit::read_file(folder / "step-1.json");
    fs::remove(folder / "step-1.json");
    // rfind from position 0 returns 0 exactly when the text starts with this prefix; the rest is
    // the system's wording. The parent named is step-1, the one that is missing, although step 3
    // refers to it only through step 2.
    EXPECT_EQ(
        load_error(folder, "step-3").rfind("play: parent snapshot step-1: play snapshot: ", 0), 0u);
    kit::write_file(folder / "step-1.json", document);

    // Step 1 now claims to end long after step 2, so the parent no longer comes before its child.
    // That is reported rather than the mismatch between the new sequence and step 1's own journal.
    edit_document(folder, "step-1", [](engine::json::Value& v) { v["sequence"] = 1000; });
    EXPECT_EQ(load_error(folder, "step-2"), ps::kBrokenChain);

    // Links that cannot serve: another build, a journal that does not go on from the parent's.
    play::Snapshot other = kit::new_game_snapshot("other", 4);
    ps::ChainLink foreign = *ps::save_chained(folder, kit::new_game_snapshot("mine", 2), nullptr);
    foreign.build = "another";
    ps::ChainLink changed =
        *ps::save_chained(folder, kit::new_game_snapshot("changed", 2), nullptr);
    // The link now remembers a different last pick from the one in the journal of "other", so that
    // journal cannot be a continuation of it.
    changed.last->pick = play::PickId{"elsewhere"};
    for (const ps::ChainLink* parent : {&foreign, &changed}) {
        // Frees the id for the second round; in the first there is nothing to remove, which is not
        // an error.
        fs::remove(folder / "other.json");
        ASSERT_TRUE(ps::save_chained(folder, other, parent).has_value());
        // Saving succeeds without using the unsuitable parent. A new-game root has no image, so
        // the document alone shows that the snapshot was written whole.
        EXPECT_EQ(file_bytes(folder / "other.json"),
                  *ps::render_document(ps::document_from_snapshot(other)));
    }
}
