#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ks1/ground/state/state.h"
#include "ks1/save/list.h"

// Saving and restoring from the starport and from the ground's save keys: the position list,
// the drive question of the scripted and agent runs, and the No/Yes question.
namespace ks1::services {

inline constexpr std::string_view kDriveFile = "game1.kssav";
inline constexpr std::uint16_t kPointerGuard = 0x7012;   // word: keeps the pointer off the panel
inline constexpr std::uint16_t kScreenRedrawn = 0x6D17;  // byte

// A list window titled with the question over "No" and "Yes"; true only for "Yes".
bool confirm(GroundGame& game, std::string_view question);
// confirm over the ground main screen, with the screen state saved and put back around it.
bool confirm_on_ground(GroundGame& game, std::string_view question);

// The starport's save (restore 0) and restore (1) service.
void save_restore_service(GroundGame& game, std::uint8_t restore);
// The position-list presentation; from the ground's save keys with from_starport false.
void slot_save_restore(GroundGame& game, std::uint8_t restore, bool from_starport);
// The position chosen from the list, or nothing.
std::optional<save::SaveEntry> save_slots(GroundGame& game, std::uint8_t restore);
// The positions offered: for restoring all but the empty ones, for saving the numbered ones.
std::vector<save::SaveEntry> filter_save_slots(std::vector<save::SaveEntry> entries,
                                               std::uint8_t restore);
// The title fitted into `width` pixels: a trailing " starport" goes first when the title is
// longer than 8 characters, then characters from its end.
std::string fit_title(const GroundGame& game, std::string title, std::int32_t width);
// The width of a text in the game font when it loads, else 6 pixels a character.
std::int32_t text_width(const GroundGame& game, std::string_view text);

}  // namespace ks1::services

namespace ks1::state {

// The six data-segment words at the offsets, in their order; the starport services save the
// text window's six words with it and write them back afterwards.
std::array<std::uint16_t, 6> read_six_words(const GroundGame& game,
                                            const std::array<std::uint16_t, 6>& offsets);
// Writes the six words back to the offsets.
void write_six_words(GroundGame& game, const std::array<std::uint16_t, 6>& offsets,
                     const std::array<std::uint16_t, 6>& words);

// The text window's six words, in the order the starport services save them.
inline constexpr std::array<std::uint16_t, 6> kTextWindowWords{0x6E0A, 0x6E0E, 0x6E08,
                                                               0x6E00, 0x6E06, 0x6E04};

}  // namespace ks1::state
