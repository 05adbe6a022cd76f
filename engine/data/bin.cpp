/*
 * Supplies the error texts, word lists and width check behind the byte reader. to_text() picks the
 * TextForm overload for the error held, and the texts inside go through quoted(), so a control
 * character cannot break the line.
 */
#include "engine/data/bin.h"

#include <fmt/format.h>

namespace engine::bin {

namespace {

// Needs one overload for each alternative of DecodeError::v, or std::visit does not compile.
struct TextForm {
    std::string operator()(const Short& e) const {
        return fmt::format("Short {{ at: {}, need: {}, have: {} }}", e.at, e.need, e.have);
    }
    std::string operator()(const Value& e) const {
        return fmt::format("Value {{ what: {}, got: {}, want: {} }}", quoted(e.what), e.got,
                           e.want);
    }
    std::string operator()(const Bad& e) const { return fmt::format("Bad({})", quoted(e.text)); }
    std::string operator()(const Range& e) const {
        return fmt::format("Range {{ what: {}, got: {}, bits: {} }}", quoted(e.what), e.got,
                           e.bits);
    }
};

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (u < 0x20 || u == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", u);
                else
                    out += c;
        }
    }
    out += '"';
    return out;
}

std::string DecodeError::to_text() const {
    return std::visit(TextForm{}, v);
}

// A short read drops the words collected so far, but the reader stays behind those already taken.
Decoded<std::vector<std::uint16_t>> read_words(ByteReader& r, std::size_t n) {
    return collect<std::uint16_t>(n, [&] { return read_u16(r); });
}

Decoded<std::vector<std::uint32_t>> read_dwords(ByteReader& r, std::size_t n) {
    return collect<std::uint32_t>(n, [&] { return read_u32(r); });
}

std::expected<void, DecodeError> check_fits(std::string_view what, std::uint64_t got,
                                            std::uint64_t bits) {
    // The width is tested first because shifting a 64-bit value by 64 or more is undefined. With 8
    // bits, 255 fits and 256 leaves 1 after the shift.
    if (bits < 64 && got >> bits != 0) return fail(Range{what, got, bits});
    return {};
}

}  // namespace engine::bin
