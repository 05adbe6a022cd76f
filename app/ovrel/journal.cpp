/*
 * Works out from each scene which plot entries the party has reached, renders them with the
 * player's notes, and saves and restores both. update_unlocks reads the raw party block, compares
 * the scene with the observation left by its previous call and adds ids to a set; visible_entries
 * joins that set with the table parsed from the knowledge document. Notes go through a file of
 * JSON lines: add_note first calls load_notes, then appends to the file, then to the list. The
 * JSON writers and readers at the end depend on the same field names and order.
 */
#include "app/ovrel/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "app/ovrel/help.h"
#include "app/pipeline/text.h"
#include "engine/core/json/write.h"
#include "engine/io/files.h"

namespace app::journal {

namespace {

using engine::fail;
using engine::Result;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;

// Byte offsets into the party block. Five member records of 256 bytes start at 258, each with 25
// two-byte inventory words from its byte 204. Object records of 5 bytes start at 2690; 256 of them
// end at 3970, just before the clock word at 3972.
constexpr std::size_t kAliveMask = 0;
constexpr std::size_t kSystem = 6;
constexpr std::size_t kPlanet = 7;
constexpr std::size_t kShipFlags = 193;
constexpr std::size_t kClock = 3972;
constexpr std::size_t kMembers = 258;
constexpr std::size_t kMemberBytes = 256;
constexpr std::size_t kInventory = 204;
constexpr std::size_t kInventoryWords = 25;
constexpr std::size_t kObjects = 2690;
constexpr std::size_t kObjectBytes = 5;
constexpr std::string_view kNoFolder = "journal: no project folder to keep the notes in";

// A read past the end gives 0, so an empty or short party block looks like one with no members and
// most callers need no size check.
std::uint8_t byte_at(engine::ByteView bytes, std::size_t at) {
    return at < bytes.size() ? bytes[at] : 0;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The countdown is read as a signed 16-bit number, so 0xFFFF counts as -1. A missing countdown
// stays distinct from 0: comparing an empty optional with 0 is false, which the J8 and J10 rules
// rely on.
std::optional<std::int16_t> rescue_timer(const Scene& scene) {
    if (!scene.countdown) return std::nullopt;
    return static_cast<std::int16_t>(*scene.countdown);
}

bool has(const Journal& journal, std::string_view id) {
    return journal.unlocked.contains(std::string(id));
}

// J8's cell: the map cell under the party is tile 19 with bit 0 of its flags clear.
bool on_cell_19(const Scene& scene) {
    // Two steps of row or column make one map cell, so row 7 lies in cell 3. The signed shift
    // rounds down, which keeps -1 in cell -1 instead of cell 0.
    const auto row = static_cast<std::int16_t>(scene.row);
    const auto col = static_cast<std::int16_t>(scene.col);
    const auto cell = ks1::scene::map_cell(*scene.map, row >> 1, col >> 1);
    return cell && (cell->tile & 0xFF) == 19 && (cell->flags & 1) == 0;
}

// A note holds at most 1,024 characters, a line of the notes file some 6 KiB with every
// character escaped; the bounds leave room and keep a hostile file from costing memory.
constexpr std::size_t kMaxNoteLineBytes = 64 * 1024;
constexpr std::uint64_t kMaxNotesBytes = 16u << 20;

std::string io_fault(const std::filesystem::path& path, std::string_view what, int error) {
    return fmt::format("journal: {}: {}: {}", path.string(), what, std::strerror(error));
}

std::uint64_t now_seconds() {
    const std::time_t now = std::time(nullptr);
    return now > 0 ? static_cast<std::uint64_t>(now) : 0;
}

// read_note and read_journal fetch fields by their index in these arrays, so reordering the names
// changes which value each index reads.
constexpr std::array<std::string_view, 2> kNoteFields = {"at", "text"};
constexpr engine::json::Shape kNoteShape{"struct Note", "struct Note with 2 elements", kNoteFields};
constexpr std::array<std::string_view, 4> kJournalFields = {"unlocked", "notes", "previous",
                                                            "loaded"};
constexpr engine::json::Shape kJournalShape{"struct Journal", "struct Journal with 4 elements",
                                            kJournalFields};

// The unsigned branch does not test `low`, so callers must pass a `low` of at most 0 and a `high`
// of at least 0. Comparing as unsigned matters: 18446744073709551615 taken as signed would be -1
// and pass the i8 range.
Result<std::int64_t> ranged(const engine::json::Node& node, std::int64_t low, std::int64_t high,
                            std::string_view name) {
    const engine::json::Value& v = node.value();
    if (!v.is_number_integer()) return fail(engine::json::invalid_type(node, name));
    const bool in_range = v.is_number_unsigned()
                              ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                              : v.get<std::int64_t>() >= low && v.get<std::int64_t>() <= high;
    if (!in_range)
        return fail(node.fault("invalid value: " + engine::json::found_text(v) + ", expected " +
                               std::string(name)));
    return v.get<std::int64_t>();
}

Result<std::optional<Observation>> read_previous(const engine::json::Node& node) {
    if (node.value().is_null()) return std::nullopt;
    if (!node.value().is_array())
        return fail(engine::json::invalid_type(node, "a tuple of size 4"));
    const std::vector<engine::json::Node> items = node.elements();
    if (items.size() != 4)
        return fail(node.fault_at_end(
            fmt::format("invalid length {}, expected a tuple of size 4", items.size())));
    auto system = ranged(items[0], 0, 255, "u8");
    if (!system) return fail(system.error());
    auto planet = ranged(items[1], 0, 255, "u8");
    if (!planet) return fail(planet.error());
    auto level = ranged(items[2], -128, 127, "i8");
    if (!level) return fail(level.error());
    auto timer = ranged(items[3], -32768, 32767, "i16");
    if (!timer) return fail(timer.error());
    return Observation{static_cast<std::uint8_t>(*system), static_cast<std::uint8_t>(*planet),
                       static_cast<std::int8_t>(*level), static_cast<std::int16_t>(*timer)};
}

}  // namespace

// The row "| J1 | a | b | c |" gives six fields, the first and last of them empty. An empty line
// still gives one empty field.
std::vector<std::string> parse_row(std::string_view line) {
    std::vector<std::string> fields;
    while (true) {
        const std::size_t bar = line.find('|');
        fields.emplace_back(trim(line.substr(0, bar)));
        if (bar == std::string_view::npos) break;
        line.remove_prefix(bar + 1);
    }
    return fields;
}

std::vector<JournalEntry> table_of(std::string_view document) {
    std::vector<JournalEntry> table;
    const std::size_t marker = document.find("## J.");
    if (marker == std::string_view::npos) return table;
    std::string_view rest = document.substr(marker + 5);
    rest = rest.substr(0, rest.find('\0'));
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::vector<std::string> f = parse_row(rest.substr(0, lf));
        // Four cells between outer bars make six fields, so the size test also guarantees f[1] to
        // f[4]. Rows whose first cell does not begin with J, such as a line of dashes, are passed
        // over.
        if (f.size() > 5 && f[1].starts_with('J')) table.push_back({f[1], f[2], f[3], f[4]});
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
    return table;
}

const std::vector<JournalEntry>& journal_table() {
    static const std::vector<JournalEntry> table = table_of(help::knowledge_document());
    return table;
}

bool party_has_item(engine::ByteView party, std::uint8_t low, std::uint8_t high,
                    bool high_excluded) {
    const std::uint8_t alive = byte_at(party, kAliveMask);
    for (std::size_t n = 0; n < 5; ++n) {
        if ((alive >> n & 1) == 0) continue;
        const std::size_t words = kMembers + kMemberBytes * n + kInventory;
        for (std::size_t k = 0; k < kInventoryWords; ++k) {
            const unsigned w = byte_at(party, words + 2 * k) | byte_at(party, words + 2 * k + 1)
                                                                   << 8;
            // Inventory words are stored low byte first and number the objects from 1: word 1
            // leads to byte 2690, word 256 to byte 3965. 0 refers to no object, and larger words
            // would lead beyond the 256 records.
            if (w < 1 || w > 256) continue;
            const std::uint8_t id = byte_at(party, kObjects + kObjectBytes * (w - 1));
            if (id >= low && (high_excluded ? id < high : id <= high)) return true;
        }
    }
    return false;
}

// While the party has members, ids are added and not removed, so an entry stays unlocked after its
// condition ends. Call order matters, since J8 needs the observation of the call before.
void update_unlocks(Journal& journal, const Scene& scene) {
    const engine::ByteView p = scene.party;
    if (byte_at(p, kAliveMask) == 0) {
        // With an empty mask only these three kinds reset the journal; on other kinds the ids and
        // the observation stay as they are.
        if (scene.kind == ScreenKind::Picture || scene.kind == ScreenKind::Startup ||
            scene.kind == ScreenKind::Cg) {
            journal.unlocked.clear();
            journal.previous.reset();
        }
        return;
    }
    const std::uint8_t system = byte_at(p, kSystem);
    const std::uint8_t planet = byte_at(p, kPlanet);
    const std::uint8_t ship = byte_at(p, kShipFlags);
    const std::optional<std::int16_t> timer = rescue_timer(scene);
    const auto level = static_cast<std::int8_t>(scene.level);

    // Inserted before the rules below are computed, so J2, which needs J1, can unlock in the same
    // call.
    if (scene.kind == ScreenKind::Ground) journal.unlocked.insert("J1");

    const bool moved = (ship & 0x40) != 0;
    // J8 catches the timer running out: the last call saw it above 0 and this one sees exactly 0,
    // with system, planet and level unchanged. The column test picks odd map cells, as column 6
    // lies in cell 3. The map is read only when the tests before on_cell_19 hold.
    const bool j8 = system == 1 && has(journal, "J7") && journal.previous &&
                    journal.previous->system == system && journal.previous->planet == planet &&
                    journal.previous->timer > 0 && journal.previous->level == level &&
                    (scene.col & 2) != 0 && on_cell_19(scene) && timer == 0 && !moved &&
                    !scene.talk_npc;
    const bool j11 = party_has_item(p, 90, 90, false);
    // The conditions are all computed before the loop below inserts an id, so the J8 rule sees J7
    // only from an earlier call. J4 needs the low two ship bits to be exactly 2; 3 does not count.
    const std::array<std::pair<std::string_view, bool>, 10> flags = {{
        {"J2", system == 2 && has(journal, "J1")},
        {"J3", system == 0 || party_has_item(p, 97, 106, false)},
        {"J4", (ship & 3) == 2},
        {"J5", system == 1},
        {"J7", system == 1 && timer && *timer > 0},
        {"J8", j8},
        {"J9", moved},
        {"J10", system == 5 && moved && timer == 0 && scene.talk_npc == 0x12F},
        {"J11", j11},
        {"J12", j11 && party_has_item(p, 87, 88, false)},
    }};
    for (const auto& [id, set] : flags)
        if (set) journal.unlocked.emplace(id);

    // Stored last, because the J8 rule must still see the previous call's values. A scene without
    // a countdown drops the observation, so the next call cannot unlock J8.
    if (timer)
        journal.previous = Observation{system, planet, level, *timer};
    else
        journal.previous.reset();
}

// Follows the table's order, not the set's. An unlocked id that the table lacks is not shown.
std::string visible_entries(const Journal& journal) {
    std::string out;
    for (const JournalEntry& e : journal_table()) {
        if (journal.unlocked.contains(e.id))
            out += e.id + ": " + e.entry + " [" + e.source + "]\n\n";
        else
            out += e.id + ": locked\n";
    }
    out += "\nYour notes\n";
    for (const Note& note : journal.notes) out += note.text + "\n";
    return out;
}

std::filesystem::path notes_path(const std::filesystem::path& base) {
    return base / "acceptance" / "local" / "journal.jsonl";
}

// With `off` set, `loaded` is left untouched, so a later call with `off` clear can still read the
// file.
Result<void> load_notes(Journal& journal, const std::filesystem::path& base, bool off) {
    if (off || journal.loaded) return {};
    if (base.empty()) {  // no project folder: no notes file to read
        journal.loaded = true;
        return {};
    }
    const std::filesystem::path path = notes_path(base);
    auto text = engine::files::read_path_text(path, kMaxNotesBytes);
    if (!text) {
        const engine::files::IoError& error = text.error();
        if (error.kind == engine::files::IoErrorKind::NotFound) {
            journal.loaded = true;
            return {};
        }
        if (error.message == engine::files::kBudgetExceeded)
            return fail(fmt::format("journal: {}: exceeds 16 MiB", path.string()));
        return fail(fmt::format("journal: {}: open: {}", path.string(), error.to_text()));
    }
    // Notes gather in a local list that replaces the journal's only after the last line parses, so
    // a bad line changes nothing.
    std::vector<Note> notes;
    std::string_view rest = *text;
    for (std::size_t number = 1; !rest.empty(); ++number) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (trim(line).empty()) continue;
        if (line.size() > kMaxNoteLineBytes) {
            return fail(fmt::format("journal: {} line {}: longer than {} bytes", path.string(),
                                    number, kMaxNoteLineBytes));
        }
        auto doc = engine::json::read_document(line);
        if (!doc)
            return fail(fmt::format("journal: {} line {}: {}", path.string(), number, doc.error()));
        auto note = read_note(engine::json::root(*doc));
        if (!note)
            return fail(
                fmt::format("journal: {} line {}: {}", path.string(), number, note.error()));
        notes.push_back(std::move(*note));
    }
    journal.notes = std::move(notes);
    journal.loaded = true;
    return {};
}

Result<void> append_line(const std::filesystem::path& path, std::string_view line,
                         WriteCall write) {
    // O_APPEND sends the write to the end of the file; the lseek below only records the old length
    // for the rollback.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail(io_fault(path, "open", errno));
    const off_t before = ::lseek(fd, 0, SEEK_END);
    const ssize_t wrote = write(fd, line.data(), line.size());
    // Saved at once because ftruncate may change errno. It is used only when write returned a
    // negative value; a short write reports byte counts instead.
    const int error = errno;
    Result<void> result;
    if (wrote != static_cast<ssize_t>(line.size())) {
        // A torn last line would fail every later load: put the file back as it was.
        if (before >= 0 && ::ftruncate(fd, before) != 0) {
            result = fail(io_fault(path, "truncate after a short write", errno));
        } else {
            result = fail(wrote < 0 ? io_fault(path, "write", error)
                                    : fmt::format("journal: {}: write: {} of {} bytes written",
                                                  path.string(), wrote, line.size()));
        }
    }
    if (::close(fd) != 0 && result) result = fail(io_fault(path, "close", errno));
    return result;
}

Result<void> add_note(Journal& journal, const std::filesystem::path& base, std::string_view text,
                      bool off) {
    if (off) return {};
    // Loading first keeps list and file in step: a load after the append would replace the list,
    // and a file that fails to parse gets no further lines.
    if (auto r = load_notes(journal, base, off); !r) return r;
    Note note{now_seconds(), text::squash_whitespace(text)};
    if (note.text.empty()) return fail("Write a note first");
    // An empty base would put the notes under whatever folder the process runs in.
    if (base.empty()) return fail(std::string(kNoFolder));
    const std::filesystem::path path = notes_path(base);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(fmt::format("journal: {}: {}", path.parent_path().string(), ec.message()));
    std::string line;
    note_json(note, line);
    line += '\n';
    if (auto r = append_line(path, line, ::write); !r) return r;
    // Added only after the write succeeded, so a failed write leaves no note in the list.
    journal.notes.push_back(std::move(note));
    return {};
}

// Rounds up to whole minutes: 61 gives 120 / 60 = 2 and 1 gives 1, so a running timer does not
// show 0.
std::optional<std::string> fact_rescue_timer(const Scene& scene) {
    const auto t = rescue_timer(scene);
    if (!t || *t <= 0) return std::nullopt;
    return fmt::format("Rescue Tarn: {} min left", (std::int32_t{*t} + 59) / 60);
}

// The size test covers both reads, as kSystem lies below kShipFlags. Without a countdown there is
// no fact, because an empty optional is unequal to 0.
std::optional<std::string> fact_moved(const Scene& scene) {
    const engine::ByteView p = scene.party;
    if (p.size() < kShipFlags + 1 || p[kSystem] != 1 || (p[kShipFlags] & 0x40) == 0 ||
        rescue_timer(scene) != 0)
        return std::nullopt;
    return "Tarn was moved to Chiros";
}

std::optional<std::string> fact_self_destruct(const Scene& scene) {
    if (scene.ds_00e7 >= 100 || scene.kind != ScreenKind::Ground) return std::nullopt;
    return fmt::format("Self destruct: {}", scene.ds_00e7);
}

// Fills the second place of a slot that has no alternative, so status_facts can call it without a
// null check.
std::optional<std::string> fact_none(const Scene& /*scene*/) {
    return std::nullopt;
}

std::vector<std::string> status_facts(const Scene& scene) {
    using Maker = std::optional<std::string> (*)(const Scene&);
    static constexpr std::array<std::pair<Maker, Maker>, 2> kSlots = {{
        {fact_rescue_timer, fact_moved},
        {fact_self_destruct, fact_none},
    }};
    const engine::ByteView p = scene.party;
    // The day is a two-byte number, low byte first: bytes 0x2C and 0x01 give 44 + 256 = 300.
    std::vector<std::string> lines = {
        fmt::format("Day {}", byte_at(p, kClock) | byte_at(p, kClock + 1) << 8)};
    for (const auto& [first, second] : kSlots) {
        if (auto line = first(scene))
            lines.push_back(std::move(*line));
        else if (auto other = second(scene))
            lines.push_back(std::move(*other));
    }
    return lines;
}

// Doubled braces are fmt's escape for one. The JSON library quotes the text and escapes its line
// breaks, which keeps a note on one line.
void note_json(const Note& note, std::string& out) {
    out += fmt::format(R"({{"at":{},"text":{}}})", note.at,
                       engine::json::compact(engine::json::Value(note.text)));
}

void write_json_field(std::string& out, std::string_view key, const Journal& journal) {
    // An opening brace as the last character means that this is the object's first member and
    // takes no comma.
    if (!out.empty() && out.back() != '{') out += ',';
    out += engine::json::compact(engine::json::Value(std::string(key)));
    out += R"(:{"unlocked":[)";
    bool first = true;
    for (const std::string& id : journal.unlocked) {
        if (!std::exchange(first, false)) out += ',';
        out += engine::json::compact(engine::json::Value(id));
    }
    out += R"(],"notes":[)";
    first = true;
    for (const Note& note : journal.notes) {
        if (!std::exchange(first, false)) out += ',';
        note_json(note, out);
    }
    out += R"(],"previous":)";
    // These four values carry no names, so their order must stay the one read_previous expects.
    if (const auto& p = journal.previous)
        out += fmt::format("[{},{},{},{}]", p->system, p->planet, p->level, p->timer);
    else
        out += "null";
    out += fmt::format(R"(,"loaded":{}}})", journal.loaded);
}

Result<Note> read_note(const engine::json::Node& node) {
    auto fields = engine::json::record(node, kNoteShape);
    if (!fields) return fail(fields.error());
    auto at = fields->required(0);
    if (!at) return fail(at.error());
    auto seconds = engine::json::to_u64(*at);
    if (!seconds) return fail(seconds.error());
    auto text_node = fields->required(1);
    if (!text_node) return fail(text_node.error());
    auto text = engine::json::to_text(*text_node);
    if (!text) return fail(text.error());
    return Note{*seconds, std::move(*text)};
}

Result<Journal> read_journal(const engine::json::Node& node) {
    auto fields = engine::json::record(node, kJournalShape);
    if (!fields) return fail(fields.error());
    // Required members are named in field order: unlocked, notes, loaded.
    for (const std::size_t field : {0u, 1u, 3u})
        if (auto present = fields->required(field); !present) return fail(present.error());
    Journal journal;
    // The loop above has shown fields 0, 1 and 3 to be present, so their results need no further
    // check.
    auto ids = engine::json::to_sequence(*fields->required(0));
    if (!ids) return fail(ids.error());
    for (const engine::json::Node& id : *ids) {
        auto text = engine::json::to_text(id);
        if (!text) return fail(text.error());
        journal.unlocked.insert(std::move(*text));
    }
    auto notes = engine::json::to_sequence(*fields->required(1));
    if (!notes) return fail(notes.error());
    for (const engine::json::Node& item : *notes) {
        auto note = read_note(item);
        if (!note) return fail(note.error());
        journal.notes.push_back(std::move(*note));
    }
    // An absent field and a JSON null both leave `previous` empty.
    if (const auto previous = fields->optional(2)) {
        auto observed = read_previous(*previous);
        if (!observed) return fail(observed.error());
        journal.previous = *observed;
    }
    auto loaded = engine::json::to_bool(*fields->required(3));
    if (!loaded) return fail(loaded.error());
    // A restored true keeps load_notes from reading the file, so the restored notes stand.
    journal.loaded = *loaded;
    return journal;
}

}  // namespace app::journal
