/*
 * Checks how scenario assets are loaded and how a scenario's references are tested against them.
 * Data runs from a temporary game folder, and data files where a test writes them, through the
 * load into a ScenarioData; encounter lookups and check_assets then read that together with parsed
 * scenario text. The tests compare whole error messages, with an empty string standing for
 * success, so both the wording and which check speaks first are part of what is held. Tests that
 * need only the plain kit data share one lazily built, constant copy and copy it before changing
 * it; the others build their own folders.
 */
#include "app/scenario/assets.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/scenario/validate.h"
#include "engine/core/json/write.h"
#include "engine/data/container.h"
#include "ks1/ground/rules/default_npcs.h"
#include "tests/kit/bytes.h"
#include "tests/kit/pictures.h"
#include "tests/kit/records.h"
#include "tests/kit/scenario_folder.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/world_file.h"

namespace app::assets {
namespace {

namespace fs = std::filesystem;

// The data file limit itself: a file of exactly this many bytes still loads, one byte more is
// refused.
constexpr std::size_t kMiB = 1024 * 1024;

// A text that does not parse records a failure but does not stop the test: the caller gets a
// default Value and goes on, so a later mismatch in the same test may only follow from the first
// one.
Value json(std::string_view text) {
    auto v = engine::json::read(text);
    EXPECT_TRUE(v.has_value()) << v.error();
    return v ? *v : Value();
}

// Folds a result into one string so that a case table can hold the expected outcome in a single
// field. Success becomes "", which means that a failure with an empty message would look like a
// pass.
std::string error_of(const engine::Result<void>& r) {
    return r ? "" : r.error();
}

// A game folder and a data folder (absent until a test writes into it) in one temporary folder.
struct Folders {
    // Must stay declared before the two paths: members are initialised in the order of
    // declaration, and both paths are built from it.
    kit::TempDir dir;
    fs::path game = dir / "game";
    fs::path data = dir / "data";

    // Writes the game folder only. With the data folder left absent, a load falls back to the
    // built-in rules and encounters until data_file is called.
    explicit Folders(const kit::GameFolderPlan& plan = kit::scenario_game_folder()) {
        kit::write_game_folder(game, plan);
    }
    // Creates the data folder on first use, so a test that never calls this still covers the
    // absent folder. It is const because it changes the disk and not the struct, which lets tests
    // keep their Folders const.
    void data_file(const std::string& name, const std::string& text) const {
        fs::create_directories(data);
        kit::write_file(data / name, text);
    }
    engine::Result<ScenarioData> load() const { return load_scenario_data(game, data); }
};

// Built on the first call and then shared. The Folders object lives only inside the initialiser,
// so the loaded data may not depend on the files still being there. A failed load throws, because
// a fatal gtest assertion cannot be used in a function that returns a value; a static whose
// initialiser throws stays uninitialised, so the next test to call this tries the load again.
const ScenarioData& scenario_data() {
    static const ScenarioData data = [] {
        const Folders folders;
        auto loaded = folders.load();
        if (!loaded) throw std::runtime_error(loaded.error());
        return std::move(*loaded);
    }();
    return data;
}

// DEFAULT_NPCS_TOML padded with a comment to exactly `size` bytes.
std::string npcs_of_size(std::size_t size) {
    // The size must be greater than the built-in text's length. After the "#" the text is one byte
    // longer, and the rest is filled with size minus that length; a smaller size would wrap around
    // as an unsigned number and ask for an impossible append. As the filler is a TOML comment, the
    // padded document still loads as the same rules.
    std::string text(ks1::compendium::DEFAULT_NPCS_TOML);
    text += "#";
    text.append(size - text.size(), 'x');
    return text;
}

TEST(ScenarioAssets, NoDataFolderLoadsTheBuiltInDocuments) {
    const Folders folders;
    auto data = folders.load();
    ASSERT_TRUE(data.has_value()) << data.error();
    EXPECT_TRUE(validate::json_equal(data->npcs, *parse_toml(ks1::compendium::DEFAULT_NPCS_TOML)));
    EXPECT_EQ(data->encounters["encounter"].size(), 14u);
    EXPECT_EQ(data->encounters["meta"]["version"], "1.0");
    // Ids run from 0 to 109 in the kit's item table. Later tests lean on this edge: 109 is the
    // last id found and 110 the first one refused.
    EXPECT_EQ(data->items.size(), 110u);
    EXPECT_EQ(data->items[52].name(), "TORCH");
    // An assertion and not an expectation, since the next lines index into the slots. A slot is
    // kept for an entry that is no outdoor area, but left empty, so the later slots keep their
    // numbers.
    ASSERT_EQ(data->areas.size(), 28u);
    EXPECT_TRUE(data->areas[0].has_value());
    EXPECT_FALSE(data->areas[1].has_value());  // an INSIDE entry
}

TEST(ScenarioAssets, BuiltInRulesTextPassesTheNpcSchema) {
    const Value schema = json(npcs_schema_text());
    EXPECT_EQ(schema["$id"], "ks1-npcs-v1");
    auto npcs = parse_toml(ks1::compendium::DEFAULT_NPCS_TOML);
    ASSERT_TRUE(npcs.has_value()) << npcs.error();
    // No value from check_node means that the document fits the schema; value_or turns that into
    // "" and prints the schema's complaint otherwise.
    EXPECT_EQ(validate::check_node(schema, schema, *npcs, "data/npcs.toml").value_or(""), "");
}

// Declared ahead because a test that replaces the encounters needs it before its definition
// further down.
std::vector<std::string> ids_at(const ScenarioData& data, std::string_view place);

// A data file written into the data folder, and the message of the load ("" when it loads).
struct DataCase {
    std::string name;
    std::string text;
    std::string message;
};

// Each case gets fresh folders, so a data file left by one case cannot decide the outcome of the
// next.
std::string load_with(const DataCase& c) {
    const Folders folders;
    folders.data_file(c.name, c.text);
    auto data = folders.load();
    return data ? "" : data.error();
}

// The NPC schema read by an independent 2020-12 validator (the scenario schema's script): it must
// take the schema and the built-in rules text.
TEST(ScenarioAssets, NpcSchemaAcceptedByPythonJsonschema) {
    // A non-zero status covers both a machine without python3 and one without the module. Either
    // way the test is skipped and not failed, as the validator is an optional tool.
    if (std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-jsonschema is not installed";
    Value accepted = Value::array();
    accepted.push_back(parse_toml(ks1::compendium::DEFAULT_NPCS_TOML).value());
    const kit::TempDir dir;
    kit::write_file(dir / "schema.json", std::string(npcs_schema_text()));
    kit::write_file(dir / "accepted.json", engine::json::compact(accepted));
    const fs::path script = fs::path(KS_SOURCE_DIR) / "tests/app/scenario/check_schema.py";
    // The quotes keep a path with spaces together as one shell argument.
    const std::string command =
        fmt::format("python3 '{}' '{}' '{}'", script.string(), (dir / "schema.json").string(),
                    (dir / "accepted.json").string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(ScenarioAssets, DataFilesAreReadUpToOneMebibyteOfUtf8) {
    // Two texts that end in the first byte of a two-byte sequence. The first is 1 MiB + 1 bytes
    // long and must be refused for its size, although it is broken UTF-8 too; the second is
    // exactly 1 MiB, within the limit, so there the broken sequence is what gets reported.
    // Together they fix that the size is judged before the encoding.
    std::string cut = npcs_of_size(kMiB);
    cut += "\xC3";  // a sequence that only the read limit breaks off
    std::string cut_short = npcs_of_size(kMiB - 1);
    cut_short += "\xC3";
    // The bad bytes of the encounter cases stand inside TOML comments, so the documents have
    // nothing else wrong with them. They cover a byte that UTF-8 never uses, an overlong form of
    // "/" and an encoded surrogate; a decoder that only looked at lead and continuation bytes
    // would let the last two through.
    const std::vector<DataCase> cases = {
        {"npcs.toml", npcs_of_size(kMiB), ""},
        {"npcs.toml", npcs_of_size(kMiB + 1), "data/npcs.toml: exceeds 1 MiB"},
        {"npcs.toml", cut, "data/npcs.toml: exceeds 1 MiB"},
        {"npcs.toml", cut_short, "data/npcs.toml: stream did not contain valid UTF-8"},
        {"encounters.toml", "# \xFF\n", "data/encounters.toml: stream did not contain valid UTF-8"},
        {"encounters.toml", "# \xC0\xAF overlong\n",
         "data/encounters.toml: stream did not contain valid UTF-8"},
        {"encounters.toml", "# \xED\xA0\x80 surrogate\n",
         "data/encounters.toml: stream did not contain valid UTF-8"},
    };
    // The size goes into the failure text because several cases share one file name.
    for (const DataCase& c : cases)
        EXPECT_EQ(load_with(c), c.message) << c.name << " of " << c.text.size();
}

// Separates a path that exists but cannot be read as a file, which is an error, from a path that
// does not exist, which yields the fallback.
TEST(ScenarioAssets, DataPathsThatAreNoRegularFile) {
    const Folders folders;
    fs::create_directories(folders.data);
    // A FIFO with no writer makes an ordinary blocking open for reading wait, so a reader that
    // opened the path before looking at its type would hang here and not fail.
    ASSERT_EQ(::mkfifo((folders.data / "npcs.toml").c_str(), 0600), 0);
    // The fallback "x" must not come back here: it stands in for an absent file only, and a path
    // of the wrong kind has to be reported.
    EXPECT_EQ(read_data_file(folders.data, "npcs.toml", "x").error(),
              "data/npcs.toml: not a regular file");
    fs::create_directories(folders.data / "encounters.toml");
    EXPECT_EQ(read_data_file(folders.data, "encounters.toml", "x").error(),
              "data/encounters.toml: not a regular file");
    // A file where the data folder should be: the folder does not exist, so the default stands.
    kit::write_file(folders.dir / "plain", "");
    // Looking below a plain file fails with a different system error than looking below an absent
    // folder. Both have to count as "no data file", which this line and the next check in turn.
    EXPECT_EQ(read_data_file(folders.dir / "plain", "npcs.toml", "fallback").value(), "fallback");
    EXPECT_EQ(read_data_file(folders.dir / "absent", "npcs.toml", "fallback").value(), "fallback");
}

// The edits look for exact pieces of the built-in rules text, and the replaced lengths are those
// of the pieces, for example 10 for "format = 1". If the rules text no longer holds a piece, find
// gives npos and replace throws, so these strings must follow changes to that text.
TEST(ScenarioAssets, DataFileDocumentsAreRefusedByTheirSchemaOrReader) {
    std::string format2(ks1::compendium::DEFAULT_NPCS_TOML);
    format2.replace(format2.find("format = 1"), 10, "format = 2");
    std::string no_picture(ks1::compendium::DEFAULT_NPCS_TOML);
    no_picture.replace(no_picture.find("[picture]"), 9, "[pictures]");
    std::string stray(ks1::compendium::DEFAULT_NPCS_TOML);
    stray.replace(stray.find("[role.veshani_trooper]"), 22, "[role.veshani_trooper]\nstray = 1");
    // The first three documents parse and then fail the schema, so their messages begin with the
    // file's path. The last two already fail in the TOML reader and carry only a position: in
    // "[meta" plus a line break the break is the sixth character, hence column 6.
    const std::vector<DataCase> cases = {
        {"npcs.toml", format2, "data/npcs.toml/meta/format: expected 1"},
        {"npcs.toml", no_picture, "data/npcs.toml/picture: required field"},
        {"npcs.toml", stray,
         "data/npcs.toml/role/veshani_trooper: value does not match an allowed type"},
        {"npcs.toml", "[meta\n",
         "line 1 column 6: Error while parsing table header: expected ']', saw '\\n'"},
        {"encounters.toml", "a = \n",
         "line 1 column 5: Error while parsing key-value pair: expected value, saw '\\n'"},
    };
    for (const DataCase& c : cases) {
        const std::string message = load_with(c);
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_FALSE(message.starts_with("TOML")) << message;
    }
}

// A data file takes the place of the whole built-in document and is not merged with it: afterwards
// the renamed role is the only one of the two present, and the built-in fights of world 2 are
// gone.
TEST(ScenarioAssets, DataFilesStandInForTheBuiltInDocuments) {
    const Folders folders;
    folders.data_file(
        "encounters.toml",
        "[meta]\nformat = 1.4\nversion = \"2\"\n[[encounter]]\nid = \"mine\"\n"
        "where = { world = 0, area = 0, level = 0 }\nstart = \"sight\"\nend = \"open\"\n");
    std::string npcs(ks1::compendium::DEFAULT_NPCS_TOML);
    npcs.replace(npcs.find("[role.veshani_trooper]"), 22, "[role.mine_trooper]");
    // The subtable has to be renamed along with its role. A remaining [role.veshani_trooper.gen]
    // header would create the parent table by itself, and the old role would still be found.
    npcs.replace(npcs.find("[role.veshani_trooper.gen]"), 26, "[role.mine_trooper.gen]");
    folders.data_file("npcs.toml", npcs);
    auto data = folders.load();
    ASSERT_TRUE(data.has_value()) << data.error();
    EXPECT_TRUE(data->npcs["role"].contains("mine_trooper"));
    EXPECT_FALSE(data->npcs["role"].contains("veshani_trooper"));
    EXPECT_EQ(ids_at(*data, R"({"world": 0, "area": 0, "level": 0})"),
              std::vector<std::string>{"mine"});
    // The built-in encounters have two fights at this place, so an empty list shows that they were
    // replaced.
    EXPECT_EQ(ids_at(*data, R"({"world": 2, "area": 0, "level": 0})"), std::vector<std::string>{});
}

TEST(ScenarioAssets, GameFilesAreReadByTheirOwnRules) {
    // Writes a complete game folder, lets the given function damage or replace one file in it, and
    // only then loads. The folder is new on each call, so the damages do not add up.
    const auto with = [](auto change) {
        kit::GameFolderPlan plan = kit::scenario_game_folder();
        const Folders folders(plan);
        change(folders.game);
        auto data = folders.load();
        return data ? std::string() : data.error();
    };
    // Makes a function that writes an item file of the given total size whose first two bytes hold
    // the count, low byte first. The count and the size are independent, so a file can claim more
    // items than it has room for. A size of 1 works only with a count below 256: the second write
    // then lands on the string's terminator, where nothing but a zero may be stored.
    const auto items = [](std::size_t count, std::size_t bytes) {
        std::string file(bytes, '\0');
        file[0] = static_cast<char>(count & 0xFF);
        file[1] = static_cast<char>(count >> 8);
        return [file](const fs::path& game) { kit::write_file(game / "SKYF.ITM", file); };
    };
    // An item takes 46 bytes after the 2-byte count, so three items need 2 + 46 * 3 = 140 bytes.
    // The cases below try 139, which is short, then exactly 140, and then 145, where the five
    // bytes left over are accepted. One byte alone does not even hold the count.
    EXPECT_EQ(with(items(0, 1)), "SKYF.ITM: short header");
    EXPECT_EQ(with(items(10, 100)), "SKYF.ITM: short table");
    EXPECT_EQ(with(items(3, 2 + 46 * 3 - 1)), "SKYF.ITM: short table");
    EXPECT_EQ(with(items(3, 2 + 46 * 3)), "");
    EXPECT_EQ(with(items(3, 2 + 46 * 3 + 5)), "");
    EXPECT_EQ(with([](const fs::path& g) { fs::remove(g / "SKYF.ITM"); }),
              "party/items: cannot read SKYF.ITM");
    EXPECT_EQ(with([](const fs::path& g) { fs::remove(g / "W.DAT"); }), "place: cannot read W.DAT");
    // The length is given with the literal because the text holds a zero byte, at which it would
    // otherwise end. The file then has two bytes where the reader wants four, and those numbers
    // show in the message.
    EXPECT_EQ(
        with([](const fs::path& g) { kit::write_file(g / "W.DAT", std::string("\x01\0", 2)); }),
        "place: W.DAT Short { at: 0, need: 4, have: 2 }");
    // An area whose object list lies elsewhere than the level table says.
    kit::OutdoorPlan bad = kit::scenario_area(2);
    bad.object_list_offset = 700;
    const engine::Bytes wdat = kit::world_file({{0, kit::outdoor_entry(bad)}});
    // The expected text is taken from the container reader itself, so the test holds only that the
    // loader passes this error on behind its own prefix. The assertion after it makes sure that
    // the changed offset really is refused; without it a harmless plan would leave no error to
    // compare with.
    auto expected = engine::container::load_entries(wdat);
    ASSERT_FALSE(expected.has_value());
    EXPECT_EQ(with([&wdat](const fs::path& g) {
                  kit::write_file(g / "W.DAT", std::string(wdat.begin(), wdat.end()));
              }),
              "place: W.DAT " + expected.error().to_text());
}

// The kept data is the data made from the files as they are now: kept while every byte is the
// same, made again when a data file, W.DAT or SKYF.ITM changes, and a failure is not kept.
TEST(ScenarioAssets, KeptDataFollowsTheFilesItIsMadeFrom) {
    const Folders folders;
    // Asks again on each call, so every use below sees the files as they are at that moment.
    const auto kept = [&] { return kept_scenario_data(folders.game, folders.data); };
    auto first = kept();
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ((*first)->npcs, folders.load()->npcs);
    auto again = kept();
    ASSERT_TRUE(again.has_value());
    // Compares addresses and not contents: the same object has to come back, which a second load
    // with equal data would not satisfy.
    EXPECT_EQ(again->get(), first->get());

    std::string npcs(ks1::compendium::DEFAULT_NPCS_TOML);
    npcs.replace(npcs.find("[role.veshani_trooper]"), 22, "[role.mine_trooper]");
    npcs.replace(npcs.find("[role.veshani_trooper.gen]"), 26, "[role.mine_trooper.gen]");
    folders.data_file("npcs.toml", npcs);
    auto changed = kept();
    ASSERT_TRUE(changed.has_value()) << changed.error();
    EXPECT_TRUE((*changed)->npcs["role"].contains("mine_trooper"));
    // A result handed out earlier keeps its old data when newer data is made, so a caller may go
    // on using it across a change of the files.
    EXPECT_TRUE((*first)->npcs["role"].contains("veshani_trooper"));
    folders.data_file("npcs.toml", npcs);  // written again, the same bytes
    auto rewritten = kept();
    ASSERT_TRUE(rewritten.has_value());
    // Writing the file again may change its time but not its bytes. The same object must be found,
    // so a file's time alone may not cause a new load.
    EXPECT_EQ(rewritten->get(), changed->get());

    // 140 bytes with a count of three: the smallest file that holds three items, all of them
    // blank. The number of items then tells the new data from the old.
    std::string items(2 + 46 * 3, '\0');
    items[0] = 3;
    kit::write_file(folders.game / "SKYF.ITM", items);
    auto fewer = kept();
    ASSERT_TRUE(fewer.has_value()) << fewer.error();
    EXPECT_EQ((*fewer)->items.size(), 3u);

    const fs::path wdat = folders.game / "W.DAT";
    const fs::path aside = folders.dir / "W.DAT.aside";
    // Moved aside and not deleted, so that the very same bytes can return after the failed load.
    fs::rename(wdat, aside);
    auto missing = kept();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "place: cannot read W.DAT");
    fs::rename(aside, wdat);
    auto back = kept();
    ASSERT_TRUE(back.has_value()) << back.error();
    // The failure left the data kept before it, which the same bytes find again.
    EXPECT_EQ(back->get(), fewer->get());
    // The two earlier changes, three items and the renamed role, must still show, while the areas
    // match the first load because W.DAT came back unchanged.
    EXPECT_EQ((*back)->items.size(), 3u);
    EXPECT_EQ((*back)->areas.size(), (*first)->areas.size());
    EXPECT_TRUE((*back)->npcs["role"].contains("mine_trooper"));
}

// No name given means that only the id is checked. A given name must match fully: other case and a
// trailing space are refused, and the message quotes both names so that the difference can be
// seen.
TEST(ScenarioAssets, ItemChecksCompareNamesByteForByte) {
    const ScenarioData& data = scenario_data();
    EXPECT_EQ(check_item(data, 52, "TORCH", "k").value().class_word(), 11);
    EXPECT_EQ(check_item(data, 52, std::nullopt, "k").value().name(), "TORCH");
    EXPECT_EQ(check_item(data, 52, "torch", "k").error(), "k: item 52 is 'TORCH', not 'torch'");
    EXPECT_EQ(check_item(data, 52, "TORCH ", "k").error(), "k: item 52 is 'TORCH', not 'TORCH '");
    EXPECT_EQ(check_item(data, 110, std::nullopt, "k").error(), "k: item 110 not in SKYF.ITM");
    EXPECT_TRUE(check_item(data, 109, std::nullopt, "k").has_value());
    // The item's name is held as UTF-8, where U+0081 takes two bytes, C2 81. The single raw byte
    // 0x81 in the next check is therefore another string, although it stands for the same number.
    EXPECT_TRUE(check_item(data, 54, "\u0081SIGN", "k").has_value());
    EXPECT_EQ(check_item(data, 54, "\x81SIGN", "k").error(),
              "k: item 54 is '\u0081SIGN', not '\x81SIGN'");
}

TEST(ScenarioAssets, WorldAreasAndLevelMaps) {
    const ScenarioData& data = scenario_data();
    struct Case {
        std::int64_t world;
        std::int64_t area;
        std::string message;
    };
    // Two failures are kept apart. "has no area" means that the number lies outside the world's
    // own range, negative numbers included. "missing W.DAT area" means that the world owns the
    // slot but no outdoor area was loaded into it. World 7 shows both: area 3 is its slot 27, the
    // last of the 28, and area 4 is beyond its range.
    const std::vector<Case> cases = {
        {0, 0, ""},
        {0, 3, ""},
        {4, 2, "place/area: world 4 has no area 2"},
        {4, 1, "place/area: missing W.DAT area"},
        {7, 0, ""},
        {7, 3, "place/area: missing W.DAT area"},  // slot 27, an INSIDE entry
        {7, 4, "place/area: world 7 has no area 4"},
        {8, 0, "place/area: world 8 has no area 0"},
        {-1, 0, "place/area: world -1 has no area 0"},
        {0, -1, "place/area: world 0 has no area -1"},
    };
    for (const Case& c : cases) {
        auto area = world_area(data.areas, c.world, c.area);
        EXPECT_EQ(area ? "" : area.error(), c.message) << c.world << "/" << c.area;
    }
    // Fewer slots than the worlds own.
    AreaSlots few(data.areas.begin(), data.areas.begin() + 3);
    // Area 3 of world 0 belongs to the world but lies past the end of the three slots left. It has
    // to be reported like an empty slot and not read out of range.
    EXPECT_EQ(world_area(few, 0, 3).error(), "place/area: missing W.DAT area");

    const engine::world::Outdoor& area = *world_area(data.areas, 2, 0).value();
    // Levels 0 to 4 each have a map here, and of these only 0 and 3 are outdoors. After the loop,
    // 5 is a proper level number without a map while 6 is no level number at all, and each has its
    // own message.
    for (std::uint64_t level = 0; level < 5; ++level) {
        auto map = level_map(area, level);
        ASSERT_TRUE(map.has_value()) << map.error();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>((*map)->header.name.data())),
                  kit::kScenarioMapNames[level]);
        EXPECT_EQ(is_outdoor(**map), level == 0 || level == 3) << level;
    }
    EXPECT_EQ(level_map(area, 5).error(), "place/level: no map for level 5");
    EXPECT_EQ(level_map(area, 6).error(), "place/level: invalid level");
    EXPECT_EQ(rentable_vehicles(area), 0x01);
    EXPECT_EQ(record_level(area.objects[2]), 0);
    EXPECT_EQ(engine::json::compact(record_cell(area.objects[2])), "[5,3]");
}

// A 2 x 2 block map whose words are their own cell index, but for the given ones.
engine::world::Area test_map(std::size_t words = 4 * 240) {
    // The header claims 2 x 2 blocks of 12 rows by 20 columns, 240 words each, so the map is 24 x
    // 40 cells. Each word is 0x0600, which check_cell lets pass as no event cell. The header does
    // not follow the word count: 3 * 240 words leave the fourth block claimed but without words.
    engine::world::Area map;
    map.header.block_rows = 2;
    map.header.blocks_per_row = 2;
    map.words.assign(words, 0x0600);
    return map;
}

TEST(ScenarioAssets, CellsOnAMap) {
    const engine::world::Area map = test_map();
    struct Case {
        std::string cell;
        std::string message;
    };
    // The shape is judged before the range: a negative number, a float such as 1.0, a boolean or
    // an absent entry is an invalid row or column, and the row is looked at first. Only two proper
    // numbers get as far as the comparison with the map's size.
    const std::vector<Case> cases = {
        {"[23, 39]", ""},
        {"[0, 0]", ""},
        {"[24, 0]", "place/cell: cell [24,0] outside map 24x40"},
        {"[0, 40]", "place/cell: cell [0,40] outside map 24x40"},
        {"[-1, 0]", "place/cell: invalid row"},
        {"[1.0, 0]", "place/cell: invalid row"},
        {"\"1,2\"", "place/cell: invalid row"},
        {"[]", "place/cell: invalid row"},
        {"[1]", "place/cell: invalid col"},
        {"[1, -2]", "place/cell: invalid col"},
        {"[1, true]", "place/cell: invalid col"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(check_cell(map, json(c.cell), "place/cell")), c.message) << c.cell;
    // Cell [12, 20] is the first cell of the fourth block, so it needs word 3 * 240 = 720 of a map
    // that ends at word 719. Cell [12, 19] in the next check lies in the third block, at 2 * 240 +
    // 19 = 499, and is found.
    EXPECT_EQ(error_of(check_cell(test_map(3 * 240), json("[12, 20]"), "k")),
              "k: missing map cell");
    EXPECT_EQ(error_of(check_cell(test_map(3 * 240), json("[12, 19]"), "k")), "");

    // The word of [r, c] is found block by block.
    engine::world::Area marked = test_map();
    marked.words[240 * 3 + 20 * 1 + 2] = 0x0400;  // block (1, 1), row 1, column 2
    // Row 13 is row 1 of the second row of blocks and column 22 is column 2 of the second block
    // across, which gives word 720 + 20 + 2 = 742, the marked one. The next two cells have the
    // same place inside other blocks, words 502 and 262; code that mixed up the blocks would
    // report an event there.
    EXPECT_EQ(error_of(check_cell(marked, json("[13, 22]"), "k")),
              "k: event cell; stand next to it");
    EXPECT_EQ(error_of(check_cell(marked, json("[13, 2]"), "k")), "");
    EXPECT_EQ(error_of(check_cell(marked, json("[1, 22]"), "k")), "");
}

TEST(ScenarioAssets, EventCells) {
    struct Case {
        std::uint16_t word;
        bool event;
    };
    // The cases stand on both sides of each change. With an even low byte, a high byte of 04 is
    // still an event cell and 05 no longer is. With an odd low byte the run goes on to 0E; above
    // it, 11 and 13 are events while their neighbours 0F, 10, 12 and 14 are not. A single
    // threshold for all words would fail here.
    const std::vector<Case> cases = {
        {0x0000, true},  {0x0400, true}, {0x04FE, true},  {0x0500, false}, {0xFF00, false},
        {0x0001, true},  {0x0E01, true}, {0x0F01, false}, {0x1001, false}, {0x1101, true},
        {0x1201, false}, {0x1301, true}, {0x1401, false}, {0x0503, true},  {0xFFFF, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_event_cell(c.word), c.event) << std::hex << c.word;
}

TEST(ScenarioAssets, RectanglesAndAxisDistances) {
    struct Case {
        std::string rect;
        bool passes;
    };
    // Both corners belong to the rectangle, so [23, 39] is allowed on the 24 x 40 map and a single
    // cell is a rectangle too. Swapped rows or columns, cells outside the map and malformed values
    // all give the one message.
    const std::vector<Case> cases = {
        {"[[0, 0], [23, 39]]", true},  {"[[5, 5], [5, 5]]", true},
        {"[[0, 0], [24, 39]]", false}, {"[[0, 0], [23, 40]]", false},
        {"[[6, 0], [5, 9]]", false},   {"[[0, 9], [5, 8]]", false},
        {"[[-1, 0], [5, 5]]", false},  {"[[0, 0]]", false},
        {"[[0, 0], [5]]", false},      {"7", false},
        {"[[0, 0], [5, 5.0]]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(check_rect(2, 2, json(c.rect), "k")),
                  c.passes ? "" : "k: rect out of order or outside map")
            << c.rect;
    // The last argument picks the coordinate: 0 compares rows, |3 - 5| = 2, and 1 compares
    // columns, |9 - 4| = 5. A coordinate that is not there counts as 0, so [3] against [5, 4]
    // gives 4 for the columns, and null against a row of 5 gives 5.
    EXPECT_EQ(axis_distance(json("[3, 9]"), json("[5, 4]"), 0), 2u);
    EXPECT_EQ(axis_distance(json("[3, 9]"), json("[5, 4]"), 1), 5u);
    EXPECT_EQ(axis_distance(json("[3]"), json("[5, 4]"), 1), 4u);
    EXPECT_EQ(axis_distance(json("null"), json("[5, -4]"), 0), 5u);
}

// Takes the place as JSON text and gives the ids in the order the lookup returns them, which the
// tests compare as well. A failed lookup records a failure and gives an empty list, so a caller
// that expects no fights still fails.
std::vector<std::string> ids_at(const ScenarioData& data, std::string_view place) {
    auto found = encounters_for_place(data, json(place));
    EXPECT_TRUE(found.has_value()) << found.error();
    std::vector<std::string> ids;
    for (const Value& e : found.value_or(std::vector<Value>{})) ids.push_back(e["id"]);
    return ids;
}

TEST(ScenarioAssets, BuiltInStoryFightsByPlace) {
    const ScenarioData& data = scenario_data();
    using Ids = std::vector<std::string>;
    EXPECT_EQ(ids_at(data, R"({"world": 2, "area": 0, "level": 0})"),
              (Ids{"orsave_quickstart_ambush", "assassin_varro_denth"}));
    EXPECT_EQ(ids_at(data, R"({"world": 1, "area": 0, "level": 0})"),
              (Ids{"assassin_orlan_vesk", "assassin_teodric_maul"}));
    EXPECT_EQ(ids_at(data, R"({"world": 3, "area": 0, "level": 1})"), (Ids{"louzy_warehouse"}));
    EXPECT_EQ(ids_at(data, R"({"world": 4, "area": 0, "level": 0})"), Ids{});
    // A float 2.0 does not equal the integer world 2, and in the next check a place without a
    // level matches no fight. Both are empty answers and not errors.
    EXPECT_EQ(ids_at(data, R"({"world": 2.0, "area": 0, "level": 0})"), Ids{});
    EXPECT_EQ(ids_at(data, R"({"world": 2, "area": 0})"), Ids{});

    // Every assassin fight names the role of the same id, on its record of the rules text.
    for (const Value& fight : data.encounters["encounter"]) {
        const std::string id = fight["id"];
        if (!id.starts_with("assassin_")) continue;
        EXPECT_TRUE(data.npcs["role"].contains(id)) << id;
        // The rules text must tie the role to the fight's first participant in the same world and
        // area. The encounters and the rules are separate documents, so an edit to one of them
        // alone is caught here.
        bool on_record = false;
        for (const Value& r : data.npcs["record"])
            on_record = on_record || (r["role"] == id && r["record"] == fight["participants"][0] &&
                                      r["world"] == fight["where"]["world"] &&
                                      r["area"] == fight["where"]["area"]);
        EXPECT_TRUE(on_record) << id;
    }

    // The plain kit folder has one outdoor area only: every story fight's place is missing.
    const Folders plain(kit::default_game_folder());
    auto loaded = plain.load();
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // World 0 has its area in this folder and the built-in fights are elsewhere, yet the lookup
    // fails: the fights are checked for all places before those of the asked place are picked out.
    auto found = encounters_for_place(*loaded, json(R"({"world": 0, "area": 0, "level": 0})"));
    EXPECT_EQ(found ? "" : found.error(), "place/area: missing W.DAT area");
}

TEST(ScenarioAssets, DataFileFightsAreCheckedWhole) {
    const std::string head = "[meta]\nformat = 1.1\nversion = \"1\"\n";
    // The extra lines go at the end because they still belong to the same [[encounter]] table.
    // Each of them has to bring its own line break, or the next table header would land on its
    // line.
    const auto fight = [](std::string_view id, std::string_view where,
                          std::string_view extra = "") {
        return fmt::format(
            "[[encounter]]\nid = \"{}\"\nwhere = {}\nstart = \"sight\"\nend = \"open\"\n{}", id,
            where, extra);
    };
    const std::string w200 = "{ world = 2, area = 0, level = 0 }";
    const std::string w201 = "{ world = 2, area = 0, level = 1 }";
    const std::string w200_reordered = "{ level = 0, area = 0, world = 2 }";
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    // All cases ask for the fights of world 2, area 0, level 0, but the fault may sit in a fight
    // elsewhere, as with the one in world 4, and still has to be reported. An id may occur again
    // on another level, just not twice on one.
    const std::vector<Case> cases = {
        {"one id on two levels", head + fight("a", w200) + fight("a", w201), ""},
        {"one id twice on a level", head + fight("a", w200) + fight("b", w201) + fight("a", w200),
         "data/encounters.toml encounter a: duplicate id on level"},
        // The converter orders a table's keys, so the same level is the same text.
        {"one id twice, keys written in another order",
         head + fight("a", w200) + fight("a", w200_reordered),
         "data/encounters.toml encounter a: duplicate id on level"},
        {"participant by npc id", head + fight("a", w200, "participants = [\"boss\"]\n"),
         "data/encounters.toml encounter a: participant \"boss\" has no npc id"},
        {"participant record", head + fight("a", w200, "participants = [32, 1]\n"), ""},
        {"a fight on a missing area", head + fight("a", "{ world = 4, area = 0, level = 0 }"),
         "place/area: missing W.DAT area"},
        {"a fight on a level without map",
         head + fight("a", "{ world = 2, area = 0, level = 4 }") +
             fight("b", w200, "trigger = { kind = \"dialogue\" }\n"),
         "data/encounters.toml encounter b: scripted needs trigger; sight takes none"},
        {"a fight without where",
         head + "[[encounter]]\nid = \"a\"\nstart = \"sight\"\nend = \"open\"\n",
         "data/encounters.toml/encounter/0/where: required field"},
        {"format 1.2", "[meta]\nformat = 1.2\nversion = \"1\"\n" + fight("a", w200),
         "data/encounters.toml/meta/format: expected one of [1.1,1.4]"},
    };
    for (const Case& c : cases) {
        // A copy, because the encounters are replaced for each case while the shared data has to
        // stay as loaded for the other tests.
        ScenarioData data = scenario_data();
        auto doc = parse_toml(c.text);
        ASSERT_TRUE(doc.has_value()) << c.name << ": " << doc.error();
        data.encounters = *doc;
        auto found = encounters_for_place(data, json(R"({"world": 2, "area": 0, "level": 0})"));
        EXPECT_EQ(found ? "" : found.error(), c.message) << c.name;
    }
}

TEST(ScenarioAssets, DuplicateFightsCompareTheirLevelAsWritten) {
    ScenarioData data = scenario_data();
    // Set from JSON and not through parse_toml, so the keys of the second "where" keep their
    // written order. The duplicate check then sees two different texts and lets both fights
    // through, while the match by place ignores the key order and returns both.
    data.encounters = json(R"({"meta": {"format": 1.1, "version": "1"}, "encounter": [
        {"id": "a", "where": {"world": 2, "area": 0, "level": 0}, "start": "sight", "end": "open"},
        {"id": "a", "where": {"level": 0, "area": 0, "world": 2}, "start": "sight", "end": "open"}
    ]})");
    EXPECT_EQ(ids_at(data, R"({"world": 2, "area": 0, "level": 0})"),
              (std::vector<std::string>{"a", "a"}));
}

TEST(ScenarioAssets, EncounterMatchesAndIds) {
    const Value place = json(R"({"world": 2, "area": 0, "level": 1})");
    const auto matches = [&place](std::string_view where) {
        // The doubled braces are fmt's escape for single ones, so a level of 1 passed in arrives
        // as the "where" of a small encounter object.
        return scenario::encounter_matches_place(json(fmt::format(R"({{"where": {}}})", where)),
                                                 place);
    };
    EXPECT_TRUE(matches(R"({"level": 1, "world": 2, "area": 0})"));
    EXPECT_FALSE(matches(R"({"world": 2, "area": 0, "level": 1.0})"));
    EXPECT_FALSE(matches(R"({"world": 2, "area": 0})"));
    EXPECT_FALSE(matches("null"));
    // A field absent on both sides counts as equal, so two empty objects match. A field absent on
    // one side only does not, as the case without a level above shows.
    EXPECT_TRUE(scenario::encounter_matches_place(json("{}"), json("{}")));
    Value signed_place = place;
    // Replaces the parsed number with a signed one. The two must compare equal, since a place may
    // be built in code with another integer type than the JSON reader uses.
    signed_place["level"] = std::int64_t{1};
    EXPECT_TRUE(scenario::encounter_matches_place(
        json(R"({"where": {"world": 2, "area": 0, "level": 1}})"), signed_place));

    EXPECT_TRUE(same_id(json(R"({"id": "a"})"), json(R"({"id": "a", "x": 1})")));
    EXPECT_FALSE(same_id(json(R"({"id": "a"})"), json(R"({"id": "b"})")));
    EXPECT_FALSE(same_id(json(R"({"id": "a"})"), json("{}")));
    // As with places, two objects that both lack an id count as having the same one.
    EXPECT_TRUE(same_id(json("{}"), json("{}")));
    // An id that is not a string is passed over and the search goes on to the next entry. The last
    // check shows that a lone object is not searched, even when it carries the id itself.
    EXPECT_TRUE(has_id(json(R"([{"id": 1}, {"id": "b"}])"), "b"));
    EXPECT_FALSE(has_id(json(R"([{"id": 1}, {"x": "b"}])"), "b"));
    EXPECT_FALSE(has_id(json(R"({"id": "b"})"), "b"));
}

// A scenario text: [meta] of format 1.5, [place] with the given lines, then `rest`.
std::string scenario_text(std::string_view place, std::string_view rest) {
    // The meta table is complete and fixed, so a refusal comes from the place or from the rest.
    // The rest has to open with a table header of its own, because bare keys at its start would
    // still belong to [place].
    return fmt::format(
        "[meta]\nformat = 1.5\nname = \"t\"\nversion = \"1\"\nauthor = \"a\"\npurpose = \"test\"\n"
        "[place]\n{}\n{}",
        place, rest);
}

// An outdoor level with a free cell, the neutral start for most cases: with nothing added it
// passes all checks.
constexpr std::string_view kHome = "world = 0\narea = 0\nlevel = 0\ncell = [3, 51]";
// The same cell on a level that is refused without a light, unless the party carries one turned on
// or the place declares itself dark.
constexpr std::string_view kDark = "world = 0\narea = 0\nlevel = 1\ncell = [3, 51]";
// A level that has story fights among the built-in encounters, for the cases that name one of them
// in the squad's encounter.
constexpr std::string_view kAmbush = "world = 2\narea = 0\nlevel = 0\ncell = [3, 51]";

struct SnippetCase {
    std::string name;
    // A view that owns nothing, so it has to be given a literal or one of the constants above; a
    // string built on the spot would be gone by the time the case is used.
    std::string_view place;
    std::string rest;
    // The exact first message, or "" when the assets pass.
    std::string message;
    // False where the schema already refuses the text. Such cases still go through check_assets,
    // which has to give a message of its own and not rely on the schema having run before it.
    bool schema_passes = true;
};

// The smallest encounter that passes. It ends inside its table, so the cases add fields simply by
// appending lines to it.
const std::string kEnc = "[[encounter]]\nid = \"a\"\nstart = \"sight\"\nend = \"open\"\n";
const std::string kScripted = "[[encounter]]\nid = \"a\"\nstart = \"scripted\"\nend = \"open\"\n";
// Only opens an entry for slot 0; each case adds the items itself, and not all of them add a
// light.
const std::string kTorch = "[[party.items]]\nslot = 0\n";
const std::string kBroken = "[squad]\nmode = \"broken\"\n";

// Each case has one main fault or none, so its message shows which check spoke. Where order
// matters, two faults are given: armor item 202 and pack item 201 are both beyond the table, and
// the armor is named because it is checked before the pack, although the pack is written first.
std::vector<SnippetCase> snippet_cases() {
    // A pattern and not a finished message: the level is filled in per case, 1 or 2. It goes
    // through fmt::runtime because a pattern held in a variable cannot be checked at compile time.
    const std::string dark_msg =
        "place/level: level {} is a dark level: the 1990 draws a black room without a light "
        "turned on; give the party an electric torch (id 52) or electric lantern (53) with "
        "charge = 1";
    // Limits worth knowing when adding cases: the home map has 36 x 60 cells, so [35, 59] is the
    // last, and its area has 30 records of at most 32. Two appended NPCs therefore fit and a third
    // has no slot, while naming record 31 outright is refused. Routes step to a neighbouring cell,
    // diagonals included: from [3, 51] the path [4, 52], [5, 53], [5, 52] passes, whereas [4, 52],
    // [4, 54] jumps one and staying on the start cell is no step.
    return {
        // The place.
        {"home", kHome, "", ""},
        {"area beyond the world", "world = 4\narea = 2\nlevel = 0\ncell = [3, 3]", "",
         "place/area: world 4 has no area 2"},
        {"row below the map", "world = 0\narea = 0\nlevel = 0\ncell = [36, 0]", "",
         "place/cell: cell [36,0] outside map 36x60"},
        {"last row and column", "world = 0\narea = 0\nlevel = 0\ncell = [35, 59]", "", ""},
        {"event cell", "world = 0\narea = 0\nlevel = 0\ncell = [0, 0]", "",
         "place/cell: event cell; stand next to it"},
        {"free cell of the event row", "world = 0\narea = 0\nlevel = 0\ncell = [0, 3]", "", ""},
        {"outdoors false on G1", "world = 0\narea = 0\nlevel = 0\ncell = [3, 51]\noutdoors = false",
         "", "place/outdoors: disagrees with level map"},
        {"outdoors true on G1", "world = 0\narea = 0\nlevel = 0\ncell = [3, 51]\noutdoors = true",
         "", ""},
        {"outdoors true on INSIDE",
         "world = 0\narea = 0\nlevel = 1\ncell = [3, 51]\noutdoors = true\ndark = true", "",
         "place/outdoors: disagrees with level map"},
        {"outdoors false on INSIDE",
         "world = 0\narea = 0\nlevel = 4\ncell = [3, 51]\noutdoors = false", "", ""},
        // Party slots.
        {"members slot twice", kHome, "[[party.members]]\nslot = 2\n[[party.members]]\nslot = 2\n",
         "party/members: duplicate slot 2"},
        {"items slot twice", kHome, "[[party.items]]\nslot = 3\n[[party.items]]\nslot = 3\n",
         "party/items: duplicate slot 3"},
        {"one slot in members and items", kHome,
         "[[party.members]]\nslot = 2\n[[party.items]]\nslot = 2\n", ""},
        {"removed with zero hits", kHome,
         "[[party.members]]\nslot = 1\npresent = false\nhits = 0\n", ""},
        {"removed without hits", kHome, "[[party.members]]\nslot = 1\npresent = false\n", ""},
        {"removed with hits", kHome, "[[party.members]]\nslot = 1\npresent = false\nhits = 3\n",
         "party/members/1/hits: a removed member has zero hits"},
        {"present on slot 5", kHome, "[[party.members]]\nslot = 5\npresent = true\n",
         "party/members/5/present: only slots 0..4"},
        {"present on slot 4", kHome, "[[party.members]]\nslot = 4\npresent = false\n", ""},
        // Items given.
        {"hands item beyond the table", kHome, kTorch + "hands = [{ id = 3 }, { id = 200 }]\n",
         "party/items/0/hands: item 200 not in SKYF.ITM"},
        {"armor named in other case", kHome, kTorch + "armor = { id = 52, name = \"torch\" }\n",
         "party/items/0/armor: item 52 is 'TORCH', not 'torch'"},
        {"pack named right", kHome, kTorch + "pack = [{ id = 52, name = \"TORCH\" }]\n", ""},
        {"items checked in hands, armor, pack order", kHome,
         kTorch + "pack = [{ id = 201 }]\narmor = { id = 202 }\n",
         "party/items/0/armor: item 202 not in SKYF.ITM"},
        // Dark levels.
        {"dark level", kDark, "", fmt::format(fmt::runtime(dark_msg), 1)},
        {"dark level 2", "world = 0\narea = 0\nlevel = 2\ncell = [3, 51]", "",
         fmt::format(fmt::runtime(dark_msg), 2)},
        {"dark declared", "world = 0\narea = 0\nlevel = 1\ncell = [3, 51]\ndark = true", "", ""},
        {"torch in hands", kDark, kTorch + "hands = [{ id = 52, charge = 1 }]\n", ""},
        {"lantern in pack", kDark, kTorch + "pack = [{ id = 3 }, { id = 53, charge = 9 }]\n", ""},
        {"torch off", kDark, kTorch + "hands = [{ id = 52, charge = 0 }]\n",
         fmt::format(fmt::runtime(dark_msg), 1)},
        {"torch worn", kDark, kTorch + "armor = { id = 52, charge = 1 }\n",
         fmt::format(fmt::runtime(dark_msg), 1)},
        {"a lit item of another class", kDark, kTorch + "hands = [{ id = 51, charge = 1 }]\n",
         fmt::format(fmt::runtime(dark_msg), 1)},
        {"level 4 needs no light", "world = 0\narea = 0\nlevel = 4\ncell = [3, 51]", "", ""},
        // Record changes.
        {"record beyond the area", kHome, "[[npcs.set]]\nrecord = 31\n",
         "npcs/set/31: area has 30 records"},
        {"record changed twice", kHome, "[[npcs.set]]\nrecord = 12\n[[npcs.set]]\nrecord = 12\n",
         "npcs/set/12: record already used"},
        {"removal with weapon", kHome, "[[npcs.set]]\nrecord = 12\npresent = false\nweapon = 3\n",
         "npcs/set/12/present: removal conflicts with other edits"},
        {"removal with zero hits", kHome, "[[npcs.set]]\nrecord = 12\npresent = false\nhits = 0\n",
         "npcs/set/12/present: removal conflicts with other edits"},
        {"removal alone", kHome, "[[npcs.set]]\nrecord = 12\npresent = false\n", ""},
        {"record weapon", kHome, "[[npcs.set]]\nrecord = 3\nweapon = 200\n",
         "npcs/set/3/weapon: item 200 not in SKYF.ITM"},
        {"record cell on an event cell", kHome, "[[npcs.set]]\nrecord = 3\ncell = [0, 7]\n",
         "npcs/set/3/cell: event cell; stand next to it"},
        {"record moved to a cell of another level", kAmbush,
         "[[npcs.set]]\nrecord = 3\nlevel = 4\ncell = [1, 1]\n", ""},
        // Vehicle.
        {"vehicle rented here", kHome, "[vehicle]\ntype = 1\n", ""},
        {"vehicle not rented here", kHome, "[vehicle]\ntype = 2\n",
         "vehicle/type: world does not rent type 2"},
        {"vehicle indoors", "world = 0\narea = 0\nlevel = 4\ncell = [3, 51]",
         "[vehicle]\ntype = 1\n", "vehicle: outdoor map required"},
        // NPCs by role.
        {"unknown role", kHome, "[[npc]]\nrole = \"nobody\"\nat = [4, 4]\n",
         "npc nobody: unknown role"},
        {"duplicate npc id", kHome,
         "[[npc]]\nrole = \"guard\"\nid = \"g\"\nat = [4, 4]\n[[npc]]\nrole = \"thug\"\nid = "
         "\"g\"\nat = [4, 5]\n",
         "npc thug/id: duplicate g"},
        {"npc on an event cell", kHome, "[[npc]]\nrole = \"guard\"\nat = [0, 2]\n",
         "npc guard: event cell; stand next to it"},
        {"npc on its own level", kHome, "[[npc]]\nrole = \"guard\"\nat = [40, 2]\nlevel = 3\n",
         "npc guard: cell [40,2] outside map 36x60"},
        {"npc record beyond the area", kHome,
         "[[npc]]\nrole = \"guard\"\nat = [4, 4]\nrecord = 31\n",
         "npc guard/record: omit record to append"},
        {"two appended npcs", kHome,
         "[[npc]]\nrole = \"guard\"\nat = [4, 4]\n[[npc]]\nrole = \"guard\"\nat = [4, 5]\n", ""},
        {"a third appended npc", kHome,
         "[[npc]]\nrole = \"guard\"\nat = [4, 4]\n[[npc]]\nrole = \"guard\"\nat = [4, 5]\n"
         "[[npc]]\nrole = \"thug\"\nat = [4, 6]\n",
         "npc thug/record: no free slot (maximum 32)"},
        {"npc on a changed record", kHome,
         "[[npcs.set]]\nrecord = 5\n[[npc]]\nrole = \"guard\"\nat = [4, 4]\nrecord = 5\n",
         "npc guard/record: record already used"},
        {"role without a weapon", kHome, "[[npc]]\nrole = \"assassin_orlan_vesk\"\nat = [4, 4]\n",
         "npc assassin_orlan_vesk/weapon: item 255 not in SKYF.ITM"},
        {"role without a weapon, one given", kHome,
         "[[npc]]\nrole = \"assassin_orlan_vesk\"\nat = [4, 4]\nweapon = 3\n", ""},
        // The scenario's encounters.
        {"encounter id twice", kHome, kEnc + kEnc, "encounter a: duplicate id"},
        {"sight with trigger", kHome,
         kEnc + "trigger = { kind = \"area_entry\", rect = [[0, 0], [1, 1]] }\n",
         "encounter a: scripted needs trigger; sight takes none"},
        {"scripted without trigger", kHome, kScripted,
         "encounter a: scripted needs trigger; sight takes none"},
        {"area boundary without rect", kHome, kEnc + "boundary = \"area\"\n",
         "encounter a: boundary area needs rect, only area takes rect"},
        {"rect without area boundary", kHome,
         kEnc + "boundary = \"screen\"\nrect = [[0, 0], [1, 1]]\n",
         "encounter a: boundary area needs rect, only area takes rect"},
        {"area boundary with rect", kHome,
         kEnc + "boundary = \"area\"\nrect = [[0, 0], [35, 59]]\n", ""},
        {"rect past the map", kHome, kEnc + "boundary = \"area\"\nrect = [[0, 0], [36, 59]]\n",
         "encounter a: rect out of order or outside map"},
        {"radius with screen boundary", kHome, kEnc + "boundary = \"screen\"\nradius = 5\n",
         "encounter a: radius requires boundary radius"},
        {"radius without boundary", kHome, kEnc + "radius = 5\n", ""},
        {"open with escape zone", kHome, kEnc + "escape_zone = [[0, 0], [1, 1]]\n",
         "encounter a: escape_zone requires locked"},
        {"locked with rounds", kHome,
         "[[encounter]]\nid = \"a\"\nstart = \"sight\"\nend = \"locked\"\nn_rounds = 2\n",
         "encounter a: n_rounds requires open"},
        {"open with rounds", kHome, kEnc + "n_rounds = 2\n", ""},
        {"escape zone out of order", kHome,
         "[[encounter]]\nid = \"a\"\nstart = \"sight\"\nend = \"locked\"\nescape_zone = [[2, 0], "
         "[1, 0]]\n",
         "encounter a: rect out of order or outside map"},
        {"killed flag with npc id", kHome,
         kScripted + "trigger = { kind = \"story_flag\", flag = \"killed\", npc_id = 7 }\n", ""},
        {"killed flag with spawn", kHome,
         kScripted + "trigger = { kind = \"story_flag\", flag = \"killed\", spawn = 7 }\n",
         "encounter a/trigger/npc_id: required field"},
        {"spawn flag with both", kHome,
         kScripted +
             "trigger = { kind = \"story_flag\", flag = \"spawn_taken\", spawn = 1, npc_id = 7 }\n",
         "encounter a: trigger has fields for another kind"},
        {"spawn flag", kHome,
         kScripted + "trigger = { kind = \"story_flag\", flag = \"spawn_taken\", spawn = 1 }\n",
         ""},
        {"dialogue without state", kHome,
         kScripted + "trigger = { kind = \"dialogue\", record = 3 }\n",
         "encounter a/trigger/state: required field"},
        {"dialogue beyond the area", kHome,
         kScripted + "trigger = { kind = \"dialogue\", record = 31, state = 0 }\n",
         "encounter a: trigger record outside area"},
        {"object taken beyond the table", kHome,
         kScripted + "trigger = { kind = \"object_taken\", item = 200 }\n",
         "encounter a: item 200 not in SKYF.ITM"},
        {"area entry past the map", kHome,
         kScripted + "trigger = { kind = \"area_entry\", rect = [[0, 0], [1, 60]] }\n",
         "encounter a: rect out of order or outside map"},
        {"area entry with an item", kHome,
         kScripted + "trigger = { kind = \"area_entry\", rect = [[0, 0], [1, 1]], item = 3 }\n",
         "encounter a: trigger has fields for another kind"},
        {"trigger without kind", kHome, kScripted + "trigger = { rect = [[0, 0], [1, 1]] }\n",
         "encounter a: unknown trigger", false},
        {"participant 0", kHome, kEnc + "participants = [0]\n",
         "encounter a: participant record outside area", false},
        {"participant beyond the area", kHome, kEnc + "participants = [3, 31]\n",
         "encounter a: participant record outside area"},
        {"participant without npc id", kHome, kEnc + "participants = [\"boss\"]\n",
         "encounter a: participant \"boss\" has no npc id"},
        {"participant by npc id", kHome,
         "[[npc]]\nrole = \"guard\"\nid = \"boss\"\nat = [4, 4]\n" + kEnc +
             "participants = [\"boss\", 30]\n",
         ""},
        // The starport area.
        {"starport area indoors",
         "world = 0\narea = 0\nlevel = 4\ncell = [3, 51]\nstarport_area = false", "",
         "place/starport_area: the starport area is outdoors; this level map is INSIDE"},
        {"starport area outdoors",
         "world = 0\narea = 0\nlevel = 0\ncell = [3, 51]\nstarport_area = true", "", ""},
        // Ground items.
        {"ground item on an event cell", kHome, "[[ground]]\ncell = [0, 5]\nid = 3\n",
         "ground[0]: event cell; stand next to it"},
        {"second ground item beyond the table", kHome,
         "[[ground]]\ncell = [0, 6]\nid = 3\n[[ground]]\ncell = [9, 9]\nid = 110\n",
         "ground[1]: item 110 not in SKYF.ITM"},
        {"ground item named wrong", kHome, "[[ground]]\ncell = [9, 9]\nid = 53\nname = \"LAMP\"\n",
         "ground[0]: item 53 is 'LANTERN', not 'LAMP'"},
        // The squad.
        {"walker cell while grouped", kHome,
         "[squad]\n[[squad.skyfarers]]\nslot = 0\ncell = [4, 4]\n",
         "squad/skyfarers: cells need mode = broken (a grouped party stands on place.cell)"},
        {"walker slot twice", kHome,
         kBroken + "[[squad.skyfarers]]\nslot = 1\n[[squad.skyfarers]]\nslot = 1\n",
         "squad/skyfarers: duplicate slot"},
        {"walker on a free cell of the event row", kHome,
         kBroken + "[[squad.skyfarers]]\nslot = 2\ncell = [0, 4]\n", ""},
        {"walker on an event cell", kHome,
         kBroken + "[[squad.skyfarers]]\nslot = 2\ncell = [0, 2]\n",
         "squad/skyfarers slot 2: event cell; stand next to it"},
        {"two walkers on one cell", kHome,
         kBroken + "[[squad.skyfarers]]\nslot = 0\ncell = [4, 4]\n[[squad.skyfarers]]\nslot = "
                   "1\ncell = [4, 4]\n",
         "squad/skyfarers: two Skyfarers on one cell"},
        {"route starting on the start cell", kHome,
         "[squad]\n[[squad.skyfarers]]\nslot = 0\nroute = [[3, 51]]\n",
         "squad/skyfarers slot 0/route[0]: each cell next to the one before"},
        {"diagonal route from place.cell", kHome,
         "[squad]\n[[squad.skyfarers]]\nslot = 0\nroute = [[4, 52], [5, 53], [5, 52]]\n", ""},
        {"route jumping a cell", kHome,
         "[squad]\n[[squad.skyfarers]]\nslot = 0\nroute = [[4, 52], [4, 54]]\n",
         "squad/skyfarers slot 0/route[1]: each cell next to the one before"},
        {"route from the walker's own cell", kHome,
         kBroken + "[[squad.skyfarers]]\nslot = 0\ncell = [10, 10]\nroute = [[3, 52]]\n",
         "squad/skyfarers slot 0/route[0]: each cell next to the one before"},
        {"route through an event cell", kHome,
         kBroken + "[[squad.skyfarers]]\nslot = 0\ncell = [1, 1]\nroute = [[0, 0]]\n",
         "squad/skyfarers slot 0/route[0]: event cell; stand next to it"},
        {"walker target beyond the area", kHome,
         "[squad]\n[[squad.skyfarers]]\nslot = 0\ntarget = 31\n",
         "squad/skyfarers slot 0/target: record outside area"},
        {"acted without encounter", kHome, "[squad]\n[[squad.skyfarers]]\nslot = 0\nacted = true\n",
         "squad/skyfarers: acted / attacked need an active squad.encounter"},
        {"attacked without encounter", kHome,
         "[squad]\n[[squad.skyfarers]]\nslot = 0\nacted = false\nattacked = true\n",
         "squad/skyfarers: acted / attacked need an active squad.encounter"},
        {"unknown squad encounter", kHome, "[squad.encounter]\nid = \"nope\"\n",
         "squad/encounter: \"nope\" is no encounter of this level (data/encounters.toml) or of "
         "this file"},
        {"squad encounter of the file", kHome, kEnc + "[squad.encounter]\nid = \"a\"\n", ""},
        {"story fight of the level", kAmbush, "[squad.encounter]\nid = \"assassin_varro_denth\"\n",
         ""},
        {"story fight of another level", kAmbush, "[squad.encounter]\nid = \"louzy_warehouse\"\n",
         "squad/encounter: \"louzy_warehouse\" is no encounter of this level "
         "(data/encounters.toml) or of this file"},
        {"acted in a story fight", kAmbush,
         "[[squad.skyfarers]]\nslot = 0\nacted = true\n[squad.encounter]\nid = "
         "\"orsave_quickstart_ambush\"\n",
         ""},
        {"surprise after round 1", kAmbush,
         "[squad.encounter]\nid = \"orsave_quickstart_ambush\"\nsurprised = \"party\"\nround = 2\n",
         "squad/encounter: surprise belongs to round 1"},
        {"surprise in round 1", kAmbush,
         "[squad.encounter]\nid = \"orsave_quickstart_ambush\"\nsurprised = \"party\"\nround = 1\n",
         ""},
        {"squad npc beyond the area", kHome, "[squad]\n[[squad.npc]]\nrecord = 31\n",
         "squad/npc record 31: record outside area"},
        {"squad npc of unknown role", kHome,
         "[squad]\n[[squad.npc]]\nrecord = 3\nrole = \"nobody\"\n",
         "squad/npc record 3/role: unknown role"},
        {"squad npc without role", kHome, "[squad]\n[[squad.npc]]\nrecord = 3\nrole = \"none\"\n",
         ""},
        {"squad npc engaged without encounter", kHome,
         "[squad]\n[[squad.npc]]\nrecord = 3\nengaged = true\n",
         "squad/npc record 3: engaged needs an active squad.encounter"},
    };
}

TEST(ScenarioAssets, CheckAssetsGivesTheFirstMessage) {
    const ScenarioData& data = scenario_data();
    for (const SnippetCase& c : snippet_cases()) {
        const std::string text = scenario_text(c.place, c.rest);
        auto scenario = parse_toml(text);
        // Text that does not parse ends the whole test, as the remaining checks need the parsed
        // scenario; a wrong message further down only marks its own case and the loop goes on.
        ASSERT_TRUE(scenario.has_value()) << c.name << ": " << scenario.error();
        const auto valid = validate::parse_and_validate(text);
        EXPECT_EQ(valid.has_value(), c.schema_passes)
            << c.name << ": " << (valid ? "" : valid.error());
        // Runs on the parsed text whatever the schema said, so both answers are checked
        // independently of each other. The whole text is printed on failure because the case name
        // alone does not show the assembled scenario.
        EXPECT_EQ(error_of(check_assets(data, *scenario)), c.message) << c.name << "\n" << text;
    }
}

TEST(ScenarioAssets, RecordChecksReadTheRecordsOwnLevelAndCell) {
    kit::GameFolderPlan plan = kit::scenario_game_folder();
    kit::OutdoorPlan area = kit::scenario_area(10);
    // Records are numbered from 1 and the list from 0, so record 1 is objects[0]. In a record
    // value3 holds the row, value5 the column and byte2 the level.
    area.objects[0].value3 = 0;  // record 1 on [0, 2], an event cell of every level
    area.objects[0].value5 = 2;
    area.objects[1].byte2 = 5;  // record 2 names level 5, which has no map
    plan.world_entries[0] = kit::outdoor_entry(area);
    const Folders folders(plan);
    auto data = folders.load();
    ASSERT_TRUE(data.has_value()) << data.error();
    const auto check = [&data](std::string_view rest) {
        auto scenario = parse_toml(scenario_text(kHome, rest));
        return error_of(check_assets(*data, *scenario));
    };
    EXPECT_EQ(check("[[npcs.set]]\nrecord = 12\n"), "npcs/set/12: area has 10 records");
    // Giving only a level moves the record there with its own cell, so that cell is checked and
    // refused. The next two checks are the counterparts: a change of hits alone leaves the
    // unsuitable cell unchecked, and a cell given with the level replaces it.
    EXPECT_EQ(check("[[npcs.set]]\nrecord = 1\nlevel = 3\n"),
              "npcs/set/1/level: event cell; stand next to it");
    EXPECT_EQ(check("[[npcs.set]]\nrecord = 1\nhits = 3\n"), "");
    EXPECT_EQ(check("[[npcs.set]]\nrecord = 1\nlevel = 3\ncell = [4, 4]\n"), "");
    // Without a level of its own, a moved record stays on the level its record names.
    EXPECT_EQ(check("[[npcs.set]]\nrecord = 2\ncell = [4, 4]\n"),
              "place/level: no map for level 5");
    // A level in the change takes precedence over the one in the record, so the level without a
    // map is no longer looked at.
    EXPECT_EQ(check("[[npcs.set]]\nrecord = 2\ncell = [4, 4]\nlevel = 0\n"), "");
    EXPECT_EQ(check("[[npc]]\nrole = \"guard\"\nat = [4, 4]\n"), "");  // record 11
}

TEST(ScenarioAssets, RoleWeaponDefaultsTo255) {
    // The table is filled with blank items up to id 255. The same role without a weapon is refused
    // with the usual 110 items because 255 is not among them; here the id exists and the scenario
    // passes, which shows that 255 is looked up like an ordinary item id.
    kit::GameFolderPlan plan = kit::scenario_game_folder();
    while (plan.items.size() < 256) plan.items.push_back(engine::Bytes(46, 0));
    const Folders folders(plan);
    auto data = folders.load();
    ASSERT_TRUE(data.has_value()) << data.error();
    auto scenario =
        parse_toml(scenario_text(kHome, "[[npc]]\nrole = \"assassin_orlan_vesk\"\nat = [4, 4]\n"));
    EXPECT_EQ(error_of(check_assets(*data, *scenario)), "");
}

}  // namespace
}  // namespace app::assets
