#pragma once

// Stand-ins for the title pass, the continue-game chooser and the title and rules data readers,
// which the window game calls. They are replaced by their own modules; until then the title is
// skipped, no saved game is chosen and the party-combat state starts with an empty compendium.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/gamefiles_listing.h"
#include "engine/data/exepack.h"
#include "engine/data/pal.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/chargen/context.h"
#include "ks1/ground/squad.h"
#include "ks1/save/state.h"
#include "ks1/screens/title.h"

namespace app::main {

// The title's random source: a 32-bit cell; each draw sets it to cell * 22695477 + 1 and
// answers bits 16 to 30.
class TitleRandom final : public ks1::title::Random {
public:
    explicit TitleRandom(std::uint32_t seed) : cell(seed) {}
    std::uint32_t next() override;
    std::uint32_t cell;
};

// The title pass; true when Escape was pressed.
bool run_title_screen(ks1::TitleState& title, ks1::title::Random& random, engine::Clock& clock,
                      engine::GameHost& host, const engine::pal::Dac& palette);

// The saved game that the player chooses on the chargen screen, or nothing.
std::optional<ks1::SaveState> choose_saved_game(ks1::CgContext& cg,
                                                const std::filesystem::path& saves);

// The title state from TITLE.LY, FONT.LY, TIT.PIC, VES.PIC and the unpacked STARTUP.EXE.
std::optional<ks1::TitleState> load_title_assets(const GameFileListing& listing,
                                                 const engine::exepack::Unpacked& startup);

// A fresh party-combat state holding the rules compendium of data/npcs.toml.
ks1::squad::CombatState load_npcs_data(const std::filesystem::path& exe_folder);

}  // namespace app::main
