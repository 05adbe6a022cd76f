#pragma once

#include <cstdint>

// The drive panel of the flight screen: the thrust value, the fuel percentage, the out-of-fuel
// message and the empty gauge.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

inline constexpr std::uint16_t kThrust = 0x0351;         // i16: -2..2 in flight
inline constexpr std::uint16_t kCurrentObject = 0x034B;  // i16: -1 in free flight
inline constexpr std::size_t kFuelByte = 252;            // party block: fuel units, 124 = 100 %

// The stage's own panels and notices: UI mode, a human host and no observer.
bool space_panels_drawn(const SpaceGame& game);

// Clears rows row..row + rows - 1 from `column` over `columns` pixels to `colour` line by line
// in the style's mode, after the text log lets go of the block.
void space_clear_block(SpaceGame& game, std::int16_t row, std::int16_t column, std::int16_t rows,
                       std::int16_t columns, std::uint8_t colour);

// Only where space_panels_drawn: the panel on the shown then the hidden page (`both_pages`), or
// once on the current page; the page words and the style come back as they were.
void fuel_step(SpaceGame& game, bool both_pages);

}  // namespace ks1::state
