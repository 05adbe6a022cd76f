/*
 * Loads the panels' pictures, drawings, items, world names and font through a reader the caller
 * supplies. load_files asks for each file by name and keeps what parses; a part that fails stays
 * empty while the rest go on. The font is built from two earlier parts, so it has to follow them.
 */
#include "app/panels/assets.h"

#include "engine/core/utf8.h"
#include "engine/data/container.h"
#include "engine/data/world.h"
#include "ks1/machine/memory_image.h"

namespace app::assets {

namespace {

engine::ly::Drawings read_drawings(const FileReader& read, std::string_view name) {
    const std::optional<engine::Bytes> bytes = read(name);
    if (!bytes) return {};
    auto drawings = engine::ly::parse(*bytes);
    // A missing file and one that does not parse look the same to the caller.
    return drawings ? std::move(*drawings) : engine::ly::Drawings{};
}

// A 40-byte name field: the bytes before the first NUL, as text, trimmed.
std::string area_name(const std::array<std::uint8_t, 40>& field) {
    // A field without a NUL is read to its full 40 bytes, never past them.
    std::size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    const std::u32string scalars =
        engine::utf8::scalars(std::string_view(reinterpret_cast<const char*>(field.data()), n));
    // Trimming works on scalars, not bytes, so a white space character of several bytes goes as a
    // whole.
    std::size_t first = 0, last = scalars.size();
    while (first < last && engine::utf8::is_white_space(scalars[first])) ++first;
    while (last > first && engine::utf8::is_white_space(scalars[last - 1])) --last;
    return engine::utf8::encode(std::u32string_view(scalars).substr(first, last - first));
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

std::vector<WorldSummary> read_worlds(engine::ByteView w_dat) {
    const auto entries = engine::container::entries(w_dat);
    if (!entries) return {};
    std::vector<WorldSummary> worlds;
    worlds.reserve(entries->size());
    // One budget serves all the entries, rather than a new one for each.
    engine::world::LoadBudget budget;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const auto entry = engine::world::read_entry((*entries)[i], budget);
        if (!entry) return {};
        // The index is the entry's place in the container. Indoor entries get a summary too, with
        // no areas, so the list stays in step with the entries.
        WorldSummary world{i, {}};
        if (const auto* outdoor = std::get_if<engine::world::Outdoor>(&*entry))
            for (const auto& field : outdoor->level.tables416)
                world.areas.push_back(area_name(field));
        worlds.push_back(std::move(world));
    }
    return worlds;
}

PanelAssets load_files(const FileReader& read) {
    PanelAssets a;
    a.x_dat = read_pictures(read, "X.DAT");
    a.obj_dat = read_pictures(read, "OBJ.DAT");
    a.c_dat = read_pictures(read, "C.DAT");
    a.ground_ly = read_drawings(read, "GROUND.LY");
    a.font_ly = read_drawings(read, "FONT.LY");
    a.top_ly = read_drawings(read, "TOP.LY");
    if (const auto itm = read("SKYF.ITM")) {
        if (auto items = engine::bin::read_item_file(*itm)) a.items = std::move(*items);
    }
    if (const auto t_dat = read("T.DAT")) {
        if (const auto ds = ks1::state::data_segment_from_exe(*t_dat))
            a.ground_image.assign(ds->begin(), ds->end());
    }
    // Must come after FONT.LY and T.DAT are read: it takes the drawings from one and the widths
    // and flags from the other.
    a.font =
        engine::text::make_font(a.font_ly, a.ground_image, kFontWidths, kFontFlags, kFontFlagMask);
    if (const auto w_dat = read("W.DAT")) a.worlds = read_worlds(*w_dat);
    return a;
}

}  // namespace app::assets
