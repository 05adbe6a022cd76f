/*
 * Checks which journals a snapshot may carry and how the starting number is read from one. A
 * helper builds a snapshot that is consistent by construction, each table case spoils one part of
 * it, and validate_journal must accept it or answer with one exact error text. The last test reads
 * the start number back through parse_decision_id, including odd spellings of the id and an empty
 * journal.
 */
#include "engine/play/replay.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace engine::play;
using engine::replay::parse_decision_id;
using engine::replay::validate_journal;

// A consistent snapshot whose journal answers decisions start+1 .. start+n.
Snapshot chain(RootKind kind, std::uint64_t start, std::size_t n) {
    // With start 4 and n 2 the entries are d:5 and d:6 and the snapshot waits at sequence 7. With
    // n 0 the journal is empty and the sequence is start + 1.
    Snapshot s;
    s.root.kind = kind;
    // Kinds other than NewGame need an image; without one validation stops at "root image
    // missing".
    if (kind != RootKind::NewGame) s.root.image = engine::Bytes{1, 2, 3};
    for (std::size_t i = 0; i < n; ++i) {
        JournalEntry e;
        e.decision = "d:" + std::to_string(start + i + 1);
        e.pick = PickId{"exit"};
        e.before = "s:b" + std::to_string(i);
        s.journal.entries.push_back(e);
    }
    s.hash = "s:end";
    // Each entry's after must equal the next entry's before, and the last one's must equal the
    // snapshot's own hash. This needs a second pass, because the next before does not exist yet
    // while the entries are being added.
    for (std::size_t i = 0; i < n; ++i)
        s.journal.entries[i].after = i + 1 < n ? s.journal.entries[i + 1].before : s.hash;
    s.sequence = start + n + 1;
    return s;
}

TEST(ValidateJournal, Cases) {
    struct Case {
        const char* name;
        RootKind kind;
        std::uint64_t start;
        std::size_t n;
        // Applied to a consistent snapshot, so the error found comes from this one change. In
        // "gap", for example, d:1, d:2, d:3 becomes d:1, d:7, d:3.
        std::function<void(Snapshot&)> change;
        std::string want;  // empty: valid
    };
    auto none = [](Snapshot&) {};
    const std::vector<Case> cases = {
        {"new game at d:1", RootKind::NewGame, 0, 0, none, ""},
        {"anchor from d:5", RootKind::Anchor, 4, 2, none, ""},
        {"save from d:5", RootKind::Save, 4, 2, none,
         "play: non-anchor journal does not start at d:1"},
        {"exhausted", RootKind::NewGame, 0, 0,
         [](Snapshot& s) { s.sequence = std::numeric_limits<std::uint64_t>::max(); },
         "play: decision sequence exhausted"},
        {"hash version", RootKind::NewGame, 0, 1, [](Snapshot& s) { s.journal.hash_version = 4; },
         "play: hash version 4 is unsupported (expected 5)"},
        {"save without image", RootKind::Save, 0, 1, [](Snapshot& s) { s.root.image.reset(); },
         "play: root image missing"},
        {"zero id", RootKind::Anchor, 0, 1,
         [](Snapshot& s) { s.journal.entries[0].decision = "d:0"; },
         "play: zero decision sequence"},
        {"zero sequence", RootKind::NewGame, 0, 0, [](Snapshot& s) { s.sequence = 0; },
         "play: zero decision sequence"},
        {"letter id", RootKind::NewGame, 0, 1,
         [](Snapshot& s) { s.journal.entries[0].decision = "d:a"; }, "play: malformed decision id"},
        {"bare id", RootKind::NewGame, 0, 1,
         [](Snapshot& s) { s.journal.entries[0].decision = "d:"; }, "play: malformed decision id"},
        {"short of snapshot", RootKind::NewGame, 0, 2, [](Snapshot& s) { s.sequence = 4; },
         "play: journal does not reach snapshot decision"},
        {"gap", RootKind::NewGame, 0, 3, [](Snapshot& s) { s.journal.entries[1].decision = "d:7"; },
         "play: discontinuous journal"},
        {"broken link", RootKind::NewGame, 0, 2,
         [](Snapshot& s) { s.journal.entries[0].after = "s:other"; },
         "play: incomplete or inconsistent hash chain at d:1"},
        {"missing after", RootKind::NewGame, 0, 2,
         [](Snapshot& s) { s.journal.entries[0].after.reset(); },
         "play: incomplete or inconsistent hash chain at d:1"},
        {"last link", RootKind::NewGame, 0, 2, [](Snapshot& s) { s.hash = "s:moved"; },
         "play: incomplete or inconsistent hash chain at d:2"},
    };
    for (const auto& c : cases) {
        Snapshot s = chain(c.kind, c.start, c.n);
        c.change(s);
        auto r = validate_journal(s);
        if (c.want.empty())
            EXPECT_TRUE(r.has_value()) << c.name << ": " << r.error();
        else
            EXPECT_EQ(r.has_value() ? std::string("ok") : r.error(), c.want) << c.name;
    }
}

TEST(ParseDecisionId, StartNumber) {
    // The journal's only entry is d:42, and the result is the number before it, 41.
    Snapshot s = chain(RootKind::Anchor, 41, 1);
    EXPECT_EQ(parse_decision_id(s).value(), 41u);
    s.journal.entries[0].decision = "d:+42";
    EXPECT_EQ(parse_decision_id(s).value(), 41u);
    // This is 2^64, one more than 64 bits can hold, so it must be refused and not wrap round to 0.
    s.journal.entries[0].decision = "d:18446744073709551616";
    EXPECT_EQ(parse_decision_id(s).error(), "play: malformed decision id");
    // With no entry to read, the start comes from the sequence: 1 gives 0.
    EXPECT_EQ(parse_decision_id(chain(RootKind::NewGame, 0, 0)).value(), 0u);
}

}  // namespace
