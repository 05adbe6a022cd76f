// The font provider: built-in faces, font files named by the look settings, the listing of a
// fonts folder for the Text menu.

#include "app/fonts/font_menu.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "app/fonts/builtin.h"
#include "engine/core/utf8.h"
#include "engine/io/files.h"

namespace app::font_menu {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultFontFile = "segoeui.ttf";

// One per built-in face, filled once per process, also when the face fails its check.
struct BuiltinSlot {
    std::once_flag once;
    FontRef font;
};

FontRef builtin_font(std::size_t face) {
    static std::array<BuiltinSlot, fonts::kBuiltinFaceCount> slots;
    BuiltinSlot& slot = slots.at(face);
    std::call_once(slot.once, [&] {
        const auto bytes = fonts::builtin_face(face);
        slot.font = parse_font(engine::Bytes(bytes.begin(), bytes.end()));
    });
    return slot.font;
}

bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The file found under the system font folders for a name, per thread: the walk runs once for
// a name, and again only when the file found before is gone.
std::optional<fs::path> find_system_font(const std::vector<fs::path>& roots,
                                         const std::string& name) {
    struct Lookups {
        std::vector<fs::path> roots;
        std::map<std::string, std::optional<fs::path>> found;
    };
    thread_local Lookups lookups;
    if (lookups.roots != roots) lookups = Lookups{roots, {}};
    if (const auto it = lookups.found.find(name); it != lookups.found.end()) {
        if (!it->second || is_regular(*it->second)) return it->second;
        lookups.found.erase(it);
    }
    std::optional<fs::path> found;
    for (const fs::path& root : roots) {
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                            ec);
        for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename() == name && is_regular(it->path())) {
                found = it->path();
                break;
            }
        }
        if (found) break;
    }
    lookups.found.emplace(name, found);
    return found;
}

std::optional<fs::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
}

bool valid_utf8(std::string_view text) {
    return engine::utf8::lossy(text) == text;
}

// A listed name ends in ".ttf" or ".otf", in any letter case, after a non-empty stem.
bool has_font_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (ext.size() != 3 || !valid_utf8(ext)) return false;
    std::string lower(ext);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower == "ttf" || lower == "otf";
}

}  // namespace

FontFolders default_folders() {
    FontFolders folders;
    folders.local = look::settings_path().replace_filename("fonts");
    const auto home = env_path("HOME");
    const auto data_home = env_path("XDG_DATA_HOME");
    if (data_home && data_home->is_absolute()) {
        folders.system.push_back(*data_home / "fonts");
    } else if (home) {
        folders.system.push_back(*home / ".local/share/fonts");
    }
    if (home) folders.system.push_back(*home / ".fonts");
    folders.system.emplace_back("/usr/local/share/fonts");
    folders.system.emplace_back("/usr/share/fonts");
    return folders;
}

namespace {

// Where a named font file is taken from: the local folder, else the first system folder that
// holds it, else (found nowhere) the local path.
std::optional<fs::path> font_file_path(const SavedFont::File& file, const FontFolders& folders) {
    if (!engine::files::is_plain_name(file.path)) return std::nullopt;
    fs::path path = folders.local / file.path;
    if (!is_regular(path)) {
        if (auto found = find_system_font(folders.system, file.path)) path = std::move(*found);
    }
    return path;
}

}  // namespace

FontRef load_font(const SavedFont& choice, const FontFolders& folders) {
    if (const auto* builtin = std::get_if<SavedFont::Builtin>(&choice.value)) {
        if (builtin->face >= fonts::kBuiltinFaceCount) return {};
        return builtin_font(builtin->face);
    }
    const auto* file = std::get_if<SavedFont::File>(&choice.value);
    const auto path = file ? font_file_path(*file, folders) : std::nullopt;
    if (!path) return {};
    return load_font_file(*path, file_stamp(*path));
}

FontRef load_optional_font(const SavedFont& choice, const FontFolders& folders) {
    if (const auto* file = std::get_if<SavedFont::File>(&choice.value)) {
        const auto path = font_file_path(*file, folders);
        if (!path || !is_regular(*path)) return {};
    }
    return load_font(choice, folders);
}

namespace {

// The faces resolved through the default folders, per thread: every frame asks for the same
// few choices, so a choice's face is kept and resolved again (folders, path, stamp) only once
// its last resolution is older than kFaceRecheck. A new choice is resolved at once.
constexpr auto kFaceRecheck = std::chrono::milliseconds(250);
constexpr std::size_t kKeptFaces = 8;

FontRef kept_face(const SavedFont& choice, bool optional) {
    struct Kept {
        SavedFont choice;
        bool optional = false;
        FontRef font;
        std::chrono::steady_clock::time_point resolved;
    };
    thread_local std::vector<Kept> kept;
    const auto now = std::chrono::steady_clock::now();
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
        return k.optional == optional && k.choice == choice;
    });
    if (it != kept.end() && now - it->resolved < kFaceRecheck) return it->font;
    const FontFolders folders = default_folders();
    FontRef font = optional ? load_optional_font(choice, folders) : load_font(choice, folders);
    if (it == kept.end()) {
        if (kept.size() >= kKeptFaces) kept.erase(kept.begin());
        it = kept.insert(kept.end(), Kept{choice, optional, {}, {}});
    }
    it->font = font;
    it->resolved = now;
    return font;
}

}  // namespace

FontRef load_font(const SavedFont& choice) {
    return kept_face(choice, false);
}

FontRef load_optional_font(const SavedFont& choice) {
    return kept_face(choice, true);
}

namespace {

SavedFont default_font_file() {
    return SavedFont{SavedFont::File{std::string(kDefaultFontFile)}};
}

SavedFont default_font_if(const FontRef& file_face) {
    return file_face ? default_font_file() : SavedFont{SavedFont::Builtin{1}};
}

}  // namespace

SavedFont default_font() {
    return default_font_if(load_optional_font(default_font_file()));
}

SavedFont default_font(const FontFolders& folders) {
    return default_font_if(load_optional_font(default_font_file(), folders));
}

std::vector<std::pair<std::string, std::string>> list_fonts(ListingCache& cache,
                                                            const fs::path& folder) {
    ListingCache listed;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be read lists nothing; an entry that cannot be read ends the walk.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().native();
        if (name == ".." || !has_font_extension(name)) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
            continue;
        }
        ListingEntry entry{static_cast<std::uint64_t>(st.st_size),
                           std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
                           std::nullopt};
        const auto known = cache.find(path);
        if (known != cache.end() && known->second.size == entry.size &&
            known->second.mtime_ns == entry.mtime_ns) {
            entry.result = known->second.result;
        } else if (const FontRef font = load_font_file(path, file_stamp(path));
                   font && valid_utf8(name)) {
            entry.result.emplace(font->name(), name);
        }
        listed.insert_or_assign(path, std::move(entry));
    }
    cache = std::move(listed);
    std::vector<std::pair<std::string, std::string>> fonts;
    for (const auto& [path, entry] : cache) {
        if (entry.result) fonts.push_back(*entry.result);
    }
    std::sort(fonts.begin(), fonts.end());
    return fonts;
}

}  // namespace app::font_menu
