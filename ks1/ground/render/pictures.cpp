/*
 * Reads pictures out of the game's files and records their descriptors and palette bytes in the
 * data segment. Tilesets from X.DAT live in two pages and are found again by name. Level pictures
 * from C.DAT are tracked by two tables, picture to slot and slot to picture, which have to be
 * changed together. Both go through one loading routine that writes nothing unless the picture
 * could be read. The portraits are drawn directly and leave these tables alone.
 */
#include "ks1/ground/render/pictures.h"

#include <algorithm>
#include <optional>

#include "engine/data/container.h"
#include "engine/present/pic.h"
#include "engine/present/prim.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/machine/memory_access.h"

namespace ks1::boot {

namespace {

constexpr std::string_view kContainerSuffix = ".DAT";
constexpr std::uint16_t kTilesetPages = 0x7150;  // far pointers of pages 3 and 4
constexpr std::uint16_t kSlotNameBytes = 13;
constexpr std::size_t kNameLimit = 12;
constexpr std::uint16_t kDescriptorBytes = 24;
constexpr std::uint8_t kNoPicture = 0x14;
constexpr std::uint8_t kLevelPictures = 10;

// Picture n of a file: a ".DAT" name is a container of pictures, any other one picture.
std::optional<engine::bin::Pic> load_picture(const GroundGame& game, std::string_view file,
                                             std::uint32_t n) {
    const std::optional<Bytes> bytes = state::read_game_file(game, file);
    if (!bytes) return std::nullopt;
    // `n` counts only for a container; any other file is a single picture and ignores it. The
    // suffix test is case-sensitive.
    if (!file.ends_with(kContainerSuffix)) {
        auto picture = engine::bin::unpack_pic(*bytes);
        if (!picture) return std::nullopt;
        return std::move(*picture);
    }
    const auto entries = engine::container::entries(*bytes);
    if (!entries) return std::nullopt;
    auto pictures = engine::bin::unpack_all(*entries);
    if (!pictures || n >= pictures->size()) return std::nullopt;
    return std::move((*pictures)[n]);
}

void poke_word(GroundGame& game, std::uint16_t cell, std::uint16_t at, std::uint32_t value) {
    state::poke_ds_word(game, static_cast<std::uint16_t>(cell + at), value);
}

std::uint16_t level_slot(std::uint8_t s) {
    return static_cast<std::uint16_t>(kLevelSlots + kDescriptorBytes * s);
}

std::uint8_t ds_byte(const GroundGame& game, std::uint32_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, static_cast<std::uint16_t>(at), 1));
}

// The text and its zero byte, as one write.
void write_name(GroundGame& game, std::uint16_t at, ByteView name) {
    Bytes bytes(name.begin(), name.end());
    bytes.push_back(0);
    state::write_bytes(game, kDataSegment, at, bytes);
}

// A first letter I, in either case, gives picture 3; otherwise the second character counts from
// '1', so "A2" gives 1. A character below '1' wraps, '0' to 255, and then loads only if the
// container has that many pictures.
std::uint8_t tileset_picture(ByteView name) {
    if (name.empty()) return 0;
    if (name[0] == 'I' || name[0] == 'i') return 3;
    if (name.size() == 1) return 0;
    return static_cast<std::uint8_t>(name[1] - '1');
}

}  // namespace

bool select_tileset(GroundGame& game, std::string_view file, std::uint32_t n, std::uint16_t cell,
                    bool size_copy) {
    const std::optional<engine::bin::Pic> picture = load_picture(game, file, n);
    if (!picture) return false;
    state::write_bytes(game, kDataSegment, kPictureColours, picture->palette);
    const auto write_size = [&](std::uint32_t a, std::uint32_t b) {
        poke_word(game, cell, 0, picture->height);
        poke_word(game, cell, 2, picture->width);
        poke_word(game, cell, 4, a);
        poke_word(game, cell, 6, b);
    };
    // The words at +4 and +6 are written twice: the checkpoint sees 1 and 4, and 4 and 1 are what
    // remains. Merging the two writes would change what a recording sees.
    write_size(1, 4);
    if (file == "X.DAT") state::checkpoint_if_recording(game, "tileset_loaded");
    write_size(4, 1);
    poke_word(game, cell, 0x10, 1);
    poke_word(game, cell, 0x12, 1);
    if (size_copy) {
        poke_word(game, cell, 0x0C, picture->height);
        poke_word(game, cell, 0x0E, picture->width);
    }
    return true;
}

void choose_tileset(GroundGame& game, ByteView name) {
    name = name.first(static_cast<std::size_t>(std::ranges::find(name, 0) - name.begin()));
    // Twelve characters and a zero byte fill a 13-byte slot. A longer name returns before the draw
    // routine is opened, so nothing has to be closed.
    if (name.size() > kNameLimit) return;
    state::enter_draw(game, "select_tileset");
    const auto slot_name = [&](unsigned slot) {
        return state::read_c_string(
            game, {static_cast<std::uint16_t>(kTilesetSlots + kSlotNameBytes * slot), kDataSegment},
            0, 0x10000);
    };
    const Bytes first = slot_name(0), second = slot_name(1);
    const auto same = [&](const Bytes& held) { return std::ranges::equal(held, name); };
    // A page already holding the name wins, then the second page if only the first is filled. With
    // both taken by other names, slot 0 is replaced.
    const unsigned slot = same(first)                        ? 0
                          : same(second)                     ? 1
                          : !first.empty() && second.empty() ? 1
                                                             : 0;
    const auto page_cell = static_cast<std::uint16_t>(kTilesetPages + 4 * slot);
    if (!same(slot ? second : first)) {
        const std::uint8_t picture = tileset_picture(name);
        if (!select_tileset(game, "X.DAT", picture, kTilesetDescriptor, false)) {
            state::capture_frame(game, "select_tileset");
            return;
        }
        const state::FarPtr kept = state::peek_far_ptr(game, render::kDrawCell);
        // The draw cell points at the tileset page for this one picture and is put back after the
        // commit, so later drawing goes where it went before.
        state::poke_far_ptr(game, render::kDrawCell, state::peek_far_ptr(game, page_cell));
        paint::Painter p = paint::begin(game, 2);
        paint::draw_picture(p, "X.DAT", picture, 0, 0, 0, 0, 200, 320, false, 0);
        paint::commit(p);
        // The slot is renamed only once the picture has loaded, so a failed load leaves the old
        // name with the old page.
        write_name(game, static_cast<std::uint16_t>(kTilesetSlots + kSlotNameBytes * slot), name);
        state::poke_far_ptr(game, render::kDrawCell, kept);
    }
    write_name(game, kTilesetName, name);
    state::poke_far_ptr(game, kTilesetPage, state::peek_far_ptr(game, page_cell));
    state::capture_frame(game, "select_tileset");
}

// Brings a level picture into the wanted slot, by moving it from another slot or by reading the
// file. If picture 2 is in slot 3 and wanted in slot 5, which holds picture 7, then 7 is marked
// unloaded, the descriptor is copied from slot 3 to 5, slot 3 is marked empty, and both tables
// pair 2 with 5.
bool load_level_tileset(GroundGame& game, std::uint8_t picture, std::uint8_t slot) {
    if (picture >= kLevelPictures || slot < 2 || slot > 6) return false;
    state::poke_ds_byte(game, kLastLevelPicture, picture + 4u);
    const std::uint8_t held = ds_byte(game, kSlotOfPicture + picture);
    if (held == slot) return true;
    const std::uint8_t former = ds_byte(game, kPictureOfSlot + slot);
    // An empty slot holds 14h, which lies past the ten-byte table, so only real picture numbers
    // are used as an index.
    if (former < kLevelPictures) state::poke_ds_byte(game, kSlotOfPicture + former, 0);
    // 0 in the table means not loaded; it cannot clash with a slot stored here, because slots
    // below 2 are refused above.
    if (held == 0) {
        state::poke_ds_byte(game, kLevelPictureRead, 1);
        if (!select_tileset(game, "C.DAT", picture + 4u, level_slot(slot), true)) return false;
    } else if (held <= 6) {
        const Bytes descriptor =
            state::read_far_bytes(game, {level_slot(held), kDataSegment}, 0, kDescriptorBytes);
        state::write_bytes(game, kDataSegment, level_slot(slot), descriptor);
        state::poke_ds_byte(game, kPictureOfSlot + held, kNoPicture);
        poke_word(game, level_slot(held), 8, 0);
        poke_word(game, level_slot(held), 0x0A, 0);
    } else {
        return false;
    }
    state::poke_ds_byte(game, kSlotOfPicture + picture, slot);
    state::poke_ds_byte(game, kPictureOfSlot + slot, picture);
    return true;
}

}  // namespace ks1::boot

namespace ks1::render {

namespace {

constexpr std::uint8_t kPortraitKey = 14;

}  // namespace

void shop_portrait(GroundGame& game, std::uint16_t n, std::uint16_t b) {
    state::enter_draw(game, "shop_portrait");
    paint::Painter p = paint::begin(game, 0);
    const std::uint32_t background = b >= 8 ? 6u : b;
    paint::draw_picture(p, "Y.DAT", background, 68, 200, 0, 0, 200, 320, false, 0);
    if (n != 0 && (n < 25 || n > 53))
        paint::draw_picture(p, "Z.DAT", n - 1u, 68, 200, 0, 0, 200, 320, true, kPortraitKey);
    paint::commit(p);
    state::capture_frame(game, "shop_portrait");
}

void draw_npc_portrait(GroundGame& game, std::uint16_t n) {
    paint::Painter p = paint::begin(game, 0);
    engine::prim::fill_rect(game.screen, p.draw_mode, p.page, 1, 257, 49, 59, 6, p.pen.mode);
    // Portraits below 25 start 4 rows down and 4 byte columns in, which is 32 pixels. In the same
    // way the window of 7 bytes is 56 pixels wide.
    const bool inset = n < 25;
    state::poke_ds_word(game, paint::kWindowHeight, 50);
    state::poke_ds_word(game, paint::kWindowBytes, 7);
    state::poke_ds_word(game, paint::kWindowSourceRow, inset ? 4 : 0);
    state::poke_ds_word(game, paint::kWindowSourceColumn, inset ? 4 : 0);
    paint::draw_picture(p, "C.DAT", n == 0 ? 0u : n - 1u, 1, 256, inset ? 4 : 0, inset ? 32 : 0, 50,
                        56, false, 0);
    paint::commit(p);
}

}  // namespace ks1::render
