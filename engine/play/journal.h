#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/result.h"

namespace engine::play {

// Version of the state-hash scheme; journals and snapshots of any other version are refused.
inline constexpr std::uint32_t kHashVersion = 5;

// What an answer chose. File names of the variants: "id", "row", "text", "number".
struct PickId {
    std::string text;  // an offered option id, or an answer in the answer grammar
    bool operator==(const PickId&) const = default;
};
struct PickRow {
    std::string id;
    std::uint32_t qty = 0;
    bool operator==(const PickRow&) const = default;
};
struct PickText {
    std::string text;
    bool operator==(const PickText&) const = default;
};
struct PickNumber {
    std::int64_t value = 0;
    bool operator==(const PickNumber&) const = default;
};
using Pick = std::variant<PickId, PickRow, PickText, PickNumber>;

// One answer to one decision ("d:" + number).
struct Answer {
    std::string decision;
    Pick pick;
    bool operator==(const Answer&) const = default;
};

// One answered decision. `after` is the hash of the next decision registered after the answer;
// the tick counts are those of the time grant the answer started (0 without one).
struct JournalEntry {
    std::string decision;
    Pick pick;
    std::string before;
    std::optional<std::string> after;
    std::optional<std::uint32_t> label_hash;
    std::uint32_t requested = 0;
    std::uint32_t used = 0;
    std::uint32_t remaining = 0;

    bool operator==(const JournalEntry&) const = default;
};

enum class RootKind : std::uint8_t { NewGame = 0, Save = 1, Anchor = 2 };

// Where a snapshot's replay starts.
struct Root {
    std::string gamefiles;       // digest of the 1990 game files
    std::optional<Bytes> image;  // save image to start from
    std::optional<std::string> scenario;
    std::uint32_t start_tick = 0;
    RootKind kind = RootKind::NewGame;

    bool operator==(const Root&) const = default;
};

struct Journal {
    std::uint32_t hash_version = kHashVersion;
    std::vector<JournalEntry> entries;

    bool operator==(const Journal&) const = default;
};

// A play session stopped at its pending decision: a root and the journal since it.
struct Snapshot {
    std::string id;
    std::string name;
    std::string created;
    std::string build;
    Root root;
    Journal journal;
    std::string hash;            // state hash of the snapshot's decision
    std::uint64_t sequence = 0;  // number of the snapshot's decision

    bool operator==(const Snapshot&) const = default;
};

}  // namespace engine::play
