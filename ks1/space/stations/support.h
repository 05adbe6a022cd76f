#pragma once

#include <cstdint>
#include <span>

#include "engine/core/result.h"
#include "ks1/space/host.h"

// The support routines on far memory (setmem, strchr, sprintf, struct_copy), reached by name
// from the station table; they work only through the services' read_far and write_far.
namespace ks1::support {

// The NUL-terminated text at segment:offset without its zero; 4,096 bytes without a zero fail.
engine::Result<engine::Bytes> read_far_string(host::SpaceServices& services, std::uint16_t offset,
                                              std::uint16_t segment);

// The station formatter over a format text and its values ("%c", "%d", "%u", "%s" taking an
// offset and a segment, "%%"; flags " #+-0", only "-" counting; a width up to 65,535).
engine::Result<engine::Bytes> format(host::SpaceServices& services, engine::ByteView format_text,
                                     std::span<const std::int32_t> values);

}  // namespace ks1::support

namespace ks1::boot {

// The work area that the ground stage's game start installs: 8,200 zero bytes.
engine::Bytes new_work_buffer();

}  // namespace ks1::boot
