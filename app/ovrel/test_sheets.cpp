/*
 * Reads Markdown test sheets, lays one out as the entries of an in-game tab and files the tester's
 * verdicts as table rows. load_test_sheets picks a folder and hands each file's text to
 * parse_test_sheet, and test_tab_lines turns a parsed sheet into page entries. record_test_verdict
 * goes the other way: it builds the cells, and each row passes through append_text_file, which
 * adds the table head to a new file, and append_whole, which writes by way of the journal helper.
 * The only state that outlives a call is the list atom_sheets loads once.
 */
#include "app/ovrel/test_sheets.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <unistd.h>

#include <fmt/format.h>

#include "app/ovrel/journal.h"
#include "app/ovrel/paths.h"
#include "app/pipeline/text.h"
#include "engine/core/utf8.h"
#include "engine/io/files.h"

namespace app::ovrel {

namespace fs = std::filesystem;

namespace {

// 1,048,576 bytes, the limit handed to the reader for each sheet.
constexpr std::uint64_t kMaxSheetBytes = 1u << 20;

std::string_view trim(std::string_view s) {
    constexpr std::string_view kWhite = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(kWhite);
    // Once a character that is not white is found, a last one exists too, so the search below
    // needs no check of its own.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kWhite) - first + 1);
}

// A row's cell: a bar would split the row.
std::string cell(std::string_view text) {
    std::string out(text);
    std::ranges::replace(out, '|', '/');
    return out;
}

bool is_utf8(std::string_view text) {
    // The lossy conversion gives back the same bytes only when it had nothing to replace.
    return engine::utf8::lossy(text) == text;
}

}  // namespace

// Markers are looked for on the trimmed line and before the indentation rule, so an indented
// marker still counts. A repeated marker overwrites the earlier value, while steps and checks keep
// growing.
TestSheet parse_test_sheet(std::string_view text, std::string_view file_name) {
    TestSheet sheet;
    sheet.file_name = file_name;
    enum class List : std::uint8_t { None, Steps, Checks } list = List::None;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // A last line without a line feed takes the whole rest, and the emptied text then ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Trimming also drops the carriage return of a CRLF file, without which the exact matches
        // on "ACTIONS:" and "EVALUATE:" would miss.
        const std::string_view line = trim(raw);
        const auto after = [&](std::string_view marker) {
            return std::string(trim(line.substr(marker.size())));
        };
        if (line.starts_with("# ")) {
            const std::string_view rest = line.substr(2);
            const auto space = rest.find(' ');
            // "# A12 Open the door" gives the id "A12" and the title "Open the door"; a heading of
            // one word leaves the title empty.
            sheet.id = rest.substr(0, space);
            sheet.title = space == std::string_view::npos ? "" : trim(rest.substr(space + 1));
        } else if (line.starts_with("OPEN AT:")) {
            sheet.open_at = after("OPEN AT:");
            list = List::None;
        } else if (line.starts_with("SCENARIO:")) {
            std::string scenario = after("SCENARIO:");
            // A marker with nothing after it counts as no scenario, so the tab leaves the line out
            // and the verdict row shows "-".
            sheet.scenario = scenario.empty() ? std::nullopt : std::optional(std::move(scenario));
            list = List::None;
        } else if (line.starts_with("SETUP KEYS:")) {
            sheet.setup_keys = after("SETUP KEYS:");
            list = List::None;
        } else if (line == "ACTIONS:") {
            list = List::Steps;
        } else if (line == "EVALUATE:") {
            // The raw line is tested because trimming has removed the indentation. Blank or
            // unindented text is skipped but does not close the list, so later indented items
            // still join it.
            list = List::Checks;
        } else if (raw.starts_with(' ')) {
            if (list == List::Steps) {
                // The first ". " ends the number: "1. Press A. Wait" gives "Press A. Wait". An
                // indented line without one is dropped.
                if (const auto dot = line.find(". "); dot != std::string_view::npos)
                    sheet.steps.emplace_back(trim(line.substr(dot + 2)));
            } else if (list == List::Checks && line.starts_with("- ")) {
                sheet.checks.emplace_back(trim(line.substr(2)));
            }
        }
    }
    return sheet;
}

std::vector<TestSheet> load_test_sheets(const fs::path& project) {
    std::error_code ec;
    fs::path folder;
    // The first folder that exists wins even if it holds no sheets; the two are not merged.
    for (const fs::path& candidate : {project / "data/tests/atoms", project / "tests/atoms"}) {
        if (fs::is_directory(candidate, ec)) {
            folder = candidate;
            break;
        }
    }
    if (folder.empty()) return {};
    std::vector<fs::path> paths;
    // The error-code overloads keep a failing folder from throwing: the listing stops there and
    // the paths found so far are kept.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".md") paths.push_back(it->path());
    // Directory order is unspecified; sorting gives each sheet the same number from run to run.
    std::ranges::sort(paths);
    std::vector<TestSheet> sheets;
    for (const fs::path& path : paths) {
        const std::string name = path.filename().string();
        if (!is_utf8(name)) continue;
        const auto bytes = engine::files::read_path_limited(path, kMaxSheetBytes);
        if (!bytes) continue;
        // This view lives only as long as the bytes of this pass; the parser copies what it keeps
        // into strings.
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (!is_utf8(text)) continue;
        sheets.push_back(parse_test_sheet(text, name));
    }
    return sheets;
}

std::string sheet_stem(const TestSheet& sheet) {
    return fs::path(sheet.file_name).stem().string();
}

// The number is a zero-based index, shown one higher: index 0 of 12 reads "(1 of 12)".
std::vector<PageEntry> test_tab_lines(const std::optional<TestSheet>& sheet, std::size_t number,
                                      std::size_t count, std::string_view note) {
    if (!sheet) {
        // The count tells an empty list apart from a number past its end.
        return {entry::Text{count == 0 ? "No test sheets found (data/tests/atoms or tests/atoms)."
                                       : "No such sheet."}};
    }
    std::vector<PageEntry> out;
    out.emplace_back(entry::Heading{
        fmt::format("{} {}  ({} of {})", sheet->id, sheet->title, number + 1, count)});
    out.emplace_back(entry::Blank{});
    out.emplace_back(entry::Pair{"Open at", sheet->open_at});
    if (sheet->scenario) out.emplace_back(entry::Pair{"Scenario", *sheet->scenario});
    if (!sheet->setup_keys.empty()) out.emplace_back(entry::Pair{"Setup", sheet->setup_keys});
    out.emplace_back(entry::Blank{});
    out.emplace_back(entry::Heading{"Do"});
    for (std::size_t i = 0; i < sheet->steps.size(); ++i)
        out.emplace_back(entry::Pair{fmt::format("{}.", i + 1), sheet->steps[i]});
    out.emplace_back(entry::Blank{});
    out.emplace_back(entry::Heading{"See"});
    for (const std::string& check : sheet->checks) out.emplace_back(entry::Pair{"[ ]", check});
    out.emplace_back(entry::Blank{});
    out.emplace_back(entry::Heading{"Note for FAIL (type it, then click FAIL)"});
    // The underscore marks where typing goes on; it is added to the shown entry only, not to the
    // note itself.
    out.emplace_back(entry::Text{std::string(note) + "_"});
    return out;
}

// Peels whole years, then whole months, off the day count. 1,709,164,800 is day 19,782; the years
// to 2024 take 19,723 and January 31, leaving 28, which is below February's 29 and so gives 29
// February.
UtcTime utc_time(std::uint64_t unix_seconds) {
    const auto leap = [](std::uint64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    std::uint64_t days = unix_seconds / 86'400;
    std::uint64_t year = 1970;
    while (days >= (leap(year) ? 366u : 365u)) days -= leap(year++) ? 366 : 365;
    constexpr std::array<std::uint8_t, 12> kMonthDays{31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};
    std::uint8_t month = 0;
    // No bound on the month is needed: the year loop leaves fewer days than the year holds, so the
    // break comes by December.
    for (;; ++month) {
        const std::uint64_t length = kMonthDays[month] + (month == 1 && leap(year) ? 1 : 0);
        if (days < length) break;
        days -= length;
    }
    return {static_cast<std::uint32_t>(year),
            static_cast<std::uint8_t>(month + 1),
            static_cast<std::uint8_t>(days + 1),
            static_cast<std::uint8_t>(unix_seconds / 3'600 % 24),
            static_cast<std::uint8_t>(unix_seconds / 60 % 60),
            static_cast<std::uint8_t>(unix_seconds % 60)};
}

std::string verdict_time(std::uint64_t unix_seconds) {
    const UtcTime t = utc_time(unix_seconds);
    // Fixed widths with leading zeros make the stamps of four-digit years sort as text in time
    // order.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute);
}

engine::Result<void> append_whole(const fs::path& path, std::string_view text) {
    auto r = journal::append_line(path, text, ::write);
    // The helper words its errors for the notes file; here the file itself leads.
    constexpr std::string_view kJournal = "journal: ";
    // Only this prefix is cut; an error worded otherwise passes through unchanged.
    if (!r && r.error().starts_with(kJournal))
        return engine::fail(r.error().substr(kJournal.size()));
    return r;
}

engine::Result<void> append_text_file(const fs::path& folder, std::string_view file_name,
                                      std::string_view head, std::string_view line) {
    const fs::path path = folder / file_name;
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    // On an error exists() also returns false, so without this check a path that could not be
    // examined would be taken for a new file.
    if (ec) return engine::fail(fmt::format("{}: {}", path.string(), ec.message()));
    std::string text;
    // Head and row share one buffer and so go out in the same append. A file that exists, even an
    // empty one, gets the row alone.
    if (!existed) {
        text = head;
        text += '\n';
    }
    text += line;
    text += '\n';
    return append_whole(path, text);
}

// The ATOMS.md row is written first and stays there if the FAILED.md append then fails, in which
// case the caller gets the error and no confirmation.
engine::Result<std::string> record_test_verdict(const fs::path& project, const TestSheet& sheet,
                                                Verdict verdict, std::string_view note,
                                                std::string_view build,
                                                std::uint64_t unix_seconds) {
    // An empty project folder would put the files under whatever folder the process runs in.
    if (project.empty()) return engine::fail("test verdicts: no project folder");
    const fs::path folder = project / "data/tests";
    std::error_code ec;
    // A folder that is already there is not an error.
    fs::create_directories(folder, ec);
    if (ec) return engine::fail(fmt::format("{}: {}", folder.string(), ec.message()));
    // A row must stay on one line with bars only between its cells, hence both the squashing and
    // the replacement.
    const std::string squashed = cell(text::squash_whitespace(note));
    const std::string scenario = sheet.scenario ? cell(*sheet.scenario) : "-";
    const std::string when = verdict_time(unix_seconds);
    const std::string_view word = verdict == Verdict::Pass ? "PASS" : "FAIL";
    const std::string id = cell(sheet.id);
    // The cells must follow the column order of kAtomsHead.
    if (auto r = append_text_file(folder, "ATOMS.md", kAtomsHead,
                                  fmt::format("| {} | {} | {} | {} | {} | {} |", id, word, when,
                                              build, scenario, squashed));
        !r)
        return std::unexpected(r.error());
    std::string done = fmt::format("Recorded {} for {} in data/tests/ATOMS.md", word, sheet.id);
    if (verdict == Verdict::Pass) return done;
    // The order here is that of kFailedHead, which puts the time first and has id and title share
    // the sheet column.
    if (auto r = append_text_file(
            folder, "FAILED.md", kFailedHead,
            fmt::format("| {} | {} {} | {} | {} | {} |", when, id, cell(sheet.title),
                        squashed.empty() ? "(no note)" : squashed, scenario, build));
        !r)
        return std::unexpected(r.error());
    return done + " and FAILED.md";
}

}  // namespace app::ovrel

namespace app::tests {

const std::vector<ovrel::TestSheet>& atom_sheets() {
    // The list is fixed by the first call: sheets changed on disk later are not seen by this
    // process.
    static const std::vector<ovrel::TestSheet> sheets =
        ovrel::load_test_sheets(paths::find_source_root());
    return sheets;
}

}  // namespace app::tests
