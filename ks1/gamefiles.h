#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

// Finding the user's copy of the 1990 game, checking its 64 files and copying them into the
// program's own game-file folder.
namespace ks1::gamefiles {

// What a genuine file holds: its size and the SHA-256 of its content in lower-case hex.
struct Fingerprint {
    std::uint64_t size = 0;
    std::string_view sha256;
};

// One entry of the expected set. Without a fingerprint the entry is checked for presence and
// readability only.
struct ExpectedFile {
    std::string_view name;  // upper case, 8.3 form
    std::optional<Fingerprint> fingerprint;
};

inline constexpr std::size_t kFileCount = 64;
using ExpectedTable = std::span<const ExpectedFile>;

// The 64 files in their fixed order, with this build's fingerprints. This order is also the
// file list of the game-file digest.
ExpectedTable expected_files();

// The SHA-256 of the bytes as 64 lower-case hexadecimal characters.
std::string sha256_hex(engine::ByteView bytes);

// The four program files the game reads its tables from: a different copy is refused.
bool is_program_file(std::string_view name);

// The sorted outcome of a check. Names as the table spells them, in table order; a file in
// none of the lists is good.
struct FileSetCheck {
    std::vector<std::string> missing;    // not found, or found but not readable
    std::vector<std::string> different;  // size or digest differs (ordinary files)
    std::vector<std::string> refused;    // size or digest differs (program files)

    // Usable when nothing is missing or refused; different copies only warn.
    bool usable() const { return missing.empty() && refused.empty(); }
    bool clean() const { return usable() && different.empty(); }
};

// Checks a folder against the table. Never fails: every problem is a list entry.
FileSetCheck check(const std::filesystem::path& folder);
FileSetCheck check(const std::filesystem::path& folder, ExpectedTable table);

// The report of a check, beginning "gamefiles " and the folder.
std::string report(const FileSetCheck& result, const std::filesystem::path& folder);
std::string report(const FileSetCheck& result, const std::filesystem::path& folder,
                   ExpectedTable table);

// The entry of `folder` whose name equals `name` with ASCII letters folded, as spelled on disk.
std::optional<std::filesystem::path> lookup(const std::filesystem::path& folder,
                                            std::string_view name);

// The folder, or the first one up to `depth` levels below it (subfolders in ascending path
// order, depth first), that directly holds T.DAT.
std::optional<std::filesystem::path> find_t_dat(const std::filesystem::path& folder, int depth);

// The game folder for a dropped path: an existing file stands for the folder holding it (none
// without a parent); anything else is searched itself, with find_t_dat to depth 3.
std::optional<std::filesystem::path> folder_of_drop(const std::filesystem::path& path);

// Checks `source` and, when it is usable, copies the 64 files into `target` under the names as
// the table spells them, then returns the check of `target`. The error is the source's report,
// or the failing folder or file with the system's text; files copied before a failure stay.
engine::Result<FileSetCheck> check_folder(const std::filesystem::path& source,
                                          const std::filesystem::path& target);
engine::Result<FileSetCheck> check_folder(const std::filesystem::path& source,
                                          const std::filesystem::path& target, ExpectedTable table);

}  // namespace ks1::gamefiles
