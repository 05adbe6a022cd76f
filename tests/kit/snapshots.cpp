/*
 * Makes play snapshots with predictable journals. new_game_snapshot() sets the common fields, and
 * anchor_snapshot() starts from it with no entries, then replaces the root details and fills the
 * journal again from its anchor. Both leave the numbering and the hash chain to fill_journal(),
 * which appends and so expects an empty journal.
 */
#include "tests/kit/snapshots.h"

#include <fmt/format.h>

namespace kit {

namespace play = engine::play;

std::string state_hash(std::uint64_t n) {
    // Zero padding keeps the length fixed: 0x64 becomes "s:0000000000000064".
    return fmt::format("s:{:016x}", n);
}

namespace {

play::Pick pick_of(std::size_t i) {
    // Cycling by index means four entries in a row cover every kind of pick.
    switch (i % 4) {
        case 0:
            return play::PickId{"wait:" + std::to_string(i)};
        case 1:
            return play::PickRow{fmt::format("row-{}", i), static_cast<std::uint32_t>(i)};
        case 2:
            // The quotes and the newline make this text one that a writer has to escape.
            return play::PickText{fmt::format("typed \"{}\"\n", i)};
        default:
            // The cast comes before the minus, as negating the unsigned index would wrap; index 3
            // gives -3.
            return play::PickNumber{-static_cast<std::int64_t>(i)};
    }
}

// Entries after decision `anchor` with a closed hash chain; the pending decision follows them.
void fill_journal(play::Snapshot& s, std::uint64_t anchor, std::size_t entries) {
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint64_t n = anchor + i + 1;
        play::JournalEntry e;
        e.decision = "d:" + std::to_string(n);
        e.pick = pick_of(i);
        e.before = state_hash(n * 0x9E3779B97F4A7C15ull);
        // Hashing n + 1 here makes this value equal the next entry's before, which closes the
        // chain.
        e.after = state_hash((n + 1) * 0x9E3779B97F4A7C15ull);
        e.label_hash = static_cast<std::uint32_t>(n * 2654435761u);
        e.requested = static_cast<std::uint32_t>(i);
        e.used = static_cast<std::uint32_t>(i / 2);
        // Used and remaining add up to requested: index 5 gives 2 and 3.
        e.remaining = static_cast<std::uint32_t>(i - i / 2);
        s.journal.entries.push_back(std::move(e));
    }
    // With anchor 10 and two entries, the decisions are d:11 and d:12, the sequence is 13, and the
    // hash equals the after of d:12.
    s.sequence = anchor + entries + 1;
    s.hash = state_hash(s.sequence * 0x9E3779B97F4A7C15ull);
}

}  // namespace

play::Snapshot new_game_snapshot(const std::string& id, std::size_t entries) {
    play::Snapshot s;
    s.id = id;
    s.name = "Snapshot";
    s.created = "1700000000.000000001 UTC Unix";
    s.build = "dc04ab2827cc";
    s.root.kind = play::RootKind::NewGame;
    s.root.start_tick = 40;
    s.root.gamefiles = state_hash(0x64);
    s.journal.hash_version = play::kHashVersion;
    fill_journal(s, 0, entries);
    return s;
}

play::Snapshot anchor_snapshot(const std::string& id, std::uint64_t anchor, std::size_t entries,
                               std::uint32_t start_tick, engine::Bytes image) {
    play::Snapshot s = new_game_snapshot(id, 0);
    s.journal.entries.clear();
    s.root.kind = play::RootKind::Anchor;
    s.root.image = std::move(image);
    s.root.start_tick = start_tick;
    s.root.scenario = "boot";
    fill_journal(s, anchor, entries);
    return s;
}

}  // namespace kit
