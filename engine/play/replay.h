#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/result.h"
#include "engine/play/journal.h"
#include "engine/play/session.h"

namespace engine::replay {

// The number of the last decision before the snapshot's journal: the first entry's number
// minus one, or the snapshot's sequence minus one with an empty journal.
Result<std::uint64_t> parse_decision_id(const play::Snapshot& snapshot);

// Checks a snapshot's numbering, hash version, root image and hash chain; the first `checked`
// entries, checked before, only as far as the chain goes on from the last of them.
Result<void> validate_journal(const play::Snapshot& snapshot, std::size_t checked = 0);

bool entries_equal(const play::JournalEntry& a, const play::JournalEntry& b);

// The session at its pending decision: the given root (or, after a recorded anchor, an anchor
// root with the anchor's image) and the journal since that root.
Result<play::Snapshot> snapshot(const play::PlaySession& session, const play::Root& root,
                                std::string id, std::string name, std::string created,
                                std::string build);

// Puts a decision number and start tick into an anchor's body before its end record, as the
// snapshot store stamps an anchor root.
using AnchorStamp = void (*)(Bytes& body, std::uint64_t decision, std::uint32_t start_tick);

// What snapshot_into keeps between the snapshots it takes of one session: the anchor whose
// image the last root holds, so that an anchor that did not change is not completed again, and
// the stamp put into a new anchor's body before its seal, so that the store's stamp finds it
// done and the image is hashed once.
struct SnapshotMemo {
    std::uint64_t anchor = 0;  // the ResumeAnchor::serial of the last root's image; 0 for none
    AnchorStamp stamp = nullptr;
};

// replay::snapshot taken into `last`, a snapshot of the same session taken before: the entries
// it holds that are still the session's are kept as they are, neither copied nor checked again,
// and with `memo` the root image too while the session's anchor is the one it was taken from.
Result<void> snapshot_into(play::Snapshot& last, const play::PlaySession& session,
                           const play::Root& root, std::string id, std::string name,
                           std::string created, std::string build, SnapshotMemo* memo = nullptr);

// "d:" + number in decimal.
std::string decision_id(std::uint64_t number);

}  // namespace engine::replay
