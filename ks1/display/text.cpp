#include "ks1/display/text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/present/textlog.h"
#include "ks1/machine/memory_access.h"
#include "ks1/machine/trace.h"

namespace ks1::menu {

namespace {

std::int64_t signed_word(const Machine& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::peek_ds(game, at, 2));
}

std::uint8_t ds_byte(const Machine& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
}

// The cursor, colours and write mode a print leaves in the image.
void store_print_state(Machine& game, const engine::text::TextStyle& style) {
    state::poke_ds_word(game, kCursorRow, static_cast<std::uint32_t>(style.row & 0xFFFF));
    state::poke_ds_word(game, kCursorX, static_cast<std::uint32_t>(style.x & 0xFFFF));
    state::poke_ds_byte(game, kColour, style.colour);
    state::poke_ds_byte(game, kTextColour, style.text_colour);
    state::poke_ds_byte(game, kWriteMode, 0);
}

constexpr std::uint8_t kBoxText = 6;
constexpr std::uint8_t kBoxFill = 9;
constexpr engine::text::Box kLargeBox{58, 3, 187, 142, 8};
constexpr engine::text::Box kMessageBox{169, 1, 189, 40, 9};

}  // namespace

std::uint32_t page_of_cell(const Machine& game, std::uint16_t cell) {
    const state::FarPtr p = state::peek_far_ptr(game, cell);
    const std::uint32_t linear = (std::uint32_t{p.segment} * 16 + p.offset) & 0xFFFF;
    return linear >> 13;
}

std::shared_ptr<const engine::ly::Drawings> game_drawings(const Machine& game,
                                                          std::string_view name) {
    const std::optional<std::uint64_t> stamp = state::game_file_stamp(game, name);
    if (auto kept = state::kept_parse<engine::ly::Drawings>(game, name, stamp)) return kept;
    const std::optional<Bytes> file = state::read_game_file(game, name);
    if (!file) return nullptr;
    auto drawings = engine::ly::parse(*file);
    if (!drawings) return nullptr;
    auto parsed = std::make_shared<const engine::ly::Drawings>(std::move(*drawings));
    state::keep_parse(game, name, stamp, parsed);
    return parsed;
}

namespace {

// The game font with the image's advance and class tables it was made with.
struct KeptFont {
    std::shared_ptr<const engine::ly::Drawings> drawings;
    std::array<std::uint8_t, 512> tables{};
    std::shared_ptr<const engine::text::Font> font;
};

constexpr std::string_view kFontFile = "FONT.LY";
constexpr std::string_view kFontKey = "font: FONT.LY";

std::array<std::uint8_t, 512> font_tables(const Machine& game) {
    std::array<std::uint8_t, 512> t{};
    const auto& ds = game.memory.ds;
    std::copy_n(ds.begin() + kFontWidths, 256, t.begin());
    std::copy_n(ds.begin() + kFontFlags, 256, t.begin() + 256);
    return t;
}

// Whether the image holds these tables, compared where they lie.
bool same_tables(const Machine& game, const std::array<std::uint8_t, 512>& tables) {
    const std::uint8_t* ds = game.memory.ds.data();
    return std::memcmp(tables.data(), ds + kFontWidths, 256) == 0 &&
           std::memcmp(tables.data() + 256, ds + kFontFlags, 256) == 0;
}

}  // namespace

engine::text::Font make_game_font(const Machine& game, engine::ly::Drawings drawings) {
    // Both tables lie inside the 65,536-byte image, so the font is always made.
    return *engine::text::make_font(std::move(drawings), game.memory.ds, kFontWidths, kFontFlags,
                                    kFontDropMask);
}

std::shared_ptr<const engine::text::Font> load_font(const Machine& game) {
    // While the store keeps the generation under which the last font's file was found as it
    // was, that file is the one the font was made from: only the tables are compared.
    const engine::files::GameFiles* store = state::game_file_store(game);
    const std::optional<std::uint64_t> generation =
        store != nullptr ? store->generation() : std::nullopt;
    Machine::FontCheck& check = game.font_check;
    if (check.font && generation && check.store == store && check.generation == *generation) {
        const auto& last = *static_cast<const KeptFont*>(check.font.get());
        if (same_tables(game, last.tables)) return last.font;
    }
    // The font found or made under a stamp of its file is the one the check keeps next.
    const auto found = [&](std::shared_ptr<const KeptFont> font, bool stamped) {
        if (stamped && generation)
            check = {store, *generation, font};
        else
            check = {};
        return font->font;
    };
    // Kept under the file's stamp: while it holds, the file's parse is the one the font was
    // made from, so only the tables are compared. Without a stamp, under 0 with the parse.
    const std::optional<std::uint64_t> file_stamp = state::game_file_stamp(game, kFontFile);
    const std::optional<std::uint64_t> stamp = file_stamp.value_or(0);
    const auto kept = state::kept_parse<KeptFont>(game, kFontKey, stamp);
    if (kept && file_stamp && same_tables(game, kept->tables)) return found(kept, true);
    const std::array<std::uint8_t, 512> tables = font_tables(game);
    const std::shared_ptr<const engine::ly::Drawings> drawings = game_drawings(game, kFontFile);
    if (!drawings) {
        check = {};
        return nullptr;
    }
    // Made again when the file was parsed again or the tables changed.
    if (kept && kept->drawings == drawings && kept->tables == tables)
        return found(kept, file_stamp.has_value());
    auto font = std::make_shared<const engine::text::Font>(make_game_font(game, *drawings));
    auto made = std::make_shared<const KeptFont>(KeptFont{drawings, tables, font});
    state::keep_parse(game, kFontKey, stamp, made);
    return found(made, file_stamp.has_value());
}

engine::text::TextStyle read_text_window(const Machine& game) {
    engine::text::TextStyle style;
    style.left = signed_word(game, kTabStop1);
    style.second_left = signed_word(game, kTabStop2);
    style.page = page_of_cell(game, kDrawPage);
    style.row = signed_word(game, kCursorRow);
    style.x = signed_word(game, kCursorX);
    style.indent = signed_word(game, kBoxLeft);
    for (std::uint16_t i = 0; i < 4; ++i) style.modes[i] = ds_byte(game, kColourMap + i);
    style.colour = ds_byte(game, kColour);
    style.text_colour = ds_byte(game, kTextColour);
    style.shadow_colour = ds_byte(game, kShadowColour);
    style.column_char = ds_byte(game, kTabChar);
    style.clip = 0;
    style.shadow = ds_byte(game, kTextFlags) & 1;
    return style;
}

void print_at(Machine& game, ByteView text, std::int32_t row, std::int32_t x) {
    const std::shared_ptr<const engine::text::Font> font = load_font(game);
    if (!font) return;
    engine::text::TextStyle style = read_text_window(game);
    style.row = row;
    style.x = x;
    engine::text::print(style, game.screen, *font, text);
    store_print_state(game, style);
}

void print_box_text(Machine& game, ByteView text, bool large) {
    state::poke_ds_byte(game, kTextFlags, ds_byte(game, kTextFlags) | 1u);
    if (const std::shared_ptr<const engine::text::Font> font = load_font(game)) {
        engine::text::TextStyle style = read_text_window(game);
        engine::text::print_wrapped(style, game.screen, *font, text,
                                    large ? kLargeBox : kMessageBox, kBoxText, kBoxFill);
        store_print_state(game, style);
    }
    state::poke_ds_byte(game, kTextFlags, ds_byte(game, kTextFlags) & 0xFEu);
}

void draw_ground_ly_item(Machine& game, std::uint32_t n, std::int32_t row, std::int32_t x) {
    const std::shared_ptr<const engine::ly::Drawings> drawings = game_drawings(game, "GROUND.LY");
    if (!drawings) return;
    engine::ly::DrawStyle style{{0x00, 0x08, 0x10, 0x18}, ds_byte(game, kColour), 0};
    engine::textlog::draw_glyph(game.screen, 0, page_of_cell(game, kDrawPage), *drawings, n, row, x,
                                style);
    state::poke_ds_byte(game, kColour, style.colour);
    state::poke_ds_byte(game, kWriteMode, style.mode);
}

void set_text_colour(Machine& game, std::uint8_t c) {
    state::poke_ds_byte(game, kColour, c);
    state::poke_ds_byte(game, kTextColour, c);
}

}  // namespace ks1::menu
