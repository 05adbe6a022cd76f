#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/result.h"

namespace engine::files {

// What went wrong with a file operation. NotFound and InvalidData are produced here as well as
// taken from the operating system; every other failure keeps the system's code unchanged.
enum class IoErrorKind : std::uint8_t {
    NotFound,
    InvalidData,   // "file byte budget exceeded": the file is larger than the caller's buffer
    InvalidInput,  // the name is not one plain file name
    Os,            // any other failure of the operating system
};

struct IoError {
    IoErrorKind kind = IoErrorKind::Os;
    std::error_code code;  // the system's code, when the system reported the failure
    std::string message;   // empty unless this module words the failure itself

    static IoError from_os(std::error_code code);
    // The message when there is one, else the system's text, else a text for the kind.
    std::string to_text() const;
};

template <typename T>
using IoResult = std::expected<T, IoError>;

inline constexpr std::string_view kBudgetExceeded = "file byte budget exceeded";
inline constexpr std::string_view kNotRegular = "not a regular file";

// Full Unicode upper-casing of a UTF-8 name (a byte that is not valid UTF-8 counts as U+FFFD),
// independent of the user's locale: "straße.dat" becomes "STRASSE.DAT".
std::string upper(std::string_view name);

// True when the name can only mean a file directly inside the game folder: not empty, not "."
// or "..", and holding no path separator of either kind, no drive colon and no NUL. Names come
// from the 1990 image, W.DAT and saves, so nothing else reaches the file system.
bool is_plain_name(std::string_view name);

// Reading and writing 1990 files by name. Names match whatever their letter case.
class GameFiles {
public:
    virtual ~GameFiles() = default;
    // The whole file, or nothing when it is missing or cannot be read.
    virtual std::optional<Bytes> read(std::string_view name) const = 0;
    // The whole file when it is at most `budget` bytes; otherwise InvalidData kBudgetExceeded.
    virtual IoResult<Bytes> read_limited(std::string_view name, std::uint64_t budget) const = 0;
    // Replaces the file with `bytes`.
    virtual IoResult<void> write(std::string_view name, ByteView bytes) = 0;
    // A value that changes whenever the file's bytes may have: readers keep what they parsed
    // while it holds. Nothing when the file is missing or this store cannot tell.
    virtual std::optional<std::uint64_t> stamp(std::string_view /*name*/) const {
        return std::nullopt;
    }
    // A number that no other state of any store in the process has: while a store's generation
    // holds, every stamp it gives stays the same, so a caller may keep the stamps it looked up.
    // Nothing when a file can change without the store's knowing (a folder on disk).
    virtual std::optional<std::uint64_t> generation() const { return std::nullopt; }
};

// A store's generation: a new number at every change, copy and move (of the moved-from store
// too), drawn from one counter of the process.
class Generation {
public:
    Generation() = default;
    Generation(const Generation& /*other*/) {}
    Generation(Generation&& other) noexcept { other.bump(); }
    Generation& operator=(const Generation& other) {
        if (this != &other) bump();
        return *this;
    }
    Generation& operator=(Generation&& other) noexcept {
        if (this != &other) {
            bump();
            other.bump();
        }
        return *this;
    }
    ~Generation() = default;

    void bump() { value_ = next(); }
    std::uint64_t value() const { return value_; }

private:
    static std::uint64_t next();
    std::uint64_t value_ = next();
};

// The names of a folder's entries, listed again only when the folder itself changes.
struct FolderListing;

// The game-file folder on disk. Every read goes to the disk afresh; the folder's listing, which
// matches names whatever their case, is kept while the folder's own stamp holds.
class FolderFiles final : public GameFiles {
public:
    explicit FolderFiles(std::filesystem::path root);

    std::optional<Bytes> read(std::string_view name) const override;
    IoResult<Bytes> read_limited(std::string_view name, std::uint64_t budget) const override;
    IoResult<void> write(std::string_view name, ByteView bytes) override;
    // The file's device, inode, size and change times.
    std::optional<std::uint64_t> stamp(std::string_view name) const override;

    // The path a name stands for, as resolve_name finds it; `fresh` lists the folder again.
    std::filesystem::path path_of(std::string_view name, bool fresh = false) const;

    std::filesystem::path root;

private:
    std::shared_ptr<FolderListing> listing_;
};

// An in-memory layer over an optional folder. Writes stay in memory; names can be hidden.
class OverlayFiles final : public GameFiles {
public:
    OverlayFiles() = default;
    explicit OverlayFiles(std::optional<std::filesystem::path> root);

    std::optional<Bytes> read(std::string_view name) const override;
    IoResult<Bytes> read_limited(std::string_view name, std::uint64_t budget) const override;
    IoResult<void> write(std::string_view name, ByteView bytes) override;
    // A written entry's version (its content hash when it has none); else the folder's stamp.
    std::optional<std::uint64_t> stamp(std::string_view name) const override;
    // Without a folder, the generation that every write and hide moves; with one, nothing.
    std::optional<std::uint64_t> generation() const override;

    // Hides a name: it reads as missing until it is written again.
    void hide(std::string_view name);
    // The bytes written under a name and still visible, or null.
    const Bytes* written_entry(std::string_view name) const;
    // The visible written files, in the order of their first write.
    std::vector<std::pair<std::string, const Bytes*>> written_files() const;

    // Changed only through write and hide (and construction), which move the generation.
    std::vector<std::string> written;  // upper-cased names, in order of first write
    std::optional<FolderFiles> root;
    std::unordered_map<std::string, std::optional<Bytes>> entries;  // absent bytes = hidden
    // Per written name, a number no other write in the process was given: its stamp.
    std::unordered_map<std::string, std::uint64_t> versions;
    Generation changes;
};

// The path a name stands for in a folder: the first listed entry whose upper-cased name equals
// the upper-cased request, keeping the case on disk; else the folder joined with the name.
std::filesystem::path resolve_name(const std::filesystem::path& folder, std::string_view name);

std::optional<Bytes> read(const FolderFiles& files, std::string_view name);
IoResult<Bytes> read_limited(const FolderFiles& files, std::string_view name, std::uint64_t budget);
IoResult<void> write(const FolderFiles& files, std::string_view name, ByteView bytes);

OverlayFiles overlay_new(std::optional<std::filesystem::path> root);
std::optional<Bytes> overlay_read(const OverlayFiles& files, std::string_view name);
IoResult<Bytes> overlay_read_limited(const OverlayFiles& files, std::string_view name,
                                     std::uint64_t budget);
IoResult<void> overlay_write(OverlayFiles& files, std::string_view name, ByteView bytes);
void overlay_delete(OverlayFiles& files, std::string_view name);
const Bytes* written_entry(const OverlayFiles& files, std::string_view name);

// Opens the file at `path` for reading without waiting: a descriptor the caller closes, or
// InvalidInput kNotRegular for anything but a regular file (a FIFO, a device, a folder).
// Every file the program is told to read is opened so.
IoResult<int> open_regular(const std::filesystem::path& path);

// Reads at most `budget` bytes of the regular file at `path`: the InvalidData kBudgetExceeded
// error when the file's size, or what could be read, is larger; InvalidInput kNotRegular,
// without waiting, for anything else under the name (a FIFO, a device, a folder).
IoResult<Bytes> read_path_limited(const std::filesystem::path& path, std::uint64_t budget);
// The same bytes as text.
IoResult<std::string> read_path_text(const std::filesystem::path& path, std::uint64_t budget);

// Whether a write is made to last a power cut before it returns (Durable), or left to the
// system's own write-back (Deferred): a file written so is whole after the process is killed,
// as any renamed file is, but may be lost or empty after a power cut.
enum class Sync : std::uint8_t { Durable, Deferred };

// Replaces `target` through the sibling with ".tmp" appended: `fill` writes the sibling, which
// is then renamed over the target, and (Durable) the folder is synced so that the rename lasts.
// On any failure the sibling is removed and the target is left as it was. write_path (Durable)
// syncs the sibling's data before the rename, so a power cut leaves the old file or the whole
// new one.
IoResult<void> replace_through_tmp(
    const std::filesystem::path& target,
    const std::function<std::error_code(const std::filesystem::path& tmp)>& fill,
    Sync sync = Sync::Durable);
IoResult<void> write_path(const std::filesystem::path& target, ByteView bytes,
                          Sync sync = Sync::Durable);

}  // namespace engine::files
