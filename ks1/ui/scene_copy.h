#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ks1/ui/scene.h"

namespace ks1 {
struct Machine;
}

// Copies of a published scene kept by the window and the MCP server, and the extracts of the
// ground image that the scene builder fills a scene from.
namespace ks1::scene {

using MarkedEntry = std::array<std::uint8_t, 24>;

// A scene copy that shares no storage with its source but the one shared list cell.
Scene clone_scene(const Scene& scene);

// The records of NPCs first .. last (1-based, inclusive) of the ground image; empty when
// last < first.
std::vector<NpcRecord> npc_records(const Machine& game, std::uint16_t first, std::uint16_t last);
// The 32-bit first fields of the entries whose marker byte (21) is 1, in order.
std::vector<std::uint32_t> marked_entry_ids(std::span<const MarkedEntry> entries);
// Copies of the last min(n, size) texts, in their order.
std::vector<std::string> last_texts(std::span<const std::string> texts, std::size_t n);

}  // namespace ks1::scene
