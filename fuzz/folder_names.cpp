// Names from the file system: the input lays out a small folder tree (one entry a line; path
// parts at '/'; a line ending in '/' is a folder, any other a file), which the first-run setup's
// drop and search and the game-file listing of the viewer then walk.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/start/gamefiles_listing.h"
#include "fuzz/fuzz.h"
#include "ks1/gamefiles.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEntries = 24;
constexpr std::size_t kMaxName = 64;

// The fuzzing folder, removed with everything in it when the process ends.
struct Root {
    fs::path path;
    Root() {
        std::string pattern = (fs::temp_directory_path() / "ks1-fuzz-names-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~Root() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& root() {
    static const Root made;
    return made.path;
}

// The entry's path below the root, or empty when a part is not a plain name.
fs::path entry_path(std::string_view line) {
    fs::path out;
    while (!line.empty()) {
        const std::size_t slash = line.find('/');
        const std::string_view part = line.substr(0, slash);
        if (part.empty() || part == "." || part == ".." || part.size() > kMaxName) return {};
        out /= std::string(part);
        if (slash == std::string_view::npos) break;
        line.remove_prefix(slash + 1);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& top = root();
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(top, ec)) fs::remove_all(e, ec);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::size_t n = 0; n < kMaxEntries && !input.empty(); ++n) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.find('\0') != std::string_view::npos) continue;
        const bool folder = line.ends_with('/');
        if (folder) line.remove_suffix(1);
        const fs::path rel = entry_path(line);
        if (rel.empty()) continue;
        const fs::path at = top / rel;
        fs::create_directories(folder ? at : at.parent_path(), ec);
        if (!folder) std::ofstream(at, std::ios::binary) << "x";
    }
    (void)ks1::gamefiles::folder_of_drop(top);
    (void)ks1::gamefiles::folder_of_drop(top / "T.DAT");
    const app::main::GameFileListing listing = app::main::list_gamefiles(top);
    for (const app::main::ListedFile& f : listing) (void)app::main::find_listed(listing, f.name);
    (void)app::main::find_startup_exe(listing);
    return 0;
}
