#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"

namespace ks1 {
struct GroundGame;
}

// What the user interface is told of one moment of the game: which kind of screen is up and, on
// the ground, a copy of what the panels need to show the ground view.
namespace ks1::scene {

enum class ScreenKind : std::uint8_t { Picture, Startup, Cg, Ground, Intro, Record, Space };

// The screen kind of a mode byte 0..6; other values read as Ground.
ScreenKind screen_kind_of(std::uint8_t mode);

// The map unit the viewport has selected: its id and the part of it.
struct SceneSelection {
    std::uint32_t id = 0;
    std::uint16_t part = 0;
    bool operator==(const SceneSelection&) const = default;
};

// One moment of the game as the window's panels read it. Every field but the kind has its
// empty value until the ground renderer fills it.
struct Scene {
    Scene() = default;
    explicit Scene(ScreenKind screen) : kind(screen) {}

    ScreenKind kind = ScreenKind::Ground;
    bool sound_off = false;  // the game's own Sound switch is off
    std::uint32_t step = 0;  // the number of the step the scene belongs to
    std::optional<SceneSelection> selection;
    std::array<std::uint16_t, 2> level_ids{};  // the level's two ids
    std::uint8_t level = 0;                    // with the ids, the level's identity
    std::uint8_t level_flag = 0;
    std::int16_t view_left = 0;  // the map view's left column, in half cells
    std::int16_t view_top = 0;   // the map view's top row, in half cells
    std::uint8_t zoom = 0;
    bool fight = false;                  // a party fight is on
    std::uint8_t acting = 0;             // the acting member's index
    std::vector<engine::Bytes> members;  // the first byte of an entry: the member is present
    std::vector<std::uint8_t> party_masks;
    std::uint32_t message_count = 0;           // the message lines the game has produced so far
    std::vector<std::string> messages;         // the latest lines
    std::vector<std::string> message_history;  // every line, when the game keeps them
    std::vector<std::vector<std::string>> text_lists;  // texts the panels search

    // The level record is empty: no ids, no byte, no flag.
    bool no_level() const {
        return level_ids == std::array<std::uint16_t, 2>{} && level == 0 && level_flag == 0;
    }
};

// An empty scene of a kind: every list empty, every number 0.
Scene new_scene(ScreenKind kind);

// The ground scene of the game with the given kind.
Scene build_scene(const GroundGame& game, ScreenKind kind);

}  // namespace ks1::scene
