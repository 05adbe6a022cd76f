#pragma once

#include <optional>

#include "ks1/save/image/image.h"
#include "ks1/stage_state/sounds.h"
#include "ks1/stage_state/space_image.h"

namespace ks1::image {

// The space stage's resume record. Decoding checks the encodings only; the sizes of the images
// are the space stage's to check when it applies the record.
void encode_space_image(Writer& w, const state::SpacePlayImage& s);
engine::Result<state::SpacePlayImage> decode_space_image(Cursor& c);
// The option tag and, for 1, the record.
engine::Result<std::optional<state::SpacePlayImage>> read_opt_space_image(Cursor& c);

void encode_sound_image(Writer& w, const sounds::SoundImage& s);
engine::Result<sounds::SoundImage> decode_sound_image(Cursor& c);

// Section readers compose these; a failure stays recorded in the cursor.
state::SpacePlayImage read_space_image(Cursor& c);
sounds::SoundImage read_sound_image(Cursor& c);

}  // namespace ks1::image
