#pragma once

#include <filesystem>
#include <optional>

#include "app/gamefiles_listing.h"
#include "engine/core/result.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/screens/title.h"

// What the window game reads before its passes: the title sequence's files, and the rules data
// that the party-combat fights take their NPC profiles from.
namespace app::main {

// The largest data/npcs.toml that is read.
inline constexpr std::uint64_t kNpcsFileLimit = 1ull << 20;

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
