#pragma once

// The Party strip: the 1990 row of portraits, the orders button and the formation box, with
// the names, labels, combat marks and the END TURN button drawn around it; and the marching
// order editing it follows on the game's marching-order screen: the places clicked, the
// result message and the predicted order shown until the game shows its own.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/panels/assets.h"
#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "engine/core/result.h"
#include "ks1/ui/scene.h"

namespace app::party_strip {

// Five member numbers, place 0 (front, leader) to place 4 (rear right).
using Order = std::array<std::uint8_t, 5>;

// The marching-order editing state, one per window.
struct StripState {
    std::vector<std::uint8_t> clicks;   // the places clicked on the marching-order screen
    std::optional<std::string> notice;  // the last result message
    std::chrono::steady_clock::time_point notice_time{};
    Order old_order{}, new_order{};  // the order before and after a predicted swap
    // The scene stamp at a predicted swap (itself optional); none: no prediction.
    std::optional<std::optional<std::uint32_t>> preview;
    bool editing = false;  // the marching-order screen was seen, its result not yet told
    Order snapshot{};      // the marching order when editing began
    bool not_a_place = false;
    bool done = false;  // the strip's Done button was used
};

// The editing state behind its lock, shared by the strip's drawing and pointer, the tooltip and
// the window's frame step. A holder that fails leaves it poisoned: its next use is a broken
// invariant. The notice clock is steady and may be replaced (tests).
class PartyStripShared {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    class Guard {
    public:
        explicit Guard(PartyStripShared& shared);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        StripState* operator->() { return &shared_.state_; }
        StripState& operator*() { return shared_.state_; }

    private:
        PartyStripShared& shared_;
        int exceptions_;
    };
    Guard lock() { return Guard(*this); }

    std::chrono::steady_clock::time_point now() const { return clock_(); }
    void set_clock(Clock clock) { clock_ = std::move(clock); }

private:
    std::mutex mutex_;
    bool failed_ = false;
    StripState state_;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
};

// A key press for the game, and a press with its release.
window::UiCommand key_press(std::uint16_t word);
window::UiCommands key_with_release(std::uint16_t word);

// A fresh shared state (the view's default).
std::shared_ptr<PartyStripShared> new_shared();

// A formation place: its strip rectangle, name and tooltip text.
struct Place {
    panels::PanelRect rect;
    std::string_view name, tooltip;
};
inline constexpr std::array<Place, 5> kPlaces{{
    {{270, 4, 27, 15}, "Front (leader)", "Marching order 1"},
    {{258, 18, 27, 15}, "Middle left", "Marching order 2"},
    {{285, 18, 27, 15}, "Middle right", "Marching order 3"},
    {{258, 32, 27, 15}, "Rear left", "Marching order 4"},
    {{285, 32, 27, 15}, "Rear right", "Marching order 5"},
}};

// The place under strip point (x, y): the first whose rectangle holds it.
std::optional<std::uint8_t> place_at(std::int32_t x, std::int32_t y);

// The member numbers of bytes 1 to 5 of the party block (a missing byte counts as 0).
Order marching_order(engine::ByteView party);

// The name of member m (taken modulo 8): the first 32 bytes of its record up to a NUL, each byte
// the character of its code (Latin-1, given as UTF-8); possibly empty.
std::string member_name(engine::ByteView party, std::uint8_t m);

// Whether member w is placed: at most 4, present and with record byte 37 inside the block and
// not 0.
bool valid_member(engine::ByteView party, std::uint8_t w);

// The places whose member number differs between the two orders, in place order.
std::vector<std::uint8_t> changed_places(const Order& a, const Order& b);

// Whether the pending decision is the game's marching-order screen.
bool marching_screen(const panels::GameView& view);

// Advances the editing state; runs first in every strip drawing and status request.
void marching_order_click(const ks1::scene::Scene& scene, const panels::GameView& view);

// The tooltip's status text of the editing: the instructions on the marching-order screen,
// else a notice younger than 5 seconds.
std::optional<std::string> status_text(const ks1::scene::Scene& scene,
                                       const panels::GameView& view);

// For a place's tooltip text: the place's name and its member's ("nobody" when not valid).
std::optional<std::string> place_tooltip(const ks1::scene::Scene& scene, std::string_view text);

// Drops a notice 5 seconds old; true when it dropped one (the window then redraws).
bool expire_notice(const panels::GameView& view);

// The member the pointer points at: a hovered member unit or portrait, else the member at the
// formation place under the pointer on the strip.
std::optional<std::uint8_t> highlighted_member(const ks1::scene::Scene& scene,
                                               const panels::GameView& view);

void draw(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& canvas);

window::UiCommands pointer(const ks1::scene::Scene& scene, const panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y);

class PartyStripView final : public panels::PanelView {
public:
    explicit PartyStripView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView&) const override { return true; }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        if (assets_) party_strip::draw(*assets_, scene, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return party_strip::pointer(scene, view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::party_strip
