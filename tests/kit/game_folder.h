#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/present/ly.h"
#include "tests/kit/bytes.h"
#include "tests/kit/cg_dat.h"
#include "tests/kit/pictures.h"

// A synthetic game folder: the 64 files of the set, each in its own format, small but whole,
// made by the kit's builders only. The plan holds what goes into each kind of file and one
// function writes each kind, so that a stage that reads more of a file extends its part of the
// plan and its writer.
namespace kit {

// Load-image offsets of the programs' data segments (the loader places a program at segment
// 0x1000).
inline constexpr std::size_t kCgDataSegment = kCgSegmentInImage;  // CG.DAT
inline constexpr std::size_t kGroundDataSegment = 0x20620;        // T.DAT, segment 0x3062
inline constexpr std::size_t kSpaceDataSegment = 0x161D0;         // S.DAT, segment 0x261D

// The chargen main menu's heading (a word: the text's offset) and its four items' pointers.
inline constexpr std::uint16_t kCgHeading = 0x1136;
inline constexpr std::uint16_t kCgMainItems = 0x29D8;

// The least data a program's data segment must hold for its reader to take it.
inline constexpr std::size_t kCgTablesBytes = 0x3600;
inline constexpr std::size_t kSpaceDgroupBytes = 0x343E;

// Title data inside STARTUP.EXE's load image.
struct TitlePlan {
    std::array<std::uint8_t, 16> palette{};  // EGA registers at 0x8284
    std::array<std::uint8_t, 8> logo_widths{};
    std::array<std::uint8_t, 8> logo_columns{};
    std::array<std::uint8_t, 8> logo_positions{};
    std::string spin_word;                         // at 0x8A83, at most 8 characters
    std::string title_text;                        // at 0x8A8C
    std::array<std::uint8_t, 256> font_advance{};  // at 0x8DFA
    std::array<std::uint8_t, 256> font_flags{};    // at 0x90BB
};

struct SystemObjects {
    std::uint16_t value = 0;
    std::vector<std::array<std::uint8_t, 6>> objects;
};

struct GameFolderPlan {
    // Programs, each EXEPACK-packed around its data segment.
    TitlePlan title;  // STARTUP.EXE
    // CG.DAT's data segment: by default a whole kit::CgDat segment with the main menu's texts;
    // stages that read chargen tables poke them through a CgDat.
    Bytes cg_data_segment;
    Bytes ground_data_segment;  // T.DAT: 65,536 bytes (see ground_data_segment())
    Bytes space_data_segment;   // S.DAT

    // Pictures: the .PIC files, and the picture containers (X.DAT, Y.DAT, Z.DAT, C.DAT, OBJ.DAT,
    // SPOBJ.DAT) entry by entry.
    std::map<std::string, PicFile> pictures;
    std::map<std::string, std::vector<PicFile>> picture_sets;

    // Every .LY file: the fonts (FONT.LY, CG.LY, CH.LY, TITLE.LY) and the layouts.
    std::map<std::string, engine::ly::Drawings> drawings;

    std::vector<std::uint8_t> palette_values;  // MAP.PAL

    // W.DAT: `world_count` entries, each the given one or a small INSIDE map.
    std::map<std::size_t, Bytes> world_entries;
    std::size_t world_count = 28;

    // SKYF.DAT and SKYF.MSG.
    std::vector<std::string> words;
    std::vector<std::vector<std::uint16_t>> messages;

    std::vector<Bytes> items;              // SKYF.ITM, 46-byte records
    std::vector<Bytes> roster;             // DCHARS.DAT, 256-byte records
    Bytes party_block;                     // DEFAULT.SAV, 3,974 bytes
    std::array<SystemObjects, 8> systems;  // 0.STP .. 7.STP
    // The .VMF files: the samples behind each file's 128-byte header.
    std::map<std::string, Bytes> sounds;
};

// The plan every test starts from: every file present and readable by its reader.
GameFolderPlan default_game_folder();

// The ground program's data segment of the default plan: the palette at 0x0110, the seven
// short texts at 0x1651, the sound table at 0x4B12 naming the 19 .VMF files, the generator
// state at 0x5C20 and the character classes at 0x5637.
Bytes ground_data_segment();

// The files of a folder, by name as the set spells it.
using GameFolderFiles = std::map<std::string, Bytes>;

// One writer per kind of file; each adds its files to `out`.
void add_programs(const GameFolderPlan& plan, GameFolderFiles& out);  // STARTUP.EXE, CG.DAT,
                                                                      // T.DAT, S.DAT
void add_pictures(const GameFolderPlan& plan, GameFolderFiles& out);  // .PIC and containers
void add_drawings(const GameFolderPlan& plan, GameFolderFiles& out);  // .LY
void add_palette(const GameFolderPlan& plan, GameFolderFiles& out);   // MAP.PAL
void add_world(const GameFolderPlan& plan, GameFolderFiles& out);     // W.DAT
void add_messages(const GameFolderPlan& plan, GameFolderFiles& out);  // SKYF.DAT, SKYF.MSG
void add_records(const GameFolderPlan& plan, GameFolderFiles& out);   // SKYF.ITM, DCHARS.DAT,
                                                                      // DEFAULT.SAV, .STP
void add_sounds(const GameFolderPlan& plan, GameFolderFiles& out);    // .VMF

// All 64 files; throws std::logic_error when the plan does not give exactly the set's names.
GameFolderFiles game_folder_files(const GameFolderPlan& plan);

// Writes the files into `folder` (created when missing).
void write_game_folder(const std::filesystem::path& folder,
                       const GameFolderPlan& plan = default_game_folder());

// A picture of `height` rows and `width` bytes a plane row in bands of colour that start at
// `seed`: whole, and small once packed.
PicFile banded_pic(std::uint16_t height, std::uint16_t width, std::uint8_t seed);

}  // namespace kit
