#pragma once

// The panels' read-only resources from the game folder, loaded when the game files are
// attached to the window and shared by every panel.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/items.h"
#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "engine/present/text.h"

namespace app::assets {

// Offsets of the ground data-segment image that the panels read.
inline constexpr std::size_t kFontWidths = 20776;  // advance per character code
inline constexpr std::size_t kFontFlags = 22071;   // character flags, mask kFontFlagMask
inline constexpr std::uint8_t kFontFlagMask = 8;
inline constexpr std::size_t kFormationColumns1 = 21036;  // per-glyph column offsets
inline constexpr std::size_t kFormationColumns2 = 21041;
inline constexpr std::size_t kMarchingPlaces = 667;  // five (row, column) word pairs
inline constexpr std::size_t kWorldNames = 5601;     // far pointers to the world names

// One world of W.DAT as the side panel names it: its entry in the world-name table and the
// names of its areas, in record order.
struct WorldSummary {
    std::size_t name_index = 0;
    std::vector<std::string> areas;
    bool operator==(const WorldSummary&) const = default;
};

struct PanelAssets {
    std::vector<engine::bin::Pic> x_dat, obj_dat, c_dat;
    engine::ly::Drawings ground_ly, font_ly, top_ly;
    std::vector<engine::bin::ItemRecord> items;  // SKYF.ITM
    engine::Bytes ground_image;                  // T.DAT's data segment; empty without it
    std::vector<WorldSummary> worlds;
    std::optional<engine::text::Font> font;  // the 1990 font; none without the ground image

    // Byte `at` of the ground image; 0 beyond it.
    std::uint8_t image_byte(std::size_t at) const {
        return at < ground_image.size() ? ground_image[at] : 0;
    }
};

// A file of the game folder by name, or none when it cannot be read.
using FileReader = std::function<std::optional<engine::Bytes>(std::string_view)>;

// Every picture of a picture container; a missing file, a bad container or any bad picture
// gives none at all.
std::vector<engine::bin::Pic> read_pictures(const FileReader& read, std::string_view name);

// The world summaries of W.DAT; any bad entry gives none at all. An area name is a 40-byte
// name field of the level record up to its first NUL, as UTF-8 with bad sequences replaced,
// trimmed; an indoor entry has no area names.
std::vector<WorldSummary> read_worlds(engine::ByteView w_dat);

// Never fails: a missing or bad file leaves its part empty.
PanelAssets load_files(const FileReader& read);

}  // namespace app::assets
