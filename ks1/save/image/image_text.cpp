/*
 * Stores the text log's saved runs, pages and surfaces and reads them back. A surface holds lists
 * of drawn and shown runs and may hold a captured page, which has two such lists of its own, so
 * all levels share one run codec. The private readers leave failures in the cursor, and the decode
 * and read_opt functions turn that into a result. Writer and reader must agree on field order.
 */
#include "ks1/save/image/image_text.h"

namespace ks1::image {

using engine::textlog::PageText;
using engine::textlog::SavedTextSurface;
using engine::textlog::TextRun;

namespace {

TextRun read_run(Cursor& c) {
    TextRun r;
    r.page = c.u64();
    // The coordinates are signed but travel as unsigned 64-bit words. The casts keep the bit
    // pattern, so -1 is written as all ones and comes back as -1.
    r.x = static_cast<std::int64_t>(c.u64());
    r.y = static_cast<std::int64_t>(c.u64());
    r.colour = c.u8();
    // A shadow of colour 0 and no shadow at all stay distinct, because the option tag comes before
    // the byte.
    r.shadow = read_opt(c, [](Cursor& c) { return c.u8(); });
    r.text = c.read_vec_bytes();
    r.font = c.u64();
    r.ink_width = c.u8();
    r.lowered = c.boolean();
    r.width = c.u16();
    r.height = c.u8();
    r.before = c.read_vec_bytes();
    r.after = c.read_vec_bytes();
    r.dirty = c.boolean();
    return r;
}

// The palette is read as exactly 16 bytes with no stored length, so the array in PageText must
// keep that size.
PageText read_page(Cursor& c) {
    PageText p;
    p.drawn = read_vec(c, read_run);
    p.shown = read_vec(c, read_run);
    p.overflowed = c.boolean();
    p.page = c.u64();
    p.palette = read_byte_array<16>(c);
    return p;
}

}  // namespace

void encode_text_run(Writer& w, const TextRun& r) {
    w.u64(r.page);
    w.u64(static_cast<std::uint64_t>(r.x));
    w.u64(static_cast<std::uint64_t>(r.y));
    w.u8(r.colour);
    w.opt(r.shadow, [](Writer& w, std::uint8_t v) { w.u8(v); });
    w.bytes(r.text);
    w.u64(r.font);
    w.u8(r.ink_width);
    w.boolean(r.lowered);
    w.u16(r.width);
    w.u8(r.height);
    w.bytes(r.before);
    w.bytes(r.after);
    w.boolean(r.dirty);
}

void encode_page_text(Writer& w, const PageText& p) {
    w.list(p.drawn, encode_text_run);
    w.list(p.shown, encode_text_run);
    w.boolean(p.overflowed);
    w.u64(p.page);
    w.raw(p.palette);
}

// The counters are written as they stand and not checked against the lists.
void encode_text_surface(Writer& w, const SavedTextSurface& s) {
    w.list(s.drawn, encode_text_run);
    w.list(s.shown, encode_text_run);
    w.boolean(s.full);
    w.u64(s.runs);
    w.u64(s.churn);
    w.opt(s.capture, encode_page_text);
}

SavedTextSurface read_text_surface(Cursor& c) {
    SavedTextSurface s;
    s.drawn = read_vec(c, read_run);
    s.shown = read_vec(c, read_run);
    s.full = c.boolean();
    s.runs = c.u64();
    s.churn = c.u64();
    s.capture = read_opt(c, read_page);
    return s;
}

engine::Result<SavedTextSurface> decode_text_surface(Cursor& c) {
    return finish(c, read_text_surface(c));
}

engine::Result<PageText> decode_page_text(Cursor& c) {
    return finish(c, read_page(c));
}

engine::Result<TextRun> decode_text_run(Cursor& c) {
    return finish(c, read_run(c));
}

// An absent surface is a success holding an empty option; a failure is the result's error. Callers
// must test the two separately.
engine::Result<std::optional<SavedTextSurface>> read_opt_text_surface(Cursor& c) {
    return finish(c, read_opt(c, read_text_surface));
}

engine::Result<std::optional<PageText>> read_opt_page_text(Cursor& c) {
    return finish(c, read_opt(c, read_page));
}

}  // namespace ks1::image
