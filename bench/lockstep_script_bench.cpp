/*
 * Times the parsing of a full-length lockstep script from disk. The key, poke and seed texts are
 * built and written to a scratch folder before timing starts, so the loop covers only reading and
 * checking them.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/lockstep/script.h"
#include "bench/ratio.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    // The temporary stream closes as this statement ends, so the bytes are written out before the
    // parser opens the file.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// A script of 65,536 steps whose leading steps are byte writes, with as many pokes as a 1 MiB
// pokes sidecar holds, read and cross-checked, beside a memcpy of the input files' bytes.
static void BM_LockstepParseScript(benchmark::State& state) {
    const fs::path dir =
        fs::temp_directory_path() / ("ks-bench-script-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string pokes = "{\"pokes\":[";
    std::string keys;
    std::size_t n = 0;
    for (; n < app::lockstep::kMaxSteps; ++n) {
        // Step 0 gives [0,"ab",[["t",171]]] and a comma; 171 is 0xab, the byte in its key line.
        const std::string one = "[" + std::to_string(n) + ",\"ab\",[[\"t\",171]]],";
        if (pokes.size() + one.size() + 2 > app::lockstep::kMaxInputBytes) break;
        pokes += one;
        keys += "1 !w 10 ab\n";
    }
    // The last entry's comma becomes the closing bracket, so at least one entry must have fitted.
    pokes.back() = ']';
    pokes += "}";
    for (std::size_t i = n; i < app::lockstep::kMaxSteps; ++i) keys += "0 A\n";
    const std::string seeds = R"({"seeds": [[0, "STARTUP", 1]]})";
    write(dir / "k.txt", keys);
    write(dir / "p.json", pokes);
    write(dir / "s.json", seeds);
    bench::VsMemcpy ratio(keys.size() + pokes.size() + seeds.size());
    ratio.start();
    for (auto _ : state) {
        auto parsed = app::lockstep::parse_script(dir / "k.txt", dir / "s.json", dir / "p.json",
                                                  dir / "out" / "state.jsonl", std::nullopt);
        // No return here, so the folder is removed even after a failed parse.
        if (!parsed) state.SkipWithError(parsed.error().c_str());
        benchmark::DoNotOptimize(parsed);
    }
    ratio.report(state);
    state.counters["pokes"] = static_cast<double>(n);
    fs::remove_all(dir);
}
BENCHMARK(BM_LockstepParseScript)->Unit(benchmark::kMillisecond);
