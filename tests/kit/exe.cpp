/*
 * Writes DOS executables byte by byte, plain or packed. pack_parts turns an image into commands
 * and relocation groups, assemble lays these out around the EXEPACK header, and build_mz puts the
 * MZ header in front; pack runs the whole chain. Commands are written from the bottom of the image
 * up but read from the top down, which is why the first one written carries the end mark.
 */
#include "tests/kit/exe.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace kit {

namespace {

constexpr std::size_t kMaxCount = 0xFFFF;
constexpr std::size_t kMinFill = 6;  // shorter runs stay inside copies
// Stands in for the unpacking stub's code between the EXEPACK header and its error text.
constexpr std::uint8_t kStub[] = {0x8C, 0xC0, 0x05, 0x10, 0x00, 0x0E, 0x1F};

// The count precedes the command byte because a reader going backwards must meet the command
// first, then the count, then the data. The end mark is bit 0: 0xB0 becomes 0xB1 and 0xB2 becomes
// 0xB3.
void put_command(ByteWriter& w, std::uint8_t cmd, std::size_t count, bool last) {
    w.put_u16(static_cast<std::uint16_t>(count)).put_u8(static_cast<std::uint8_t>(cmd | last));
}

// Needs `at` inside the bytes and returns at least 1. The cap keeps the result within a 16-bit
// count, so a longer run is split over several fills.
std::size_t run_length(ByteView bytes, std::size_t at) {
    std::size_t n = 1;
    while (at + n < bytes.size() && bytes[at + n] == bytes[at] && n < kMaxCount) ++n;
    return n;
}

}  // namespace

Bytes build_mz(const MzExe& exe) {
    const std::size_t n = exe.relocations.size();
    // Rounds up to whole paragraphs, as the header stores its size in units of 16: no relocations
    // or one give 32 bytes, two give 48.
    const std::size_t header = (28 + 4 * n + 15) / 16 * 16;
    const std::size_t total = header + exe.image.size();
    ByteWriter w(total);
    w.put_bytes(std::string_view("MZ"));
    // The length is stored as the bytes used in the last 512-byte page and the number of pages,
    // with 0 for a full last page: 1024 bytes give 0 and 2, 1025 give 1 and 3.
    w.put_u16(static_cast<std::uint16_t>(total % 512));
    w.put_u16(static_cast<std::uint16_t>((total + 511) / 512));
    w.put_u16(static_cast<std::uint16_t>(n));
    w.put_u16(static_cast<std::uint16_t>(header / 16));
    w.put_u16(exe.min_extra).put_u16(exe.max_extra);
    w.put_u16(exe.ss).put_u16(exe.sp).put_u16(0).put_u16(exe.ip).put_u16(exe.cs);
    w.put_u16(0x1C).put_u16(0);
    for (const Relocation& r : exe.relocations) w.put_u16(r.offset).put_u16(r.segment);
    w.put_fill(header - w.size(), 0);
    w.put_bytes(exe.image);
    return std::move(w).take();
}

void put_fill(ByteWriter& w, std::uint8_t value, std::uint16_t count, bool last) {
    w.put_u8(value);
    put_command(w, 0xB0, count, last);
}

void put_copy(ByteWriter& w, ByteView literal, bool last) {
    // A longer literal would have its count cut to 16 bits and no longer match the bytes written.
    if (literal.size() > kMaxCount) throw std::invalid_argument("kit: copy longer than 0xFFFF");
    w.put_bytes(literal);
    put_command(w, 0xB2, literal.size(), last);
}

Bytes assemble(const PackedParts& parts) {
    ByteWriter module;
    module.put_bytes(parts.packed);
    // The outer % 16 keeps an aligned area unpadded: 35 bytes get 13 more, 32 get none.
    module.put_fill((16 - parts.packed.size() % 16) % 16, 0xFF);
    const std::size_t packed_paragraphs = module.size() / 16;
    module.put_u16(parts.ip).put_u16(parts.cs);
    module.put_u16(0);  // memory start
    module.put_u16(static_cast<std::uint16_t>(parts.long_header ? 18 : 16) + sizeof kStub);
    module.put_u16(parts.sp).put_u16(parts.ss).put_u16(parts.dest_paragraphs);
    if (parts.long_header) module.put_u16(0);  // skip length
    module.put_bytes(std::string_view("RB"));
    module.put_bytes(kStub);
    module.put_bytes(std::string_view("Packed file is corrupt"));
    // A frame without relocations still gets its zero count, since only a group's position tells
    // which frame it belongs to.
    for (const auto& group : parts.groups) {
        module.put_u16(static_cast<std::uint16_t>(group.size()));
        for (std::uint16_t offset : group) module.put_u16(offset);
    }
    MzExe outer;
    outer.min_extra = parts.min_extra;
    // CS is the paragraph where the EXEPACK header starts and IP is that header's length, so the
    // entry point is the first stub byte.
    outer.cs = static_cast<std::uint16_t>(packed_paragraphs);
    outer.ip = parts.long_header ? 18 : 16;
    outer.image = std::move(module).take();
    return build_mz(outer);
}

PackedParts pack_parts(const MzExe& exe, const PackOptions& options) {
    Bytes image = exe.image;
    image.resize((image.size() + 15) / 16 * 16, 0);
    const std::size_t start = std::min(options.raw_prefix, image.size());

    ByteWriter w;
    w.put_bytes(ByteView(image).first(start));
    bool first = true;
    for (std::size_t at = start; at < image.size();) {
        std::size_t n = run_length(image, at);
        if (n >= kMinFill) {
            put_fill(w, image[at], static_cast<std::uint16_t>(n), first);
        } else {
            // A literal runs up to the next run long enough to fill.
            std::size_t end = at;
            // The first pass always advances, because the run at `at` is already known to be
            // short; the copy is never empty. Two odd bytes followed by seven equal ones become a
            // copy of 2, then a fill of 7.
            while (end < image.size() && end - at < kMaxCount && run_length(image, end) < kMinFill)
                ++end;
            put_copy(w, ByteView(image).subspan(at, end - at), first);
            n = end - at;
        }
        at += n;
        first = false;
    }
    if (first) put_fill(w, 0, 0, true);  // nothing to write: one empty fill ends the stream

    PackedParts parts;
    parts.min_extra = exe.min_extra;
    parts.ip = exe.ip;
    parts.cs = exe.cs;
    parts.sp = exe.sp;
    parts.ss = exe.ss;
    parts.long_header = options.long_header;
    parts.packed = std::move(w).take();
    // The padded packed area must fit in the space of the unpacked image. Sixteen different bytes
    // need 16 + 3 = 19, padded to 32, and are refused.
    if (image.size() / 16 > 0xFFFF || (parts.packed.size() + 15) / 16 * 16 > image.size())
        throw std::invalid_argument("kit: image does not pack into its own size");
    parts.dest_paragraphs = static_cast<std::uint16_t>(image.size() / 16);
    for (const Relocation& r : exe.relocations) {
        // 1234:0010 is linear 0x12350, so offset 0x2350 goes into group 1. The limit below keeps
        // the group index under 16.
        const std::uint32_t linear = std::uint32_t{r.segment} * 16 + r.offset;
        if (linear >= 0x100000) throw std::invalid_argument("kit: relocation beyond 1 MiB");
        parts.groups[linear >> 16].push_back(static_cast<std::uint16_t>(linear));
    }
    return parts;
}

Bytes pack(const MzExe& exe, const PackOptions& options) {
    return assemble(pack_parts(exe, options));
}

}  // namespace kit
