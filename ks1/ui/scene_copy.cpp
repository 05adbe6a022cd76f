#include "ks1/ui/scene_copy.h"

#include <algorithm>

#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::scene {

namespace {

constexpr std::size_t kMarker = 21;

}  // namespace

Scene clone_scene(const Scene& scene) {
    // Every member of a scene is a value or an owned list; copying it is the deep copy, and the
    // shared list cell's count is raised by its own copy.
    return Scene(scene);
}

std::vector<NpcRecord> npc_records(const Machine& game, std::uint16_t first, std::uint16_t last) {
    std::vector<NpcRecord> out;
    if (last < first) return out;
    out.reserve(std::size_t{last} - first + 1);
    for (std::uint32_t i = first; i <= last; ++i) {
        NpcRecord& record = out.emplace_back();
        const std::uint32_t base = dseg::kNpcRecordsFrom1 + NpcRecord{}.size() * i;
        for (std::size_t b = 0; b < record.size(); ++b)
            record[b] = static_cast<std::uint8_t>(
                state::peek_ds(game, static_cast<std::uint16_t>(base + b), 1));
    }
    return out;
}

std::vector<std::uint32_t> marked_entry_ids(std::span<const MarkedEntry> entries) {
    std::vector<std::uint32_t> out;
    for (const MarkedEntry& e : entries)
        if (e[kMarker] == 1)
            out.push_back(std::uint32_t{e[0]} | std::uint32_t{e[1]} << 8 |
                          std::uint32_t{e[2]} << 16 | std::uint32_t{e[3]} << 24);
    return out;
}

std::vector<std::string> last_texts(std::span<const std::string> texts, std::size_t n) {
    const std::size_t keep = std::min(n, texts.size());
    return std::vector<std::string>(texts.end() - static_cast<std::ptrdiff_t>(keep), texts.end());
}

}  // namespace ks1::scene
