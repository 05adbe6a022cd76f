#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "ks1/save/file.h"

namespace bench {

// A ground anchor as the main-loop top offers it: the whole data segment and party block, the
// play section with the four planes and a whole frame; with `squad` an empty squad part too.
inline ks1::SaveState ground_anchor(bool squad) {
    ks1::SaveState s;
    s.label = "bench";
    s.ds.assign(0x10000, 0);
    for (std::size_t i = 0; i < s.ds.size(); ++i) s.ds[i] = static_cast<std::uint8_t>(i * 7);
    s.ds[ks1::kPartyPointer] = 0;
    s.ds[ks1::kPartyPointer + 1] = 0;
    s.ds[ks1::kPartyPointer + 2] = 0x00;
    s.ds[ks1::kPartyPointer + 3] = 0x90;
    s.segments[0x9000].assign(ks1::kPartyBlockBytes, 0x33);
    if (squad) s.squad.emplace();
    ks1::image::PlayImage play;
    play.planes.assign(ks1::image::kPlanesBytes, 0x5A);
    play.transport.frame.assign(ks1::image::kFramePixels, 0x00112233);
    s.play = std::move(play);
    return s;
}

}  // namespace bench
