/*
 * Turns raw blocks of bytes into JSON records and back, with the schema itself serving as the
 * layout table. A node's x-src gives the offset and its x-type the element type and count;
 * decode_struct walks the nodes to build a record, and collect_into walks them to list leaf
 * entries. encode_party goes the other way: it takes such entries, looks each one up in the record
 * by its path, and lays the bytes into a block that must be covered exactly once. The two walkers
 * apply the same rules for "chars", "objects" and fields without an offset, so a change to one
 * needs the matching change in the other. The hex and SHA-1 helpers at the end produce the texts
 * that records carry.
 */
#include "app/lockstep/schema.h"

#include <array>
#include <charconv>
#include <limits>
#include <map>

#include <openssl/evp.h>

#include "engine/core/json/read.h"
#include "engine/core/latin1.h"
#include "engine/core/panic.h"
#include "engine/core/utf8.h"

namespace app::schema {
namespace {

// The repeated records are placed by these constants, not by an x-src on the "chars" and "objects"
// nodes. Eight records of 256 bytes from 258 end at 2306, and 256 records of 5 bytes from 2690 end
// at 3970, four bytes short of kPartyBytes.
constexpr std::uint64_t kCharsAt = 258;
constexpr std::uint64_t kCharBytes = 256;
constexpr std::uint64_t kChars = 8;
constexpr std::uint64_t kObjectsAt = 2690;
constexpr std::uint64_t kObjectBytes = 5;
constexpr std::uint64_t kObjects = 256;

// Unwraps an anyOf first, so a node given as a list of alternatives is laid out by its first one.
// The result refers into the node, which must outlive it.
const Value& struct_properties(const Value& node) {
    const Value& n = first_alternative(node);
    const auto it = n.find("properties");
    if (it == n.end() || !it->is_object()) engine::panic("struct schema");
    return *it;
}

// Takes the node as it is, without unwrapping an anyOf; struct_properties does that for the item
// node later.
const Value& items_of(const Value& node) {
    const auto it = node.find("items");
    if (it == node.end()) engine::panic("struct schema");
    return *it;
}

// Decides whether a field with a count becomes a list of numbers or stays one value; a "type" that
// is not a plain string counts as no array.
bool is_array_node(const Value& node) {
    const auto it = node.find("type");
    return it != node.end() && it->is_string() && engine::json::text(*it) == "array";
}

// The bytes at [at, at + n) of the block; bytes past its end read 0.
Bytes span_of(ByteView block, std::uint64_t at, std::uint64_t n) {
    Bytes out(n, 0);
    // The test keeps the subtraction below from wrapping when the span starts past the end. With a
    // 10-byte block, at 8 and n 4, two bytes are copied and the other two stay 0.
    if (at < block.size()) {
        const std::uint64_t have = std::min<std::uint64_t>(n, block.size() - at);
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(at), have, out.begin());
    }
    return out;
}

std::string hex_of(ByteView bytes) {
    std::string out;
    lockstep::push_hex_bytes(bytes, out);
    return out;
}

// Joins up to four bytes, lowest first, then reads the sum by its base. The bytes FE FF give 65534
// as "u16" but -2 as "s16", because the narrowing cast brings the sign bit into place.
Value int_of(ByteView bytes, std::string_view base) {
    std::uint32_t v = 0;
    const std::size_t w = std::min<std::size_t>(bytes.size(), 4);
    for (std::size_t i = 0; i < w; ++i) v |= std::uint32_t{bytes[i]} << (8 * i);
    if (base == "s8") return Value(static_cast<std::int64_t>(static_cast<std::int8_t>(v)));
    if (base == "s16") return Value(static_cast<std::int64_t>(static_cast<std::int16_t>(v)));
    return Value(static_cast<std::uint64_t>(v));
}

// The byte view of a block slice for a nested record; the slice may pass the block's end.
Value decode_record(const Value& items, ByteView block, std::uint64_t at, std::uint64_t n) {
    // The copy is n bytes long whatever the block holds, and offsets in the nested node count from
    // the start of this copy, not from the outer block.
    const Bytes bytes = span_of(block, at, n);
    return decode_struct(items, bytes);
}

// Recursive walk behind collect_symbols. The path grows by ".key" or "[n]" and the base by the
// record's place, so an entry's address is measured from the outermost block.
void collect_into(const Value& node, const std::string& prefix, std::uint64_t base,
                  std::vector<SymbolEntry>& out) {
    for (const auto& [key, field] : struct_properties(node).items()) {
        const std::string path = prefix + "." + std::string(key);
        if (key == "objects") {
            // With base 0, objects[2] starts at 2690 + 5 * 2 = 2700, and its fields add their own
            // offsets to that.
            for (std::uint64_t n = 0; n < kObjects; ++n)
                collect_into(items_of(field), path + "[" + std::to_string(n) + "]",
                             base + kObjectsAt + kObjectBytes * n, out);
            continue;
        }
        if (key == "chars") {
            for (std::uint64_t i = 0; i < kChars; ++i)
                collect_into(items_of(field), path + "[" + std::to_string(i) + "]",
                             base + kCharsAt + kCharBytes * i, out);
            continue;
        }
        // The members of "raw" carry offsets of the enclosing block, so the base is passed on
        // unchanged. A "raw" that is not of type object is treated as an ordinary field below.
        if (key == "raw" && field.value("type", Value()) == "object") {
            collect_into(field, path, base, out);
            continue;
        }
        const auto offset = source_offset(field);
        // A field without a readable offset has no place in the block and gets no entry;
        // decode_struct leaves out the same fields.
        if (!offset) continue;
        const FieldType type = field_type(field);
        const std::uint64_t width = type_width(type.base);
        // An array gets one entry per element, with both flags false so that entry_bytes reads
        // integers. A "u16[3]" at offset 10 gives entries at 10, 12 and 14, each 2 bytes wide.
        if (is_array_node(field)) {
            for (std::uint64_t j = 0; j < type.count; ++j)
                out.push_back({path + "[" + std::to_string(j) + "]", base + *offset + width * j,
                               width, false, false});
        } else {
            // Anything else is one entry over all its elements: a "cstr[16]" becomes a single
            // 16-byte entry with is_cstr set.
            out.push_back({path, base + *offset, width * type.count, type.base == "cstr",
                           type.base == "bytes"});
        }
    }
}

// The whole text must be digits of the radix. A sign, a "0x" prefix, a trailing character or a
// value above 64 bits gives none, so callers strip any prefix they allow.
std::optional<std::uint64_t> parse_digits(std::string_view text, int radix) {
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, radix);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The low 32 bits of an integer value as little-endian bytes, or none when it is not an integer
// of the signed 64-bit range.
std::optional<std::array<std::uint8_t, 4>> low_word_bytes(const Value& v) {
    std::int64_t n = 0;
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        n = v.get<std::int64_t>();
    } else if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // Larger values would turn negative in the cast below, so they are refused.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        n = static_cast<std::int64_t>(u);
    } else {
        return std::nullopt;
    }
    // Going through the unsigned type keeps the value modulo 2^32: -1 gives FF FF FF FF, and
    // 0x12345 gives 45 23 01 00.
    const auto w = static_cast<std::uint32_t>(static_cast<std::uint64_t>(n));
    return std::array<std::uint8_t, 4>{
        static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
        static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
}

// The bytes of one entry's value, or the error.
// The value at an entry's path inside the party value: the path less its first piece ("party"),
// as if the value stood under that key of an object.
const Value* party_member(const Value& party, std::string_view path) {
    // "party.chars[0].x" is looked up as "chars[0].x". A name with no dot leaves an empty path,
    // which lookup_path answers with the party value itself.
    const auto dot = path.find('.');
    return lookup_path(party,
                       dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1));
}

// Turns the record's value for one leaf back into bytes, by the entry's flags: text, hex or
// integer. The length of hex input is not compared with the width here; encode_party does that for
// all results.
engine::Result<Bytes> entry_bytes(const Value& party, const SymbolEntry& entry) {
    const Value* value = party_member(party, entry.name);
    // This comes before the look at "raw", so a text field must be present even when its raw bytes
    // are what gets used.
    if (value == nullptr) return engine::fail("missing " + entry.name);
    if (entry.is_cstr) {
        // A raw copy wins over the text because it also holds the bytes behind the terminator,
        // where decode_struct found some. For "party.chars[0].name" the path tried is
        // "party.chars[0].raw.name".
        const auto dot = entry.name.rfind('.');
        const std::string raw_path =
            entry.name.substr(0, dot) + ".raw." + entry.name.substr(dot + 1);
        if (const Value* raw = party_member(party, raw_path)) {
            if (!raw->is_string()) return engine::fail("raw string");
            return parse_hex_bytes(engine::json::text(*raw));
        }
        if (!value->is_string()) return engine::fail("cstr");
        // Counts scalars, not UTF-8 bytes, since each one up to 0xFF becomes a single byte. This
        // undoes the Latin-1 to UTF-8 step of decode_struct.
        const std::u32string chars = engine::utf8::scalars(engine::json::text(*value));
        if (chars.size() > entry.width) return engine::fail("cstr range");
        // The zero fill ends and pads a short text; a text as long as the field leaves no
        // terminator.
        Bytes out(entry.width, 0);
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (chars[i] > 0xFF) return engine::fail("cstr range");
            out[i] = static_cast<std::uint8_t>(chars[i]);
        }
        return out;
    }
    if (entry.is_bytes) {
        if (!value->is_string()) return engine::fail("hex string");
        return parse_hex_bytes(engine::json::text(*value));
    }
    const auto word = low_word_bytes(*value);
    if (!word) return engine::fail("integer");
    // Takes the low bytes up to the field's width. An entry wider than 4 gets only four bytes here
    // and then fails the width check in encode_party.
    return Bytes(word->begin(), word->begin() + std::min<std::uint64_t>(entry.width, 4));
}

}  // namespace

const Value& reviewed_schema() {
    // The static local is initialised once, even when several threads arrive together, and stays
    // at one address, on which encode_party relies.
    static const Value parsed = [] {
        auto value = engine::json::read(schema_text());
        if (!value) engine::panic("reviewed schema");
        return std::move(*value);
    }();
    return parsed;
}

const Value& first_alternative(const Value& node) {
    if (node.is_object()) {
        const auto it = node.find("anyOf");
        // Returns a reference into the node and no copy, so two calls on the same node can be
        // compared by address. An empty anyOf falls through to the node itself.
        if (it != node.end() && it->is_array() && !it->empty()) return it->front();
    }
    return node;
}

std::optional<std::uint64_t> source_offset(const Value& node) {
    if (!node.is_object()) return std::nullopt;
    const auto it = node.find("x-src");
    if (it == node.end() || !it->is_string()) return std::nullopt;
    const std::string_view src = engine::json::text(*it);
    const auto plus = src.find('+');
    if (plus == std::string_view::npos) return std::nullopt;
    const std::string_view rest = src.substr(plus + 1);
    // "name+0x102" and "name+258" both give 258. A second "+" stays in the rest and makes the
    // parse fail.
    if (rest.starts_with("0x")) return parse_digits(rest.substr(2), 16);
    return parse_digits(rest, 10);
}

FieldType field_type(const Value& node) {
    // A node that is no object takes end() and so meets the same panic as one without x-type.
    const auto it = node.is_object() ? node.find("x-type") : node.end();
    if (it == node.end() || !it->is_string()) engine::panic("field type");
    const std::string_view text = engine::json::text(*it);
    const auto open = text.find('[');
    // A plain "u8" has count 1, while "u16[4]" splits into "u16" and 4. A second dimension as in
    // "u8[2][3]" leaves "2][3", which is not a number and panics.
    if (open == std::string_view::npos) return {std::string(text), 1};
    std::string_view count = text.substr(open + 1);
    while (count.ends_with(']')) count.remove_suffix(1);
    const auto n = parse_digits(count, 10);
    if (!n) engine::panic("array size");
    return {std::string(text.substr(0, open)), *n};
}

std::uint64_t type_width(std::string_view base) {
    if (base == "u16" || base == "s16") return 2;
    if (base == "u32" || base == "far") return 4;
    // Everything else counts as one byte, including "cstr" and "bytes", so for those two the count
    // is the length in bytes.
    return 1;
}

Value ints_from_bytes(ByteView bytes, std::uint64_t width, std::string_view base) {
    Value out = Value::array();
    // A zero width would never advance the loop below.
    if (width == 0) return out;
    const std::uint64_t w = std::min<std::uint64_t>(width, 4);
    // The step is the full width even when only four bytes of a chunk are read. Five bytes at
    // width 2 give chunks at 0 and 2; the fifth byte is dropped.
    for (std::uint64_t at = 0; at + width <= bytes.size(); at += width)
        out.push_back(int_of(bytes.subspan(at, w), base));
    return out;
}

// Builds one record by visiting the node's properties and choosing a decoding by key first, then
// by base type. Nested records come back here through decode_record, each with its own extra_raw.
Value decode_struct(const Value& node, ByteView block) {
    Value out = Value::object();
    // Full bytes of text fields whose text alone would lose data, waiting for the "raw" key. Only
    // fields visited before "raw" reach the record this way, so the order of the properties
    // matters.
    std::map<std::string, std::string> extra_raw;
    for (const auto& [key, field] : struct_properties(node).items()) {
        Value value;
        if (key == "chars") {
            value = Value::array();
            for (std::uint64_t i = 0; i < kChars; ++i)
                value.push_back(
                    decode_record(items_of(field), block, kCharsAt + kCharBytes * i, kCharBytes));
        } else if (key == "objects") {
            value = Value::array();
            for (std::uint64_t n = 0; n < kObjects; ++n)
                value.push_back(decode_record(items_of(field), block, kObjectsAt + kObjectBytes * n,
                                              kObjectBytes));
        } else if (key == "raw") {
            const auto props = field.find("properties");
            if (props == field.end() || !props->is_object()) engine::panic("raw properties");
            value = Value::object();
            for (const auto& [name, span] : props->items()) {
                const auto offset = source_offset(span);
                // Unlike an ordinary field, a raw span without an offset is a schema fault, not
                // something to leave out.
                if (!offset) engine::panic("raw offset");
                // The count is used directly as the number of bytes, with no type_width factor.
                value[name] = hex_of(span_of(block, *offset, field_type(span).count));
            }
            // Added last, so a kept text field replaces a schema span of the same name.
            for (const auto& [name, hex] : extra_raw) value[name] = hex;
        } else {
            const auto offset = source_offset(field);
            if (!offset) continue;
            const FieldType type = field_type(field);
            const std::uint64_t width = type_width(type.base);
            const Bytes bytes = span_of(block, *offset, width * type.count);
            if (type.base == "far") {
                std::string text;
                // A far pointer lies in memory as offset then segment, each low byte first.
                // Reversing all four bytes puts the segment in front: 34 12 78 56 becomes
                // "5678:1234".
                const std::array<std::uint8_t, 4> seg_off{bytes[3], bytes[2], bytes[1], bytes[0]};
                lockstep::push_hex_bytes(ByteView(seg_off.data(), 2), text);
                text.push_back(':');
                lockstep::push_hex_bytes(ByteView(seg_off.data() + 2, 2), text);
                value = text;
            } else if (type.base == "cstr") {
                // The text runs to the first zero byte, or over the whole field when there is
                // none.
                const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
                value = engine::latin1::to_utf8(ByteView(bytes.data(), nul - bytes.begin()));
                // Non-zero bytes behind the terminator cannot be rebuilt from the text, so the
                // entire field is kept as hex. 41 00 42 gives the text "A" and the raw "410042";
                // 41 00 00 needs no raw copy.
                if (nul != bytes.end() &&
                    std::any_of(nul + 1, bytes.end(), [](std::uint8_t b) { return b != 0; }))
                    extra_raw[std::string(key)] = hex_of(bytes);
            } else if (type.base == "bytes") {
                value = hex_of(bytes);
            } else if (is_array_node(field)) {
                value = ints_from_bytes(bytes, width, type.base);
            } else {
                value = int_of(bytes, type.base);
            }
        }
        out[key] = std::move(value);
    }
    return out;
}

// Writes each entry's bytes at its address while counting how often each byte is hit. A block is
// returned only if the entries tile it, with no gap, no overlap and nothing beyond the end.
engine::Result<Bytes> encode_party(const Value& party_node, const Value& party) {
    // The embedded schema's party leaves are listed once; any other node is listed per call.
    static const Value& reviewed_party =
        first_alternative(reviewed_schema().at("properties").at("party"));
    static const std::vector<SymbolEntry> reviewed_entries =
        collect_symbols(reviewed_party, "party", 0);
    std::vector<SymbolEntry> own;
    const std::vector<SymbolEntry>* entries = &reviewed_entries;
    // Compares addresses, not contents: an equal copy of the party node is merely listed again.
    if (&first_alternative(party_node) != &reviewed_party) {
        own = collect_symbols(party_node, "party", 0);
        entries = &own;
    }
    Bytes block(kPartyBytes, 0);
    std::vector<std::uint8_t> covered(kPartyBytes, 0);
    bool overlap = false;
    for (const SymbolEntry& entry : *entries) {
        auto bytes = entry_bytes(party, entry);
        if (!bytes) return engine::fail(bytes.error());
        // Hex and raw texts can be of any length, and the loop below reads entry.width bytes, so
        // the sizes must agree first.
        if (bytes->size() != entry.width) return engine::fail("field width");
        for (std::uint64_t i = 0; i < entry.width; ++i) {
            const std::uint64_t at = entry.address + i;
            if (at >= kPartyBytes) {
                // Bytes beyond the block share the overlap flag and are skipped, which keeps both
                // arrays in bounds.
                overlap = true;
                continue;
            }
            block[at] = (*bytes)[i];
            if (covered[at]++ != 0) overlap = true;
        }
    }
    // Judged after all entries are encoded, so a missing or bad value is reported before a layout
    // fault.
    if (overlap || std::find(covered.begin(), covered.end(), 0) != covered.end())
        return engine::fail("party schema does not tile block");
    return block;
}

std::vector<SymbolEntry> collect_symbols(const Value& node, std::string_view prefix,
                                         std::uint64_t base) {
    std::vector<SymbolEntry> out;
    collect_into(node, std::string(prefix), base, out);
    return out;
}

// Cuts the path at ".", "[" and "]" alike: "chars[3].name" yields "chars", "3", an empty piece and
// "name". An empty path returns the value itself, and the result points into it.
const Value* lookup_path(const Value& value, std::string_view path) {
    const Value* at = &value;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t end = i;
        while (end < path.size() && path[end] != '.' && path[end] != '[' && path[end] != ']') ++end;
        const std::string_view piece = path.substr(i, end - i);
        i = end + 1;
        // The "]" followed by "." leaves an empty piece, which is no step.
        if (piece.empty()) continue;
        if (at->is_array()) {
            const auto n = parse_digits(piece, 10);
            if (!n || *n >= at->size()) return nullptr;
            at = &(*at)[static_cast<std::size_t>(*n)];
        } else if (at->is_object()) {
            const auto it = at->find(piece);
            if (it == at->end()) return nullptr;
            at = &*it;
        } else {
            // A string, number or other scalar has no members, so a path with pieces left finds
            // nothing.
            return nullptr;
        }
    }
    return at;
}

// Strips just one "+": "+5" gives 5, while "++5" fails in parse_digits. The limit itself is
// allowed.
std::optional<std::uint64_t> parse_index(std::string_view text, std::uint64_t max) {
    if (text.starts_with('+')) text.remove_prefix(1);
    const auto n = parse_digits(text, 10);
    if (!n || *n > max) return std::nullopt;
    return n;
}

std::optional<std::uint8_t> read_record_byte(const Value& record, std::string_view target) {
    std::string_view path = target;
    std::uint64_t index = 0;
    // Splits at the last "+"; an unreadable index makes the whole target fail instead of falling
    // back to byte 0.
    if (const auto plus = target.rfind('+'); plus != std::string_view::npos) {
        path = target.substr(0, plus);
        const auto n = parse_index(target.substr(plus + 1));
        if (!n) return std::nullopt;
        index = *n;
    }
    const Value* value = lookup_path(record, path);
    if (value == nullptr) return std::nullopt;
    if (value->is_string()) {
        const std::string_view text = engine::json::text(*value);
        // The end of the path tells text from hex, as both are JSON strings. Past the end of a
        // name the byte reads 0, matching the padding of a text field, whereas past the end of hex
        // there is none.
        if (path.ends_with("name")) {
            const std::u32string chars = engine::utf8::scalars(text);
            if (index >= chars.size()) return std::uint8_t{0};
            if (chars[index] > 0xFF) return std::nullopt;
            return static_cast<std::uint8_t>(chars[index]);
        }
        const auto bytes = parse_hex_bytes(text);
        if (!bytes || index >= bytes->size()) return std::nullopt;
        return (*bytes)[index];
    }
    const auto word = low_word_bytes(*value);
    // An integer offers four bytes whatever the field's width, which is not known here: byte 0 of
    // -2 is FE and byte 3 is FF.
    if (!word || index >= 4) return std::nullopt;
    return (*word)[index];
}

engine::Result<Bytes> parse_hex_bytes(std::string_view text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // An even length is settled first so that text[i + 1] below stays in range. An empty text
    // gives an empty result, not an error.
    if (text.size() % 2 != 0) return engine::fail("invalid hex bytes");
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return engine::fail("invalid hex bytes");
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return out;
}

void push_hex_words(std::span<const std::uint32_t> words, std::string& out) {
    for (const std::uint32_t w : words) {
        // Shifts fix the order independently of the host: 0x1A2B is written "00001a2b".
        const std::array<std::uint8_t, 4> be{
            static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
            static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
        lockstep::push_hex_bytes(be, out);
    }
}

std::string sha1_hex(ByteView bytes) {
    Sha1 digest;
    digest.update(bytes);
    return digest.hex();
}

// The context is held as void* so that the header needs no OpenSSL types, hence the casts in each
// method. OpenSSL reports success as 1.
Sha1::Sha1() : ctx_(EVP_MD_CTX_new()) {
    if (ctx_ == nullptr ||
        EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha1(), nullptr) != 1)
        engine::panic("lockstep: SHA-1 digest failed");
}

Sha1::~Sha1() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Sha1::update(ByteView bytes) {
    // Empty spans are skipped, as they may carry a null pointer and add nothing to the digest.
    if (!bytes.empty() &&
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()) != 1)
        engine::panic("lockstep: SHA-1 digest failed");
}

// Feeds one shared zero buffer in pieces, so no large block is allocated: 10000 becomes 4096, 4096
// and 1808.
void Sha1::update_zeros(std::uint64_t count) {
    static constexpr std::array<std::uint8_t, 4096> kZeros{};
    for (; count > 0;) {
        const std::size_t n =
            count < kZeros.size() ? static_cast<std::size_t>(count) : kZeros.size();
        update(ByteView(kZeros.data(), n));
        count -= n;
    }
}

// Finalising ends the context, and nothing here starts it anew, so call this once and after the
// last update. A SHA-1 digest is 20 bytes, which the length check confirms.
std::string Sha1::hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned len = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest.data(), &len) != 1 || len != 20)
        engine::panic("lockstep: SHA-1 digest failed");
    std::string out;
    lockstep::push_hex_bytes(ByteView(digest.data(), len), out);
    return out;
}

}  // namespace app::schema

namespace app::lockstep {

// Appends without clearing, so callers can join pieces in one string, as the "far" case does
// around its colon.
void push_hex_bytes(engine::ByteView bytes, std::string& out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.reserve(out.size() + 2 * bytes.size());
    for (const std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
}

}  // namespace app::lockstep
