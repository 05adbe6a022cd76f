/*
 * Loads the space stage's pictures and drawings, builds a planar screen and font from them, and
 * draws on that screen through page variables kept in the game's image. Data goes from
 * load_space_assets through build_space_screen into the SpaceAssets that the drawing functions use
 * as game.assets. init_space_screen must run before they draw. Two pages alternate: a toggle bit
 * tells which one is shown, back_buffer and select_draw_page turn it into a draw segment, and
 * space_draw_page turns the segment into a page number. Selection and style are shared state, so a
 * caller inherits what the last one left.
 */
#include "ks1/space/space_assets.h"

#include <cstdlib>

#include "engine/data/container.h"
#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"

namespace ks1::state {

namespace {

constexpr std::uint16_t kDrawPointer = 0x2792;  // far pointer to the current draw page
constexpr std::uint16_t kViewMode = 0x2796;     // 0..2 select pages, above 2 leave them
constexpr std::uint16_t kDrawSegment = 0x2A15;  // u16: its high byte selects the page
// Clear means page 0 is shown and page 1 hidden, set means the reverse. The selection functions
// read it when called, so a flip has no effect on drawing until the next selection.
constexpr std::uint16_t kPageToggle = 0x2A5A;   // bit 0: the page that is shown
constexpr std::uint16_t kPagePointers = 0x499A;
constexpr std::uint16_t kPage1Pointer = 0x49BE;
constexpr std::uint16_t kPage0Pointer = 0x49C2;
constexpr std::uint16_t kViewSegment = 0x49C8;  // the draw segment of view modes 1 and 2
constexpr std::uint16_t kShownFlag = 0x49EE;    // byte: drawing goes to the shown page
constexpr std::uint16_t kSelectFlag = 0x49EF;   // byte: cleared by every selection
constexpr std::uint16_t kQuarter = 0x0347;      // the quarter the map shows
constexpr std::uint16_t kFreeFlight = 0x034B;   // 0xFFFF in free flight
constexpr std::uint16_t kShipA = 0x37D6;
constexpr std::uint16_t kShipC = 0x387C;
constexpr std::uint16_t kCharTable = 0x288A;
constexpr std::uint16_t kFlagTable = 0x2E51;
// An index into the party block, not an image address like the constants above.
constexpr std::size_t kFuel = 252;
constexpr std::uint8_t kClip = 0;  // clip to the screen

constexpr std::array<std::string_view, 6> kDrawingFiles = {"FONT.LY", "CH.LY",  "STATIONS.LY",
                                                           "GUNS.LY", "LED.LY", "SPTOP.LY"};

// A name that was not loaded gives one shared empty set, so the caller has a valid reference
// either way.
const engine::ly::Drawings& drawings_of(const SpaceGame& game, std::string_view name) {
    static const engine::ly::Drawings none;
    const auto it = game.assets.drawings.find(name);
    return it == game.assets.drawings.end() ? none : it->second;
}

// The error already carries the file name, so the loaders pass it on unchanged.
engine::Result<Bytes> read_asset(const engine::files::GameFiles& files, std::string_view name) {
    auto bytes = files.read_limited(name, kAssetBudget);
    if (!bytes) return std::unexpected(file_error(name, bytes.error()));
    return std::move(*bytes);
}

// One glyph of the space font in `colour`, unshadowed; afterwards the style holds the colour
// and mode 0.
std::int64_t draw_space_char(SpaceGame& game, std::uint32_t page, std::uint32_t code,
                             std::int64_t row, std::int64_t column, std::uint8_t colour) {
    auto& style = game.assets.style;
    style.colour = colour;
    style.mode = 0;
    const std::int64_t x = engine::text::draw_char(game.assets.fb, kClip, page, game.assets.font,
                                                   code, row, column, style, colour, false, colour);
    // Set again because draw_char is handed the style itself. The mode left here is what the next
    // space_fill_rect draws with.
    style.colour = colour;
    style.mode = 0;
    return x;
}

std::int64_t print_on(SpaceGame& game, engine::ByteView text, std::int16_t row, std::int16_t column,
                      std::uint8_t colour) {
    // The page is fixed for the whole text. Each glyph's returned x is the column of the next one,
    // so the advance comes from draw_char.
    const std::uint32_t page = space_draw_page(game);
    std::int64_t x = column;
    for (const std::uint8_t c : text) x = draw_space_char(game, page, c, row, x, colour);
    // Needed for an empty text, which skips the loop: the style still changes, and the starting
    // column is returned.
    game.assets.style.colour = colour;
    game.assets.style.mode = 0;
    return x;
}

}  // namespace

std::string file_error(std::string_view name, const engine::files::IoError& error) {
    return std::string(name) + ": " + error.to_text();
}

engine::Result<engine::bin::Pic> load_space_pic(const engine::files::GameFiles& files,
                                                std::string_view name) {
    auto bytes = read_asset(files, name);
    if (!bytes) return std::unexpected(bytes.error());
    auto pic = engine::bin::unpack_pic(*bytes);
    if (!pic) return std::unexpected(std::string(name) + ": " + pic.error().to_text());
    return std::move(*pic);
}

// All or nothing: the first file that cannot be read or parsed ends the load with its error, and
// what was read before it is dropped.
engine::Result<LoadedSpaceAssets> load_space_assets(const engine::files::GameFiles& files) {
    LoadedSpaceAssets out;
    for (const std::string_view name : kDrawingFiles) {
        auto bytes = read_asset(files, name);
        if (!bytes) return std::unexpected(bytes.error());
        auto drawings = engine::ly::parse(*bytes);
        if (!drawings)
            return std::unexpected(std::string(name) + ": " + drawings.error().to_text());
        out.drawings.emplace(std::string(name), std::move(*drawings));
    }
    auto spcpics = load_space_pic(files, "SPCPICS.PIC");
    if (!spcpics) return std::unexpected(spcpics.error());
    out.spcpics = std::move(*spcpics);
    auto stars = load_space_pic(files, "STARS.PIC");
    if (!stars) return std::unexpected(stars.error());
    out.stars = std::move(*stars);
    auto container = read_asset(files, "SPOBJ.DAT");
    if (!container) return std::unexpected(container.error());
    auto entries = engine::container::entries(*container);
    if (!entries) return std::unexpected("SPOBJ.DAT: " + entries.error().to_text());
    auto pictures = engine::bin::unpack_all(*entries);
    if (!pictures) return std::unexpected("SPOBJ.DAT: " + pictures.error().to_text());
    if (pictures->size() < 2)
        return std::unexpected(std::string("SPOBJ.DAT: missing station/ship pictures"));
    out.objects = std::move(*pictures);
    return out;
}

engine::Result<SpaceAssets> build_space_screen(engine::ByteView image, LoadedSpaceAssets loaded) {
    const auto it = loaded.drawings.find("FONT.LY");
    // A copy, because make_font takes the glyphs over while the whole map, FONT.LY included, moves
    // into the assets below. Without FONT.LY the font is built from an empty set.
    engine::ly::Drawings glyphs = it == loaded.drawings.end() ? engine::ly::Drawings{} : it->second;
    auto font = engine::text::make_font(std::move(glyphs), image, kCharTable, kFlagTable, 8);
    if (!font) return std::unexpected(std::string("S: font tables missing"));
    SpaceAssets assets;
    assets.spcpics = std::move(loaded.spcpics);
    assets.stars = std::move(loaded.stars);
    assets.objects = std::move(loaded.objects);
    assets.drawings = std::move(loaded.drawings);
    assets.fb.planes.assign(engine::fb::kPlanesBytes, 0);
    // Registers 0 to 7 hold their own number and 8 to 15 hold 16 to 23, so register 9 gets 17.
    for (unsigned i = 0; i < 16; ++i)
        engine::fb::set_palette_register(assets.fb, i,
                                         static_cast<std::uint8_t>(i < 8 ? i : i + 8));
    assets.font = std::move(*font);
    assets.style = engine::ly::DrawStyle{{0, 8, 16, 24}, 0, 0};
    return assets;
}

void init_space_screen(SpaceGame& game) {
    // View mode 0 must be in place before select_draw_page below: a mode above 2 would leave the
    // draw segment as it was, and modes 1 and 2 would choose another one.
    space_poke_word(game, kViewMode, 0);
    space_poke_word(game, 0x49D2, 0);
    space_poke_word(game, 0x49C6, 200);
    space_poke_word(game, 0x2798, 1);
    space_poke_word(game, 0x279A, 4);
    // Far pointers with offset 0 and segments 0x200 paragraphs, or 8192 bytes, apart: entry 0 is
    // A000:0000, entry 1 is A200:0000 and entry 7 is AE00:0000.
    for (std::uint16_t p = 0; p < 8; ++p)
        space_poke_dword(game, static_cast<std::uint16_t>(kPagePointers + 4 * p),
                         std::uint32_t{0xA000u + 0x200u * p} << 16);
    space_poke_word(game, 0x49BA, 0);
    space_poke_word(game, 0x49BC, 40);
    space_poke_dword(game, kPage1Pointer, 0xA2000000u);
    space_poke_dword(game, kPage0Pointer, 0xA0000000u);
    space_poke_byte(game, 0x49F8, 8);
    // Cleared before the selection that reads it, so page 0 is the shown page and the draw page.
    space_poke_word(game, kPageToggle, 0);
    select_draw_page(game);
    // Page 2 is not one of the two pages the toggle alternates, so flips leave the backdrop alone.
    engine::pic::blit_planes(game.assets.fb, game.assets.stars, 2 * engine::fb::kPageStride);
}

std::uint32_t space_draw_page(const SpaceGame& game) {
    // Half the segment's high byte, modulo 8: 0xA2 gives 81, whose low three bits are 1, and 0xA0
    // gives 0. The 0xB8 that select_draw_page stores in view modes 1 and 2 gives page 4. The far
    // pointer plays no part.
    return (space_peek_byte(game, kDrawSegment + 1) >> 1) & 7;
}

// Derives the hidden page from the toggle: bit 0 clear gives segment 0xA200, set gives 0xA000. The
// segment is stored, so this has to be called again after a flip.
void back_buffer(SpaceGame& game) {
    space_poke_byte(game, kShownFlag, 0);
    space_poke_byte(game, kSelectFlag, 0);
    const std::uint16_t m = space_peek_word(game, kViewMode);
    // Both flag bytes are written by now, although the draw segment and pointer keep their old
    // values.
    if (m > 2) return;
    const bool b = (space_peek_byte(game, kPageToggle) & 1) != 0;
    std::uint16_t segment = b ? 0xA000 : 0xA200;
    // These modes take the segment from the image whatever the toggle says, while the far pointer
    // below still follows the toggle.
    if (m == 1 || m == 2) segment = space_peek_word(game, kViewSegment);
    space_poke_word(game, kDrawSegment, segment);
    space_poke_dword(game, kDrawPointer, space_peek_dword(game, b ? kPage0Pointer : kPage1Pointer));
}

// The mirror of back_buffer: bit 0 set gives page 1 here and page 0 there. In view modes 1 and 2
// the high byte is the constant 0xB8, not the word at kViewSegment.
void select_draw_page(SpaceGame& game) {
    space_poke_byte(game, kShownFlag, 1);
    space_poke_byte(game, kSelectFlag, 0);
    const std::uint16_t m = space_peek_word(game, kViewMode);
    if (m > 2) return;
    const bool b = (space_peek_byte(game, kPageToggle) & 1) != 0;
    space_poke_byte(game, kDrawSegment, 0);
    space_poke_byte(game, kDrawSegment + 1, m == 1 || m == 2 ? 0xB8 : (b ? 0xA2 : 0xA0));
    space_poke_dword(game, kDrawPointer, space_peek_dword(game, b ? kPage1Pointer : kPage0Pointer));
}

void space_fill_rect(SpaceGame& game, std::int16_t row, std::int16_t column, std::int16_t height,
                     std::int16_t width, std::uint8_t colour) {
    // The colour is the caller's but the write mode is the shared style's, which is 0 after text.
    engine::prim::fill_rect(game.assets.fb, kClip, space_draw_page(game), row, column, height,
                            width, colour, game.assets.style.mode);
}

std::int64_t space_print_at(SpaceGame& game, engine::ByteView text, std::int16_t row,
                            std::int16_t column, std::uint8_t colour) {
    return print_on(game, text, row, column, colour);
}

void space_draw_labels(SpaceGame& game, const std::vector<SpaceLabel>& labels) {
    for (const SpaceLabel& label : labels)
        if (label.text) print_on(game, *label.text, label.row, label.column, label.colour);
}

void space_draw_station_item(SpaceGame& game, std::uint16_t n, std::int16_t row,
                             std::int16_t column) {
    if (n & 0x8000) return;
    const engine::ly::Drawings& drawings = drawings_of(game, "STATIONS.LY");
    engine::textlog::draw_glyph(game.assets.fb, kClip, space_draw_page(game), drawings, n, row,
                                column, game.assets.style);
}

void draw_status_glyph(SpaceGame& game, std::int16_t n, std::uint8_t colour) {
    if (n == 0) return;
    // Without fuel nothing but colour 7 is drawn. With fuel, a negative n turns any colour except
    // 7 into 2, so n = -3 with colour 4 draws in 2, while a positive n keeps the caller's colour.
    const bool fuel = party_byte(game, kFuel) != 0;
    std::uint8_t k = colour;
    if (!fuel) {
        if (colour != 7) return;
        k = 7;
    } else if (n < 0) {
        k = colour == 7 ? 7 : 2;
    }
    // The magnitude alone picks the glyph: -3 gives 211, and 300 gives 208 + 44 = 252. Widening to
    // int first keeps abs valid for -32768.
    const auto code = static_cast<std::uint32_t>(208 + std::abs(int{n}) % 256);
    back_buffer(game);
    draw_space_char(game, space_draw_page(game), code, 161, 297, k);
    select_draw_page(game);
    draw_space_char(game, space_draw_page(game), code, 161, 297, k);
}

std::uint16_t space_quarter(std::int16_t a, std::int16_t c) {
    // The boundary 186 belongs to the upper half on both axes: a = 186 with c = 185 is quarter 1,
    // and with c = 186 it is quarter 4.
    if (c < 186) return a >= 186 ? 1 : 2;
    return a >= 186 ? 4 : 3;
}

void update_view_quarter(SpaceGame& game) {
    // Any word with the sign bit set gets past this test, but plot_map_dot insists on 0xFFFF.
    // Returning here leaves the page selection untouched, while a full run ends on the hidden
    // page.
    if (static_cast<std::int16_t>(space_peek_word(game, kFreeFlight)) >= 0) return;
    const auto a = static_cast<std::int16_t>(space_peek_word(game, kShipA));
    const auto c = static_cast<std::int16_t>(space_peek_word(game, kShipC));
    const std::uint16_t q = space_quarter(a, c);
    back_buffer(game);
    if (space_peek_word(game, kQuarter) != q) {
        // The box is cleared on a change of quarter alone, so dots plotted earlier stay on the map
        // until then.
        space_poke_word(game, kQuarter, q);
        for (const bool shown : {true, false}) {
            if (shown)
                select_draw_page(game);
            else
                back_buffer(game);
            const std::uint32_t page = space_draw_page(game);
            const std::uint8_t mode = game.assets.style.mode;
            if (mode == engine::prim::kXor)
                engine::textlog::xor_rect(game.assets.fb, page, 2, 252, 59, 62, 0, true);
            else
                engine::textlog::erase_rect(game.assets.fb, false, page, 2, 252, 59, 62);
            // Covers the same box as the erase above: rows 2 to 60 are 59 rows, and columns 252 to
            // 313 are 62 columns.
            for (std::int32_t row = 2; row <= 60; ++row)
                engine::prim::draw_line(game.assets.fb.view(), kClip, page, row, 252, row, 313, 0,
                                        mode);
        }
    }
    plot_map_dot(game, a, c, q, 12);
    back_buffer(game);
}

void plot_map_dot(SpaceGame& game, std::int16_t a, std::int16_t c, std::uint16_t quarter,
                  std::uint8_t colour) {
    // A position in another quarter is skipped, not drawn at the edge. Returning here keeps the
    // page selection, while plotting leaves the hidden page selected.
    if (space_peek_word(game, kFreeFlight) != 0xFFFF || space_quarter(a, c) != quarter) return;
    const auto a1 = static_cast<std::int16_t>(a >= 186 ? a - 186 : a);
    const auto c1 = static_cast<std::int16_t>(c >= 186 ? c - 186 : c);
    // Scales 186 units to 58 rows and 59 columns, rounding down. For a = 279 and c = 93, in
    // quarter 1, a1 and c1 are 93: the row is 3 + 5394 / 186 = 32 and the column 253 + 5487 / 186
    // = 282. The largest offset, 185, gives row 60 and column 311, still inside the map box.
    const auto row = static_cast<std::int16_t>(3 + static_cast<std::int16_t>(c1 * 58) / 186);
    const auto column = static_cast<std::int16_t>(253 + static_cast<std::int16_t>(a1 * 59) / 186);
    for (const bool shown : {true, false}) {
        if (shown)
            select_draw_page(game);
        else
            back_buffer(game);
        const std::uint32_t page = space_draw_page(game);
        // Erased first so that a combining write mode such as XOR does not mix the dot with what
        // was there.
        engine::textlog::erase_small_rect(game.assets.fb, false, page, row, column, 1, 1);
        engine::prim::put_pixel(game.assets.fb.view(), kClip, page, row, column, colour,
                                game.assets.style.mode);
    }
}

}  // namespace ks1::state
