#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ovrel/bug_report.h"
#include "app/ovrel/png.h"
#include "bench/ratio.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;

// One report into a temporary project whose docs/BUGS.md holds 1,000 entry lines, beside a
// memcpy of the report's PNG bytes. Each report gets a second of its own; the folder it made is
// removed and the index put back outside the timed part.
void BM_SubmitBugReport(benchmark::State& state) {
    const kit::TempDir dir;
    fs::create_directories(dir / "docs");
    std::string index = "# Bug reports\n\n";
    for (int i = 1; i <= 1000; ++i)
        index += "#" + std::to_string(i) + " 20000101-000000 bug 20000101-000000-ks1 a report\n";
    kit::write_file(dir / "docs/BUGS.md", index);
    const std::vector<std::uint32_t> screen(64000, 0x00336699);
    const std::size_t png_bytes = app::png::encode_rgb(320, 200, screen)->size();
    app::bug::BugInput input;
    input.description = "the door of the bay stays shut";
    input.screen = screen;
    std::int64_t second = 946'684'800;
    const app::bug::Clock clock = [&] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(second));
    };
    double total_ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = app::bug::submit(dir.path(), input, clock);
        const auto t1 = std::chrono::steady_clock::now();
        if (!r) {
            state.SkipWithError(r.error().text.c_str());
            break;
        }
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
        total_ns += ns;
        state.SetIterationTime(ns / 1e9);
        fs::remove_all(r->folder);
        kit::write_file(dir / "docs/BUGS.md", index);
        ++second;
    }
    const double copy = bench::memcpy_ns(png_bytes);
    const double per =
        total_ns / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["memcpy_ns"] = copy;
    state.counters["vs_memcpy"] = copy > 0 ? per / copy : 0;
    state.counters["png_bytes"] = static_cast<double>(png_bytes);
}
BENCHMARK(BM_SubmitBugReport)->UseManualTime();

}  // namespace
