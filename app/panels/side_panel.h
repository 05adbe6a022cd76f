#pragma once

// The Side panel: the right-hand part of the 1990 ground screen, and during party combat a
// status view of its own over it: where the party is and the story facts, or while the party
// is split the acting Skyfarer's equipment card. Clicks reach the 1990 screen.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/assets.h"
#include "app/panels/view.h"
#include "engine/core/result.h"

namespace app::side_panel {

// The ground data segment's number, which every far pointer of a name table holds.
inline constexpr std::uint16_t kGroundSegment = 0x3062;

// The part of the 1990 screen the panel shows.
inline constexpr panels::PanelRect kRect{192, 54, 128, 146};

// Entry i of the far-pointer table at `table` of the ground image (offset word, segment word
// that must be the ground segment): the NUL-terminated text it points to, at most 64 bytes,
// when it is not empty and every byte is printable ASCII; else none (also past the image).
std::optional<std::string> ds_table_string(engine::ByteView image, std::size_t table,
                                           std::size_t i);

// One line of the status view.
struct StatusLine {
    std::string text;
    std::uint8_t colour = 0;
    bool operator==(const StatusLine&) const = default;
};

// Where the party is: "place: " and its world, then "in " and its area wrapped at 20.
std::vector<StatusLine> place_lines(const assets::PanelAssets& assets,
                                    const ks1::scene::Scene& scene);

void draw(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& canvas);

window::UiCommands pointer(const ks1::scene::Scene& scene, const panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y);

class SidePanelView final : public panels::PanelView {
public:
    explicit SidePanelView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView& /*view*/) const override { return true; }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        side_panel::draw(*assets_, scene, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return side_panel::pointer(scene, view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::side_panel
