#include "tests/kit/game_set.h"

#include "engine/io/files.h"

namespace kit {

namespace gamefiles = ks1::gamefiles;

engine::Bytes game_file_content(std::string_view name, std::size_t size) {
    engine::Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>(name[i % name.size()] + i / name.size());
    }
    return out;
}

GameSet write_game_set(const std::filesystem::path& folder, std::size_t size) {
    std::filesystem::create_directories(folder);
    GameSet set;
    set.digests.reserve(gamefiles::kFileCount);
    for (const auto& entry : gamefiles::expected_files()) {
        const auto bytes = game_file_content(entry.name, size);
        if (!engine::files::write_path(folder / std::string(entry.name), bytes)) {
            throw std::runtime_error("kit: cannot write the game set");
        }
        set.digests.push_back(gamefiles::sha256_hex(bytes));
        set.table.push_back({entry.name, gamefiles::Fingerprint{size, set.digests.back()}});
    }
    return set;
}

std::vector<gamefiles::ExpectedFile> unknown_table() {
    std::vector<gamefiles::ExpectedFile> out;
    for (const auto& entry : gamefiles::expected_files()) out.push_back({entry.name, {}});
    return out;
}

}  // namespace kit
