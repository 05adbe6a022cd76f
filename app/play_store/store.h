#pragma once

// The snapshot store: named play snapshots kept as files in a folder, "<id>.json" (the
// document) and, when the root carries a save image, "<id>.kssav" beside it. A snapshot saved
// as the next link of a chain (save_chained) keeps only what it adds to the one saved before
// it: the journal entries since, and its image as a delta "<id>.ksdelta" on the earlier one's
// or nothing when that is unchanged. A saved id is never overwritten; the store keeps no state
// between calls. Every error is returned as a text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/result.h"
#include "engine/io/files.h"
#include "engine/play/journal.h"

namespace app::play_store {

// Every file the store reads or writes is at most this large.
inline constexpr std::uint64_t kMaxFileBytes = 16u << 20;
// Each of name, created, build, gamefiles and scenario, in UTF-8 bytes.
inline constexpr std::size_t kMaxMetadataBytes = 4096;
inline constexpr std::size_t kMaxIdBytes = 96;

inline constexpr std::string_view kBadId =
    "play: snapshot id must contain 1..96 letters, digits, '-' or '_'";
inline constexpr std::string_view kTooLarge = "play: snapshot file exceeds size limit";
inline constexpr std::string_view kMisnamed = "play: unsupported or misnamed snapshot";
inline constexpr std::string_view kNotAdjacent =
    "play: root image must be the adjacent snapshot file";
inline constexpr std::string_view kMissingPlay = "play: missing PLAY section";
inline constexpr std::string_view kAnchorMismatch = "play: anchor metadata does not match snapshot";
inline constexpr std::string_view kIdExists = "play: snapshot id already exists";
inline constexpr std::string_view kInvalidName = "play: invalid snapshot name";
inline constexpr std::string_view kBrokenChain =
    "play: chained snapshot does not continue its parent";
// A build that no executable can vouch for.
inline constexpr std::string_view kSourceArchive = "source archive";
// What a listing says of the files a save killed before its end leaves behind.
inline constexpr std::string_view kInterruptedWrite = "play: left by an interrupted write";
inline constexpr std::string_view kImageWithoutDocument =
    "play: snapshot image without its document";

// 1 to 96 ASCII letters, digits, "-" or "_".
bool valid_id(std::string_view id);

// Saves under a new id: the image file first (an anchor's stamped with its decision number and
// start tick), then the document. Nothing is written unless every check passes.
engine::Result<void> save_snapshot(const std::filesystem::path& folder,
                                   const engine::play::Snapshot& snapshot);

// What a chained save needs of the snapshot saved before it, kept by the caller between saves:
// its id, what it was given, and its image as the store keeps it (an anchor's stamped).
struct ChainLink {
    std::string id;
    std::string build;
    engine::play::Root root;
    std::uint64_t sequence = 0;
    std::size_t entries = 0;                         // the journal's length
    std::optional<engine::play::JournalEntry> last;  // and its last entry
    std::optional<engine::Bytes> image;
};

// save_snapshot of a snapshot of the session `parent` was taken of (or of none): when its root
// and journal continue the parent's, the document holds only the entries since and the image
// stays the parent's; when only its anchor is new, the image is written as a delta on the
// parent's. The link of the snapshot saved, for the next. A Deferred save's files are left to
// the system's write-back (see engine::files::Sync); a chained one lasts a power cut only with
// its parents, so a save that must last one is saved alone (no parent).
engine::Result<ChainLink> save_chained(const std::filesystem::path& folder,
                                       const engine::play::Snapshot& snapshot,
                                       const ChainLink* parent,
                                       engine::files::Sync sync = engine::files::Sync::Durable);

// The snapshot of `id`, checked, with its image read from beside it (a chained one put together
// from the parents it names). The build check runs only when `build` is given.
engine::Result<engine::play::Snapshot> load_snapshot(const std::filesystem::path& folder,
                                                     std::string_view id,
                                                     std::optional<std::string_view> build);

// A snapshot file of a listing that did not load: its file name and why.
struct ListingFault {
    std::string file;
    std::string error;
    bool operator==(const ListingFault&) const = default;
};

// The snapshots of a folder that load, and the files that do not.
struct SnapshotListing {
    std::vector<engine::play::Snapshot> snapshots;
    std::vector<ListingFault> faults;
};

// Every snapshot of the folder, loaded without a build check, in ascending byte order of ids;
// nothing for a missing folder. A file that does not load is a fault of the listing (in
// ascending byte order of file names) and hides none of the others, as is what an interrupted
// save left: a snapshot file's ".tmp" sibling, an image whose document is missing. Only a
// folder that cannot be read fails the whole listing.
engine::Result<SnapshotListing> list_snapshots(const std::filesystem::path& folder);

// The bytes of a file of at most kMaxFileBytes.
engine::Result<engine::Bytes> read_snapshot_file(const std::filesystem::path& path);

engine::Result<void> check_write_size(std::uint64_t bytes);
engine::Result<void> check_metadata(const engine::play::Snapshot& snapshot);
// Passes only for equal builds, neither of them kSourceArchive.
engine::Result<void> check_build(std::string_view snapshot_build, std::string_view executable);

// "play snapshot: " and the system's text.
std::string io_error(const std::error_code& code);
std::string io_error(const engine::files::IoError& error);

}  // namespace app::play_store
