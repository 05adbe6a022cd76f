/*
 * Builds the data-segment state and the far-memory blocks that the ground stage needs before its
 * main loop. The fixed cells and page pointers come first, since the clearing and painting after
 * them use those pointers; then come the layouts, item records, dictionary, tile sets and sounds,
 * and last the arrival at the starport. Layouts, dictionary and sounds take their blocks from one
 * first-fit allocator and leave far pointers in fixed cells, so the order of loading decides where
 * each block lies. A loader that fails stops the start-up at once, with nothing rolled back.
 */
#include "ks1/ground/game_init.h"

#include <string>

#include "engine/data/msg.h"
#include "engine/present/ly.h"
#include "engine/present/prim.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/pictures.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/ds_words.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/police.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::boot {

namespace {

using state::FarPtr;

// These two are linear addresses, while kFixedLimit is a segment number for the same place as
// kFarEnd: 3000h * 16 = 30000h.
constexpr std::uint32_t kFarStart = 0x10000;
constexpr std::uint32_t kFarEnd = 0x30000;
constexpr std::uint16_t kFixedLimit = 0x3000;
constexpr std::uint16_t kPalette = 0x0110;
constexpr std::uint16_t kSoundTable = 0x4B12;
constexpr std::uint16_t kSoundLengths = 0x6F00;
// Starts right behind the length table: 19 slots of 4 bytes are 4Ch, and 6F00h + 4Ch = 6F4Ch.
constexpr std::uint16_t kSoundPointers = 0x6F4C;
constexpr std::uint16_t kSoundsLoaded = 0x4B1A;
constexpr std::uint16_t kSoundFlag = 0x4B18;
constexpr std::uint16_t kSoundSlots = 19;

using walk::ds_words::ds;
using walk::ds_words::u16;

struct Fixed {
    std::uint16_t at;
    std::uint8_t width;
    std::uint16_t value;
};

// The cells the boot fills with fixed values before the page table, in write order.
constexpr Fixed kFixedCells[] = {
    {0x6248, 1, 0x30},   {0x6B72, 1, 2},      {0x7238, 2, 0x762F}, {0x723A, 2, 0x1000},
    {0x503E, 2, 0},      {0x5042, 2, 4},      {0x5040, 2, 1},      {0x717C, 2, 0},
    {0x7164, 2, 0},      {0x7170, 2, 200},    {0x7166, 2, 40},     {0x7194, 2, 0xE2AC},
    {0x719A, 2, 0xE274}, {0x7192, 2, 0xCB5E}, {0x52B3, 2, 0xA000},
};
// ... and after it.
constexpr Fixed kFixedAfterPages[] = {
    {0x71A2, 1, 8}, {0x52F4, 2, 0},    {0x52C4, 1, 0},
    {0x52C5, 1, 8}, {0x52C6, 1, 0x10}, {0x52C7, 1, 0x18},
};

void write_fixed(GroundGame& game, std::span<const Fixed> cells) {
    for (const Fixed& c : cells) state::poke(game, kDataSegment, c.at, c.value, c.width);
}

// The whole of the drawing page in colour 0.
void clear_drawing_page(GroundGame& game) {
    paint::Painter p = paint::begin(game, 2);
    engine::prim::fill_rect(game.screen, p.draw_mode, p.page, 0, 0, 200, 320, 0, p.pen.mode);
    paint::commit(p);
}

void load_palette(GroundGame& game) {
    if (ds(game, walk::kPaletteLock, 2) == 2) return;
    for (std::uint16_t n = 0; n < 16; ++n) {
        const auto v = static_cast<std::uint8_t>(ds(game, u16(kPalette + n), 1));
        engine::fb::set_palette_register(game.screen, n, v);
        state::poke_ds_byte(game, u16(kPalette + n), v);
    }
}

engine::files::IoResult<Bytes> read_limited(const GroundGame& game, std::string_view name,
                                            std::uint64_t budget) {
    if (game.overlay) return engine::files::overlay_read_limited(*game.overlay, name, budget);
    return game.files->read_limited(name, budget);
}

// The file is a 16-bit little-endian count and then that many records of 46 bytes. The text at the
// start of a record is rewritten before it is stored: each lower-case letter goes up by 80h, which
// commands_items::readable_name undoes for display.
bool load_items(GroundGame& game) {
    const std::optional<Bytes> file = state::read_game_file(game, "SKYF.ITM");
    if (!file || file->size() < 2) return false;
    const std::uint32_t n = (*file)[0] | (*file)[1] << 8;
    // 1424 records take 65,504 bytes, while one more would need 65,550 and overrun a 64 KB
    // segment.
    if (n > kMaxItemRecords || file->size() < 2 + 46u * n) return false;
    Bytes records(file->begin() + 2, file->begin() + 2 + 46 * n);
    for (std::uint32_t r = 0; r < n; ++r) {
        for (std::size_t i = 0; i < 46; ++i) {
            std::uint8_t& c = records[46 * r + i];
            if (c == 0) break;
            // The byte is taken as signed, so 61h ('a') looks up 5698h but E1h looks up 5618h,
            // below the table's entry for 0.
            const auto index = u16(0x5637 + static_cast<std::int8_t>(c));
            if (game.memory.ds[index] & 2) c = static_cast<std::uint8_t>(c + 0x80);
        }
    }
    state::alloc_segment(game, kItemSegment, records.size());
    state::write_bytes(game, kItemSegment, 0, records);
    state::poke_ds_word(game, 0x6D6D, 0);
    state::poke_ds_word(game, 0x6D6F, kItemSegment);
    return true;
}

std::uint32_t item_byte(const GroundGame& game, std::uint16_t at) {
    const FarPtr items = state::peek_far_ptr(game, 0x6D6D);
    return state::peek(game, items.segment, u16(items.offset + at), 1);
}

// Keeps the file as one block of text in which the byte after each word becomes a zero, and builds
// a separate table of 4-byte far pointers to the words. The 8,200 table bytes are just enough for
// the 2,050 words allowed; entries past the last word stay zero.
bool load_dictionary(GroundGame& game) {
    const std::optional<Bytes> file = state::read_game_file(game, "SKYF.DAT");
    if (!file || file->size() > 0x10000) return false;
    const auto dict = engine::bin::read_dictionary(*file);
    if (!dict || dict->words.size() > kDictionaryWords) return false;
    const std::optional<std::uint16_t> text =
        alloc_far(game, static_cast<std::uint32_t>(file->size()));
    if (!text) return false;
    const std::optional<std::uint16_t> index = alloc_far(game, kIndexBytes);
    if (!index) return false;
    Bytes block = *file;
    Bytes table(kIndexBytes, 0);
    std::size_t at = 0;
    for (std::size_t i = 0; i < dict->words.size(); ++i) {
        table[4 * i] = static_cast<std::uint8_t>(at);
        table[4 * i + 1] = static_cast<std::uint8_t>(at >> 8);
        table[4 * i + 2] = static_cast<std::uint8_t>(*text);
        table[4 * i + 3] = static_cast<std::uint8_t>(*text >> 8);
        // With words of 3 and 5 letters, the entries get offsets 0 and 4, the zeros go to 3 and 9,
        // and a third word starts at 10. The bound matters for a last word that ends with the file
        // and has no byte after it.
        at += dict->words[i].size();
        if (at < block.size()) block[at] = 0;
        ++at;
    }
    state::write_bytes(game, *text, 0, block);
    state::write_bytes(game, *index, 0, table);
    state::poke_far_ptr(game, 0x6D69, FarPtr{0, *text});
    state::poke_far_ptr(game, 0x6D71, FarPtr{0, *index});
    return true;
}

// Spreads seven texts, stored back to back from 1659h with their lengths at 1651h, into slots of 7
// bytes: a length byte and then the text. With lengths 3 and 5, the second text is read from 165Ch
// and lands at 6D3Ch, its length at 6D3Bh.
void copy_short_texts(GroundGame& game) {
    std::uint16_t source = 0x1659;
    for (std::uint16_t k = 0; k < 7; ++k) {
        const auto len = static_cast<std::uint16_t>(ds(game, u16(0x1651 + k), 1));
        state::poke_ds_byte(game, u16(0x6D34 + 7 * k), len);
        const Bytes bytes(game.memory.ds.begin() + source,
                          game.memory.ds.begin() + std::min<std::size_t>(source + len, 0x10000));
        state::write_bytes(game, kDataSegment, u16(0x6D35 + 7 * k), bytes);
        source = u16(source + len);
    }
}

}  // namespace

// First fit: `cur` moves behind each block in its way, rounded up to the next paragraph, until the
// gap before the next block holds `size` bytes. The walk needs the segments in ascending order. A
// block of 100 bytes at segment 1000h ends at 10064h, so the next candidate is 10070h, segment
// 1007h.
std::optional<std::uint16_t> alloc_far(GroundGame& game, std::uint32_t size) {
    if (size > 0x10000) return std::nullopt;
    std::uint32_t cur = kFarStart;
    for (const auto& [number, bytes] : game.memory.segments) {
        const std::uint32_t start = std::uint32_t{number} * 16;
        if (number >= kFixedLimit || start >= cur + size) break;
        const std::uint32_t end = start + static_cast<std::uint32_t>(bytes.size());
        if (end > cur) cur = (end + 15) & ~15u;
    }
    if (cur + size > kFarEnd) return std::nullopt;
    const auto segment = static_cast<std::uint16_t>(cur / 16);
    state::alloc_segment(game, segment, size);
    return segment;
}

// Sizes the block first, takes it, and only then builds the image, because the pointers inside the
// image carry the block's own segment number. The image is a count byte, a far pointer to the
// table at offset 5, one far pointer per drawing, then the drawings, each 10 bytes per primitive
// and a closing zero. Two drawings of 3 and 1 primitives give 5 + 8 + 31 + 11 = 55 bytes and start
// at 13 and 44.
bool load_layout(GroundGame& game, std::string_view name, std::uint16_t cell) {
    const std::optional<Bytes> file = state::read_game_file(game, name);
    if (!file) return false;
    const auto drawings = engine::ly::parse(*file);
    if (!drawings) return false;
    const std::size_t n = drawings->size();
    std::size_t size = 5 + 4 * n;
    for (const auto& d : *drawings) size += 10 * d.size() + 1;
    const std::optional<std::uint16_t> segment = alloc_far(game, static_cast<std::uint32_t>(size));
    if (!segment) return false;
    Bytes image(5 + 4 * n, 0);
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        image[at] = static_cast<std::uint8_t>(v);
        image[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    image[0] = static_cast<std::uint8_t>(n);
    put16(1, 5);
    put16(3, *segment);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& drawing = (*drawings)[i];
        if (image.size() + 10 * drawing.size() > 0xFFFF) return false;
        put16(5 + 4 * i, static_cast<std::uint16_t>(image.size()));
        put16(7 + 4 * i, *segment);
        for (const engine::ly::Primitive& prim : drawing) {
            image.push_back(prim.op);
            image.push_back(prim.arg);
            for (const std::int16_t v : {prim.row1, prim.x1, prim.row2, prim.x2}) {
                image.push_back(static_cast<std::uint8_t>(v));
                image.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
            }
        }
        image.push_back(0);
    }
    state::write_bytes(game, *segment, 0, image);
    state::poke_ds_word(game, cell, 0);
    state::poke_ds_word(game, u16(cell + 2), *segment);
    return true;
}

// Walks 6-byte table entries, each a far pointer to a file name and a word whose zero ends the
// table. A file that is over the budget or shorter than its 128-byte header empties its slot; one
// that cannot be read for another reason leaves the slot as it was; and only a lack of far memory
// makes the whole load fail.
bool load_digitized_sounds(GroundGame& game) {
    if (ds(game, kSoundsLoaded, 1) == 0) {
        if (ds(game, kSoundFlag, 2) == 0xFFFF)
            state::poke_ds_word(game, kSoundFlag, ds(game, 0x55AD, 2) + 2);
        state::poke_ds_byte(game, kSoundsLoaded, 1);
    }
    const FarPtr table = state::peek_far_ptr(game, kSoundTable);
    std::uint16_t i = 0;
    for (; i < kSoundSlots; ++i) {
        const auto entry = u16(table.offset + 6 * i);
        if (state::peek(game, table.segment, u16(entry + 4), 2) == 0) break;
        const FarPtr name_ptr{u16(state::peek(game, table.segment, entry, 2)),
                              u16(state::peek(game, table.segment, u16(entry + 2), 2))};
        const std::string name = state::peek_c_string(game, name_ptr.segment, name_ptr.offset);
        const auto length_cell = u16(kSoundLengths + 4 * i);
        const auto pointer_cell = u16(kSoundPointers + 4 * i);
        const auto file = read_limited(game, name, kSoundBudget);
        const bool over_budget =
            !file && file.error().kind == engine::files::IoErrorKind::InvalidData;
        if (over_budget || (file && file->size() < 128)) {
            state::poke_ds_dword(game, length_cell, 0);
            state::poke_ds_word(game, pointer_cell, 0);
            state::poke_ds_word(game, u16(pointer_cell + 2), 0);
            continue;
        }
        if (!file) continue;
        const auto samples = static_cast<std::uint32_t>(file->size() - 128);
        const std::optional<std::uint16_t> segment = alloc_far(game, samples);
        if (!segment) return false;
        state::write_bytes(game, *segment, 0, ByteView(*file).subspan(128));
        state::poke_ds_word(game, pointer_cell, 0);
        state::poke_ds_word(game, u16(pointer_cell + 2), *segment);
        state::poke_ds_dword(game, length_cell, samples);
    }
    state::poke_ds_word(game, 0x4A98, i);
    return true;
}

bool game_init(GroundGame& game) {
    if (game.trace_host_calls) state::trace_host_call(game, "game_init", {}, game.clock->now());
    // Both files are only probed here: a missing one clears the flag and does not stop the
    // start-up.
    const bool files_present =
        state::read_game_file(game, "T.DAT") && state::read_game_file(game, "W.DAT");
    state::poke_ds_byte(game, 0x6D2A, files_present ? 1 : 0);
    write_fixed(game, kFixedCells);
    // Pages lie 200h paragraphs apart, which is 8,192 bytes each: page 0 at A000h, page 1 at
    // A200h, up to page 7 at AE00h.
    for (std::uint16_t k = 0; k < 8; ++k)
        state::poke_far_ptr(game, render::page_cell(k), FarPtr{0, u16(0xA000 + 0x200 * k)});
    state::poke_far_ptr(game, render::kPage1Cell, FarPtr{0, 0xA200});
    state::poke_far_ptr(game, render::kPage0Cell, FarPtr{0, 0xA000});
    write_fixed(game, kFixedAfterPages);

    state::poke_far_ptr(game, render::kDrawCell, state::peek_far_ptr(game, render::page_cell(1)));
    clear_drawing_page(game);
    state::poke_far_ptr(game, render::kDrawCell, state::peek_far_ptr(game, render::page_cell(0)));
    clear_drawing_page(game);

    state::poke_ds_byte(game, dseg::kNpcCount, 4);
    state::party_poke_byte(game, 0x81, 0);
    state::poke_ds_word(game, 0x6B73, 0xFFFF);
    state::poke_ds_word(game, 0x6413, 0xFFFF);
    state::poke_ds_byte(game, 0x6B63, 0);
    state::poke_ds_byte(game, walk::kGateChecked, 0);
    state::poke_ds_byte(game, walk::kOffences, 0);
    load_palette(game);

    if (!load_layout(game, "FONT.LY", 0x7131)) return false;
    state::poke_ds_byte(game, 0x713D, 0x5E);
    // A landed game keeps the item records it already has; the item_byte calls below read through
    // their pointer, so it must be set by here.
    if (!game.landed && !load_items(game)) return false;
    // 1223h is 46 * 100 + 43, byte 43 of item record 100; the test of 11F5h below reads the same
    // byte of record 99. Unless the game has landed, this setting is replaced by 1 a few lines on.
    state::poke_ds_byte(game, dseg::kSoundSetting, item_byte(game, 0x1223));
    if (!load_dictionary(game)) return false;
    copy_short_texts(game);
    if (item_byte(game, 0x11F5) != 0) state::poke_ds_byte(game, 0x6C29, 1);
    if (!game.landed) {
        state::poke_ds_byte(game, dseg::kSoundSetting, 1);
        if (game.keep_party_bytes == 0) {
            state::party_poke_byte(game, 6, 0);
            state::party_poke_byte(game, 7, 0);
        }
    }

    state::poke_ds_byte(game, 0x504C, 1);
    render::front_buffer(game);
    clear_drawing_page(game);
    render::back_buffer(game);
    load_palette(game);

    state::poke_ds_word(game, 0x7000, game.mouse ? 0xFFFF : 0);
    state::poke_ds_word(game, 0x7002, game.mouse ? 2 : 0x4D12);
    state::poke_ds_byte(game, 0x7011, 0);
    state::poke_ds_word(game, walk::kViewRestored, 1);
    const FarPtr party = state::peek_far_ptr(game, kPartyPointer);
    // 602h is 256 * 6 + 2, where the record of a member 5 would start, just behind members 0 to 4.
    state::poke_far_ptr(game, 0x6B6E, FarPtr{u16(party.offset + 0x602), party.segment});
    state::poke_ds_byte(game, 0x5E1F, 0xFF);
    state::poke_ds_byte(game, 0x5E20, 0xFF);
    state::poke_far_ptr(game, 0x6B5B, state::peek_far_ptr(game, render::page_cell(2)));
    state::poke_far_ptr(game, 0x6B5F, state::peek_far_ptr(game, 0x7150));
    state::poke_ds_word(game, dseg::kAreaTop, 54);
    state::poke_ds_word(game, dseg::kAreaLeft, 0);
    state::poke_ds_word(game, dseg::kAreaHeight, 112);
    state::poke_ds_word(game, dseg::kAreaWidth, 24);

    if (!load_layout(game, "LED.LY", 0x6261) || !load_layout(game, "GROUND.LY", 0x641C) ||
        !load_layout(game, "TOP.LY", 0x63F7))
        return false;
    constexpr std::pair<std::uint16_t, std::uint16_t> kObjPictures[] = {
        {0, 0x6268}, {1, 0x6280}, {2, 0x6230}, {3, 0x6B77}, {4, 0x6249}};
    for (const auto& [n, cell] : kObjPictures)
        if (!select_tileset(game, "OBJ.DAT", n, cell, n == 3)) return false;

    // Paints onto page 2, the page that the pointer at 6B5Bh was given above, and then goes back
    // to the back buffer before the main screen is drawn.
    state::poke_far_ptr(game, render::kDrawCell, state::peek_far_ptr(game, render::page_cell(2)));
    {
        paint::Painter p = paint::begin(game, 2);
        paint::draw_picture(p, "OBJ.DAT", 4, 0, 0, 0, 0, 200, 320, false, 0);
        paint::commit(p);
    }
    render::back_buffer(game);
    main_screen(game, false);
    state::poke_far_ptr(game, render::kDrawCell,
                        state::peek_far_ptr(game, render::hidden_cell(game)));
    set_palette_entry(game);

    // The four bytes come back only when byte 85h is non-zero; the middle two swap places, 85h
    // going to 6FE8h and 86h to 6FE7h.
    if (state::party_peek_byte(game, 0x85) != 0) {
        state::poke_ds_byte(game, 0x6FE6, state::party_peek_byte(game, 0x84));
        state::poke_ds_byte(game, 0x6FE8, state::party_peek_byte(game, 0x85));
        state::poke_ds_byte(game, 0x6FE7, state::party_peek_byte(game, 0x86));
        state::poke_ds_byte(game, 0x6FE9, state::party_peek_byte(game, 0x87));
    }
    if (!select_tileset(game, "C.DAT", 0, 0x6298, true) ||
        !select_tileset(game, "C.DAT", 4, 0x62C8, true))
        return false;
    state::poke_ds_byte(game, 0x4D8A, 4);
    state::poke_ds_byte(game, 0x4CE0, 0);
    state::poke_ds_byte(game, 0x4CE5, 1);
    state::poke_ds_byte(game, 0x6FC6, 2);
    state::poke_ds_byte(game, 0x4DD7, 'A');
    state::poke_ds_byte(game, 0x4DE4, 'C');
    if (state::party_peek_byte(game, 0xC1) & 0x80) intro(game);

    // On drive A no sounds are loaded and the sounds-on byte is not set here. For drive C the
    // FFFFh must be stored before load_digitized_sounds runs, since that is where it is replaced.
    if (game.drive != 'A') {
        if (game.drive == 'C') state::poke_ds_word(game, kSoundFlag, 0xFFFF);
        render::show_message(game, engine::bytes_of("Please wait, loading digitized sounds ..."));
        state::poke_ds_byte(game, dseg::kSoundsOn, 1);
        if (!load_digitized_sounds(game)) return false;
    }
    walk::WalkCall call = walk::top_level(game);
    if (!walk::arrive_at_starport(call)) return false;
    set_palette_register(game, 15, 6);
    // Indexes a table of 4-byte values at 00EAh with the sound setting: setting 1 reads from
    // 00EEh.
    state::poke_ds_dword(game, 0x4606,
                         ds(game, u16(0x00EA + 4 * ds(game, dseg::kSoundSetting, 1)), 4));
    return true;
}

}  // namespace ks1::boot
