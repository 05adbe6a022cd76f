/*
 * Times the check of a whole game file set, the rendering of logged port writes to sound, and the
 * filling of output buffers from a queued clip. The file set is written to a temporary folder
 * before its timed loop and deleted when the benchmark returns; the sound inputs are built in
 * memory.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/io/audio.h"
#include "engine/io/files.h"
#include "ks1/gamefiles.h"

namespace {

namespace fs = std::filesystem;
namespace gamefiles = ks1::gamefiles;
namespace audio = engine::audio;

// A folder holding the 64 names with 100 KB each, and a table that fingerprints them, so that
// every file is read and hashed.
struct BenchSet {
    fs::path folder = fs::temp_directory_path() / ("ks-bench-" + std::to_string(::getpid()));
    std::vector<std::string> digests;
    std::vector<gamefiles::ExpectedFile> table;

    explicit BenchSet(std::size_t size) {
        fs::create_directories(folder);
        // Room made up front keeps the digest strings in place while table entries are built from
        // them, as long as the list has no more than kFileCount names.
        digests.reserve(gamefiles::kFileCount);
        std::uint32_t seed = 1;
        for (const auto& entry : gamefiles::expected_files()) {
            engine::Bytes bytes(size);
            // The seed runs on from file to file, so equal sizes still get different contents, the
            // same in every run.
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>((seed = seed * 214013 + 2531011) >> 16);
            (void)engine::files::write_path(folder / std::string(entry.name), bytes);
            // Hashed from memory, not read back, so a failed write shows up as a set that does not
            // check clean.
            digests.push_back(gamefiles::sha256_hex(bytes));
            table.push_back({entry.name, gamefiles::Fingerprint{size, digests.back()}});
        }
    }
    ~BenchSet() { fs::remove_all(folder); }
};

void BM_CheckSet64x100K(benchmark::State& state) {
    BenchSet set(100 * 1000);
    for (auto _ : state) {
        auto result = gamefiles::check(set.folder, set.table);
        if (!result.clean()) state.SkipWithError("the bench set did not check clean");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64 * 100 * 1000);
}
BENCHMARK(BM_CheckSet64x100K)->Unit(benchmark::kMillisecond);

// One second of a speaker sound at 16 kHz: a level write and a timer write per sample.
void BM_RenderNotesOneSecond(benchmark::State& state) {
    std::vector<audio::PortWrite> log;
    for (int i = 0; i < 16000; ++i) {
        // A square wave: samples 0 to 6 write 0x49, 7 to 13 write 0x4B, which differ only in bit
        // 1, the speaker data bit.
        log.push_back({0x61, static_cast<std::uint8_t>((i / 7) % 2 ? 0x4B : 0x49)});
        log.push_back({0x42, 255});
    }
    for (auto _ : state) benchmark::DoNotOptimize(audio::render_notes(log, 0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 16000);
}
BENCHMARK(BM_RenderNotesOneSecond)->Unit(benchmark::kMicrosecond);

// One second of output at 48 kHz in 480-sample buffers, from a 16 kHz clip.
void BM_FillOutputOneSecond(benchmark::State& state) {
    engine::Bytes clip(16000);
    for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = (i / 7) % 2 ? 255 : 0;
    std::vector<float> buffer(480);
    for (auto _ : state) {
        // Filling uses up the queue, so each iteration needs a fresh one; its setup is kept out of
        // the time.
        state.PauseTiming();
        audio::SoundQueue q(48000);
        audio::queue_clip(q, 16000, clip, 0);
        state.ResumeTiming();
        for (int k = 0; k < 100; ++k) audio::fill_output(q, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 48000);
}
BENCHMARK(BM_FillOutputOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
