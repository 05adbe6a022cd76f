/*
 * Picks the project folder from the working folder and the running executable. Its file lookups
 * take an error_code, so a failed one reads as no match or as an empty path instead of throwing.
 */
#include "app/ovrel/paths.h"

#include <system_error>

namespace app::paths {

namespace fs = std::filesystem;

fs::path find_source_root(const fs::path& cwd, const fs::path& exe) {
    std::error_code ec;
    if (!cwd.empty() && fs::is_regular_file(cwd / kManifest, ec) &&
        fs::is_regular_file(cwd / kKnowledge, ec))
        return cwd;
    if (exe.has_parent_path() && exe.parent_path() != exe) return exe.parent_path();
    return cwd;
}

fs::path find_source_root() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) cwd.clear();
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe.clear();
    return find_source_root(cwd, exe);
}

}  // namespace app::paths
