/*
 * Builds snapshots from a session stopped at a pending decision and checks that their journals
 * form an unbroken chain. snapshot builds a fresh one, while snapshot_into updates an earlier one
 * in place and reuses its root and entries where they still match. Both take just the journal
 * since the anchor, if there is one, and both end in validate_journal, which ties decision numbers
 * and state hashes together from the first entry to the snapshot's own decision.
 */
#include "engine/play/replay.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <span>

#include <fmt/format.h>

namespace engine::replay {

namespace {

constexpr std::uint64_t kMaxSequence = std::numeric_limits<std::uint64_t>::max();

// "d:" + decimal digits (a leading "+" accepted) fitting 64 bits.
std::optional<std::uint64_t> number_of_id(std::string_view id) {
    if (!id.starts_with("d:")) return std::nullopt;
    std::string_view digits = id.substr(2);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

}  // namespace

std::string decision_id(std::uint64_t number) {
    return fmt::format("d:{}", number);
}

// Returns the number of the decision before the journal's first entry: 7 when the first entry is
// "d:8". With an empty journal the snapshot's own decision takes that place, so sequence 8 also
// gives 7. Zero is refused because the subtraction would wrap.
Result<std::uint64_t> parse_decision_id(const play::Snapshot& snapshot) {
    std::uint64_t number = snapshot.sequence;
    if (!snapshot.journal.entries.empty()) {
        auto n = number_of_id(snapshot.journal.entries.front().decision);
        if (!n) return fail("play: malformed decision id");
        number = *n;
    }
    if (number == 0) return fail("play: zero decision sequence");
    return number - 1;
}

// `checked` is the number of leading entries the caller already knows to be good; 0 checks them
// all. The numbering and root checks run in either case.
Result<void> validate_journal(const play::Snapshot& snapshot, std::size_t checked) {
    if (snapshot.sequence == kMaxSequence) return fail("play: decision sequence exhausted");
    if (snapshot.journal.hash_version != play::kHashVersion)
        return fail(fmt::format("play: hash version {} is unsupported (expected {})",
                                snapshot.journal.hash_version, play::kHashVersion));
    if (snapshot.root.kind != play::RootKind::NewGame && !snapshot.root.image)
        return fail("play: root image missing");
    auto start = parse_decision_id(snapshot);
    if (!start) return fail(start.error());
    if (snapshot.root.kind != play::RootKind::Anchor && *start != 0)
        return fail("play: non-anchor journal does not start at d:1");
    const auto& entries = snapshot.journal.entries;
    // start + len + 1 == sequence, without overflow.
    if (entries.size() >= kMaxSequence - *start || *start + entries.size() + 1 != snapshot.sequence)
        return fail("play: journal does not reach snapshot decision");
    // Starts at the last checked entry, not after it, because its `after` must match whatever now
    // follows: with checked 3 the loop begins at index 2. For an empty journal the subtraction
    // wraps, but the loop does not run.
    for (std::size_t i = checked > 0 ? std::min(checked, entries.size()) - 1 : 0;
         i < entries.size(); ++i) {
        const auto& entry = entries[i];
        // Comparing the text instead of the number also refuses "d:007", which number_of_id reads
        // as 7.
        if (entry.decision != decision_id(*start + i + 1))
            return fail("play: discontinuous journal");
        // Each entry's `after` must equal the next entry's `before`, and the last one must equal
        // the snapshot's hash.
        const std::string& next = i + 1 < entries.size() ? entries[i + 1].before : snapshot.hash;
        if (!entry.after || *entry.after != next)
            return fail("play: incomplete or inconsistent hash chain at " + entry.decision);
    }
    return {};
}

Result<play::Snapshot> snapshot(const play::PlaySession& session, const play::Root& root,
                                std::string id, std::string name, std::string created,
                                std::string build) {
    const play::Decision* pending = session.pending();
    if (pending == nullptr) return fail("play: snapshot requires a pending decision");
    play::Snapshot s{
        std::move(id),       std::move(name), std::move(created), std::move(build), root, {},
        pending->state_hash, session.sequence};
    // An anchor replaces the root's image and the journal before it, so just the entries from
    // journal_len on are kept. The clamp keeps the start iterator inside the journal.
    if (session.anchor) {
        s.root.image = session.anchor->image.complete();
        s.root.kind = play::RootKind::Anchor;
        auto from = std::min(session.anchor->journal_len, session.journal.size());
        s.journal.entries.assign(session.journal.begin() + static_cast<std::ptrdiff_t>(from),
                                 session.journal.end());
    } else {
        s.journal.entries = session.journal;
    }
    if (auto ok = validate_journal(s); !ok) return fail(ok.error());
    return s;
}

// Brings `last` up to date instead of building a new snapshot. `memo` may be null, which turns off
// the anchor shortcut. A missing pending decision leaves `last` untouched, but a refusal by the
// final validation comes after it has been rewritten.
Result<void> snapshot_into(play::Snapshot& last, const play::PlaySession& session,
                           const play::Root& root, std::string id, std::string name,
                           std::string created, std::string build, SnapshotMemo* memo) {
    const play::Decision* pending = session.pending();
    if (pending == nullptr) return fail("play: snapshot requires a pending decision");
    play::Root taken = root;
    std::size_t from = 0;
    if (session.anchor) from = std::min(session.anchor->journal_len, session.journal.size());
    const std::span<const play::JournalEntry> since = std::span(session.journal).subspan(from);
    // The last root is this one when it was completed from the same anchor under the same root.
    const bool same_anchor =
        memo != nullptr && session.anchor && memo->anchor != 0 &&
        memo->anchor == session.anchor->serial && last.root.kind == play::RootKind::Anchor &&
        last.root.image && last.root.gamefiles == root.gamefiles &&
        last.root.scenario == root.scenario && last.root.start_tick == root.start_tick;
    bool same_root = same_anchor;
    if (session.anchor && !same_anchor) {
        const KeptSave& kept = session.anchor->image;
        if (memo != nullptr && memo->stamp != nullptr && kept.sealer != nullptr) {
            // The decision before the journal's first entry (parse_decision_id of the result).
            std::uint64_t number = session.sequence;
            if (!since.empty()) number = number_of_id(since.front().decision).value_or(0);
            // Works on a copy so that the anchor's kept bytes stay as they are. The stamp comes
            // before the sealer, which therefore sees the stamped bytes.
            Bytes image = kept.bytes;
            memo->stamp(image, number == 0 ? 0 : number - 1, root.start_tick);
            kept.sealer(image);
            taken.image = std::move(image);
        } else {
            taken.image = kept.complete();
        }
        taken.kind = play::RootKind::Anchor;
        same_root = last.root == taken;
    } else if (!session.anchor) {
        same_root = last.root == taken;
    }
    if (memo != nullptr) memo->anchor = session.anchor ? session.anchor->serial : 0;
    auto& entries = last.journal.entries;
    std::size_t kept = 0;
    if (same_root && last.journal.hash_version == play::kHashVersion &&
        entries.size() <= since.size()) {
        // Searches backwards for the last entry that is still equal and trusts those before it. If
        // `last` holds four entries, the journal six, and the fourth has changed, three are kept
        // and three copied.
        kept = entries.size();
        // The last entry takes a running grant's counters after it was taken.
        while (kept > 0 && entries[kept - 1] != since[kept - 1]) --kept;
    } else {
        // With the same anchor, `taken` has not been given its completed image, so the root
        // already in `last` must stay.
        if (!same_anchor) last.root = std::move(taken);
        last.journal.hash_version = play::kHashVersion;
    }
    entries.resize(kept);
    entries.insert(entries.end(), since.begin() + static_cast<std::ptrdiff_t>(kept), since.end());
    last.id = std::move(id);
    last.name = std::move(name);
    last.created = std::move(created);
    last.build = std::move(build);
    last.hash = pending->state_hash;
    last.sequence = session.sequence;
    // Passing `kept` limits the chain check to the last kept entry and the ones copied after it.
    return validate_journal(last, kept);
}

bool entries_equal(const play::JournalEntry& a, const play::JournalEntry& b) {
    return a == b;
}

}  // namespace engine::replay
