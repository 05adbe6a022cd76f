#pragma once

// The canonical state record's schema read as a layout table: byte blocks of the 1990 memory
// image decoded into record blocks, the party block encoded back into bytes, the leaves of a
// block listed as symbol entries, paths looked up in records, and the hex texts and digests
// that records carry. All functions are pure; a malformed schema, which the embedded one never
// is, panics.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json/read.h"
#include "engine/core/result.h"

namespace app::schema {

using engine::Bytes;
using engine::ByteView;
using engine::json::Value;

// The embedded text of "ks1-lab/state.schema.json", CR LF line ends included.
std::string_view schema_text();

// The parsed schema, shared and immutable: parsed on first use (panics with "reviewed schema"
// when the text does not parse).
const Value& reviewed_schema();

// One leaf of a block: its dotted path, the block offset of its first byte, its width in bytes.
struct SymbolEntry {
    std::string name;
    std::uint64_t address = 0;
    std::uint64_t width = 0;
    bool is_cstr = false;
    bool is_bytes = false;
    bool operator==(const SymbolEntry&) const = default;
};

struct FieldType {
    std::string base;
    std::uint64_t count = 1;
};

// The first element of the node's `anyOf` when it has one, else the node.
const Value& first_alternative(const Value& node);
// The byte offset that the node's `x-src` names: the text after its first "+" is "0x" and hex
// digits, or decimal digits, and nothing more.
std::optional<std::uint64_t> source_offset(const Value& node);
// The base type and element count of the node's `x-type` (panics: "field type", "array size").
FieldType field_type(const Value& node);
// Bytes of one element of a base type.
std::uint64_t type_width(std::string_view base);

// One JSON integer per `width`-byte chunk of `bytes`, little-endian (a short tail is ignored);
// signed for "s8" and "s16", unsigned otherwise. Widths above 4 read 4 bytes.
Value ints_from_bytes(ByteView bytes, std::uint64_t width, std::string_view base);

// The record block that `node` lays out, from `block`. Bytes past the end of `block` read as 0.
Value decode_struct(const Value& node, ByteView block);

// The 3974-byte party block of a record's party value, or the first error.
inline constexpr std::size_t kPartyBytes = 3974;
engine::Result<Bytes> encode_party(const Value& party_node, const Value& party);

// The leaves of the block that `node` lays out, named prefix.key..., at base + offset.
std::vector<SymbolEntry> collect_symbols(const Value& node, std::string_view prefix,
                                         std::uint64_t base);

// The value at a dotted path with [index] steps, or null when a step finds nothing.
const Value* lookup_path(const Value& value, std::string_view path);

// Byte N of the field at a "path+N" target of a record ("path" alone reads byte 0).
std::optional<std::uint8_t> read_record_byte(const Value& record, std::string_view target);

// An unsigned decimal with one optional leading "+", or none (empty, a lone sign, another
// character, or beyond `max`).
std::optional<std::uint64_t> parse_index(std::string_view text, std::uint64_t max = UINT64_MAX);

// Two hex digits (either case) a byte; "invalid hex bytes" otherwise.
engine::Result<Bytes> parse_hex_bytes(std::string_view text);
// Eight lower-case hex digits a word, most significant first.
void push_hex_words(std::span<const std::uint32_t> words, std::string& out);
// The SHA-1 digest of the bytes, 40 lower-case hex digits.
std::string sha1_hex(ByteView bytes);

// A SHA-1 digest fed in pieces, for spans too long to hold at once.
class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;
    void update(ByteView bytes);
    // `count` zero bytes.
    void update_zeros(std::uint64_t count);
    // The digest of everything fed, 40 lower-case hex digits; ends the digest.
    std::string hex();

private:
    void* ctx_;
};

}  // namespace app::schema

namespace app::lockstep {

// Two lower-case hex digits a byte, in order.
void push_hex_bytes(engine::ByteView bytes, std::string& out);

}  // namespace app::lockstep
