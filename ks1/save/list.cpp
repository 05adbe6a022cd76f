/*
 * Builds the save list: it finds the slot files, sums up each readable save and formats the rows
 * to show. list_saves calls read_entry for every slot, which loads the file and has summarize pull
 * place, credits and day out of the saved memory image through SavedMemory. slot_labels then turns
 * the entries into text with columns sized over the whole list, and format_slot_rows joins them
 * into lines. The local time offset is the only state shared between calls; set it before labels
 * are made, or dates come out with offset 0.
 */
#include "ks1/save/list.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "ks1/save/file.h"

namespace ks1::save {

namespace fs = std::filesystem;

namespace {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochFileTime = 116444736000000000;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;

constexpr std::uint16_t kPlaceIndex = 0x5E1F;  // two bytes: world and area name indices
constexpr std::uint16_t kPlaceNames = 0x15E1;  // far pointers to the names
constexpr std::size_t kPlaceChars = 16;
// This and the offsets below count from the start of the party record, which summarize finds
// through a pointer in the data segment.
constexpr std::uint16_t kPartyCredits = 0x88;
constexpr std::uint16_t kMemberPresent = 0x127;  // + 0x100 per member
constexpr std::uint16_t kMemberCredits = 0x1FE;  // + 0x100 per member
constexpr std::uint16_t kPartyDay = 0xF84;

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Segment:offset reads over a saved image, as the game's memory reads would give them.
class SavedMemory {
public:
    // Keeps a reference only, so the SaveState must outlive this object.
    explicit SavedMemory(const SaveState& s) : s_(s) {}

    // Reads outside the saved data give 0 instead of failing, so a short or damaged image still
    // produces a summary.
    std::uint8_t byte(std::uint16_t segment, std::uint16_t offset) const {
        if (segment == kDataSegment) return offset < s_.ds.size() ? s_.ds[offset] : 0;
        if (segment == kBiosSegment && offset >= kBiosTicks && offset < kBiosTicks + 4) {
            // Picks one byte of the tick counter, lowest first: with ticks 0x00012345, offset
            // kBiosTicks + 1 gives 0x23.
            return static_cast<std::uint8_t>(s_.bios_ticks >> (8 * (offset - kBiosTicks)));
        }
        const auto found = s_.segments.find(segment);
        if (found == s_.segments.end() || offset >= found->second.size()) return 0;
        return found->second[offset];
    }
    // Joins bytes with the lowest first, so 0x34 followed by 0x12 reads as 0x1234. The offset
    // wraps at 16 bits and stays in the segment. The width may be at most 4, as a larger shift
    // would exceed the 32-bit value.
    std::uint32_t read(std::uint16_t segment, std::uint16_t offset, unsigned width) const {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i) {
            v |= std::uint32_t{byte(segment, static_cast<std::uint16_t>(offset + i))} << (8 * i);
        }
        return v;
    }

private:
    const SaveState& s_;
};

// Looks up a name by index and returns it as UTF-8, or an empty string for index 255. Each table
// entry is four bytes, offset word first and then segment word, so index 2 is found at 0x15E1 + 8
// = 0x15E9.
std::string place_name(const SavedMemory& m, std::uint8_t index) {
    if (index == 255) return {};
    const auto at = static_cast<std::uint16_t>(kPlaceNames + 4 * index);
    const auto offset = static_cast<std::uint16_t>(m.read(kDataSegment, at, 2));
    const auto segment = static_cast<std::uint16_t>(m.read(kDataSegment, at + 2, 2));
    std::string name;
    std::size_t chars = 0;
    // The bound ends the scan after one full turn of the segment if it has no zero byte.
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        std::uint8_t c = m.byte(segment, static_cast<std::uint16_t>(offset + i));
        if (c == 0) break;
        if (chars == kPlaceChars) continue;
        // Only the first character is raised to upper case, and only within ASCII.
        if (chars == 0 && c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
        if (c < 0x80) {
            name += static_cast<char>(c);
        } else {
            // Bytes from 0x80 up are treated as the code point of the same number and take two
            // bytes in UTF-8: 0xE9 becomes 0xC3 0xA9. That is why characters are counted apart
            // from name.size().
            name += static_cast<char>(0xC0 | (c >> 6));
            name += static_cast<char>(0x80 | (c & 0x3F));
        }
        ++chars;
    }
    return name;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte character
// counts once and columns line up.
std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The text padded with blanks to `width` code points; with `cut`, also cut to them.
std::string fit(std::string_view s, std::size_t width, bool cut) {
    std::string out;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool starts = (s[i] & 0xC0) != 0x80;
        // Stops at the first byte of the next character, not after a byte count, so the last
        // character kept is never split.
        if (starts && cut && n == width) break;
        if (starts) ++n;
        out += s[i];
    }
    if (n < width) out.append(width - n, ' ');
    return out;
}

// Right-aligns by code points; text already wider than the column is returned whole.
std::string right(std::string_view s, std::size_t width) {
    const std::size_t n = code_points(s);
    return std::string(n < width ? width - n : 0, ' ') + std::string(s);
}

}  // namespace

// Gives the time in 100 ns units since 1601, or 0 when the sum overflows. Any other result is
// positive: even the lowest 64-bit nanosecond count, divided by 100, is smaller in size than the
// epoch constant added to it.
std::uint64_t file_time_of(const fs::file_time_type& t) {
    using namespace std::chrono;
    // The file clock's epoch in Unix nanoseconds. `t` itself is not converted with `to_sys`,
    // which overflows for times far from that epoch.
    static const std::int64_t epoch =
        duration_cast<nanoseconds>(file_clock::to_sys(fs::file_time_type{}).time_since_epoch())
            .count();
    const std::int64_t since = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    std::int64_t unix_ns = 0;
    if (__builtin_add_overflow(since, epoch, &unix_ns)) return 0;
    return static_cast<std::uint64_t>(unix_ns / 100 + kUnixEpochFileTime);
}

namespace {

// Set once by the start-up; every thread reads it when it formats save dates.
std::atomic<std::int32_t> g_local_time_offset{0};

}  // namespace

std::int32_t local_time_offset() {
    // Relaxed order is enough because the offset is a single value that guards no other data.
    return g_local_time_offset.load(std::memory_order_relaxed);
}

void set_local_time_offset(std::int32_t seconds) {
    g_local_time_offset.store(seconds, std::memory_order_relaxed);
}

std::string credits_text(std::uint32_t credits) {
    const std::string digits = std::to_string(credits);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: in 1234567
        // that is before the 2 and before the 5. The test on i keeps 123456 from starting with
        // one.
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string date_text(std::uint64_t file_time, std::int64_t offset_seconds) {
    const auto ft = static_cast<std::int64_t>(file_time);
    // Times up to 1970, including 0 and values that turn negative in the cast, count as the Unix
    // epoch, so they show as "1 Jan 00:00" with offset 0.
    const std::int64_t unix =
        ft <= kUnixEpochFileTime ? 0 : (ft - kUnixEpochFileTime) / kFileTimeUnitsPerSecond;
    const std::int64_t local = unix + offset_seconds;
    using namespace std::chrono;
    const sys_seconds instant{seconds{local}};
    // floor, not truncation, keeps the time of day positive before 1970: an epoch date with offset
    // -3600 gives 31 Dec 23:00.
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};
    return fmt::format("{} {} {:02}:{:02}", static_cast<unsigned>(date.day()),
                       kMonths[static_cast<unsigned>(date.month()) - 1], time.hours().count(),
                       time.minutes().count());
}

SaveSummary summarize(const SaveState& state) {
    const SavedMemory m(state);
    SaveSummary s;
    const std::string first = place_name(m, m.byte(kDataSegment, kPlaceIndex));
    const std::string second = place_name(m, m.byte(kDataSegment, kPlaceIndex + 1));
    // One name is enough when both are equal or one is empty; two different names become "A / B".
    // If both are empty the place falls through to "In flight" below.
    if (first == second || second.empty()) {
        s.place = first.empty() ? second : first;
    } else {
        s.place = first.empty() ? second : first + " / " + second;
    }
    if (s.place.empty()) s.place = "In flight";
    if (state.mode == kSavedInStarport) s.place += " starport";

    // The party record is reached through a far pointer, offset word first, then segment word.
    const auto off = static_cast<std::uint16_t>(m.read(kDataSegment, kPartyPointer, 2));
    const auto seg = static_cast<std::uint16_t>(m.read(kDataSegment, kPartyPointer + 2, 2));
    const auto party = [&](std::uint16_t index, unsigned width) {
        return m.read(seg, static_cast<std::uint16_t>(off + index), width);
    };
    s.credits = party(kPartyCredits, 4);
    // Member records lie 0x100 bytes apart, so the fifth has its present byte at 0x127 + 0x400 =
    // 0x527. Credits of absent members are left out, since their slots may hold any value.
    for (std::uint16_t n = 0; n < 5; ++n) {
        if (party(kMemberPresent + 0x100 * n, 1) != 0)
            s.credits += party(kMemberCredits + 0x100 * n, 4);
    }
    s.day = static_cast<std::uint16_t>(party(kPartyDay, 2));
    return s;
}

SaveEntry read_entry(const fs::path& folder, std::string_view file, SlotKind kind,
                     std::uint8_t number) {
    SaveEntry e{std::string(file), 0, Missing{}, kind, number};
    const fs::path path = folder / file;
    std::error_code ec;
    // symlink_status does not follow links, so a link, like a folder or an absent file, leaves the
    // entry Missing.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) return e;
    const auto written = fs::last_write_time(path, ec);
    // Set before the file is loaded, so a damaged save still has its date. If the time cannot be
    // read, it stays 0.
    if (!ec) e.modified = file_time_of(written);
    auto state = read_save_file(path);
    if (state) {
        e.status = summarize(*state);
    } else {
        e.status = Damaged{state.error()};
    }
    return e;
}

// Returns twelve entries in a fixed order: games 1 to 8, the quick save, then three autosaves with
// the newest first.
std::vector<SaveEntry> list_saves(const fs::path& folder) {
    std::vector<SaveEntry> out;
    for (std::uint8_t n = 1; n <= 8; ++n) {
        out.push_back(read_entry(folder, fmt::format("game{}.kssav", n), SlotKind::Game, n));
    }
    out.push_back(read_entry(folder, kQuickFile, SlotKind::Quick, 0));
    std::vector<SaveEntry> autos;
    for (std::uint8_t n = 1; n <= 3; ++n) {
        autos.push_back(read_entry(folder, fmt::format("auto{}.kssav", n), SlotKind::Autosave, n));
    }
    std::stable_sort(autos.begin(), autos.end(), [](const SaveEntry& a, const SaveEntry& b) {
        const bool a_missing = std::holds_alternative<Missing>(a.status);
        const bool b_missing = std::holds_alternative<Missing>(b.status);
        // Missing autosaves sort behind existing ones, and two missing ones compare as equal,
        // which a strict ordering needs. The stable sort then keeps ties in file order.
        if (a_missing || b_missing) return !a_missing && b_missing;
        return static_cast<std::int64_t>(a.modified) > static_cast<std::int64_t>(b.modified);
    });
    // The number becomes the rank by age, not the digit in the file name: if auto2 is the newest
    // it is shown as 1, so the file must be opened by its stored name.
    for (std::uint8_t n = 0; n < autos.size(); ++n)
        autos[n].number = static_cast<std::uint8_t>(n + 1);
    out.insert(out.end(), autos.begin(), autos.end());
    return out;
}

std::vector<SlotLabel> slot_labels(const std::vector<SaveEntry>& entries) {
    // Widest day and credits text over all readable saves, found in a first pass so that every row
    // pads to the same columns. Both start at 1, which covers a list with no readable save.
    std::size_t h = 1;
    std::size_t i = 1;
    for (const SaveEntry& e : entries) {
        if (const auto* ok = std::get_if<SaveSummary>(&e.status)) {
            h = std::max(h, std::to_string(ok->day).size());
            i = std::max(i, credits_text(ok->credits).size());
        }
    }
    const std::int64_t offset = local_time_offset();
    std::vector<SlotLabel> out;
    for (const SaveEntry& e : entries) {
        SlotLabel l;
        switch (e.kind) {
            case SlotKind::Game:
                l.name = fmt::format("Game {}", e.number);
                break;
            case SlotKind::Quick:
                l.name = "Quick";
                break;
            case SlotKind::Autosave:
                l.name = fmt::format("Autosave {}", e.number);
                break;
        }
        if (const auto* ok = std::get_if<SaveSummary>(&e.status)) {
            l.state = ok->place;
            l.details = "Day " + fit(std::to_string(ok->day), h, false) + "  Cr " +
                        fit(credits_text(ok->credits), i, false) + "  " +
                        right(date_text(e.modified, offset), 12);
        } else if (std::holds_alternative<Damaged>(e.status)) {
            l.state = "(damaged file)";
            // The 23 is the rest of a full row: "Day " 4, "  Cr " 5, two blanks and a 12-character
            // date. With h = 2 and i = 5 both kinds of row are 30 wide, so the dates line up.
            l.details = right(date_text(e.modified, offset), h + i + 23);
        } else {
            l.state = "Empty";
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<std::string> format_slot_rows(const std::vector<SlotLabel>& rows,
                                          std::size_t name_width, std::size_t state_width) {
    std::vector<std::string> out;
    for (const SlotLabel& r : rows) {
        // The state is cut to its width, but a name longer than name_width is kept whole and
        // pushes the rest of its row to the right.
        out.push_back(fit(r.name, name_width, false) + " " + fit(r.state, state_width, true) + " " +
                      r.details);
    }
    return out;
}

}  // namespace ks1::save
