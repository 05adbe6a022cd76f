/*
 * Fills an output picture by cutting its rows into bands and running one job for each band on
 * worker threads. render checks the sizes and takes over the lent storage, plan_bands chooses the
 * split, and run_all on the Workers object blocks until the jobs it started have ended. The bands
 * do not overlap, so the jobs write the shared pixel buffer without a lock. KeptWorkers keeps its
 * threads waiting between runs and guards its queue and job counter with one mutex.
 */
#include "app/pipeline/background.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

namespace app::background {

unsigned Workers::available() const {
    return std::thread::hardware_concurrency();
}

std::optional<std::jthread> Workers::start(std::function<void()> job) const {
    try {
        // std::jthread reports a thread that could not be started by throwing std::system_error,
        // which becomes an empty optional here.
        return std::jthread(std::move(job));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

bool Workers::run_all(std::span<const std::function<void()>> jobs) const {
    std::vector<std::jthread> started;
    started.reserve(jobs.size());
    for (const std::function<void()>& job : jobs) {
        std::optional<std::jthread> thread = start(job);
        if (!thread) return false;  // leaving joins every started worker
        started.push_back(std::move(*thread));
    }
    return true;
}

namespace {

// Threads that wait for jobs; a run waits until no job it or another caller gave is left. A
// process forked after they started (the test kit's child runs) has none of them and may have
// been forked with the lock held, so it runs its jobs on threads of its own.
class KeptWorkers : public Workers {
public:
    bool run_all(std::span<const std::function<void()>> jobs) const override {
        // This check comes before the mutex is touched, because a forked child may have inherited
        // the mutex locked. An owner of 0 means that no threads had been started when the process
        // forked, so the child may start its own.
        if (const pid_t owner = owner_.load(); owner != 0 && owner != ::getpid())
            return Workers::run_all(jobs);
        std::unique_lock lock(mutex_);
        if (threads_.empty() && !start_threads()) {
            lock.unlock();
            return Workers::run_all(jobs);
        }
        // The queue holds pointers into the caller's span. They stay valid because this call does
        // not return before pending_ is back at 0.
        for (const std::function<void()>& job : jobs) queue_.push_back(&job);
        pending_ += jobs.size();
        wake_.notify_all();
        done_.wait(lock, [&] { return pending_ == 0; });
        return true;
    }

private:
    // Called with mutex_ held, so new threads block at the top of serve until run_all has queued
    // its jobs and waits on done_.
    bool start_threads() const {
        try {
            for (unsigned i = 0; i < kMaxWorkers; ++i)
                threads_.emplace_back([this](std::stop_token stop) { serve(stop); });
        } catch (const std::system_error&) {
            // A partial start is accepted: one thread is enough to empty the queue, only with less
            // done in parallel.
            if (threads_.empty()) return false;
        }
        owner_.store(::getpid());
        return true;
    }

    void serve(std::stop_token stop) const {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The wait gives false only when a stop is requested and the queue is empty, so jobs
            // already queued are still run.
            if (!wake_.wait(lock, stop, [&] { return !queue_.empty(); })) return;
            const std::function<void()>* job = queue_.back();
            queue_.pop_back();
            // The mutex is released while the job runs, so that the other threads can take jobs
            // meanwhile.
            lock.unlock();
            (*job)();
            lock.lock();
            if (--pending_ == 0) done_.notify_all();
        }
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable_any wake_;
    mutable std::condition_variable done_;
    mutable std::vector<const std::function<void()>*> queue_;
    // Jobs queued or still running. An empty queue would not do as the end of a run, since the
    // last jobs leave it before they are finished.
    mutable std::size_t pending_ = 0;
    mutable std::atomic<pid_t> owner_{0};  // the process whose threads these are
    mutable std::vector<std::jthread> threads_;
};

}  // namespace

const Workers& machine_workers() {
    // Never destroyed: a forked child's exit would otherwise join threads it does not have, and
    // the threads end with the process.
    static const KeptWorkers& workers = *new KeptWorkers;
    return workers;
}

std::vector<Band> plan_bands(std::uint64_t width, std::uint64_t height, unsigned available) {
    const std::uint64_t whole = width * height;
    std::uint64_t n = std::min<std::uint64_t>(available == 0 ? 1 : available, kMaxWorkers);
    n = std::min(n, height);
    if (whole < kParallelPixels || n <= 1) return {Band{0, height}};
    // Rounded up so that at most n bands cover all rows, the last one taking what is left: 1000
    // rows for 3 workers give 334, 334 and 332.
    const std::uint64_t per_band = (height + n - 1) / n;
    std::vector<Band> bands;
    for (std::uint64_t row = 0; row < height; row += per_band) {
        bands.push_back(Band{row, std::min(per_band, height - row)});
    }
    return bands;
}

std::uint32_t colour(const Look& look) {
    switch (look.background) {
        case Background::Black:
            return 0;
        case Background::DarkGrey:
            return 0x181818;
        case Background::Custom:
            break;
    }
    const Rgb& c = look.custom_background;
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

void fill_band(std::span<std::uint32_t> band, std::uint64_t first_row, const ScreenRect& rect,
               std::uint32_t background, Rule rule) {
    // Guards the division below.
    if (rect.width == 0) return;
    const std::uint64_t rows = band.size() / rect.width;
    for (std::uint64_t i = 0; i < rows; ++i) {
        const std::uint64_t r = first_row + i;
        auto row = band.subspan(i * rect.width, rect.width);
        if (r < rect.y || r >= rect.y + rect.h) {
            std::fill(row.begin(), row.end(), background);
            continue;
        }
        std::fill(row.begin(), row.begin() + rect.x, background);
        std::fill(row.begin() + rect.x + rect.w, row.end(), background);
        // The rule counts rows from the top of the rectangle: image row 334 with rect.y = 100 is
        // its row 234.
        rule(r - rect.y, row.subspan(rect.x, rect.w));
    }
}

Pixels render(const ScreenRect& rect, const Look& look, Rule rule, const Workers& workers,
              Pixels reuse) {
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(rect.width, rect.height, &total) || total == 0 ||
        total > kMaxPixels) {
        return {};
    }
    std::uint64_t right = 0, bottom = 0;
    // The checked additions keep a huge offset from wrapping round and seeming to fit. A rectangle
    // that is empty or sticks out is no failure: the picture is then all background.
    const bool usable = rect.w > 0 && rect.h > 0 &&
                        !__builtin_add_overflow(rect.x, rect.w, &right) && right <= rect.width &&
                        !__builtin_add_overflow(rect.y, rect.h, &bottom) && bottom <= rect.height;
    const std::uint32_t bg = colour(look);
    Pixels out = std::move(reuse);
    try {
        if (!usable) {
            if (rect.width > kMaxSide || rect.height > kMaxSide) return {};
            out.assign(total, bg);
            return out;
        }
        // Every pixel is written by the band filler below.
        out.resize(total);
    } catch (const std::bad_alloc&) {
        return {};
    }

    const std::span<std::uint32_t> all(out);
    const auto bands = plan_bands(rect.width, rect.height, workers.available());
    if (bands.size() == 1) {
        fill_band(all, 0, rect, bg, rule);
        return out;
    }
    std::vector<std::function<void()>> jobs;
    jobs.reserve(bands.size());
    for (const Band& band : bands) {
        auto chunk = all.subspan(band.first_row * rect.width, band.rows * rect.width);
        // rect is captured by reference, which holds because run_all returns only after the
        // started jobs have ended.
        jobs.emplace_back([chunk, first = band.first_row, &rect, bg, rule] {
            fill_band(chunk, first, rect, bg, rule);
        });
    }
    // Every started worker is done before the calling thread writes.
    const bool all_started = workers.run_all(jobs);
    // Some bands may not have run, so the whole picture is filled again here. Bands already done
    // get the same pixels a second time.
    if (!all_started) fill_band(all, 0, rect, bg, rule);
    return out;
}

}  // namespace app::background
