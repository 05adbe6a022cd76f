/*
 * Assembles the chargen data segment in memory and wraps it as a program file. The setters write
 * straight into one 64 KB buffer, so a later write replaces an earlier one at the same offset.
 * Texts without a fixed place are stacked by add_text, and the table helpers store the offsets it
 * returns. exe puts the segment behind filler code, and file packs the result.
 */
#include "tests/kit/cg_dat.h"

#include <algorithm>
#include <stdexcept>

namespace kit {

namespace {

constexpr std::uint16_t kPaletteWords = 0x3692;
constexpr std::uint16_t kAdvances = 0x358E;
constexpr std::uint16_t kClasses = 0x3CE5;
constexpr std::uint16_t kSkills = 0x1184;
constexpr std::uint16_t kItems = 0x16C2;
constexpr std::uint8_t kFiller = 0x90;

}  // namespace

CgDat::CgDat() : ds_(0x10000, 0) {
    for (unsigned i = 0; i < 16; ++i)
        word(static_cast<std::uint16_t>(kPaletteWords + 2 * i), 0xFFFF);
}

CgDat& CgDat::byte(std::uint16_t at, std::uint8_t value) {
    ds_[at] = value;
    return *this;
}

// The last offset that works is 0xFFFE; poke_u16 throws for 0xFFFF, as the high byte would not
// fit.
CgDat& CgDat::word(std::uint16_t at, std::uint16_t value) {
    poke_u16(ds_, at, value);
    return *this;
}

CgDat& CgDat::bytes(std::uint16_t at, ByteView value) {
    if (at + value.size() > ds_.size()) throw std::out_of_range("kit: CgDat bytes past the end");
    std::copy(value.begin(), value.end(), ds_.begin() + at);
    return *this;
}

CgDat& CgDat::text_at(std::uint16_t at, std::string_view latin1) {
    Bytes b(latin1.begin(), latin1.end());
    b.push_back(0);
    return bytes(at, b);
}

std::uint16_t CgDat::add_text(std::string_view latin1) {
    const std::uint16_t at = next_text_;
    text_at(at, latin1);
    // The extra 1 is the zero byte: after a three-letter text at 0xE000 the next goes to 0xE004.
    next_text_ = static_cast<std::uint16_t>(at + latin1.size() + 1);
    return at;
}

CgDat& CgDat::pointer_table(std::uint16_t table, const std::vector<std::string_view>& texts) {
    for (std::size_t n = 0; n < texts.size(); ++n)
        word(static_cast<std::uint16_t>(table + 2 * n), add_text(texts[n]));
    return *this;
}

CgDat& CgDat::font_tables(const std::array<std::uint8_t, 256>& advance,
                          const std::array<std::uint8_t, 256>& classes) {
    bytes(kAdvances, advance);
    return bytes(kClasses, classes);
}

// Fills bytes 0-1, 6 and 7 of the 8-byte definition. Bytes 2 to 5 keep what they hold, so callers
// set the text pointer there themselves.
CgDat& CgDat::skill(std::uint8_t k, std::string_view name, std::uint8_t type, std::uint8_t slot) {
    const auto at = static_cast<std::uint16_t>(kSkills + 8 * k);
    word(at, add_text(name));
    byte(static_cast<std::uint16_t>(at + 6), type);
    return byte(static_cast<std::uint16_t>(at + 7), slot);
}

CgDat& CgDat::item(std::uint8_t i, std::uint8_t type, std::string_view name) {
    const auto at = static_cast<std::uint16_t>(kItems + 3 * i);
    byte(at, type);
    return word(static_cast<std::uint16_t>(at + 1), add_text(name));
}

MzExe CgDat::exe(std::size_t segment_bytes) const {
    MzExe exe;
    // The filler puts DS:0000 at image offset 0x9240, so DS:1136 is found at 0xA376. A smaller
    // segment_bytes cuts the image short, and a larger one than the segment is capped.
    exe.image.assign(kCgSegmentInImage, kFiller);
    exe.image.insert(
        exe.image.end(), ds_.begin(),
        ds_.begin() + static_cast<std::ptrdiff_t>(std::min(segment_bytes, ds_.size())));
    return exe;
}

Bytes CgDat::file(std::size_t segment_bytes) const {
    return pack(exe(segment_bytes));
}

}  // namespace kit
