#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Hot paths are judged against a memcpy of the bytes they stand for, measured in the same run,
// so the figure holds across machines and loads.
namespace bench {

// Nanoseconds of one call of `fn`: the median of 15 batches of `reps` calls.
template <typename Fn>
double call_ns(Fn&& fn, std::size_t reps) {
    reps = std::max<std::size_t>(reps, 1);
    std::vector<double> batches;
    for (int b = 0; b < 15; ++b) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < reps; ++i) fn();
        const auto t1 = std::chrono::steady_clock::now();
        batches.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() /
                          static_cast<double>(reps));
    }
    std::nth_element(batches.begin(), batches.begin() + 7, batches.end());
    return batches[7];
}

// Nanoseconds of one memcpy of `bytes` bytes between two warm buffers, in batches of about
// 1 MiB copied. Both lie in one block, the source page-aligned and the target half a page off
// its alignment: two buffers placed wherever the heap puts them may lie a few bytes apart
// modulo 4 KiB, which makes the copy many times slower and the reference swing with the heap.
inline double memcpy_ns(std::size_t bytes) {
    if (bytes == 0) return 0;
    constexpr std::size_t kPage = 4096;
    const std::size_t span = (bytes + kPage - 1) / kPage * kPage;
    std::vector<unsigned char> block(2 * span + 2 * kPage, 0);
    const auto base = reinterpret_cast<std::uintptr_t>(block.data());
    unsigned char* const from = block.data() + ((kPage - base % kPage) % kPage);
    unsigned char* const to = from + span + kPage / 2;
    std::memset(from, 0x5A, bytes);
    return call_ns(
        [&] {
            std::memcpy(to, from, bytes);
            benchmark::DoNotOptimize(to);
            benchmark::ClobberMemory();
        },
        std::max<std::size_t>(16, (std::size_t{1} << 20) / bytes));
}

// Times the benchmark loop with its own clock and reports the mean iteration over a memcpy of
// `bytes` bytes as the counter "vs_memcpy" (and the memcpy itself as "memcpy_ns"). Start it
// right before the loop and report right after.
class VsMemcpy {
public:
    explicit VsMemcpy(std::size_t bytes) : bytes_(bytes) {}

    void start() { t0_ = std::chrono::steady_clock::now(); }

    // The mean nanoseconds of one loop iteration so far.
    double per_iteration(const benchmark::State& state) const {
        const auto t1 = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(t1 - t0_).count() /
               static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    }

    void report(benchmark::State& state) const {
        const double per = per_iteration(state);
        const double copy = memcpy_ns(bytes_);
        state.counters["memcpy_ns"] = copy;
        state.counters["vs_memcpy"] = copy > 0 ? per / copy : 0;
    }

private:
    std::size_t bytes_;
    std::chrono::steady_clock::time_point t0_{};
};

// The worst of a benchmark's repetitions over their median, as a statistic.
inline double worst_over_median(const std::vector<double>& v) {
    if (v.empty()) return 0;
    std::vector<double> s(v);
    std::sort(s.begin(), s.end());
    const double median =
        s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    return median > 0 ? s.back() / median : 0;
}

}  // namespace bench
