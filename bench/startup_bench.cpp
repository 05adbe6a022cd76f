#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/start/gamefiles_listing.h"
#include "app/start/startup.h"
#include "app/window/host.h"
#include "tests/kit/game_set.h"

namespace {

namespace fs = std::filesystem;
namespace main = app::main;

constexpr std::size_t kFileSize = 100 * 1024;

// The 64 files of 100 KB with a packed CG.DAT that unpacks to 100 KB, fingerprinted so that the
// check reads and hashes every file.
struct BenchFolder {
    fs::path folder =
        fs::temp_directory_path() / ("ks-startup-bench-" + std::to_string(::getpid()));
    kit::GameSet set = kit::write_startable_set(folder, kFileSize);
    std::size_t total = 0;

    BenchFolder() {
        for (const auto& entry : fs::directory_iterator(folder)) total += entry.file_size();
    }
    ~BenchFolder() { fs::remove_all(folder); }
};

BenchFolder& bench_folder() {
    static BenchFolder f;
    return f;
}

// From the options to the mode entry: the folder rule, the check, the listing and CG.DAT.
void BM_StartUpToModeEntry(benchmark::State& state) {
    BenchFolder& f = bench_folder();
    main::StartOptions options;
    options.gamefiles = f.folder;
    options.viewer = true;
    for (auto _ : state) {
        const fs::path folder = main::resolve_gamefiles(options, "");
        auto checked = main::check_gamefiles(folder, options, {}, "", f.set.table);
        auto listing = main::list_gamefiles(checked.folder);
        auto cg = main::unpack_cg_dat(listing);
        benchmark::DoNotOptimize(cg);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.total));
}
BENCHMARK(BM_StartUpToModeEntry)->Unit(benchmark::kMillisecond);

// The floor: copying the folder's bytes once in memory.
void BM_MemcpyOfTheBytes(benchmark::State& state) {
    const std::size_t total = bench_folder().total;
    std::vector<char> from(total, 1), to(total);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), total);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_MemcpyOfTheBytes)->Unit(benchmark::kMillisecond);

}  // namespace
