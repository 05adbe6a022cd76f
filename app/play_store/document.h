#pragma once

// Play snapshot documents: the JSON file of one snapshot, its records, the pretty text written
// for it and the strict reader of that text, and the conversions to and from the play session's
// `Snapshot`. The save image of a root lives beside the document, named by the root's `image`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/play/journal.h"

namespace app::play_store {

// A document that holds its whole snapshot.
inline constexpr std::uint32_t kDocumentFormat = 1;
// A document that holds what its snapshot adds to the parent it names (`parent`).
inline constexpr std::uint32_t kChainedFormat = 2;
// The extension of a root's image file beside the document.
inline constexpr std::string_view kImageExtension = ".kssav";

inline constexpr std::string_view kUnknownRootKind = "play: unknown root kind";

struct GrantFile {
    std::uint32_t requested = 0;
    std::uint32_t used = 0;
    std::uint32_t remaining = 0;

    bool operator==(const GrantFile&) const = default;
};

// Written {"kind": tag, "value": content} with the tags "id", "row", "text" and "number".
using PickFile = engine::play::Pick;

struct EntryFile {
    std::string decision;
    PickFile pick;
    std::string before;
    std::optional<std::string> after;
    std::optional<std::uint32_t> label_hash;
    GrantFile grant;

    bool operator==(const EntryFile&) const = default;
};

struct JournalFile {
    std::uint32_t hash_version = 0;
    std::vector<EntryFile> entries;

    bool operator==(const JournalFile&) const = default;
};

struct RootFile {
    std::string kind;                  // "newgame", "save" or "anchor"
    std::optional<std::string> image;  // the image file's name beside the document
    std::uint32_t start_tick = 0;
    std::optional<std::string> scenario;
    std::string gamefiles;

    bool operator==(const RootFile&) const = default;
};

// The snapshot a chained document continues. With `entries` its journal's entries follow the
// parent's; with `image` its root's image is the parent's, changed by the delta file that the
// root's `image` names when it names one.
struct ParentFile {
    std::string id;
    bool entries = false;
    bool image = false;

    bool operator==(const ParentFile&) const = default;
};

// Keys are written in this order, every one of them, an absent value as null; `parent` only in a
// chained document.
struct Document {
    std::uint32_t format = kDocumentFormat;
    std::string id;
    std::string name;
    std::string created;
    std::string build;
    RootFile root;
    JournalFile journal;
    std::uint64_t sequence = 0;
    std::string hash;
    std::optional<ParentFile> parent;

    bool operator==(const Document&) const = default;
};

// "newgame", "save", "anchor".
std::string_view root_kind_name(engine::play::RootKind kind);
// The kind of a root's exact name, or kUnknownRootKind.
engine::Result<engine::play::RootKind> root_kind_of(std::string_view name);

// The document of a snapshot, its journal from entry `from` on; an image is named "<id>.kssav".
Document document_from_snapshot(const engine::play::Snapshot& snapshot, std::size_t from = 0);

// Pretty JSON: two spaces a level, keys in field order, "[]" for an empty list, no line break
// after the last brace. Fails ("play snapshot: ...") only for a text that is not UTF-8, which
// JSON cannot carry unchanged.
engine::Result<engine::Bytes> render_document(const Document& document);

// The document of a file's bytes, read strictly (the fields of a chained document when its
// format says so): records as objects (keys in any order, unknown
// keys skipped, none twice) or as arrays of their values, at most 127 levels deep. A fault is
// "play snapshot: " and the reader's message, placed " at line L column C".
engine::Result<Document> parse_document(engine::ByteView bytes);

// The snapshot of a document and the bytes of its image file (taken only when the document
// names one); fails with kUnknownRootKind.
engine::Result<engine::play::Snapshot> snapshot_from_document(const Document& document,
                                                              std::optional<engine::Bytes> image);

}  // namespace app::play_store
