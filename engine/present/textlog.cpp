#include "engine/present/textlog.h"

#include <algorithm>
#include <cstring>

#include "engine/core/panic.h"
#include "engine/present/textlog_cells.h"

namespace engine::textlog {

using cells::Box;

namespace {

thread_local TextLog tl_log;
// The screen of the innermost open recording batch.
thread_local const Framebuffer* tl_batch = nullptr;
// The surfaces that may hold vacancies (every one that does is here): settling any other costs
// no pass over its list. Rarely more than one.
thread_local std::vector<const TextSurface*> tl_unsettled;

TextSurface& surface_of(const Framebuffer& screen) {
    TextSurface& surface = screen.text.ensure();
    sync_generation(surface);
    return surface;
}

// The cell of a run being recorded lies on screen: only such cells keep pixel images and
// appear in `shown`.
bool records_pixels(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                    std::uint8_t ink) {
    return x < fb::kWidth && ink != 0 && y < fb::kHeight && cells::sat_add(x, width) > 0 &&
           cells::sat_add(y, height) > 0;
}
bool records_pixels(const TextRun& run) {
    return records_pixels(run.x, run.y, run.width, run.height, run.ink_width);
}

// The scans below run over the whole shown list for every character drawn; kept out of line,
// their loop state stays in registers instead of being spilled by the large callers.

// The index of the first run of runs[from, count) at the cell; `count` when none.
[[gnu::noinline]] std::size_t find_at_cell(const TextRun* runs, std::size_t from, std::size_t count,
                                           std::uint64_t page, std::int64_t x, std::int64_t y) {
    for (std::size_t i = from; i < count; ++i)
        if (cells::at_cell(runs[i], page, x, y)) return i;
    return count;
}
std::size_t find_at_cell(const std::vector<TextRun>& runs, std::uint64_t page, std::int64_t x,
                         std::int64_t y) {
    return find_at_cell(runs.data(), 0, runs.size(), page, x, y);
}

// The index of the first run of `runs` at the cell (its size when none) and the number of
// vacancies before it.
struct FirstAtCell {
    std::size_t at = 0;
    std::size_t vacancies = 0;
};
[[gnu::noinline]] FirstAtCell first_at_cell(const std::vector<TextRun>& runs, std::uint64_t page,
                                            std::int64_t x, std::int64_t y) {
    const std::size_t count = runs.size();
    std::size_t vacancies = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (cells::vacant(runs[i]))
            ++vacancies;
        else if (cells::at_cell(runs[i], page, x, y))
            return {i, vacancies};
    }
    return {count, vacancies};
}

// One pass of gathering the runs around a cell: each unmarked run of runs[0, count) on `page`
// that meets `area` is marked, listed in `around` and grows `area` to hold its cell. Returns
// whether the area grew, and counts the runs of `page` with their corner at (x, y).
struct GatherPass {
    bool grew = false;
    std::size_t at_corner = 0;
};
[[gnu::noinline]] GatherPass gather_pass(const TextRun* runs, std::size_t count, char* marks,
                                         std::uint64_t page, std::int64_t x, std::int64_t y,
                                         Box& area, std::vector<std::size_t>& around) {
    GatherPass out;
    Box grown = area;  // a local: the writes through `marks` could alias the caller's box
    for (std::size_t i = 0; i < count; ++i) {
        const TextRun& run = runs[i];
        if (run.page != page) continue;
        if (run.x == x && run.y == y) ++out.at_corner;
        if (marks[i] || !cells::meets(run, grown)) continue;
        marks[i] = 1;
        around.push_back(i);
        const Box united = cells::unite(grown, cells::cell(run));
        out.grew = out.grew || united.top != grown.top || united.left != grown.left ||
                   united.bottom != grown.bottom || united.right != grown.right;
        grown = united;
    }
    area = grown;
    return out;
}

void strip_fonts(std::vector<TextRun>& runs) {
    for (TextRun& run : runs) run.font = 0;
}

// Before a run replaces the one at its cell, checks the shown runs around that cell against
// the page: the area of all runs that overlap it (grown until no further run overlaps) is
// tested newest first, peeling the background of each run that passes. Failing runs go.
// `around` holds the indices of the runs around the cell, in list order, when every one passed
// (the list is then unchanged); none when runs went. `at_cell` counts the shown runs at the
// cell, checked or not.
struct Overdrawn {
    const std::vector<std::size_t>* around = nullptr;
    std::size_t at_cell = 0;
};
Overdrawn check_overdrawn(TextSurface& surface, const Framebuffer& screen, const TextRun& fresh) {
    // The lists are the thread's, kept from call to call: this runs for every character drawn
    // over another.
    thread_local std::vector<std::size_t> around;
    thread_local std::vector<char> taken;
    thread_local Bytes image, scratch;
    around.clear();
    taken.assign(surface.shown.size(), 0);
    Box area = cells::cell(fresh);
    // A pass that takes runs without growing the area has tested every other run against the
    // final area, so only growth calls for another pass.
    const std::uint64_t page = fresh.page & 7;
    Overdrawn out;
    for (bool first = true, grew = true; grew; first = false) {
        const GatherPass pass = gather_pass(surface.shown.data(), surface.shown.size(),
                                            taken.data(), page, fresh.x, fresh.y, area, around);
        grew = pass.grew;
        if (first) out.at_cell = pass.at_corner;
    }
    out.around = &around;
    if (around.empty()) return out;
    std::sort(around.begin(), around.end());

    // Only the area's on-screen part is read; the rest reads 0.
    const Box on = cells::intersect(area, cells::kScreen);
    image.resize(on.empty() ? 0 : static_cast<std::size_t>(on.height() * on.width()));
    const Box fc = cells::cell(fresh);
    if (fc.top == on.top && fc.left == on.left && fc.bottom == on.bottom && fc.right == on.right &&
        fresh.before.size() == image.size())
        std::copy(fresh.before.begin(), fresh.before.end(), image.begin());  // read just now
    else
        cells::read_box(screen, fresh.page, on, image.data());
    const cells::Window window{image.data(), on};

    bool failed = false;
    for (auto it = around.rbegin(); it != around.rend(); ++it) {
        TextRun& run = surface.shown[*it];
        if (cells::window_matches(window, run, scratch)) {
            if (std::next(it) != around.rend()) cells::paint_before(window, run);  // for the older
        } else {
            run.ink_width = 0;
            failed = true;
        }
    }
    if (!failed) return out;
    std::erase_if(surface.shown, [](const TextRun& run) { return run.ink_width == 0; });
    cells::recount(surface);
    out.around = nullptr;
    return out;
}

// Removes the shown run at the fresh run's cell and hands its background on: overlapping
// shown runs take it as their background, keeping their own glyph pixels, which in turn
// become part of the removed run's background; the fresh run inherits it over their common
// area, so its `before` shows what lay there before the first character at that place.
//
// `around`, when given, holds the shown runs that met the area around the cell in list order,
// with the run at the cell at `same`: the runs to visit are among them.
void replace_overdrawn(TextSurface& surface, TextRun& fresh,
                       const std::vector<std::size_t>* around = nullptr, std::size_t same = 0) {
    if (!around) {
        same = find_at_cell(surface.shown, fresh.page, fresh.x, fresh.y);
        if (same == surface.shown.size()) return;
    }
    // The place stays as a vacancy, dropped with the others when the list is next settled.
    TextRun removed = std::move(surface.shown[same]);
    surface.shown[same].page = cells::kVacantPage;
    surface.shown[same].ink_width = 0;
    if (std::ranges::find(tl_unsettled, &surface) == tl_unsettled.end())
        tl_unsettled.push_back(&surface);
    surface.shown_bytes -= run_cost(removed);
    if (!cells::full_images(removed)) return;

    const Box rc = cells::cell(removed);
    auto index = [](const Box& c, std::int64_t y, std::int64_t x) {
        return static_cast<std::size_t>((y - c.top) * c.width() + (x - c.left));
    };
    auto hand_on = [&](TextRun& other) {
        if (!cells::on_page(other, fresh.page) || !cells::meets(other, rc) ||
            !cells::full_images(other))
            return;
        const Box oc = cells::cell(other);
        const Box common = cells::intersect(oc, rc);
        for (std::int64_t y = common.top; y < common.bottom; ++y) {
            for (std::int64_t x = common.left; x < common.right; ++x) {
                const std::size_t oi = index(oc, y, x), ri = index(rc, y, x);
                const bool glyph = other.after[oi] != other.before[oi];
                other.before[oi] = removed.before[ri];
                if (glyph)
                    removed.before[ri] = other.after[oi];
                else
                    other.after[oi] = removed.before[ri];
            }
        }
    };
    // A run that meets the removed cell meets the area around it, which holds that cell.
    if (around) {
        for (const std::size_t i : *around)
            if (i != same) hand_on(surface.shown[i]);
    } else {
        for (TextRun& other : surface.shown) hand_on(other);
    }
    if (fresh.before.size() != std::size_t{fresh.width} * fresh.height) return;
    const Box fc = cells::cell(fresh);
    const Box common = cells::intersect(fc, rc);
    if (common.empty()) return;
    for (std::int64_t y = common.top; y < common.bottom; ++y)
        std::memcpy(fresh.before.data() + index(fc, y, common.left),
                    removed.before.data() + index(rc, y, common.left),
                    static_cast<std::size_t>(common.width()));
}

}  // namespace

namespace blocks {

namespace {

// Frees the cached blocks when the thread ends.
struct Reaper {
    ~Reaper() {
        while (tl_cache.count > 0) delete[] tl_cache.slots[--tl_cache.count];
        delete[] tl_cache.slots;
        tl_cache.slots = nullptr;
        tl_cache.closed = true;
    }
};

}  // namespace

std::uint8_t* take_fresh() {
    return new std::uint8_t[kBytes];
}

void give_slow(std::uint8_t* block) {
    if (tl_cache.closed || tl_cache.count >= kMaxCached) {
        delete[] block;
        return;
    }
    if (!tl_cache.slots) {
        thread_local Reaper reaper;
        (void)reaper;
        tl_cache.slots = new std::uint8_t*[kMaxCached];
    }
    tl_cache.slots[tl_cache.count++] = block;
}

}  // namespace blocks

namespace cells {

TextSurface* update_target(const Framebuffer& screen, bool even_muted) {
    if (!tl_log.enabled || (tl_log.muted && !even_muted)) return nullptr;
    TextSurface* surface = screen.text.get();
    if (surface) sync_generation(*surface);
    return surface;
}

void recount(TextSurface& surface) {
    auto total = [](const std::vector<TextRun>& runs) {
        std::uint64_t sum = 0;
        for (const TextRun& run : runs)
            if (!vacant(run)) sum += run_cost(run);
        return sum;
    };
    surface.drawn_bytes = total(surface.drawn);
    surface.shown_bytes = total(surface.shown);
}

void clear(TextSurface& surface) {
    surface.drawn.clear();
    surface.shown.clear();
    surface.drawn_bytes = surface.shown_bytes = surface.runs = surface.churn = 0;
}

}  // namespace cells

std::uint64_t run_cost(const TextRun& run) {
    return kRunOverhead + run.text.size() + run.before.size() + run.after.size();
}

void set_enabled(bool on) {
    if (tl_log.enabled == on) return;
    tl_log.enabled = on;
    ++tl_log.generation;
    tl_log.last_capture.reset();
}

bool enabled_flag() {
    return tl_log.enabled;
}

bool& muted_flag() {
    return tl_log.muted;
}

void release_mute(std::optional<OpenRun> /*pending*/) {
    tl_log.muted = false;
}

void reset(Framebuffer& screen) {
    if (!tl_log.enabled) return;
    screen.text.reset();
    tl_log.last_capture.reset();
}

TextLog& log_cell() {
    return tl_log;
}

std::uint64_t& surface_count_slot() {
    return tl_log.generation;
}

void settle(TextSurface& surface) {
    const auto listed = std::ranges::find(tl_unsettled, &surface);
    if (listed == tl_unsettled.end()) return;
    tl_unsettled.erase(listed);
    std::erase_if(surface.shown, cells::vacant);
}

RecordingBatch::RecordingBatch(const Framebuffer& screen) : screen_(screen), outer_(tl_batch) {
    tl_batch = &screen;
}

RecordingBatch::~RecordingBatch() {
    tl_batch = outer_;
    (void)screen_.text.get();  // settles
}

void sync_generation(TextSurface& surface) {
    if (surface.generation == tl_log.generation) return;
    cells::clear(surface);
    surface.full = false;
    surface.generation = tl_log.generation;
}

const FontRecord& register_font(FontKey key, std::span<const std::uint8_t, 256> lowered,
                                std::span<const std::uint8_t, 256> widths) {
    auto [it, fresh] = tl_log.fonts.try_emplace(key);
    FontRecord& record = it->second;
    if (fresh) record.font = ++tl_log.font_counter;
    // Registered again unchanged, as every character drawn registers its font: the stored
    // flags are the bytes 0 and 1, so equal bytes convert to what is stored.
    static_assert(sizeof(bool) == 1);
    if (!fresh && std::memcmp(record.widths.data(), widths.data(), 256) == 0 &&
        std::memcmp(record.lowered.data(), lowered.data(), 256) == 0)
        return record;
    // Built as bytes apart from the record and then stored, eight at a time (it runs for every
    // character drawn): a byte's top bit is set in ((b & 0x7F) + 0x7F) | b exactly when b is
    // not 0, and is then moved down to the byte's lowest bit.
    std::array<std::uint8_t, 256> flags;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kOnes = 0x0101010101010101ull;
    for (std::size_t c = 0; c < 256; c += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, lowered.data() + c, 8);
        const std::uint64_t set = ((((word & kLow7) + kLow7) | word) >> 7) & kOnes;
        std::memcpy(flags.data() + c, &set, 8);
    }
    std::memcpy(record.lowered.data(), flags.data(), 256);
    std::memcpy(record.widths.data(), widths.data(), 256);
    return record;
}

const FontRecord& font_of_glyphs(FontKey key) {
    auto it = tl_log.fonts.find(key);
    if (it == tl_log.fonts.end()) panic("textlog: font looked up before it was registered");
    return it->second;
}

std::optional<FontRecord> font_of_image(FontKey key) {
    auto it = tl_log.fonts.find(key);
    if (it == tl_log.fonts.end()) return std::nullopt;
    return it->second;
}

void forget_buffer(const void* buffer) {
    if (tl_log.generation == 0) return;
    auto first = tl_log.fonts.lower_bound(FontKey{buffer, 0});
    auto last = first;
    while (last != tl_log.fonts.end() && last->first.identity == buffer) ++last;
    tl_log.fonts.erase(first, last);
}

std::optional<OpenRun> begin_text_run(Framebuffer& screen, const FontRecord& font,
                                      std::uint64_t page, std::uint32_t code, std::int64_t y,
                                      std::int64_t x, std::uint8_t colour, bool shadow,
                                      std::uint8_t shadow_colour) {
    if (!tl_log.enabled) return std::nullopt;
    TextSurface& surface = surface_of(screen);
    if (surface.full || code > 255) return std::nullopt;
    page &= 7;
    const unsigned shade = shadow ? 1 : 0;
    std::int64_t width = font.widths[code] + shade;
    std::int64_t height = 8 | (font.lowered[code] ? 2 : 0) | (code >= 208 && code <= 217 ? 4 : 0) |
                          static_cast<int>(shade);
    // The first shown run at the cell; the vacancies before it are counted on the way, and once
    // they make up a quarter of the list (or the list is at its limit) it is settled.
    auto [at, vacancies] = first_at_cell(surface.shown, page, x, y);
    if (surface.shown.size() > kMaxRuns - 1 ||
        (vacancies > 0 && 4 * vacancies >= surface.shown.size())) {
        const bool found = at < surface.shown.size();
        settle(surface);
        at = found ? at - vacancies : surface.shown.size();
    }
    const auto same = surface.shown.begin() + static_cast<std::ptrdiff_t>(at);
    const bool overdraw = same != surface.shown.end();
    if (overdraw) {
        width = std::max<std::int64_t>(width, same->width);
        height = std::max<std::int64_t>(height, same->height);
    }
    if (y < fb::kHeight) height = std::min<std::int64_t>(height, fb::kHeight - y);

    const std::uint8_t ink = font.widths[code];
    const bool on_screen = records_pixels(x, y, width, height, ink);
    const std::uint64_t estimate =
        242 + (on_screen ? 4 * static_cast<std::uint64_t>(width * height) : 0);
    if (surface.runs > kMaxRuns - 1 || surface.shown.size() > kMaxRuns - 1 ||
        surface.drawn_bytes + surface.shown_bytes + estimate > kMaxBytes ||
        surface.churn + estimate > kMaxBytes) {
        cells::clear(surface);
        surface.full = true;
        return std::nullopt;
    }

    OpenRun open;
    TextRun& run = open.run;
    run.text = {static_cast<std::uint8_t>(code)};
    run.page = page;
    run.x = x;
    run.y = y;
    run.width = static_cast<std::uint16_t>(width);
    run.height = static_cast<std::uint8_t>(height);
    run.colour = colour & 15;
    if (shadow) run.shadow = shadow_colour & 15;
    run.lowered = font.lowered[code];
    run.ink_width = ink;
    run.font = font.font;
    if (on_screen) run.before = cells::read_cell(screen, page, cells::cell(run));

    // No run before the first one at the cell lies there; when there is none, no run does.
    open.shown_from = overdraw ? at : surface.shown.size();
    if (overdraw) {
        const Overdrawn checked = check_overdrawn(surface, screen, run);
        if (!checked.around) open.shown_from = 0;  // runs went, and the places moved
        if (code >= 32 && on_screen) {
            replace_overdrawn(surface, run, checked.around, at);
            // The one run at the cell, the first, is a vacancy now.
            if (checked.around && checked.at_cell == 1) open.shown_from = surface.shown.size();
        }
    }
    open.shown_size = surface.shown.size();
    tl_log.muted = true;
    return open;
}

void end_text_run(Framebuffer& screen, OpenRun open, std::uint8_t colour) {
    TextRun& run = open.run;
    tl_log.muted = false;
    if (!tl_log.enabled) return;
    const bool on_screen = records_pixels(run);
    if (on_screen) run.after = cells::read_cell(screen, run.page, cells::cell(run));
    run.colour = colour & 15;
    TextSurface& surface = surface_of(screen);

    const bool control = !cells::begins_printable(run);
    auto replaced = [&](TextRun& old) {
        if (!cells::at_cell(old, run.page, run.x, run.y)) return false;
        if (control && cells::begins_printable(old)) {
            old.dirty = true;
            return false;
        }
        return true;
    };
    // The totals lose the cost of each run taken out, as recounting them would give.
    auto take_out = [&](std::vector<TextRun>& runs, std::uint64_t& total) {
        std::erase_if(runs, [&](TextRun& old) {
            if (!replaced(old)) return false;
            total -= run_cost(old);
            return true;
        });
    };
    // Most characters replace nothing here (the run at their cell went when they began), so
    // each list is first searched with the plain cell test.
    if (find_at_cell(surface.drawn, run.page, run.x, run.y) != surface.drawn.size())
        take_out(surface.drawn, surface.drawn_bytes);
    const std::size_t shown = surface.shown.size();
    const std::size_t from = shown == open.shown_size ? std::min(open.shown_from, shown) : 0;
    if (find_at_cell(surface.shown.data(), from, shown, run.page, run.x, run.y) != shown)
        take_out(surface.shown, surface.shown_bytes);

    const std::uint64_t cost = run_cost(run);
    surface.runs += 1;
    surface.churn += 2 * cost;
    surface.drawn_bytes += cost;
    if (on_screen) {
        surface.shown.push_back(run);
        surface.shown_bytes += cost;
    }
    surface.drawn.push_back(std::move(run));
    if (tl_batch != &screen) settle(surface);
}

PageText page_text(const Framebuffer& screen, std::uint64_t page) {
    PageText out;
    if (!tl_log.enabled) return out;
    // Read before this capture's own handout of the surface.
    const std::uint64_t planes = screen.planes.identity(), clock = screen.planes.clock();
    const bool checked = screen.text.checked_at(planes, clock);
    TextSurface& surface = surface_of(screen);
    surface.runs = surface.churn = 0;
    out.page = page;
    out.palette = screen.palette;
    if (surface.full) {
        surface.full = false;
        out.overflowed = true;
        return out;
    }
    // A capture with nothing drawn or recorded since the last (the pointer's hide and show,
    // where nothing is drawn) would find every shown run as the last check left it.
    if (!checked) verify_shown(surface, screen);
    out.drawn = std::move(surface.drawn);
    surface.drawn.clear();
    surface.drawn.reserve(out.drawn.size());  // about as many come before the next capture
    surface.drawn_bytes = 0;
    out.shown.reserve(surface.shown.size());
    constexpr std::size_t kAhead = 8;  // runs whose images are fetched ahead of their copy
    for (std::size_t i = 0; i < surface.shown.size(); ++i) {
        if (i + kAhead < surface.shown.size()) {
            __builtin_prefetch(surface.shown[i + kAhead].before.data());
            __builtin_prefetch(surface.shown[i + kAhead].after.data());
        }
        if (cells::on_page(surface.shown[i], page)) out.shown.push_back(surface.shown[i]);
    }
    // Checked, and left with nothing drawn since: the state a check leaves.
    screen.text.note_checked(planes, clock);
    return out;
}

namespace {

// The storage of the thread's last capture taken, lent to the next with the frame it holds: a
// frame's copy then finds its pages in place.
thread_local std::vector<std::uint32_t> tl_spare_pixels;
thread_local frames::FrameTag tl_spare_held;

}  // namespace

void attach_capture(PageText text, std::span<const std::uint32_t> pixels,
                    const frames::FrameRevision* revision) {
    Capture capture;
    if (tl_log.last_capture) {
        capture.pixels = std::move(tl_log.last_capture->pixels);
        capture.held = tl_log.last_capture->held;
    } else {
        capture.pixels = std::exchange(tl_spare_pixels, {});
        capture.held = std::exchange(tl_spare_held, {});
    }
    frames::update_copy(capture.pixels, capture.held, pixels, revision);
    capture.text = std::move(text);
    tl_log.last_capture = std::move(capture);
}

std::optional<PageText> text_of_capture(std::span<const std::uint32_t> pixels) {
    std::optional<Capture> last = std::move(tl_log.last_capture);
    tl_log.last_capture.reset();
    if (!last) return std::nullopt;
    const bool same = std::ranges::equal(last->pixels, pixels);
    tl_spare_pixels = std::move(last->pixels);
    tl_spare_held = last->held;
    if (!same) return std::nullopt;
    return std::move(last->text);
}

std::optional<SavedTextSurface> export_surface(const Framebuffer& screen) {
    if (!tl_log.enabled) return std::nullopt;
    TextSurface& surface = surface_of(screen);
    settle(surface);
    SavedTextSurface saved;
    saved.drawn = surface.drawn;
    saved.shown = surface.shown;
    strip_fonts(saved.drawn);
    strip_fonts(saved.shown);
    if (tl_log.last_capture) {
        saved.capture = tl_log.last_capture->text;
        strip_fonts(saved.capture->drawn);
        strip_fonts(saved.capture->shown);
    }
    saved.runs = surface.runs;
    saved.churn = surface.churn;
    saved.full = surface.full;
    return saved;
}

namespace {

// A run fit to install: its page and cell within bounds and its images of the cell's shape.
// A cell that lay off screen when it was recorded keeps no images, so two empty images pass
// whatever the cell's size.
bool importable(const TextRun& run) {
    if (run.page > 15 || run.height > fb::kHeight || run.width > fb::kWidth) return false;
    if (run.after.size() != run.before.size()) return false;
    return run.before.empty() || run.before.size() == std::size_t{run.width} * run.height;
}

}  // namespace

Result<void> import_surface(Framebuffer& screen, const std::optional<SavedTextSurface>& saved,
                            std::vector<std::uint32_t> pixels) {
    if (!saved) {
        if (tl_log.enabled) {
            screen.text.reset();
            tl_log.last_capture.reset();
        }
        return {};
    }
    auto all_importable = [](const std::vector<TextRun>& runs) {
        return std::ranges::all_of(runs, importable);
    };
    if (!all_importable(saved->drawn) || !all_importable(saved->shown) ||
        (saved->capture &&
         (!all_importable(saved->capture->drawn) || !all_importable(saved->capture->shown))))
        return fail("play: invalid text surface");
    if (!tl_log.enabled) return {};

    TextSurface& surface = screen.text.ensure();
    surface.drawn = saved->drawn;
    surface.shown = saved->shown;
    surface.generation = tl_log.generation;
    surface.runs = saved->runs;
    surface.churn = saved->churn;
    surface.full = saved->full;
    cells::recount(surface);
    if (saved->capture)
        tl_log.last_capture = Capture{*saved->capture, std::move(pixels), {}};
    else
        tl_log.last_capture.reset();
    return {};
}

}  // namespace engine::textlog
