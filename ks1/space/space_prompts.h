#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/play/decision.h"
#include "ks1/play/buttons.h"
#include "ks1/play/prompts.h"

// The space stage's choice points as decisions of program "s": the hand-off to the host with
// the space state hash, the free-flight prompts, the station command prompt, the 1990 menus and
// the inventory screen. Each prompt also publishes the screen rectangles of its options.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::play {

using RowRect = engine::play::RowBox;

// Hands a finished decision to the host: dropped while an observer drives the stage or when the
// host wants none; a snapshot first for an agent; stamped with the space hash (an empty hash
// text takes it, a given one is combined with it).
void submit_space_prompt(SpaceGame& game, engine::play::Decision decision);

// "s:" and 16 hexadecimal digits: FNV-1a 64 over the images, the clock values, the leave flag,
// the pointer, the scenario entry, the palette and the flight record.
std::string space_state_hash(const SpaceGame& game);

// The flight command prompt (site "4FCB") when the flight loop may take a decision; for an agent
// it then hands frames until the host's key arrives.
void flight_prompt(SpaceGame& game);
// The notice prompt: one "continue" option.
void space_notice_prompt(SpaceGame& game);
// The jump confirmation over the message box's Yes and No buttons.
void jump_confirm_prompt(SpaceGame& game, const RowRect& yes, const RowRect& no);
// The quit-flight confirmation after the flight loop drew its dialog.
void quit_flight_prompt(SpaceGame& game);
// The steering directions and their keys, ordered by name.
std::map<std::string, std::uint16_t> steer_options();

// The bytes that key a decision's hash: `head` then `tail`, hashed as one text, so that a
// large buffer and a few bytes after it need not be joined into a copy first.
struct HashKey {
    HashKey(engine::ByteView head_bytes, engine::ByteView tail_bytes = {})
        : head(head_bytes), tail(tail_bytes) {}
    engine::ByteView head;
    engine::ByteView tail;
};

// The prompt of a station screen's key wait; `hash_key` keys the decision's hash when given.
void station_command_prompt(SpaceGame& game, std::string_view tag,
                            std::optional<HashKey> hash_key = std::nullopt);
std::optional<std::size_t> find_back(const engine::play::Decision& decision);
std::optional<std::size_t> find_fire(const engine::play::Decision& decision);
// The records of a space button table whose key byte is 0x14 or 0x21.
std::vector<lists::ButtonRecord> fire_buttons(engine::ByteView image, std::uint16_t start);
void extend_options(engine::play::Decision& decision,
                    std::span<const prompts::OptionEntry> entries);

// A 1990 menu of `rows` rows with `highlighted` the current one; `codes` holds a code character
// per row for the generated labels.
void space_list_prompt(SpaceGame& game, std::string_view tag, std::size_t rows,
                       std::int16_t highlighted,
                       std::optional<engine::ByteView> codes = std::nullopt,
                       std::optional<HashKey> hash_key = std::nullopt);
// The inventory screen's prompt (site "12659").
void space_inventory_prompt(SpaceGame& game);
// Recorded rectangles (four values each: x, y, width, height) as the boxes of rows 0, 1, ...
std::vector<RowRect> rects_of_list(std::span<const std::uint32_t> rects);
// The records of a space button table whose key byte is 0x96 to 0xA8.
std::vector<lists::ButtonRecord> inventory_cells(engine::ByteView image, std::uint16_t start);
// The first record of a space button table whose key byte is 0x2F.
std::optional<lists::ButtonRecord> view_button(engine::ByteView image, std::uint16_t start);

}  // namespace ks1::play
