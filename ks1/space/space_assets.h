#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/bin.h"
#include "engine/io/files.h"
#include "engine/present/fb.h"
#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "engine/present/text.h"

namespace ks1 {

struct SpaceGame;

// The space stage's pictures, drawings and font, read once per launch, and its planar screen.
struct SpaceAssets {
    engine::bin::Pic spcpics;
    engine::bin::Pic stars;                 // copied to page 2 at the space entry
    std::vector<engine::bin::Pic> objects;  // SPOBJ.DAT: at least the station and ship pictures
    // FONT.LY, CH.LY, STATIONS.LY, GUNS.LY, LED.LY and SPTOP.LY by name.
    std::map<std::string, engine::ly::Drawings, std::less<>> drawings;
    engine::fb::Framebuffer fb;
    engine::text::Font font;
    engine::ly::DrawStyle style;  // the current colour and write mode
};

// A text at a position: labels without a text are skipped.
struct SpaceLabel {
    std::optional<engine::Bytes> text;
    std::int16_t row = 0;
    std::int16_t column = 0;
    std::uint8_t colour = 0;
};

}  // namespace ks1

namespace ks1::state {

inline constexpr std::uint64_t kAssetBudget = 1048576;

// The files of a launch: what state::build_space_screen completes into SpaceAssets.
struct LoadedSpaceAssets {
    engine::bin::Pic spcpics;
    engine::bin::Pic stars;
    std::vector<engine::bin::Pic> objects;
    std::map<std::string, engine::ly::Drawings, std::less<>> drawings;
};

// "NAME: " and the file layer's text.
std::string file_error(std::string_view name, const engine::files::IoError& error);

engine::Result<LoadedSpaceAssets> load_space_assets(const engine::files::GameFiles& files);
engine::Result<engine::bin::Pic> load_space_pic(const engine::files::GameFiles& files,
                                                std::string_view name);
// Adds the screen, the space font (tables at DS:0x288A and DS:0x2E51 of the image) and the
// style; "S: font tables missing" when the tables lie outside the image.
engine::Result<SpaceAssets> build_space_screen(engine::ByteView image, LoadedSpaceAssets loaded);

// The page variables of the space entry, and the star backdrop on page 2.
void init_space_screen(SpaceGame& game);

// The page the primitives draw on: bits 1..3 of DS:0x2A16.
std::uint32_t space_draw_page(const SpaceGame& game);
// Drawing goes to the hidden page.
void back_buffer(SpaceGame& game);
// Drawing goes to the shown page.
void select_draw_page(SpaceGame& game);

void space_fill_rect(SpaceGame& game, std::int16_t row, std::int16_t column, std::int16_t height,
                     std::int16_t width, std::uint8_t colour);
// The pen x after the text.
std::int64_t space_print_at(SpaceGame& game, engine::ByteView text, std::int16_t row,
                            std::int16_t column, std::uint8_t colour);
void space_draw_labels(SpaceGame& game, const std::vector<SpaceLabel>& labels);
// Drawing n of STATIONS.LY; nothing for n with bit 15 set.
void space_draw_station_item(SpaceGame& game, std::uint16_t n, std::int16_t row,
                             std::int16_t column);
// The status glyph of the lower right box, on both pages; the shown page stays selected.
void draw_status_glyph(SpaceGame& game, std::int16_t n, std::uint8_t colour);
// The quarter (1..4) of a position in space.
std::uint16_t space_quarter(std::int16_t a, std::int16_t c);
void update_view_quarter(SpaceGame& game);
void plot_map_dot(SpaceGame& game, std::int16_t a, std::int16_t c, std::uint16_t quarter,
                  std::uint8_t colour);

}  // namespace ks1::state
