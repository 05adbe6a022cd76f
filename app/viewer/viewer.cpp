/*
 * Decodes the viewable files of a game folder into entries and lets the user step through them
 * with the keyboard. Each entry pairs its decoded data with item lines, and the browser keeps one
 * file index and one item index into them. Moving changes only those indexes and thus the title;
 * Enter redraws the planar screen, which the main loop then captures and presents. For pictures,
 * drawings and glyphs an item line's position is also the index of the thing it describes, so the
 * two must stay in step.
 */
#include "app/viewer/viewer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <expected>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>

#include "app/window/attach.h"
#include "app/window/host.h"
#include "app/window/title.h"
#include "engine/core/utf8.h"
#include "engine/data/container.h"
#include "engine/data/exepack.h"
#include "engine/io/files.h"
#include "engine/io/input.h"
#include "engine/present/textlog.h"

namespace app::viewer {

namespace {

using engine::ByteView;

namespace keys = engine::input::keys;

// Colour map and colour of every drawing and glyph the viewer draws.
engine::ly::DrawStyle drawing_style() {
    engine::ly::DrawStyle style;
    style.modes = {0x00, 0x08, 0x10, 0x18};
    style.colour = 15;
    return style;
}

// Both the choice of kind and the decoding ask this, so a name listed here is accepted as pictures
// and also split as a container. The match is exact and case-sensitive.
bool is_picture_container(std::string_view name) {
    constexpr std::string_view kNames[] = {"X.DAT", "Y.DAT",   "Z.DAT",
                                           "C.DAT", "OBJ.DAT", "SPOBJ.DAT"};
    return std::ranges::find(kNames, name) != std::end(kNames);
}

std::vector<std::string> font_lines(const engine::ly::Drawings& drawings) {
    std::vector<std::string> out;
    out.reserve(drawings.size() + 1);
    // Glyph 0x41 gives a line starting "glyph 0x41 'A'". Past 255 the quoted character starts
    // again from code 0, while the number goes on.
    for (std::size_t n = 0; n < drawings.size(); ++n)
        out.push_back(fmt::format("glyph {:#04x} {} ({} recs)", n,
                                  quoted_char(static_cast<std::uint8_t>(n % 256)),
                                  drawings[n].size()));
    // This extra last line has an index equal to the number of drawings, which is how drawing
    // recognises the text sample.
    out.push_back("text sample 0x20-0xFF (32 per line, 16 from 0xC0)");
    return out;
}

std::vector<std::string> map_lines(const std::vector<engine::world::Entry>& maps) {
    std::vector<std::string> out;
    for (std::size_t a = 0; a < maps.size(); ++a) {
        // An inside entry gives one line and an outdoor entry one for each of its areas, so line
        // numbers do not match entry numbers. An inside entry followed by an outdoor one with two
        // areas gives chunk 0, then area 1 map 0 and area 1 map 1.
        if (const auto* inside = std::get_if<engine::world::Inside>(&maps[a])) {
            out.push_back(fmt::format("chunk {} inside {}", a,
                                      lockstep::trimmed_name_pair(inside->area.header)));
            continue;
        }
        const auto& outdoor = std::get<engine::world::Outdoor>(maps[a]);
        for (std::size_t m = 0; m < outdoor.areas.size(); ++m)
            out.push_back(fmt::format("area {} map {} {}", a, m,
                                      lockstep::trimmed_name_pair(outdoor.areas[m].header)));
    }
    return out;
}

// What the readers made of a file, or the error that stopped them.
using Made = std::expected<void, engine::bin::DecodeError>;

// Expects name and kind to be set already and fills the data and item lines for that kind. On
// failure the entry may be half filled, so the caller must drop it.
Made fill(Entry& e, ByteView bytes, const std::optional<engine::exepack::Unpacked>& cg_dat) {
    switch (e.kind) {
        case Kind::Pictures: {
            // A file outside the container list holds one picture; a container is first split into
            // parts and then unpacked, and an error in either step fails the whole file.
            if (!is_picture_container(e.name)) {
                auto pic = engine::bin::unpack_pic(bytes);
                if (!pic) return std::unexpected(pic.error());
                e.pictures.push_back(std::move(*pic));
            } else {
                auto parts = engine::container::entries(bytes);
                if (!parts) return std::unexpected(parts.error());
                auto pics = engine::bin::unpack_all(*parts);
                if (!pics) return std::unexpected(pics.error());
                e.pictures = std::move(*pics);
            }
            e.items = main::picture_lines(e.pictures);
            return {};
        }
        case Kind::Maps: {
            // The load budget is charged before each area expands: a header asking for more
            // blocks than the file may hold fails here without allocating them.
            auto maps = engine::container::load_entries(bytes);
            if (!maps) return std::unexpected(maps.error());
            e.maps = std::move(*maps);
            e.items = map_lines(e.maps);
            return {};
        }
        case Kind::Font:
        case Kind::Drawings: {
            auto drawings = engine::ly::parse(bytes);
            if (!drawings) return std::unexpected(drawings.error());
            e.drawings = std::move(*drawings);
            // Both kinds share one format; only the font gets the text font, which may be absent,
            // and the extra sample line.
            if (e.kind == Kind::Font) {
                e.cg_font = main::viewer_cg_font(e.drawings, cg_dat);
                e.items = font_lines(e.drawings);
            } else {
                e.items = main::entry_lines(e.drawings);
            }
            return {};
        }
        case Kind::Error:
            break;
    }
    return {};
}

}  // namespace

std::string quoted_char(std::uint8_t code) {
    switch (code) {
        case '\0':
            return "'\\0'";
        case '\t':
            return "'\\t'";
        case '\n':
            return "'\\n'";
        case '\r':
            return "'\\r'";
        case '\\':
            return "'\\\\'";
        case '\'':
            return "'\\''";
        default:
            break;
    }
    // Control codes without a short escape are shown by number, so that they cannot disturb the
    // title. The doubled braces are literal braces to the formatter.
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return fmt::format("'\\u{{{:x}}}'", code);
    std::string out = "'";
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else {  // the code point in UTF-8: two bytes below 0x800
        // Only codes 0xA0 to 0xFF get here, so two bytes suffice: 0xE9 becomes 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    out += '\'';
    return out;
}

std::optional<Kind> kind_of(std::string_view name) {
    if (name.ends_with(".PIC") || is_picture_container(name)) return Kind::Pictures;
    if (name == "W.DAT") return Kind::Maps;
    // This test must precede the suffix test below, which would also match FONT.LY and take it for
    // plain drawings.
    if (name == "FONT.LY") return Kind::Font;
    if (name.ends_with(".LY")) return Kind::Drawings;
    return std::nullopt;
}

std::optional<Entry> make_entry(const std::string& name, ByteView bytes,
                                const std::optional<engine::exepack::Unpacked>& cg_dat) {
    const std::optional<Kind> kind = kind_of(name);
    if (!kind) return std::nullopt;
    Entry e;
    e.name = name;
    e.kind = *kind;
    if (auto made = fill(e, bytes, cg_dat); !made) {
        // A fresh entry leaves behind whatever was decoded before the failure. Its single item
        // line is required, because drawing an error entry shows the first line as the status.
        Entry error;
        error.name = name;
        error.kind = Kind::Error;
        error.items = {"decode error: " + made.error().to_text()};
        return error;
    }
    return e;
}

std::vector<Entry> make_entries(const main::GameFileListing& listing,
                                const std::optional<engine::exepack::Unpacked>& cg_dat) {
    std::vector<Entry> out;
    for (const main::ListedFile& file : listing) {
        // The name decides first, so files that cannot become entries are not read at all. Each
        // entry reads its own path: two names can upper-case alike.
        if (!kind_of(file.name)) continue;
        const auto bytes = engine::files::read_path_limited(file.path, main::kListedFileLimit);
        if (!bytes) continue;
        if (auto e = make_entry(file.name, *bytes, cg_dat)) out.push_back(std::move(*e));
    }
    return out;
}

engine::pal::Registers screen_registers(const main::GameFileListing& listing) {
    // Each step that fails falls back to the same defaults, so a missing or damaged palette does
    // not stop the viewer.
    if (listing.empty()) return engine::pal::kDefaultRegisters;
    const std::optional<engine::Bytes> text = main::read_listed_bytes(listing, "MAP.PAL");
    if (!text) return engine::pal::kDefaultRegisters;
    const auto values = engine::pal::parse(*text);
    if (!values) return engine::pal::kDefaultRegisters;
    return engine::pal::ega_registers(*values).value_or(engine::pal::kDefaultRegisters);
}

std::string banner(const std::filesystem::path& gamefiles, bool faithful) {
    return fmt::format("{} viewer; gamefiles {}; faithful {}", window::base_title(),
                       gamefiles.string(), faithful ? "true" : "false");
}

Browser::Browser(std::vector<Entry> entries, const engine::pal::Registers& registers)
    : entries_(std::move(entries)), dac_(engine::pal::default_dac()) {
    // The registers go into the screen and the DAC stays apart; a capture needs both to turn
    // pixels into colours.
    screen_.palette = registers;
}

std::string Browser::title_detail() const {
    // Both indexes are checked, as there may be no files or no items. With no entries at all the
    // position reads [1/0].
    const Entry* e = f_ < entries_.size() ? &entries_[f_] : nullptr;
    std::string_view item;
    if (e != nullptr && k_ < e->items.size()) item = e->items[k_];
    return fmt::format("{} [{}/{}] {} - {}", e != nullptr ? e->name : "(no viewable files)", f_ + 1,
                       entries_.size(), item, status_);
}

Browser::Step Browser::key(std::uint16_t word) {
    // Counting at least one file and one item keeps the remainders below from dividing by zero.
    const std::size_t files = std::max<std::size_t>(entries_.size(), 1);
    const std::size_t items =
        f_ < entries_.size() ? std::max<std::size_t>(entries_[f_].items.size(), 1) : 1;
    switch (word) {
        case keys::kEnter:
            // Drawing indexes the entry directly, so Enter does nothing when there are no files.
            if (f_ >= entries_.size()) break;
            draw();
            return Step::Drew;
        case keys::kCursorUp:
            // Adding the count before subtracting keeps the unsigned index from wrapping below
            // zero: with 3 files, up from 0 gives (0 + 3 - 1) % 3 = 2.
            f_ = (f_ + files - 1) % files;
            // The new file may have fewer items, so the item index starts again. The screen and
            // the status keep the last drawing until the next Enter.
            k_ = 0;
            break;
        case keys::kCursorDown:
            f_ = (f_ + 1) % files;
            k_ = 0;
            break;
        case keys::kCursorLeft:
            k_ = (k_ + items - 1) % items;
            break;
        case keys::kCursorRight:
            k_ = (k_ + 1) % items;
            break;
        case keys::kEsc:
            return Step::Leave;
        default:
            break;
    }
    return Step::Stay;
}

engine::fb::Frame Browser::frame() const {
    return engine::fb::capture_page(screen_, 0, dac_);
}

// Redraws the current item on page 0 and sets the status to match. The file index must be valid.
// Clearing the text log and all planes first keeps the previous item from showing through.
void Browser::draw() {
    engine::textlog::reset(screen_);
    std::ranges::fill(screen_.planes, std::uint8_t{0});
    const Entry& e = entries_[f_];
    engine::ly::DrawStyle style = drawing_style();
    switch (e.kind) {
        case Kind::Pictures:
            // The index can only be out of range when the set holds no pictures, since it
            // otherwise wraps within one line per picture.
            if (k_ < e.pictures.size()) {
                const engine::bin::Pic& pic = e.pictures[k_];
                // Picture widths count groups of 8 pixels, so a width of 40 is drawn 320 pixels
                // wide.
                engine::pic::blit(screen_, 0, pic, 0, 0, 0, 0, pic.height,
                                  static_cast<std::int32_t>(pic.width) * 8, false, 0);
                status_ = "drawn";
            } else {
                status_ = "empty PIC set";
            }
            break;
        case Kind::Drawings:
            engine::textlog::draw_glyph(screen_, 0, 0, e.drawings, static_cast<std::uint32_t>(k_),
                                        0, 0, style);
            status_ = "drawn";
            break;
        case Kind::Font:
            // Indexes below the drawing count are single glyphs; the one after them is the text
            // sample, which needs the text font.
            if (k_ < e.drawings.size()) {
                engine::textlog::draw_glyph(screen_, 0, 0, e.drawings,
                                            static_cast<std::uint32_t>(k_), 0, 0, style);
                status_ = "drawn";
            } else if (!e.cg_font) {
                status_ =
                    "no CG.DAT width/flag tables (missing or not EXEPACK): per-glyph LY view only";
            } else {
                draw_text_sample(*e.cg_font);
                status_ = "drawn";
            }
            break;
        case Kind::Maps:
            status_ = "maps: no present API yet";
            break;
        case Kind::Error:
            status_ = e.items.front();
            break;
    }
}

void Browser::draw_text_sample(const engine::text::Font& font) {
    engine::ly::DrawStyle style = drawing_style();
    std::int64_t line = 0;
    // Draws one row of consecutive codes. Each call returns the x at which the next character
    // starts, so glyphs may differ in width. Rows are 20 pixels apart, starting at 8.
    auto draw_line = [&](std::uint32_t first, std::uint32_t count) {
        std::int64_t x = 8;
        for (std::uint32_t code = first; code < first + count; ++code)
            x = engine::text::draw_char(screen_, 0, 0, font, code, 20 * line + 8, x, style,
                                        style.colour, false, 15);
        ++line;
    };
    // Codes 0x20 to 0xBF fill five rows of 32 and 0xC0 to 0xFF four rows of 16, so the ninth and
    // last row starts at y 168.
    for (std::uint32_t first = 0x20; first < 0xC0; first += 32) draw_line(first, 32);
    for (std::uint32_t first = 0xC0; first < 0x100; first += 16) draw_line(first, 16);
}

void run(const ViewerInput& input) {
    const main::StartSettings& s = input.settings;
    std::fputs((banner(input.gamefiles, s.faithful) + "\n").c_str(), stdout);
    if (s.faithful && s.square)
        std::fputs("--faithful: --square ignored (square pixels)\n", stdout);
    // Flushed before the window is opened, because a failure there ends the process.
    std::fflush(stdout);

    Browser browser(make_entries(input.listing, input.cg_dat), screen_registers(input.listing));
    std::unique_ptr<window::WindowHost> host = main::open_window(s);
    window::attach_gamefiles(*host, input.gamefiles);
    // Nothing has been drawn yet, so this first frame is the empty screen.
    host->present(browser.frame());

    for (;;) {
        // Set before the wait for a key, so that the title shows the result of the previous one.
        window::set_title(host->app, browser.title_detail());
        const Browser::Step step = browser.key(host->read_key());
        if (step == Browser::Step::Leave) break;
        if (step == Browser::Step::Drew) host->present(browser.frame());
    }
    host.reset();  // look.toml saved unless faithful, the text log off, window and audio gone
}

}  // namespace app::viewer

namespace app::main {

std::optional<engine::text::Font> viewer_cg_font(
    const engine::ly::Drawings& drawings, const std::optional<engine::exepack::Unpacked>& cg_dat) {
    if (!cg_dat) return std::nullopt;
    const std::optional<std::size_t> header = engine::exepack::mz_header_bytes(cg_dat->exe);
    if (!header) return std::nullopt;
    // The table offsets count from the end of the MZ header, while the image still includes it, so
    // the header size is added. A header of 0x200 bytes puts the tables at 0xC9CE and 0xD125.
    return engine::text::make_font(drawings, cg_dat->exe, *header + 0xC7CE, *header + 0xCF25, 2);
}

std::vector<std::string> entry_lines(const engine::ly::Drawings& drawings) {
    std::vector<std::string> out;
    out.reserve(drawings.size());
    // One line for each drawing, empty ones included, so that the line index can serve as the
    // drawing index.
    for (std::size_t n = 0; n < drawings.size(); ++n)
        out.push_back(fmt::format("entry {} ({} recs)", n, drawings[n].size()));
    return out;
}

std::vector<std::string> picture_lines(const std::vector<engine::bin::Pic>& pictures) {
    std::vector<std::string> out;
    out.reserve(pictures.size());
    for (std::size_t n = 0; n < pictures.size(); ++n)
        out.push_back(
            fmt::format("#{} {}x{}", n, std::size_t{pictures[n].width} * 8, pictures[n].height));
    return out;
}

}  // namespace app::main

namespace app::lockstep {

std::string trimmed_name_pair(const engine::world::AreaHeader& header) {
    // The whole name field is converted, padding included; the loop then strips NULs from the end
    // only, so one between letters stays.
    std::string name = engine::utf8::lossy(
        std::string_view(reinterpret_cast<const char*>(header.name.data()), header.name.size()));
    while (!name.empty() && name.back() == '\0') name.pop_back();
    return fmt::format("{}x{} {}", header.blocks_per_row, header.block_rows, name);
}

}  // namespace app::lockstep
