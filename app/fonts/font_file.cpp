// Font files and glyph rendering: the check before FreeType, the per-thread font-file cache and
// single glyphs for the glyph cache.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "app/fonts/font_menu.h"
#include "app/fonts/sfnt_check.h"
#include "engine/core/fnv.h"
#include "engine/core/utf8.h"

namespace app {

namespace fs = std::filesystem;

// FreeType keeps reading the bytes it parsed, so the face owns them. A face serves one thread
// at a time: every call into FreeType holds the lock.
struct LoadedFont::Face {
    engine::Bytes bytes;
    std::uint64_t identity = 0;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    mutable std::mutex mutex;
    mutable FT_F26Dot6 size = 0;  // the pixel size last set, 26.6; 0 before the first

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // Caller holds the lock.
    bool set_size(float px) const {
        if (!std::isfinite(px) || px <= 0 || px > 65535) return false;
        const auto wanted = static_cast<FT_F26Dot6>(std::lround(px * 64.0f));
        if (wanted <= 0) return false;
        if (wanted == size) return true;
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
        request.width = wanted;
        request.height = wanted;
        if (FT_Request_Size(face, &request) != 0) {
            size = 0;
            return false;
        }
        size = wanted;
        return true;
    }

    // Loads the character's glyph outline at `px`; FreeType presets the bitmap box that
    // rendering gives. Caller holds the lock.
    bool load(char32_t ch, float px) const {
        if (!set_size(px)) return false;
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        return FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
    }

    // The metrics of the glyph in the slot. Caller holds the lock.
    GlyphMetrics slot_metrics() const {
        const FT_GlyphSlot slot = face->glyph;
        GlyphMetrics m;
        m.xmin = slot->bitmap_left;
        m.width = slot->bitmap.width;
        m.height = slot->bitmap.rows;
        m.ymin = slot->bitmap_top - static_cast<std::int32_t>(slot->bitmap.rows);
        m.advance = static_cast<float>(slot->advance.x) / 64.0f;
        return m;
    }
};

LoadedFont::LoadedFont(std::unique_ptr<Face> face, std::string name, bool bold)
    : face_(std::move(face)), name_(std::move(name)), bold_(bold) {}

LoadedFont::~LoadedFont() = default;

std::uint64_t LoadedFont::identity() const {
    return face_->identity;
}

std::uint32_t LoadedFont::glyph_index(char32_t ch) const {
    std::lock_guard lock(face_->mutex);
    return FT_Get_Char_Index(face_->face, ch);
}

std::optional<GlyphMetrics> LoadedFont::metrics(char32_t ch, float px) const {
    std::lock_guard lock(face_->mutex);
    if (!face_->load(ch, px)) return std::nullopt;
    return face_->slot_metrics();
}

std::optional<LoadedFont::LineMetrics> LoadedFont::line_metrics() const {
    std::lock_guard lock(face_->mutex);
    const FT_Face f = face_->face;
    if (f->units_per_EM == 0) return std::nullopt;
    return LineMetrics{f->ascender, f->descender, f->units_per_EM};
}

std::int32_t LoadedFont::kerning(std::uint32_t left_glyph, std::uint32_t right_glyph) const {
    std::lock_guard lock(face_->mutex);
    if (!FT_HAS_KERNING(face_->face)) return 0;
    FT_Vector v{};
    if (FT_Get_Kerning(face_->face, left_glyph, right_glyph, FT_KERNING_UNSCALED, &v) != 0)
        return 0;
    return static_cast<std::int32_t>(v.x);
}

bool LoadedFont::has_kerning() const {
    std::lock_guard lock(face_->mutex);
    return FT_HAS_KERNING(face_->face);
}

namespace font_menu {

namespace {

constexpr float kCheckPixels = 32;
constexpr std::uint32_t kMaxCheckedSide = 1024;

struct CacheEntry {
    std::optional<FileStamp> stamp;
    FontRef font;
};

// The calling thread's font files by path (compared component by component).
std::map<fs::path, CacheEntry>& file_cache() {
    thread_local std::map<fs::path, CacheEntry> cache;
    return cache;
}

// At most kMaxFontFileBytes + 1 bytes of the file; nothing when it cannot be opened or read.
std::optional<engine::Bytes> read_font_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    engine::Bytes bytes;
    constexpr std::size_t kChunk = 1 << 16;
    for (;;) {
        const std::size_t room = kMaxFontFileBytes + 1 - bytes.size();
        if (room == 0) break;
        const std::size_t at = bytes.size();
        bytes.resize(at + std::min(kChunk, room));
        const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        bytes.resize(at + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    ::close(fd);
    return bytes;
}

FontRef read_and_parse(const fs::path& path, const FileStamp& stamp) {
    if (stamp.size > kMaxFontFileBytes) return {};
    auto bytes = read_font_file(path);
    if (!bytes) return {};
    return parse_font(std::move(*bytes));
}

void report_skipped(const fs::path& path) {
    const std::string line =
        "font skipped: " + engine::utf8::lossy(path.native()) + " (invalid or unsupported font)\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

FontRef parse_font(engine::Bytes bytes) {
    const auto tables = sfnt::check(bytes);
    if (!tables) return {};
    std::optional<std::string> name = sfnt::family_name(*tables);
    const bool bold = sfnt::declares_bold(*tables);

    auto face = std::make_unique<LoadedFont::Face>();
    face->identity = engine::fnv::hash(bytes);
    face->bytes = std::move(bytes);
    if (FT_Init_FreeType(&face->library) != 0) return {};
    if (FT_New_Memory_Face(face->library, face->bytes.data(),
                           static_cast<FT_Long>(face->bytes.size()), 0, &face->face) != 0) {
        face->face = nullptr;
        return {};
    }
    // No glyph of the Latin-1 range may be larger than 1,024 pixels a side at 32 pixels.
    for (char32_t ch = 32; ch <= 255; ++ch) {
        if (!face->load(ch, kCheckPixels)) return {};
        const GlyphMetrics m = face->slot_metrics();
        if (m.width > kMaxCheckedSide || m.height > kMaxCheckedSide) return {};
    }
    if (!name && face->face->family_name != nullptr) name = face->face->family_name;
    if (!name) return {};
    return std::make_shared<const LoadedFont>(std::move(face), std::move(*name), bold);
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

FontRef load_font_file(const fs::path& path, const std::optional<FileStamp>& stamp) {
    auto& cache = file_cache();
    FontRef font;
    const auto it = cache.find(path);
    if (it != cache.end() && it->second.stamp == stamp) return it->second.font;
    // A remembered file that now has no stamp is gone or no longer a file: it is not read.
    if (stamp) font = read_and_parse(path, *stamp);
    if (!font) report_skipped(path);
    if (cache.size() >= kFileCacheEntries) cache.clear();
    cache.insert_or_assign(path, CacheEntry{stamp, font});
    return font;
}

std::optional<RenderedGlyph> rasterize_glyph(const LoadedFont& font, char32_t ch, float px) {
    const LoadedFont::Face& face = font.face();
    std::lock_guard lock(face.mutex);
    if (!face.load(ch, px)) return std::nullopt;
    const FT_GlyphSlot slot = face.face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0) return std::nullopt;
    RenderedGlyph glyph;
    glyph.metrics = face.slot_metrics();
    glyph.bitmap.resize(std::size_t{bitmap.width} * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        std::copy_n(src, bitmap.width, glyph.bitmap.begin() + std::ptrdiff_t{row} * bitmap.width);
    }
    return glyph;
}

}  // namespace font_menu

}  // namespace app
