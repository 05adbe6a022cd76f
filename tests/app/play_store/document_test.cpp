/*
 * Exercises the JSON form of a play snapshot in both directions: snapshot to document to text, and
 * back again. Fixed texts pin the writer's layout byte for byte, and round trips show that nothing
 * is lost on the way. The reader is then fed other spellings it accepts and a table of single
 * edits to a valid text, each with its exact message and position. The remaining cases cover the
 * conversion between document and snapshot, where root kinds and image bytes are matched up, and
 * text that cannot be written as JSON.
 */
#include "app/play_store/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/json/read.h"
#include "engine/core/json/write.h"
#include "engine/play/replay.h"
#include "tests/kit/snapshots.h"

namespace {

namespace ps = app::play_store;
namespace play = engine::play;
using engine::Bytes;
using engine::Result;

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A failed render is recorded without stopping the test and yields an empty string, so a
// comparison against expected text fails as well. The error is streamed only when the expectation
// fails, because error() must not be called on a result that holds a value.
std::string render(const ps::Document& d) {
    auto bytes = ps::render_document(d);
    EXPECT_TRUE(bytes.has_value()) << bytes.error();
    return bytes ? text_of(*bytes) : std::string();
}

// The result is handed back unopened so that tests can compare the exact error text as well as the
// document.
Result<ps::Document> parse(std::string_view text) {
    return ps::parse_document(engine::bytes_of(text));
}

// The documents of document_golden.py, whose Python JSON writer prints the same texts.
ps::Document golden_document() {
    ps::Document d;
    d.id = "golden-1";
    // Mixes a letter outside ASCII, which is written as plain UTF-8, with a quote, a backslash and
    // a tab, which must be escaped.
    d.name = "Caf\u00e9 \"quoted\" \\ tab\t";
    d.created = "route";
    d.build = "dc04ab2827cc";
    // 4294967295 is the largest u32, so a start tick passed through a signed 32-bit type would
    // come out as -1. The missing scenario has to be printed as null.
    d.root = {"save", "golden-1.kssav", 4294967295u, std::nullopt, "s:00000000000000ff"};
    d.journal.hash_version = 5;
    // The first entry has no after hash, no label hash and a zero grant; the second fills them all
    // in and picks INT64_MIN. Between them they show both states of each optional field and two
    // shapes of pick value, an object and a bare number.
    d.journal.entries = {
        {"d:1", play::PickRow{"r7", 3}, "s:0000000000000001", std::nullopt, std::nullopt, {}},
        {"d:2",
         play::PickNumber{INT64_MIN},
         "s:0000000000000002",
         "s:0000000000000003",
         7,
         {10, 4, 6}},
    };
    // This is 2^64 - 2, beyond the range of a signed 64-bit integer and not exactly representable
    // as a double, so it prints correctly only if it stays unsigned throughout.
    d.sequence = 18446744073709551614u;
    d.hash = "s:0000000000000003";
    return d;
}

// In a raw string the backslashes are literal, so \t here is the two characters the writer must
// emit and not a tab. The comparison is exact: two-space indent, this field order, nulls written
// out, and no newline after the last brace.
constexpr std::string_view kGolden = R"({
  "format": 1,
  "id": "golden-1",
  "name": "Café \"quoted\" \\ tab\t",
  "created": "route",
  "build": "dc04ab2827cc",
  "root": {
    "kind": "save",
    "image": "golden-1.kssav",
    "start_tick": 4294967295,
    "scenario": null,
    "gamefiles": "s:00000000000000ff"
  },
  "journal": {
    "hash_version": 5,
    "entries": [
      {
        "decision": "d:1",
        "pick": {
          "kind": "row",
          "value": {
            "row": "r7",
            "qty": 3
          }
        },
        "before": "s:0000000000000001",
        "after": null,
        "label_hash": null,
        "grant": {
          "requested": 0,
          "used": 0,
          "remaining": 0
        }
      },
      {
        "decision": "d:2",
        "pick": {
          "kind": "number",
          "value": -9223372036854775808
        },
        "before": "s:0000000000000002",
        "after": "s:0000000000000003",
        "label_hash": 7,
        "grant": {
          "requested": 10,
          "used": 4,
          "remaining": 6
        }
      }
    ]
  },
  "sequence": 18446744073709551614,
  "hash": "s:0000000000000003"
})";

// The companion case for an empty journal: entries is printed as [] on one line, and the empty
// created text is still written.
constexpr std::string_view kGoldenFirst = R"({
  "format": 1,
  "id": "new",
  "name": "Snapshot",
  "created": "",
  "build": "dc04ab2827cc",
  "root": {
    "kind": "newgame",
    "image": null,
    "start_tick": 0,
    "scenario": "boot",
    "gamefiles": "s:0000000000000000"
  },
  "journal": {
    "hash_version": 5,
    "entries": []
  },
  "sequence": 1,
  "hash": "s:0000000000000001"
})";

TEST(PlayStoreDocument, RendersTheGoldenLayout) {
    EXPECT_EQ(render(golden_document()), kGolden);

    // The kit's snapshot is overwritten field by field to reach the values in kGoldenFirst. The
    // journal check that follows makes sure the edited snapshot is still a valid one before its
    // layout is compared.
    play::Snapshot first = kit::new_game_snapshot("new", 0);
    first.created = "";
    first.root.start_tick = 0;
    first.root.scenario = "boot";
    first.root.gamefiles = kit::state_hash(0);
    first.hash = kit::state_hash(1);
    ASSERT_TRUE(engine::replay::validate_journal(first).has_value());
    EXPECT_EQ(render(ps::document_from_snapshot(first)), kGoldenFirst);
}

TEST(PlayStoreDocument, EveryRootKindRoundTrips) {
    play::Snapshot save = kit::new_game_snapshot("save-1", 9);
    save.root.kind = play::RootKind::Save;
    save.root.image = Bytes{1, 2, 3};
    // The scenario text carries a non-ASCII letter and quotes, so escaping is tested in the root
    // as well as in the name.
    save.root.scenario = "scenario:/tmp/\u00e9 \"x\".toml";
    const std::vector<play::Snapshot> cases = {
        kit::new_game_snapshot("new_0", 0),
        kit::new_game_snapshot("new_8", 8),
        save,
        kit::anchor_snapshot("anchor", 41, 5, 77),
    };
    for (const play::Snapshot& s : cases) {
        SCOPED_TRACE(s.id);
        const ps::Document document = ps::document_from_snapshot(s);
        EXPECT_EQ(document.root.kind, ps::root_kind_name(s.root.kind));
        // The document holds only a file name for the image, built from the snapshot's id: save-1
        // gives save-1.kssav. Without image bytes the name is null.
        EXPECT_EQ(document.root.image,
                  s.root.image ? std::optional<std::string>(s.id + ".kssav") : std::nullopt);
        const std::string text = render(document);
        auto read = parse(text);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, document);
        // Rendering what was read must give the same text again, so loading and saving a file does
        // not change it.
        EXPECT_EQ(render(*read), text);
        // The image bytes are not part of the text, so the caller has to supply them again for the
        // snapshot to compare equal.
        auto back = ps::snapshot_from_document(*read, s.root.image);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, s);
    }
}

TEST(PlayStoreDocument, ArraysKeysInAnyOrderAndTheOtherAcceptedForms) {
    const ps::Document want = ps::document_from_snapshot(kit::new_game_snapshot("a", 2));
    ASSERT_EQ(std::get<play::PickRow>(want.journal.entries[1].pick), (play::PickRow{"row-1", 1}));
    // The first entry is an array in field order: decision, pick, before, after, label_hash,
    // grant, with the pick as a [kind, value] pair. The second is an object in reverse order whose
    // value comes before the kind that decides how to read it; its kind is written as
    // {"row":null}, and its grant carries an unknown key x.
    const std::string entries =
        R"([["d:1",["id","wait:0"],"s:9e3779b97f4a7c15","s:3c6ef372fe94f82a",2654435761,[0,0,0]],)"
        R"({"grant":{"remaining":1,"requested":1,"used":0,"x":[1]},"label_hash":1013904226,)"
        R"("after":"s:daa66d2c7ddf743f","before":"s:3c6ef372fe94f82a",)"
        R"("pick":{"value":{"qty":1,"row":"row-1"},"kind":{"row":null}},"decision":"d:2"}])";
    const std::string root = R"(["newgame",null,40,null,"s:0000000000000064"])";
    // The whole document as nested arrays, with whitespace before and after it that the reader
    // must accept.
    const std::string arrays = R"( [1,"a","Snapshot","1700000000.000000001 UTC Unix",)"
                               R"("dc04ab2827cc",)" +
                               root + ",[5," + entries + R"(],3,"s:daa66d2c7ddf743f"])" + "\n\t";
    auto read = parse(arrays);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, want);

    // Unknown keys anywhere are skipped; a missing after or label_hash reads as null.
    ps::Document nulls = want;
    // Only the first entry loses these two values, because only that entry is rewritten below
    // without the keys.
    nulls.journal.entries[0].after.reset();
    nulls.journal.entries[0].label_hash.reset();
    // The first entry is spelled out here, and the second is cut from the text above starting at
    // its grant key. That tail includes the closing bracket of the array, so the next piece
    // continues with hash_version. The root leaves out image and scenario, which must read as null
    // too.
    const std::string objects =
        R"({"hash":"s:daa66d2c7ddf743f","sequence":3,"extra":{"deep":[[{}]]},)"
        R"("journal":{"entries":[{"decision":"d:1","pick":{"kind":"id","value":"wait:0"},)"
        R"("before":"s:9e3779b97f4a7c15","grant":[0,0,0]},)" +
        entries.substr(entries.find("{\"grant\"")) +
        R"(,"hash_version":5},"root":{"kind":"newgame","start_tick":40,"gamefiles":)"
        R"("s:0000000000000064"},"build":"dc04ab2827cc","created":)"
        R"("1700000000.000000001 UTC Unix","name":"Snapshot","id":"a","format":1})";
    read = parse(objects);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, nulls);
}

// " at line L column C" of the reader's convention: the place just after the last byte read,
// here the end of the first occurrence of `needle`.
std::string place(const std::string& text, const std::string& needle) {
    // Only the first occurrence counts, so a needle must be long enough not to match earlier in
    // the text.
    const std::size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    const std::size_t end = at + needle.size();
    const std::size_t line_start = text.rfind('\n', end - 1);
    const std::size_t line = 1 + std::count(text.begin(), text.begin() + end, '\n');
    const std::size_t column = line_start == std::string::npos ? end : end - line_start - 1;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

TEST(PlayStoreDocument, ReaderFaultTable) {
    const std::string base =
        R"({"format":1,"id":"a","name":"n","created":"c","build":"b","root":{"kind":"newgame",)"
        R"("image":null,"start_tick":0,"scenario":null,"gamefiles":"g"},"journal":{)"
        R"("hash_version":5,"entries":[{"decision":"d:1","pick":{"kind":"id","value":"x"},)"
        R"("before":"s:1","after":"s:2","label_hash":null,"grant":{"requested":1,"used":0,)"
        R"("remaining":1}}]},"sequence":2,"hash":"s:2"})";
    // The unedited text must parse, otherwise a row could fail for a reason other than its edit.
    // It also shows that short texts such as "g" and "s:1" are accepted where hashes stand.
    ASSERT_TRUE(parse(base).has_value());
    struct Case {
        std::string from, to;  // one edit of the base text ("" appends `to`)
        std::string message;
        std::string needle;  // the fault stands just after its first occurrence
    };
    // With name the document is level 1, so the 127th bracket opens level 128. Inside image, the
    // document, root and the object take three levels, leaving 125 brackets, hence substr(2).
    // Inside grant, five levels are already open, leaving 123, hence substr(4).
    const std::string deep = std::string(127, '[');
    // The needles show when each fault is noticed: a wrong scalar right after it, a wrong
    // container at its opening bracket, a repeated key before its value is read, and a missing
    // field at the closing brace of its object. Where an edit replaces a whole object, the old one
    // is kept under an unknown key so the text stays well formed.
    const std::vector<Case> cases = {
        // array forms and lengths
        {R"({"requested":1,"used":0,"remaining":1})", "[1,0,1,9]", "trailing characters",
         "[1,0,1,9"},
        {R"({"requested":1,"used":0,"remaining":1})", "[1,0]",
         "invalid length 2, expected struct GrantFile with 3 elements", "[1,0]"},
        {R"({"kind":"newgame","image":null,"start_tick":0,"scenario":null,"gamefiles":"g"})",
         R"(["newgame",null,0,null])", "invalid length 4, expected struct RootFile with 5 elements",
         R"(["newgame",null,0,null])"},
        {R"({"kind":"id","value":"x"})", R"(["id"])",
         "invalid length 1, expected adjacently tagged enum PickFile", R"(["id"])"},
        {"", "\n x", "trailing characters", "\n x"},
        // variants
        {R"("kind":"id")", R"("kind":"Row")",
         "unknown variant `Row`, expected one of `id`, `row`, `text`, `number`", R"("kind":"Row")"},
        {R"({"kind":"id","value":"x"})", R"({"kind":"row","value":["r",1]})",
         "invalid type: sequence, expected struct variant PickFile::Row", R"("value":[)"},
        {R"({"kind":"id","value":"x"})", R"({"value":"x"})", "missing field `kind`",
         R"({"value":"x"})"},
        {R"({"kind":"id","value":"x"})", R"({"kind":"id"})", "missing field `value`",
         R"({"kind":"id"})"},
        {R"("pick":{"kind":"id","value":"x"})", R"("pick":[{"row":null},{"row":"r","qty":1}])",
         "invalid type: map, expected variant identifier", R"("pick":[{)"},
        // number ranges and kinds
        {R"({"kind":"id","value":"x"})", R"({"kind":"number","value":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64", "9223372036854775808"},
        {R"("requested":1)", R"("requested":4294967296)",
         "invalid value: integer `4294967296`, expected u32", "4294967296"},
        {R"("requested":1)", R"("requested":-1)", "invalid value: integer `-1`, expected u32",
         R"("requested":-1)"},
        {R"("requested":1)", R"("requested":1.0)",
         "invalid type: floating point `1.0`, expected u32", R"("requested":1.0)"},
        {R"("sequence":2)", R"("sequence":-2)", "invalid value: integer `-2`, expected u64",
         R"("sequence":-2)"},
        {R"("format":1)", R"("format":"1")", "invalid type: string \"1\", expected u32",
         R"("format":"1")"},
        {R"("name":"n")", R"("name":null)", "invalid type: null, expected a string",
         R"("name":null)"},
        {R"("image":null)", R"("image":{})", "invalid type: map, expected a string",
         R"("image":{)"},
        {R"("label_hash":null)", R"("label_hash":true)",
         "invalid type: boolean `true`, expected u32", R"("label_hash":true)"},
        {R"("root":{"kind")", R"("root":"x","r":{"kind")",
         "invalid type: string \"x\", expected struct RootFile", R"("root":"x")"},
        {R"("entries":[{)", R"("entries":{},"e":[{)", "invalid type: map, expected a sequence",
         R"("entries":{)"},
        // repeated keys, also in a skipped value
        {R"("name":"n")", R"("name":"n","name":"m")", "duplicate field `name`",
         R"("name":"n","name")"},
        {R"("name":"n")", R"("name":"n","skipped":{"a":1,"a":2})", "duplicate field `a`",
         R"({"a":1,"a")"},
        // nesting: the document is the first level; a field read fails where its 128th level
        // opens, whatever holds it
        {R"("name":"n")", R"("name":)" + deep + std::string(127, ']'), "recursion limit exceeded",
         R"("name":)" + deep},
        {R"("image":null)", R"("image":{"a":)" + deep + std::string(127, ']') + "}",
         "recursion limit exceeded", R"("image":{"a":)" + deep.substr(2)},
        {R"({"requested":1,"used":0,"remaining":1})", "[1," + deep + std::string(127, ']') + "]",
         "recursion limit exceeded", "[1," + deep.substr(4)},
        // missing fields, the first in field order; a fault in a present field comes first
        {R"("name":"n","created":"c","build":"b",)", R"("created":"c",)", "missing field `name`",
         R"("hash":"s:2"})"},
        {R"("used":0,)", "", "missing field `used`", R"("remaining":1})"},
        {R"("name":"n","created":"c","build":"b",)", "", "missing field `name`",
         R"("hash":"s:2"})"},
        {R"("format":1,"id":"a","name":"n",)", "", "missing field `format`", R"("hash":"s:2"})"},
    };
    for (const Case& c : cases) {
        std::string text = base;
        // Searching for an empty string would match at position 0 and put the text in front, so
        // this case is handled apart.
        if (c.from.empty()) {
            text += c.to;
        } else {
            // If the searched text no longer occurs in the base, replace throws out_of_range, so
            // an outdated row cannot pass unnoticed.
            text.replace(text.find(c.from), c.from.size(), c.to);
        }
        SCOPED_TRACE(text);
        const auto read = parse(text);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), "play snapshot: " + c.message + place(text, c.needle));
    }
}

// A skipped member is passed over whole: its depth neither counts nor costs.
TEST(PlayStoreDocument, ASkippedValueNestsWithoutLimit) {
    // The same deep value is placed at the top level, in the root and inside a pick. 100000 levels
    // is far past the 128th at which a field that is read fails, and a reader recursing once per
    // level would risk exhausting the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string text =
        R"({"format":1,"id":"a","name":"n","created":"c","build":"b","skipped":)" + deep +
        R"(,"root":{"kind":"newgame","image":null,"start_tick":0,"scenario":null,"gamefiles":"g",)"
        R"("x":)" +
        deep +
        R"(},"journal":{"hash_version":5,"entries":[{"decision":"d:1","pick":{"kind":"id",)"
        R"("value":"x","y":)" +
        deep +
        R"(},"before":"s:1","grant":{"requested":1,"used":0,"remaining":1}}]},)"
        R"("sequence":0,"hash":"s:1"})";
    const auto read = parse(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->name, "n");
    EXPECT_EQ(read->root.gamefiles, "g");
    ASSERT_EQ(read->journal.entries.size(), 1u);
    EXPECT_EQ(read->journal.entries[0].pick, play::Pick{play::PickId{"x"}});
}

// The absence of name is certain only once the object closes, while the number in hash is met
// before that, so the hash fault is the one reported although name comes earlier in field order.
TEST(PlayStoreDocument, AFaultInAPresentFieldComesBeforeAMissingOne) {
    const std::string text =
        R"({"format":1,"id":"a","created":"c","build":"b","root":{"kind":"newgame",)"
        R"("start_tick":0,"gamefiles":"g"},"journal":{"hash_version":5,"entries":[]},)"
        R"("sequence":1,"hash":5})";
    const auto read = parse(text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "play snapshot: invalid type: integer `5`, expected a string" +
                                place(text, R"("hash":5)"));
}

TEST(PlayStoreDocument, ConversionNamesRootKindsExactly) {
    ps::Document d = ps::document_from_snapshot(kit::new_game_snapshot("k", 1));
    // Kind names are matched whole and with case, and an empty name is refused too. The error
    // comes from the conversion, so it lacks the "play snapshot: " prefix that the reader's
    // messages carry.
    for (const char* kind : {"Anchor", "new", "NEWGAME", ""}) {
        d.root.kind = kind;
        const auto s = ps::snapshot_from_document(d, std::nullopt);
        ASSERT_FALSE(s.has_value()) << kind;
        EXPECT_EQ(s.error(), "play: unknown root kind");
    }
    // Image bytes become the root's only where the document names an image.
    d.root.kind = "save";
    // The document still has a null image here, so the bytes passed in are dropped and the
    // conversion succeeds all the same.
    auto s = ps::snapshot_from_document(d, Bytes{7});
    ASSERT_TRUE(s.has_value());
    EXPECT_FALSE(s->root.image);
    d.root.image = "k.kssav";
    s = ps::snapshot_from_document(d, Bytes{7});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->root.image, Bytes{7});
    EXPECT_EQ(s->root.kind, play::RootKind::Save);
}

TEST(PlayStoreDocument, TextsThatAreNotUtf8AreRefusedNotAltered) {
    play::Snapshot s = kit::new_game_snapshot("u", 3);
    // Entry 2 of a snapshot made with 3 holds a text pick; std::get would throw for another kind.
    // In UTF-8 the byte E9 starts a three-byte sequence, and here nothing follows it.
    std::get<play::PickText>(s.journal.entries[2].pick).text = "caf\xE9";
    const auto text = ps::render_document(ps::document_from_snapshot(s));
    ASSERT_FALSE(text.has_value());
    // The message names the JSON key whose text is at fault, here the pick's value.
    EXPECT_EQ(text.error(), "play snapshot: the text of `value` is not UTF-8");
}

}  // namespace
