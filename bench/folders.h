#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace bench {

// The game folder a benchmark runs over: the one the environment variable names when it is set
// and not empty, else the test kit's folder written at build time; none when that is missing.
inline std::optional<std::filesystem::path> game_folder(const char* variable,
                                                        const char* kit_folder) {
    if (const char* named = std::getenv(variable); named != nullptr && *named != '\0')
        return std::filesystem::path(named);
    std::error_code ec;
    if (!std::filesystem::is_directory(kit_folder, ec)) return std::nullopt;
    return std::filesystem::path(kit_folder);
}

}  // namespace bench
