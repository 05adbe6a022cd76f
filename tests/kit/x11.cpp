/*
 * Drives and watches a program's window on an X display from a test. The input helpers each open
 * their own connection, and sync so that the server has handled the requests before they return.
 * The picture helpers turn xwd dumps and PNG frames into a Picture of 0xRRGGBB pixels, and the
 * waiting ones poll until a caller's predicate accepts a picture or time runs out. Failures to
 * connect or decode are thrown as std::runtime_error.
 */
#include "tests/kit/x11.h"

#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kit {

namespace {

// The fields of an xwd header are read high byte first, whatever the byte order of the pixels.
std::uint32_t be32(const engine::Bytes& b, std::size_t at) {
    if (at + 4 > b.size()) throw std::runtime_error("xwd: short file");
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Counts the zero bits below the mask: 0xFF00 gives 8. The test for a zero mask keeps the loop
// from running forever and gives 0.
int shift_of(std::uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Takes an X error without ending the process, as Xlib's default handler would.
int ignore_x11_error(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

void send_wm_delete(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) throw std::runtime_error("x11: cannot open " + display);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // A program that already ended has taken its window with it: the close has nothing left to
    // do, and the caller reads how the program ended.
    XErrorHandler before = XSetErrorHandler(ignore_x11_error);
    XSendEvent(d, window, False, NoEventMask, &e);
    // Errors arrive asynchronously, so this waits for the server's reply while the ignoring
    // handler is still set. Restoring the old handler first would let a late error for a vanished
    // window end the process. The handler is shared by the whole process, not tied to this
    // connection.
    XSync(d, False);
    XSetErrorHandler(before);
    XCloseDisplay(d);
}

FocusThief::FocusThief(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) throw std::runtime_error("x11: cannot open " + display);
    display_ = d;
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(d, window_);
    // Focus can only go to a viewable window, otherwise the server answers with an error; the map
    // request has to be handled first.
    XSync(d, False);
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    XSync(d, False);
}

FocusThief::~FocusThief() {
    auto* d = static_cast<Display*>(display_);
    XDestroyWindow(d, window_);
    XCloseDisplay(d);
}

void bind_keysym(const std::string& display, const std::string& keysym) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) throw std::runtime_error("x11: cannot open " + display);
    const KeySym sym = XStringToKeysym(keysym.c_str());
    int min = 0, max = 0;
    XDisplayKeycodes(d, &min, &max);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
    int spare = -1;
    // Looks from the highest keycode down for one whose every column is empty, so no key in use is
    // changed. The map is a flat array of `per` symbols for each keycode: with min 8 and per 7,
    // keycode 10 has entries 14 to 20.
    for (int k = max; k >= min && spare < 0; --k) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty = empty && map[(k - min) * per + i] == NoSymbol;
        if (empty) spare = k;
    }
    XFree(map);
    if (spare < 0) {
        XCloseDisplay(d);
        throw std::runtime_error("x11: no spare keycode");
    }
    // The same symbol with and without Shift, so the modifier state does not change what the key
    // types.
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(d, spare, 2, syms, 1);
    XSync(d, False);
    XCloseDisplay(d);
}

Picture read_xwd(const engine::Bytes& b) {
    const std::uint32_t header_size = be32(b, 0);
    if (be32(b, 4) != 7 || be32(b, 8) != 2) throw std::runtime_error("xwd: not a ZPixmap dump");
    Picture p;
    p.width = be32(b, 16);
    p.height = be32(b, 20);
    const bool lsb = be32(b, 28) == 0;
    const std::uint32_t bpp = be32(b, 44);
    const std::uint32_t line = be32(b, 48);
    const std::uint32_t rmask = be32(b, 56), gmask = be32(b, 60), bmask = be32(b, 64);
    const std::uint32_t ncolors = be32(b, 76);
    if (bpp != 32 && bpp != 24) throw std::runtime_error("xwd: unexpected pixel size");
    // The pixels come after the header, whose size field also covers the window name, and after 12
    // bytes for each colour map entry.
    const std::size_t data = header_size + std::size_t{ncolors} * 12;
    if (data + std::size_t{line} * p.height > b.size()) throw std::runtime_error("xwd: short");
    p.pixels.resize(std::size_t{p.width} * p.height);
    const std::size_t step = bpp / 8;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x) {
            // Rows are `line` bytes apart, which may be more than width times pixel size because
            // of padding.
            const std::uint8_t* q = b.data() + data + std::size_t{y} * line + x * step;
            std::uint32_t v = 0;
            // Puts the bytes together by the dump's byte order: 33 22 11 00 in a low-byte-first
            // dump gives 0x00112233, and with the mask 0xFF0000 red is then 0x11.
            for (std::size_t k = 0; k < step; ++k)
                v |= std::uint32_t{q[lsb ? k : step - 1 - k]} << (8 * k);
            const std::uint32_t r = (v & rmask) >> shift_of(rmask);
            const std::uint32_t g = (v & gmask) >> shift_of(gmask);
            const std::uint32_t bl = (v & bmask) >> shift_of(bmask);
            p.pixels[std::size_t{y} * p.width + x] = (r << 16) | (g << 8) | bl;
        }
    }
    return p;
}

Picture read_png(const engine::Bytes& bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw std::runtime_error(std::string("png: ") + image.message);
    // Set between the two read calls: the buffer size below depends on it, and libpng converts
    // whatever the file holds to three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        throw std::runtime_error(std::string("png: ") + image.message);
    }
    Picture p;
    p.width = image.width;
    p.height = image.height;
    p.pixels.resize(std::size_t{p.width} * p.height);
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) |
                      rgb[3 * i + 2];
    return p;
}

// Opened at the end so that tellg gives the size. A missing, empty or unreadable file all give
// empty bytes, so callers cannot tell them apart.
engine::Bytes read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    engine::Bytes bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
    return bytes;
}

// The error output of xwd is dropped; if it fails and writes nothing, read_xwd throws on the empty
// dump.
Picture screenshot(const std::string& display, unsigned long window) {
    const std::string line =
        "DISPLAY=" + display + " xwd -silent -id " + std::to_string(window) + " 2>/dev/null";
    std::FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) throw std::runtime_error("xwd: cannot run");
    engine::Bytes out;
    std::uint8_t buf[65536];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.insert(out.end(), buf, buf + n);
    ::pclose(pipe);
    return read_xwd(out);
}

// On timeout the last shot is returned even though `shows` refused it, so the caller must check
// the picture itself. At least one shot is taken, even with zero seconds.
Picture screenshot_when(const std::string& display, unsigned long window,
                        const std::function<bool(const Picture&)>& shows, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        Picture shot = screenshot(display, window);
        if (shows(shot) || std::chrono::steady_clock::now() > deadline) return shot;
    }
}

// Waits until `shots` pictures in a row are equal, the first one counted. With shots = 3 the
// sequence A B B B restarts the count at the first B and ends at the third. On timeout the picture
// returned may still be changing.
Picture screenshot_still(const std::string& display, unsigned long window, int seconds, int shots) {
    Picture last = screenshot(display, window);
    int same = 1;
    return screenshot_when(
        display, window,
        [&](const Picture& p) {
            same = p.pixels == last.pixels ? same + 1 : 1;
            if (same == 1) last = p;
            return same >= shots;
        },
        seconds);
}

// `next` is the first frame number not yet looked at, and it is moved on for the caller, so a
// later call sees only newer frames. Frames must be numbered without gaps. With next = 5 and
// frames 5 to 7 present, only frame 7 is read and next becomes 8.
Picture dumped_frame_when(const std::filesystem::path& dump, unsigned& next,
                          const std::function<bool(const Picture&)>& shows,
                          const std::function<bool()>& running, std::chrono::milliseconds wait) {
    const auto file = [&](unsigned n) { return dump / fmt::format("frame_{:04}.png", n); };
    const auto deadline = std::chrono::steady_clock::now() + wait;
    engine::Bytes seen;
    while (std::chrono::steady_clock::now() < deadline) {
        unsigned newest = next;
        while (std::filesystem::exists(file(newest))) ++newest;
        if (newest == next) {
            // Asked only when no new frame is there, so frames written just before the program
            // ended are still looked at.
            if (!running()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        next = newest;
        // The same frame again (the window redrawn unchanged) does not hold either.
        engine::Bytes bytes = read_whole(file(newest - 1));
        if (bytes.empty() || bytes == seen) continue;
        seen = std::move(bytes);
        Picture p = read_png(seen);
        if (shows(p)) return p;
    }
    // An empty picture means that no frame matched before the deadline or the program's end.
    return {};
}

}  // namespace kit
