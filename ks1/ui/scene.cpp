/*
 * Turns mode bytes into screen kinds and reads single cells out of a scene's packed map.
 */
#include "ks1/ui/scene.h"

namespace ks1::scene {

ScreenKind screen_kind_of(std::uint8_t mode) {
    // Relies on Space being the last enumerator.
    return mode <= static_cast<std::uint8_t>(ScreenKind::Space) ? static_cast<ScreenKind>(mode)
                                                                : ScreenKind::Ground;
}

Scene new_scene(ScreenKind kind) {
    return Scene(kind);
}

std::optional<MapCell> map_cell(const SceneMap& map, std::int32_t row, std::int32_t col) {
    if (row < 0 || col < 0 || row >= map.rows || col >= map.cols) return std::nullopt;
    // With 20 columns, row 2 and column 3 start at (40 + 3) * 3 = 129.
    const std::size_t at = (std::size_t(row) * map.cols + std::size_t(col)) * 3;
    // The byte array may be shorter than rows and cols promise.
    if (at + 3 > map.cells.size()) return std::nullopt;
    return MapCell{map.cells[at],
                   static_cast<std::uint16_t>(map.cells[at + 1] | map.cells[at + 2] << 8)};
}

}  // namespace ks1::scene
