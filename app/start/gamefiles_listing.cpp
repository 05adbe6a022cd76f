/*
 * Lists a folder once into a sorted vector and answers the start-up's reads from it by upper-cased
 * name. A lookup finds the entry, its stored path is read under one size limit, and packed images
 * then go through the exepack unpacker. Reads that return an optional leave a failure to the
 * caller, while the wrappers that return plain bytes or drawings end the process through fatal.
 * The listing keeps paths and no contents, so each read goes to the disk again.
 */
#include "app/start/gamefiles_listing.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/main.h"
#include "engine/io/files.h"

namespace app::main {

namespace fs = std::filesystem;
namespace files = engine::files;

GameFileListing list_gamefiles(const fs::path& folder) {
    GameFileListing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // An error while opening or advancing ends the loop, and the entries gathered so far are kept.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        listing.push_back({files::upper(path.filename().native()), path});
    }
    // Directory order is unspecified, so sorting makes the first match repeatable. Where cg.dat
    // and CG.DAT both exist, they share the name CG.DAT and the path decides which comes first.
    std::sort(listing.begin(), listing.end(), [](const ListedFile& a, const ListedFile& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.path < b.path;  // component by component
    });
    return listing;
}

const ListedFile* find_listed(const GameFileListing& listing, std::string_view name) {
    auto it = std::find_if(listing.begin(), listing.end(),
                           [&](const ListedFile& f) { return f.name == name; });
    // The pointer leads into the listing, so it must not outlive the vector or a change to it.
    return it == listing.end() ? nullptr : &*it;
}

std::optional<engine::Bytes> read_listed_bytes(const GameFileListing& listing,
                                               std::string_view name) {
    const ListedFile* entry = find_listed(listing, name);
    if (entry == nullptr) return std::nullopt;
    auto bytes = files::read_path_limited(entry->path, kListedFileLimit);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

engine::Bytes read_listed_file(const GameFileListing& listing, std::string_view name) {
    auto bytes = read_listed_bytes(listing, name);
    if (!bytes) fatal(std::string(name) + ": cannot read", 1);
    return std::move(*bytes);
}

engine::ly::Drawings read_listed_font(const GameFileListing& listing, std::string_view name) {
    if (auto bytes = read_listed_bytes(listing, name)) {
        if (auto drawings = engine::ly::parse(*bytes)) return std::move(*drawings);
    }
    fatal(std::string(name) + ": cannot decode", 1);
}

engine::Bytes read_party_file(const std::optional<fs::path>& party,
                              const GameFileListing& listing) {
    if (!party) return read_listed_file(listing, "DEFAULT.SAV");
    auto bytes = files::read_path_limited(*party, kListedFileLimit);
    if (!bytes) fatal(party->string() + ": " + bytes.error().to_text(), 1);
    return std::move(*bytes);
}

std::size_t find_startup_exe(const GameFileListing& listing, std::size_t from) {
    while (from < listing.size() && listing[from].name != "STARTUP.EXE") ++from;
    // A start beyond the end skips the loop and is clamped: 5 in a listing of 3 entries gives 3.
    return std::min(from, listing.size());
}

namespace {

std::optional<engine::exepack::Unpacked> unpack_image(const engine::Bytes& bytes) {
    auto image = engine::exepack::unpack(bytes);
    if (!image) return std::nullopt;
    return std::move(*image);
}

std::optional<engine::exepack::Unpacked> unpack_entry(const ListedFile* entry) {
    if (entry == nullptr) return std::nullopt;
    auto bytes = files::read_path_limited(entry->path, kListedFileLimit);
    if (!bytes) return std::nullopt;
    return unpack_image(*bytes);
}

}  // namespace

std::optional<engine::exepack::Unpacked> unpack_startup_exe(engine::Bytes bytes) {
    return unpack_image(bytes);
}

std::optional<engine::exepack::Unpacked> read_startup_exe(const GameFileListing& listing) {
    const std::size_t at = find_startup_exe(listing);
    // The end position has no element to point at, so it becomes the null that unpack_entry
    // answers with nothing.
    return unpack_entry(at < listing.size() ? &listing[at] : nullptr);
}

std::optional<engine::exepack::Unpacked> unpack_cg_dat(const GameFileListing& listing) {
    return unpack_entry(find_listed(listing, "CG.DAT"));
}

}  // namespace app::main
