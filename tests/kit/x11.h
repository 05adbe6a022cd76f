#pragma once

// X11 helpers for real-window tests: the close request a window manager sends, a second window
// that holds the keyboard focus, and readers of the pictures the window shows (xwd dumps, PNG).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/result.h"

namespace kit {

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row
};

// Sends WM_DELETE_WINDOW to `window` on `display`, as a window manager's close button does; a
// window that is gone already (its program ended) is no error here.
void send_wm_delete(const std::string& display, unsigned long window);

// A mapped window of its own on `display` that takes the keyboard focus while it lives.
class FocusThief {
public:
    explicit FocusThief(const std::string& display);
    ~FocusThief();
    FocusThief(const FocusThief&) = delete;
    FocusThief& operator=(const FocusThief&) = delete;

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

// Binds a spare keycode of `display` to the keysym (its X name, such as "eacute") for good, so
// that xdotool types it without a short-lived remapping the window may read too late.
void bind_keysym(const std::string& display, const std::string& keysym);

// The picture of an xwd dump (ZPixmap, 24 or 32 bits per pixel); throws on another form.
Picture read_xwd(const engine::Bytes& bytes);

// A PNG decoded by libpng into 0x00RRGGBB pixels; throws when libpng refuses it.
Picture read_png(const engine::Bytes& bytes);

// The bytes of a file, read in one call; empty when it cannot be read. A dumped frame is some
// megabytes, which a stream iterator reads slowly under the sanitizers.
engine::Bytes read_whole(const std::filesystem::path& file);

// `xwd -id <window>` of `display`, read.
Picture screenshot(const std::string& display, unsigned long window);

// Screenshots of `window`, one after the other, until `shows` holds for one or `seconds` have
// passed; the picture for which it held, or the last one taken.
Picture screenshot_when(const std::string& display, unsigned long window,
                        const std::function<bool(const Picture&)>& shows, int seconds = 20);

// Screenshots of `window` until `shots` in a row are the same (the window has stopped drawing:
// a moved pointer redrawn, a popup laid out) or `seconds` have passed; the last one taken.
Picture screenshot_still(const std::string& display, unsigned long window, int seconds = 20,
                         int shots = 3);

// The newest frame a program dumped into `dump` ("frame_NNNN.png", as KS_FRAME_DUMP writes
// them) from number `next` on of which `shows` holds, waited for up to `wait` while `running`
// answers true; `next` moves past the frames read. Frames come faster than they are read: the
// ones between two reads are skipped, and so is a frame byte-equal to the one read before it.
// An empty picture when none came.
Picture dumped_frame_when(const std::filesystem::path& dump, unsigned& next,
                          const std::function<bool(const Picture&)>& shows,
                          const std::function<bool()>& running,
                          std::chrono::milliseconds wait = std::chrono::minutes(1));

}  // namespace kit
