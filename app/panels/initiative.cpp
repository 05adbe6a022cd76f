/*
 * Draws a strip of combat units from left to right and turns pointer events on it into interface
 * commands. One ordered list, taken from the turn queue or else from the marching order, feeds
 * both drawing and hit testing, and one width rule spaces it in both. An entry's place in that
 * list is its place on screen, so the two sides must keep the same order, width and left margin.
 * Nothing is stored between calls; clicks take effect through the returned commands.
 */
#include "app/panels/initiative.h"

#include <algorithm>
#include <string>

#include "app/panels/anchor.h"
#include "app/panels/party_strip.h"
#include "app/panels/picture.h"
#include "app/panels/textbox.h"
#include "app/panels/viewport.h"

namespace app::initiative {

namespace {

using ks1::scene::Scene;
using window::PointerButton;
using window::PointerKind;
using window::UiCommands;
namespace ui = window::ui;

// Caps the entries taken from the turn queue; the marching-order list is bounded by its five
// distinct members.
constexpr std::size_t kMaxEntries = 37;
// The space left of the entries holds the round and pool texts. entry_width subtracts the same 26
// as a literal, so the two must change together.
constexpr std::int32_t kFirstX = 26;
constexpr std::string_view kHelp =
    "Turn order: the sides alternate, one unit each. On your turn pick any Skyfarer who has not "
    "acted; the slot order is only the default. Clicking a name selects, it skips no one.";

bool shown(const Scene& scene, const panels::GameView& view) {
    return scene.combat.squad_turn || view.show_initiative;
}

}  // namespace

// Each entry is a side (0 party member, 1 NPC) and an index. During a squad turn with an empty
// queue the marching order stands in.
std::vector<Entry> entries(const Scene& scene, const panels::GameView& view) {
    std::vector<Entry> out;
    const auto& queue = scene.combat.turn_queue;
    if (scene.combat.squad_turn && !queue.empty()) {
        for (std::size_t k = 0; k < queue.size() && k < kMaxEntries; ++k)
            out.emplace_back(queue[k].kind == ks1::round::Unit::Kind::Npc ? 1 : 0, queue[k].index);
        return out;
    }
    if (!shown(scene, view)) return out;
    const engine::ByteView party = scene.party;
    for (std::uint8_t m : party_strip::marching_order(party)) {
        // The range test comes before the shift, and a clear bit drops the member: a first byte of
        // 0b10011 keeps 0, 1 and 4. A member listed twice stays at its first place.
        const bool present = m <= 4 && !party.empty() && (party[0] >> m & 1) != 0;
        if (present && std::ranges::find(out, Entry{0, m}) == out.end()) out.emplace_back(0, m);
    }
    return out;
}

// Shares the width right of the margin evenly, held to 24..64 pixels: 192 wide with 5 entries
// gives 166 / 5 = 33, with 10 it gives 16, raised to 24, and the last ones run off the edge. The
// early return avoids dividing by zero and wrapping the unsigned subtraction.
std::uint32_t entry_width(std::uint32_t width, std::size_t n) {
    if (n == 0 || width <= 26) return 64;
    const std::size_t w = (width - 26) / n;
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(w < 25 ? 24 : w, 24, 64));
}

void draw(const assets::PanelAssets& assets, const Scene& scene, const panels::GameView& view,
          panels::PanelCanvas& canvas) {
    if (!shown(scene, view)) return;
    const std::string round = "R" + std::to_string(scene.combat.round);
    const std::string pools =
        std::to_string(scene.combat.pools.first) + "-" + std::to_string(scene.combat.pools.second);
    const std::vector<Entry> list = entries(scene, view);
    const std::int32_t w = static_cast<std::int32_t>(entry_width(canvas.width, list.size()));
    // Rounded up and ignoring the margin, this is an upper bound that drops no visible entry: 192
    // at width 33 gives 6.
    const std::size_t fit = (canvas.width + w - 1) / static_cast<std::uint32_t>(w);
    // The entries' labels first, so that the glyph lists take room for all of them at once
    // (grown a label at a time they would be moved once their first room is full).
    struct Shown {
        // The place in the full list, kept because skipped entries leave a gap; closing it would
        // shift the drawing away from what pointer hits.
        std::size_t k;
        std::string label;
        std::uint8_t colour, p, facing;
    };
    std::vector<Shown> shown_entries;
    shown_entries.reserve(std::min(list.size(), fit));
    std::size_t glyphs = round.size() + pools.size();
    for (std::size_t k = 0; k < list.size() && k < fit; ++k) {
        const auto [side, i] = list[k];
        if (side == 1) {
            // NPC numbers start at 1, so number i reads record i - 1 and 0 has no record.
            if (i == 0 || i > scene.npcs.size()) continue;
            const ks1::scene::NpcRecord& r = scene.npcs[i - 1u];
            const std::uint8_t bits = r[13] & 3;
            shown_entries.push_back({k, "NPC " + std::to_string(i),
                                     static_cast<std::uint8_t>(bits == 0   ? 12
                                                               : bits == 1 ? 9
                                                                           : 7),
                                     r[8], r[36]});
        } else {
            if (i > 4) continue;
            shown_entries.push_back({k, party_strip::member_name(scene.party, i),
                                     static_cast<std::uint8_t>(i + 1), 2, scene.walkers[i][1]});
        }
        glyphs += shown_entries.back().label.size();
    }
    panels::make_room(canvas.text.drawn, glyphs);
    panels::make_room(canvas.text.shown, glyphs);
    std::ranges::fill(canvas.pixels, 8);
    panels::put_text(assets, canvas, round, 2, 3, 15);
    panels::put_text(assets, canvas, pools, 2, 13, 7);
    for (const auto& [k, label, colour, p, facing] : shown_entries) {
        const std::int32_t x = kFirstX + static_cast<std::int32_t>(k) * w;
        const auto span = static_cast<std::uint32_t>(std::max(w - 1, 0));
        panels::fill_rect(canvas, {x, 0, span, 1}, colour);
        panels::fill_rect(canvas, {x, 23, span, 1}, colour);
        const auto inner = static_cast<std::uint32_t>(std::max(w - 4, 0));
        // Characters take 6 pixels and the sprite layout leaves w - 22 for the label. At width 33
        // that is 11, so "NPC 3" (30 pixels) loses its sprite and splits into "NPC" and " 3"; an
        // odd length puts the extra character on the first line.
        if (6 * std::int64_t(label.size()) > w - 22) {
            const std::size_t half = (label.size() + 1) / 2;
            const std::string_view whole = label;
            panels::put_text_clipped(assets, canvas, whole.substr(0, half), {x + 2, 3, inner, 8},
                                     15);
            panels::put_text_clipped(assets, canvas, whole.substr(half), {x + 2, 13, inner, 8}, 15);
        } else {
            if (const engine::bin::Pic* pic = viewport::npc_sprite(assets, scene, p))
                panels::blit_picture(*pic, canvas, {16 * (facing % 8), 0, 16, 16}, x + 1, 4, true,
                                     1);
            panels::put_text_clipped(
                assets, canvas, label,
                {x + 18, 5, static_cast<std::uint32_t>(std::max(w - 22, 0)), 8}, 15);
        }
        // Side bars close the head entry's box; the right one sits on the last column of the w - 1
        // span, before the one-pixel gap.
        if (k == 0) {
            panels::fill_rect(canvas, {x, 0, 1, 24}, 15);
            panels::fill_rect(canvas, {x + w - 2, 0, 1, 24}, 15);
        }
    }
}

UiCommands pointer(const Scene& scene, const panels::GameView& view,
                   const window::PointerEvent& event, std::int32_t x, std::int32_t y) {
    if (y > 23) return {};
    const std::vector<Entry> list = entries(scene, view);
    const auto w = static_cast<std::int32_t>(entry_width(view.routed_size.first, list.size()));
    // Positions left of the margin must be ruled out before dividing, since division truncates
    // towards zero and x = 20 would hit entry 0. At width 33, x = 100 gives 74 / 33 = 2.
    const std::size_t k = x >= kFirstX ? static_cast<std::size_t>((x - kFirstX) / w) : list.size();
    if (k < list.size()) {
        const auto [s, i] = list[k];
        const panels::ViewTarget unit{1, s, i, 0};
        switch (event.kind) {
            case PointerKind::Move:
                return {ui::Hover{unit}};
            case PointerKind::Key:
                return {ui::Input{engine::input::Key{event.key}}};
            case PointerKind::Up:
                if (event.button != PointerButton::Left) return {};
                if (viewport::party_combat(scene)) {
                    if (s == 1) return {ui::PartyOrder{1, unit}};
                    return {ui::SelectMember{i}};
                }
                {
                    // Outside party combat a click selects the unit and, when its figure has a map
                    // point, moves the anchor there. The point is row first while clamp_point
                    // takes and returns column first, hence the swaps.
                    UiCommands out{ui::SelectUnit{s, i}};
                    if (auto point = panels::figure_point(scene, s == 1, i)) {
                        const auto [col, row] =
                            picture::clamp_point(point->second, point->first, scene);
                        out.push_back(ui::SetAnchor{row, col});
                    }
                    return out;
                }
            default:
                return {};
        }
    }
    // Off the entries, a move clears the hover with an empty target and offers the help text, but
    // not while the strip is hidden.
    if (event.kind == PointerKind::Move && shown(scene, view))
        return {ui::Hover{panels::ViewTarget{}}, ui::Tooltip{std::string(kHelp)}};
    return {};
}

}  // namespace app::initiative
