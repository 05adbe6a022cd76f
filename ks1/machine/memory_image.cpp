/*
 * Serves the image's slower reads and writes and builds the data segment from a packed program.
 * The BIOS tick count lives in its own integer, so both read_other and store lay its four cells
 * over whatever buffer that segment has, even when it has none. Building a data segment unpacks
 * the program, finds the segment behind the file header, copies it and then relocates the copy;
 * the unpacked file itself stays unchanged.
 */
#include "ks1/machine/memory_image.h"

#include <algorithm>

#include "engine/data/exepack.h"

namespace ks1 {

std::uint32_t GroundMemory::read_other(std::uint16_t segment, std::uint16_t offset,
                                       unsigned width) const {
    const Bytes* buffer = nullptr;
    if (const auto it = segments.find(segment); it != segments.end()) buffer = &it->second;
    std::uint32_t value = 0;
    // Whole reads inside the buffer need no test per byte. The sum is taken in size_t so that it
    // cannot wrap: offset 0xFFFF with width 2 gives 0x10001 and fails for a 65,536-byte buffer.
    if (buffer && segment != kBiosSegment && std::size_t{offset} + width <= buffer->size()) {
        for (unsigned i = 0; i < width; ++i)
            value |= std::uint32_t{(*buffer)[offset + i]} << (8 * i);
        return value;
    }
    // Each byte finds its own source: four bytes at 0040:006A are two from the buffer, then the
    // two low tick bytes.
    for (unsigned i = 0; i < width; ++i) {
        const auto position = static_cast<std::uint16_t>(offset + i);
        std::uint32_t byte = 0;
        if (segment == kBiosSegment && position >= kBiosTicks && position < kBiosTicks + 4) {
            byte = (bios_ticks >> (8 * (position - kBiosTicks))) & 0xFF;
        } else if (buffer && position < buffer->size()) {
            byte = (*buffer)[position];
        }
        value |= byte << (8 * i);
    }
    return value;
}

void GroundMemory::store(std::uint16_t segment, std::uint16_t offset, ByteView bytes) {
    if (segment == kDataSegment) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            ds[static_cast<std::uint16_t>(offset + i)] = bytes[i];
        return;
    }
    Bytes* buffer = nullptr;
    if (const auto it = segments.find(segment); it != segments.end()) buffer = &it->second;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto position = static_cast<std::uint16_t>(offset + i);
        if (segment == kBiosSegment && position >= kBiosTicks && position < kBiosTicks + 4) {
            const unsigned shift = 8 * (position - kBiosTicks);
            // Replaces one byte of the count: 0xAA stored at 0x006D turns 0x11223344 into
            // 0x1122AA44.
            bios_ticks = (bios_ticks & ~(0xFFu << shift)) | std::uint32_t{bytes[i]} << shift;
        } else if (buffer && position < buffer->size()) {
            (*buffer)[position] = bytes[i];
        }
    }
}

namespace state {

namespace {

std::uint16_t word_at(ByteView bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

Ds make_ds(ByteView bytes) {
    Ds ds{};
    // std::copy_n: an empty view may hold a null pointer, which memcpy must never see.
    std::copy_n(bytes.begin(), std::min(bytes.size(), ds.size()), ds.begin());
    return ds;
}

std::expected<Ds, SegmentCutError> cut_data_segment(ByteView packed, std::uint32_t start,
                                                    std::size_t least) {
    using Kind = SegmentCutError::Kind;
    auto unpacked = engine::exepack::unpack(packed);
    if (!unpacked)
        return std::unexpected(SegmentCutError{Kind::Unpack, unpacked.error().to_text()});
    const ByteView exe = unpacked->exe;
    const std::size_t length = exe.size();
    if (length < 10) return std::unexpected(SegmentCutError{Kind::ShortHeader, {}});
    // The header word at 8 counts 16-byte paragraphs: 0x20 of them and a start of 0x20620 give
    // file position 0x20820.
    const std::size_t at = std::size_t{word_at(exe, 8)} * 16 + start;
    // The first test keeps the subtraction in the second from wrapping.
    if (length < at || length - at < least)
        return std::unexpected(SegmentCutError{Kind::ShortSegment, {}});
    Ds ds = make_ds(exe.subspan(at));

    // Past `at` the header words at 6 and 0x18 are in the file.
    const std::size_t count = word_at(exe, 6);
    const std::size_t table = word_at(exe, 0x18);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = table + 4 * i;
        // A table that runs past the file fails the whole cut, so no partly relocated segment is
        // returned.
        if (entry + 4 > length) return std::unexpected(SegmentCutError{Kind::ShortRelocation, {}});
        const std::uint32_t linear =
            std::uint32_t{word_at(exe, entry + 2)} * 16 + word_at(exe, entry);
        // 0xFFFE is the last position where a whole word fits. Entry 2062:0010 is linear 0x20630,
        // which is position 0x10 for a start of 0x20620.
        if (linear < start || linear - start > 0xFFFE) continue;
        const std::uint32_t position = linear - start;
        const auto word = static_cast<std::uint16_t>(ds[position] | ds[position + 1] << 8);
        // A stored segment 0x2062 becomes 0x3062, the data segment's number in the image.
        const auto relocated = static_cast<std::uint16_t>(word + kLoadSegment);
        ds[position] = static_cast<std::uint8_t>(relocated);
        ds[position + 1] = static_cast<std::uint8_t>(relocated >> 8);
    }
    return ds;
}

std::optional<Ds> data_segment_from_exe(ByteView t_dat) {
    auto ds = cut_data_segment(t_dat, kDataSegmentStart, 1);
    if (!ds) return std::nullopt;
    return *ds;
}

}  // namespace state
}  // namespace ks1
