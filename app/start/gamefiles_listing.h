#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/exepack.h"
#include "engine/present/ly.h"

// What the game-file folder holds, and the start-up's reads of single files by name.
namespace app::main {

struct ListedFile {
    std::string name;  // the file name upper-cased with the full Unicode mapping
    std::filesystem::path path;

    bool operator==(const ListedFile&) const = default;
};

// Every entry of the folder, files and folders alike, sorted by the bytes of `name`, ties by
// `path` component by component.
using GameFileListing = std::vector<ListedFile>;

// The largest file that a single-file read takes.
inline constexpr std::uint64_t kListedFileLimit = 64ull << 20;

// Never fails: a folder that cannot be opened gives an empty listing.
GameFileListing list_gamefiles(const std::filesystem::path& folder);

// The first entry named exactly `name`, or null.
const ListedFile* find_listed(const GameFileListing& listing, std::string_view name);

// The whole file, at most kListedFileLimit bytes, or nothing.
std::optional<engine::Bytes> read_listed_bytes(const GameFileListing& listing,
                                               std::string_view name);

// The whole file; a file not listed or not readable ends the process with "<name>: cannot read"
// and code 1.
engine::Bytes read_listed_file(const GameFileListing& listing, std::string_view name);

// The parsed .LY file; a file not listed, not readable or not parsing ends the process with
// "<name>: cannot decode" and code 1.
engine::ly::Drawings read_listed_font(const GameFileListing& listing, std::string_view name);

// The party source: the --party file when given (a failed read ends the process with the path,
// ": " and the system's text, code 1), else DEFAULT.SAV of the listing.
engine::Bytes read_party_file(const std::optional<std::filesystem::path>& party,
                              const GameFileListing& listing);

// The position of the next entry at or after `from` named exactly "STARTUP.EXE", or the end.
std::size_t find_startup_exe(const GameFileListing& listing, std::size_t from = 0);

// The unpacked STARTUP.EXE, or nothing when it does not unpack.
std::optional<engine::exepack::Unpacked> unpack_startup_exe(engine::Bytes bytes);

// The first STARTUP.EXE of the listing, read and unpacked; nothing when any step fails.
std::optional<engine::exepack::Unpacked> read_startup_exe(const GameFileListing& listing);

// The first CG.DAT of the listing, read and unpacked; nothing when any step fails.
std::optional<engine::exepack::Unpacked> unpack_cg_dat(const GameFileListing& listing);

}  // namespace app::main
