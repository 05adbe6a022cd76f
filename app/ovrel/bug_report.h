#pragma once

// Bug reports: a folder of its own under acceptance/local/bugs of the project folder for each
// report (bundle.json, screen.png and, when one is at hand, the snapshot of that moment), and
// one numbered line in docs/BUGS.md. The window keeps a `BugCache` of the ground game's latest
// probe and loop-top save, captures from it before each report and submits.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/json/value.h"

#include "app/look/look.h"
#include "app/ovrel/journal.h"
#include "app/ovrel/page_state.h"
#include "engine/core/result.h"
#include "engine/play/journal.h"
#include "engine/play/session.h"
#include "ks1/play/prompts.h"
#include "ks1/ui/scene.h"

namespace app::bug {

using Json = engine::json::Value;

using ovrel::kKindBug, ovrel::kKindQol, ovrel::kKindQuestion;
inline constexpr std::string_view kSaveTag = "cuskpv:g.5694";
inline constexpr std::string_view kNoDescription = "Describe the report first";
inline constexpr std::string_view kTooMany = "Too many reports in this second";
inline constexpr std::size_t kMaxSuffix = 10'000;
inline constexpr std::uint64_t kMaxIndexBytes = 16u << 20;
inline constexpr std::size_t kIndexChars = 80;

enum class ErrorKind : std::uint8_t { InvalidInput, AlreadyExists, Other };

struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string text;
    bool operator==(const Error&) const = default;
};

template <typename T>
using Outcome = std::expected<T, Error>;

// What the window keeps for reports: the latest probe and the latest loop-top save image.
struct BugCache {
    std::optional<ks1::prompts::StateProbe> probe;
    std::optional<engine::Bytes> kept_save;
};

// A save image to attach as snapshot.kssav.
struct SaveImage {
    engine::Bytes bytes;
    bool operator==(const SaveImage&) const = default;
};

struct BugCapture {
    std::optional<std::string> state_hash;
    std::variant<std::monostate, SaveImage, engine::play::Snapshot> snapshot;
    Json decision = nullptr;  // the pending decision's description, or null
};

// A play session and the root kept beside it.
struct PlayContext {
    const engine::play::PlaySession& session;
    const engine::play::Root& root;
};

// Empties the cache's probe and kept save when a Startup or Cg scene is shown.
void forget_on_mode(BugCache& cache, const ks1::scene::Scene& scene);

// The cache's latest save when the loop-top tag marks it; other tags are not kept.
void keep_save(BugCache& cache, std::string_view tag, engine::OfferedSave save);

// The state and snapshot a report carries: no snapshot during a fight (the scene's or the
// probe's), else the play session's replay snapshot when one is given, else the kept save.
BugCapture capture_snapshot(const ks1::scene::Scene& scene, const BugCache& cache,
                            const PlayContext* play = nullptr);

struct BugInput {
    std::string description;
    std::span<const std::uint32_t> screen;  // 320 x 200, the picture last presented
    BugCapture capture;
    const ks1::scene::Scene* scene = nullptr;   // none: an empty Picture scene
    const journal::Journal* journal = nullptr;  // none: an empty journal
    const Look* look = nullptr;                 // none: the default look
    std::uint8_t kind = kKindBug;               // any other value counts as a bug
};

struct Submitted {
    std::string id;
    std::filesystem::path folder;
};

// Writes one file in full; the default goes through a ".tmp" sibling and a rename.
using FileWriter = std::function<Outcome<void>(const std::filesystem::path&, engine::ByteView)>;
using Clock = std::function<std::chrono::system_clock::time_point()>;

// Everything one report's files are written from.
struct Report {
    std::uint8_t kind = kKindBug;
    const ks1::scene::Scene& scene;
    const journal::Journal& journal;
    const Look& look;
    const BugCapture* capture = nullptr;
    std::filesystem::path folder = {};
    std::string id = {};
    std::string text = {};  // the squashed description
    std::uint64_t created = 0;
    engine::Bytes png = {};
    std::filesystem::path base = {};
};

// Writes the report under base/acceptance/local/bugs and appends its line to docs/BUGS.md. A
// failure leaves no report folder and no line.
Outcome<Submitted> submit(const std::filesystem::path& base, const BugInput& input,
                          const Clock& clock = {}, const FileWriter& writer = {});

// The snapshot file, screen.png, bundle.json and the index line, in that order.
Outcome<void> write_bundle(const Report& report, const FileWriter& writer = {});

// Writes the capture's snapshot into the folder: the attached file name, or none.
Outcome<std::optional<std::string>> attach_snapshot_files(const std::filesystem::path& folder,
                                                          const BugCapture& capture,
                                                          const FileWriter& writer = {});

// bundle.json's object.
Json bundle_json(const Report& report, const std::optional<std::string>& snapshot);

// Whole Unix seconds of a clock reading; 0 before 1970.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point at);

// "YYYYMMDD-HHMMSS" in UTC.
std::string utc_stamp(std::uint64_t unix_seconds);

// The entry number of an index line: "#" then a first word that is an unsigned decimal number
// (a leading "+" allowed, 64 bits at most).
std::optional<std::uint64_t> entry_number(std::string_view line);
std::optional<std::uint64_t> max_entry_number(std::string_view text);

// "bug", "qol" or "question"; any other kind is a bug.
std::string_view kind_word(std::uint8_t kind);

// The look settings as look.toml words them, and the font setting within.
Json look_json(const Look& look);
Json saved_font_json(const SavedFont& font);

// The first `count` characters of UTF-8 text, never splitting one.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace app::bug

namespace app::bug::fields {

// "available", or "partial: " and the missing ones of decision, state_hash and snapshot;
// without a capture all three are missing.
std::string decision_fields(const BugCapture* capture);

}  // namespace app::bug::fields
