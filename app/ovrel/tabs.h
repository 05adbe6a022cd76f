#pragma once

// The Ovrel page's tabs: what the tab numbers mean, their names, the tab strip's order and
// rectangles, cycling with the keyboard, the lines each tab shows with how many at once, and
// the two process-wide slots through which the window's observer hands the latest map summary
// and scenario error to the page.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ovrel/characters.h"
#include "app/ovrel/journal.h"
#include "app/ovrel/layout.h"
#include "app/ovrel/page_state.h"
#include "app/ovrel/test_sheets.h"
#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "engine/play/decision.h"
#include "ks1/play/prompts.h"
#include "ks1/ui/scene.h"

namespace app::ovrel {

// The strip's positions 0..6, each by the tab it selects.
inline constexpr std::array<std::uint8_t, 7> kStrip = {
    kTabJournal, kTabLog, kTabCharacters, kTabMap, kTabTest, kTabHelp, kTabBug};

// The strip order packed one tab a byte, position 0 in the lowest byte.
inline constexpr std::uint64_t kStripPacked = [] {
    std::uint64_t packed = 0;
    for (std::size_t i = 0; i < kStrip.size(); ++i) packed |= std::uint64_t{kStrip[i]} << (8 * i);
    return packed;
}();

// The names of the seven tabs packed one a byte; every number must be at most 16.
std::array<std::string, 7> tab_names(std::uint64_t packed);

// The strip's rectangles in strip order, in page units.
std::array<panels::PanelRect, 7> tab_strip_rects();

// The strip position a tab belongs to: tabs 4..15 other than 9 are Characters, 16 and up Test.
std::size_t strip_position(std::uint8_t tab);

// The tab of the neighbouring strip position, wrapping; Characters is entered at slot 0 and
// Test at the first sheet.
std::uint8_t cycle_tab(std::uint8_t tab, bool backward);

// The lines of a tab and how many of them the page shows at once.
struct TabLines {
    std::vector<PageTextLine> lines;
    std::uint64_t shown = 1;
    bool operator==(const TabLines&) const = default;
};

// What the tabs read of the window.
struct TabState {
    std::uint8_t tab = kTabBug;
    const journal::Journal* journal = nullptr;
    std::string note;                                 // the Test tab's FAIL note being typed
    const engine::play::Decision* pending = nullptr;  // the decision on show
    const combat_log::CombatLog* log = nullptr;       // the Log tab's entries
    std::size_t sheet_count = 0;                      // the test sheets found
    std::optional<TestSheet> sheet;  // the Test tab's sheet; none past the end of the list
};

// What the tabs read of a game view: its tab, decision, log and status, the journal given and
// the sheet the tab shows among `sheets`.
TabState view_tab_state(const panels::GameView& view, const journal::Journal* journal,
                        std::span<const TestSheet> sheets);

TabLines tab_lines(const ks1::scene::Scene& scene, const TabState& state, const GameData& data);
TabLines tab_lines(const ks1::scene::Scene& scene, const TabState& state, const GameData& data,
                   const PageFont& font);

// A value behind its own lock that is broken for good once a holder fails while holding it:
// a broken slot drops what is written and reads as none.
template <typename T>
class PoisonSlot {
public:
    // Runs `f` on the held value under the lock; nothing on a broken slot.
    template <typename F>
    void update(F&& f) {
        const std::lock_guard lock(mutex_);
        if (broken_) return;
        const Holder holder(broken_);
        f(value_);
    }
    std::optional<T> read() const {
        const std::lock_guard lock(mutex_);
        if (broken_) return std::nullopt;
        const Holder holder(broken_);
        return value_;
    }
    bool broken() const {
        const std::lock_guard lock(mutex_);
        return broken_;
    }

private:
    // Marks the slot broken when the holder leaves by an exception.
    struct Holder {
        explicit Holder(bool& broken) : broken_(broken), pending_(std::uncaught_exceptions()) {}
        ~Holder() {
            if (std::uncaught_exceptions() > pending_) broken_ = true;
        }
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;
        bool& broken_;
        int pending_;
    };

    mutable std::mutex mutex_;
    std::optional<T> value_;
    mutable bool broken_ = false;
};

// The seen-map slot: replaced by every probe, none included.
void publish_seen_map(std::optional<ks1::prompts::GroundSummary> summary);
std::optional<ks1::prompts::GroundSummary> read_seen_map();

// The scenario-error slot: a text is kept untrimmed when trimming its white space leaves
// something; a blank text, or none, clears the slot.
void publish_scenario_error(std::optional<std::string> text);
std::optional<std::string> published_scenario_error();

// 9 while a scenario error is published (the Bug tab's rows move down one line), else 0.
std::int32_t error_line_offset();

}  // namespace app::ovrel
