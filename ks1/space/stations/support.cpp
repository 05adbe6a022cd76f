/*
 * Finds a support routine by name and runs it on far memory, byte by byte through the services.
 * The dispatcher checks the number of words against the table first, so the routines can index
 * their fixed words directly. Text routines copy a far string into a buffer and work on the copy.
 * Offsets wrap at 16 bits while the segment stays as given. The code also looks for a matching
 * program slot in the party block and makes a zeroed work buffer.
 */
#include "ks1/space/stations/support.h"

#include <string>

#include "ks1/space/stations/forwards.h"

namespace ks1::support {
namespace {

using host::Args;
using host::RoutineResult;

constexpr std::size_t kStringLimit = 4096;
constexpr std::uint32_t kWidthLimit = 65535;

std::uint16_t w16(Args a, std::size_t i) {
    return static_cast<std::uint16_t>(host::arg(a, i));
}

void write_bytes(host::SpaceServices& s, std::uint16_t offset, std::uint16_t segment,
                 engine::ByteView bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        s.write_far(static_cast<std::uint16_t>(offset + i), segment, bytes[i], 1);
}

// The words are offset, segment, count and fill byte. A count of 0 writes nothing; offset 0xFFFE
// with count 3 fills 0xFFFE, 0xFFFF and 0 of the same segment.
RoutineResult setmem(host::SpaceServices& s, Args a) {
    const std::uint16_t count = w16(a, 2);
    for (std::uint32_t i = 0; i < count; ++i)
        s.write_far(static_cast<std::uint16_t>(w16(a, 0) + i), w16(a, 1),
                    static_cast<std::uint8_t>(a[3]), 1);
    return RoutineResult::ok();
}

RoutineResult strchr(host::SpaceServices& s, Args a) {
    auto text = read_far_string(s, w16(a, 0), w16(a, 1));
    if (!text) return RoutineResult::err(std::move(text.error()));
    // The terminator goes back on so that a search for 0 finds the end of the text, as in C: for
    // "AB" at offset 100 it answers 102. A miss answers zero in both registers.
    text->push_back(0);
    const auto wanted = static_cast<std::uint8_t>(a[2]);
    for (std::size_t i = 0; i < text->size(); ++i)
        if ((*text)[i] == wanted)
            return RoutineResult::ok(static_cast<std::uint16_t>(w16(a, 0) + i), w16(a, 1));
    return RoutineResult::ok();
}

// The text is built in full before the first write, so a failed format leaves the destination
// untouched, and the destination may overlap the format or a string argument. The answer is the
// length without the terminator.
RoutineResult sprintf(host::SpaceServices& s, Args a) {
    auto format_text = read_far_string(s, w16(a, 2), w16(a, 3));
    if (!format_text) return RoutineResult::err(std::move(format_text.error()));
    auto text = format(s, *format_text, a.subspan(4));
    if (!text) return RoutineResult::err(std::move(text.error()));
    text->push_back(0);
    write_bytes(s, w16(a, 0), w16(a, 1), *text);
    return RoutineResult::ok(static_cast<std::uint16_t>(text->size() - 1));
}

// The source comes first, then the destination and the count. Bytes are copied upward one at a
// time, so a destination one byte above the source fills up with the source's first byte.
RoutineResult struct_copy(host::SpaceServices& s, Args a) {
    const std::uint16_t count = w16(a, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t b = s.read_far(static_cast<std::uint16_t>(w16(a, 0) + i), w16(a, 1), 1);
        s.write_far(static_cast<std::uint16_t>(w16(a, 2) + i), w16(a, 3), b, 1);
    }
    return RoutineResult::ok(w16(a, 2));
}

struct Support {
    std::string_view name;
    std::size_t least;
    RoutineResult (*routine)(host::SpaceServices&, Args);
};

constexpr Support kSupport[] = {
    {"setmem", 4, setmem},
    {"strchr", 3, strchr},
    {"sprintf", 4, sprintf},
    {"struct_copy", 5, struct_copy},
};

bool is_flag(std::uint8_t c) {
    return c == ' ' || c == '#' || c == '+' || c == '-' || c == '0';
}

}  // namespace

// The limit counts the terminator, so the longest text that succeeds has 4,095 bytes.
engine::Result<engine::Bytes> read_far_string(host::SpaceServices& services, std::uint16_t offset,
                                              std::uint16_t segment) {
    engine::Bytes text;
    for (std::size_t i = 0; i < kStringLimit; ++i) {
        const auto b = static_cast<std::uint8_t>(
            services.read_far(static_cast<std::uint16_t>(offset + i), segment, 1));
        if (b == 0) return text;
        text.push_back(b);
    }
    return engine::fail("S station: unterminated string");
}

engine::Result<engine::Bytes> format(host::SpaceServices& services, engine::ByteView f,
                                     std::span<const std::int32_t> values) {
    engine::Bytes out;
    std::size_t k = 0;
    const std::size_t n = f.size();
    std::size_t i = 0;
    while (i < n) {
        if (f[i] != '%') {
            out.push_back(f[i++]);
            continue;
        }
        const std::size_t start = i++;
        bool left = false;
        // A leading 0 is skipped here as a flag, so "%05d" with 42 gives three spaces and 42, not
        // zeros.
        for (; i < n && is_flag(f[i]); ++i)
            if (f[i] == '-') left = true;
        std::uint32_t width = 0;
        for (; i < n && f[i] >= '0' && f[i] <= '9'; ++i) {
            width = width * 10 + (f[i] - '0');
            // Checking after each digit keeps the sum far from 32-bit overflow: it never exceeds
            // 65,535 · 10 + 9.
            if (width > kWidthLimit) return engine::fail("S station: excessive format width");
        }
        if (i >= n) {
            out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(start), f.end());
            break;
        }
        const std::uint8_t conversion = f[i++];
        if (conversion == '%') {
            out.push_back('%');
            continue;
        }
        const bool known =
            conversion == 'c' || conversion == 'd' || conversion == 'u' || conversion == 's';
        // An unknown conversion is copied as it stands and takes no value, so "%ld" comes out as
        // "%ld".
        if (!known) {
            out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(start),
                       f.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (k >= values.size()) return engine::fail("S station: missing format argument");
        const std::int32_t value = values[k++];
        engine::Bytes piece;
        if (conversion == 'c') {
            piece.push_back(static_cast<std::uint8_t>(value));
        } else if (conversion == 'd' || conversion == 'u') {
            // Only the low 16 bits count: 65535 prints as -1 with d and as 65535 with u.
            const std::string digits = conversion == 'd'
                                           ? std::to_string(static_cast<std::int16_t>(value))
                                           : std::to_string(static_cast<std::uint16_t>(value));
            piece.assign(digits.begin(), digits.end());
        } else {
            if (k >= values.size()) return engine::fail("S station: missing far string segment");
            const std::int32_t segment = values[k++];
            auto text = read_far_string(services, static_cast<std::uint16_t>(value),
                                        static_cast<std::uint16_t>(segment));
            if (!text) return std::unexpected(std::move(text.error()));
            piece = std::move(*text);
        }
        const std::size_t pad = piece.size() < width ? width - piece.size() : 0;
        if (!left) out.insert(out.end(), pad, ' ');
        out.insert(out.end(), piece.begin(), piece.end());
        if (left) out.insert(out.end(), pad, ' ');
    }
    // The values must be used up exactly; one left over fails the whole call, just as a missing
    // one does.
    if (k != values.size()) return engine::fail("S station: unused format arguments");
    return out;
}

host::RoutineResult call_support_routine(host::SpaceServices& services, std::string_view name,
                                         host::Args words, std::uint32_t) {
    for (const Support& s : kSupport) {
        if (s.name != name) continue;
        if (words.size() < s.least)
            return RoutineResult::err("S station " + std::string(name) + ": missing arguments");
        return s.routine(services, words);
    }
    return RoutineResult::not_handled();
}

}  // namespace ks1::support

namespace ks1::stations {

// The argument serves as an index from byte 172 of the party block, and the low four bits found
// there are the value sought. One of the ten slots matches when its byte is above 15 and has the
// same low bits: for 3, the byte 0x13 matches and 0x03 does not.
host::RoutineResult matching_program_is_loaded(host::SpaceServices& services,
                                               std::int32_t program) {
    if (program < 0) return host::RoutineResult::ok();
    constexpr std::uint16_t kSlots = 172;
    const std::uint8_t wanted =
        services.read_ptr_u8(static_cast<std::uint16_t>(kSlots + program)) & 15;
    for (std::uint16_t i = 0; i < 10; ++i) {
        const std::uint8_t v = services.read_ptr_u8(kSlots + i);
        if (v > 15 && (v & 15) == wanted) return host::RoutineResult::ok(1);
    }
    return host::RoutineResult::ok();
}

}  // namespace ks1::stations

namespace ks1::boot {

engine::Bytes new_work_buffer() {
    return engine::Bytes(8200, 0);
}

}  // namespace ks1::boot
