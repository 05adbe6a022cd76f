/*
 * Builds save states and raw save bytes for tests. full_save() starts from machine_save() and adds
 * two parts, so the two states differ in nothing else. SaveFileBuilder works on bytes instead: its
 * constructor writes the header, the section calls frame a payload and append it through raw(),
 * and both end() overloads return a finished copy. Sections land in the order of the calls, with
 * no check for repeats or gaps.
 */
#include "tests/kit/saves.h"

#include <string>

#include "engine/core/fnv.h"
#include "engine/data/bin.h"
#include "tests/kit/ground.h"
#include "tests/kit/play_images.h"

namespace kit {

using engine::Bytes;
using engine::ByteView;

ks1::SaveState machine_save() {
    ks1::SaveState s;
    s.label = "dc04ab2827cc";
    s.mode = ks1::kSavedOnGround;
    s.ds = DsImage()
               .bytes(0x100, pattern(0x200, 5))
               .far_ptr(ks1::kPartyPointer, 0, ks1::kPartySegment)
               .image();
    s.segments[ks1::kPartySegment] = pattern(ks1::kPartyBlockBytes, 9);
    s.segments[0x1234] = pattern(40, 3);
    s.clock_counter = 0x11223344;
    s.clock_now = 0x01020304;
    s.bios_ticks = 0x0A0B0C0D;
    s.rng = 0xDEADBEEF;
    s.landed = true;
    s.drive = 0x43;
    s.key_toggle = 0x20;
    const Bytes regs = pattern(16, 0x30);
    std::copy(regs.begin(), regs.end(), s.palette_regs.begin());
    const Bytes dac = pattern(768, 7);
    std::copy(dac.begin(), dac.end(), s.dac.begin());
    ks1::LoopState loop;
    // The four deadlines lie ahead of now (100) by 18, 108, 19 and 8, while last_tick and
    // sound_tick lie behind it.
    loop.alarm_deadline = 118;
    loop.air_deadline = 208;
    loop.npc_deadline = 119;
    loop.now = 100;
    loop.last_tick = 99;
    loop.sound_tick = 97;
    loop.phase_deadline = 108;
    loop.npc_moved = 0x0102;
    loop.key_mode = 2;
    loop.initialized = true;
    loop.first_pass = true;
    s.loop_state = loop;
    return s;
}

ks1::SaveState full_save() {
    ks1::SaveState s = machine_save();
    s.squad = full_combat_state();
    s.play = full_play_image();
    return s;
}

SaveFileBuilder::SaveFileBuilder(std::string_view label, std::uint16_t version) {
    engine::bin::ByteWriter w;
    // The explicit length of 8 keeps the zero byte that ends the magic; a view made from the bare
    // literal would stop before it.
    w.put_bytes(std::string_view("KS1SAVE\0", 8)).put_u16(version);
    w.put_u8(static_cast<std::uint8_t>(label.size())).put_bytes(label);
    out_ = std::move(w).take();
}

SaveFileBuilder& SaveFileBuilder::section(std::string_view tag, ByteView payload) {
    engine::bin::ByteWriter w;
    // The tag is written unpadded, so callers pass its trailing spaces: "RNG " with 4 bytes of
    // payload takes 4 + 4 + 4 = 12 bytes.
    w.put_bytes(tag).put_u32(static_cast<std::uint32_t>(payload.size())).put_bytes(payload);
    return raw(w.view());
}

SaveFileBuilder& SaveFileBuilder::section(std::string_view tag, std::uint8_t byte) {
    return section(tag, ByteView(&byte, 1));
}

SaveFileBuilder& SaveFileBuilder::required() {
    return required_except("");
}

SaveFileBuilder& SaveFileBuilder::required_except(std::string_view tag) {
    const auto put = [&](std::string_view t, const Bytes& payload) {
        // The match is exact, so "CLK" without its trailing space leaves nothing out.
        if (t != tag) section(t, payload);
    };
    // Segment number 0x9000, low byte first; the resize then adds a party block of zeros.
    Bytes segment = {0x00, 0x90};
    segment.resize(2 + ks1::kPartyBlockBytes);
    put("MODE", Bytes{0});
    put("DS  ", DsImage().far_ptr(ks1::kPartyPointer, 0, ks1::kPartySegment).image());
    put("SEG ", segment);
    put("RNG ", Bytes(4, 1));
    put("CLK ", Bytes(12, 2));
    put("GRND", Bytes{1, 0x42, 0});
    put("REGS", Bytes(16, 3));
    put("DAC ", Bytes(768, 4));
    return *this;
}

SaveFileBuilder& SaveFileBuilder::raw(ByteView bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes SaveFileBuilder::end() const {
    // The hash covers the header and sections but not the end record itself.
    return end(engine::fnv::hash(out_));
}

Bytes SaveFileBuilder::end(std::uint64_t checksum) const {
    engine::bin::ByteWriter w;
    w.put_bytes(out_).put_bytes("END ").put_u64(checksum);
    return std::move(w).take();
}

}  // namespace kit
