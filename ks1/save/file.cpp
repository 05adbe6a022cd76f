/*
 * Turns a SaveState into the bytes of a save file and back. A body is the magic, a 16-bit version,
 * a length-prefixed label and a run of tagged sections; sealing adds an end record with an FNV
 * hash of everything before it. encode is encode_body plus that record, and the decode functions
 * all go through decode_sections, which differs only in whether it expects the seal and decodes
 * the typed sections SQD and PLAY. Those two are written last, which lets plain_body_bytes return
 * the length of the part before them.
 */
#include "ks1/save/file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "engine/core/fnv.h"
#include "engine/core/utf8.h"
#include "engine/data/bin.h"
#include "engine/io/files.h"
#include "engine/present/textlog.h"
#include "ks1/save/image/image_play.h"
#include "ks1/save/image/image_squad.h"

namespace ks1::save {

namespace {

using Tag = std::array<char, 4>;

// Unlike a section, the end record has no length field: the 8 checksum bytes follow this tag
// directly.
constexpr Tag kEnd = {'E', 'N', 'D', ' '};

using engine::bin::ByteWriter;

// The length counts the payload alone, not the 8 bytes of tag and length before it.
void section(ByteWriter& w, std::string_view tag, ByteView payload) {
    w.put_bytes(tag).put_u32(static_cast<std::uint32_t>(payload.size())).put_bytes(payload);
}

// A section whose payload `append` writes straight after its header, the length filled in after.
template <typename Append>
void section_in_place(Bytes& out, std::string_view tag, Append&& append) {
    out.insert(out.end(), tag.begin(), tag.end());
    // Kept as an index rather than a pointer, since `append` may grow the vector and move its
    // storage.
    const std::size_t length_at = out.size();
    out.resize(length_at + 4);
    append(out);
    // The four length bytes are taken off again: with length_at 100 and the output ending at 354,
    // the stored length is 250.
    const auto length = static_cast<std::uint32_t>(out.size() - length_at - 4);
    for (std::size_t i = 0; i < 4; ++i)
        out[length_at + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

// About the bytes of a PLAY payload, so the body is allocated once: its planes, frame, keys,
// continuation and text runs, and room for the small fields.
std::size_t play_bytes(const image::PlayImage& p) {
    // The result only sizes buffers and never reaches the file, so an inexact estimate costs
    // memory or a reallocation, not correctness.
    std::size_t n = 256 + p.planes.size() + 4 * p.transport.frame.size() +
                    2 * p.transport.keys.size() + p.host_state.size();
    auto runs = [&n](const std::vector<engine::textlog::TextRun>& list) {
        for (const auto& run : list) n += engine::textlog::run_cost(run);
    };
    if (p.surface) {
        runs(p.surface->drawn);
        runs(p.surface->shown);
        if (p.surface->capture) {
            runs(p.surface->capture->drawn);
            runs(p.surface->capture->shown);
        }
    }
    return n;
}

// Room for a party-combat record, which has no cheap measure; a larger one grows the body once.
constexpr std::size_t kSquadRoom = 64 * 1024;

std::string truncated(std::size_t at) {
    return fmt::format("save: truncated at byte {}", at);
}

// Bounded little-endian reads from the file; a read past the end reports where it began.
class Reader {
public:
    explicit Reader(ByteView bytes) : bytes_(bytes) {}

    std::size_t pos() const { return pos_; }
    std::size_t left() const { return bytes_.size() - pos_; }

    // Returns a view into the caller's bytes, which must outlive it. A failed read leaves the
    // position where it was.
    engine::Result<ByteView> take(std::size_t n) {
        // Comparing with what is left, rather than adding n to the position, cannot overflow for a
        // huge n.
        if (left() < n) return engine::fail(truncated(pos_));
        const ByteView out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    // Holds at most 8 bytes; a larger width would shift past the 64-bit result.
    engine::Result<std::uint64_t> le(std::size_t width) {
        auto b = take(width);
        if (!b) return engine::fail(b.error());
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t{(*b)[i]} << (8 * i);
        return v;
    }

private:
    ByteView bytes_;
    std::size_t pos_ = 0;
};

// Does no bounds check: callers make sure that four bytes exist at `at`.
std::uint32_t u32_at(ByteView b, std::size_t at) {
    // The top byte is widened to unsigned before the shift, because a value of 0x80 or more would
    // otherwise land in the sign bit of an int.
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                      (std::uint32_t{b[at + 3]} << 24));
}

std::atomic<std::uint64_t> body_encodings_made{0};

// What the section loop has met so far.
struct Seen {
    // One flag for each section a save must have. LOOP, SQD and PLAY are optional and show their
    // presence in the SaveState itself, and a save may have no SEG at all.
    bool mode = false, ds = false, rng = false, clk = false, grnd = false, regs = false,
         dac = false;
};

}  // namespace

std::string size_limit_text(std::string_view prefix, std::uint64_t size) {
    return fmt::format("{}{} bytes exceeds the {} MiB limit", prefix, size, kMaxSaveBytes >> 20);
}

Bytes encode_loop_section(const LoopState& loop) {
    // Lays out 33 bytes: three single bytes, seven 32-bit ticks at offsets 3 to 27, and a 16-bit
    // value at 31. The order of the ticks in the loop below must match the offsets in
    // decode_loop_section.
    ByteWriter w(kLoopBytes);
    w.put_u8(loop.initialized ? 1 : 0).put_u8(loop.key_mode).put_u8(loop.first_pass ? 1 : 0);
    for (std::uint32_t tick : {loop.alarm_deadline, loop.air_deadline, loop.npc_deadline, loop.now,
                               loop.last_tick, loop.sound_tick, loop.phase_deadline}) {
        w.put_u32(tick);
    }
    w.put_u16(loop.npc_moved);
    return std::move(w).take();
}

engine::Result<LoopState> decode_loop_section(ByteView p) {
    // The length is tested first, so the indexes here and below stay inside the payload. Bytes 0
    // and 2 must be 0 or 1, while the key mode in byte 1 may hold any value.
    if (p.size() != kLoopBytes || p[0] > 1 || p[2] > 1) {
        return engine::fail("save: LOOP: bad length or boolean");
    }
    LoopState loop;
    loop.initialized = p[0] != 0;
    loop.key_mode = p[1];
    loop.first_pass = p[2] != 0;
    loop.alarm_deadline = u32_at(p, 3);
    loop.air_deadline = u32_at(p, 7);
    loop.npc_deadline = u32_at(p, 11);
    loop.now = u32_at(p, 15);
    loop.last_tick = u32_at(p, 19);
    loop.sound_tick = u32_at(p, 23);
    loop.phase_deadline = u32_at(p, 27);
    loop.npc_moved = static_cast<std::uint16_t>(p[31] | (p[32] << 8));
    return loop;
}

Bytes encode(const SaveState& s) {
    Bytes out = encode_body(s);
    // The hash is computed before the end record is appended and so leaves it out, just as
    // decode_sections hashes only up to the end tag.
    append_end(out, engine::fnv::hash(out));
    return out;
}

// Makes a complete file of an encode_body result in place. Call it once: after a second call,
// decoding would stop at the first end record and fail on the bytes after it.
void seal(Bytes& body) {
    append_end(body, engine::fnv::hash(body));
}

// Takes the checksum from the caller, so a hash that is already known need not be computed again.
// It must be the hash of exactly the bytes now in `body`.
void append_end(Bytes& body, std::uint64_t checksum) {
    body.insert(body.end(), kEnd.begin(), kEnd.end());
    for (int i = 0; i < 8; ++i) body.push_back(static_cast<std::uint8_t>(checksum >> (8 * i)));
}

std::uint64_t body_encodings() {
    // Relaxed order is enough, as the counter stands alone and publishes no other data.
    return body_encodings_made.load(std::memory_order_relaxed);
}

std::size_t plain_body_bytes(ByteView body) {
    // Steps over the magic and the two version bytes to the label's length byte.
    std::size_t at = kMagic.size() + 2;
    if (body.size() <= at) return body.size();
    // Skips the length byte and the label: a 4-byte label moves on by 5, to the first section tag.
    at += 1 + body[at];
    while (at + 8 <= body.size()) {
        const std::string_view tag(reinterpret_cast<const char*>(body.data() + at), 4);
        // Everything from the first typed section on is left out, so a plain section placed after
        // one would be missed.
        if (tag == "SQD " || tag == "PLAY") return at;
        at += 8 + std::size_t{u32_at(body, at + 4)};
    }
    // A damaged length or label can carry `at` past the end; the clamp keeps the result usable as
    // a prefix length.
    return std::min(at, body.size());
}

// Finds the typed sections by walking the headers, without decoding payloads or checking the hash.
// It takes sealed files and bare bodies alike; wrong magic, a length that overruns the bytes or a
// second PLAY gives an empty result.
TypedSections typed_sections(ByteView bytes) {
    TypedSections found;
    std::size_t at = kMagic.size() + 2;
    if (bytes.size() <= at || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
        return found;
    at += 1 + bytes[at];
    // Four bytes are enough to recognise the end tag; the eight that a section header needs are
    // tested only after that.
    while (at + 4 <= bytes.size()) {
        const std::string_view tag(reinterpret_cast<const char*>(bytes.data() + at), 4);
        if (tag == std::string_view(kEnd.data(), 4)) break;
        if (at + 8 > bytes.size()) return {};
        const std::size_t length = u32_at(bytes, at + 4);
        // The test above guarantees that at + 8 is within the bytes, so this subtraction cannot
        // wrap.
        if (length > bytes.size() - at - 8) return {};
        if (tag == "PLAY") {
            if (found.play) return {};
            // Points at the payload, past the 8-byte header.
            found.play = at + 8;
            found.play_bytes = length;
        } else if (tag == "SQD ") {
            found.squad = true;
        }
        at += 8 + length;
    }
    // Reached with `at` too large when the label's length runs past the end, in which case the
    // loop never ran.
    if (at > bytes.size()) return {};
    found.end = at;
    return found;
}

Bytes encode_body(const SaveState& s) {
    body_encodings_made.fetch_add(1, std::memory_order_relaxed);
    std::size_t size =
        kEndRecordBytes + 64 + s.label.size() + s.ds.size() + s.dac.size() + kLoopBytes;
    // Ten bytes for each segment beside its contents: tag 4, length 4, number 2.
    for (const auto& [number, bytes] : s.segments) size += 10 + bytes.size();
    const std::size_t play = s.play ? play_bytes(*s.play) : 0;
    size += play + (s.squad ? kSquadRoom : 0);
    ByteWriter w(size);
    w.put_bytes(kMagic);
    w.put_u16(kFormatVersion);
    // The length is stored in one byte, so kMaxLabelBytes must not exceed 255. The cut counts
    // bytes and may split a UTF-8 character, which the lossy conversion in decode_sections takes
    // care of.
    const std::size_t label = std::min(s.label.size(), kMaxLabelBytes);
    w.put_u8(static_cast<std::uint8_t>(label));
    w.put_bytes(std::string_view(s.label).substr(0, label));

    section(w, "MODE", ByteView(&s.mode, 1));
    section(w, "DS  ", s.ds);
    for (const auto& [number, bytes] : s.segments) {
        // The segment number is part of the payload, hence the extra 2: a segment of 16 bytes is
        // stored with length 18.
        w.put_bytes("SEG ").put_u32(static_cast<std::uint32_t>(bytes.size() + 2));
        w.put_u16(number).put_bytes(bytes);
    }
    w.put_bytes("RNG ").put_u32(4).put_u32(s.rng);
    w.put_bytes("CLK ").put_u32(12).put_u32(s.clock_counter).put_u32(s.clock_now);
    w.put_u32(s.bios_ticks);
    const std::array<std::uint8_t, 3> grnd = {static_cast<std::uint8_t>(s.landed), s.drive,
                                              s.key_toggle};
    section(w, "GRND", grnd);
    section(w, "REGS", s.palette_regs);
    section(w, "DAC ", s.dac);
    // Written only when present; a save without it decodes to an empty loop_state.
    if (s.loop_state) section(w, "LOOP", encode_loop_section(*s.loop_state));
    // The typed sections are written into the body itself: the planes are copied once.
    Bytes out = std::move(w).take();
    // The typed sections must stay behind all the plain ones, because plain_body_bytes cuts the
    // body at the first of them.
    if (s.squad) section_in_place(out, "SQD ", [&](Bytes& b) { image::append_sqd(b, *s.squad); });
    if (s.play) {
        // Covers the section header, the estimated payload and the end record, so that a later
        // seal can append without moving the body.
        out.reserve(out.size() + 8 + play + kEndRecordBytes);
        section_in_place(out, "PLAY", [&](Bytes& b) { image::append_play(b, *s.play); });
    }
    return out;
}

namespace {

// The sections up to the end record, or with `sealed` false up to the end of the bytes.
engine::Result<SaveState> decode_sections(ByteView bytes, bool sealed, bool typed = true) {
    if (bytes.size() > kMaxSaveBytes) return engine::fail(size_limit_text("save: ", bytes.size()));
    if (bytes.size() < kMagic.size()) return engine::fail(truncated(0));
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        return engine::fail("save: not a Kestrion 1 Ovrel save (bad magic)");
    }
    Reader r(bytes);
    (void)r.take(kMagic.size());
    const auto version = r.le(2);
    if (!version) return engine::fail(version.error());
    // Only newer formats are refused; an older version number goes through the same section loop
    // as the current one.
    if (*version > kFormatVersion) {
        return engine::fail(
            fmt::format("save: format {} is newer than this build reads (format {})", *version,
                        kFormatVersion));
    }
    const auto label_length = r.le(1);
    if (!label_length) return engine::fail(label_length.error());
    const auto label = r.take(*label_length);
    if (!label) return engine::fail(label.error());

    SaveState s;
    s.label = engine::utf8::lossy(
        std::string_view(reinterpret_cast<const char*>(label->data()), label->size()));
    Seen seen;
    std::size_t end_at = 0;
    for (;;) {
        const std::size_t tag_at = r.pos();
        // A bare body may end only between sections. Ending inside a tag, a length or a payload
        // fails in the reads below as truncated.
        if (!sealed && r.left() == 0) break;
        const auto tag_bytes = r.take(4);
        if (!tag_bytes) return engine::fail(tag_bytes.error());
        const std::string_view tag(reinterpret_cast<const char*>(tag_bytes->data()), 4);
        // Tested before a length is read, since the end record has none.
        if (tag == std::string_view(kEnd.data(), 4)) {
            if (!sealed) return engine::fail("save: end record before the end of the body");
            // Marks where the hashed bytes stop: the end tag itself is not covered.
            end_at = tag_at;
            break;
        }
        const auto length = r.le(4);
        if (!length) return engine::fail(length.error());
        const auto payload = r.take(*length);
        if (!payload) return engine::fail(payload.error());
        const ByteView p = *payload;

        // Sections may come in any order. A tag that no branch knows is ignored, its payload
        // having already been consumed above.
        if (tag == "CLK ") {
            if (p.size() != 12) return engine::fail("save: CLK: bad length");
            s.clock_counter = u32_at(p, 0);
            s.clock_now = u32_at(p, 4);
            s.bios_ticks = u32_at(p, 8);
            seen.clk = true;
        } else if (tag == "DAC ") {
            if (p.size() != s.dac.size()) return engine::fail("save: DAC: bad length");
            std::copy(p.begin(), p.end(), s.dac.begin());
            seen.dac = true;
        } else if (tag == "DS  ") {
            if (p.size() != 0x10000) {
                return engine::fail(fmt::format("save: DS: {} bytes, expected 65536", p.size()));
            }
            s.ds.assign(p.begin(), p.end());
            seen.ds = true;
        } else if (tag == "GRND") {
            if (p.size() != 3) return engine::fail("save: GRND: bad length");
            s.landed = p[0] != 0;
            s.drive = p[1];
            s.key_toggle = p[2];
            seen.grnd = true;
        } else if (tag == "LOOP") {
            if (s.loop_state) return engine::fail("save: LOOP: repeated section");
            auto loop = decode_loop_section(p);
            if (!loop) return engine::fail(loop.error());
            s.loop_state = *loop;
        } else if (tag == "MODE") {
            if (p.size() != 1 || p[0] > 1) return engine::fail("save: MODE: unknown mode");
            s.mode = p[0];
            seen.mode = true;
        } else if (!typed && (tag == "PLAY" || tag == "SQD ")) {
            // Comes before the PLAY and SQD branches, so with `typed` false their payloads are not
            // decoded or checked, and `play` and `squad` stay empty.
            continue;
        } else if (tag == "PLAY") {
            if (s.play) return engine::fail("save: PLAY: repeated section");
            auto play = image::decode_play(p);
            if (!play) return engine::fail(play.error());
            s.play = std::move(*play);
        } else if (tag == "REGS") {
            if (p.size() != s.palette_regs.size()) return engine::fail("save: REGS: bad length");
            std::copy(p.begin(), p.end(), s.palette_regs.begin());
            seen.regs = true;
        } else if (tag == "RNG ") {
            if (p.size() != 4) return engine::fail("save: RNG: bad length");
            s.rng = u32_at(p, 0);
            seen.rng = true;
        } else if (tag == "SEG ") {
            // Two bytes of number and at most 65536 of contents, which gives the upper bound of
            // 65538.
            if (p.size() < 2 || p.size() > 0x10002) {
                return engine::fail(fmt::format("save: SEG: bad length {}", p.size()));
            }
            const auto number = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
            if (s.segments.contains(number)) {
                return engine::fail(fmt::format("save: SEG {:04X} repeated", number));
            }
            // Tested before the insertion, so the map never grows beyond kMaxSegments.
            if (s.segments.size() == kMaxSegments) {
                return engine::fail(fmt::format("save: more than {} segments", kMaxSegments));
            }
            s.segments.emplace(number, Bytes(p.begin() + 2, p.end()));
        } else if (tag == "SQD ") {
            if (s.squad) return engine::fail("save: SQD: repeated section");
            auto squad = image::decode_sqd(p);
            if (!squad) return engine::fail(squad.error());
            s.squad = std::move(*squad);
        }
    }
    if (sealed) {
        // Checked only after the sections have been parsed, so a damaged file may be reported by a
        // section's error instead of a checksum mismatch.
        const auto checksum = r.le(8);
        if (!checksum) return engine::fail(checksum.error());
        if (r.left() != 0) return engine::fail("save: bytes after the end record");
        if (engine::fnv::hash(bytes.first(end_at)) != *checksum) {
            return engine::fail("save: checksum mismatch (the file is damaged)");
        }
    }
    const std::pair<bool, std::string_view> required[] = {
        {seen.clk, "CLK"}, {seen.grnd, "GRND"}, {seen.mode, "MODE"}, {seen.ds, "DS"},
        {seen.rng, "RNG"}, {seen.regs, "REGS"}, {seen.dac, "DAC"},
    };
    for (const auto& [present, name] : required) {
        if (!present) return engine::fail(fmt::format("save: missing {} section", name));
    }
    // Runs last, when the required sections are known to be present, because it judges the
    // assembled state as a whole.
    if (auto party = check_party_block(s); !party) return engine::fail(party.error());
    return s;
}

}  // namespace

// Needs the end record; bytes without one fail as truncated.
engine::Result<SaveState> decode(ByteView bytes) {
    return decode_sections(bytes, true);
}

// The counterpart of encode_body: it verifies no checksum and refuses a body that contains an end
// record.
engine::Result<SaveState> decode_body(ByteView body) {
    return decode_sections(body, false);
}

engine::Result<SaveState> decode_offered(const engine::OfferedSave& save) {
    return decode_sections(save.bytes(), save.sealed());
}

engine::Result<SaveState> decode_plain(const engine::OfferedSave& save) {
    // Skips only the typed sections; for a sealed save the checksum is still verified over all of
    // the body, theirs included.
    return decode_sections(save.bytes(), save.sealed(), false);
}

engine::Result<SaveState> read_save_file(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return engine::fail(fmt::format("restore: {}: {}", path.string(), ec.message()));
    // Refuses an oversized file before any of it is read. The read below has the same limit, since
    // the file can grow after its size was taken.
    if (size > kMaxSaveBytes) {
        return engine::fail(size_limit_text(fmt::format("restore: {}: ", path.string()), size));
    }
    auto bytes = engine::files::read_path_limited(path, kMaxSaveBytes);
    if (!bytes) {
        return engine::fail(fmt::format("restore: {}: {}", path.string(), bytes.error().to_text()));
    }
    return decode(*bytes);
}

}  // namespace ks1::save
