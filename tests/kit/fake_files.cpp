/*
 * Keeps named byte strings in a map behind the GameFiles interface. Names are upper-cased on the
 * way to the map, while the log keeps them as the caller spelled them. Reads and writes are logged
 * before they are tried, so failed ones show up too; put, remove, get and stamp leave no trace in
 * the log.
 */
#include "tests/kit/fake_files.h"

#include "engine/core/fnv.h"

namespace kit {

namespace files = engine::files;

FakeFiles::FakeFiles(std::initializer_list<std::pair<const std::string, engine::Bytes>> init) {
    for (const auto& [name, bytes] : init) put(name, bytes);
}

void FakeFiles::put(std::string_view name, engine::Bytes bytes) {
    files_[files::upper(name)] = std::move(bytes);
}

void FakeFiles::put(std::string_view name, std::string_view text) {
    put(name, engine::Bytes(text.begin(), text.end()));
}

void FakeFiles::remove(std::string_view name) {
    files_.erase(files::upper(name));
}

// The pointer leads into the map: a later put under the same name changes what it shows, and
// remove leaves it dangling.
const engine::Bytes* FakeFiles::get(std::string_view name) const {
    auto it = files_.find(files::upper(name));
    return it == files_.end() ? nullptr : &it->second;
}

std::optional<engine::Bytes> FakeFiles::read(std::string_view name) const {
    requests.push_back("read " + std::string(name));
    if (const auto* bytes = get(name)) return *bytes;
    return std::nullopt;
}

files::IoResult<engine::Bytes> FakeFiles::read_limited(std::string_view name,
                                                       std::uint64_t budget) const {
    requests.push_back("read_limited " + std::string(name));
    const auto* bytes = get(name);
    if (!bytes) return std::unexpected(files::IoError{files::IoErrorKind::NotFound, {}, {}});
    // A file of exactly `budget` bytes is still returned.
    if (bytes->size() > budget) {
        return std::unexpected(files::IoError{
            files::IoErrorKind::InvalidData, {}, std::string(files::kBudgetExceeded)});
    }
    return *bytes;
}

files::IoResult<void> FakeFiles::write(std::string_view name, engine::ByteView bytes) {
    requests.push_back("write " + std::string(name));
    // Fails before the map is touched, so the old contents survive.
    if (fail_writes) {
        return std::unexpected(files::IoError::from_os(std::make_error_code(std::errc::io_error)));
    }
    put(name, engine::Bytes(bytes.begin(), bytes.end()));
    return {};
}

std::optional<std::uint64_t> FakeFiles::stamp(std::string_view name) const {
    // Writing the same bytes again leaves the stamp unchanged.
    if (const auto* bytes = get(name)) return engine::fnv::hash(*bytes);
    return std::nullopt;
}

}  // namespace kit
