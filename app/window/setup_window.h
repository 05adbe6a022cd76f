#pragma once

// The window's side of the first-run setup: a page shown as the game screen with its text
// layer, and the wait for the setup's next input (a key, a click on the page, a dropped path).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "engine/present/textlog.h"

namespace app::setup {

struct KeyEvent {
    std::uint16_t key = 0;  // the character code for keys with one (Esc 27, Enter 13)
    bool operator==(const KeyEvent&) const = default;
};
struct ClickEvent {
    std::int16_t x = 0, y = 0;  // pixels of the 320 x 200 page
    bool operator==(const ClickEvent&) const = default;
};
struct DropEvent {
    std::filesystem::path path;
    bool operator==(const DropEvent&) const = default;
};
using SetupEvent = std::variant<KeyEvent, ClickEvent, DropEvent>;

// KS_SETUP_DROP as the operating system's bytes (an empty value counts), read on the first call
// in the process only; later calls give none.
std::optional<std::filesystem::path> read_drop_env();

}  // namespace app::setup

namespace app::window {

struct WindowApp;
class WindowHost;

// Shows a 320 x 200 frame of 0x00RRGGBB pixels as the game screen.
void present_frame(WindowApp& app, std::span<const std::uint32_t> frame);
// Makes the glyph entries the screen's text layer, drawn over the frame in the look's face.
void set_text_layer(WindowApp& app, std::vector<engine::textlog::TextRun> glyphs);

// Waits for the next setup input. The first call in the process stands the value of
// KS_SETUP_DROP, when it is set, in for a drop after about two seconds of passes.
setup::SetupEvent pump_setup_window(WindowHost& host);

}  // namespace app::window
