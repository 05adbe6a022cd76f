/*
 * Loads and saves the look settings as TOML text and works out window sizes that keep the game's
 * proportion. On loading, the bytes pass a size check, a UTF-8 check and a guarded parse before
 * the table is turned into a record; a failure at one of these steps becomes a LookSource value
 * and the caller gets the default record. Loaded and default records alike then go through the
 * same corrections. Those depend on the menu bar height, which comes from one shared, replaceable
 * source, so a caller with its own height must install it before loading.
 */
#include "app/look/look.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "app/look/look_toml.h"
#include "app/look/look_words.h"
#include "app/look/settings.h"
#include "app/look/toml_read.h"
#include "app/panels/registry.h"
#include "app/start/startup.h"
#include "engine/core/panic.h"
#include "engine/core/utf8.h"
#include "engine/io/files.h"

namespace app::look {

namespace fs = std::filesystem;
using look_toml::Word;

// look.toml is small and flat: 16 levels, 512 brackets and dots in all.
constexpr toml_read::Limits kGuardLimits{
    .max_bytes = look::kMaxFileBytes, .max_nested = 16, .max_statement = 16, .max_total = 512};

namespace {

constexpr std::int32_t kDefaultMenuBarHeight = 19;
// Height that goes with kRatioWidth when the bar is counted in: 1120 less the default bar of 19
// gives 1101, the default window height in Look.
constexpr std::uint32_t kRatioHeightWithBar = 1120;

// Face names of older files, stored by index.
constexpr std::array<std::string_view, 8> kLegacyFaceNames{
    "noto_sans",      "noto_serif", "ibm_plex_mono",      "courier_prime",
    "press_start_2p", "orbitron",   "px437_ibm_ega_8x14", "vt323"};

// The static sits inside the function so that it is constructed on first use, and the reference
// lets the getter and the setter work on the same object.
std::function<std::int32_t()>& menu_bar_height_source() {
    static std::function<std::int32_t()> source;
    return source;
}

// A name that matches no key gives face 0 instead of an error, so a face that is no longer offered
// does not cost the user the rest of the settings.
std::uint8_t face_of_name(std::string_view name) {
    for (std::size_t i = 0; i < look_words::kFaceKeys.size(); ++i)
        if (look_words::kFaceKeys[i] == name) return static_cast<std::uint8_t>(i);
    return 0;
}

// Declared ahead because read_font calls it before its definition.
std::optional<SavedFont> read_font_entry(std::string_view key, const toml::node& value);

// A font is either the string "original" or a table with exactly one entry; another string,
// another kind of node or a table of another size counts as a bad value.
std::optional<SavedFont> read_font(const toml::node& node) {
    if (const auto* string = node.as_string()) {
        if (string->get() == "original") return SavedFont{SavedFont::Original{}};
        return std::nullopt;
    }
    const toml::table* table = node.as_table();
    if (!table || table->size() != 1) return std::nullopt;
    // The size check above guarantees one entry, so the loop returns in its first pass.
    for (auto&& [key, value] : *table) return read_font_entry(key.str(), value);
    return std::nullopt;
}

// The one entry of a font table.
std::optional<SavedFont> read_font_entry(std::string_view key, const toml::node& value) {
    if (key == "file") {
        if (const auto* path = value.as_string()) return SavedFont{SavedFont::File{path->get()}};
        return std::nullopt;
    }
    if (key != "builtin") return std::nullopt;
    // Files written by to_toml hold the face by name; the integer form below is still accepted and
    // goes through the legacy list.
    if (const auto* name = value.as_string()) {
        return SavedFont{SavedFont::Builtin{face_of_name(name->get())}};
    }
    // An integer outside 0 to 255 is refused, while one inside the range but past the legacy list
    // is accepted.
    const std::optional<std::int64_t> index = look_toml::read_int(value, 0, 255);
    if (!index) return std::nullopt;
    const auto i = static_cast<std::size_t>(*index);
    // The index is turned into a name first and then looked up among the present keys, so index 4
    // means "press_start_2p" wherever that key stands now, or face 0 if it is gone. The order of
    // kLegacyFaceNames is therefore part of the file format.
    const std::string_view name = i < kLegacyFaceNames.size() ? kLegacyFaceNames[i] : "";
    return SavedFont{SavedFont::Builtin{face_of_name(name)}};
}

// Takes three integers in the order r, g, b. The 0 to 255 range given to read_ints is what makes
// the narrowing casts below lossless.
std::optional<Rgb> read_rgb(const toml::node& node) {
    const auto values = look_toml::read_ints(node, 3, 0, 255);
    if (!values) return std::nullopt;
    return Rgb{static_cast<std::uint8_t>((*values)[0]), static_cast<std::uint8_t>((*values)[1]),
               static_cast<std::uint8_t>((*values)[2])};
}

std::optional<bool> read_bool(const toml::node& node) {
    if (const auto* value = node.as_boolean()) return value->get();
    return std::nullopt;
}

// The returned reader holds the word table by reference, so the table must outlive it; pass the
// look_words tables, not a temporary.
template <typename E, std::size_t N>
auto word_reader(const std::array<Word, N>& words) {
    return [&words](const toml::node& node) { return look_toml::read_enum<E>(node, words); };
}

// The record from the root table; nothing when any known key holds a bad value.
std::optional<Look> read_look(const toml::table& root) {
    Look look;
    // The upper bound equals the largest 32-bit value, so the cast keeps every accepted number
    // intact.
    const auto u32 = [](const toml::node& node) -> std::optional<std::uint32_t> {
        const auto value = look_toml::read_int(node, 0, 0xFFFFFFFF);
        if (!value) return std::nullopt;
        return static_cast<std::uint32_t>(*value);
    };
    const auto pos = [](const toml::node& n) { return look_toml::read_pair<std::int32_t>(n); };
    const auto size = [](const toml::node& n) { return look_toml::read_pair<std::uint32_t>(n); };
    using look_toml::read_field;
    // Gives null for a key that is not in the table; the readers below receive that null.
    const auto get = [&root](std::string_view key) { return root.get(key); };
    // The chain stops at the first reader that reports failure. By then some fields of the local
    // record may be filled, which is harmless because the whole record is dropped. A new setting
    // needs a line here and one in to_toml.
    const bool ok =
        read_field(get("mouse"), look.mouse, read_bool) &&
        read_field(get("scale"), look.scale, word_reader<Scale>(look_words::kScale)) &&
        read_field(get("shape"), look.shape, word_reader<Shape>(look_words::kShape)) &&
        read_field(get("filter"), look.filter, word_reader<Filter>(look_words::kFilter)) &&
        read_field(get("screen"), look.screen, word_reader<Screen>(look_words::kScreen)) &&
        read_field(get("palette"), look.palette, word_reader<Palette>(look_words::kPalette)) &&
        read_field(get("font"), look.font, read_font) &&
        read_field(get("bold"), look.bold, read_bool) &&
        read_field(get("text_colour"), look.text_colour,
                   word_reader<TextColour>(look_words::kTextColour)) &&
        read_field(get("background"), look.background,
                   word_reader<Background>(look_words::kBackground)) &&
        read_field(get("custom_tint"), look.custom_tint, read_rgb) &&
        read_field(get("custom_background"), look.custom_background, read_rgb) &&
        read_field(get("window_size"), look.window_size, size) &&
        look_toml::read_set(get("window_pos"), look.window_pos, pos) &&
        read_field(get("fullscreen"), look.fullscreen, read_bool) &&
        read_field(get("layout"), look.layout, settings::read_layout) &&
        read_field(get("classic_combat"), look.classic_combat, read_bool) &&
        read_field(get("disable_unused_skills"), look.disable_unused_skills, read_bool) &&
        read_field(get("grenade_range"), look.grenade_range, read_bool) &&
        read_field(get("npc_selective_autofire"), look.npc_selective_autofire, read_bool) &&
        read_field(get("npc_playback_ms"), look.npc_playback_ms, u32) &&
        read_field(get("menu_sound"), look.menu_sound, word_reader<OnOff>(look_words::kOnOff)) &&
        read_field(get("autosave"), look.autosave, word_reader<OnOff>(look_words::kOnOff));
    if (!ok) return std::nullopt;
    return look;
}

// Corrections that every loaded record gets, the default record among them.
void fix_up(Look& look) {
    // Taken once, in 64 bits, so that the product with the width below cannot overflow.
    const std::uint64_t base = base_height();
    auto& [width, height] = look.window_size;
    // A zero side makes the stored size useless, so both sides return to the base size.
    if (width == 0 || height == 0) {
        look.window_size = {kRatioWidth, static_cast<std::uint32_t>(base)};
    } else {
        // The stored height is not kept: it is derived again from the width, rounded to nearest.
        // With a base of 1101, width 1620 gives (1620 * 1101 + 540) / 1080 = 1652. Width 20000 is
        // first cut to 8192, whose height of 8351 is then cut to 8192 too.
        width = std::clamp<std::uint32_t>(width, 1, kMaxSide);
        const std::uint64_t from_width = (width * base + kRatioWidth / 2) / kRatioWidth;
        height = static_cast<std::uint32_t>(std::min<std::uint64_t>(from_width, kMaxSide));
    }
    settings::normalize_layout(look.layout);
}

// Sorts read errors into sources. Telling Missing from Unreadable matters because kept_as_is
// protects the file in the second case but not in the first.
LookSource read_file(const fs::path& path, const std::vector<std::string>& names, Look& out) {
    auto bytes = engine::files::read_path_limited(path, kMaxFileBytes);
    if (!bytes) {
        switch (bytes.error().kind) {
            case engine::files::IoErrorKind::InvalidData:
                return LookSource::TooLarge;
            case engine::files::IoErrorKind::NotFound:
                return LookSource::Missing;
            default:
                // An absent file can also arrive under another error kind, so the system code is
                // checked as well.
                return bytes.error().code == std::errc::no_such_file_or_directory
                           ? LookSource::Missing
                           : LookSource::Unreadable;
        }
    }
    // A view into the bytes, without a copy; it is valid only while `bytes` lives, which covers
    // the call below.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return read_text(text, names, out);
}

}  // namespace

LookSource read_text(std::string_view text, const std::vector<std::string>& names, Look& out) {
    // Repeated here because callers can pass text that did not come through the limited read in
    // read_file.
    if (text.size() > kMaxFileBytes) return LookSource::TooLarge;
    // The lossy conversion alters invalid sequences, so a difference from the input shows that the
    // text was not UTF-8.
    if (engine::utf8::lossy(text) != text) return LookSource::NotUtf8;
    auto parsed = toml_read::parse(text, "look.toml", kGuardLimits);
    if (!parsed) {
        const toml_read::Fault fault = parsed.error().fault;
        // These four faults mean the text itself is malformed; the remaining ones are reported as
        // exceeded limits.
        return fault == toml_read::Fault::Syntax || fault == toml_read::Fault::NonAscii ||
                       fault == toml_read::Fault::Escape || fault == toml_read::Fault::NotUtf8
                   ? LookSource::BadToml
                   : LookSource::OverLimits;
    }
    toml::table root = std::move(*parsed);
    // Must come before read_look, which judges the layout by what is left in the table.
    retain_known_components(root, names);
    std::optional<Look> look = read_look(root);
    if (!look) return LookSource::BadValue;
    // Assigned only after everything has succeeded, which is how `out` stays untouched on failure.
    out = std::move(*look);
    return LookSource::File;
}

namespace {

// Widens the bytes to integers so that they are written as numbers, in the order read_rgb expects.
std::string rgb_text(Rgb rgb) {
    const std::array<std::int64_t, 3> values{rgb.r, rgb.g, rgb.b};
    return look_toml::array(values);
}

}  // namespace

fs::path settings_path() {
    const fs::path folder = main::exe_folder();
    // Without a known folder the relative path is resolved against the working directory.
    if (folder.empty()) return "look.toml";
    return folder / "look.toml";
}

std::int32_t menu_bar_height() {
    const auto& source = menu_bar_height_source();
    // An empty std::function tests false; calling it would throw, so the default is used instead.
    return source ? source() : kDefaultMenuBarHeight;
}

void set_menu_bar_height(std::function<std::int32_t()> source) {
    menu_bar_height_source() = std::move(source);
}

std::uint32_t base_height_for(std::int32_t menu_bar_height) {
    // Negative heights become 0 before the cast, which would otherwise turn them into huge
    // unsigned values.
    const auto bar = static_cast<std::uint32_t>(std::max(menu_bar_height, 0));
    // Comparing before subtracting prevents unsigned wraparound: a bar of 19 gives 1101, and one
    // of 1120 or more gives 1.
    return bar < kRatioHeightWithBar ? kRatioHeightWithBar - bar : 1;
}

std::uint32_t base_height() {
    return base_height_for(menu_bar_height());
}

LoadedLook load(const fs::path& path, const panels::PanelRegistry& registry) {
    LoadedLook loaded;
    loaded.source = read_file(path, panels::names(registry), loaded.look);
    if (loaded.source != LookSource::File) loaded.look = Look{};
    // The default record needs this as well, since its height of 1101 assumes a bar of 19; with a
    // bar of 25 it becomes 1095.
    fix_up(loaded.look);
    return loaded;
}

// File is excluded because its contents were taken over, and Missing because there is nothing to
// preserve.
bool kept_as_is(LookSource source) {
    return source != LookSource::File && source != LookSource::Missing;
}

std::string to_toml(const Look& look) {
    look_toml::Writer out;
    using look_toml::boolean;
    using look_toml::quoted_word;
    out.key("mouse", boolean(look.mouse));
    out.key("scale", quoted_word(look_words::kScale, look.scale));
    out.key("shape", quoted_word(look_words::kShape, look.shape));
    out.key("filter", quoted_word(look_words::kFilter, look.filter));
    out.key("screen", quoted_word(look_words::kScreen, look.screen));
    out.key("palette", quoted_word(look_words::kPalette, look.palette));
    // In TOML a key after a table header belongs to that table. A font that needs its own section
    // must therefore wait until the top-level keys are written; only the plain string form can go
    // here.
    const bool font_is_table = !std::holds_alternative<SavedFont::Original>(look.font.value);
    if (!font_is_table) out.key("font", look_toml::quoted("original"));
    out.key("bold", boolean(look.bold));
    out.key("text_colour", quoted_word(look_words::kTextColour, look.text_colour));
    out.key("background", quoted_word(look_words::kBackground, look.background));
    out.key("custom_tint", rgb_text(look.custom_tint));
    out.key("custom_background", rgb_text(look.custom_background));
    out.key("window_size", look_toml::pair(look.window_size.first, look.window_size.second));
    // An unset position is left out altogether, as TOML has no null value.
    if (const auto& p = look.window_pos)
        out.key("window_pos", look_toml::pair(p->first, p->second));
    out.key("fullscreen", boolean(look.fullscreen));
    out.key("classic_combat", boolean(look.classic_combat));
    out.key("disable_unused_skills", boolean(look.disable_unused_skills));
    out.key("grenade_range", boolean(look.grenade_range));
    out.key("npc_selective_autofire", boolean(look.npc_selective_autofire));
    out.key("npc_playback_ms", std::to_string(look.npc_playback_ms));
    out.key("menu_sound", quoted_word(look_words::kOnOff, look.menu_sound));
    out.key("autosave", quoted_word(look_words::kOnOff, look.autosave));
    if (font_is_table) {
        out.section({"font"});
        if (const auto* builtin = std::get_if<SavedFont::Builtin>(&look.font.value)) {
            // Reading cannot produce such a face, since face_of_name returns an index into the
            // keys or 0; it would have to be set elsewhere in the program.
            if (builtin->face >= look_words::kFaceKeys.size()) {
                engine::panic("look.toml: no built-in face " + std::to_string(builtin->face));
            }
            // Stored by name, so reordering kFaceKeys does not change the meaning of saved files.
            out.key("builtin", look_toml::quoted(look_words::kFaceKeys[builtin->face]));
        } else {
            out.key("file", look_toml::quoted(std::get<SavedFont::File>(look.font.value).path));
        }
    }
    settings::write_layout(look.layout, out);
    return out.text();
}

std::expected<void, std::string> save(const Look& look, const fs::path& path) {
    const std::string text = to_toml(look);
    // Views the bytes of `text`, which must stay alive and unchanged until the write returns.
    const engine::ByteView bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    auto written = engine::files::write_path(path, bytes);
    if (!written) return std::unexpected(path.string() + ": " + written.error().to_text());
    return {};
}

bool toml_within_limits(std::string_view text) {
    // Uses the same limits as read_text, so both agree on what is too deeply nested or too long.
    return !toml_read::check(text, kGuardLimits);
}

std::pair<std::uint32_t, std::uint32_t> fit_aspect_size(
    std::pair<std::uint32_t, std::uint32_t> size,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> previous,
    std::pair<std::uint32_t, std::uint32_t> ratio) {
    // Sides and ratio parts are raised to at least 1, which rules out division by zero; 64 bits
    // hold the products of two 32-bit values.
    const std::uint64_t w = std::max<std::uint64_t>(size.first, 1);
    const std::uint64_t rw = std::max<std::uint64_t>(ratio.first, 1);
    const std::uint64_t rh = std::max<std::uint64_t>(ratio.second, 1);
    // Adding half the divisor rounds to nearest. For ratio 1080:1101, width 1200 gives (1101 *
    // 1200 + 540) / 1080 = 1223.
    const std::uint64_t height_from_width = (rh * w + rw / 2) / rw;
    std::uint64_t out_w = w, out_h = height_from_width;
    if (previous) {
        const std::uint64_t h = std::max<std::uint64_t>(size.second, 1);
        const std::uint64_t width_from_height = (rw * h + rh / 2) / rh;
        const std::uint64_t ph = previous->second, pw = previous->first;
        // Absolute differences, formed larger minus smaller because the values are unsigned.
        const std::uint64_t dh = h > ph ? h - ph : ph - h;
        const std::uint64_t dw = w > pw ? w - pw : pw - w;
        // The strict comparison leaves ties to the width. Growing from 1080 by 1101 to 1080 by
        // 1201 gives dh 100 and dw 0, so the height stays 1201 and the width becomes 1178.
        if (dh > dw) out_w = width_from_height, out_h = h;
    }
    return {static_cast<std::uint32_t>(std::min<std::uint64_t>(out_w, kMaxSide)),
            static_cast<std::uint32_t>(std::min<std::uint64_t>(out_h, kMaxSide))};
}

std::pair<std::uint32_t, std::uint32_t> fit_in_room(std::pair<std::uint32_t, std::uint32_t> size,
                                                    std::uint32_t bar,
                                                    std::pair<std::uint32_t, std::uint32_t> room,
                                                    std::pair<std::uint32_t, std::uint32_t> ratio) {
    // The sum is made in 64 bits so that a large height plus the bar cannot wrap and seem to fit.
    if (size.first <= room.first && std::uint64_t{size.second} + bar <= room.second) return size;
    const std::uint64_t rw = std::max<std::uint64_t>(ratio.first, 1);
    const std::uint64_t rh = std::max<std::uint64_t>(ratio.second, 1);
    // Rows left for the area under the bar, or 1 when the bar takes up the whole room.
    const std::uint64_t high = room.second > bar ? room.second - bar : 1;
    // The widest area that meets all three bounds. For size 1080 by 1101, bar 19, room 1920 by
    // 1000 and ratio 1080:1101, `high` is 981 and 981 * 1080 / 1101 rounds down to 962; the height
    // derived from 962 is 981, which just fits.
    std::uint64_t w = std::min<std::uint64_t>({size.first, room.first, high * rw / rh});
    // A room with no width, or very few rows, would give 0; the minimum of 1 takes precedence over
    // fitting.
    w = std::max<std::uint64_t>(w, 1);
    const auto height = [&](std::uint64_t width) { return (rh * width + rw / 2) / rw; };
    while (w > 1 && height(w) > high) --w;
    return {static_cast<std::uint32_t>(w),
            static_cast<std::uint32_t>(std::clamp<std::uint64_t>(height(w), 1, kMaxSide))};
}

}  // namespace app::look
