#pragma once

#include "ks1/save/image/image.h"
#include "ks1/stage_state/round.h"

namespace ks1::image {

inline constexpr std::string_view kInvalidStart = "play: invalid start";
inline constexpr std::string_view kInvalidEnd = "play: invalid end";
inline constexpr std::string_view kInvalidBoundary = "play: invalid boundary";

// The round record of the squad section, with every record it holds.
void write_round_state(Writer& w, const round::RoundState& s);
round::RoundState read_round_state(Cursor& c);

}  // namespace ks1::image
