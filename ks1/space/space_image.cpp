/*
 * Cuts the data segment out of S.DAT, widens it to a full 64 KiB segment and gives little-endian
 * access to it by 16-bit offset. build_space_image has to run before the accessors are used,
 * because load_sdat returns the segment at the length it was cut to and the accessors panic on an
 * image of another size. The peek and poke functions forward to the image functions on game.image,
 * so the size check and the wrap rule stay in one place. The record, label and click-map readers
 * work out a wrapped offset and go through the same accessors. The party block is a separate
 * buffer with its own, more lenient bounds.
 */
#include "ks1/space/space_image.h"

#include <fmt/format.h>

#include "engine/core/panic.h"
#include "ks1/machine/memory_image.h"
#include "ks1/space/space_game.h"

namespace ks1::state {

namespace {

// The exact size lets the accessors index with a 16-bit offset and no range test: the largest
// offset, 0xFFFF, is the last byte of the image.
void check_image(ByteView image) {
    if (image.size() != kSpaceImageBytes)
        engine::panic(fmt::format("S: the space image holds {} bytes", image.size()));
}

}  // namespace

engine::Result<Bytes> load_sdat(ByteView s_dat) {
    using Kind = SegmentCutError::Kind;
    // The least length ends right after the generator seed, which occupies 0x343A to 0x343D, so a
    // segment too short to hold the seed is an error and is not padded with zeros.
    auto ds = cut_data_segment(s_dat, kSpaceDgroupStart, kSpaceDgroupLeast);
    if (!ds) {
        switch (ds.error().kind) {
            case Kind::Unpack:
                return std::unexpected("S.DAT: " + ds.error().unpack_message);
            case Kind::ShortHeader:
                return std::unexpected(std::string("S.DAT: short header"));
            case Kind::ShortSegment:
                return std::unexpected(std::string("S.DAT: short DGROUP"));
            case Kind::ShortRelocation:
                return std::unexpected(std::string("S.DAT: short relocation"));
        }
    }
    return Bytes(ds->begin(), ds->end());
}

engine::Result<SpaceImageParts> build_space_image(ByteView s_dat, Bytes party, Bytes side) {
    auto image = load_sdat(s_dat);
    if (!image) return std::unexpected(image.error());
    // The party block must have its exact length, while side is passed on at whatever length it
    // has.
    if (party.size() != kPartyBlockBytes)
        return std::unexpected(std::string("S: invalid party block length"));
    // Bytes beyond the cut segment become zero. This must come before the pointer is stored, since
    // set_image_dword panics on an image that is not yet full size.
    image->resize(kSpaceImageBytes, 0);
    // The low word, offset 0, lands at 0x3456 and the high word, segment 0x9000, at 0x3458.
    set_image_dword(*image, kPartyFarPointer, 0x90000000u);
    return SpaceImageParts{std::move(*image), std::move(party), std::move(side)};
}

std::uint8_t image_byte(ByteView image, std::uint16_t offset) {
    check_image(image);
    return image[offset];
}

std::uint16_t image_word(ByteView image, std::uint16_t offset) {
    check_image(image);
    // The cast on offset + 1 makes the high byte of a word at 0xFFFF come from byte 0; without it
    // the index would be 0x10000, one past the end.
    return static_cast<std::uint16_t>(image[offset] | image[static_cast<std::uint16_t>(offset + 1)]
                                                          << 8);
}

std::uint32_t image_dword(ByteView image, std::uint16_t offset) {
    // The low word comes first: bytes 78 56 34 12 read as 0x5678 and 0x1234 and combine to
    // 0x12345678.
    return image_word(image, offset) |
           std::uint32_t{image_word(image, static_cast<std::uint16_t>(offset + 2))} << 16;
}

void set_image_byte(Bytes& image, std::uint16_t offset, std::uint8_t value) {
    check_image(image);
    image[offset] = value;
}

void set_image_word(Bytes& image, std::uint16_t offset, std::uint16_t value) {
    check_image(image);
    image[offset] = static_cast<std::uint8_t>(value);
    // Wraps exactly as image_word does, so a word written at 0xFFFF reads back unchanged.
    image[static_cast<std::uint16_t>(offset + 1)] = static_cast<std::uint8_t>(value >> 8);
}

void set_image_dword(Bytes& image, std::uint16_t offset, std::uint32_t value) {
    set_image_word(image, offset, static_cast<std::uint16_t>(value));
    set_image_word(image, static_cast<std::uint16_t>(offset + 2),
                   static_cast<std::uint16_t>(value >> 16));
}

std::optional<Bytes> image_far_string(ByteView image, std::uint16_t cell) {
    // A cell holds the offset word, then the segment word. A pointer into another segment gives no
    // value, which differs from the empty text returned when the first byte is NUL.
    if (image_word(image, static_cast<std::uint16_t>(cell + 2)) != kSpaceSegment)
        return std::nullopt;
    const std::uint16_t start = image_word(image, cell);
    Bytes text;
    // The bound stops the scan after one full lap of the segment when the image holds no NUL byte
    // at all.
    for (std::uint32_t i = 0; i < kSpaceImageBytes; ++i) {
        const std::uint8_t b = image[static_cast<std::uint16_t>(start + i)];
        if (b == 0) break;
        text.push_back(b);
    }
    return text;
}

// Entries are nine bytes: four words for the start in a, the start in b, the extent in a and the
// extent in b, then the code byte. Where entries overlap, the one with the lower index wins.
std::optional<std::uint8_t> image_click_map_hit(ByteView image, std::uint16_t base,
                                                std::uint32_t first, std::uint32_t end,
                                                std::int16_t a, std::int16_t b) {
    for (std::uint32_t i = first; i < end; ++i) {
        const auto at = static_cast<std::uint16_t>(base + 9 * i);
        const auto field = [&](unsigned k) {
            return image_word(image, static_cast<std::uint16_t>(at + 2 * k));
        };
        const std::uint8_t code = image_byte(image, static_cast<std::uint16_t>(at + 8));
        // A zero code ends the table early, so entries after it are not tested even when end lies
        // further on.
        if (code == 0) return std::nullopt;
        const auto a0 = static_cast<std::int16_t>(field(0));
        const auto b0 = static_cast<std::int16_t>(field(1));
        // The far edges are exclusive. Starts 10 and 20 with extents 30 and 5 hold a from 10 to 39
        // and b from 20 to 24. The sum is cut to 16 bits before it is read as signed.
        const auto a1 = static_cast<std::int16_t>(field(0) + field(2));
        const auto b1 = static_cast<std::int16_t>(field(1) + field(3));
        if (a0 <= a && a < a1 && b0 <= b && b < b1) return code;
    }
    return std::nullopt;
}

std::uint8_t space_peek_byte(const SpaceGame& game, std::uint16_t offset) {
    return image_byte(game.image, offset);
}
void space_poke_byte(SpaceGame& game, std::uint16_t offset, std::uint8_t value) {
    set_image_byte(game.image, offset, value);
}
std::uint16_t space_peek_word(const SpaceGame& game, std::uint16_t offset) {
    return image_word(game.image, offset);
}
void space_poke_word(SpaceGame& game, std::uint16_t offset, std::uint16_t value) {
    set_image_word(game.image, offset, value);
}
std::uint32_t space_peek_dword(const SpaceGame& game, std::uint16_t offset) {
    return image_dword(game.image, offset);
}
void space_poke_dword(SpaceGame& game, std::uint16_t offset, std::uint32_t value) {
    set_image_dword(game.image, offset, value);
}

// The index is not checked against an array length; the offset wraps, so base 0xFFF0 with index 8
// reads the word at 0.
std::uint16_t space_word_element(const SpaceGame& game, std::uint16_t base, std::uint16_t index) {
    return space_peek_word(game, static_cast<std::uint16_t>(base + 2 * index));
}
void space_set_word_element(SpaceGame& game, std::uint16_t base, std::uint16_t index,
                            std::uint16_t value) {
    space_poke_word(game, static_cast<std::uint16_t>(base + 2 * index), value);
}

// The byte argument is an offset inside the record, not an index of words: record 2, byte 4 is
// 0x3AB0 + 20 + 4 = 0x3AC8.
std::uint16_t space_ship_word(const SpaceGame& game, std::uint16_t record, std::uint16_t byte) {
    return space_peek_word(game, static_cast<std::uint16_t>(kShipRecords + 10 * record + byte));
}
void space_set_ship_word(SpaceGame& game, std::uint16_t record, std::uint16_t byte,
                         std::uint16_t value) {
    space_poke_word(game, static_cast<std::uint16_t>(kShipRecords + 10 * record + byte), value);
}

std::optional<Bytes> space_far_string(const SpaceGame& game, std::uint16_t cell) {
    return image_far_string(game.image, cell);
}

std::array<std::pair<std::uint16_t, std::uint16_t>, 5> space_read_cells(
    const SpaceGame& game, const std::array<std::uint16_t, 5>& offsets) {
    std::array<std::pair<std::uint16_t, std::uint16_t>, 5> out{};
    for (std::size_t i = 0; i < offsets.size(); ++i)
        out[i] = {offsets[i], space_peek_word(game, offsets[i])};
    return out;
}

std::array<std::pair<std::uint16_t, std::uint16_t>, 4> space_read_cells_packed(
    const SpaceGame& game, std::uint64_t offsets) {
    std::array<std::pair<std::uint16_t, std::uint16_t>, 4> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Shifting by 16 per step and cutting to 16 bits picks the next offset: 0x0004000300020001
        // yields 1, 2, 3, 4.
        const auto at = static_cast<std::uint16_t>(offsets >> (16 * i));
        out[i] = {at, space_peek_word(game, at)};
    }
    return out;
}

std::array<std::uint16_t, 6> read_ground_words(ByteView ground,
                                               const std::array<std::uint16_t, 6>& offsets) {
    std::array<std::uint16_t, 6> out{};
    // Unlike the image accessors this does not wrap: the second byte of a word at 0xFFFF is looked
    // up at 0x10000 and reads 0 unless the ground data reaches that far.
    const auto byte = [&](std::size_t at) -> std::uint16_t {
        return at < ground.size() ? ground[at] : 0;
    };
    for (std::size_t i = 0; i < offsets.size(); ++i)
        out[i] = static_cast<std::uint16_t>(byte(offsets[i]) | byte(offsets[i] + 1u) << 8);
    return out;
}

std::vector<std::uint64_t> space_read_records8(const SpaceGame& game, std::uint16_t base,
                                               std::uint16_t first, std::uint16_t end) {
    std::vector<std::uint64_t> out;
    for (std::uint32_t i = first; i < end; ++i) {
        const auto at = static_cast<std::uint16_t>(base + 8 * i);
        // The dword at the record's start fills bits 0 to 31 and the one four bytes on fills bits
        // 32 to 63.
        out.push_back(space_peek_dword(game, at) |
                      std::uint64_t{space_peek_dword(game, static_cast<std::uint16_t>(at + 4))}
                          << 32);
    }
    return out;
}

std::vector<SpaceLabel> space_read_text_table(const SpaceGame& game, std::uint16_t first,
                                              std::uint16_t end) {
    std::vector<SpaceLabel> out;
    for (std::uint32_t i = first; i < end; ++i) {
        // Entry 2 starts at 0x0CB3 + 18 = 0x0CC5. Its text pointer is at byte 4 and its colour at
        // byte 8; the label has no text when the pointer names another segment.
        const auto at = static_cast<std::uint16_t>(kTextTable + 9 * i);
        out.push_back(SpaceLabel{
            space_far_string(game, static_cast<std::uint16_t>(at + 4)),
            static_cast<std::int16_t>(space_peek_word(game, at)),
            static_cast<std::int16_t>(space_peek_word(game, static_cast<std::uint16_t>(at + 2))),
            space_peek_byte(game, static_cast<std::uint16_t>(at + 8))});
    }
    return out;
}

std::optional<std::uint8_t> click_map_hit(const SpaceGame& game, std::uint16_t base,
                                          std::uint32_t first, std::uint32_t end, std::int16_t a,
                                          std::int16_t b) {
    return image_click_map_hit(game.image, base, first, end, a, b);
}

std::uint16_t space_rand_next(SpaceGame& game) {
    // The product wraps modulo 2^32, which the sequence depends on. From seed 0 the new seed is 1
    // and the result 0; the next seed is 22,695,478 and the result 346.
    const std::uint32_t seed = space_peek_dword(game, kSpaceSeed) * 22695477u + 1u;
    // The whole seed is stored in the image, so a changed image byte there changes later draws,
    // and the draw count shows up in anything computed over the image.
    space_poke_dword(game, kSpaceSeed, seed);
    return static_cast<std::uint16_t>((seed >> 16) & 0x7FFF);
}

// An index past the end is tolerated here, whereas an image of the wrong size panics.
std::uint8_t party_byte(const SpaceGame& game, std::size_t index) {
    return index < game.party.size() ? game.party[index] : 0;
}

void set_party_byte(SpaceGame& game, std::size_t index, std::uint8_t value) {
    if (index < game.party.size()) game.party[index] = value;
}

}  // namespace ks1::state
