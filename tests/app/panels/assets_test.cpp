// The panel assets from kit game folders written to a temporary folder: the whole set, a
// folder without W.DAT, one damaged OBJ.DAT picture and a folder without T.DAT.

#include "app/panels/assets.h"

#include <gtest/gtest.h>

#include "app/panels/canvas.h"
#include "app/start/gamefiles_listing.h"
#include "tests/kit/game_folder.h"
#include "tests/kit/pictures.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/world.h"

namespace {

// Loads the assets through the listing, as a reader that maps a file name to its bytes. The reader
// holds the local listing by reference, so it must not be called after this function returns.
app::assets::PanelAssets load(const std::filesystem::path& folder) {
    const app::main::GameFileListing listing = app::main::list_gamefiles(folder);
    return app::assets::load_files(
        [&listing](std::string_view name) { return app::main::read_listed_bytes(listing, name); });
}

TEST(PanelAssets, AWholeFolder) {
    const kit::TempDir dir;
    const kit::GameFolderPlan plan = kit::default_game_folder();
    kit::write_game_folder(dir.path(), plan);
    const app::assets::PanelAssets a = load(dir.path());
    EXPECT_EQ(a.x_dat.size(), plan.picture_sets.at("X.DAT").size());
    EXPECT_EQ(a.obj_dat.size(), plan.picture_sets.at("OBJ.DAT").size());
    EXPECT_EQ(a.c_dat.size(), plan.picture_sets.at("C.DAT").size());
    EXPECT_EQ(a.font_ly, plan.drawings.at("FONT.LY"));
    EXPECT_EQ(a.top_ly, plan.drawings.at("TOP.LY"));
    EXPECT_EQ(a.ground_ly, plan.drawings.at("GROUND.LY"));
    EXPECT_EQ(a.items.size(), plan.items.size());
    // The image is a full 64 KiB, and only its beginning is compared with the plan's data segment.
    // The size is asserted first because std::equal with three iterators does not check the second
    // range's end.
    ASSERT_EQ(a.ground_image.size(), 65536u);
    EXPECT_TRUE(std::equal(plan.ground_data_segment.begin(), plan.ground_data_segment.end(),
                           a.ground_image.begin()));
    ASSERT_TRUE(a.font);
    EXPECT_EQ(a.font->glyphs, a.font_ly);
    // Stops the test before worlds[3] could be read past the end of a shorter list.
    ASSERT_EQ(a.worlds.size(), plan.world_count);
    EXPECT_EQ(a.worlds[3].name_index, 3u);
}

TEST(PanelAssets, WithoutWDatTheRestLoads) {
    const kit::TempDir dir;
    kit::write_game_folder(dir.path());
    // Removing the file after the whole folder is written leaves the other files as in the full
    // case.
    std::filesystem::remove(dir / "W.DAT");
    const app::assets::PanelAssets a = load(dir.path());
    EXPECT_TRUE(a.worlds.empty());
    EXPECT_FALSE(a.x_dat.empty());
    EXPECT_FALSE(a.items.empty());
    EXPECT_TRUE(a.font);
}

TEST(PanelAssets, OneDamagedObjDatPictureLeavesNone) {
    const kit::TempDir dir;
    kit::GameFolderPlan plan = kit::default_game_folder();
    plan.picture_sets.at("OBJ.DAT")[2].data.clear();  // unpacks short of its length
    // The larger height raises the length the picture must unpack to, while its data is now empty.
    plan.picture_sets.at("OBJ.DAT")[2].height = 200;
    kit::write_game_folder(dir.path(), plan);
    const app::assets::PanelAssets a = load(dir.path());
    // One bad picture empties its whole set, but the damage stays within OBJ.DAT: X.DAT still
    // loads in full.
    EXPECT_TRUE(a.obj_dat.empty());
    EXPECT_EQ(a.x_dat.size(), plan.picture_sets.at("X.DAT").size());
}

TEST(PanelAssets, WithoutTDatNoFontAndSixPixelAdvances) {
    const kit::TempDir dir;
    kit::write_game_folder(dir.path());
    std::filesystem::remove(dir / "T.DAT");
    const app::assets::PanelAssets a = load(dir.path());
    EXPECT_TRUE(a.ground_image.empty());
    EXPECT_FALSE(a.font);
    // The glyph drawings do not depend on T.DAT, so text can still be drawn without the font.
    EXPECT_FALSE(a.font_ly.empty());
    app::panels::PanelCanvas canvas = app::panels::new_canvas(60, 8);
    app::panels::put_text_clipped(a, canvas, "abc", {0, 0, 60, 8}, 1);
    ASSERT_EQ(canvas.text.shown.size(), 3u);
    // Three advances of 6 take 18 of the 60 pixels, so nothing is squeezed and the third glyph
    // starts at 2 * 6 = 12.
    EXPECT_EQ(canvas.text.shown[2].x, 12);
}

TEST(ReadWorlds, AreaNamesTrimmedAndBadEntriesGiveNone) {
    EXPECT_TRUE(app::assets::read_worlds(engine::Bytes{1, 2, 3}).empty());
    kit::OutdoorPlan world;
    world.level = kit::sample_level();
    // Puts a name at the start of table t and zeroes the rest, so a shorter text ends in a NUL.
    // The copy has no bound of its own: text must fit the 40-byte field.
    const auto name = [&](std::size_t t, std::string_view text) {
        auto& field = world.level.tables416[t];
        field.fill(0);
        std::copy(text.begin(), text.end(), field.begin());
    };
    // The length 29 is given because a view made from the bare literal would stop at the NUL. The
    // name ends there, and the spaces and tab around it are trimmed.
    name(0, std::string_view(" \tNorth Coast  \0after the end", 29));
    name(1, "Caf\xC3\xA9 \xFF");  // a bad byte becomes U+FFFD
    name(2, "");
    world.level.tables416[3].fill('x');  // no NUL: all 40 bytes
    name(4,
         "\xC2\xA0"
         "Dunes\xE3\x80\x80");  // no-break and ideographic spaces trimmed
    const auto header = kit::area_header(1, 1, "A0");
    world.areas.push_back(kit::area_bytes(header, kit::map_words(header)));
    const auto worlds = app::assets::read_worlds(
        kit::build_container({kit::inside_entry(), kit::outdoor_entry(world)}));
    ASSERT_EQ(worlds.size(), 2u);
    EXPECT_TRUE(worlds[0].areas.empty()) << "an indoor map names no areas";
    // The index is the entry's place in the container, so the indoor map at 0 counts too.
    EXPECT_EQ(worlds[1].name_index, 1u);
    // The blank name stays in the list as an empty string, so each later name keeps its table's
    // index.
    EXPECT_EQ(worlds[1].areas, (std::vector<std::string>{"North Coast", "Caf\xC3\xA9 \xEF\xBF\xBD",
                                                         "", std::string(40, 'x'), "Dunes"}));
    // One bad entry spoils the list.
    EXPECT_TRUE(app::assets::read_worlds(
                    kit::build_container({kit::inside_entry(), engine::Bytes{9, 9, 9}}))
                    .empty());
}

}  // namespace
