#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ks1/save/state.h"

// The twelve slot files of a save folder, each read and summarised, and their labels.
namespace ks1::save {

// The quick-save slot's file.
inline constexpr std::string_view kQuickFile = "quick.kssav";

struct SaveSummary {
    std::string place;
    std::uint32_t credits = 0;
    std::uint16_t day = 0;
    bool operator==(const SaveSummary&) const = default;
};

struct Missing {
    bool operator==(const Missing&) const = default;
};
struct Damaged {
    std::string error;
    bool operator==(const Damaged&) const = default;
};
using SaveStatus = std::variant<Missing, Damaged, SaveSummary>;

enum class SlotKind : std::uint8_t { Game, Quick, Autosave };

struct SaveEntry {
    std::string file_name;
    std::uint64_t modified = 0;  // 100 ns units since 1601-01-01 UTC; 0 when missing
    SaveStatus status;
    SlotKind kind = SlotKind::Game;
    std::uint8_t number = 0;
};

// A file's last-write time in 100 ns units since 1601-01-01 UTC; 0 (unknown) for a time the
// file clock cannot convert to the system clock (where a file system's time before 1881-09-22
// lands when it is read).
std::uint64_t file_time_of(const std::filesystem::file_time_type& t);

// One row of labels: name, state, details.
struct SlotLabel {
    std::string name;
    std::string state;
    std::string details;
};

SaveEntry read_entry(const std::filesystem::path& folder, std::string_view file, SlotKind kind,
                     std::uint8_t number);
// game1..game8, quick, then the autosaves newest first with missing ones last.
std::vector<SaveEntry> list_saves(const std::filesystem::path& folder);
SaveSummary summarize(const SaveState& state);
std::vector<SlotLabel> slot_labels(const std::vector<SaveEntry>& entries);
std::vector<std::string> format_slot_rows(const std::vector<SlotLabel>& rows,
                                          std::size_t name_width, std::size_t state_width);

// 1234567 reads "1,234,567".
std::string credits_text(std::uint32_t credits);
// A file time as local "7 Mar 09:05".
std::string date_text(std::uint64_t file_time, std::int64_t offset_seconds);
// The seconds by which local time is ahead of UTC: 0 until the start-up sets it.
std::int32_t local_time_offset();
void set_local_time_offset(std::int32_t seconds);

}  // namespace ks1::save
