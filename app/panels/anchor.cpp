/*
 * Finds the map point a view centres on. unit_point reads a unit's position from the scene's group
 * fields or from raw records, and gives none for a unit without a place. pointer_anchor prefers
 * that point and otherwise falls back to the view's own anchor, made finite and cut to range.
 */
#include "app/panels/anchor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace app::panels {

namespace {

MapPoint cell_middle(std::int16_t row, std::int16_t col) {
    // Two position steps make one map cell: 6 gives 3.5 and 7 gives 4.0.
    return {static_cast<float>(row / 2.0 + 0.5), static_cast<float>(col / 2.0 + 0.5)};
}

std::int16_t word_at(std::span<const std::uint8_t> record, std::size_t at) {
    // Low byte first; the cast makes the word signed, so 0xFF 0xFF is -1.
    return static_cast<std::int16_t>(record[at] | (record[at + 1] << 8));
}

}  // namespace

std::optional<MapPoint> unit_point(const ks1::scene::Scene& scene, const UnitRef& unit) {
    if (unit.kind == 1) {
        // NPC numbers start at 1, so 0 must be refused before the subtraction below.
        if (unit.index == 0 || unit.index > scene.npcs.size()) return std::nullopt;
        const ks1::scene::NpcRecord& npc = scene.npcs[unit.index - 1u];
        const std::int16_t row = word_at(npc, 32), col = word_at(npc, 34);
        if (row == 0 && col == 0) return std::nullopt;
        return cell_middle(row, col);
    }
    if (unit.kind != 0 || unit.index > 4) return std::nullopt;
    if (!scene.broken)
        return cell_middle(static_cast<std::int16_t>(scene.row),
                           static_cast<std::int16_t>(scene.col));
    const ks1::scene::WalkerRecord& walker = scene.walkers[unit.index];
    if (walker[0] == 0) return std::nullopt;
    return cell_middle(word_at(walker, 8), word_at(walker, 10));
}

}  // namespace app::panels

namespace app::viewport {

panels::MapPoint pointer_anchor(const ks1::scene::Scene& scene, const panels::GameView& view) {
    if (const auto point = panels::unit_point(scene, view.camera_target)) return *point;
    const auto axis = [](float v, std::int16_t scroll, double middle) {
        // A scroll of 10 with the middle 3.5 gives 8.5.
        if (!std::isfinite(v)) return static_cast<float>(scroll / 2.0 + middle);
        return std::clamp(v, -32768.0f, 32767.0f);
    };
    return {axis(view.anchor.first, static_cast<std::int16_t>(scene.view_top), 3.5),
            axis(view.anchor.second, static_cast<std::int16_t>(scene.view_left), 6.0)};
}

}  // namespace app::viewport
