/*
 * Builds scenario files as TOML text, pairs each with the first error a reader should report, and
 * can reorder a file without changing its meaning. The small builders join fragments in a fixed
 * order, [meta], then [place] or [save], then whatever the case adds, and file_cases() uses them
 * for its table. Position matters throughout: a bare key belongs to the last header before it, so
 * a fragment's place in the text decides which table it extends. shuffled() takes any such text
 * apart by header lines and puts it together in another order.
 */
#include "tests/app/scenario/scenario_fixtures.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace fixtures {
namespace {

// Starts a file with a complete [meta] table. The table is still open at the end, so extra may add
// bare keys to it, as the base and notes cases do; a header in extra would close it.
std::string meta(std::string_view format, std::string_view extra) {
    std::string out = "[meta]\n";
    // The format is pasted as raw TOML, so the caller picks its type: 1.4 is a number and
    // "\"1.4\"" a string. An empty format leaves the line out, which the "save without format"
    // case needs.
    if (!format.empty()) out += fmt::format("format = {}\n", format);
    out += "name = \"t\"\nversion = \"1\"\nauthor = \"a\"\npurpose = \"test\"\n";
    out += extra;
    return out;
}

// The smallest accepted [place]. Cases find and replace "world = 0" and "[3, 51]" in it by exact
// text and length, so a change here must be carried over to those calls.
constexpr std::string_view kPlace = "[place]\nworld = 0\narea = 0\nlevel = 0\ncell = [3, 51]\n";

// The file value is raw TOML as well, so callers bring the quotes. A bare 5 tests the type check,
// and single quotes make a literal string in which a backslash needs no escape.
std::string save_file(std::string_view format, std::string_view meta_extra, std::string_view file,
                      std::string_view rest = "") {
    return meta(format, meta_extra) + fmt::format("[save]\nfile = {}\n", file) + std::string(rest);
}

// One message serves each refused path. Two dots are refused as a folder step (../a.kssav,
// a/../b.kssav) but not inside a name, so a..b.kssav and ...kssav are accepted. An absolute path,
// a drive prefix, another extension and a bare .kssav with no name before it are refused, and so
// is an empty string.
constexpr std::string_view kSaveMessage =
    "save/file: must be a relative path inside the scenario folder (no absolute path, no '..', "
    "a .kssav)";

// Joins n copies with nothing between them, so a repeated table needs its own final newline.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Writes a one-line TOML array of n equal elements. Staying on one line matters to shuffled(),
// which would take a continuation line starting with "[" for a header.
std::string list(std::string_view element, int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += fmt::format("{}{}", i ? ", " : "", element);
    return out + "]";
}

// These fragments end inside their own table, so a case can append keys: kNpc + "hits = 255\n"
// sets the hits of that npc. They are std::string objects built at start-up, so file_cases()
// should not be called from a static initialiser in another source file, where they may not exist
// yet.
const std::string kShip = "[ship]\nsystem = 1\n";
const std::string kNpc = "[[npc]]\nrole = \"guard\"\nat = [1, 2]\n";
const std::string kEncounter =
    "[[encounter]]\nid = \"ambush\"\nstart = \"sight\"\nend = \"open\"\n";
// An active marker, because its direction is not -1. The "ship encounter inactive" case puts one
// with direction -1 beside it to show the difference.
const std::string kMarker = "{ x = 0, y = 0, direction = 1, dstx = 0, dsty = 0 }";

}  // namespace

// Builds a file that starts at a place. Since [place] comes last before rest, rest may begin with
// bare keys that extend [place], or open tables of its own. meta_extra goes into [meta] instead.
// With both empty and a valid format the result is an accepted scenario.
std::string place_file(std::string_view format, std::string_view meta_extra,
                       std::string_view rest) {
    return meta(format, meta_extra) + std::string(kPlace) + std::string(rest);
}

// Each entry holds a name, the file text and the error expected for it; an empty error means the
// file is accepted. Some texts hold two faults to pin which is reported. An npc fault comes before
// a meta fault, and meta before place. A [save] at 1.2 fails on its format before the extra
// [place] is noticed, and a forbidden base is reported before a bad path. Text order does not
// decide: with [time] written before [party], party is still the table named.
std::vector<Case> file_cases() {
    // Appends rest after [place], at 1.5 unless the case names a format. A lower format tests the
    // gates that tie a field to the first format allowing it. The gates look past the first list
    // element: grenades on the second member alone still fail at 1.3. An empty npc or ground list
    // counts as use, but an empty [ship] does not and passes at format 1. A missing required field
    // wins over the gate, as the npc without a role at 1 shows.
    const auto p = [](std::string_view rest, std::string_view format = "1.5") {
        return place_file(format, "", rest);
    };
    // Puts the extra lines inside [meta], where p() puts them after [place]. Both take the format
    // last, unlike place_file, which takes it first. A key meant for the top level can go through
    // neither and has to be put in front of the finished text, as "x = 1\n" + p("") does.
    const auto m = [](std::string_view meta_extra, std::string_view format = "1.5") {
        return place_file(format, meta_extra, "");
    };
    // Paths use slashes and zero-based list indexes, so the second number of cell is place/cell/1.
    // The limits are probed on both sides where they are easy to get wrong: credits end at
    // 4294967295, the 32-bit top, and date at 65535. The same word can have different limits: hits
    // may be 0 for a party member or in npcs.set, but not for an [[npc]], and hits_max may not be
    // 0.
    const auto range = [](std::string_view path) {
        return fmt::format("{}: integer outside permitted range", path);
    };
    // Shared by npc ids, skill keys and versions. The message does not repeat the offending text,
    // though for a skill key the path in front of it does.
    const std::string pattern = "string does not match field pattern";
    // Edits to the fixed text use find and replace with the old text's length, 13 for version =
    // "1", 10 for name = "t" and 9 for world = 0. If the text is not found, replace throws. On
    // formats, 1 is accepted and 1.0 is not, as one is an integer and the other a float, while
    // 1.10 passes because it is the same number as 1.1. Name length counts letters, not bytes: 60
    // two-byte letters make 120 bytes and still pass. Unquoted dates and times are TOML types of
    // their own and must fail as text and as integers.
    std::vector<Case> c = {
        // top level and [meta]
        {"minimal place scenario", p(""), ""},
        {"only meta", meta("1.4", ""), "place: required field (or a [save] section)"},
        {"place without meta", std::string(kPlace), "/meta: required field"},
        {"meta without author",
         "[meta]\nformat = 1\nname = \"t\"\nversion = \"1\"\npurpose = \"test\"\n" +
             std::string(kPlace),
         "meta/author: required field"},
        {"top-level unknown key", "x = 1\n" + p(""), "x: unknown field"},
        {"unknown key in meta", m("x = 1\n"), "meta/x: unknown field"},
        {"format 1.0", m("", "1.0"), "meta/format: expected one of [1,1.1,1.2,1.3,1.4,1.5]"},
        {"format 1", m("", "1"), ""},
        {"format 1.10", m("", "1.10"), ""},
        {"format as text", m("", "\"1.4\""),
         "meta/format: expected one of [1,1.1,1.2,1.3,1.4,1.5]"},
        {"version 1.2.3",
         place_file("1", "", "")
             .replace(place_file("1", "", "").find("version = \"1\""), 13, "version = \"1.2.3\""),
         ""},
        {"name of 60",
         place_file("1", "", "")
             .replace(place_file("1", "", "").find("name = \"t\""), 10,
                      "name = \"" + repeat("n", 60) + "\""),
         ""},
        {"name of 61",
         place_file("1", "", "")
             .replace(place_file("1", "", "").find("name = \"t\""), 10,
                      "name = \"" + repeat("n", 61) + "\""),
         "meta/name: string length outside permitted range"},
        {"name of 60 non-ASCII letters",
         place_file("1", "", "")
             .replace(place_file("1", "", "").find("name = \"t\""), 10,
                      "name = \"" + repeat("\xc3\xa9", 60) + "\""),
         ""},
        {"base quickstart", m("base = \"quickstart\"\n"), ""},
        {"base other", m("base = \"other\"\n"), "meta/base: expected \"quickstart\""},
        {"notes as a date", m("notes = 1979-05-27\n"), "meta/notes: expected string"},
        {"format as a date", m("", "1979-05-27T07:32:00Z"),
         "meta/format: expected one of [1,1.1,1.2,1.3,1.4,1.5]"},
        {"base as a time", m("base = 07:32:00\n"), "meta/base: expected \"quickstart\""},
        {"date as a date", p("[time]\ndate = 1979-05-27\n"), "time/date: expected integer"},
        {"participants as a date", p(kEncounter + "participants = 1979-05-27\n"),
         "encounter/0/participants: value does not match an allowed type"},
        // [place]
        {"world written 1.0", p("").replace(p("").find("world = 0"), 9, "world = 1.0"),
         "place/world: expected integer"},
        {"world 8", p("").replace(p("").find("world = 0"), 9, "world = 8"), range("place/world")},
        {"cell of three", p("").replace(p("").find("[3, 51]"), 7, "[3, 51, 1]"),
         "place/cell: array length outside permitted range"},
        {"cell negative", p("").replace(p("").find("[3, 51]"), 7, "[3, -1]"),
         range("place/cell/1")},
        {"place without cell", meta("1", "") + "[place]\nworld = 0\narea = 0\nlevel = 0\n",
         "place/cell: required field"},
        // [party]
        {"cargo of 20", p("[party]\ncargo = " + list("4", 20) + "\n"), ""},
        {"cargo of 21", p("[party]\ncargo = " + list("4", 21) + "\n"),
         "party/cargo: array length outside permitted range"},
        {"credits at the top", p("[party]\ncredits = 4294967295\n"), ""},
        {"credits over the top", p("[party]\ncredits = 4294967296\n"), range("party/credits")},
        {"skill 70", p("[party]\nmembers = [{ slot = 0, skills = { \"70\" = 15, \"0\" = 1 } }]\n"),
         ""},
        {"skill value 16", p("[party]\nmembers = [{ slot = 0, skills = { \"7\" = 16 } }]\n"),
         range("party/members/0/skills/7")},
        {"hits 0", p("[party]\nmembers = [{ slot = 0, hits = 0 }]\n"), ""},
        {"hits_max 0", p("[party]\nmembers = [{ slot = 0, hits_max = 0 }]\n"),
         range("party/members/0/hits_max")},
        {"member without slot", p("[party]\nmembers = [{ hits = 1 }]\n"),
         "party/members/0/slot: required field"},
        {"pack cell 18", p("[party]\nitems = [{ slot = 0, pack = [{ id = 1, cell = 18 }] }]\n"),
         ""},
        {"pack cell 19", p("[party]\nitems = [{ slot = 0, pack = [{ id = 1, cell = 19 }] }]\n"),
         range("party/items/0/pack/0/cell")},
        {"charge nan", p("[party]\nitems = [{ slot = 0, pack = [{ id = 1, charge = nan }] }]\n"),
         "party/items/0/pack/0/charge: expected integer"},
        {"hands of 3",
         p("[party]\nitems = [{ slot = 0, hands = [{ id = 1 }, { id = 2 }, { id = 3 }] }]\n"),
         "party/items/0/hands: array length outside permitted range"},
        {"damage at 1.5", p("[party]\ndamage = { sections = [1, 2, 3, 4], hull = 5 }\n"), ""},
        {"damage at 1.4", p("[party]\ndamage = { hull = 5 }\n", "1.4"),
         "meta/format: party.damage requires 1.5"},
        {"damage sections of 3", p("[party]\ndamage = { sections = [1, 2, 3] }\n"),
         "party/damage/sections: array length outside permitted range"},
        {"attr and grenades at 1.4",
         p("[party]\nmembers = [{ slot = 0, attr = { str = 15, soc = 0 }, grenades = { radiation = "
           "9 } }]\n",
           "1.4"),
         ""},
        {"second member's grenades at 1.3",
         p("[party]\nmembers = [{ slot = 0 }, { slot = 1, grenades = { explosive = 1 } }]\n",
           "1.3"),
         "meta/format: party.members.grenades requires 1.4"},
        {"attr at 1.3", p("[party]\nmembers = [{ slot = 0, attr = { dex = 1 } }]\n", "1.3"),
         "meta/format: party.members.attr requires 1.4"},
        {"pack cell at 1.3",
         p("[party]\nitems = [{ slot = 0 }, { slot = 1, pack = [{ id = 1 }, { id = 2, cell = 3 }] "
           "}]\n",
           "1.3"),
         "meta/format: party.items.pack.cell requires 1.4"},
        // [time], [seeds], [vehicle], [starport]
        {"date at the top", p("[time]\ndate = 65535\n"), ""},
        {"date over the top", p("[time]\ndate = 65536\n"), range("time/date")},
        {"seeds", p("[seeds]\nT = 1\nS = 2\nCG = 3\nSTARTUP = 65535\n"), ""},
        {"seed unknown", p("[seeds]\nX = 1\n"), "seeds/X: unknown field"},
        {"vehicle type alone", p("[vehicle]\ntype = 2\n"), ""},
        {"vehicle without type", p("[vehicle]\nboarded = false\n"), "vehicle/type: required field"},
        {"vehicle type 4", p("[vehicle]\ntype = 4\n"), range("vehicle/type")},
        {"offices", p("[starport]\nlaw = 15\noffices = { sas = true, imperial = false }\n"), ""},
        {"office unknown", p("[starport]\noffices = { bank = true }\n"),
         "starport/offices/bank: unknown field"},
        {"starport_area at 1.3", meta("1.3", "") + std::string(kPlace) + "starport_area = true\n",
         "meta/format: place.starport_area requires 1.4"},
        // [save]
        {"save file saves/a.kssav", save_file("1.3", "", "\"saves/a.kssav\""), ""},
        {"save file x.kssav", save_file("1.3", "", "\"x.kssav\""), ""},
        {"save file a..b.kssav", save_file("1.3", "", "\"a..b.kssav\""), ""},
        {"save file ...kssav", save_file("1.3", "", "\"...kssav\""), ""},
        {"save file /a.kssav", save_file("1.3", "", "\"/a.kssav\""), std::string(kSaveMessage)},
        {"save file \\a.kssav", save_file("1.3", "", "'\\a.kssav'"), std::string(kSaveMessage)},
        {"save file C:a.kssav", save_file("1.3", "", "\"C:a.kssav\""), std::string(kSaveMessage)},
        {"save file ../a.kssav", save_file("1.3", "", "\"../a.kssav\""), std::string(kSaveMessage)},
        {"save file a/../b.kssav", save_file("1.3", "", "\"a/../b.kssav\""),
         std::string(kSaveMessage)},
        {"save file .kssav", save_file("1.3", "", "\".kssav\""), std::string(kSaveMessage)},
        {"save file a.sav", save_file("1.3", "", "\"a.sav\""), std::string(kSaveMessage)},
        {"save file 5", save_file("1.3", "", "5"), "save/file: expected string"},
        {"save file empty", save_file("1.3", "", "\"\""), std::string(kSaveMessage)},
        {"save at 1.2", save_file("1.2", "", "\"a.kssav\""), "meta/format: save requires 1.3"},
        {"save without format", save_file("", "", "\"a.kssav\""), "meta/format: save requires 1.3"},
        {"save with place at 1.3", save_file("1.3", "", "\"a.kssav\"", kPlace),
         "place: a [save] scenario is the save; it takes only [meta] and [save]"},
        {"save with place at 1.2", save_file("1.2", "", "\"a.kssav\"", kPlace),
         "meta/format: save requires 1.3"},
        {"save with party and time",
         save_file("1.3", "", "\"a.kssav\"", "[time]\ndate = 1\n[party]\nfuel = 1\n"),
         "party: a [save] scenario is the save; it takes only [meta] and [save]"},
        {"save with an npc list", save_file("1.3", "", "\"a.kssav\"", "[time]\ndate = 1\n" + kNpc),
         "npc: a [save] scenario is the save; it takes only [meta] and [save]"},
        {"save with base", save_file("1.3", "base = \"quickstart\"\n", "\"a.kssav\""),
         "meta/base: a [save] scenario starts from the save; base is not allowed"},
        {"save with base and a bad path", save_file("1.3", "base = \"x\"\n", "\"/a.kssav\""),
         "meta/base: a [save] scenario starts from the save; base is not allowed"},
        {"save without file", meta("1.3", "") + "[save]\n", "save/file: required field"},
        // [npcs], [[npc]], [[encounter]]
        {"npcs set",
         p("[npcs]\nhostility = \"none\"\nset = [{ record = 1, hits = 0, cell = [1, 1] }]\n"), ""},
        {"npcs set hits 255", p("[npcs]\nset = [{ record = 1, hits = 255 }]\n"),
         range("npcs/set/0/hits")},
        {"npcs set record 0", p("[npcs]\nset = [{ record = 0 }]\n"), range("npcs/set/0/record")},
        {"npcs hostility other", p("[npcs]\nhostility = \"some\"\n"),
         "npcs/hostility: expected one of [\"as_map\",\"all_hostile\",\"none\"]"},
        {"npc at 1.1", p(kNpc, "1.1"), ""},
        {"npc at 1", p(kNpc, "1"), "meta/format: npc and encounter require 1.1 or later"},
        {"npc without role at 1", p("[[npc]]\nat = [1, 2]\n", "1"), "npc/0/role: required field"},
        {"third npc without at", p(kNpc + kNpc + "[[npc]]\nrole = \"x\"\n"),
         "npc/2/at: required field"},
        {"empty npc list at 1", "npc = []\n" + p("", "1"),
         "meta/format: npc and encounter require 1.1 or later"},
        {"npc hits 255", p(kNpc + "hits = 255\n"), range("npc/0/hits")},
        {"npc hits 0", p(kNpc + "hits = 0\n"), range("npc/0/hits")},
        {"npc id pattern", p(kNpc + "id = \"Guard\"\n"), "npc/0/id: " + pattern},
        {"encounter at 1.1", p(kEncounter, "1.1"), ""},
        {"encounter at 1", p(kEncounter, "1"),
         "meta/format: npc and encounter require 1.1 or later"},
        {"encounter without end", p("[[encounter]]\nid = \"a\"\nstart = \"sight\"\n"),
         "encounter/0/end: required field"},
        {"encounter participants empty", p(kEncounter + "participants = []\n"),
         "encounter/0/participants: value does not match an allowed type"},
        {"encounter participants 0", p(kEncounter + "participants = [0]\n"),
         "encounter/0/participants: value does not match an allowed type"},
        {"encounter participants 33", p(kEncounter + "participants = [\"g\", 33]\n"),
         "encounter/0/participants: value does not match an allowed type"},
        {"encounter participants id and record", p(kEncounter + "participants = [\"g\", 3]\n"), ""},
        {"encounter participants constant",
         p(kEncounter + "participants = \"all_hostile_in_boundary\"\n"), ""},
        {"encounter with where and trigger",
         p(kEncounter + "where = { world = 1, area = 2, level = 3 }\n"
                        "trigger = { kind = \"area_entry\", rect = [[1, 2], [3, 4]] }\n"
                        "escape_zone = [[0, 0], [1, 1]]\n"),
         ""},
        {"encounter rect of one cell", p(kEncounter + "rect = [[1, 2]]\n"),
         "encounter/0/rect: array length outside permitted range"},
        {"encounter trigger without kind", p(kEncounter + "trigger = { record = 1 }\n"),
         "encounter/0/trigger/kind: required field"},
        {"allow_save true at 1.3", p(kEncounter + "allow_save = true\n", "1.3"),
         "meta/format: encounter ambush allow_save = true requires 1.4"},
        {"allow_save false at 1.3", p(kEncounter + "allow_save = false\n", "1.3"), ""},
        {"allow_save true at 1.4", p(kEncounter + "allow_save = true\n", "1.4"), ""},
        {"17 encounters", p(repeat(kEncounter, 17)),
         "encounter: array length outside permitted range"},
        // order of reports
        {"npc error before meta error", m("x = 1\n") + "[[npc]]\nat = [1, 2]\n",
         "npc/0/role: required field"},
        {"meta error before place error",
         m("x = 1\n").replace(m("x = 1\n").find("world = 0"), 9, "world = 9"),
         "meta/x: unknown field"},
        // [ship]
        {"ship at 1.4", p(kShip, "1.4"), ""},
        {"ship at 1.2", p(kShip, "1.2"), ""},
        {"ship at 1.1", p(kShip, "1.1"), "meta/format: ship fields require 1.2"},
        {"empty ship at 1", p("[ship]\n", "1"), ""},
        {"ship world 255", p("[ship]\nworld = 255\n"), ""},
        {"ship world 0", p("[ship]\nworld = 0\n"), ""},
        {"ship world 6", p("[ship]\nworld = 6\n"),
         "ship/world: value does not match an allowed type"},
        {"ship orbit -1", p("[ship]\norbit = -1\n"), ""},
        {"ship orbit -2", p("[ship]\norbit = -2\n"), range("ship/orbit")},
        {"ship orbit 80", p("[ship]\norbit = 80\n"), range("ship/orbit")},
        {"ship empty ships", p("[ship]\nships = []\n"), ""},
        {"ship marker direction -1",
         p("[ship]\nships = [{ x = -32768, y = 32767, direction = -1, dstx = 0, dsty = 0 }]\n"),
         ""},
        {"ship marker direction 8",
         p("[ship]\nships = [{ x = 0, y = 0, direction = 8, dstx = 0, dsty = 0 }]\n"),
         range("ship/ships/0/direction")},
        {"ship marker x out of range",
         p("[ship]\nships = [{ x = 32768, y = 0, direction = 1, dstx = 0, dsty = 0 }]\n"),
         range("ship/ships/0/x")},
        {"ship program without running", p("[ship]\nprograms = [{ id = 1, loaded = true }]\n"),
         "ship/programs/0/running: required field"},
        {"ship position", p("[ship]\nposition = [-5, 7]\nvelocity = [1, -1]\nthrust = -2\n"), ""},
        {"ship station", p("[ship]\nscreen = \"station\"\nstation = \"comms\"\n"), ""},
        {"ship screen station without station", p("[ship]\nscreen = \"station\"\n"),
         "ship/station: required exactly for screen=station"},
        {"ship station without screen", p("[ship]\nstation = \"pilot\"\n"),
         "ship/station: required exactly for screen=station"},
        {"ship jump without orbit", p("[ship]\nscreen = \"jump\"\n"),
         "ship/orbit: jump screen requires -1 (free flight)"},
        {"ship encounter 3 of 2", p("[ship]\nencounter = 3\nships = " + list(kMarker, 2) + "\n"),
         "ship/encounter: must select a ship.ships record"},
        {"ship encounter inactive",
         p("[ship]\nencounter = 2\nships = [" + kMarker +
           ", { x = 0, y = 0, direction = -1, dstx = 0, dsty = 0 }]\n"),
         "ship/encounter: selected marker is inactive"},
        {"ship group without encounter",
         p("[ship]\nencounter_group = { kind = \"heavy\", count = 4, faction = 13 }\n"),
         "ship/encounter_group: requires ship.encounter"},
        {"ship group",
         p("[ship]\nencounter = 1\nships = " + list(kMarker, 1) +
           "\nencounter_group = { kind = \"heavy\", count = 4, faction = 13 }\n"),
         ""},
        // [[ground]], [squad]
        {"ground at 1.4", p("[[ground]]\ncell = [1, 1]\nid = 3\n", "1.4"), ""},
        {"ground at 1.3", p("[[ground]]\ncell = [1, 1]\nid = 3\n", "1.3"),
         "meta/format: ground requires 1.4"},
        {"empty ground list at 1.3", "ground = []\n" + p("", "1.3"),
         "meta/format: ground requires 1.4"},
        {"squad and ground at 1.3",
         p("[squad]\nmode = \"broken\"\n[[ground]]\ncell = [1, 1]\nid = 3\n", "1.3"),
         "meta/format: squad requires 1.4"},
        {"squad",
         p("[squad]\nselected = 4\nskyfarers = [{ slot = 4, cell = [1, 2], route = [[1, 3]] }]\n"
           "encounter = { id = \"a\", round = 999 }\n"
           "npc = [{ record = 32, skills = { Tactics = 15 } }]\n"),
         ""},
        {"squad skyfarers of 6", p("[squad]\nskyfarers = " + list("{ slot = 0 }", 6) + "\n"),
         "squad/skyfarers: array length outside permitted range"},
        {"squad walker slot 5", p("[squad]\nskyfarers = [{ slot = 5 }]\n"),
         range("squad/skyfarers/0/slot")},
        {"squad sheet skill 16", p("[squad]\nnpc = [{ record = 1, skills = { Tactics = 16 } }]\n"),
         range("squad/npc/0/skills/Tactics")},
        {"squad encounter without id", p("[squad]\nencounter = { round = 1 }\n"),
         "squad/encounter/id: required field"},
    };
    // Skill keys are numbers written as text, accepted from "0" to "70" in the table above. These
    // are just over the top or another spelling of a number; accepting "07" beside "7" would let
    // two keys name one skill.
    for (const char* key : {"71", "07", "+7", "-1", " 7"}) {
        c.push_back({fmt::format("skill key '{}'", key),
                     p(fmt::format(
                         "[party]\nmembers = [{{ slot = 0, skills = {{ \"{}\" = 1 }} }}]\n", key)),
                     fmt::format("party/members/0/skills/{}: {}", key, pattern)});
    }
    // Each number in a version needs digits on both sides of a dot, so an empty part, a letter and
    // the empty string fail, while 1.2.3 passes above.
    for (const char* version : {"1..2", ".1", "1.", "1.a", ""}) {
        std::string text = place_file("1", "", "");
        // Replaces the 13 characters of version = "1" in a fresh copy on each turn; an edited text
        // would no longer contain the searched piece.
        text.replace(text.find("version = \"1\""), 13, fmt::format("version = \"{}\"", version));
        c.push_back({fmt::format("version '{}'", version), text, "meta/version: " + pattern});
    }
    return c;
}

// Returns the same scenario with its tables in descending name order and the keys of each table
// reversed, so a reader that depends on text order gives itself away. It works line by line: a
// value must fit on one line, and a header must start in the first column. Nested tables should be
// inline, as in the cases above. A separate [encounter.where] would sort behind the [[encounter]]
// blocks and attach to the last of them.
std::string shuffled(std::string_view text) {
    struct Block {
        std::string header;
        std::vector<std::string> lines;
    };
    // Block 0 has no header and collects the keys written before the first one, such as npc = [].
    // It exists even when there are none, so blocks.back() below is valid from the first line on.
    std::vector<Block> blocks(1);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline is still taken; at then passes the end and stops the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string line(text.substr(at, end - at));
        at = end + 1;
        if (line.starts_with("[")) {
            blocks.push_back({line, {}});
        } else if (!line.empty()) {
            blocks.back().lines.push_back(line);
        }
    }
    // Drops the leading brackets so that [x] and [[x]] headers sort by name; otherwise the doubled
    // bracket would group the lists apart from the tables.
    const auto name = [](const std::string& header) {
        return header.substr(header.find_first_not_of('['));
    };
    // Block 0 is left out of the sort, because its keys would fall into another table if a header
    // came before them. The sort has to be stable: repeated [[npc]] blocks compare equal, and
    // their order gives the indexes used in error paths such as npc/2/at.
    std::stable_sort(blocks.begin() + 1, blocks.end(), [&](const Block& a, const Block& b) {
        return name(a.header) > name(b.header);
    });
    std::string out;
    for (Block& b : blocks) {
        if (!b.header.empty()) out += b.header + "\n";
        // Only whole lines change places, so a key stays with its value and under its header.
        // [place] comes out as cell, level, area, world.
        std::reverse(b.lines.begin(), b.lines.end());
        for (const std::string& line : b.lines) out += line + "\n";
    }
    return out;
}

}  // namespace fixtures
