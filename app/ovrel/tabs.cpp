/*
 * Turns a tab number into what the page shows: its name, strip position and lines of text.
 * view_tab_state gathers what the tabs read from a game view, and tab_lines then picks the content
 * by tab number. Tab 9 is the Log although it lies among the character tabs 4 to 15, so it is
 * singled out before the range checks. The publish and read functions work apart from this,
 * passing values through two process-wide locked slots.
 */
#include "app/ovrel/tabs.h"

#include <algorithm>

#include "app/ovrel/cards.h"
#include "app/ovrel/log_lines.h"
#include "app/ovrel/test_sheets.h"
#include "app/panels/side_panel.h"
#include "engine/core/panic.h"
#include "engine/core/utf8.h"

namespace app::ovrel {

namespace {

constexpr std::int32_t kJournalWidth = 312;
constexpr std::uint32_t kTabsLineX = 4;
constexpr std::int32_t kErrorLine = 9;
constexpr std::uint8_t kLastSlotTab = kTabCharacters + 3;  // tab 7: party slot 3
constexpr std::uint8_t kFallbackSlot = 4;

std::vector<PageTextLine> plain_lines_at_4(std::vector<std::string> texts) {
    std::vector<PageTextLine> out;
    for (auto& t : texts) out.push_back({std::move(t), kTabsLineX, 0});
    return out;
}

// The slot is built on the first call, so it exists whichever of the publish and read functions
// runs first.
PoisonSlot<ks1::prompts::GroundSummary>& seen_map_slot() {
    static PoisonSlot<ks1::prompts::GroundSummary> slot;
    return slot;
}

PoisonSlot<std::string>& scenario_error_slot() {
    static PoisonSlot<std::string> slot;
    return slot;
}

}  // namespace

std::array<std::string, 7> tab_names(std::uint64_t packed) {
    std::array<std::string, 7> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto tab = static_cast<std::uint8_t>(packed >> (8 * i));
        // Numbers above 16 panic, while unnamed ones up to 16, such as 5, leave an empty name.
        if (tab > kTabTest) engine::panic("ovrel: tab number above 16 in the tab strip");
        switch (tab) {
            case kTabBug:
                out[i] = "Bug";
                break;
            case kTabHelp:
                out[i] = "Help";
                break;
            case kTabJournal:
                out[i] = "Journal";
                break;
            case kTabMap:
                out[i] = "Map";
                break;
            case kTabCharacters:
                out[i] = "Characters";
                break;
            case kTabLog:
                out[i] = "Log";
                break;
            case kTabTest:
                out[i] = "Test";
                break;
            default:
                break;
        }
    }
    return out;
}

std::array<panels::PanelRect, 7> tab_strip_rects() {
    std::array<panels::PanelRect, 7> out;
    // Tabs start 45 units apart and are 42 wide, which leaves gaps of 3; the last spans 274 to
    // 316.
    for (std::int32_t i = 0; i < 7; ++i) out[i] = {4 + 45 * i, 4, 42, 16};
    return out;
}

std::size_t strip_position(std::uint8_t tab) {
    // The returned 4 and 2 are the places of Test and Characters in kStrip and must change with
    // it. The tabs that reach the search, 0 to 3 and 9, are all in the strip, so it always finds
    // one.
    if (tab >= kTabTest) return 4;
    if (tab >= kTabCharacters && tab != kTabLog) return 2;
    return static_cast<std::size_t>(std::ranges::find(kStrip, tab) - kStrip.begin());
}

std::uint8_t cycle_tab(std::uint8_t tab, bool backward) {
    const std::size_t n = kStrip.size();
    const std::size_t at = strip_position(tab);
    // Adding n - 1 steps back without going below zero: from Journal at 0, (0 + 6) % 7 is 6, Bug.
    // Any test sheet counts as position 4, so going forward from tab 18 gives Help.
    return kStrip[backward ? (at + n - 1) % n : (at + 1) % n];
}

// The result points into view and at the journal, so both must outlive it; the note and the sheet
// are held by value.
TabState view_tab_state(const panels::GameView& view, const journal::Journal* journal,
                        std::span<const TestSheet> sheets) {
    TabState state;
    state.tab = view.page.tab;
    state.journal = journal;
    state.note = view.page.status;
    state.pending = view.pending ? &*view.pending : nullptr;
    state.log = &view.combat_log;
    state.sheet_count = sheets.size();
    // For a tab past the last sheet, sheet stays empty but tab keeps its number.
    if (state.tab >= kTabTest && std::size_t{state.tab} - kTabTest < sheets.size())
        state.sheet = sheets[state.tab - kTabTest];
    return state;
}

TabLines tab_lines(const ks1::scene::Scene& scene, const TabState& state, const GameData& data) {
    return tab_lines(scene, state, data, PageFont::panel());
}

TabLines tab_lines(const ks1::scene::Scene& scene, const TabState& state, const GameData& data,
                   const PageFont& font) {
    const std::uint8_t tab = state.tab;
    if (tab == kTabLog) {
        TabLines out{{}, 24};
        if (!state.log) return out;
        for (const LogRow& row : screen_text_lines(scene, *state.log, font)) {
            std::string text;
            for (const LogSegment& s : row.segments) text += s.text;
            out.lines.push_back({std::move(text), kTabsLineX, 0});
        }
        return out;
    }
    if (tab == kTabHelp) return {layout_entries(help_cards(scene, state.pending), font), 24};
    if (tab == kTabJournal) {
        // A null journal is shown as an empty one.
        const journal::Journal none;
        const std::string text = journal::visible_entries(state.journal ? *state.journal : none);
        return {plain_lines_at_4(wrap_to_width(text, kJournalWidth, font)), 14};
    }
    if (tab == kTabBug || tab == kTabMap) return {{}, 1};
    if (tab < kTabTest) {
        // Tab 5 shows slot 1; tab 8 and tabs 10 to 15 all show slot 4.
        const std::uint8_t slot =
            tab <= kLastSlotTab ? static_cast<std::uint8_t>(tab - kTabCharacters) : kFallbackSlot;
        return {layout_entries(character_sheet(scene, data, slot), font), 22};
    }
    return {layout_entries(
                test_tab_lines(state.sheet, tab - kTabTest, state.sheet_count, state.note), font),
            22};
}

void publish_seen_map(std::optional<ks1::prompts::GroundSummary> summary) {
    // An empty summary replaces the old one too, so the slot never keeps a stale map after a probe
    // without one. A broken slot ignores the call.
    seen_map_slot().update([&](auto& value) { value = std::move(summary); });
}

std::optional<ks1::prompts::GroundSummary> read_seen_map() {
    return seen_map_slot().read();
}

void publish_scenario_error(std::optional<std::string> text) {
    // An empty text also counts as blank, because all_of holds for an empty range.
    const bool blank =
        !text || std::ranges::all_of(engine::utf8::scalars(*text), engine::utf8::is_white_space);
    if (blank) text.reset();
    scenario_error_slot().update([&](auto& value) { value = std::move(text); });
}

std::optional<std::string> published_scenario_error() {
    return scenario_error_slot().read();
}

std::int32_t error_line_offset() {
    // Reads the slot afresh on each call; a broken slot reads as none and gives 0.
    return published_scenario_error() ? kErrorLine : 0;
}

}  // namespace app::ovrel
