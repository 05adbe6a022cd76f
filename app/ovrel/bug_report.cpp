/*
 * Turns a description, the last presented picture and the game state captured beforehand into a
 * report folder plus one numbered index line. Between reports the caller keeps a cache of the
 * latest probe and save. A capture taken from that cache, or from a running play session, travels
 * inside the input to submit. That function validates first, claims a fresh folder, gathers
 * references and owned data into one Report and passes it to write_bundle. The index line is
 * written last, and an error from any of these writes makes submit remove the folder it claimed.
 * Failures travel back as Outcome values.
 */
#include "app/ovrel/bug_report.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/look/look_words.h"
#include "app/look/settings.h"
#include "app/mcp/describe.h"
#include "app/ovrel/help.h"
#include "app/ovrel/png.h"
#include "app/ovrel/test_sheets.h"
#include "app/pipeline/text.h"
#include "app/play_store/store.h"
#include "engine/core/json/write.h"
#include "engine/core/utf8.h"
#include "engine/io/files.h"
#include "engine/play/replay.h"
#include "ks1/build_info.h"

namespace app::bug {

namespace fs = std::filesystem;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;

namespace {

// The size passed to the PNG encoder along with the caller's pixels, 320 * 200 = 64000 of them.
constexpr std::uint32_t kScreenWidth = 320, kScreenHeight = 200;
// Offsets into the scene's party bytes. where_json compares each with the size before reading, so
// a shorter block gives null for that field.
constexpr std::size_t kWorldByte = 6, kAreaByte = 7;

Error other(std::string text) {
    return {ErrorKind::Other, std::move(text)};
}

std::unexpected<Error> fail_other(const fs::path& path, std::string_view what) {
    return std::unexpected(other(fmt::format("bug report: {}: {}", path.string(), what)));
}

Outcome<void> write_through_tmp(const fs::path& path, engine::ByteView bytes) {
    if (auto r = engine::files::write_path(path, bytes); !r)
        return fail_other(path, r.error().to_text());
    return {};
}

// An empty std::function tests false, which is how the default argument selects write_through_tmp.
// The index line and a replay snapshot do not pass through here, so a custom writer does not see
// them.
Outcome<void> write_file(const FileWriter& writer, const fs::path& path, engine::ByteView bytes) {
    return writer ? writer(path, bytes) : write_through_tmp(path, bytes);
}

// The enum's numeric value, cut to a byte, is what finds the word, so the enumerators and their
// word table must stay in step.
template <typename E, std::size_t N>
std::string_view word(const std::array<look_toml::Word, N>& words, E value) {
    return look_toml::word_of(words, static_cast<std::uint8_t>(value));
}

Json rgb(const Rgb& c) {
    return Json::array({c.r, c.g, c.b});
}

template <typename T>
Json pair_or_null(const std::optional<std::pair<T, T>>& p) {
    return p ? Json::array({p->first, p->second}) : Json(nullptr);
}

// World and area need only enough party bytes, while level and cell also need a scene that is not
// Space. Missing values become explicit nulls, so the object has the same keys for each report.
Json where_json(const Scene& scene) {
    const engine::ByteView party = scene.party;
    const bool located = !party.empty() && scene.kind != ScreenKind::Space;
    Json where = Json::object();
    where["world"] = party.size() > kWorldByte ? Json(party[kWorldByte]) : Json(nullptr);
    where["area"] = party.size() > kAreaByte ? Json(party[kAreaByte]) : Json(nullptr);
    where["level"] = located ? Json(static_cast<std::int8_t>(scene.level)) : Json(nullptr);
    // Position words in half cells: the arithmetic shift keeps -1 at -1.
    const auto half = [](std::uint16_t word) {
        // The cast to signed has to come before the shift: 0xFFFF becomes -1 and stays -1, where
        // an unsigned shift would give 32767. Odd values round down, so 7 gives 3 and -3 gives -2.
        return static_cast<std::int16_t>(static_cast<std::int16_t>(word) >> 1);
    };
    where["cell"] = located ? Json::array({half(scene.row), half(scene.col)}) : Json(nullptr);
    where["clock"] = scene.ticks ? Json(*scene.ticks) : Json(nullptr);
    return where;
}

Json journal_json(const journal::Journal& journal) {
    Json out = Json::object();
    Json unlocked = Json::array();
    // Only the ids are listed; for the notes just their number goes into the report, not their
    // text.
    for (const std::string& id : journal.unlocked) unlocked.push_back(id);  // a byte-ordered set
    out["unlocked"] = std::move(unlocked);
    out["notes_count"] = journal.notes.size();
    return out;
}

// The index line's text after the stamp.
Outcome<void> append_index(const Report& report) {
    const fs::path docs = report.base / "docs";
    std::error_code ec;
    fs::create_directories(docs, ec);
    if (ec) return fail_other(docs, ec.message());
    const fs::path index = docs / "BUGS.md";
    std::string text;
    // The whole index is read because the next number depends on the highest one in it. A file
    // that does not exist leaves the text empty, and the first entry becomes #1; any other read
    // error stops the report instead of restarting the numbering.
    if (auto bytes = engine::files::read_path_limited(index, kMaxIndexBytes)) {
        text.assign(bytes->begin(), bytes->end());
        // The lossy conversion replaces malformed bytes, so a difference from the input means the
        // file is not valid UTF-8. It is then left as it is and the report fails.
        if (engine::utf8::lossy(text) != text) return fail_other(index, "not UTF-8 text");
    } else if (bytes.error().kind != engine::files::IoErrorKind::NotFound) {
        return fail_other(index, bytes.error().to_text());
    }
    // One above the highest number, not the line count: an index holding #7 and #12 continues with
    // #13, and deleted lines do not cause a number to be reused while the highest remains.
    const std::uint64_t number = max_entry_number(text).value_or(0) + 1;
    const std::string line =
        fmt::format("#{} {} {} {} {}\n", number, utc_stamp(report.created), kind_word(report.kind),
                    report.id, first_chars(report.text, kIndexChars));
    // The new line is appended and the text read above is not written back, so existing entries
    // keep their bytes.
    if (auto r = ovrel::append_whole(index, line); !r) return std::unexpected(other(r.error()));
    return {};
}

}  // namespace

void forget_on_mode(BugCache& cache, const Scene& scene) {
    // Other scene kinds leave the cache alone. At these two the probe and save are dropped, so
    // that a later report cannot carry state from before them.
    if (scene.kind != ScreenKind::Startup && scene.kind != ScreenKind::Cg) return;
    cache.probe.reset();
    cache.kept_save.reset();
}

void keep_save(BugCache& cache, std::string_view tag, engine::OfferedSave save) {
    // A save offered under another tag does not clear the cache; the one kept earlier stays until
    // a new one with the right tag replaces it.
    if (tag == kSaveTag) cache.kept_save = save.complete();
}

// Decision and hash are filled in before the first return, so a report made during a fight still
// carries them and lacks only the snapshot. The variant stays at monostate whenever no snapshot is
// taken.
BugCapture capture_snapshot(const Scene& scene, const BugCache& cache, const PlayContext* play) {
    BugCapture capture;
    if (play) {
        if (const engine::play::Decision* pending = play->session.pending())
            capture.decision = mcp::decision_json(*pending);
    }
    if (cache.probe) capture.state_hash = cache.probe->hash;
    // Both sources are checked, since either the scene or the last probe alone can tell of a
    // fight.
    if (scene.fight || (cache.probe && cache.probe->flag != 0)) return capture;
    if (play) {
        const std::uint64_t now = unix_seconds(std::chrono::system_clock::now());
        // If the replay snapshot fails, the capture goes out without one. The return below applies
        // either way, so the kept save is not used as a substitute while a play session is given.
        if (auto s = engine::replay::snapshot(play->session, play->root, "snapshot", "Bug report",
                                              std::to_string(now), std::string(ks1::kBuildId)))
            capture.snapshot = std::move(*s);
        return capture;
    }
    // The bytes are copied, so the cache still holds its save for the next report.
    if (cache.kept_save) capture.snapshot = SaveImage{*cache.kept_save};
    return capture;
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point at) {
    // The cast drops the fraction toward zero, so 1.9 s gives 1. A reading before the epoch is
    // negative or zero here and the next line makes it 0, which also keeps the unsigned conversion
    // from wrapping.
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

std::string utc_stamp(std::uint64_t seconds) {
    const ovrel::UtcTime t = ovrel::utc_time(seconds);
    // Fixed widths make the stamps sort by time as plain text, which carries over to the folder
    // names built from them; 0 seconds gives 19700101-000000.
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute,
                       t.second);
}

// Blanks between the sign and the number are skipped, so "# +12 text" gives 12. "#12a" gives none,
// because the whole first word must be digits, and so does a heading such as "# Bugs".
std::optional<std::uint64_t> entry_number(std::string_view line) {
    if (!line.starts_with('#')) return std::nullopt;
    line.remove_prefix(1);
    // strchr also matches the terminating zero of its search string, so without the second test a
    // NUL byte would count as white space.
    const auto white = [](char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != 0; };
    while (!line.empty() && white(line.front())) line.remove_prefix(1);
    std::size_t end = 0;
    while (end < line.size() && !white(line[end])) ++end;
    std::string_view word = line.substr(0, end);
    // from_chars does not accept a plus sign, so one is removed here. A second one, or a minus, is
    // left for it to refuse.
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    std::uint64_t n = 0;
    const auto [at, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    // The error code covers a word without leading digits and a number above 64 bits; the end
    // pointer covers digits followed by something else.
    if (ec != std::errc() || at != word.data() + word.size()) return std::nullopt;
    return n;
}

// Looks at each line and keeps the largest number, so the entries need not be in order. Text
// without a numbered line gives none, which append_index counts as 0.
std::optional<std::uint64_t> max_entry_number(std::string_view text) {
    std::optional<std::uint64_t> best;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its newline. npos + 1 would wrap to 0 and hand back the same text
        // forever, so that case ends the loop with an empty view.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (const auto n = entry_number(line); n && (!best || *n > *best)) best = n;
    }
    return best;
}

std::string_view kind_word(std::uint8_t kind) {
    if (kind == kKindQol) return "qol";
    if (kind == kKindQuestion) return "question";
    return "bug";
}

// Counts lead bytes and cuts just before the one that would exceed the count. With count 2, "aéb"
// is cut at "b" and returns three bytes, "aé". A count of 0 gives an empty view, and shorter text
// comes back whole. The result points into the argument.
std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character that was already counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == count) return text.substr(0, i);
    }
    return text;
}

// The original font is a bare string, while the other two are objects with one key, so a reader
// has to check the type first.
Json saved_font_json(const SavedFont& font) {
    if (std::holds_alternative<SavedFont::Original>(font.value)) return "original";
    Json out = Json::object();
    if (const auto* builtin = std::get_if<SavedFont::Builtin>(&font.value)) {
        // A face number beyond the table falls back to the first face, which keeps the lookup in
        // range.
        const std::size_t face = builtin->face < look_words::kFaceKeys.size() ? builtin->face : 0;
        out["builtin"] = look_words::kFaceKeys[face];
    } else {
        // A path can hold bytes that are not UTF-8; they are replaced so that the JSON text stays
        // valid.
        out["file"] = engine::utf8::lossy(std::get<SavedFont::File>(font.value).path);
    }
    return out;
}

Json look_json(const Look& look) {
    namespace w = look_words;
    Json out = Json::object();
    out["mouse"] = look.mouse;
    out["scale"] = word(w::kScale, look.scale);
    out["shape"] = word(w::kShape, look.shape);
    out["filter"] = word(w::kFilter, look.filter);
    out["screen"] = word(w::kScreen, look.screen);
    out["palette"] = word(w::kPalette, look.palette);
    out["font"] = saved_font_json(look.font);
    out["bold"] = look.bold;
    out["text_colour"] = word(w::kTextColour, look.text_colour);
    out["background"] = word(w::kBackground, look.background);
    out["custom_tint"] = rgb(look.custom_tint);
    out["custom_background"] = rgb(look.custom_background);
    out["window_size"] = Json::array({look.window_size.first, look.window_size.second});
    out["window_pos"] = pair_or_null(look.window_pos);
    out["fullscreen"] = look.fullscreen;
    out["layout"] = settings::serialize_layout(look.layout);
    out["classic_combat"] = look.classic_combat;
    out["disable_unused_skills"] = look.disable_unused_skills;
    out["grenade_range"] = look.grenade_range;
    out["npc_selective_autofire"] = look.npc_selective_autofire;
    out["npc_playback_ms"] = look.npc_playback_ms;
    out["menu_sound"] = word(w::kOnOff, look.menu_sound);
    out["autosave"] = word(w::kOnOff, look.autosave);
    return out;
}

// The snapshot argument is the name of the attached file, not its contents, so the files must be
// attached before this is called. Without a capture the decision, both hash fields and the
// snapshot status still appear, as nulls and a "partial" text.
Json bundle_json(const Report& report, const std::optional<std::string>& snapshot) {
    const BugCapture* capture = report.capture;
    // Called once for "state" and once for "state_hash", so the two keys hold the same value.
    const auto hash = [&] {
        return capture && capture->state_hash ? Json(*capture->state_hash) : Json(nullptr);
    };
    Json out = Json::object();
    out["id"] = report.id;
    out["kind"] = kind_word(report.kind);
    out["text"] = report.text;
    out["created"] = report.created;
    out["build"] = ks1::kBuildId;
    out["title"] = fmt::format("{} - M8P ({})", ks1::kWindowTitle, ks1::kBuildId);
    out["screen"] = help::kind_name(report.scene.kind);
    out["where"] = where_json(report.scene);
    out["decision"] = capture ? capture->decision : Json(nullptr);
    out["state"] = hash();
    out["state_hash"] = hash();
    out["snapshot"] = snapshot ? Json(*snapshot) : Json(nullptr);
    out["play_fields_status"] = fields::decision_fields(capture);
    out["journal"] = journal_json(report.journal);
    Json options = Json::object();
    options["look"] = look_json(report.look);
    options["classic_combat"] = report.look.classic_combat;
    out["options"] = std::move(options);
    return out;
}

// Which alternative the capture holds decides the file: a save image goes through the writer, a
// replay snapshot through the play store.
Outcome<std::optional<std::string>> attach_snapshot_files(const fs::path& folder,
                                                          const BugCapture& capture,
                                                          const FileWriter& writer) {
    if (const auto* image = std::get_if<SaveImage>(&capture.snapshot)) {
        if (auto r = write_file(writer, folder / "snapshot.kssav", image->bytes); !r)
            return std::unexpected(r.error());
        return "snapshot.kssav";
    }
    if (const auto* snapshot = std::get_if<engine::play::Snapshot>(&capture.snapshot)) {
        if (auto r = play_store::save_snapshot(folder, *snapshot); !r)
            return std::unexpected(other(r.error()));
        return "snapshot.json";
    }
    // An empty capture is a success without a name, distinct from a failed write, and the bundle
    // then says null.
    return std::nullopt;
}

// The snapshot comes first because the bundle must name it. The index line comes last because
// removing the folder cannot take it back, so it is added only once the files are in place.
Outcome<void> write_bundle(const Report& report, const FileWriter& writer) {
    std::optional<std::string> attached;
    if (report.capture) {
        auto a = attach_snapshot_files(report.folder, *report.capture, writer);
        if (!a) return std::unexpected(a.error());
        attached = std::move(*a);
    }
    const std::string bundle = engine::json::pretty(bundle_json(report, attached));
    if (auto r = write_file(writer, report.folder / "screen.png", report.png); !r) return r;
    if (auto r = write_file(writer, report.folder / "bundle.json", engine::bytes_of(bundle)); !r)
        return r;
    return append_index(report);
}

// The description and picture are checked before anything is created, so bad input leaves the disk
// untouched. The clock is read once, and that one value gives the folder name, the created field
// and the index stamp.
Outcome<Submitted> submit(const fs::path& base, const BugInput& input, const Clock& clock,
                          const FileWriter& writer) {
    const std::uint64_t created = unix_seconds(clock ? clock() : std::chrono::system_clock::now());
    std::string text = text::squash_whitespace(input.description);
    if (text.empty())
        return std::unexpected(Error{ErrorKind::InvalidInput, std::string(kNoDescription)});
    auto png = png::encode_rgb(kScreenWidth, kScreenHeight, input.screen);
    if (!png) return std::unexpected(other(png.error()));
    // An empty base would put the report under whatever folder the process runs in.
    if (base.empty()) return std::unexpected(other("bug report: no project folder"));
    const std::string stem = utc_stamp(created) + "-ks1";
    const fs::path bugs = base / "acceptance/local/bugs";
    std::error_code ec;
    fs::create_directories(bugs, ec);
    if (ec) return fail_other(bugs, ec.message());
    // One level and exclusively: a name taken by another report tries the next one.
    std::string id;
    // The first try uses the bare stem and the next ones add -2, -3 and so on, up to -10000. After
    // that the loop gives up with AlreadyExists.
    for (std::size_t n = 0;; ++n) {
        if (n == kMaxSuffix)
            return std::unexpected(Error{ErrorKind::AlreadyExists, std::string(kTooMany)});
        id = n == 0 ? stem : fmt::format("{}-{}", stem, n + 1);
        // mkdir creates and checks in one step, so two reports in the same second cannot both
        // claim a name. create_directories would accept a folder that already exists.
        if (::mkdir((bugs / id).c_str(), 0755) == 0) break;
        // Only a taken name is worth another try; a missing permission or a full disk would fail
        // for the next suffix too.
        if (errno != EEXIST) return fail_other(bugs / id, std::strerror(errno));
    }
    const fs::path folder = bugs / id;
    const Scene blank{ScreenKind::Picture};
    const journal::Journal no_journal;
    const Look default_look;
    const Report report{.kind = input.kind,
                        .scene = input.scene ? *input.scene : blank,
                        .journal = input.journal ? *input.journal : no_journal,
                        .look = input.look ? *input.look : default_look,
                        .capture = &input.capture,
                        .folder = folder,
                        .id = id,
                        .text = std::move(text),
                        .created = created,
                        .png = std::move(*png),
                        .base = base};
    if (auto r = write_bundle(report, writer); !r) {
        // An error from the removal lands in ec and is not read, so the caller sees the write
        // error that caused it.
        fs::remove_all(folder, ec);  // only the folder this submit made
        return std::unexpected(r.error());
    }
    return Submitted{id, folder};
}

}  // namespace app::bug

namespace app::bug::fields {

// Names the absent parts in a fixed order. A capture with only a hash gives "partial: decision,
// snapshot".
std::string decision_fields(const BugCapture* capture) {
    std::vector<std::string_view> missing;
    if (!capture || capture->decision.is_null()) missing.push_back("decision");
    if (!capture || !capture->state_hash) missing.push_back("state_hash");
    if (!capture || std::holds_alternative<std::monostate>(capture->snapshot))
        missing.push_back("snapshot");
    if (missing.empty()) return "available";
    return fmt::format("partial: {}", fmt::join(missing, ", "));
}

}  // namespace app::bug::fields
