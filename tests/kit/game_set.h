#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "ks1/gamefiles.h"

namespace kit {

// A synthetic stand-in for the 1990 set: the 64 expected names, each with a few bytes of its
// own, and a table that fingerprints exactly what was written.
struct GameSet {
    GameSet() = default;
    GameSet(const GameSet&) = delete;  // the table views the digests
    GameSet& operator=(const GameSet&) = delete;
    GameSet(GameSet&&) = default;

    std::vector<std::string> digests;
    std::vector<ks1::gamefiles::ExpectedFile> table;
};

// The content the set gives a name: `size` bytes derived from the name.
engine::Bytes game_file_content(std::string_view name, std::size_t size);

// Writes the 64 files into `folder` (created when missing) and returns their table.
GameSet write_game_set(const std::filesystem::path& folder, std::size_t size = 24);

// Writes the 64 files like write_game_set, with the files the start-up decodes made decodable:
// CG.DAT and STARTUP.EXE EXEPACK-packed (unpacking to at least `size` bytes), FONT.LY, CG.LY and
// TITLE.LY one-glyph drawing files. The returned table fingerprints what was written.
GameSet write_startable_set(const std::filesystem::path& folder, std::size_t size = 24);

// The 64 names with no fingerprints.
std::vector<ks1::gamefiles::ExpectedFile> unknown_table();

}  // namespace kit
