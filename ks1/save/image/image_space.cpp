/*
 * Stores the space stage's resume record and the sound state inside it as a plain run of fields.
 * Each encode function has a read function that takes the same fields in the same order, so the
 * two must change together. The read functions return a bare record and leave failures in the
 * cursor, which lets larger records nest them; the decode functions wrap them and turn the
 * cursor's state into a result.
 */
#include "ks1/save/image/image_space.h"

#include "ks1/save/image/image_text.h"

namespace ks1::image {

namespace {

template <std::size_t N>
void write_words(Writer& w, const std::array<std::uint16_t, N>& words) {
    for (std::uint16_t v : words) w.u16(v);
}

// No count is stored with the words, so N has to match the array that was written: 4 for the
// pointer's box, 2 for its raw words.
template <std::size_t N>
std::array<std::uint16_t, N> read_words(Cursor& c) {
    return read_array<N>(c, [](Cursor& c) { return c.u16(); });
}

}  // namespace

void encode_sound_image(Writer& w, const sounds::SoundImage& s) {
    w.bytes(s.memory);
    w.map(
        s.segments, [](Writer& w, std::uint16_t k) { w.u16(k); }, write_bytes);
    w.raw(s.long_value);
    w.u8(s.flag);
    // The number of buffers is not written. The reader loops over the buffers of a fresh
    // SoundImage, so changing their number changes the layout.
    for (const sounds::SoundBuffer& b : s.buffers) {
        w.bytes(b.bytes);
        w.u16(b.value);
    }
    w.u16(s.word);
}

sounds::SoundImage read_sound_image(Cursor& c) {
    sounds::SoundImage s;
    s.memory = c.read_vec_bytes();
    s.segments = read_map(
        c, [](Cursor& c) { return c.u16(); }, read_bytes);
    s.long_value = read_byte_array<4>(c);
    s.flag = c.u8();
    for (sounds::SoundBuffer& b : s.buffers) {
        b.bytes = c.read_vec_bytes();
        b.value = c.u16();
    }
    s.word = c.u16();
    return s;
}

void encode_space_image(Writer& w, const state::SpacePlayImage& s) {
    w.bytes(s.space_ds);
    w.bytes(s.party);
    w.bytes(s.side_buffer);
    w.u32(s.clock_counter);
    w.u32(s.clock_now);
    w.u32(s.stage_word);
    w.boolean(s.stage_flag);
    w.opt(s.route, write_str);
    w.u16(s.pointer.x);
    w.u16(s.pointer.y);
    w.u16(s.pointer.state);
    write_words(w, s.pointer.box);
    write_words(w, s.pointer.raw);
    w.bytes(s.planes);
    w.raw(s.palette_regs);
    w.raw(s.dac);
    w.u16(s.view_word);
    w.raw(s.view_long);
    const flight::Flight& f = s.flight_point;
    for (std::int16_t v : f.scroll) w.i16(v);
    w.i16(f.old_x);
    w.i16(f.old_y);
    w.i16(f.command);
    w.boolean(f.stop);
    w.i16(f.old_direction);
    encode_sound_image(w, s.sound);
    w.opt(s.surface, encode_text_surface);
}

// Hands back a record even after a failed read, so a caller must check the cursor before using it.
state::SpacePlayImage read_space_image(Cursor& c) {
    state::SpacePlayImage s;
    s.space_ds = c.read_vec_bytes();
    s.party = c.read_vec_bytes();
    s.side_buffer = c.read_vec_bytes();
    s.clock_counter = c.u32();
    s.clock_now = c.u32();
    s.stage_word = c.u32();
    s.stage_flag = c.boolean();
    s.route = read_opt(c, read_str);
    s.pointer.x = c.u16();
    s.pointer.y = c.u16();
    s.pointer.state = c.u16();
    s.pointer.box = read_words<4>(c);
    s.pointer.raw = read_words<2>(c);
    s.planes = c.read_vec_bytes();
    // Fixed arrays get their size from the code, here 16 and then 768 bytes, while the vectors
    // above are read without a size given here.
    s.palette_regs = read_byte_array<16>(c);
    s.dac = read_byte_array<768>(c);
    s.view_word = c.u16();
    s.view_long = read_byte_array<4>(c);
    flight::Flight& f = s.flight_point;
    // Ten scroll values, matching the writer's loop over the whole array, which stores no count.
    f.scroll = read_array<10>(c, [](Cursor& c) { return c.i16(); });
    f.old_x = c.i16();
    f.old_y = c.i16();
    f.command = c.i16();
    f.stop = c.boolean();
    f.old_direction = c.i16();
    s.sound = read_sound_image(c);
    s.surface = read_opt(c, read_text_surface);
    return s;
}

// The record is read while the arguments are evaluated, so finish runs after the last field. Bytes
// after the record are not checked here.
engine::Result<state::SpacePlayImage> decode_space_image(Cursor& c) {
    return finish(c, read_space_image(c));
}

engine::Result<std::optional<state::SpacePlayImage>> read_opt_space_image(Cursor& c) {
    return finish(c, read_opt(c, read_space_image));
}

engine::Result<sounds::SoundImage> decode_sound_image(Cursor& c) {
    return finish(c, read_sound_image(c));
}

}  // namespace ks1::image
