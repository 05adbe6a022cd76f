#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The advice line of the gunner stations: the hint for a gun, the panel that shows it, and the
// hint of the launch tube choice.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

inline constexpr std::uint16_t kTubes = 0x387E;  // four bytes: 0 empty, 1 and 2 missiles, 3+ shells
inline constexpr std::size_t kWeaponFitted = 200;    // party block: the weapon of gun k at 200 + k
inline constexpr std::uint16_t kGunCharge = 0x01BF;  // i16 a gun: the charge of gun k at + 2k
inline constexpr std::uint8_t kLauncher = 9;
inline constexpr std::uint8_t kLaunchProgram = 2;

// The hint for gunner k (0 or 1): the pending help line, else what to do next with the gun;
// none when the gun is charged and no encounter group is current.
std::optional<std::string> computer_hints(const SpaceGame& game, std::uint16_t gunner);
// The hint in the panel under the station picture, on both pages, with the shipyard note for a
// gun without weapon; only in UI mode for a human host without observer. The page selection
// cells and the draw style are kept.
void weapon_panel(SpaceGame& game, std::uint16_t gunner);
// "Click tube " and the numbers of the loaded tubes joined by " or ".
std::string tube_choice_hint(const SpaceGame& game);
// The numbers (tube + 1) of the loaded tubes first..last.
std::vector<std::string> loaded_tube_numbers(const SpaceGame& game, std::uint16_t first,
                                             std::uint16_t last);

}  // namespace ks1::state
