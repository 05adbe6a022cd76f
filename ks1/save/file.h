#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/core/result.h"
#include "engine/io/save_image.h"
#include "ks1/save/state.h"

// The .kssav file: a header, tagged sections and an end record with an FNV-1a 64 checksum of
// everything before it.
namespace ks1::save {

inline constexpr std::array<std::uint8_t, 8> kMagic = {'K', 'S', '1', 'S', 'A', 'V', 'E', 0};
inline constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::size_t kMaxLabelBytes = 255;
// Larger inputs are refused before anything is read.
inline constexpr std::size_t kMaxSaveBytes = 16u << 20;
inline constexpr std::size_t kMaxSegments = 256;
inline constexpr std::size_t kLoopBytes = 33;

// The state of a save file, or a message beginning "restore: " and the path. Refuses files above
// 16 MiB before reading them.
engine::Result<SaveState> read_save_file(const std::filesystem::path& path);

// The file's bytes; never fails.
Bytes encode(const SaveState& state);

// The file's bytes before its end record, with room for it: `encode` is these followed by
// append_end of their FNV-1a 64 checksum.
Bytes encode_body(const SaveState& state);
inline constexpr std::size_t kEndRecordBytes = 12;
// How many bodies encode_body has made in this process: what shows a path encodes once.
std::uint64_t body_encodings();
// The bytes of a body from encode_body before its first typed section (SQD, PLAY): the body
// the same state without its squad and play parts encodes to.
std::size_t plain_body_bytes(ByteView body);
// Appends the end record: "END " and the checksum, little-endian.
void append_end(Bytes& body, std::uint64_t checksum);
// Appends the end record of the body's checksum: encode is encode_body, then seal. The sealer of
// an engine::OfferedSave that hands over encode_body's bytes.
void seal(Bytes& body);
// The state, or a complete message beginning "save: " (or "play: " from the typed sections).
// Where the typed sections of a body (from encode_body) or of a sealed image lie, found by
// their tags and lengths alone (no checksum or payload is checked): the PLAY payload's offset
// and length, whether a SQD section is there, and where the sections end (the end record's
// offset in a sealed image, else the body's length). Malformed bytes give no PLAY payload.
struct TypedSections {
    std::optional<std::size_t> play;
    std::size_t play_bytes = 0;
    bool squad = false;
    std::size_t end = 0;
};
TypedSections typed_sections(ByteView bytes);

engine::Result<SaveState> decode(ByteView bytes);
// The state of the bytes before an end record, as encode_body makes them: every check of
// decode but the end record's.
engine::Result<SaveState> decode_body(ByteView body);
// decode of a sealed image, else decode_body.
engine::Result<SaveState> decode_offered(const engine::OfferedSave& save);
// decode_offered without the typed sections (SQD, PLAY), whose payloads are passed over
// unread: what judges a save by its plain sections needs no more.
engine::Result<SaveState> decode_plain(const engine::OfferedSave& save);

// The LOOP payload: the three flag-sized fields first, then the ticks and npc_moved.
Bytes encode_loop_section(const LoopState& loop);
engine::Result<LoopState> decode_loop_section(ByteView payload);

// "save: " + the size + " bytes exceeds the 16 MiB limit", behind `prefix`.
std::string size_limit_text(std::string_view prefix, std::uint64_t size);

}  // namespace ks1::save
