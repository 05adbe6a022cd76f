/*
 * Turns a plan of game content into the bytes of a complete game folder, and can write them to
 * disk. default_game_folder fills a plan with synthetic content; game_folder_files then passes it
 * through the add_ functions, which encode one group of files each into a shared map from file
 * name to bytes. That map is compared with the expected file list, so a plan with a gap or a stray
 * file throws before a file is written. The sound names come from the same list, which keeps the
 * ground segment's sound table and the sound files in step.
 */
#include "tests/kit/game_folder.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/io/files.h"
#include "ks1/gamefiles.h"
#include "tests/kit/cg_dat.h"
#include "tests/kit/exe.h"
#include "tests/kit/ground.h"
#include "tests/kit/records.h"
#include "tests/kit/space.h"
#include "tests/kit/world.h"
#include "tests/kit/world_file.h"

namespace kit {

namespace {

// Title data offsets in STARTUP.EXE's load image.
constexpr std::size_t kTitlePalette = 0x8284;
// The three logo tables lie 8 bytes apart, which is just the room for the eight entries
// default_title gives them.
constexpr std::size_t kLogoWidths = 0x8498;
constexpr std::size_t kLogoColumns = 0x84A0;
constexpr std::size_t kLogoPositions = 0x84A8;
constexpr std::size_t kSpinWord = 0x8A83;
constexpr std::size_t kTitleText = 0x8A8C;
constexpr std::size_t kTitleAdvance = 0x8DFA;
constexpr std::size_t kTitleFlags = 0x90BB;

// The .VMF names of the set, in its table order; the ground data segment's sound table lists
// them in this order.
std::vector<std::string> sound_names() {
    std::vector<std::string> out;
    for (const auto& entry : ks1::gamefiles::expected_files())
        if (entry.name.ends_with(".VMF")) out.emplace_back(entry.name);
    return out;
}

void put_at(Bytes& image, std::size_t at, ByteView bytes) {
    // Grows the image with zeros when the bytes end past it and never shrinks it, so callers need
    // not size it exactly.
    if (at + bytes.size() > image.size()) image.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

void put_text_at(Bytes& image, std::size_t at, std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    put_at(image, at, bytes);
}

// A packed program whose load image holds `data` at `at`, zeros below it.
Bytes program(std::size_t at, ByteView data) {
    // Byte k of the data ends up at `at` + k in the load image. add_programs passes 0 for the
    // title, whose offsets already count from the start of the image.
    MzExe exe;
    exe.image.assign(at, 0);
    exe.image.insert(exe.image.end(), data.begin(), data.end());
    return pack(exe);
}

Bytes title_image(const TitlePlan& t) {
    // Nine bytes lie between the spin word and the title text. One is needed for the closing zero,
    // so the word may have at most 8 characters; a longer one would be cut into by the title text
    // written after it.
    if (t.spin_word.size() > kTitleText - kSpinWord - 1)
        throw std::invalid_argument("kit: the spin word runs into the title text");
    Bytes image(kTitleFlags + 256, 0);
    put_at(image, kTitlePalette, t.palette);
    put_at(image, kLogoWidths, t.logo_widths);
    put_at(image, kLogoColumns, t.logo_columns);
    put_at(image, kLogoPositions, t.logo_positions);
    put_text_at(image, kSpinWord, t.spin_word);
    put_text_at(image, kTitleText, t.title_text);
    put_at(image, kTitleAdvance, t.font_advance);
    put_at(image, kTitleFlags, t.font_flags);
    return image;
}

TitlePlan default_title() {
    TitlePlan t;
    // Entries 0 to 7 hold their own number and 8 to 15 hold 16 to 23. ground_data_segment stores
    // the same sixteen values at 0x0110.
    for (std::size_t i = 0; i < 16; ++i)
        t.palette[i] = static_cast<std::uint8_t>(i < 8 ? i : i + 8);
    for (std::size_t f = 0; f < 8; ++f) {
        t.logo_widths[f] = static_cast<std::uint8_t>(2 + f);
        t.logo_columns[f] = static_cast<std::uint8_t>(4 * f);
        t.logo_positions[f] = static_cast<std::uint8_t>(f);
    }
    t.spin_word = "SPIN";
    t.title_text = "SYNTHETIC GAME FOLDER";
    t.font_advance.fill(8);
    return t;
}

// Drawings that outline and cross a box of their own size and colour.
engine::ly::Drawings layout(std::size_t count, std::uint8_t seed) {
    engine::ly::Drawings out;
    for (std::size_t i = 0; i < count; ++i) {
        // Sizes grow with the index, so drawings in one file differ: drawing 0 is 8 by 16, drawing
        // 2 is 16 by 32.
        const auto h = static_cast<std::int16_t>(8 + 4 * i),
                   w = static_cast<std::int16_t>(16 + 8 * i);
        // The colour stays in 1 to 15, so no box is drawn in colour 0. With seed 9, drawing 0 gets
        // colour 10.
        const auto colour = static_cast<std::uint8_t>(1 + (seed + i) % 15);
        out.push_back(
            {{0, 0, h, w, 1, colour},
             {1, 1, static_cast<std::int16_t>(h - 1), static_cast<std::int16_t>(w - 1), 3, colour},
             {0, 0, 0, 0, 0, 0}});
    }
    return out;
}

engine::ly::Drawings font_drawings(const FontPlan& font) {
    // The kit makes a font as file bytes, but the plan holds drawings, so the bytes are parsed
    // back here and add_drawings encodes them again later.
    const FontFiles files = build_font(font);
    auto drawings = engine::ly::parse(files.ly);
    if (!drawings) throw std::logic_error("kit: the font does not parse");
    return *drawings;
}

Bytes item_record(std::size_t i) {
    Bytes r(46, 0);
    const std::string name = fmt::format("ITEM {}", i);
    // No terminator is copied; the zero-filled record supplies it. The name must end before byte
    // 29, where the next value starts; "ITEM 109", the longest in the default plan, takes 8 bytes.
    std::copy(name.begin(), name.end(), r.begin());
    poke_u16(r, 29, static_cast<std::uint16_t>(10 * (i + 1)));  // a price-like value
    r[31] = static_cast<std::uint8_t>(i % 7);
    return r;
}

// 8-bit samples of a triangle wave, one period every `period` samples.
Bytes wave(std::size_t count, std::size_t period) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Rises for half a period and then falls: period 8 gives 64, 96, 128, 160, 192, 160, 128,
        // 96. An odd period peaks higher, at 224 for 9. The period must be at least 2, or the
        // division below is by zero.
        const std::size_t p = i % period;
        const std::size_t up = p < period / 2 ? p : period - p;
        out[i] = static_cast<std::uint8_t>(64 + 128 * up / (period / 2));
    }
    return out;
}

}  // namespace

PicFile banded_pic(std::uint16_t height, std::uint16_t width, std::uint8_t seed) {
    // One byte per pixel until packing. The width counts units of 8 pixels, so a 200 by 40 picture
    // is 320 pixels wide.
    Bytes pixels(std::size_t{height} * width * 8);
    const std::size_t row_pixels = std::size_t{width} * 8;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::size_t row = i / row_pixels, x = i % row_pixels;
        // Blocks of 8 rows by 64 pixels, the colour going up by one per block down or to the
        // right: with seed 3, row 17 and x 130 give 3 + 2 + 2 = 7. The remainder keeps the value
        // within a nibble for pack_nibbles. Seeds 16 apart give the same picture.
        pixels[i] = static_cast<std::uint8_t>((seed + row / 8 + x / 64) % 16);
    }
    PicFile pic;
    pic.height = height;
    pic.width = width;
    for (std::size_t i = 0; i < 16; ++i)
        pic.palette[i] = static_cast<std::uint8_t>((seed + i) % 16);
    pic.data = pack_nibbles(pixels);
    return pic;
}

Bytes ground_data_segment() {
    DsImage ds;
    for (std::uint16_t i = 0; i < 16; ++i)
        ds.byte(static_cast<std::uint16_t>(0x0110 + i),
                static_cast<std::uint8_t>(i < 8 ? i : i + 8));
    // Seven short texts: their lengths at 0x1651, the texts back to back from 0x1659.
    std::uint16_t at = 0x1659;
    // The texts have no terminators, so a start is found only by adding up the lengths before it:
    // "TEXT2" begins at 0x1659 + 5 + 5 = 0x1663.
    for (std::uint16_t k = 0; k < 7; ++k) {
        const std::string text = fmt::format("TEXT{}", k);
        ds.byte(static_cast<std::uint16_t>(0x1651 + k), static_cast<std::uint8_t>(text.size()));
        ds.bytes(at, Bytes(text.begin(), text.end()));
        at = static_cast<std::uint16_t>(at + text.size());
    }
    // The sound table: 6-byte entries (far pointer to the file name, a non-zero word), ended by
    // an entry whose word is 0; the names lie in the data segment.
    constexpr std::uint16_t kTable = 0x7400, kNames = 0x7500;
    ds.far_ptr(0x4B12, kTable, 0x3062);
    std::uint16_t name_at = kNames;
    const auto sounds = sound_names();
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        // The closing entry is not written; the untouched zeros after the last one serve as it.
        // The names start 256 bytes after the table, so at most 41 sounds fit with that closing
        // entry.
        const auto entry = static_cast<std::uint16_t>(kTable + 6 * i);
        ds.far_ptr(entry, name_at, 0x3062).word(static_cast<std::uint16_t>(entry + 4), 1);
        Bytes name(sounds[i].begin(), sounds[i].end());
        name.push_back(0);
        ds.bytes(name_at, name);
        name_at = static_cast<std::uint16_t>(name_at + name.size());
    }
    ds.dword(0x5C20, 0x12345678);
    // Character classes: bit 1 marks lower case.
    for (int c = 'a'; c <= 'z'; ++c) ds.byte(static_cast<std::uint16_t>(0x5637 + c), 0x02);
    return ds.image();
}

GameFolderPlan default_game_folder() {
    GameFolderPlan plan;
    plan.title = default_title();
    // The chargen builder's whole segment: the default palette registers, and the main menu's
    // heading and items, so that the character generation shows its menu.
    CgDat cg;
    cg.word(kCgHeading, cg.add_text("CHARACTER GENERATION"));
    cg.pointer_table(kCgMainItems, {"CHARACTERS", "SAVED GAMES", "DEFAULT PARTY", "QUIT"});
    plan.cg_data_segment = cg.segment();
    plan.ground_data_segment = ground_data_segment();
    plan.space_data_segment = default_space_image().dgroup();

    const std::vector<std::string> full_screens = {"A0.PIC",      "A1.PIC",    "A2.PIC",
                                                   "SPCPICS.PIC", "STARS.PIC", "START.PIC",
                                                   "TIT.PIC",     "TOP.PIC",   "VES.PIC"};
    std::uint8_t seed = 0;
    for (const auto& name : full_screens) plan.pictures[name] = banded_pic(200, 40, seed++);

    // Container sizes follow what the stages cut from them: X.DAT tile sheets, Y.DAT shop
    // backgrounds, Z.DAT portraits 1..24, C.DAT party sprites (0, 1) and level pictures (4..13),
    // OBJ.DAT object sheets (0, 1), panel (2), overlay (3) and tile sheet (4), SPOBJ.DAT item
    // sheets.
    const auto set = [&](const std::string& name, std::size_t count, std::uint16_t h,
                         std::uint16_t w) {
        // Appends to the set instead of replacing it, which is why OBJ.DAT can be filled by two
        // calls with different sizes. Their order fixes the indexes: sheets 0 and 1 first, then 2
        // to 4.
        auto& pics = plan.picture_sets[name];
        for (std::size_t i = 0; i < count; ++i) pics.push_back(banded_pic(h, w, seed++));
    };
    set("X.DAT", 4, 200, 40);
    set("Y.DAT", 7, 100, 15);
    set("Z.DAT", 24, 50, 7);
    set("C.DAT", 14, 64, 12);
    set("OBJ.DAT", 2, 105, 36);
    set("OBJ.DAT", 3, 200, 40);
    set("SPOBJ.DAT", 2, 105, 36);

    const FontPlan font;
    for (const char* name : {"FONT.LY", "CG.LY", "CH.LY", "TITLE.LY"})
        plan.drawings[name] = font_drawings(font);
    // The title's drawings 0..2 are the star sizes, 3 and 4 the two pieces of the title page.
    auto title = layout(5, 9);
    // Overwrites the first five drawings of the font put there by the loop above and leaves the
    // rest as glyphs. The copy does not grow the list, so it has to come after that loop.
    std::copy(title.begin(), title.end(), plan.drawings["TITLE.LY"].begin());
    std::uint8_t layout_seed = 0;
    for (const char* name :
         {"GROUND.LY", "GUNS.LY", "LED.LY", "SPTOP.LY", "STATIONS.LY", "STPT.LY", "TOP.LY"})
        plan.drawings[name] = layout(8, layout_seed++);

    plan.palette_values = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

    OutdoorPlan world;
    world.level = sample_level();
    world.areas.push_back(area_bytes(area_header(1, 2, "A0"), map_words(area_header(1, 2, "A0"))));
    world.objects = {sample_object(1), sample_object(2)};
    world.extras = {{1, 0x10002}};
    plan.world_entries[0] = outdoor_entry(world);

    // Messages name words by their index from 0: {0, 1, 2, 3, 5} reads "THE PARTY LANDS AT
    // STARPORT". "THE" is listed twice, at 0 and 4, and the messages use only 0. The last message
    // is empty.
    plan.words = {"THE", "PARTY", "LANDS", "AT", "THE", "STARPORT", "DOOR", "OPENS"};
    // Words, a character token (0x10000 - 'A'), and the placeholder 0xFFFF.
    plan.messages = {{0, 1, 2, 3, 5}, {6, 7}, {0xFFBF, 0xFFFF}, {}};

    for (std::size_t i = 0; i < 110; ++i) plan.items.push_back(item_record(i));
    plan.roster = {char_record("ALDA", 1), char_record("BREN", 40), char_record("CORIN", 80)};

    PartyBlockBuilder party;
    for (unsigned m = 0; m < 3; ++m) {
        const Bytes member =
            char_record(fmt::format("MEMBER{}", m), static_cast<std::uint8_t>(m * 30 + 1));
        // Copies a whole character record into the member's place at the same offsets, so the
        // party members have the form of the roster entries above.
        for (std::size_t f = 0; f < member.size(); ++f) party.member_byte(m, f, member[f]);
    }
    plan.party_block = party.block();

    for (std::size_t n = 0; n < plan.systems.size(); ++n) {
        auto& system = plan.systems[n];
        // The value tells the systems apart: system 2 gets 0x207. The objects repeat the system
        // number in their first byte for the same use.
        system.value = static_cast<std::uint16_t>(0x100 * n + 7);
        for (std::uint8_t k = 0; k < 3; ++k)
            system.objects.push_back(
                {static_cast<std::uint8_t>(n), k, static_cast<std::uint8_t>(10 * k), 1, 2, 3});
    }

    std::size_t period = 8;
    // The period grows by one per sound, starting at 8, so no two sounds have the same samples.
    for (const auto& name : sound_names()) plan.sounds[name] = wave(400, period++);
    return plan;
}

void add_programs(const GameFolderPlan& plan, GameFolderFiles& out) {
    out["STARTUP.EXE"] = program(0, title_image(plan.title));
    out["CG.DAT"] = program(kCgDataSegment, plan.cg_data_segment);
    // t_dat does its own packing, so the ground segment is passed as it is, not through program()
    // like the other three.
    out["T.DAT"] = t_dat(plan.ground_data_segment);
    out["S.DAT"] = program(kSpaceDataSegment, plan.space_data_segment);
}

void add_pictures(const GameFolderPlan& plan, GameFolderFiles& out) {
    for (const auto& [name, pic] : plan.pictures) out[name] = build_pic(pic);
    for (const auto& [name, pics] : plan.picture_sets) {
        std::vector<Bytes> entries;
        // The position in the plan's list becomes the entry's position in the container, so
        // reordering a set changes what an index refers to.
        for (const auto& pic : pics) entries.push_back(build_pic(pic));
        out[name] = build_container(entries);
    }
}

void add_drawings(const GameFolderPlan& plan, GameFolderFiles& out) {
    for (const auto& [name, drawings] : plan.drawings) out[name] = build_ly(drawings);
}

void add_palette(const GameFolderPlan& plan, GameFolderFiles& out) {
    std::string text;
    // The file is text, one decimal number per line with CR LF ends: 20 is written as the
    // characters "20", not as a byte.
    for (std::uint8_t v : plan.palette_values) text += fmt::format("{}\r\n", v);
    out["MAP.PAL"] = Bytes(text.begin(), text.end());
}

void add_world(const GameFolderPlan& plan, GameFolderFiles& out) {
    out["W.DAT"] = world_file(plan.world_entries, plan.world_count);
}

void add_messages(const GameFolderPlan& plan, GameFolderFiles& out) {
    out["SKYF.DAT"] = dictionary_file(plan.words);
    out["SKYF.MSG"] = message_file(plan.messages);
}

void add_records(const GameFolderPlan& plan, GameFolderFiles& out) {
    out["SKYF.ITM"] = item_file(plan.items);
    out["DCHARS.DAT"] = roster_file(plan.roster);
    // The block is stored as it is, with no header or packing.
    out["DEFAULT.SAV"] = plan.party_block;
    // The index is the file name, so systems[0] becomes 0.STP.
    for (std::size_t n = 0; n < plan.systems.size(); ++n)
        out[fmt::format("{}.STP", n)] = stp_file(plan.systems[n].value, plan.systems[n].objects);
}

void add_sounds(const GameFolderPlan& plan, GameFolderFiles& out) {
    for (const auto& [name, samples] : plan.sounds) {
        Bytes file(128, 0);  // the header the boot skips
        file.insert(file.end(), samples.begin(), samples.end());
        out[name] = std::move(file);
    }
}

GameFolderFiles game_folder_files(const GameFolderPlan& plan) {
    GameFolderFiles out;
    // The functions assign by name, so if two groups held the same name the later one would win
    // without an error. A new function needs the same signature to join this list.
    for (const auto add : {add_programs, add_pictures, add_drawings, add_palette, add_world,
                           add_messages, add_records, add_sounds})
        add(plan, out);
    for (const auto& entry : ks1::gamefiles::expected_files()) {
        if (!out.contains(std::string(entry.name)))
            throw std::logic_error(fmt::format("kit: the game folder plan has no {}", entry.name));
    }
    // Every expected name was found above, so a different count here can only mean extra names in
    // the plan.
    if (out.size() != ks1::gamefiles::kFileCount)
        throw std::logic_error("kit: the game folder plan has files outside the set");
    return out;
}

void write_game_folder(const std::filesystem::path& folder, const GameFolderPlan& plan) {
    std::filesystem::create_directories(folder);
    // The whole map is built and checked before the loop starts, so a bad plan leaves no files
    // behind. A failed write throws midway and leaves those already written; other files in an
    // existing folder are not removed.
    for (const auto& [name, bytes] : game_folder_files(plan)) {
        if (!engine::files::write_path(folder / name, bytes))
            throw std::runtime_error(fmt::format("kit: cannot write {}", (folder / name).string()));
    }
}

}  // namespace kit
