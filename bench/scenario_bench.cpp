/*
 * Times the path of a scenario from TOML text to a running game: parse and check, whole load, and
 * the runner's idle pass, with the TOML-to-JSON step also timed alone. Two large texts are
 * generated in memory and kept for the process, while a small place scenario is written to disk
 * because the load takes a path. The benchmarks first try the work once, or prepare its input,
 * outside the timed loop and skip with a message on failure, so that an error path is not timed as
 * if it were a result.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/look/toml_read.h"
#include "app/scenario/load.h"
#include "app/scenario/runner.h"
#include "app/scenario/validate.h"
#include "bench/folders.h"
#include "bench/ratio.h"
#include "engine/io/files.h"

// A scenario file is checked once per load: the whole check of a file with every section at its
// caps, and the TOML-to-JSON conversion of a 1 MiB table of 60,000 keys. A memcpy of the same
// text is the reference.
namespace {

// Joins n copies of one element into a TOML array: three of "255" give "[255, 255, 255]", and n =
// 0 gives "[]". The separator goes before every element but the first, so there is no trailing
// comma.
std::string repeat_list(int n, const std::string& element) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? ", " : "") + element;
    return out + "]";
}

// The text is built by the lambda on the first call and kept in a static, so later calls return
// the same string and the reference stays valid. Lists are assembled first as fragments and then
// set into their section. The fragments hold no line breaks, since TOML 1.0 does not allow one
// between the parts of an inline table.
const std::string& maximal_scenario() {
    static const std::string text = [] {
        std::string t =
            "[meta]\nformat = 1.5\nname = \"Every section at its caps\"\nversion = \"1.2.3\"\n"
            "author = \"bench\"\npurpose = \"test\"\nmenu = \"Bench / Max\"\nbase = "
            "\"quickstart\"\n"
            "[place]\nworld = 1\narea = 2\nlevel = 0\ncell = [3, 51]\nfacing = 2\n"
            "outdoors = true\nstarport_area = true\n";
        std::string skills;
        // Skill numbers 0 to 70 give 71 entries, written as quoted keys: "0" = 15, "1" = 15 and so
        // on.
        for (int k = 0; k <= 70; ++k) skills += fmt::format("{}\"{}\" = 15", k ? ", " : "", k);
        std::string members;
        for (int s = 0; s < 8; ++s)
            members += fmt::format(
                "{}{{ slot = {}, present = true, hits = 20, hits_max = 30, credits = 100, "
                "oxygen = 9, skills = {{ {} }}, attr = {{ str = 1, dex = 2, end = 3, int = 4, "
                "edu = 5, soc = 6 }}, grenades = {{ explosive = 9, chemical = 9, radiation = 9 }} "
                "}}",
                s ? ", " : "", s, skills);
        // This is passed to the formatter as an argument, which is not scanned for placeholders,
        // so its braces stand single. In the format strings themselves a literal brace has to be
        // doubled.
        const std::string item = "{ id = 52, name = \"Torch\", qty = 1, charge = 9 }";
        std::string pack;
        // Each pack gets 19 entries with cells 0 to 18, so no cell is named twice; the same pack
        // text then serves all eight slots.
        for (int c = 0; c < 19; ++c)
            pack += fmt::format("{}{{ id = 1, qty = 2, charge = 3, cell = {} }}", c ? ", " : "", c);
        std::string items;
        for (int s = 0; s < 8; ++s)
            items += fmt::format(
                "{}{{ slot = {}, replace = false, hands = [{}, {}], armor = {}, "
                "pack = [{}] }}",
                s ? ", " : "", s, item, item, item, pack);
        // A TOML header holds until the next one, so these keys must stay directly under [party];
        // a key moved below a later header would land in that table instead. The credits are the
        // largest unsigned 32-bit value.
        t += fmt::format(
            "[party]\ncredits = 4294967295\nfuel = 124\ncargo = {}\nmembers = [{}]\nitems = [{}]\n"
            "damage = {{ sections = [1, 2, 3, 4], hull = 5 }}\n",
            repeat_list(20, "255"), members, items);
        std::string set;
        // Records count from 1, so the list runs from 1 to 32 rather than from 0 to 31.
        for (int r = 1; r <= 32; ++r)
            set += fmt::format(
                "{}{{ record = {}, present = true, cell = [1, 2], level = 1, "
                "hostile = true, hits = 9, weapon = 3, ammo = 4 }}",
                r > 1 ? ", " : "", r);
        t += fmt::format("[npcs]\nhostility = \"all_hostile\"\nset = [{}]\n", set);
        t += "[time]\ndate = 65535\n[seeds]\nT = 1\nS = 2\nCG = 3\nSTARTUP = 4\n"
             "[vehicle]\ntype = 3\ncondition = 50\nboarded = false\n"
             "[starport]\nlaw = 15\ntech = 15\noffences = 255\noffices = { velorin = true, "
             "casino = true, library = true, sas = true, hospital = true, weapons = true, "
             "armor = true, general = true, imperial = true }\n";
        // Ids and cells count from 0 but records from 1, hence n three times over with n + 1 last:
        // npc_31 stands at [4, 31] with record 32.
        for (int n = 0; n < 32; ++n)
            t += fmt::format(
                "[[npc]]\nid = \"npc_{}\"\nrole = \"guard\"\nat = [4, {}]\nlevel = 0\n"
                "record = {}\nattitude = \"hostile\"\nweapon = 10\nammo = 30\n"
                "hits = 40\nfacing = 3\nleash = 5\n",
                n, n, n + 1);
        // Every encounter lists all 32 records, the same numbers that the npc blocks above use.
        std::string participants;
        for (int p = 1; p <= 32; ++p) participants += fmt::format("{}{}", p > 1 ? ", " : "", p);
        for (int e = 0; e < 16; ++e)
            t += fmt::format(
                "[[encounter]]\nid = \"fight_{}\"\nstart = \"scripted\"\nend = \"locked\"\n"
                "trigger = {{ kind = \"area_entry\", rect = [[1, 2], [3, 4]] }}\nn_rounds = 20\n"
                "escape_zone = [[0, 0], [2, 2]]\nboundary = \"area\"\nradius = 64\n"
                "rect = [[0, 0], [9, 9]]\nauto_break = false\nallow_save = true\n"
                "participants = [{}]\nalerted_rounds = 100\nsurprise = \"none\"\n"
                "attacker = \"party\"\nwhere = {{ world = 1, area = 2, level = 0 }}\n"
                "source = \"bench\"\nnotes = \"n\"\n",
                e, participants);
        // The ship coordinates are the two ends of the signed 16-bit range, -32768 and 32767.
        t += fmt::format(
            "[ship]\nsystem = 1\nworld = 255\norbit = -1\nposition = [-100, 200]\nheading = 3\n"
            "velocity = [1, -1]\nthrust = 2\nfuel_scoops = true\njump_drive = 2\nprograms = {}\n"
            "damage = {{ sections = [1, 2, 3, 4], hull = 5 }}\nscreen = \"station\"\n"
            "station = \"pilot\"\nships = {}\nencounter = 1\n"
            "encounter_group = {{ kind = \"heavy\", count = 4, faction = 13 }}\n",
            repeat_list(20, "{ id = 15, loaded = true, running = true }"),
            repeat_list(18, "{ x = -32768, y = 32767, direction = 7, dstx = 1, dsty = 2 }"));
        for (int g = 0; g < 32; ++g)
            t += fmt::format(
                "[[ground]]\ncell = [5, {}]\nid = 7\nname = \"x\"\nqty = 1\n"
                "charge = 2\n",
                g);
        // Five walkers, slots 0 to 4, each carry a route of 62 cells, so this fragment alone holds
        // 310 coordinate pairs.
        std::string walkers;
        for (int s = 0; s < 5; ++s)
            walkers += fmt::format(
                "{}{{ slot = {}, cell = [1, 1], facing = 7, acted = true, "
                "attacked = true, route = {}, target = 32 }}",
                s ? ", " : "", s, repeat_list(62, "[1, 2]"));
        std::string sheets;
        for (int r = 1; r <= 32; ++r)
            sheets += fmt::format(
                "{}{{ record = {}, role = \"none\", skills = {{ Tactics = 2, "
                "Leader = 3 }}, hits = 9, engaged = true, alerted_rounds = 5, "
                "speed = 2 }}",
                r > 1 ? ", " : "", r);
        // The encounter id names the first block written by the encounter loop, fight_0; keep the
        // two in step when renaming either.
        t += fmt::format(
            "[squad]\nmode = \"broken\"\nselected = 4\nskyfarers = [{}]\n"
            "encounter = {{ id = \"fight_0\", round = 999, to_act = \"npcs\", surprised = "
            "\"party\" }}\nnpc = [{}]\n",
            walkers, sheets);
        return t;
    }();
    return text;
}

// Built once and kept, like the maximal text, but flat: one root table with no sections, so that
// the number of keys dominates.
const std::string& wide_table() {
    static const std::string text = [] {
        std::string t;
        // Five padded digits keep the keys distinct and equally long, k00000 to k59999. Each line
        // is 17 bytes with its line break, which makes 1,020,000 bytes in all.
        for (int k = 0; k < 60000; ++k) t += fmt::format("k{:05} = {}\n", k, 1000000 + k);
        return t;
    }();
    return text;
}

void BM_ScenarioParseAndValidateMaximal(benchmark::State& state) {
    const std::string& text = maximal_scenario();
    // A refused text would return early and look fast, so it has to pass once before anything is
    // timed.
    if (auto r = app::validate::parse_and_validate(text); !r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    bench::VsMemcpy ratio(text.size());
    ratio.start();
    // The result is a temporary that is destroyed within the iteration, so freeing it is part of
    // the measured time.
    for (auto _ : state) benchmark::DoNotOptimize(app::validate::parse_and_validate(text));
    ratio.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScenarioParseAndValidateMaximal)->Unit(benchmark::kMicrosecond);

// A place scenario written beside the scenario game folder (the kit's, written by
// `write-gamefolder --scenarios DIR` at build time, or the one KS_BENCH_SCENARIO_FOLDER names):
// its path, or none.
std::optional<std::filesystem::path> place_scenario(const char* folder, std::string& text) {
    // The caller's string is filled before the write is tried, and its size later serves as the
    // memcpy reference.
    text =
        "[meta]\nformat = 1.5\nname = \"Place\"\nversion = \"1\"\nauthor = \"bench\"\n"
        "purpose = \"test\"\n[place]\nworld = 0\narea = 0\nlevel = 0\ncell = [3, 51]\n"
        "facing = 2\n[time]\ndate = 65535\n[seeds]\nT = 1\nS = 2\nCG = 3\n";
    // The file goes next to the game folder, not into it: for "kit/game" it is "kit/place.toml".
    // Each caller writes the same bytes there again.
    const std::filesystem::path file = std::filesystem::path(folder).parent_path() / "place.toml";
    if (!engine::files::write_path(
            file,
            engine::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
        return std::nullopt;
    return file;
}

// A whole load of a place scenario (read, parse, check, boot from the game files, every target
// written and read back) against a memcpy of the file's bytes. (The maximal file above is
// refused by the load: its eight member slots pass the check, the party block holds five.)
void BM_ScenarioLoadPlace(benchmark::State& state) {
    const std::optional<std::filesystem::path> dir =
        bench::game_folder("KS_BENCH_SCENARIO_FOLDER", KS_BENCH_KIT_SCENARIO_FOLDER);
    if (!dir) return state.SkipWithError("no scenario game folder");
    const std::string folder = dir->string();
    std::string text;
    const auto file = place_scenario(folder.c_str(), text);
    if (!file) return state.SkipWithError("cannot write the scenario file");
    // This untimed load reports a failure by its own message and also keeps the cost of a first
    // load out of the loop.
    if (auto r = app::scenario::load(*file, folder); !r)
        return state.SkipWithError(r.error().c_str());
    bench::VsMemcpy ratio(text.size());
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(app::scenario::load(*file, folder));
    ratio.report(state);
}
BENCHMARK(BM_ScenarioLoadPlace)->Unit(benchmark::kMillisecond);

// The same file's parse and check alone, against the same memcpy.
void BM_ScenarioParseAndValidatePlace(benchmark::State& state) {
    const std::optional<std::filesystem::path> dir =
        bench::game_folder("KS_BENCH_SCENARIO_FOLDER", KS_BENCH_KIT_SCENARIO_FOLDER);
    if (!dir) return state.SkipWithError("no scenario game folder");
    const std::string folder = dir->string();
    std::string text;
    // Only the text is used below; the path is dropped because this benchmark checks the string in
    // memory and never reads the file.
    if (!place_scenario(folder.c_str(), text)) return state.SkipWithError("cannot write the file");
    bench::VsMemcpy ratio(text.size());
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(app::validate::parse_and_validate(text));
    ratio.report(state);
}
BENCHMARK(BM_ScenarioParseAndValidatePlace)->Unit(benchmark::kMicrosecond);

// The runner's pass with nothing pending and the place unchanged, on the loaded game.
void BM_ScenarioRunnerApplyNothingPending(benchmark::State& state) {
    const std::optional<std::filesystem::path> dir =
        bench::game_folder("KS_BENCH_SCENARIO_FOLDER", KS_BENCH_KIT_SCENARIO_FOLDER);
    if (!dir) return state.SkipWithError("no scenario game folder");
    const std::string folder = dir->string();
    std::string text;
    const auto file = place_scenario(folder.c_str(), text);
    if (!file) return state.SkipWithError("cannot write the scenario file");
    // The result must outlive the loop, since the runner works on the game it owns.
    auto loaded = app::scenario::load(*file, folder);
    if (!loaded) return state.SkipWithError(loaded.error().c_str());
    // The request cell is new and no one else here holds it, so no request can arrive while the
    // loop runs.
    app::scenario::ScenarioRunner runner(folder, loaded->extensions,
                                         std::make_shared<app::main::ScenarioRequestCell>());
    runner.apply(*loaded->game);  // the first pass takes the place
    for (auto _ : state) benchmark::DoNotOptimize(runner.apply(*loaded->game));
}
BENCHMARK(BM_ScenarioRunnerApplyNothingPending);

// Parsing happens once before the clock starts, so only the conversion of the finished table is
// timed. The memcpy reference is still the size of the source text.
void BM_TomlToJsonWideTable(benchmark::State& state) {
    const std::string& text = wide_table();
    auto table = app::toml_read::parse(text, "bench");
    if (!table) {
        state.SkipWithError(table.error().text.c_str());
        return;
    }
    bench::VsMemcpy ratio(text.size());
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(app::validate::toml_to_json(*table));
    ratio.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TomlToJsonWideTable)->Unit(benchmark::kMillisecond);

}  // namespace
