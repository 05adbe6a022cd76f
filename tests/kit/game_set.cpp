/*
 * Fills a folder with the expected file names and returns a table of the sizes and SHA-256 digests
 * of what was written, so that a file check can be run against it. Both public writers go through
 * write_set and differ only in the overrides they pass, which replace the name-derived content of
 * chosen files.
 */
#include "tests/kit/game_set.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

#include "engine/io/files.h"
#include "tests/kit/exe.h"
#include "tests/kit/pictures.h"

namespace kit {

namespace gamefiles = ks1::gamefiles;

// Repeats the name and adds one to its bytes on each pass, modulo 256: "AB" with size 5 gives
// "ABBCC". The name must not be empty unless `size` is 0.
engine::Bytes game_file_content(std::string_view name, std::size_t size) {
    engine::Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>(name[i % name.size()] + i / name.size());
    }
    return out;
}

namespace {

using Overrides = std::map<std::string_view, engine::Bytes>;

GameSet write_set(const std::filesystem::path& folder, std::size_t size,
                  const Overrides& overrides) {
    std::filesystem::create_directories(folder);
    GameSet set;
    // The table's fingerprints view the digest strings, so the vector must not reallocate while it
    // is being filled.
    set.digests.reserve(gamefiles::kFileCount);
    for (const auto& entry : gamefiles::expected_files()) {
        const auto special = overrides.find(entry.name);
        const auto bytes =
            special != overrides.end() ? special->second : game_file_content(entry.name, size);
        if (!engine::files::write_path(folder / std::string(entry.name), bytes)) {
            throw std::runtime_error("kit: cannot write the game set");
        }
        set.digests.push_back(gamefiles::sha256_hex(bytes));
        set.table.push_back({entry.name, gamefiles::Fingerprint{bytes.size(), set.digests.back()}});
    }
    return set;
}

}  // namespace

GameSet write_game_set(const std::filesystem::path& folder, std::size_t size) {
    return write_set(folder, size, {});
}

GameSet write_startable_set(const std::filesystem::path& folder, std::size_t size) {
    // Programs about as large as the other files: the first half content, the rest zeros.
    MzExe exe;
    // At least 256 bytes: the default size of 24 gives 128 bytes of content and 128 zeros, a size
    // of 1,000 gives 500 of each.
    const std::size_t image = std::max<std::size_t>(size, 256);
    exe.image = game_file_content("PROGRAM", image / 2);
    exe.image.resize(image, 0);
    const engine::Bytes packed = pack(exe);
    const std::array<std::uint8_t, 2> rows = {0x18, 0x18};
    const engine::Bytes font = build_ly({glyph_drawing(rows)});
    return write_set(folder, size,
                     {{"CG.DAT", packed},
                      {"STARTUP.EXE", packed},
                      {"FONT.LY", font},
                      {"CG.LY", font},
                      {"TITLE.LY", font}});
}

std::vector<gamefiles::ExpectedFile> unknown_table() {
    std::vector<gamefiles::ExpectedFile> out;
    for (const auto& entry : gamefiles::expected_files()) out.push_back({entry.name, {}});
    return out;
}

}  // namespace kit
