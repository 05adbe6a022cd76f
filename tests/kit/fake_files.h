#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/files.h"

namespace kit {

// An in-memory GameFiles for stage tests: names match whatever their case, every request is
// logged, and writes can be made to fail to reach the callers' disk-error paths.
class FakeFiles final : public engine::files::GameFiles {
public:
    FakeFiles() = default;
    FakeFiles(std::initializer_list<std::pair<const std::string, engine::Bytes>> files);

    void put(std::string_view name, engine::Bytes bytes);
    void put(std::string_view name, std::string_view text);
    // The name is no longer present.
    void remove(std::string_view name);
    // The bytes stored under a name, or nothing.
    const engine::Bytes* get(std::string_view name) const;

    std::optional<engine::Bytes> read(std::string_view name) const override;
    engine::files::IoResult<engine::Bytes> read_limited(std::string_view name,
                                                        std::uint64_t budget) const override;
    engine::files::IoResult<void> write(std::string_view name, engine::ByteView bytes) override;
    // The content hash of the stored bytes (not logged in `requests`).
    std::optional<std::uint64_t> stamp(std::string_view name) const override;

    bool fail_writes = false;                   // every write fails with an Os error
    mutable std::vector<std::string> requests;  // "read NAME", "read_limited NAME", "write NAME"

private:
    std::map<std::string, engine::Bytes> files_;  // upper-cased names
};

}  // namespace kit
