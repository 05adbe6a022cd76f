#pragma once

#include <optional>

#include "engine/present/textlog.h"
#include "ks1/save/image/image.h"

namespace ks1::image {

// A screen's exported text surface as anchors keep it. Decoding checks the encodings only; the
// text log's import judges the runs against the screen.
void encode_text_surface(Writer& w, const engine::textlog::SavedTextSurface& s);
void encode_page_text(Writer& w, const engine::textlog::PageText& p);
void encode_text_run(Writer& w, const engine::textlog::TextRun& r);

engine::Result<engine::textlog::SavedTextSurface> decode_text_surface(Cursor& c);
engine::Result<engine::textlog::PageText> decode_page_text(Cursor& c);
engine::Result<engine::textlog::TextRun> decode_text_run(Cursor& c);
// The option tag and, for 1, the record.
engine::Result<std::optional<engine::textlog::SavedTextSurface>> read_opt_text_surface(Cursor& c);
engine::Result<std::optional<engine::textlog::PageText>> read_opt_page_text(Cursor& c);

// Section readers compose these; a failure stays recorded in the cursor.
engine::textlog::SavedTextSurface read_text_surface(Cursor& c);

}  // namespace ks1::image
