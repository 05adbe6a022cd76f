#include "engine/data/exepack.h"

#include <algorithm>
#include <string_view>

namespace engine::exepack {

namespace {

using bin::Bad;
using bin::ByteReader;
using bin::fail;

constexpr std::uint16_t kMzMagic = 0x5A4D;  // "MZ"
constexpr std::string_view kMarker = "Packed file is corrupt";
constexpr std::size_t kFrames = 16;           // relocation groups, one per 64 KiB frame
constexpr std::size_t kSignatureWindow = 20;  // where "RB" is looked for in the EXEPACK header
constexpr std::size_t kMzHeaderBytes = 28;    // header fields before the relocation table
constexpr std::uint64_t kMaxPagedSize = 0x1FFFFFF;  // size + 511 beyond this: pages exceed u16

enum Command : std::uint8_t { kFill = 0xB0, kCopy = 0xB2 };

struct ExepackHeader {
    std::uint16_t ip, cs, sp, ss, dest_paragraphs;
};

std::size_t find_bytes(ByteView hay, std::string_view needle) {
    const auto at = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return static_cast<std::size_t>(at - hay.begin());
}

// Reads the words of the EXEPACK header, leaving `r` after the destination length.
bin::Decoded<ExepackHeader> read_exepack_header(ByteReader& r) {
    std::uint16_t w[7];
    for (auto& word : w) {
        auto v = bin::read_u16(r);
        if (!v) return fail(v.error());
        word = *v;
    }
    // Memory start (w[2]) and EXEPACK size (w[3]) are not needed.
    return ExepackHeader{w[0], w[1], w[4], w[5], w[6]};
}

// Runs the packed commands backwards from the end of `packed`, writing `image` downwards.
// Returns the lowest offset written.
bin::Decoded<std::size_t> run_commands(ByteView packed, Bytes& image) {
    std::size_t src = packed.size();
    while (src > 0 && packed[src - 1] == 0xFF) --src;
    std::size_t dst = image.size();
    for (;;) {
        if (src < 3) return fail(Bad{"EXEPACK missing command"});
        const std::uint8_t cmd = packed[src - 1];
        const std::size_t count = packed[src - 3] | std::size_t{packed[src - 2]} << 8;
        if (count > dst) return fail(Bad{"EXEPACK output underflow"});
        const std::size_t next = dst - count;
        switch (cmd & 0xFE) {
            case kFill:
                if (src == 3) return fail(Bad{"EXEPACK missing fill byte"});
                src -= 4;
                std::fill_n(image.begin() + next, count, packed[src]);
                break;
            case kCopy:
                if (src - 3 < count) return fail(Bad{"EXEPACK truncated literal"});
                src -= 3 + count;
                std::copy_n(packed.begin() + src, count, image.begin() + next);
                break;
            default:
                return fail(Bad{"EXEPACK bad command"});
        }
        dst = next;
        if (cmd & 1) break;
    }
    if (dst < src) return fail(Bad{"EXEPACK overlap"});
    return dst;
}

// The 16 relocation groups after the marker, as (offset, segment) words in file layout.
bin::Decoded<Bytes> read_relocations(ByteReader& r) {
    bin::ByteWriter table;
    for (std::size_t frame = 0; frame < kFrames; ++frame) {
        auto count = bin::read_u16(r);
        if (!count) return fail(count.error());
        for (std::size_t i = 0; i < *count; ++i) {
            auto offset = bin::read_u16(r);
            if (!offset) return fail(offset.error());
            table.put_u16(*offset).put_u16(static_cast<std::uint16_t>(frame << 12));
        }
    }
    return std::move(table).take();
}

}  // namespace

bin::Decoded<Unpacked> unpack(ByteView file) {
    // MZ header of the packed file.
    ByteReader r(file);
    auto magic = bin::read_u16(r);
    if (!magic) return fail(magic.error());
    if (*magic != kMzMagic) return fail(Bad{"EXEPACK MZ magic"});
    if (auto v = bin::read_array<6>(r); !v) return fail(v.error());
    auto header_paragraphs = bin::read_u16(r);
    if (!header_paragraphs) return fail(header_paragraphs.error());
    auto min_extra = bin::read_u16(r);
    if (!min_extra) return fail(min_extra.error());
    if (auto v = bin::read_array<10>(r); !v) return fail(v.error());
    auto cs = bin::read_u16(r);
    if (!cs) return fail(cs.error());

    ByteReader whole(file);
    if (auto h = bin::read_slice(whole, std::size_t{*header_paragraphs} * 16); !h)
        return fail(h.error());
    const ByteView module = file.subspan(whole.position());

    // Packed data, then the EXEPACK header right after it.
    ByteReader m(module);
    const std::size_t packed_size = std::size_t{*cs} * 16;
    auto packed = bin::read_slice(m, packed_size);
    if (!packed) return fail(packed.error());
    const ByteView after = module.subspan(packed_size);
    const std::size_t rb = find_bytes(after.first(std::min(after.size(), kSignatureWindow)), "RB");
    if (rb != 14 && rb != 16) return fail(Bad{"EXEPACK RB signature"});
    auto header = read_exepack_header(m);
    if (!header) return fail(header.error());
    const std::size_t image_size = std::size_t{header->dest_paragraphs} * 16;
    if (image_size < packed_size) return fail(Bad{"EXEPACK packed image exceeds output size"});

    Bytes image(image_size, 0);
    std::copy(packed->begin(), packed->end(), image.begin());
    auto lowest = run_commands(*packed, image);
    if (!lowest) return fail(lowest.error());

    // Relocation table after the stub's "Packed file is corrupt".
    const std::size_t marker = packed_size + find_bytes(after, kMarker);
    if (marker == module.size()) return fail(Bad{"EXEPACK relocation marker missing"});
    ByteReader t(module);
    (void)bin::read_slice(t, marker + kMarker.size());  // cannot fail: the marker lies inside
    auto table = read_relocations(t);
    if (!table) return fail(table.error());

    const std::size_t n = table->size() / 4;
    const std::size_t header_size = (kMzHeaderBytes + 4 * n + 15) & ~std::size_t{15};
    const std::size_t total = header_size + image_size;
    if (total + 511 > kMaxPagedSize || n > 0xFFFF) return fail(Bad{"EXEPACK MZ field exceeds u16"});

    bin::ByteWriter exe(total);
    exe.put_u16(kMzMagic)
        .put_u16(static_cast<std::uint16_t>(total % 512))
        .put_u16(static_cast<std::uint16_t>((total + 511) / 512))
        .put_u16(static_cast<std::uint16_t>(n))
        .put_u16(static_cast<std::uint16_t>(header_size / 16))
        .put_u16(*min_extra)
        .put_u16(0xFFFF)  // maximum extra paragraphs
        .put_u16(header->ss)
        .put_u16(header->sp)
        .put_u16(0)  // checksum
        .put_u16(header->ip)
        .put_u16(header->cs)
        .put_u16(static_cast<std::uint16_t>(kMzHeaderBytes))  // relocation table offset
        .put_u16(0)                                           // overlay number
        .put_bytes(*table)
        .put_fill(header_size - kMzHeaderBytes - table->size(), 0)
        .put_bytes(image);
    return Unpacked{std::move(exe).take(), n, *lowest};
}

}  // namespace engine::exepack
