#pragma once

// The background renderer: one output picture in which a rectangle is filled by a per-row rule
// and everything else is the look's background colour. Large pictures are split into bands of
// whole rows over a few worker threads.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/look/look.h"

namespace app {

// Pixels of the frame pipeline: 0x00RRGGBB, row by row.
using Pixels = std::vector<std::uint32_t>;

// Where a picture of w x h pixels sits in an output of width x height pixels.
struct ScreenRect {
    std::uint64_t x = 0, y = 0, w = 0, h = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The largest picture any stage of the pipeline produces, and its largest side.
inline constexpr std::uint64_t kMaxPixels = 67108864;
inline constexpr std::uint64_t kMaxSide = 8192;

}  // namespace app

namespace app::background {

// A rectangle rule: fills `out` (the w pixels of one rectangle row) for rectangle row `row`.
// It must never read output pixels and must be safe to call from several threads on
// different rows. A non-owning reference: the callable outlives the render call.
class Rule {
public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Rule>)
        Rule(const F& f)  // implicit: any row callable is a rule
        : object_(&f), call_([](const void* o, std::uint64_t row, std::span<std::uint32_t> out) {
              (*static_cast<const F*>(o))(row, out);
          }) {}

    void operator()(std::uint64_t row, std::span<std::uint32_t> out) const {
        call_(object_, row, out);
    }

private:
    const void* object_;
    void (*call_)(const void*, std::uint64_t, std::span<std::uint32_t>);
};

// Where worker threads come from: the machine's parallelism and a way to start one.
class Workers {
public:
    virtual ~Workers() = default;
    // The available parallelism; 0 when the platform cannot tell.
    virtual unsigned available() const;
    // Starts `job` on a new thread; none when the thread could not be started.
    virtual std::optional<std::jthread> start(std::function<void()> job) const;
    // Runs every job, each on a thread of its own from `start`, and returns once those started
    // are done: false when one could not be started (the jobs from it on did not run).
    virtual bool run_all(std::span<const std::function<void()>> jobs) const;
};

// The machine's own threads: kept between calls of run_all (started once, at its first call),
// since a picture a frame would otherwise start and end a few threads a frame.
const Workers& machine_workers();

// Outputs of this many pixels or more are split over worker threads.
inline constexpr std::uint64_t kParallelPixels = 524288;
inline constexpr unsigned kMaxWorkers = 4;

// A band of whole rows: its first row and its row count.
struct Band {
    std::uint64_t first_row = 0;
    std::uint64_t rows = 0;
    bool operator==(const Band&) const = default;
};

// How a usable output of width x height pixels is split: one band per worker, or one band of
// the whole picture on the calling thread.
std::vector<Band> plan_bands(std::uint64_t width, std::uint64_t height, unsigned available);

// The look's background colour.
std::uint32_t colour(const Look& look);

// The whole output picture: background outside the rectangle, the rule inside it. Empty when
// the output is empty or larger than kMaxPixels (or cannot be allocated). `reuse` lends its
// storage to the result: every pixel is written whatever it held.
Pixels render(const ScreenRect& rect, const Look& look, Rule rule,
              const Workers& workers = machine_workers(), Pixels reuse = {});

// Fills the whole rows of one band that starts at image row `first_row`; a band shorter than
// one row is left untouched.
void fill_band(std::span<std::uint32_t> band, std::uint64_t first_row, const ScreenRect& rect,
               std::uint32_t background, Rule rule);

}  // namespace app::background
