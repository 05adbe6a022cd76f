/*
 * Checks the JSON schema that describes captured memory blocks and the codec driven by it. The
 * embedded schema text is compared with its generator's output, byte blocks are decoded to JSON
 * and encoded back, and the helpers that turn names into addresses, bytes or values are tried one
 * by one. Block tests take a node from the shared parsed schema, decode a made-up block against it
 * and compare members or bytes at fixed offsets. Those offsets and counts are written out in the
 * tests, so a change of layout has to be carried through here too. Two tests also run Python
 * scripts.
 */
#include "app/lockstep/schema.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/json/write.h"
#include "engine/core/panic.h"
#include "tests/kit/tempdir.h"

namespace {

using app::schema::Bytes;
using app::schema::Value;
namespace schema = app::schema;
namespace fs = std::filesystem;

// Returns a reference into the shared schema, not a copy, so callers must not expect a private
// node to modify.
const Value& block_node(const char* key) {
    return schema::reviewed_schema().at("properties").at(key);
}

// The same seed gives the same block on every run, so a failure can be repeated. The cast keeps
// the low 8 bits of each 32-bit draw.
Bytes random_block(unsigned seed) {
    std::mt19937 gen(seed);
    Bytes block(schema::kPartyBytes);
    for (auto& b : block) b = static_cast<std::uint8_t>(gen());
    return block;
}

Value decoded_party(const Bytes& block) {
    return schema::decode_struct(block_node("party"), block);
}

// Binary mode keeps CR LF pairs intact for the byte comparison. A file that cannot be opened reads
// as an empty string, which then fails against the non-empty schema text.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The build has to define KS_SOURCE_DIR as a string; the Python scripts are located relative to
// it.
const fs::path kSource = KS_SOURCE_DIR;

// Tallies the x-cmp values at every depth, adding to counts without clearing it. An x-cmp that is
// not a string makes get throw and fails the test.
void count_cmp(const Value& v, std::map<std::string, int>& counts) {
    if (v.is_object()) {
        for (const auto& [k, m] : v.items()) {
            if (k == "x-cmp") ++counts[m.get<std::string>()];
            count_cmp(m, counts);
        }
    } else if (v.is_array()) {
        for (const auto& m : v) count_cmp(m, counts);
    }
}

// Runs a command line; its exit status.
int run(const std::string& line) {
    // std::system returns a wait status, not the exit code, so it has to be unpacked. A child
    // ended by a signal gives -1, which no real exit status equals.
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LockstepSchema, EmbeddedTextIsTheGeneratorsOutput) {
    const std::string_view text = schema::schema_text();
    // The exact size pins the embedded text, so any edit of the schema needs this number updated
    // along with the counts below.
    EXPECT_EQ(text.size(), 44988u);
    EXPECT_TRUE(text.ends_with("}\r\n"));
    EXPECT_EQ(text.find("\n\n"), std::string_view::npos);
    // The generator writes the same bytes again.
    const kit::TempDir dir;
    const fs::path out = dir / "state.schema.json";
    // The single quotes keep a path containing spaces as one argument. ASSERT stops here on
    // failure, since there would be no output to compare.
    ASSERT_EQ(run("python3 '" + (kSource / "assets/lockstep/make_state_schema.py").string() +
                  "' '" + out.string() + "'"),
              0);
    EXPECT_EQ(read_file(out), std::string(text));

    const Value& s = schema::reviewed_schema();
    EXPECT_EQ(s.at("$id"), "ks1-lab/state.schema.json");
    std::map<std::string, int> counts;
    count_cmp(s, counts);
    EXPECT_EQ(counts,
              (std::map<std::string, int>{{"exact", 130}, {"soft", 5}, {"layout", 8}, {"key", 2}}));
    std::vector<std::string> keys;
    for (const auto& [k, v] : s.at("properties").items()) keys.emplace_back(k);
    // A vector is compared, so the order of the properties matters as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "step", "key", "prog", "rng", "party", "t", "s",
                                              "cg", "startup", "bios", "emu", "scenario"}));
    // A record holds the frame and the blocks its stage captures.
    EXPECT_EQ(s.at("required"), Value::parse(R"(["v","step","key","prog","rng","bios"])"));
}

// An independent reading of the schema: a 2020-12 validator accepts it and a decoded party.
TEST(LockstepSchema, JsonSchemaValidatorAcceptsADecodedParty) {
    if (run("python3 -c 'import jsonschema' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-jsonschema missing";
    Bytes block = random_block(7);
    // Offset 258 is party.chars[0].name. With 'A', a NUL and then random bytes, the decoder also
    // emits the raw copy of the name, so the validator sees that optional member too.
    block[258] = 'A';  // a character name with bytes after its NUL
    block[259] = 0;
    const kit::TempDir dir;
    {
        // Each stream is a temporary destroyed at the end of its statement, so both files are
        // flushed and closed before the validator opens them.
        std::ofstream(dir / "schema.json", std::ios::binary) << schema::schema_text();
        std::ofstream(dir / "party.json", std::ios::binary)
            << engine::json::compact(decoded_party(block));
    }
    EXPECT_EQ(run("python3 '" + (kSource / "tests/app/lockstep/check_schema.py").string() + "' '" +
                  (dir / "schema.json").string() + "' '" + (dir / "party.json").string() + "'"),
              0);
}

TEST(LockstepSchema, DecodeThenEncodeGivesBackTheBlock) {
    // All 0xFF gives names without a NUL and integers with every bit set; all zeros gives empty
    // names. The six random blocks cover mixtures.
    std::vector<Bytes> blocks{Bytes(schema::kPartyBytes, 0xFF), Bytes(schema::kPartyBytes, 0)};
    for (unsigned seed = 1; seed <= 6; ++seed) blocks.push_back(random_block(seed));
    for (const Bytes& block : blocks) {
        const auto encoded = schema::encode_party(block_node("party"), decoded_party(block));
        ASSERT_TRUE(encoded) << encoded.error();
        EXPECT_EQ(*encoded, block);
    }
}

TEST(LockstepSchema, PartyLeavesTileTheBlock) {
    const auto entries = schema::collect_symbols(block_node("party"), "party", 0);
    ASSERT_EQ(entries.size(), 3008u);
    // One counter per byte of the block. A gap leaves a 0 and an overlap a 2, so a count of ones
    // equal to the block size proves exact tiling; at() throws if a leaf runs past the end.
    std::vector<int> cover(schema::kPartyBytes, 0);
    for (const auto& e : entries)
        for (std::uint64_t i = 0; i < e.width; ++i) ++cover.at(e.address + i);
    EXPECT_EQ(std::count(cover.begin(), cover.end(), 1), static_cast<long>(schema::kPartyBytes));
    EXPECT_EQ(entries.front(), (schema::SymbolEntry{"party.alive_mask", 0, 1, false, false}));
    EXPECT_EQ(entries[1], (schema::SymbolEntry{"party.order[0]", 1, 1, false, false}));
    // Entries follow schema order, not address order: this last one ends at 0x902 + 384 = 2690,
    // below objects[10].qty at 2741.
    EXPECT_EQ(entries.back(),
              (schema::SymbolEntry{"party.raw.unref_902", 0x902, 384, false, true}));
    const auto find = [&](std::string_view name) {
        return *std::find_if(entries.begin(), entries.end(),
                             [&](const auto& e) { return e.name == name; });
    };
    EXPECT_EQ(find("party.credits"), (schema::SymbolEntry{"party.credits", 136, 4, false, false}));
    EXPECT_EQ(find("party.ship_name"),
              (schema::SymbolEntry{"party.ship_name", 140, 20, true, false}));
    EXPECT_EQ(find("party.chars[0].name"),
              (schema::SymbolEntry{"party.chars[0].name", 258, 20, true, false}));
    // Characters start at 258 and are 256 bytes apart: chars[3] begins at 258 + 768 = 1026, which
    // puts hits 37 bytes in.
    EXPECT_EQ(find("party.chars[3].hits").address, 1063u);
    EXPECT_EQ(find("party.objects[10].qty").address, 2741u);
    EXPECT_EQ(find("party.chars[7].raw.c_fa").address, 258u + 7 * 256 + 0xFA);
}

TEST(LockstepSchema, CstrFieldsKeepTheirBytes) {
    Bytes block(schema::kPartyBytes, 0);
    const std::uint8_t abc[] = {'A', 'B', 'C'};
    std::copy(std::begin(abc), std::end(abc), block.begin() + 258);
    Value party = decoded_party(block);
    EXPECT_EQ(party["chars"][0]["name"], "ABC");
    // With only zeros after the NUL, the text alone restores the field, so no raw copy is emitted.
    EXPECT_FALSE(party["chars"][0]["raw"].contains("name"));

    block[258 + 10] = 0x7E;  // a byte after the NUL
    party = decoded_party(block);
    EXPECT_EQ(party["chars"][0]["name"], "ABC");
    // The raw copy holds all 20 bytes as 40 hex digits. Byte 10 is 7e; without this copy, encoding
    // from "ABC" would lose it.
    EXPECT_EQ(party["chars"][0]["raw"]["name"], "414243000000000000007e000000000000000000");
    std::vector<std::string> raw_keys;
    for (const auto& [k, v] : party["chars"][0]["raw"].items()) raw_keys.emplace_back(k);
    EXPECT_EQ(raw_keys.back(), "name");  // after raw's own members
    EXPECT_EQ(schema::encode_party(block_node("party"), party).value(), block);

    // Bytes 0x80..0xFF are the characters U+0080..U+00FF; a name without NUL has 20 characters.
    for (int i = 0; i < 20; ++i) block[140 + i] = static_cast<std::uint8_t>(0xEC + i % 20);
    party = decoded_party(block);
    EXPECT_EQ(party["ship_name"].get<std::string>().size(), 40u);
    EXPECT_EQ(party["ship_name"].get<std::string>().substr(0, 2), "\u00ec");
    EXPECT_EQ(schema::encode_party(block_node("party"), party).value(), block);
}

TEST(LockstepSchema, EncodePartyErrors) {
    const Value base = decoded_party(random_block(3));
    Value seven = base;
    // Removes the last of eight characters; the encoder reports the first leaf it then misses,
    // chars[7].name.
    seven["chars"].erase(7);
    Value overridden = base;
    overridden["chars"][2]["raw"]["name"] = 5;
    struct Case {
        const char* label;
        Value party;
        const char* error;
    };
    // Works on a copy of base, so each case differs from a valid party in one member only.
    const auto with = [&](const char* path, Value v) {
        Value p = base;
        p[Value::json_pointer(path)] = std::move(v);
        return p;
    };
    // object_bits is 50 bytes, or 100 digits. 98 digits parse to 49 bytes and fail on width, while
    // 99 are odd and fail as hex first. 1 << 63 is one more than the largest signed 64-bit value.
    const Case cases[] = {
        {"seven characters", seven, "missing party.chars[7].name"},
        {"no credits",
         [&] {
             Value p = base;
             p.erase("credits");
             return p;
         }(),
         "missing party.credits"},
        {"21 characters", with("/ship_name", std::string(21, 'x')), "cstr range"},
        {"U+0100", with("/ship_name", "a\u0100"), "cstr range"},
        {"name a number", with("/ship_name", 1), "cstr"},
        {"raw override a number", overridden, "raw string"},
        {"98 digits", with("/object_bits", std::string(98, '0')), "field width"},
        {"99 digits", with("/object_bits", std::string(99, '0')), "invalid hex bytes"},
        {"a g", with("/object_bits", "g" + std::string(99, '0')), "invalid hex bytes"},
        {"bytes a number", with("/npc_bits", 3), "hex string"},
        {"3.5", with("/credits", 3.5), "integer"},
        {"above i64", with("/credits", std::uint64_t{1} << 63), "integer"},
        {"text", with("/lights", "1"), "integer"},
    };
    for (const Case& c : cases) {
        const auto r = schema::encode_party(block_node("party"), c.party);
        ASSERT_FALSE(r) << c.label;
        EXPECT_EQ(r.error(), c.error) << c.label;
    }

    // Integers write their low 32 bits unchecked.
    Value p = with("/credits", -1);
    p["alive_mask"] = 300;
    p["chars"][1]["inventory"][0] = 0x12345;
    // Twenty characters fill the field exactly, so no NUL is written.
    p["ship_name"] = std::string(20, 'z');
    const Bytes block = schema::encode_party(block_node("party"), p).value();
    EXPECT_EQ(Bytes(block.begin() + 136, block.begin() + 140), Bytes(4, 0xFF));
    EXPECT_EQ(block[0], 0x2C);
    EXPECT_EQ(block[514 + 0xCC], 0x45);
    EXPECT_EQ(block[514 + 0xCD], 0x23);
    EXPECT_EQ(Bytes(block.begin() + 140, block.begin() + 160), Bytes(20, 'z'));

    // A layout that leaves bytes uncovered does not tile the block.
    const Value small = Value::parse(
        R"({"properties": {"a": {"type": "integer", "x-src": "party+0x000", "x-type": "u8"}}})");
    EXPECT_EQ(schema::encode_party(small, Value::parse(R"({"a": 1})")).error(),
              "party schema does not tile block");
}

TEST(LockstepSchema, ReadRecordByte) {
    Value record = Value::object();
    record["party"] = decoded_party(random_block(4));
    record["party"]["credits"] = 0x11223344;
    record["party"]["ship_name"] = "Kite";
    record["party"]["chars"][0]["name"] = "Ann";
    record["party"]["object_bits"] = "00ab" + std::string(96, '0');
    // A target is a path with an optional decimal offset. 0x11223344 is stored as 44 33 22 11, so
    // +1 gives 0x33 and +4 is past the end. Names differ: beyond their characters they read 0,
    // even at +25. Signs, trailing letters and offsets too large to hold give no value.
    const struct {
        const char* target;
        std::optional<std::uint8_t> byte;
    } cases[] = {
        {"party.credits+1", 0x33},
        {"party.credits", 0x44},
        {"party.credits+4", std::nullopt},
        {"party.credits++1", std::nullopt},
        {"party.credits+", std::nullopt},
        {"party.credits+-1", std::nullopt},
        {"party.credits+1a", std::nullopt},
        {"party.chars[0].name+25", 0},
        {"party.chars[0].name+1", 'n'},
        {"party.ship_name", 'K'},
        {"party.object_bits+1", 0xAB},
        {"party.object_bits+50", std::nullopt},
        {"party.chars[9].hits", std::nullopt},
        {"party.nothing", std::nullopt},
        {"party.credits+99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(schema::read_record_byte(record, c.target), c.byte) << c.target;
    record["party"]["credits"] = 2.5;
    EXPECT_EQ(schema::read_record_byte(record, "party.credits"), std::nullopt);
}

TEST(LockstepSchema, SourceOffsetsAndFieldTypes) {
    // The offset must be the last thing in the text, in decimal or in hex after 0x. Anything
    // following it gives no value, as does a missing digit. UINT64_MAX still fits;
    // 18446744073709551616 is one more and is refused.
    const struct {
        const char* src;
        std::optional<std::uint64_t> offset;
    } cases[] = {
        {"party+0x0C1", 193},
        {"obj+3", 3},
        {"T:DS+0x6D65", 28005},
        {"T:DS+0x5C20 u32 (null = program not resident)", std::nullopt},
        {"byte +6 of *world_law_ptr", std::nullopt},
        {"CG:DS+0x1840 + 0x100*i", std::nullopt},
        {"abs 0x046C", std::nullopt},
        {"x+0x", std::nullopt},
        {"x+", std::nullopt},
        {"x+0xffffffffffffffff", UINT64_MAX},
        {"x+18446744073709551616", std::nullopt},
        {"x+0xAbC", 0xABC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(schema::source_offset(Value{{"x-src", c.src}}), c.offset) << c.src;
    EXPECT_EQ(schema::source_offset(Value{{"x-src", 3}}), std::nullopt);

    // The bracketed number is the element count, and a type without brackets counts as one. Unlike
    // source_offset, which returns no value, malformed types panic.
    const auto type = schema::field_type(Value{{"x-type", "u8[5]"}});
    EXPECT_EQ(type.base, "u8");
    EXPECT_EQ(type.count, 5u);
    EXPECT_EQ(schema::field_type(Value{{"x-type", "far"}}).base, "far");
    EXPECT_EQ(schema::field_type(Value{{"x-type", "far"}}).count, 1u);
    EXPECT_THROW(schema::field_type(Value{{"x-type", 1}}), engine::Panic);
    EXPECT_THROW(schema::field_type(Value{{"x-type", "u8[x]"}}), engine::Panic);
    EXPECT_THROW(schema::decode_struct(Value{{"type", "object"}}, {}), engine::Panic);
}

TEST(LockstepSchema, DecodesDataSegmentBlocks) {
    // 64 KiB, so any 16-bit offset lies inside the buffer.
    Bytes ds(0x10000, 0);
    // A far pointer stores its offset word before its segment word, each low byte first: 34 12 78
    // 56 reads as 5678:1234.
    ds[0x5E02] = 0x34;  // world_law_ptr 5678:1234
    ds[0x5E03] = 0x12;
    ds[0x5E04] = 0x78;
    ds[0x5E05] = 0x56;
    ds[0x00E9] = 0xFE;  // event, s8
    ds[0x6B6C] = 0xFF;  // row, s16
    ds[0x6B6D] = 0xFF;
    ds[0x6D2B] = 0xFF;  // map_cols, u16
    ds[0x6D2C] = 0xFF;
    const Value t = schema::decode_struct(block_node("t"), ds);
    EXPECT_EQ(t["world_law_ptr"], "5678:1234");
    EXPECT_EQ(t["event"], -2);
    EXPECT_EQ(t["row"], -1);
    EXPECT_EQ(t["map_cols"], 65535);
    // These members are left out of the result entirely, not set to null.
    for (const char* absent : {"world_law", "map_sha1", "monsters"})
        EXPECT_FALSE(t.contains(absent)) << absent;
    EXPECT_EQ(t.size(), 19u);
    EXPECT_EQ(t.begin().key(), "party_ptr");

    const Value s = schema::decode_struct(block_node("s"), ds);
    for (const char* absent : {"system_names", "world_names", "ships"})
        EXPECT_FALSE(s.contains(absent)) << absent;
    EXPECT_EQ(s["obj_x"].size(), 80u);
    const Value cg = schema::decode_struct(block_node("cg"), ds);
    EXPECT_FALSE(cg.contains("pool"));
    EXPECT_EQ(cg["raw"]["work_head"], std::string(32, '0'));
    // A short block (no party resident) reads as zeros and never past the buffer.
    const Value empty = schema::decode_struct(block_node("party"), {});
    EXPECT_EQ(empty["clock"], 0);
    EXPECT_EQ(empty["objects"].size(), 256u);
    EXPECT_EQ(schema::encode_party(block_node("party"), empty).value(),
              Bytes(schema::kPartyBytes, 0));
}

TEST(LockstepSchema, IntsHexAndDigests) {
    const std::uint8_t bytes[] = {0xFF, 0xFF, 0x01, 0x80, 0x07};
    // Words are read low byte first: 01 80 is 0x8001, or 32769 unsigned and -32767 signed. The
    // fifth byte does not fill an element and is dropped, as it is for width 4.
    EXPECT_EQ(schema::ints_from_bytes(bytes, 2, "s16"), Value::parse("[-1, -32767]"));
    EXPECT_EQ(schema::ints_from_bytes(bytes, 2, "u16"), Value::parse("[65535, 32769]"));
    EXPECT_EQ(schema::ints_from_bytes(bytes, 1, "s8"), Value::parse("[-1, -1, 1, -128, 7]"));
    EXPECT_EQ(schema::ints_from_bytes(bytes, 4, "u32"), Value::parse("[2147614719]"));

    EXPECT_EQ(schema::parse_hex_bytes("00aBfF").value(), (Bytes{0x00, 0xAB, 0xFF}));
    EXPECT_EQ(schema::parse_hex_bytes("").value(), Bytes{});
    // An odd length, a non-hex letter, non-ASCII bytes and a sign are all refused; "+1" has an
    // even length, so only the digit check can catch it.
    for (const char* bad : {"0", "0g", "\xc3\xa9", "+1"})
        EXPECT_EQ(schema::parse_hex_bytes(bad).error(), "invalid hex bytes") << bad;

    // The starting "x" shows that the function appends and does not overwrite.
    std::string hex = "x";
    app::lockstep::push_hex_bytes(bytes, hex);
    EXPECT_EQ(hex, "xffff018007");
    // Words are written highest digit first and padded to eight digits, so 7 becomes 00000007.
    const std::uint32_t words[] = {0x0123ABCD, 7};
    hex.clear();
    schema::push_hex_words(words, hex);
    EXPECT_EQ(hex, "0123abcd00000007");
    // FIPS 180-4 example digests.
    EXPECT_EQ(schema::sha1_hex(engine::bytes_of("abc")),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(schema::sha1_hex({}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(LockstepSchema, LookupPath) {
    const Value v = Value::parse(R"({"a": {"b": [10, {"c": 3}]}})");
    EXPECT_EQ(*schema::lookup_path(v, "a.b[1].c"), 3);
    // An empty segment between two dots is skipped.
    EXPECT_EQ(*schema::lookup_path(v, "a..b[0]"), 10);
    EXPECT_EQ(schema::lookup_path(v, "a.b[2]"), nullptr);
    EXPECT_EQ(schema::lookup_path(v, "a.b.x"), nullptr);
    EXPECT_EQ(schema::lookup_path(v, "a.b[0].c"), nullptr);
    // The result points into the given value, so an empty path yields the address of v itself, and
    // a pointer is good only as long as v is.
    EXPECT_EQ(schema::lookup_path(v, ""), &v);
}

}  // namespace
