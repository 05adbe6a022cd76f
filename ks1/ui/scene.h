#pragma once

#include <cstdint>

namespace ks1 {
struct GroundGame;
}

// What the user interface is told of one moment of the game: which kind of screen is up and, on
// the ground, a copy of what the panels need to show the ground view.
namespace ks1::scene {

enum class ScreenKind : std::uint8_t { Picture, Startup, Cg, Ground, Intro, Record, Space };

// The screen kind of a mode byte 0..6; other values read as Ground.
ScreenKind screen_kind_of(std::uint8_t mode);

// The ground scene. For now it carries its kind only: the map, walkers, characters, objects,
// party and message copies come with the ground renderer.
struct Scene {
    ScreenKind kind = ScreenKind::Ground;
};

// The ground scene of the game with the given kind.
Scene build_scene(const GroundGame& game, ScreenKind kind);

}  // namespace ks1::scene
