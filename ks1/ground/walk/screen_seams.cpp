/*
 * Points drawing at one of two video pages, copies short texts into game memory, and checks that
 * picture files can be read. The two buffer calls share one helper, which reads the display bit on
 * each call, so a choice of page made before that bit changes is not carried over. The remaining
 * routines return at once, with an empty result where one is due.
 */
#include "ks1/ground/walk/screen_seams.h"

#include "engine/data/container.h"
#include "engine/present/pic.h"
#include "ks1/ground/render/render.h"

namespace ks1::render {

namespace {

constexpr std::uint16_t kDisplayBit = 0x52F4;
constexpr std::uint16_t kVideoSegmentCell = 0x52B3;
constexpr std::uint16_t kDrawPointer = 0x503A;
constexpr std::uint16_t kPage0Cell = 0x716C;
constexpr std::uint16_t kPage1Cell = 0x7168;

// Page 1 is chosen when both flags agree. With page 1 on show, the front buffer is page 1 and the
// back buffer page 0; with page 0 on show it is the reverse. Segment cell and draw pointer change
// together, so both name the same page.
void draw_on(GroundGame& game, bool shown) {
    const bool page1_shown = (state::peek_ds(game, kDisplayBit, 2) & 1) != 0;
    const bool page1 = shown == page1_shown;
    state::poke_ds_word(game, kVideoSegmentCell, page1 ? 0xA200 : 0xA000);
    state::poke_far_ptr(game, kDrawPointer,
                        state::peek_far_ptr(game, page1 ? kPage1Cell : kPage0Cell));
}

}  // namespace

void front_buffer(GroundGame& game) {
    draw_on(game, true);
}
void back_buffer(GroundGame& game) {
    draw_on(game, false);
}
void show_host_text(GroundGame& game, std::string_view text) {
    show_message(game, text);
}
void draw_menu(GroundGame&, state::FarPtr) {}
void location_box(paint::Painter&, state::FarPtr) {}

}  // namespace ks1::render

namespace ks1::boot {

bool select_tileset(GroundGame& game, std::string_view name, std::uint16_t n, std::uint16_t, bool) {
    const std::optional<Bytes> file = state::read_game_file(game, name);
    if (!file) return false;
    // The picture number n counts only for a .DAT container; a file of another name is unpacked
    // whole as one picture.
    if (!name.ends_with(".DAT")) return engine::bin::unpack_pic(*file).has_value();
    const auto entries = engine::container::entries(*file);
    return entries && n < entries->size() && engine::bin::unpack_pic((*entries)[n]).has_value();
}

void choose_tileset(GroundGame& game, std::string_view name) {
    // Twelve characters are an 8.3 name such as "ABCDEFGH.DAT"; with the ending zero at most 13
    // bytes are written. A longer name leaves the cell as it was.
    if (name.size() > 12) return;
    Bytes bytes(name.begin(), name.end());
    bytes.push_back(0);
    state::write_bytes(game, kDataSegment, 0x6FB3, bytes);
}

}  // namespace ks1::boot

namespace ks1::dialogue {

std::optional<std::string> say_message(GroundGame&, std::uint16_t) {
    return std::nullopt;
}

}  // namespace ks1::dialogue

namespace ks1::starport {

void enter_starport(GroundGame&) {}
void enter_building(GroundGame&) {}
void resume_starport(GroundGame&) {}

}  // namespace ks1::starport
