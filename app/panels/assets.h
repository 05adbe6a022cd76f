#pragma once

// The panels' read-only resources from the game folder, loaded when the game files are
// attached to the window and shared by every panel.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/present/ly.h"
#include "engine/present/pic.h"

namespace app::assets {

struct PanelAssets {
    std::vector<engine::bin::Pic> x_dat, obj_dat, c_dat;
    engine::ly::Drawings ground_ly, font_ly, top_ly;
};

// A file of the game folder by name, or none when it cannot be read.
using FileReader = std::function<std::optional<engine::Bytes>(std::string_view)>;

// Every picture of a picture container; a missing file, a bad container or any bad picture
// gives none at all.
std::vector<engine::bin::Pic> read_pictures(const FileReader& read, std::string_view name);

// Never fails: a missing or bad file leaves its part empty. The item table, the ground image,
// the world summaries and the 1990 font are not read yet: no panel draws with them so far.
PanelAssets load_files(const FileReader& read);

}  // namespace app::assets
