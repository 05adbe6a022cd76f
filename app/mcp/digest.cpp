/*
 * Folds the expected game files, in list order, into one running hash passed on from file to file,
 * and hands back either the finished text or the first read error, never a partial digest.
 */
#include "app/mcp/digest.h"

#include <fmt/format.h>

#include "engine/core/fnv.h"
#include "engine/io/files.h"
#include "engine/play/hash.h"
#include "ks1/gamefiles.h"

namespace app::mcp {

engine::Result<std::string> gamefiles_digest(const std::filesystem::path& folder) {
    const engine::files::FolderFiles store(folder);
    std::uint64_t hash = engine::fnv::kOffsetBasis;
    for (const auto& file : ks1::gamefiles::expected_files()) {
        // One buffer at a time: each content is dropped before the next file is read.
        const auto content = store.read_limited(file.name, kGameFileBudget);
        if (!content) {
            return engine::fail(
                fmt::format("gamefiles {}: {}", file.name, content.error().to_text()));
        }
        hash = engine::play::fnv1a_write(hash, file.name);
        // With the size ahead of the bytes, content cannot shift between neighbouring files and
        // still give the same hash input.
        hash = engine::play::fnv1a_le(hash, content->size(), 8);
        hash = engine::fnv::update(hash, *content);
    }
    return engine::play::format_hash(hash);
}

}  // namespace app::mcp
