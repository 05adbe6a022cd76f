#pragma once

// The file viewer (--viewer): the pictures, drawings and glyph font of the game folder drawn one
// at a time on the planar screen, with the file, the item and the result in the window title.
// Nothing is written and no game state exists.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/start/gamefiles_listing.h"
#include "app/start/startup.h"
#include "engine/data/exepack.h"
#include "engine/data/pal.h"
#include "engine/data/world.h"
#include "engine/present/fb.h"
#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "engine/present/text.h"

namespace app::viewer {

enum class Kind : std::uint8_t { Pictures, Drawings, Font, Maps, Error };

// One listed file that can be shown, with one item line per thing in it.
struct Entry {
    std::string name;
    Kind kind = Kind::Error;
    std::vector<std::string> items;
    std::vector<engine::bin::Pic> pictures;     // Pictures
    engine::ly::Drawings drawings;              // Drawings and Font
    std::optional<engine::text::Font> cg_font;  // Font: the chargen text font, when it can be made
    std::vector<engine::world::Entry> maps;     // Maps
};

// The kind a listed name gives, or none for files the viewer does not show.
std::optional<Kind> kind_of(std::string_view name);

// The entry of one listed file from its bytes, or none when the name is not a viewable kind.
// A file that does not decode gives an Error entry with its "decode error: " line.
std::optional<Entry> make_entry(const std::string& name, engine::ByteView bytes,
                                const std::optional<engine::exepack::Unpacked>& cg_dat);

// Every viewable file of the listing in listing order; unreadable files are left out.
std::vector<Entry> make_entries(const main::GameFileListing& listing,
                                const std::optional<engine::exepack::Unpacked>& cg_dat);

// The 16 palette registers: from the first MAP.PAL of the listing when it reads and parses,
// else the EGA defaults.
engine::pal::Registers screen_registers(const main::GameFileListing& listing);

// The line written to standard output at the start.
std::string banner(const std::filesystem::path& gamefiles, bool faithful);

// A character code in the quoted form of the font item lines: 'A', '\'', '\n', '\u{1b}'.
std::string quoted_char(std::uint8_t code);

// The browse state over the entries: the file and item shown, the status text and the screen.
class Browser {
public:
    Browser(std::vector<Entry> entries, const engine::pal::Registers& registers);

    // The window title's detail: name, " [f/C] ", the item line, " - ", the status.
    std::string title_detail() const;

    // Handles one key word. Enter on a file draws its item; Escape leaves.
    enum class Step : std::uint8_t { Stay, Drew, Leave };
    Step key(std::uint16_t word);

    // Page 0 of the screen in the DAC colours.
    engine::fb::Frame frame() const;

    const engine::fb::Framebuffer& screen() const { return screen_; }
    const std::string& status() const { return status_; }
    std::size_t file() const { return f_; }
    std::size_t item() const { return k_; }

private:
    void draw();
    void draw_text_sample(const engine::text::Font& font);

    std::vector<Entry> entries_;
    engine::fb::Framebuffer screen_;
    engine::pal::Dac dac_;
    std::size_t f_ = 0;
    std::size_t k_ = 0;
    std::string status_ = "Enter draws";
};

struct ViewerInput {
    std::filesystem::path gamefiles;
    main::GameFileListing listing;
    std::optional<engine::exepack::Unpacked> cg_dat;
    main::StartSettings settings;
};

// Opens the window and browses until Escape; a window that cannot be made ends the process
// with code 1.
void run(const ViewerInput& input);

}  // namespace app::viewer

namespace app::main {

// The chargen text font: FONT.LY's drawings with the width and flag tables of the CG.DAT
// image; none without an image of at least 10 bytes or with a table outside it.
std::optional<engine::text::Font> viewer_cg_font(
    const engine::ly::Drawings& drawings, const std::optional<engine::exepack::Unpacked>& cg_dat);

// "entry n (m recs)" a drawing.
std::vector<std::string> entry_lines(const engine::ly::Drawings& drawings);

// "#n WxH" a picture, the width in pixels.
std::vector<std::string> picture_lines(const std::vector<engine::bin::Pic>& pictures);

}  // namespace app::main

namespace app::lockstep {

// A map's label: blocks per row, "x", block rows, a blank and the name without trailing NULs
// (invalid UTF-8 replaced).
std::string trimmed_name_pair(const engine::world::AreaHeader& header);

}  // namespace app::lockstep
