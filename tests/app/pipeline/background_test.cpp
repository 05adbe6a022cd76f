#include "app/pipeline/background.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tests/kit/subprocess.h"

namespace {

using app::Look;
using app::ScreenRect;
namespace background = app::background;
using background::Band;

// Marks each rectangle pixel with its rectangle row and column.
constexpr std::uint32_t mark(std::uint64_t row, std::uint64_t col) {
    // Bit 24 keeps a mark apart from the backgrounds used here, which all fit in 24 bits. Columns
    // must stay below 4096 to leave the row bits alone: mark(2, 3) is 0x01002003.
    return 0x01000000u | static_cast<std::uint32_t>((row << 12) | col);
}

struct MarkRule {
    void operator()(std::uint64_t row, std::span<std::uint32_t> out) const {
        for (std::uint64_t c = 0; c < out.size(); ++c) out[c] = mark(row, c);
    }
};

// The rows each thread filled.
struct ThreadLog {
    // Workers call the rule concurrently through a const reference, hence the lock and the mutable
    // members.
    mutable std::mutex mutex;
    mutable std::map<std::thread::id, std::set<std::uint64_t>> rows;
    void operator()(std::uint64_t row, std::span<std::uint32_t> out) const {
        MarkRule{}(row, out);
        // Taken only after the row is filled, so the filling itself still runs in parallel.
        std::lock_guard lock(mutex);
        rows[std::this_thread::get_id()].insert(row);
    }
};

// A machine with a given parallelism whose thread starts fail from the `fail_from`-th on.
class FakeWorkers : public background::Workers {
public:
    // A negative fail_from means that no start is refused.
    FakeWorkers(unsigned available, int fail_from = -1)
        : available_(available), fail_from_(fail_from) {}
    unsigned available() const override { return available_; }
    std::optional<std::jthread> start(std::function<void()> job) const override {
        // A refused start isn't counted, so once the limit is reached each later call is refused
        // too. With fail_from 2, two starts go through and the third returns nullopt.
        if (fail_from_ >= 0 && starts_ >= fail_from_) return std::nullopt;
        ++starts_;
        return background::Workers::start(std::move(job));
    }
    mutable int starts_ = 0;

private:
    unsigned available_;
    int fail_from_;
};

// The custom colour is set for each choice, so Black and DarkGrey also prove that they ignore it.
Look with_background(app::Background b) {
    Look look;
    look.background = b;
    look.custom_background = {0x12, 0x34, 0x56};
    return look;
}

// The size is asserted first because the loops index out by the full width and height. A failed
// ASSERT leaves only this helper; the calling test carries on.
void expect_picture(const app::Pixels& out, const ScreenRect& rect, std::uint32_t bg) {
    ASSERT_EQ(out.size(), rect.width * rect.height);
    for (std::uint64_t r = 0; r < rect.height; ++r) {
        for (std::uint64_t c = 0; c < rect.width; ++c) {
            const bool inside =
                r >= rect.y && r < rect.y + rect.h && c >= rect.x && c < rect.x + rect.w;
            const std::uint32_t want = inside ? mark(r - rect.y, c - rect.x) : bg;
            ASSERT_EQ(out[r * rect.width + c], want) << "row " << r << " column " << c;
        }
    }
}

TEST(BackgroundColour, EachSetting) {
    EXPECT_EQ(background::colour(with_background(app::Background::Black)), 0u);
    EXPECT_EQ(background::colour(with_background(app::Background::DarkGrey)), 0x181818u);
    EXPECT_EQ(background::colour(with_background(app::Background::Custom)), 0x123456u);
}

TEST(BackgroundRender, RectangleInsideBackgroundAround) {
    // Fields run x, y, w, h, then output width and height: columns 3 to 7 and rows 2 to 5 of an 11
    // x 9 picture.
    const ScreenRect rect{3, 2, 5, 4, 11, 9};
    expect_picture(background::render(rect, with_background(app::Background::Custom), MarkRule{}),
                   rect, 0x123456);
}

TEST(BackgroundRender, UnusableRectanglesGiveAllBackground) {
    const Look look = with_background(app::Background::DarkGrey);
    // In the last case x + w wraps round to 1, which a plain comparison with the width of 10 would
    // accept.
    const std::vector<std::pair<const char*, ScreenRect>> cases = {
        {"no width", {0, 0, 0, 4, 10, 10}},
        {"no height", {0, 0, 4, 0, 10, 10}},
        {"one past the right edge", {7, 0, 4, 4, 10, 10}},
        {"one past the bottom edge", {0, 7, 4, 4, 10, 10}},
        {"x + w overflows", {~0ull, 0, 2, 4, 10, 10}},
    };
    for (const auto& [what, rect] : cases) {
        SCOPED_TRACE(what);
        const auto out = background::render(rect, look, MarkRule{});
        EXPECT_EQ(out, app::Pixels(100, 0x181818));
    }
}

TEST(BackgroundRender, OutputSizeLimits) {
    const Look look;
    EXPECT_TRUE(background::render({0, 0, 1, 1, 0, 10}, look, MarkRule{}).empty());
    // 8193 x 8192 is 67117056 pixels, one column more than the 67108864 accepted below.
    EXPECT_TRUE(background::render({0, 0, 1, 1, 8193, 8192}, look, MarkRule{}).empty());
    EXPECT_TRUE(background::render({0, 0, 1, 1, ~0ull, 3}, look, MarkRule{}).empty());
    // Within the pixel limit but a side over 8192: only a usable rectangle renders.
    EXPECT_TRUE(background::render({0, 0, 0, 0, 16384, 4}, look, MarkRule{}).empty());
    EXPECT_EQ(background::render({0, 0, 1, 1, 16384, 4}, look, MarkRule{}).size(), 65536u);

    // The one-pixel rectangle sits in the last corner, so back() shows that the far end is
    // reached.
    const auto largest = background::render({8191, 8191, 1, 1, 8192, 8192}, look, MarkRule{});
    ASSERT_EQ(largest.size(), 67108864u);
    EXPECT_EQ(largest.back(), mark(0, 0));
    EXPECT_EQ(largest.front(), 0u);
}

TEST(BackgroundBands, SplitByPixelsAndParallelism) {
    struct Case {
        std::uint64_t width, height;
        unsigned available;
        std::vector<Band> bands;
    };
    // Each band is {first row, row count}. 1024 x 512 = 524288 pixels is split, while one row less
    // stays whole. Rows per band round up, so the last band may be shorter and there may be fewer
    // bands than threads: 5 rows over 4 give 2, 2 and 1.
    const std::vector<Case> cases = {
        {1024, 512, 8, {{0, 128}, {128, 128}, {256, 128}, {384, 128}}},
        {1024, 511, 8, {{0, 511}}},
        {1024, 1030, 4, {{0, 258}, {258, 258}, {516, 258}, {774, 256}}},
        {1024, 1030, 2, {{0, 515}, {515, 515}}},
        {1024, 1030, 1, {{0, 1030}}},
        {1024, 1030, 0, {{0, 1030}}},  // parallelism unknown
        {262144, 2, 8, {{0, 1}, {1, 1}}},
        {131072, 5, 4, {{0, 2}, {2, 2}, {4, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.available);
        EXPECT_EQ(background::plan_bands(c.width, c.height, c.available), c.bands);
    }
}

// Renders the marks on `workers`, checks the picture and returns the rows each thread filled.
std::map<std::thread::id, std::set<std::uint64_t>> rows_by_thread(const ScreenRect& rect,
                                                                  const FakeWorkers& workers) {
    const ThreadLog log;
    expect_picture(background::render(rect, Look{}, log, workers), rect, 0);
    // Read without the lock, which relies on no worker still calling the rule after render
    // returns.
    return log.rows;
}

TEST(BackgroundRender, LargeOutputFilledByOneWorkerPerBand) {
    const FakeWorkers workers(8);
    const auto rows = rows_by_thread({5, 3, 1000, 1020, 1024, 1030}, workers);
    EXPECT_EQ(workers.starts_, 4);
    // Which thread gets which band isn't fixed, so only the row counts are compared; a multiset
    // keeps the two equal ones.
    std::multiset<std::size_t> rows_per_thread;
    for (const auto& [id, filled] : rows) {
        EXPECT_NE(id, std::this_thread::get_id());
        rows_per_thread.insert(filled.size());
    }
    // The bands of 258, 258, 258 and 256 image rows hold 255, 258, 258 and 249 rectangle rows.
    EXPECT_EQ(rows_per_thread, (std::multiset<std::size_t>{249, 255, 258, 258}));
}

TEST(BackgroundRender, SmallOutputStaysOnTheCallingThread) {
    const FakeWorkers workers(8);
    const auto rows = rows_by_thread({0, 0, 1024, 511, 1024, 511}, workers);
    EXPECT_EQ(workers.starts_, 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, std::this_thread::get_id());
}

TEST(BackgroundRender, FailedWorkerStartRendersAllOnTheCallingThread) {
    const FakeWorkers workers(4, 2);
    const auto rows = rows_by_thread({0, 0, 1024, 1030, 1024, 1030}, workers);
    EXPECT_EQ(workers.starts_, 2);
    ASSERT_TRUE(rows.contains(std::this_thread::get_id()));
    // Only the caller's rows are checked, since the two workers that did start may have logged
    // some as well.
    EXPECT_EQ(rows.at(std::this_thread::get_id()).size(), 1030u);
}

// The machine's workers are kept: picture after picture is filled whole by the same few
// threads, none of them the caller.
TEST(BackgroundRender, MachineWorkersServePictureAfterPicture) {
    if (background::machine_workers().available() < 2) GTEST_SKIP() << "one core";
    const ScreenRect rect{5, 3, 1000, 1020, 1024, 1030};
    std::set<std::thread::id> threads;
    for (int i = 0; i < 20; ++i) {
        // A new log for each picture keeps its row count separate, while the thread ids gather
        // over all twenty.
        const ThreadLog log;
        expect_picture(background::render(rect, Look{}, log), rect, 0);
        std::size_t rows = 0;
        for (const auto& [id, filled] : log.rows) {
            threads.insert(id);
            rows += filled.size();
        }
        // The picture check shows that no row is missing; the sum shows that no row was filled by
        // two threads.
        EXPECT_EQ(rows, rect.h) << "picture " << i;
    }
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
    EXPECT_LE(threads.size(), std::size_t{background::kMaxWorkers});
}

// A process forked after the workers started has none of them: its pictures are still filled
// whole, and it ends, where waiting on the parent's threads would hang it.
TEST(BackgroundRender, AForkedChildOfAProcessWithWorkersRendersAndEnds) {
    if (background::machine_workers().available() < 2) GTEST_SKIP() << "one core";
    const ScreenRect rect{5, 3, 1000, 1020, 1024, 1030};
    const app::Pixels want = background::render(rect, Look{}, MarkRule{});  // the workers start
    expect_picture(want, rect, 0);
    // The child compares the pictures itself and reports through its exit code, as a test failure
    // recorded there wouldn't reach this process.
    const kit::ChildRun run = kit::run_child(
        [&]() -> int { return background::render(rect, Look{}, MarkRule{}) == want ? 0 : 1; });
    EXPECT_EQ(run.code, 0) << run.err;
}

TEST(BackgroundFillBand, WholeRowsOnly) {
    const ScreenRect rect{1, 1, 2, 2, 4, 4};
    std::vector<std::uint32_t> band(7, 0xDEAD);  // one whole row and three pixels more
    // The band starts at image row 1, which is rectangle row 0. At width 4 its 7 pixels hold one
    // whole row, and the other three must keep their old value.
    background::fill_band(band, 1, rect, 0x77, MarkRule{});
    EXPECT_EQ(band, (std::vector<std::uint32_t>{0x77, mark(0, 0), mark(0, 1), 0x77, 0xDEAD, 0xDEAD,
                                                0xDEAD}));
    std::vector<std::uint32_t> short_band(3, 0xDEAD);
    background::fill_band(short_band, 0, rect, 0x77, MarkRule{});
    EXPECT_EQ(short_band, std::vector<std::uint32_t>(3, 0xDEAD));
}

}  // namespace
