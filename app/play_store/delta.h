#pragma once

// Image deltas: a save image written as the changes from an earlier one, so that a chain of
// step snapshots keeps each step's image in the bytes it changed. The file holds the magic
// "KS1DELTA", a version, the sizes of the base and of the result, the result's FNV-1a 64 and the
// runs of changed bytes (offset, length, bytes) in ascending order; every integer little-endian.

#include <string_view>

#include "engine/core/result.h"

namespace app::play_store {

inline constexpr std::string_view kDeltaExtension = ".ksdelta";
inline constexpr std::string_view kBadDelta = "play: damaged image delta";

// The delta that turns `base` into `image`.
engine::Bytes make_delta(engine::ByteView base, engine::ByteView image);

// The base image turned in place into the one `delta` describes; kBadDelta, with the image left
// as it was, for a delta that is damaged or made from a base of another size.
engine::Result<void> apply_delta(engine::Bytes& image, engine::ByteView delta);

}  // namespace app::play_store
