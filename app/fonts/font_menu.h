#pragma once

// The font choice and the fonts behind it: the three built-in faces, font files checked before
// FreeType reads them and cached per thread, single glyphs rendered for the glyph cache, and the
// listing of a fonts folder for the Text menu.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/look/look.h"
#include "engine/core/result.h"

namespace app {

// Where a glyph's coverage bitmap sits and how far the pen moves, in whole pixels (the advance
// in fractions of a pixel).
struct GlyphMetrics {
    std::int32_t xmin = 0;  // left column of the bitmap from the pen position
    std::int32_t ymin = 0;  // bottom row of the bitmap from the baseline, positive upwards
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float advance = 0;
    bool operator==(const GlyphMetrics&) const = default;
};

// A rendered glyph: its metrics and width x height coverage bytes, row by row, 0 to 255.
struct RenderedGlyph {
    GlyphMetrics metrics;
    engine::Bytes bitmap;
};

// A parsed font: immutable once built and shared between threads. It owns its bytes and its own
// FreeType instance; a lock serialises the calls into FreeType, so one face serves one thread at
// a time.
class LoadedFont {
public:
    struct Face;  // the FreeType side, private to the font code
    LoadedFont(std::unique_ptr<Face> face, std::string name, bool bold);
    ~LoadedFont();
    LoadedFont(const LoadedFont&) = delete;
    LoadedFont& operator=(const LoadedFont&) = delete;

    // The family name.
    const std::string& name() const { return name_; }
    // The font declares itself bold (bit 5 of fsSelection in its OS/2 table).
    bool bold() const { return bold_; }
    // FNV-1a 64 of the font's bytes: equal for every load of the same file.
    std::uint64_t identity() const;

    // The glyph index of a character in the font's character map; 0 when it is not mapped.
    std::uint32_t glyph_index(char32_t ch) const;
    bool has_glyph(char32_t ch) const { return glyph_index(ch) != 0; }
    // The metrics of the character's glyph (glyph 0 when unmapped) at `px` pixels to the em,
    // without rendering it; nothing when FreeType fails.
    std::optional<GlyphMetrics> metrics(char32_t ch, float px) const;

    // The horizontal line metrics in font units (descender negative); none when the font
    // declares no em size.
    struct LineMetrics {
        std::int32_t ascender = 0, descender = 0;
        std::uint32_t units_per_em = 0;
    };
    std::optional<LineMetrics> line_metrics() const;
    // The horizontal kerning of a glyph pair from the font's kern table, in font units; 0 for
    // a font without one (monospace faces have none).
    std::int32_t kerning(std::uint32_t left_glyph, std::uint32_t right_glyph) const;
    // Whether the font has a kern table (without one, `kerning` is 0 for every pair).
    bool has_kerning() const;

    const Face& face() const { return *face_; }

private:
    std::unique_ptr<Face> face_;
    std::string name_;
    bool bold_ = false;
};

using FontRef = std::shared_ptr<const LoadedFont>;  // empty: no usable font

namespace font_menu {

inline constexpr std::uint64_t kMaxFontFileBytes = 33554432;
inline constexpr std::size_t kFileCacheEntries = 64;

// The Text menu's labels of the built-in faces, by face number.
inline constexpr std::array<std::string_view, 3> kBuiltinLabels{"IBM EGA 8x14 (Px437, default)",
                                                                "IBM Plex Mono", "VT323"};

// Checks the font's structure and parses it with FreeType; empty when any check refuses it.
FontRef parse_font(engine::Bytes bytes);

// Size and last-write time (nanoseconds since 1970) of a regular file.
struct FileStamp {
    std::uint64_t size = 0;
    std::optional<std::int64_t> mtime_ns;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a path that names a regular file (not a directory, not a symbolic link).
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// The font of a file through the calling thread's cache, keyed by path and stamp. A file that
// cannot be used prints "font skipped: <path> (invalid or unsupported font)" on standard error,
// once for each stamp it shows.
FontRef load_font_file(const std::filesystem::path& path, const std::optional<FileStamp>& stamp);

// Renders the character (glyph 0 when unmapped) at `px` pixels; nothing when FreeType fails.
std::optional<RenderedGlyph> rasterize_glyph(const LoadedFont& font, char32_t ch, float px);

// The folders a named font file is looked up in: the local fonts folder, then the system font
// folders with their subfolders.
struct FontFolders {
    std::filesystem::path local;
    std::vector<std::filesystem::path> system;
};

// The local fonts folder is beside look.toml; the system folders are the XDG user fonts folders
// (XDG_DATA_HOME/fonts or ~/.local/share/fonts, and ~/.fonts), /usr/local/share/fonts and
// /usr/share/fonts.
FontFolders default_folders();

// Resolves a font choice: nothing for `Original`, for a face number above 2 and for a file that
// is not a plain name or holds no usable font. Without folders the default folders serve, and the
// calling thread keeps each choice's face for a quarter of a second before resolving it again, so
// a replaced or removed file shows within that time.
FontRef load_font(const SavedFont& choice);
FontRef load_font(const SavedFont& choice, const FontFolders& folders);

// The choice for panel text that follows no look setting: "segoeui.ttf" when it loads, else
// built-in face 1.
SavedFont default_font();
SavedFont default_font(const FontFolders& folders);

// A face the program tries on its own (the default and bold page faces): as load_font, but a
// file that is in none of the folders is no fault and goes unreported.
FontRef load_optional_font(const SavedFont& choice);
FontRef load_optional_font(const SavedFont& choice, const FontFolders& folders);

// One font file of a listed folder, as the folder listing last saw it.
struct ListingEntry {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::optional<std::pair<std::string, std::string>> result;  // (display name, file name)
};
using ListingCache = std::map<std::filesystem::path, ListingEntry>;

// The usable .ttf and .otf files of a folder as (display name, file name), sorted by display
// name then file name as bytes. Files whose size and last-write time are unchanged since the
// last listing are not read again; the cache is replaced by this listing's entries.
std::vector<std::pair<std::string, std::string>> list_fonts(ListingCache& cache,
                                                            const std::filesystem::path& folder);

}  // namespace font_menu

}  // namespace app
