#pragma once

// The panels' shared view of the game and of the interface state. The window keeps the one
// live view up to date from the game; the panels change it only through their commands, and
// draw from a snapshot taken once a frame.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/look/look.h"
#include "app/ovrel/page_state.h"
#include "app/pipeline/screen.h"
#include "engine/core/exclusive_cell.h"
#include "engine/play/decision.h"
#include "engine/present/textlog.h"

namespace app::window {
struct WindowApp;
}

namespace app::journal {
struct Journal;
}

namespace app::party_strip {
class PartyStripShared;
std::shared_ptr<PartyStripShared> new_shared();
}  // namespace app::party_strip

namespace app::walk {

// Tells a click on the map from a drag: where the primary button went down and on which cell
// (state 0 pressed and still a click, 1 moved away, 2 no press).
struct ClickTracker {
    std::int32_t x = 0, y = 0;
    std::int16_t row = 0, col = 0;
    std::uint8_t state = 2;
};

// The click tracker and the remembered walk: the pointer action remembered across a step
// (0 armed: walking to a door's neighbour; 1 stepped: turned towards the door; 2 answer: the
// Esc menu to answer; 3 none). The fields each state uses are set with it.
struct PendingClick {
    static constexpr const char* kWhat = "window: the remembered pointer action";
    ClickTracker tracker;
    std::uint8_t state = 3;
    std::uint8_t level = 0, member = 0;
    bool broken = false;
    std::uint16_t key = 0;                      // the direction key into the door
    std::int16_t near_row = 0, near_col = 0;    // armed: the door's neighbour
    std::int16_t door_row = 0, door_col = 0;    // armed, stepped
    std::int16_t party_row = 0, party_col = 0;  // stepped, answer: the party's cell
    std::uint32_t log_changes = 0;              // armed: the combat log's change count
    std::int16_t direction = 0;                 // stepped: the facing the key gives
};

// The record behind its single-owner borrow. A copy (a snapshot of the view) reads the value
// shared and starts free; copying while the value is taken is a broken invariant.
class PendingClickCell : public engine::ExclusiveCell<PendingClick> {
public:
    PendingClickCell() = default;
    PendingClickCell(const PendingClickCell& other)
        : ExclusiveCell(std::in_place, other.shared()) {}
    PendingClickCell& operator=(const PendingClickCell& other) {
        if (this != &other) {
            const PendingClick value = other.shared();
            *take() = value;
        }
        return *this;
    }
};

}  // namespace app::walk

namespace app::viewport {

// What the fixed view's follow origin was last computed from (tag 1: a counter value held, 0
// none, 2 reset: recentre at the next use), and the origin itself in cells.
struct FollowRecord {
    std::uint8_t tag = 2;
    std::uint32_t counter = 0;
    std::optional<std::uint8_t> system, planet;  // the party block's bytes 6 and 7
    std::uint16_t rows = 0, cols = 0;
    std::uint8_t level = 0, tileset = 0, letter = 0;
    std::int32_t origin_row = 0, origin_col = 0;
    std::int16_t followed_row = 0, followed_col = 0;  // half cells
};

// The follow record behind its lock, shared by the window's view and its drawing copies. A
// holder that fails leaves it poisoned: its next use is a broken invariant.
class FollowCell {
public:
    class Guard {
    public:
        explicit Guard(FollowCell& cell);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        FollowRecord* operator->() { return &cell_.value_; }
        FollowRecord& operator*() { return cell_.value_; }

    private:
        FollowCell& cell_;
        int exceptions_;
    };
    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    bool failed_ = false;
    FollowRecord value_;
};

}  // namespace app::viewport

namespace app::combat_log {

inline constexpr std::size_t kMaxEntries = 256;

struct Entry {
    std::uint8_t kind = 0;  // 1: a message line of the game
    std::string text;
    // A glyph line: the glyph records the game drew in its message area at one moment.
    std::vector<engine::textlog::TextRun> glyphs{};
    bool operator==(const Entry&) const = default;
};

struct CombatLog {
    std::deque<Entry> entries;           // oldest first, at most kMaxEntries
    std::optional<std::uint32_t> taken;  // the scene's message count last taken in
    std::string summary;                 // the message area's text last recorded
};

}  // namespace app::combat_log

namespace app::panels {

// What a hover, an action menu or a party order points at: kind 0 a map cell (row, column in
// `a`, `b`), 1 a unit (`sub` 0 a party member, 1 an NPC; the slot or number in the low byte of
// `a`), 2 an object and 3 a portrait (the index in `sub`), 4 nothing.
struct ViewTarget {
    std::uint8_t kind = 4;
    std::uint8_t sub = 0;
    std::int16_t a = 0, b = 0;
    bool operator==(const ViewTarget&) const = default;
};

// Whether two targets name the same thing (only the fields their kind uses count).
bool same_target(const ViewTarget& x, const ViewTarget& y);

// A party member (kind 0) or an NPC (kind 1) by index; kind 2 none.
struct UnitRef {
    std::uint8_t kind = 2;
    std::uint8_t index = 0;
    bool operator==(const UnitRef&) const = default;
};

// An action-menu entry to pick by itself once the game shows the menu: the operation (kind,
// argument, and for kind 14 its text), the target and the context it was armed in.
struct ArmedPick {
    std::uint8_t op_kind = 0, op_argument = 0;
    std::string op_text;
    ViewTarget target;
    std::uint16_t round = 0;
    std::uint8_t acting = 0, level = 0;
    bool squad_turn = false;
    bool operator==(const ArmedPick&) const = default;
};

struct GameView {
    // --- decision and screen
    std::optional<engine::play::Decision> pending;  // the decision on show
    screen::IndexedScreen frame;                    // the current frame of the 1990 screen

    // --- logs and pages
    combat_log::CombatLog combat_log;
    std::uint8_t fights_begun = 0;  // the fights seen to start; saturates at 255
    std::uint8_t skip_hint = 1;     // 0: no Space-skips hint in the log (steps not paced)
    std::uint64_t help_lines = 0;   // the combat log's key-help lines less one, from the layout
    std::int32_t log_scroll = 0;
    std::uint8_t log_lines = 3;  // lines of the combat log
    bool log_expanded = false;
    ovrel::PageState page;  // the Ovrel page
    // The story journal the page shows, kept by the window's page services; a drawn snapshot
    // shares it (the live view holds none).
    std::shared_ptr<const journal::Journal> journal;
    std::optional<std::pair<std::string, std::uint64_t>> buy_selection;  // decision id, row

    // --- pointer and view
    bool fixed_view = false;         // the viewport shows the 1990 view at its own size
    std::uint8_t layout_preset = 0;  // 0 modern, 1 classic
    bool show_initiative = false;    // the View menu's initiative toggle
    // The user's host per panel, in insertion order; a panel without a record is docked.
    std::vector<std::pair<std::string, PanelHost>> host_overrides;

    // Where the pointer was last routed: the panel, the position in it and the panel's size.
    std::optional<std::string> pointer_panel;
    std::int32_t pointer_x = 0, pointer_y = 0;
    std::pair<std::uint32_t, std::uint32_t> routed_size{192, 112};
    // The press being held: where it went down, the anchor and log lines then and its button
    // (3: none).
    struct Press {
        std::int32_t x = 0, y = 0;
        std::pair<float, float> anchor{0.0f, 0.0f};
        std::uint8_t log_lines = 3;
        std::uint8_t button = 3;
    };
    Press press;
    std::pair<float, float> anchor{0.0f, 0.0f};  // the map point the pointer refers to
    float zoom = 1.0f;                           // 0.25..2
    UnitRef camera_target;
    UnitRef selected;
    ViewTarget hover;  // the target under the pointer
    std::optional<std::string> tooltip;
    // The action menu: its target's kind as the tag (4: none), the sub byte and the two 16-bit
    // values low byte first as the data; the popup anchor and the menu cursor.
    std::uint8_t menu_tag = 4;
    std::array<std::uint8_t, 5> menu_data{};
    std::int32_t popup_x = 0, popup_y = 0;
    std::optional<std::uint8_t> menu_cursor;
    // The target the tooltip was extended for and how far.
    struct TooltipExtension {
        ViewTarget target;
        std::uint8_t count = 0;
    };
    TooltipExtension tooltip_extension;
    walk::PendingClickCell pending_click;
    // The fixed view's follow record, one per window host.
    std::shared_ptr<viewport::FollowCell> follow = std::make_shared<viewport::FollowCell>();
    // The effect playback the viewport draws.
    bool effect_playing = false;
    std::uint32_t effect_sequence = 0;
    float effect_progress = 0.0f;
    // The keyboard cursor.
    bool cursor_active = false;
    std::int16_t cursor_row = 0, cursor_col = 0;
    // The combat controls' armed pick and the follow-up of a picked kind-3 entry.
    std::optional<ArmedPick> armed_pick, follow_up;
    // The party strip's marching-order editing, one per window.
    std::shared_ptr<party_strip::PartyStripShared> strip = party_strip::new_shared();

    // The sizes the Viewport and the Combat log were last laid out at; none while not shown.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> viewport_size, log_size;
    // The panel that a press took before any scene was shown, the panel window that overlays
    // are shown in, the panel being dragged and the panel whose grip is shown.
    std::optional<std::string> captured, overlay_host, drag_panel, grip_panel;
};

// The snapshot the panels draw one frame from. Drawing never runs inside a pointer handler:
// a taken walk record is a broken invariant and ends the program.
GameView apply_update(const window::WindowApp& app);

}  // namespace app::panels
