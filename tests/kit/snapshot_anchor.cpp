#include "ks1/save/file.h"
#include "tests/kit/saves.h"
#include "tests/kit/snapshots.h"

namespace kit {

// Apart from snapshots.cpp, which needs no save fixtures.
engine::play::Snapshot anchor_snapshot(const std::string& id, std::uint64_t anchor,
                                       std::size_t entries, std::uint32_t start_tick) {
    return anchor_snapshot(id, anchor, entries, start_tick, ks1::save::encode(full_save()));
}

}  // namespace kit
