/*
 * Turns a PlayImage into a flat byte payload and back. append_play and decode_play walk the same
 * fields in the same order, and the fields carry no names, so a change to one must be mirrored in
 * the other. Nested records go to the space and text surface codecs. The decoder reads straight
 * through and leaves it to the cursor to remember a failure until the end.
 */
#include "ks1/save/image/image_play.h"

#include "ks1/save/image/image_space.h"
#include "ks1/save/image/image_text.h"

namespace ks1::image {

namespace {

// The version and the fixed fields up to the mouse flag.
constexpr std::size_t kPlayHeadBytes = 19;

}  // namespace

Bytes encode_play(const PlayImage& p) {
    Bytes out;
    append_play(out, p);
    return out;
}

void append_play(Bytes& out, const PlayImage& p) {
    // The writer takes over the caller's buffer, so `out` has its contents back only after take()
    // at the end.
    Writer w(std::move(out));
    w.u32(kHashVersion);
    w.u64(p.decision);
    w.u32(p.start_tick);
    w.u16(p.last_key);
    w.boolean(p.mouse);
    w.boolean(p.grenade_range != 0);
    w.boolean(p.npc_selective_autofire != 0);
    w.u8(p.loop_point);
    w.bytes(p.planes);
    w.u16_list(p.transport.keys);
    w.u16(p.transport.mouse.buttons);
    w.u16(p.transport.mouse.col);
    w.u16(p.transport.mouse.row);
    w.u32_list(p.transport.frame);
    w.opt(p.space, encode_space_image);
    w.boolean(p.keep_party_bytes != 0);
    w.bytes(p.host_state);
    w.opt(p.surface, encode_text_surface);
    out = w.take();
}

engine::Result<PlayImage> decode_play(ByteView payload) {
    Cursor c(payload);
    // The version is judged before the length of the fixed fields.
    if (c.u32() != kHashVersion && c.ok()) c.fail(kUnsupportedPlay);
    if (payload.size() < kPlayHeadBytes) c.fail(kTruncated);
    PlayImage p;
    p.decision = c.u64();
    p.start_tick = c.u32();
    p.last_key = c.u16();
    p.mouse = c.boolean();
    // The flag comes back as 0 or 1, so an image holding 7 here does not compare equal after a
    // round trip.
    p.grenade_range = c.boolean();
    p.npc_selective_autofire = c.boolean();
    p.loop_point = c.enum_tag(kLoopPoints);
    p.planes = c.read_vec_bytes();
    p.transport.keys = c.u16_list();
    p.transport.mouse.buttons = c.u16();
    p.transport.mouse.col = c.u16();
    p.transport.mouse.row = c.u16();
    p.transport.frame = c.u32_list();
    p.space = read_opt(c, read_space_image);
    p.keep_party_bytes = c.boolean();
    p.host_state = c.read_vec_bytes();
    p.surface = read_opt(c, read_text_surface);
    if (c.ok()) {
        // The planes have one exact size, but the frame may be empty or full: 0 and 64000 pixels
        // pass, 63999 does not.
        const std::size_t pixels = p.transport.frame.size();
        if (p.planes.size() != kPlanesBytes || (pixels != 0 && pixels != kFramePixels)) {
            c.fail(kInvalidFrameSize);
        }
    }
    if (c.ok() && c.left() != 0) c.fail(kTrailingPlay);
    return finish(c, std::move(p));
}

}  // namespace ks1::image
