#pragma once

// The Test tab: the written test sheets of data/tests/atoms (or tests/atoms) under the project
// folder, the tab's entries for one of them, and the verdict rows that PASS and FAIL append to
// data/tests/ATOMS.md and data/tests/FAILED.md.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ovrel/layout.h"
#include "engine/core/result.h"

namespace app::ovrel {

struct TestSheet {
    std::string id;     // the first word of the "# " heading
    std::string title;  // the rest of that heading, trimmed
    std::string open_at;
    std::string setup_keys;
    std::vector<std::string> steps;   // "do"
    std::vector<std::string> checks;  // "see"
    std::string file_name;            // as the loader gave it
    std::optional<std::string> scenario;
    bool operator==(const TestSheet&) const = default;
};

enum class Verdict : std::uint8_t { Pass, Fail };

inline constexpr std::string_view kAtomsHead =
    "# Test verdicts from the game's Test tab\n\n| sheet | verdict | when | build | scenario | "
    "note |\n|---|---|---|---|---|---|";
inline constexpr std::string_view kFailedHead =
    "# Findings from the game's Test tab\n\n| when | sheet | finding | scenario | build "
    "|\n|---|---|---|---|---|";

// A sheet file's text; lines that match no marker are ignored, so it never fails.
TestSheet parse_test_sheet(std::string_view text, std::string_view file_name);

// The sheets of the first of project/data/tests/atoms and project/tests/atoms that is a folder:
// its ".md" files (not recursive) in path order; unreadable or non-UTF-8 files, and names that
// are not UTF-8, are left out.
std::vector<TestSheet> load_test_sheets(const std::filesystem::path& project);

// The sheet's stem (its file name without the last extension); a sheet names the scenario of
// that stem. Empty for an empty name.
std::string sheet_stem(const TestSheet& sheet);

// The Test tab's entries for the shown sheet (none past the end of the list), its number, the
// number of sheets and the note being typed.
std::vector<PageEntry> test_tab_lines(const std::optional<TestSheet>& sheet, std::size_t number,
                                      std::size_t count, std::string_view note);

// A moment in UTC by the proleptic Gregorian calendar.
struct UtcTime {
    std::uint32_t year = 1970;
    std::uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const UtcTime&) const = default;
};
UtcTime utc_time(std::uint64_t unix_seconds);

// "YYYY-MM-DD HH:MM" of a Unix time; seconds are dropped.
std::string verdict_time(std::uint64_t unix_seconds);

// Appends `text` to the file (created when missing) in one write on an append descriptor, put
// back as it was on a short write; an error begins with the file's path.
engine::Result<void> append_whole(const std::filesystem::path& path, std::string_view text);

// Appends `line` and a line feed to folder/file_name, with `head` and a line feed first when the
// file did not exist: one write on an append descriptor, put back as it was on a short write.
engine::Result<void> append_text_file(const std::filesystem::path& folder,
                                      std::string_view file_name, std::string_view head,
                                      std::string_view line);

// Appends the verdict's ATOMS.md row and, for FAIL, its FAILED.md row under
// project/data/tests; the confirmation text.
engine::Result<std::string> record_test_verdict(const std::filesystem::path& project,
                                                const TestSheet& sheet, Verdict verdict,
                                                std::string_view note, std::string_view build,
                                                std::uint64_t unix_seconds);

}  // namespace app::ovrel

namespace app::tests {

// The sheets of the source tree (`paths::find_source_root`), read on the first call and shared
// by every later one, also concurrent ones; empty outside a source tree.
const std::vector<ovrel::TestSheet>& atom_sheets();

}  // namespace app::tests
