#include "app/panels/assets.h"

#include "engine/data/container.h"

namespace app::assets {

namespace {

engine::ly::Drawings read_drawings(const FileReader& read, std::string_view name) {
    const std::optional<engine::Bytes> bytes = read(name);
    if (!bytes) return {};
    auto drawings = engine::ly::parse(*bytes);
    return drawings ? std::move(*drawings) : engine::ly::Drawings{};
}

}  // namespace

std::vector<engine::bin::Pic> read_pictures(const FileReader& read, std::string_view name) {
    const std::optional<engine::Bytes> bytes = read(name);
    if (!bytes) return {};
    const auto entries = engine::container::entries(*bytes);
    if (!entries) return {};
    auto pictures = engine::bin::unpack_all(*entries);
    return pictures ? std::move(*pictures) : std::vector<engine::bin::Pic>{};
}

PanelAssets load_files(const FileReader& read) {
    PanelAssets a;
    a.x_dat = read_pictures(read, "X.DAT");
    a.obj_dat = read_pictures(read, "OBJ.DAT");
    a.c_dat = read_pictures(read, "C.DAT");
    a.ground_ly = read_drawings(read, "GROUND.LY");
    a.font_ly = read_drawings(read, "FONT.LY");
    a.top_ly = read_drawings(read, "TOP.LY");
    return a;
}

}  // namespace app::assets
