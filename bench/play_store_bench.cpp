/*
 * Times the snapshot store at two jobs, saving and loading one large snapshot and listing a folder
 * of 100 small ones, and sets the mean iteration beside plain file work in the same temporary
 * folder. The store's loop runs first under a steady clock, then bench::call_ns times the plain
 * round. A ratio of 3 means the store took three times as long as the raw reads and writes.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/play_store/document.h"
#include "app/play_store/store.h"
#include "bench/ratio.h"
#include "tests/kit/snapshots.h"
#include "tests/kit/tempdir.h"

// A route run saves a snapshot after every step and restores them by id; the MCP tools list the
// folder. The reference is the same bytes written and read with plain stdio calls in the same
// run, reported as "vs_plain".
namespace {

namespace fs = std::filesystem;
namespace ps = app::play_store;
using engine::Bytes;

// The id "bench" is what the load asks for and what names the two files removed after it, so these
// must change together. The image is 200 * 1024 = 204,800 bytes.
engine::play::Snapshot big_snapshot() {
    engine::play::Snapshot s = kit::new_game_snapshot("bench", 1000);
    s.root.kind = engine::play::RootKind::Save;
    s.root.image = Bytes(200 * 1024, 0x5A);
    return s;
}

void write_plain(const fs::path& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

Bytes read_plain(const fs::path& path) {
    // The buffer is sized from the file before the read, and the final resize trims it to what
    // fread delivered, so a short read leaves no zero bytes that look like content.
    Bytes out(fs::file_size(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const std::size_t got = std::fread(out.data(), 1, out.size(), f);
    std::fclose(f);
    out.resize(got);
    return out;
}

// Writing both files, reading them back and removing them again.
double plain_round_ns(const fs::path& folder, const Bytes& document, const Bytes& image) {
    return bench::call_ns(
        [&] {
            write_plain(folder / "plain.kssav", image);
            write_plain(folder / "plain.json", document);
            benchmark::DoNotOptimize(read_plain(folder / "plain.json"));
            benchmark::DoNotOptimize(read_plain(folder / "plain.kssav"));
            fs::remove(folder / "plain.json");
            fs::remove(folder / "plain.kssav");
        },
        4);
}

void BM_SnapshotSaveLoad(benchmark::State& state) {
    kit::TempDir dir;
    const engine::play::Snapshot s = big_snapshot();
    // The plain round writes this text ready made, so rendering and parsing count against the
    // store alone.
    const Bytes document = *ps::render_document(ps::document_from_snapshot(s));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!ps::save_snapshot(dir.path(), s)) state.SkipWithError("not saved");
        auto loaded = ps::load_snapshot(dir.path(), "bench", std::nullopt);
        if (!loaded) state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(loaded);
        // Removal stays inside the timed iteration because the plain round removes its two files
        // too, and it leaves both names free for the next save.
        fs::remove(dir / "bench.json");
        fs::remove(dir / "bench.kssav");
    }
    // The span covers the whole loop, hence the division; max keeps the divisor at 1 when no
    // iteration ran.
    const double per =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    const double plain = plain_round_ns(dir.path(), document, *s.root.image);
    state.counters["document_bytes"] = static_cast<double>(document.size());
    state.counters["plain_ns"] = plain;
    state.counters["vs_plain"] = plain > 0 ? per / plain : 0;
}
BENCHMARK(BM_SnapshotSaveLoad)->Unit(benchmark::kMillisecond);

// 100 snapshots of 20 answers each, without images.
void BM_SnapshotList100(benchmark::State& state) {
    kit::TempDir dir;
    std::vector<fs::path> files;
    for (int i = 0; i < 100; ++i) {
        const std::string id = "s" + std::to_string(i);
        (void)ps::save_snapshot(dir.path(), kit::new_game_snapshot(id, 20));
        files.push_back(dir / (id + ".json"));
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto listed = ps::list_snapshots(dir.path());
        if (!listed || listed->snapshots.size() != 100) state.SkipWithError("not listed");
        benchmark::DoNotOptimize(listed);
    }
    const double per =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    // The folder still holds what the saves wrote; this walks it and reads the bytes without
    // parsing them.
    const double plain = bench::call_ns(
        [&] {
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                benchmark::DoNotOptimize(read_plain(entry.path()));
            }
        },
        4);
    state.counters["plain_ns"] = plain;
    state.counters["vs_plain"] = plain > 0 ? per / plain : 0;
}
BENCHMARK(BM_SnapshotList100)->Unit(benchmark::kMillisecond);

}  // namespace
