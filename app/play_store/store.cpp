#include "app/play_store/store.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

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

// Writes through "<path>.tmp", renamed over the path.
Result<void> write_file(const fs::path& path, engine::ByteView bytes) {
    if (auto ok = engine::files::write_path(path, bytes); !ok) return fail(io_error(ok.error()));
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

Result<void> save_snapshot(const fs::path& folder, const play::Snapshot& snapshot) {
    if (!valid_id(snapshot.id)) return fail(std::string(kBadId));
    if (auto ok = engine::replay::validate_journal(snapshot); !ok) return ok;
    if (auto ok = check_metadata(snapshot); !ok) return ok;
    const std::optional<Bytes>& given = snapshot.root.image;
    if (given) {
        if (auto ok = check_write_size(given->size()); !ok) return ok;
    }
    const fs::path document_file = document_path(folder, snapshot.id);
    if (attributes_readable(document_file)) return fail(std::string(kIdExists));

    // An anchor is stamped with its decision number and start tick; the caller's bytes stay.
    std::optional<Bytes> stamped;
    if (snapshot.root.kind == play::RootKind::Anchor) {
        auto anchor = engine::replay::parse_decision_id(snapshot);
        if (!anchor) return fail(std::move(anchor.error()));
        auto bytes = ks1::anchors::decode_anchor(*given, *anchor, snapshot.root.start_tick);
        if (!bytes) return fail(std::move(bytes.error()));
        stamped = std::move(*bytes);
    }
    const Bytes* image = stamped ? &*stamped : given ? &*given : nullptr;
    if (image != nullptr) {
        if (auto ok = check_write_size(image->size()); !ok) return ok;
    }

    auto text = render_document(document_from_snapshot(snapshot));
    if (!text) return fail(std::move(text.error()));
    if (auto ok = check_write_size(text->size()); !ok) return ok;

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(io_error(ec));
    const fs::path image_file = folder / image_name(snapshot.id);
    if (image != nullptr) {
        if (auto ok = write_file(image_file, *image); !ok) return ok;
    }
    auto written = write_file(document_file, *text);
    // A failed save leaves nothing: without its document the image is no snapshot.
    if (!written && image != nullptr) fs::remove(image_file, ec);
    return written;
}

Result<play::Snapshot> load_snapshot(const fs::path& folder, std::string_view id,
                                     std::optional<std::string_view> build) {
    if (!valid_id(id)) return fail(std::string(kBadId));
    auto bytes = read_snapshot_file(document_path(folder, id));
    if (!bytes) return fail(std::move(bytes.error()));
    auto document = parse_document(*bytes);
    if (!document) return fail(std::move(document.error()));
    if (document->format != kDocumentFormat || document->id != id) {
        return fail(std::string(kMisnamed));
    }
    if (build) {
        if (auto ok = check_build(document->build, *build); !ok) return fail(std::move(ok.error()));
    }
    if (auto kind = root_kind_of(document->root.kind); !kind) return fail(std::move(kind.error()));
    std::optional<Bytes> image;
    if (document->root.image) {
        if (*document->root.image != image_name(id)) return fail(std::string(kNotAdjacent));
        auto read = read_snapshot_file(folder / *document->root.image);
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
        if (!id) continue;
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
