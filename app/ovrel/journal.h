#pragma once

// The story journal: which plot steps the party has reached, told by the journal table of the
// knowledge document and unlocked by rules on each presented scene, and the player's own notes,
// appended one JSON line each to acceptance/local/journal.jsonl under a base folder.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json/record.h"
#include "engine/core/result.h"
#include "ks1/ui/scene.h"

namespace app::journal {

struct Note {
    std::uint64_t at = 0;  // seconds since 1970 (UTC); 0 for a clock before 1970
    std::string text;
    bool operator==(const Note&) const = default;
};

// What the last unlock call saw.
struct Observation {
    std::uint8_t system = 0;
    std::uint8_t planet = 0;
    std::int8_t level = 0;
    std::int16_t timer = 0;  // the rescue timer
    bool operator==(const Observation&) const = default;
};

struct Journal {
    std::set<std::string> unlocked;  // byte order: "J1" < "J10" < "J2"
    std::vector<Note> notes;         // in the order loaded or added
    std::optional<Observation> previous;
    bool loaded = false;  // the notes file was read or found missing
    bool operator==(const Journal&) const = default;
};

// One row of the document's journal table.
struct JournalEntry {
    std::string id;
    std::string entry;
    std::string unlock;  // the document's wording of the condition; never evaluated
    std::string source;
};

// The trimmed fields of a table line split at "|", the text before the first bar included.
std::vector<std::string> parse_row(std::string_view line);

// The rows of the journal section of `document` ("## J." to the end), in order.
std::vector<JournalEntry> table_of(std::string_view document);

// The journal table of the embedded document, built on first use.
const std::vector<JournalEntry>& journal_table();

// Adds the ids whose conditions the scene meets; a Picture, Startup or Cg scene without a party
// empties the journal's ids and observation.
void update_unlocks(Journal& journal, const ks1::scene::Scene& scene);

// The Journal tab's text: each entry or "locked", then "Your notes" and the notes.
std::string visible_entries(const Journal& journal);

// The notes file under a base folder.
std::filesystem::path notes_path(const std::filesystem::path& base);

// Reads the notes file once; a missing file, or no base folder, counts as read. Nothing changes
// on an error.
engine::Result<void> load_notes(Journal& journal, const std::filesystem::path& base, bool off);

// Loads the notes, then appends the squashed text as a new note; "Write a note first" for a
// blank text, an error without a base folder.
engine::Result<void> add_note(Journal& journal, const std::filesystem::path& base,
                              std::string_view text, bool off);

// One write of `line` at the end of the file (created when missing). A write that fails or
// falls short truncates the file back to its old length. `write` stands for write(2).
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);
engine::Result<void> append_line(const std::filesystem::path& path, std::string_view line,
                                 WriteCall write);

// The Side panel's status lines: the day, then the rescue or moved fact, then the
// self-destruct fact.
std::vector<std::string> status_facts(const ks1::scene::Scene& scene);
std::optional<std::string> fact_rescue_timer(const ks1::scene::Scene& scene);
std::optional<std::string> fact_moved(const ks1::scene::Scene& scene);
std::optional<std::string> fact_self_destruct(const ks1::scene::Scene& scene);
std::optional<std::string> fact_none(const ks1::scene::Scene& scene);

// Whether a present member carries an object whose id lies in [low, high], or [low, high)
// when `high_excluded`.
bool party_has_item(engine::ByteView party, std::uint8_t low, std::uint8_t high,
                    bool high_excluded);

// Appends the compact JSON object of a note.
void note_json(const Note& note, std::string& out);
// Appends `"key":{journal}` as a member of the object being written, after a comma unless the
// object has no member yet.
void write_json_field(std::string& out, std::string_view key, const Journal& journal);

// The readers: an object or an array of the fields in writing order.
engine::Result<Note> read_note(const engine::json::Node& node);
engine::Result<Journal> read_journal(const engine::json::Node& node);

}  // namespace app::journal
