#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/start/gamefiles_listing.h"
#include "engine/core/result.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/screens/title.h"

// What the window game reads before its passes: the title sequence's files, and the rules data
// that the party-combat fights take their NPC profiles from.
namespace app::main {

// The largest data/npcs.toml that is read.
inline constexpr std::uint64_t kNpcsFileLimit = 1ull << 20;

// Why the title files did not make a title state: the file that failed (empty when the files
// decoded but the program image is too short) and the text ("NAME: " and the reason).
struct TitleAssetFault {
    std::string file;
    std::string text;
};

// Reads a title file by name; a failure text names the file.
using TitleFileReader = std::function<engine::Result<engine::Bytes>(std::string_view name)>;

// The title state over the unpacked startup program and TITLE.LY, FONT.LY, TIT.PIC and
// VES.PIC, read and decoded in that order; the first failure.
std::expected<ks1::TitleState, TitleAssetFault> decode_title_assets(engine::ByteView startup_image,
                                                                    const TitleFileReader& read);

// The title state over the unpacked STARTUP.EXE and the listing's TITLE.LY, FONT.LY, TIT.PIC
// and VES.PIC. A font that cannot be read ends the process ("<name>: cannot decode", code 1); a
// picture that is missing or does not unpack, or an image too short, gives nothing.
std::optional<ks1::TitleState> load_title_assets(const GameFileListing& listing,
                                                 engine::ByteView startup_image);

// The path of data/npcs.toml: beside the executable when it exists there, else the working
// directory's data/npcs.toml when that exists, else the one beside the executable.
std::filesystem::path npcs_path(const std::filesystem::path& exe_folder);

// A fresh party-combat state with the rules compendium of data/npcs.toml. A file that cannot be
// read (or is larger than 1 MiB) or loaded gives one line on standard error and an empty
// compendium; never fails.
ks1::squad::CombatState load_npcs_data(const std::filesystem::path& exe_folder);

}  // namespace app::main
