#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ks1/chargen/record.h"
#include "ks1/chargen/screen.h"

namespace ks1 {
struct CgContext;
}

// A whole character generation as every mode runs it.
namespace ks1::pool {

struct PartyOutcome {
    // The CG main menu's outcome: 0 quit, 1 continue an old game, 2 quick start, 3 play with
    // the party.
    std::uint8_t outcome = 0;
    std::array<std::optional<CharacterRecord>, kPartySize> party;
};

// The CG main menu and its screens over a roster; the outcome byte.
std::uint8_t run_chargen(Roster& roster, CgContext& cg);
// The same with the screen operations going through `screen`, a wrapper of the context.
std::uint8_t run_chargen(Roster& roster, CgContext& cg, CgScreen& screen);

// Pool files. A pool file is read with this budget: a count byte and at most 255 records.
inline constexpr std::uint64_t kPoolFileBudget = 1 + 256 * 255;

// Fills the pool from "UCHARS.DAT" or "DCHARS.DAT"; 0, or 0xFFFF when it cannot be read (its
// heading was shown).
std::uint16_t load_pool_file(Roster& roster, CgScreen& screen, std::string_view name);
// Writes the pool to UCHARS.DAT while the save flag is set; failures are shown only.
void save_pool(Roster& roster, CgScreen& screen);

// Clears the heading band and prints the image string at `address` centred at row 20.
void show_heading(Roster& roster, CgScreen& screen, std::uint16_t address);

// Pool-menu action tags.
enum class PoolAction : std::uint8_t {
    New = 0,
    Save = 1,
    Delete = 2,
    Examine = 3,
    Add = 4,
    Remove = 5,
    Start = 6,
    Nothing = 7,
};

// The tags of the pool-menu items offered, in menu order.
std::vector<PoolAction> pool_menu_actions(const Roster& roster);

// The chosen roster slot, or 0xFFFF (nothing to pick, or Esc).
std::uint16_t pick_character(Roster& roster, CgScreen& screen, bool include_party);
// The used slots in ascending order, without the party's unless `include_party`.
std::vector<std::uint8_t> eligible_characters(const Roster& roster, bool include_party);
std::vector<std::string> character_names(const Roster& roster,
                                         const std::vector<std::uint8_t>& slots);
// The party slots (0 to 4) that hold a character, ascending.
std::vector<std::uint8_t> party_slots_in_use(const Roster& roster);
std::vector<std::string> party_names(const Roster& roster,
                                     const std::vector<std::uint8_t>& party_slots);

// Runs the character generation on a fresh roster and returns its outcome with the party.
PartyOutcome generate_party(CgContext& cg);

}  // namespace ks1::pool
