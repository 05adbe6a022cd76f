#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/scenario/assets.h"
#include "bench/ratio.h"
#include "engine/core/json/read.h"
#include "tests/kit/records.h"
#include "tests/kit/scenario_world.h"
#include "tests/kit/world_file.h"

// The scenario data made afresh, as a session's first load and a load after one of its files
// changed make it (later loads take the kept data: BM_ScenarioLoadPlace), and the story fights
// checked against it: load_scenario_data (W.DAT, SKYF.ITM, the two built-in data files) and
// encounters_for_place over a game folder with the eleven scenario areas, beside a memcpy of
// W.DAT's bytes.
namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path root;
    engine::Bytes wdat;

    Folder() {
        root = fs::temp_directory_path() / ("ks1-assets-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "game");
        wdat = kit::world_file(kit::scenario_world_entries());
        write("W.DAT", wdat);
        write("SKYF.ITM", kit::item_table(110));
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void write(const std::string& name, const engine::Bytes& bytes) const {
        std::ofstream(root / "game" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

}  // namespace

static void BM_ScenarioDataAndStoryFights(benchmark::State& state) {
    const Folder folder;
    const auto place = engine::json::read(R"({"world": 2, "area": 0, "level": 0})").value();
    bench::VsMemcpy ratio(folder.wdat.size());
    ratio.start();
    for (auto _ : state) {
        auto data = app::assets::load_scenario_data(folder.root / "game", folder.root / "data");
        if (!data) {
            state.SkipWithError(data.error().c_str());
            break;
        }
        auto fights = app::assets::encounters_for_place(*data, place);
        if (!fights || fights->size() != 2) {
            state.SkipWithError("the story fights of the place");
            break;
        }
        benchmark::DoNotOptimize(fights);
    }
    ratio.report(state);
    state.counters["wdat_bytes"] = static_cast<double>(folder.wdat.size());
}
BENCHMARK(BM_ScenarioDataAndStoryFights)->Unit(benchmark::kMillisecond);
