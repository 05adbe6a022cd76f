#include "app/play_store/store.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/play_store/delta.h"
#include "app/play_store/document.h"
#include "engine/core/utf8.h"
#include "engine/play/replay.h"
#include "ks1/ground/anchors.h"
#include "ks1/save/file.h"

namespace app::play_store {

namespace {

namespace fs = std::filesystem;
namespace play = engine::play;
using engine::Bytes;
using engine::fail;
using engine::Result;

constexpr std::string_view kDocumentExtension = ".json";

fs::path document_path(const fs::path& folder, std::string_view id) {
    return folder / (std::string(id) + std::string(kDocumentExtension));
}

std::string image_name(std::string_view id) {
    return std::string(id) + std::string(kImageExtension);
}

// Something whose attributes can be read stands under the name.
bool attributes_readable(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status);
}

// Writes through "<path>.tmp", renamed over the path; a failure names the file.
Result<void> write_file(const fs::path& path, engine::ByteView bytes,
                        engine::files::Sync sync = engine::files::Sync::Durable) {
    if (auto ok = engine::files::write_path(path, bytes, sync); !ok)
        return fail("play snapshot: " + path.string() + ": " + ok.error().to_text());
    return {};
}

// The id of a folder entry: the name before an extension "json" (after a last "." that is not
// the first character), or nothing for any other name.
std::optional<std::string> listed_id(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.compare(dot + 1, std::string::npos, "json")) {
        return std::nullopt;
    }
    return name.substr(0, dot);
}

// Why a file that names no snapshot document is a leftover of a save cut short, if it is one:
// "<id>.json.tmp" and "<id>.<image>.tmp" are written files never renamed, "<id>.<image>" with no
// "<id>.json" an image whose document was never written.
std::optional<std::string_view> leftover(const fs::path& folder, std::string_view file) {
    const bool tmp = file.ends_with(".tmp");
    if (tmp) file.remove_suffix(4);
    for (const std::string_view extension :
         {kDocumentExtension, kImageExtension, kDeltaExtension}) {
        if (!file.ends_with(extension)) continue;
        const std::string_view id = file.substr(0, file.size() - extension.size());
        if (!valid_id(id)) return std::nullopt;
        if (tmp) return kInterruptedWrite;
        if (extension != kDocumentExtension && !attributes_readable(document_path(folder, id)))
            return kImageWithoutDocument;
        return std::nullopt;
    }
    return std::nullopt;
}

bool is_utf8(std::string_view text) {
    return engine::utf8::lossy(text) == text;
}

// An anchor's image carries the decision number and start tick of its snapshot and a squad part.
Result<void> verify_anchor(const play::Snapshot& s) {
    auto state = ks1::save::decode(*s.root.image);
    if (!state) return fail(std::move(state.error()));
    if (!state->play) return fail(std::string(kMissingPlay));
    auto anchor = engine::replay::parse_decision_id(s);
    if (!anchor) return fail(std::move(anchor.error()));
    if (state->play->decision != *anchor || state->play->start_tick != s.root.start_tick ||
        !state->squad) {
        return fail(std::string(kAnchorMismatch));
    }
    return {};
}

}  // namespace

bool valid_id(std::string_view id) {
    return !id.empty() && id.size() <= kMaxIdBytes && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

std::string io_error(const std::error_code& code) {
    return "play snapshot: " + code.message();
}

std::string io_error(const engine::files::IoError& error) {
    return "play snapshot: " + error.to_text();
}

Result<Bytes> read_snapshot_file(const fs::path& path) {
    auto bytes = engine::files::read_path_limited(path, kMaxFileBytes);
    if (!bytes) {
        if (bytes.error().kind == engine::files::IoErrorKind::InvalidData) {
            return fail(std::string(kTooLarge));
        }
        return fail(io_error(bytes.error()));
    }
    return std::move(*bytes);
}

Result<void> check_write_size(std::uint64_t bytes) {
    if (bytes > kMaxFileBytes) return fail(std::string(kTooLarge));
    return {};
}

Result<void> check_metadata(const play::Snapshot& s) {
    const std::pair<std::string_view, const std::string*> texts[] = {
        {"name", &s.name},
        {"created", &s.created},
        {"build", &s.build},
        {"gamefiles", &s.root.gamefiles},
        {"scenario", s.root.scenario ? &*s.root.scenario : nullptr},
    };
    for (const auto& [field, text] : texts) {
        if (text != nullptr && text->size() > kMaxMetadataBytes) {
            return fail(
                fmt::format("play: {} exceeds {} metadata bytes", field, kMaxMetadataBytes));
        }
    }
    return {};
}

Result<void> check_build(std::string_view snapshot_build, std::string_view executable) {
    if (snapshot_build == executable && snapshot_build != kSourceArchive) return {};
    return fail(fmt::format(
        "snapshot build '{}' differs from executable build '{}' (source archive is not a "
        "verifiable build)",
        snapshot_build, executable));
}

Result<ChainLink> save_chained(const fs::path& folder, const play::Snapshot& snapshot,
                               const ChainLink* parent, engine::files::Sync sync) {
    const auto& entries = snapshot.journal.entries;
    const bool anchored = snapshot.root.kind == play::RootKind::Anchor;
    const bool related = parent != nullptr && parent->build == snapshot.build &&
                         parent->sequence < snapshot.sequence && parent->id != snapshot.id;
    // The same root and the parent's journal as the start of this one: the journal is the
    // parent's and what follows (checked when the parent was saved), and an anchor is stamped
    // as the parent's was.
    const bool follows = related && parent->root == snapshot.root &&
                         entries.size() >= parent->entries &&
                         (parent->entries == 0 || entries[parent->entries - 1] == *parent->last);

    if (!valid_id(snapshot.id)) return fail(std::string(kBadId));
    if (auto ok = engine::replay::validate_journal(snapshot, follows ? parent->entries : 0); !ok) {
        return fail(ok.error());
    }
    if (auto ok = check_metadata(snapshot); !ok) return fail(ok.error());
    const std::optional<Bytes>& given = snapshot.root.image;
    if (given) {
        if (auto ok = check_write_size(given->size()); !ok) return fail(ok.error());
    }
    const fs::path document_file = document_path(folder, snapshot.id);
    if (attributes_readable(document_file)) return fail(std::string(kIdExists));

    // An anchor is stamped with its decision number and start tick; the caller's bytes stay.
    std::optional<Bytes> stamped;
    if (anchored && !(follows && parent->image)) {
        auto anchor = engine::replay::parse_decision_id(snapshot);
        if (!anchor) return fail(std::move(anchor.error()));
        stamped = *given;
        if (auto ok = ks1::anchors::stamp_anchor(*stamped, *anchor, snapshot.root.start_tick);
            !ok) {
            return fail(std::move(ok.error()));
        }
    } else if (follows) {
        stamped = parent->image;
    }
    const std::optional<Bytes>& image = stamped ? stamped : given;
    if (image) {
        if (auto ok = check_write_size(image->size()); !ok) return fail(ok.error());
    }

    Document document = document_from_snapshot(snapshot, follows ? parent->entries : 0);
    // What the image file holds: the image, or its delta on the parent's, or nothing when the
    // parent's serves unchanged.
    std::optional<Bytes> image_file_bytes;
    std::string_view image_extension = kImageExtension;
    bool image_follows = false;
    if (follows) {
        image_follows = image.has_value();
    } else if (related && anchored && parent->image && parent->root.kind == snapshot.root.kind) {
        Bytes delta = make_delta(*parent->image, *image);
        // A delta larger than half the image saves too little to make loading walk the chain.
        if (delta.size() < image->size() / 2) {
            image_follows = true;
            image_file_bytes = std::move(delta);
            image_extension = kDeltaExtension;
        }
    }
    if (!image_follows && image) image_file_bytes = *image;
    if (follows || image_follows) {
        document.format = kChainedFormat;
        document.parent = ParentFile{parent->id, follows, image_follows};
    }
    document.root.image.reset();
    if (image_file_bytes) document.root.image = snapshot.id + std::string(image_extension);

    auto text = render_document(document);
    if (!text) return fail(std::move(text.error()));
    if (auto ok = check_write_size(text->size()); !ok) return fail(ok.error());

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(io_error(ec));
    std::optional<fs::path> image_path;
    if (image_file_bytes) {
        image_path = folder / *document.root.image;
        if (auto ok = write_file(*image_path, *image_file_bytes, sync); !ok)
            return fail(ok.error());
    }
    auto written = write_file(document_file, *text, sync);
    // A failed save leaves nothing: without its document the image is no snapshot.
    if (!written) {
        if (image_path) fs::remove(*image_path, ec);
        return fail(written.error());
    }
    ChainLink link{snapshot.id,    snapshot.build, snapshot.root, snapshot.sequence,
                   entries.size(), std::nullopt,   image};
    if (!entries.empty()) link.last = entries.back();
    return link;
}

Result<void> save_snapshot(const fs::path& folder, const play::Snapshot& snapshot) {
    auto saved = save_chained(folder, snapshot, nullptr);
    if (!saved) return fail(std::move(saved.error()));
    return {};
}

namespace {

// The checked document of `id` and its file's name.
Result<Document> read_document_of(const fs::path& folder, std::string_view id) {
    if (!valid_id(id)) return fail(std::string(kBadId));
    auto bytes = read_snapshot_file(document_path(folder, id));
    if (!bytes) return fail(std::move(bytes.error()));
    auto document = parse_document(*bytes);
    if (!document) return fail(std::move(document.error()));
    const bool known = document->format == kDocumentFormat ||
                       (document->format == kChainedFormat && document->parent);
    if (!known || document->id != id) return fail(std::string(kMisnamed));
    return std::move(*document);
}

// The image file a document names, which must be its own: "<id>" and `extension`.
Result<Bytes> read_named_image(const fs::path& folder, const Document& document,
                               std::string_view extension) {
    if (*document.root.image != std::string(document.id) + std::string(extension)) {
        return fail(std::string(kNotAdjacent));
    }
    return read_snapshot_file(folder / *document.root.image);
}

// A chained document put together with the parents it names into one whole document, and the
// image its root has. Each parent is read once; each is of the same build and earlier, so that
// the walk ends.
Result<std::optional<Bytes>> resolve_chain(const fs::path& folder, Document& document) {
    std::vector<Document> chain;  // the parents, nearest first
    bool entries = document.parent && document.parent->entries;
    bool image = document.parent && document.parent->image;
    const Document* at = &document;
    while (entries || image) {
        const std::string& id = at->parent->id;
        auto parent = read_document_of(folder, id);
        if (!parent) return fail("play: parent snapshot " + id + ": " + parent.error());
        const RootFile& a = parent->root;
        const RootFile& b = at->root;
        const bool same_root = a.kind == b.kind && a.start_tick == b.start_tick &&
                               a.scenario == b.scenario && a.gamefiles == b.gamefiles;
        if (parent->build != document.build || parent->sequence >= at->sequence ||
            a.kind != b.kind || (entries && !same_root)) {
            return fail(std::string(kBrokenChain));
        }
        chain.push_back(std::move(*parent));
        at = &chain.back();
        // The entries go on through a parent whose own entries follow its parent's, the image
        // through one whose image does.
        entries = entries && at->parent && at->parent->entries;
        image = image && at->parent && at->parent->image;
    }
    // The entries: those of the first document whose entries do not follow a parent's, then
    // each later one's own, in order.
    std::size_t depth = 0;
    for (const Document* d = &document; d->parent && d->parent->entries; ++depth) {
        d = &chain[depth];
    }
    if (depth > 0) {
        std::vector<EntryFile> whole;
        for (std::size_t i = depth; i-- > 0;) {
            auto& own = chain[i].journal.entries;
            whole.insert(whole.end(), std::make_move_iterator(own.begin()),
                         std::make_move_iterator(own.end()));
        }
        auto& own = document.journal.entries;
        whole.insert(whole.end(), std::make_move_iterator(own.begin()),
                     std::make_move_iterator(own.end()));
        own = std::move(whole);
    }
    // The image: the first one written whole, then each later document's delta.
    std::vector<const Document*> images{&document};
    for (std::size_t i = 0; images.back()->parent && images.back()->parent->image; ++i) {
        images.push_back(&chain[i]);
    }
    const Document& base = *images.back();
    std::optional<Bytes> out;
    if (base.root.image) {
        auto read = read_named_image(folder, base, kImageExtension);
        if (!read) return fail(std::move(read.error()));
        out = std::move(*read);
    }
    for (std::size_t i = images.size() - 1; i-- > 0;) {
        const Document& d = *images[i];
        if (!d.root.image) continue;
        if (!out) return fail(std::string(kBrokenChain));
        auto delta = read_named_image(folder, d, kDeltaExtension);
        if (!delta) return fail(std::move(delta.error()));
        if (auto ok = apply_delta(*out, *delta); !ok) {
            return fail(*d.root.image + ": " + ok.error());
        }
    }
    return out;
}

}  // namespace

Result<play::Snapshot> load_snapshot(const fs::path& folder, std::string_view id,
                                     std::optional<std::string_view> build) {
    auto document = read_document_of(folder, id);
    if (!document) return fail(std::move(document.error()));
    if (build) {
        if (auto ok = check_build(document->build, *build); !ok) return fail(std::move(ok.error()));
    }
    if (auto kind = root_kind_of(document->root.kind); !kind) return fail(std::move(kind.error()));
    std::optional<Bytes> image;
    if (document->parent) {
        auto resolved = resolve_chain(folder, *document);
        if (!resolved) return fail(std::move(resolved.error()));
        image = std::move(*resolved);
        // The whole document names its image as an unchained one does.
        document->root.image.reset();
        if (image) document->root.image = image_name(id);
    } else if (document->root.image) {
        auto read = read_named_image(folder, *document, kImageExtension);
        if (!read) return fail(std::move(read.error()));
        image = std::move(*read);
    }
    auto snapshot = snapshot_from_document(*document, std::move(image));
    if (!snapshot) return fail(std::move(snapshot.error()));
    if (auto ok = engine::replay::validate_journal(*snapshot); !ok) return fail(ok.error());
    if (auto ok = check_metadata(*snapshot); !ok) return fail(ok.error());
    if (snapshot->root.kind == play::RootKind::Anchor) {
        if (auto ok = verify_anchor(*snapshot); !ok) return fail(ok.error());
    }
    return std::move(*snapshot);
}

Result<SnapshotListing> list_snapshots(const fs::path& folder) {
    SnapshotListing out;
    if (!attributes_readable(folder)) return out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string file = it->path().filename().string();
        const auto id = listed_id(file);
        if (!id) {
            if (const auto why = leftover(folder, file))
                out.faults.push_back({file, std::string(*why)});
            continue;
        }
        auto snapshot = is_utf8(*id) ? load_snapshot(folder, *id, std::nullopt)
                                     : Result<play::Snapshot>(fail(std::string(kInvalidName)));
        if (snapshot) {
            out.snapshots.push_back(std::move(*snapshot));
        } else {
            out.faults.push_back({std::move(file), std::move(snapshot.error())});
        }
    }
    if (ec) return fail(io_error(ec));
    std::sort(out.snapshots.begin(), out.snapshots.end(),
              [](const play::Snapshot& a, const play::Snapshot& b) { return a.id < b.id; });
    std::sort(out.faults.begin(), out.faults.end(),
              [](const ListingFault& a, const ListingFault& b) { return a.file < b.file; });
    return out;
}

}  // namespace app::play_store
