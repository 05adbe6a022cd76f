/*
 * Reads, replaces and stamps game files looked up by case-folded name, either in a folder on disk
 * or in a memory layer over one. Reads and writes by name first pass is_plain_name; upper then
 * turns the name into the key that both the folder's cached listing and the layer's maps use. Disk
 * reads end in read_path_limited, which checks the opened descriptor and keeps to a byte budget,
 * and disk writes go through a ".tmp" sibling that is renamed over the target. The listing is
 * shared by copies of a FolderFiles under a mutex, while a layer's maps have no lock of their own.
 */
#include "engine/io/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include "engine/core/fnv.h"

namespace engine::files {

namespace fs = std::filesystem;

namespace {

// Has to run straight after the failing call, since a later library call may overwrite errno. In a
// return statement the value is built before the Fd guards close their descriptors, so their close
// cannot disturb it.
std::error_code last_os_error() {
    return {errno, std::generic_category()};
}

IoError not_found() {
    return {IoErrorKind::NotFound, {}, {}};
}

IoError budget_exceeded() {
    return {IoErrorKind::InvalidData, {}, std::string(kBudgetExceeded)};
}

// The cast matters where char is signed: there byte 0xC3 is negative, would compare below 0x80 and
// pass for ASCII.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Closes a descriptor on every path out of a function.
struct Fd {
    // -1 means nothing to close. Code that hands the descriptor on or closes it itself first
    // exchanges it for -1, so it is not closed twice.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

IoError not_regular() {
    return {IoErrorKind::InvalidInput, {}, std::string(kNotRegular)};
}

// Makes a rename inside `folder` durable. A folder that cannot be opened for reading or
// synced where the file system has no such operation loses nothing that was asked for.
IoResult<void> sync_folder(const fs::path& folder) {
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return {};
    if (::fsync(dir.fd) != 0 && errno != EINVAL && errno != EROFS) {
        return std::unexpected(IoError::from_os(last_os_error()));
    }
    return {};
}

}  // namespace

// Missing files get a kind of their own because read_limited answers NotFound by listing the
// folder again; other system errors are passed on at once.
IoError IoError::from_os(std::error_code code) {
    auto kind =
        code == std::errc::no_such_file_or_directory ? IoErrorKind::NotFound : IoErrorKind::Os;
    return {kind, code, {}};
}

std::string IoError::to_text() const {
    if (!message.empty()) return message;
    if (code) return code.message();
    switch (kind) {
        case IoErrorKind::NotFound:
            return "file not found";
        case IoErrorKind::InvalidData:
            return "invalid data";
        case IoErrorKind::InvalidInput:
            return "invalid input";
        case IoErrorKind::Os:
            break;
    }
    return "i/o error";
}

std::string upper(std::string_view name) {
    // ASCII names need no conversion, and the result equals what the Unicode path below would
    // give, so keys from the two paths can be compared.
    if (is_ascii(name)) {
        std::string out(name);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    // UTF-8 -> UTF-16 (bad bytes become U+FFFD) -> root-locale upper case -> UTF-8.
    UErrorCode err = U_ZERO_ERROR;
    std::int32_t len16 = 0;
    // With a null buffer ICU just measures and reports an overflow error. ICU functions do nothing
    // when handed an error that is already set, so err is reset before the next call; the later
    // pairs work the same way.
    u_strFromUTF8WithSub(nullptr, 0, &len16, name.data(), static_cast<std::int32_t>(name.size()),
                         0xFFFD, nullptr, &err);
    std::u16string wide(static_cast<std::size_t>(len16), u'\0');
    err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), len16, nullptr, name.data(),
                         static_cast<std::int32_t>(name.size()), 0xFFFD, nullptr, &err);
    err = U_ZERO_ERROR;
    // Measured again because upper-casing can lengthen the text: "ß" is one UTF-16 unit and
    // becomes the two units of "SS". The empty locale is ICU's root locale.
    std::int32_t len_up = u_strToUpper(nullptr, 0, wide.data(), len16, "", &err);
    std::u16string up(static_cast<std::size_t>(len_up), u'\0');
    err = U_ZERO_ERROR;
    u_strToUpper(up.data(), len_up, wide.data(), len16, "", &err);
    err = U_ZERO_ERROR;
    std::int32_t len8 = 0;
    u_strToUTF8(nullptr, 0, &len8, up.data(), len_up, &err);
    std::string out(static_cast<std::size_t>(len8), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), len8, nullptr, up.data(), len_up, &err);
    return out;
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // One pass over a short name, where find_first_of searches it once per character.
    return std::ranges::none_of(
        name, [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; });
}

fs::path resolve_name(const fs::path& folder, std::string_view name) {
    const std::string want = upper(name);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // An error while opening or stepping ends the search without being reported, and the name then
    // falls through to the plain join below.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& entry = it->path();
        if (upper(entry.filename().string()) == want) return entry;
    }
    // No entry matches, so the name keeps the case it was asked for; a write to this path creates
    // the file under that spelling.
    return folder / fs::path(std::string(name));
}

// The cached listing behind FolderFiles, held by shared pointer so that copies use the same one.
// It records which folder it describes because root is a public member, and copies sharing it may
// point at different folders.
struct FolderListing {
    std::mutex mutex;
    // Empty before the first listing and whenever the folder could not be examined; path_of then
    // lists again.
    std::optional<std::uint64_t> folder_stamp;
    fs::path folder;
    std::unordered_map<std::string, fs::path> paths;  // upper-cased name to the first entry
};

namespace {

std::optional<std::uint64_t> stat_stamp(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Eight values of one width leave no padding between them, so the hash below covers defined
    // bytes alone. The change time is included because a file can be altered and have its
    // modification time set back.
    const std::uint64_t fields[] = {
        static_cast<std::uint64_t>(st.st_dev),
        static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_size),
        static_cast<std::uint64_t>(st.st_mode),
        static_cast<std::uint64_t>(st.st_mtim.tv_sec),
        static_cast<std::uint64_t>(st.st_mtim.tv_nsec),
        static_cast<std::uint64_t>(st.st_ctim.tv_sec),
        static_cast<std::uint64_t>(st.st_ctim.tv_nsec),
    };
    return fnv::hash(std::span(reinterpret_cast<const std::uint8_t*>(fields), sizeof fields));
}

}  // namespace

FolderFiles::FolderFiles(fs::path folder)
    : root(std::move(folder)), listing_(std::make_shared<FolderListing>()) {}

fs::path FolderFiles::path_of(std::string_view name, bool fresh) const {
    if (!listing_) return resolve_name(root, name);  // moved from
    FolderListing& l = *listing_;
    std::lock_guard lock(l.mutex);
    // Taken before the folder is listed: a change during the listing leaves the older stamp
    // stored, so the next call sees a difference and lists again.
    const std::optional<std::uint64_t> now = stat_stamp(root);
    if (fresh || !now || now != l.folder_stamp || l.folder != root) {
        l.paths.clear();
        l.folder_stamp = now;
        l.folder = root;
        std::error_code ec;
        fs::directory_iterator it(root, ec);
        // try_emplace keeps the first of several entries that differ only in case, the same choice
        // resolve_name makes.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            l.paths.try_emplace(upper(it->path().filename().string()), it->path());
    }
    const auto it = l.paths.find(upper(name));
    return it != l.paths.end() ? it->second : root / fs::path(std::string(name));
}

IoResult<int> open_regular(const fs::path& path) {
    // Opened without waiting, so that a FIFO or a device in the file's place is refused instead
    // of blocking the program.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return std::unexpected(IoError::from_os(last_os_error()));
    // Examines the open descriptor and not the path, so the answer holds for the very file that
    // will be read even if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::unexpected(IoError::from_os(last_os_error()));
    if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular());
    // Ownership passes to the caller; the guard is left with -1 and closes nothing. The error
    // returns above leave the closing to the guard.
    return std::exchange(file.fd, -1);
}

IoResult<Bytes> read_path_limited(const fs::path& path, std::uint64_t budget) {
    auto opened = open_regular(path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Fd file{*opened};
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::unexpected(IoError::from_os(last_os_error()));
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    // Refusing here avoids reading a file known to be too large, and keeps the reserve below
    // within the budget.
    if (size > budget) return std::unexpected(budget_exceeded());

    // Read to the end, but never past budget + 1 bytes: a file that grew shows as too large.
    const std::uint64_t cap =
        budget == std::numeric_limits<std::uint64_t>::max() ? budget : budget + 1;
    Bytes out;
    out.reserve(static_cast<std::size_t>(size));
    std::uint8_t chunk[65536];
    while (out.size() < cap) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, cap - out.size()));
        // A read may return fewer bytes than wanted, so the loop goes on until 0 marks the end of
        // the file or the cap is reached.
        const ssize_t got = ::read(file.fd, chunk, want);
        if (got < 0) {
            // A signal interrupted the call before any byte arrived; this is no failure, and the
            // read is tried again.
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_os(last_os_error()));
        }
        if (got == 0) break;
        out.insert(out.end(), chunk, chunk + got);
    }
    if (out.size() > budget) return std::unexpected(budget_exceeded());
    return out;
}

IoResult<std::string> read_path_text(const fs::path& path, std::uint64_t budget) {
    auto bytes = read_path_limited(path, budget);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return std::string(bytes->begin(), bytes->end());
}

IoResult<void> replace_through_tmp(const fs::path& target,
                                   const std::function<std::error_code(const fs::path& tmp)>& fill,
                                   Sync sync) {
    // Appending gives "W.DAT.tmp" for "W.DAT", in the same folder, so the rename stays within one
    // file system and swaps the file in a single step.
    fs::path tmp = target;
    tmp += ".tmp";
    std::error_code ec = fill(tmp);
    if (!ec) {
        fs::rename(tmp, target, ec);
        if (!ec && sync == Sync::Deferred) return {};
        // A bare file name has an empty parent path, which cannot be opened, so the current folder
        // is named instead.
        if (!ec) return sync_folder(target.has_parent_path() ? target.parent_path() : ".");
    }
    ::unlink(tmp.c_str());  // a failure to remove it changes nothing for the caller
    return std::unexpected(IoError::from_os(ec));
}

IoResult<void> write_path(const fs::path& target, ByteView bytes, Sync sync) {
    return replace_through_tmp(
        target,
        [&](const fs::path& tmp) -> std::error_code {
            // Truncating clears whatever an interrupted earlier write left under the sibling's
            // name.
            Fd file{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
            if (file.fd < 0) return last_os_error();
            std::size_t done = 0;
            while (done < bytes.size()) {
                // A write may take part of the data: of 10 bytes it may accept 4, and the next
                // turn offers the remaining 6 from offset 4.
                const ssize_t put = ::write(file.fd, bytes.data() + done, bytes.size() - done);
                if (put < 0) {
                    if (errno == EINTR) continue;
                    return last_os_error();
                }
                done += static_cast<std::size_t>(put);
            }
            // Comes before the rename done by replace_through_tmp; otherwise a power cut could
            // leave the new name on data that never reached the disk.
            if (sync == Sync::Durable && ::fsync(file.fd) != 0) return last_os_error();
            // Closed by hand because close can report a late write error, which the guard's
            // destructor would drop. The guard gives the descriptor up first, so it is not closed
            // a second time.
            const int fd = std::exchange(file.fd, -1);
            if (::close(fd) != 0) return last_os_error();
            return {};
        },
        sync);
}

// ---- FolderFiles

std::optional<Bytes> read(const FolderFiles& files, std::string_view name) {
    auto bytes = read_limited(files, name, std::numeric_limits<std::uint64_t>::max());
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

IoResult<Bytes> read_limited(const FolderFiles& files, std::string_view name,
                             std::uint64_t budget) {
    // A name that is not plain reads as missing, whereas write reports it as invalid input.
    if (!is_plain_name(name)) return std::unexpected(not_found());
    auto bytes = read_path_limited(files.path_of(name), budget);
    // A file that came or went with the folder's stamp unchanged: the folder is listed afresh.
    if (!bytes && bytes.error().kind == IoErrorKind::NotFound)
        return read_path_limited(files.path_of(name, true), budget);
    return bytes;
}

IoResult<void> write(const FolderFiles& files, std::string_view name, ByteView bytes) {
    if (!is_plain_name(name)) {
        return std::unexpected(IoError{IoErrorKind::InvalidInput, {}, "not a plain file name"});
    }
    // Lists the folder afresh so that an existing file spelled in another case is the one
    // replaced, instead of a second file appearing beside it.
    return write_path(files.path_of(name, true), bytes);
}

std::optional<std::uint64_t> FolderFiles::stamp(std::string_view name) const {
    if (!is_plain_name(name)) return std::nullopt;
    // A failed stat may mean the cached listing is out of date, so the path is looked up once more
    // from a fresh listing before the file counts as missing.
    if (auto s = stat_stamp(path_of(name))) return s;
    return stat_stamp(path_of(name, true));
}

std::optional<Bytes> FolderFiles::read(std::string_view name) const {
    // The namespace must be spelled out, since the member of the same name hides the free function
    // here.
    return files::read(*this, name);
}
IoResult<Bytes> FolderFiles::read_limited(std::string_view name, std::uint64_t budget) const {
    return files::read_limited(*this, name, budget);
}
IoResult<void> FolderFiles::write(std::string_view name, ByteView bytes) {
    return files::write(*this, name, bytes);
}

std::uint64_t Generation::next() {
    static std::atomic<std::uint64_t> counter{0};
    // The atomic add alone makes the numbers unique, and no other data is published through them,
    // so relaxed order is enough. The first number given is 1.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---- OverlayFiles

OverlayFiles::OverlayFiles(std::optional<fs::path> folder) {
    if (folder) root.emplace(std::move(*folder));
}

OverlayFiles overlay_new(std::optional<fs::path> root) {
    return OverlayFiles(std::move(root));
}

std::optional<Bytes> overlay_read(const OverlayFiles& files, std::string_view name) {
    if (!is_plain_name(name)) return std::nullopt;
    // An entry settles the matter even when it holds no bytes: a hidden name returns nothing here
    // and the folder is not asked.
    if (auto it = files.entries.find(upper(name)); it != files.entries.end()) return it->second;
    if (!files.root) return std::nullopt;
    return read(*files.root, name);
}

IoResult<Bytes> overlay_read_limited(const OverlayFiles& files, std::string_view name,
                                     std::uint64_t budget) {
    if (!is_plain_name(name)) return std::unexpected(not_found());
    if (auto it = files.entries.find(upper(name)); it != files.entries.end()) {
        if (!it->second) return std::unexpected(not_found());
        if (it->second->size() > budget) return std::unexpected(budget_exceeded());
        return *it->second;
    }
    if (!files.root) return std::unexpected(not_found());
    return read_limited(*files.root, name, budget);
}

IoResult<void> overlay_write(OverlayFiles& files, std::string_view name, ByteView bytes) {
    if (!is_plain_name(name)) {
        return std::unexpected(IoError{IoErrorKind::InvalidInput, {}, "not a plain file name"});
    }
    std::string key = upper(name);
    // A name is listed once, at its first write. Rewriting it, even after hiding it, keeps its
    // place.
    if (std::find(files.written.begin(), files.written.end(), key) == files.written.end()) {
        files.written.push_back(key);
    }
    static std::atomic<std::uint64_t> writes{0};
    // The count is shared by all layers in the process, so writing identical bytes again still
    // gives a new stamp. The first write gets 0x8000000000000001.
    files.versions[key] = (1ull << 63) | ++writes;
    // The key is moved from here, so this must stay after its other uses.
    files.entries[std::move(key)] = Bytes(bytes.begin(), bytes.end());
    files.changes.bump();
    return {};
}

void overlay_delete(OverlayFiles& files, std::string_view name) {
    // The empty entry masks a folder file of that name. The name stays in written and versions,
    // which is why readers of those also look at the entry.
    files.entries[upper(name)] = std::nullopt;
    files.changes.bump();
}

const Bytes* written_entry(const OverlayFiles& files, std::string_view name) {
    const std::string key = upper(name);
    if (std::find(files.written.begin(), files.written.end(), key) == files.written.end()) {
        return nullptr;
    }
    auto it = files.entries.find(key);
    // The pointer leads into the map's own storage, so it should not be kept across a later write
    // or hide of the same name.
    return it != files.entries.end() && it->second ? &*it->second : nullptr;
}

std::optional<Bytes> OverlayFiles::read(std::string_view name) const {
    return overlay_read(*this, name);
}
IoResult<Bytes> OverlayFiles::read_limited(std::string_view name, std::uint64_t budget) const {
    return overlay_read_limited(*this, name, budget);
}
IoResult<void> OverlayFiles::write(std::string_view name, ByteView bytes) {
    return overlay_write(*this, name, bytes);
}
std::optional<std::uint64_t> OverlayFiles::stamp(std::string_view name) const {
    // Only plain names are ever written; any other name's entry is a hidden one.
    const std::string key = upper(name);
    if (auto it = entries.find(key); it != entries.end()) {
        if (!it->second) return std::nullopt;
        if (auto v = versions.find(key); v != versions.end()) return v->second;
        // Reached for an entry with bytes but no version, where equal content gives an equal
        // stamp.
        return fnv::hash(*it->second);
    }
    if (!root || !is_plain_name(name)) return std::nullopt;
    return root->stamp(name);
}
std::optional<std::uint64_t> OverlayFiles::generation() const {
    if (root) return std::nullopt;
    return changes.value();
}
void OverlayFiles::hide(std::string_view name) {
    overlay_delete(*this, name);
}
const Bytes* OverlayFiles::written_entry(std::string_view name) const {
    return files::written_entry(*this, name);
}

std::vector<std::pair<std::string, const Bytes*>> OverlayFiles::written_files() const {
    std::vector<std::pair<std::string, const Bytes*>> out;
    // Hidden names are skipped but not forgotten: after writing A and B and hiding A the result is
    // B, and writing A again gives A, B.
    for (const auto& name : written) {
        auto it = entries.find(name);
        if (it != entries.end() && it->second) out.emplace_back(name, &*it->second);
    }
    return out;
}

}  // namespace engine::files
