#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/play/journal.h"

// Play snapshot fixtures: records that pass the journal validation, with every kind of pick.
namespace kit {

// "s:" and 16 lower-case hexadecimal digits of `n`.
std::string state_hash(std::uint64_t n);

// A new-game snapshot whose journal answers d:1 to d:`entries` (the picks cycle through the
// four variants, every entry has a label hash and a grant), pending at d:`entries + 1`.
engine::play::Snapshot new_game_snapshot(const std::string& id, std::size_t entries);

// An anchor snapshot taken after decision `anchor`, its journal answering the `entries` after
// it; its image, when none is given, is an unstamped full save (with play and squad parts).
engine::play::Snapshot anchor_snapshot(const std::string& id, std::uint64_t anchor,
                                       std::size_t entries, std::uint32_t start_tick);
engine::play::Snapshot anchor_snapshot(const std::string& id, std::uint64_t anchor,
                                       std::size_t entries, std::uint32_t start_tick,
                                       engine::Bytes image);

}  // namespace kit
