#pragma once

// The window's pointer shape over the Viewport during a fight.

namespace app::window {

struct WindowApp;

// Sets the system cursor to the Viewport's shape for the pointer's hover target: move,
// crosshair, help, hand, grab or arrow. Nothing in faithful mode, where the 1990 program draws
// its own pointer, or without a scene.
void show_viewport_cursor(WindowApp& app);

}  // namespace app::window
