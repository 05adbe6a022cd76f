/*
 * Draws the party strip, with its names, fight badges and marching-order controls, and turns
 * pointer events on it into commands. While the marching-order screen is up, pointer() records the
 * clicked places. marching_order_click, run first by both draw and status_text, follows that
 * screen opening and closing and turns the clicks into a notice and, if the scene does not show
 * the swap yet, a preview that draw uses in place of the real order. Clicks, notice and preview
 * sit in view.strip behind a lock; marching_order_click and previewed_scene take it themselves, so
 * their callers do not hold it when calling them.
 */
#include "app/panels/party_strip.h"

#include <algorithm>
#include <exception>

#include "app/panels/picture.h"
#include "app/panels/render.h"
#include "app/panels/textbox.h"
#include "engine/core/panic.h"
#include "engine/core/utf8.h"

namespace app::party_strip {

// The count of exceptions in flight is stored so the destructor can tell an exception raised
// during this hold from one that was already unwinding.
PartyStripShared::Guard::Guard(PartyStripShared& shared)
    : shared_(shared), exceptions_(std::uncaught_exceptions()) {
    shared_.mutex_.lock();
    if (shared_.failed_) {
        // A destructor does not run for an object whose constructor was left by an exception, so
        // the mutex is released by hand before the panic.
        shared_.mutex_.unlock();
        engine::panic("party strip: the marching-order state was left by a failed holder");
    }
}

PartyStripShared::Guard::~Guard() {
    // A higher count than at the start means the holder is being unwound, perhaps with its changes
    // half made. The flag is set before the unlock, so the next Guard sees it and panics instead
    // of using that state.
    if (std::uncaught_exceptions() > exceptions_) shared_.failed_ = true;
    shared_.mutex_.unlock();
}

std::shared_ptr<PartyStripShared> new_shared() {
    return std::make_shared<PartyStripShared>();
}

namespace {

using ks1::scene::Scene;
using ks1::scene::ScreenKind;
using panels::PanelCanvas;
using panels::PanelRect;
using window::PointerButton;
using window::PointerKind;
using window::UiCommands;
namespace ui = window::ui;

constexpr PanelRect kBand{0, 0, 320, 54};
// status_text hides a notice at exactly this age and expire_notice drops it at the same moment, as
// both compare with "less than".
constexpr auto kNoticeLife = std::chrono::seconds(5);

// Bounds are inclusive: 208 to 252 and 2 to 23 make the same 45 x 22 rectangle that draw fills for
// END TURN and Change order. Move the two together.
bool in_orders_area(std::int32_t x, std::int32_t y) {
    return x >= 208 && x <= 252 && y >= 2 && y <= 23;
}

// Bit m of the block's first byte tells whether member m is there. Numbers above 4 and an empty
// block give false, so order bytes can be passed in unchecked.
bool present_bit(engine::ByteView party, std::uint8_t m) {
    return m <= 4 && !party.empty() && (party[0] >> m & 1) != 0;
}

// The range test has to come first, because member_name wraps larger numbers round to a record
// instead of refusing them.
std::string name_or_nobody(engine::ByteView party, std::uint8_t m) {
    return m > 4 ? std::string("nobody") : member_name(party, m);
}

// p and q are places, not members: the order given turns them into member numbers. Callers pass
// the order from before the swap.
std::string swapped(engine::ByteView party, const Order& order, std::uint8_t p, std::uint8_t q) {
    return name_or_nobody(party, order[p]) + " and " + name_or_nobody(party, order[q]) +
           " swapped places.";
}

// The fight's overlays and portrait commands: while a fight runs on the ground. The party-combat
// layer alone is there outside fights too, where the band stays as the game draws it (the
// formation box with the marching-order menu's outline).
bool party_combat(const Scene& scene) {
    return scene.kind == ScreenKind::Ground && scene.fight;
}

void put_pixel(PanelCanvas& c, std::int64_t x, std::int64_t y, std::uint8_t colour) {
    if (c.contains(x, y)) c.pixels[static_cast<std::size_t>(y * c.width + x)] = colour;
}

// Both ends are included, so 6 to 39 is 34 pixels wide. The width is worked out in 64 bits so that
// far-apart ends cannot overflow.
void hline(PanelCanvas& c, std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint8_t colour) {
    if (x1 >= x0)
        panels::fill_rect(c, {x0, y, static_cast<std::uint32_t>(std::int64_t{x1} - x0 + 1), 1},
                          colour);
}

// The column's pixels from row y0 to y1 that lie on the canvas, clipped once.
void vline(PanelCanvas& c, std::int32_t x, std::int32_t y0, std::int32_t y1, std::uint8_t colour) {
    if (x < 0 || x >= std::int64_t{c.width}) return;
    const std::int64_t first = std::max<std::int64_t>(y0, 0);
    // The height is widened to a signed type before the subtraction: a canvas of height 0 gives -1
    // and the loop does not run, where unsigned arithmetic would wrap.
    const std::int64_t last = std::min<std::int64_t>(y1, std::int64_t{c.height} - 1);
    for (std::int64_t y = first; y <= last; ++y)
        c.pixels[static_cast<std::size_t>(y) * c.width + static_cast<std::size_t>(x)] = colour;
}

// The frame of member slot s on rows 1 and 48 and its two outer columns (one pixel thick).
void slot_frame(PanelCanvas& c, std::int32_t left, std::int32_t right, std::int32_t top,
                std::int32_t bottom, std::uint8_t colour) {
    hline(c, top, left, right, colour);
    hline(c, bottom, left, right, colour);
    vline(c, left, 1, 48, colour);
    vline(c, right, 1, 48, colour);
}

// A 3 x 5 letter, rows top to bottom, bits from the left.
void letter(PanelCanvas& c, const std::array<std::uint8_t, 5>& rows, std::int32_t x, std::int32_t y,
            std::uint8_t colour) {
    for (std::int32_t r = 0; r < 5; ++r)
        for (std::int32_t b = 0; b < 3; ++b)
            if (rows[r] >> (2 - b) & 1) put_pixel(c, x + b, y + r, colour);
}

void centred_label(const assets::PanelAssets& assets, PanelCanvas& c, std::string_view text,
                   std::int32_t area_x, std::int32_t area_w, std::uint8_t colour) {
    // Six pixels a character, capped at the area: "Orders" takes 36 of 45 pixels and starts at 208
    // + 4 = 212, while "Marching order" would need 84, so it is cut to 62 and starts at 257.
    const std::int32_t d =
        std::min<std::int32_t>(area_w, 6 * static_cast<std::int32_t>(text.size()));
    panels::put_text_clipped(
        assets, c, text,
        PanelRect{area_x + (area_w - d) / 2, 55, static_cast<std::uint32_t>(std::max(d, 0)), 8},
        colour);
}

// The scene drawn: with a predicted order while the preview holds; the preview ends for good
// once the scene's order or stamp differs from the stored one.
// The scene with the previewed marching order in its party block; none while no preview
// holds, when the scene itself is shown.
std::optional<Scene> previewed_scene(const Scene& scene, const panels::GameView& view) {
    auto state = view.strip->lock();
    if (!state->preview) return std::nullopt;
    if (marching_order(scene.party) != state->old_order || *state->preview != scene.ticks) {
        state->preview.reset();
        return std::nullopt;
    }
    Scene shown = scene;
    // The order fills bytes 1 to 5, so a block of fewer than six bytes is left as it is. Byte 0,
    // the presence bits, is not touched.
    if (shown.party.size() >= 6)
        std::copy(state->new_order.begin(), state->new_order.end(), shown.party.begin() + 1);
    return shown;
}

ui::Hover hover_none() {
    return ui::Hover{panels::ViewTarget{}};
}

// highlighted_member answers a target of kind 3 with the member it carries, which is how a hover
// sent from here comes back as a frame in draw.
ui::Hover hover_member(std::uint8_t e) {
    return ui::Hover{panels::ViewTarget{3, e, 0, 0}};
}

}  // namespace

window::UiCommand key_press(std::uint16_t word) {
    return ui::Input{engine::input::Key{word}};
}

// A click has no key going up later, so the release is sent right behind the press.
UiCommands key_with_release(std::uint16_t word) {
    return {ui::Input{engine::input::Key{word}}, ui::Input{engine::input::KeyUp{word}}};
}

std::optional<std::uint8_t> place_at(std::int32_t x, std::int32_t y) {
    for (std::uint8_t k = 0; k < kPlaces.size(); ++k) {
        const PanelRect& r = kPlaces[k].rect;
        // Right and bottom edges are outside the rectangle. The sizes are cast to signed because a
        // mixed comparison would turn a negative x or y into a huge unsigned number.
        if (x >= r.x && y >= r.y && x < r.x + std::int32_t(r.width) &&
            y < r.y + std::int32_t(r.height))
            return k;
    }
    return std::nullopt;
}

// Place k is byte k + 1 of the block and holds a member number. Places beyond the end of a short
// block stay 0, which is also the number of a member, so check with valid_member before relying on
// one.
Order marching_order(engine::ByteView party) {
    Order order{};
    for (std::size_t k = 0; k < order.size(); ++k)
        if (k + 1 < party.size()) order[k] = party[k + 1];
    return order;
}

std::string member_name(engine::ByteView party, std::uint8_t m) {
    // Member records are 256 bytes each from offset 258, so member 2 starts at 770. The name is at
    // most 32 bytes and ends early at a zero byte or at the end of the block.
    const std::size_t start = 258 + 256 * std::size_t{static_cast<std::uint8_t>(m % 8)};
    std::u32string name;
    for (std::size_t i = start; i < start + 32 && i < party.size() && party[i] != 0; ++i)
        name.push_back(party[i]);
    return engine::utf8::encode(name);
}

// A member counts when the presence bit is set and byte 37 of the record is not zero; for member 1
// that is offset 258 + 256 + 37 = 551. A block too short to hold the byte gives false.
bool valid_member(engine::ByteView party, std::uint8_t w) {
    if (!present_bit(party, w)) return false;
    const std::size_t at = 258 + 256 * std::size_t{w} + 37;
    return at < party.size() && party[at] != 0;
}

// Places come out in rising order, and one swap of two different members yields exactly two of
// them.
std::vector<std::uint8_t> changed_places(const Order& a, const Order& b) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t k = 0; k < 5; ++k)
        if (a[k] != b[k]) out.push_back(k);
    return out;
}

// The routine name alone is not enough: the first row box must also have this exact position and
// size. If that box changes, clicks are no longer recorded and an edit under way is taken as
// ended.
bool marching_screen(const panels::GameView& view) {
    if (!view.pending || view.pending->context.routine != "DE5E") return false;
    const auto& boxes = view.pending->row_boxes;
    if (boxes.empty()) return false;
    const auto& b = boxes.front();
    return b.index == 0 && b.x == 270 && b.y == 4 && b.width == 27 && b.height == 15;
}

// Called on each draw and status request, so it must bear repetition. The first call with the
// screen up starts an edit, later ones leave the clicks alone, and the first call after the screen
// has gone settles the edit once, unless it is still waiting for an answer.
void marching_order_click(const Scene& scene, const panels::GameView& view) {
    const engine::ByteView party = scene.party;
    const Order cur = marching_order(party);
    auto s = view.strip->lock();
    if (marching_screen(view)) {
        if (!s->editing) {
            s->clicks.clear();
            s->notice.reset();
            s->preview.reset();
            s->editing = true;
            // The order at the start is the baseline that the closing step compares with to see
            // whether a swap has reached the scene.
            s->snapshot = cur;
            s->not_a_place = s->done = false;
        }
        return;
    }
    if (!s->editing) return;
    // The game has not answered the single click yet.
    const bool decision_ok = !view.pending || view.pending->context.routine == "DE5E";
    // One click on a valid member with the order unchanged may still be answered, so the edit
    // stays open and a later call decides. Pressing Done sets the flag that ends this wait.
    if (cur == s->snapshot && !s->done && s->clicks.size() == 1 &&
        valid_member(party, cur[s->clicks[0]]) && decision_ok)
        return;
    std::string message;
    const std::vector<std::uint8_t> changed = changed_places(s->snapshot, cur);
    s->preview.reset();
    // The scene already holds the swap, so it is reported from the snapshot and needs no preview.
    if (changed.size() == 2) {
        message = swapped(party, s->snapshot, changed[0], changed[1]);
    } else if (changed.empty() && s->clicks.size() >= 2 && s->clicks[0] != s->clicks[1] &&
               valid_member(party, cur[s->clicks[0]]) && valid_member(party, cur[s->clicks[1]])) {
        const std::uint8_t p = s->clicks[0], q = s->clicks[1];
        s->old_order = s->snapshot;
        s->new_order = s->snapshot;
        std::swap(s->new_order[p], s->new_order[q]);
        // The scene's stamp ties the preview to this moment: previewed_scene drops it as soon as a
        // scene with other ticks arrives.
        s->preview = scene.ticks;
        message = swapped(party, s->snapshot, p, q);
    } else if (!s->clicks.empty() && !valid_member(party, cur[s->clicks[0]])) {
        message = "Nobody is at " + std::string(kPlaces[s->clicks[0]].name) + ": nothing changed.";
    } else if (s->clicks.size() >= 2 && s->clicks[0] == s->clicks[1]) {
        message = "The same place was clicked twice: nothing changed.";
    } else {
        message = "Marching order unchanged.";
    }
    s->clicks.clear();
    s->notice = std::move(message);
    s->notice_time = view.strip->now();
    s->editing = false;
    s->not_a_place = s->done = false;
}

std::optional<std::string> status_text(const Scene& scene, const panels::GameView& view) {
    if (scene.kind != ScreenKind::Ground) return std::nullopt;
    // Run before the lock below is taken, as it locks for itself, and before the notice is read,
    // so an edit that has just ended is reported in this same call.
    marching_order_click(scene, view);
    auto s = view.strip->lock();
    if (marching_screen(view)) {
        const std::string prefix = s->not_a_place ? "Not one of the five places. " : "";
        if (s->clicks.empty())
            return prefix + "Marching order: click the Skyfarer to move. Done = stop.";
        const std::uint8_t m = marching_order(scene.party)[s->clicks[0]];
        const std::string n = valid_member(scene.party, m) ? member_name(scene.party, m)
                                                           : std::string("this Skyfarer");
        return prefix + n + " picked (framed). Now click the place to put " + n +
               ": the two swap. Done = stop.";
    }
    if (s->notice && view.strip->now() - s->notice_time < kNoticeLife) return s->notice;
    return std::nullopt;
}

// Looks a place up by its fixed tooltip text, the text pointer() sends in a fight, and answers
// with the place's name and who stands there now. Other texts give nothing.
std::optional<std::string> place_tooltip(const Scene& scene, std::string_view text) {
    for (std::size_t k = 0; k < kPlaces.size(); ++k) {
        if (kPlaces[k].tooltip != text) continue;
        const std::uint8_t m = marching_order(scene.party)[k];
        return std::string(kPlaces[k].name) + ": " +
               (valid_member(scene.party, m) ? member_name(scene.party, m) : "nobody");
    }
    return std::nullopt;
}

// True just for the call that removes the notice; with no notice, or one still young enough,
// nothing changes.
bool expire_notice(const panels::GameView& view) {
    auto s = view.strip->lock();
    if (!s->notice || view.strip->now() - s->notice_time < kNoticeLife) return false;
    s->notice.reset();
    return true;
}

// A hover target wins over the pointer's position. Only without a fitting target is the place
// under the pointer looked up, and a place holding a number above 4 highlights nobody.
std::optional<std::uint8_t> highlighted_member(const Scene& scene, const panels::GameView& view) {
    if (view.hover.kind == 1 && view.hover.sub == 0)
        return static_cast<std::uint8_t>(view.hover.a & 0xFF);
    if (view.hover.kind == 3) return view.hover.sub;
    if (view.pointer_panel == "Party strip")
        if (auto k = place_at(view.pointer_x, view.pointer_y)) {
            const std::uint8_t m = marching_order(scene.party)[*k];
            if (m <= 4) return m;
        }
    return std::nullopt;
}

void draw(const assets::PanelAssets& assets, const Scene& scene, const panels::GameView& view,
          PanelCanvas& canvas) {
    // Gets the real scene, not the previewed one: it compares the true order with the snapshot,
    // and a preview it starts is picked up by the next line.
    marching_order_click(scene, view);
    const std::optional<Scene> preview = previewed_scene(scene, view);
    const Scene& s = preview ? *preview : scene;
    const engine::ByteView party = s.party;
    const Order order = marching_order(party);
    picture::draw(kBand, s, view, canvas);
    const bool ground = s.kind == ScreenKind::Ground;
    const bool modern = view.layout_preset == 0 && ground;
    const std::optional<std::uint8_t> h = highlighted_member(s, view);
    if (modern) {
        // The height is unsigned in the rectangle, so the subtraction is made only when there are
        // rows below the band.
        if (canvas.height > 54)
            panels::fill_rect(canvas, {0, 54, canvas.width, canvas.height - 54}, 0);
        for (std::uint8_t m = 0; m < 5; ++m) {
            if (!present_bit(party, m)) continue;
            const std::uint8_t colour = !valid_member(party, m) ? 8 : h == m ? 11 : 15;
            const std::string name = member_name(party, m);
            // Names are centred in a 38-pixel column at six pixels a character. Five letters for
            // member 2 take 30 pixels and start at 4 + 80 + 4 = 88.
            const std::int32_t d = std::min<std::int32_t>(6 * std::int32_t(name.size()), 38);
            panels::put_text_clipped(assets, canvas, name,
                                     PanelRect{4 + 40 * m + (38 - d) / 2, 55,
                                               static_cast<std::uint32_t>(std::max(d, 1)), 8},
                                     colour);
        }
        centred_label(assets, canvas, "Orders", 208, 45, 7);
        centred_label(assets, canvas, "Marching order", 257, 62, 7);
    }
    const bool fight = party_combat(s);
    const auto& c = s.combat;
    if (fight) {
        panels::blit_canvas(canvas, panels::formation_picture(assets, party), 256, 0);
        static constexpr std::array<std::uint8_t, 5> kM{5, 7, 7, 5, 5}, kA{2, 5, 7, 5, 5};
        for (std::uint8_t v = 0; v < 5; ++v) {
            // Besides skipping empty slots, this proves that the record reaches byte 37, which the
            // DOWN test below reads without a bounds check.
            if (!valid_member(party, v)) continue;
            const std::int32_t l = 40 * v;
            const auto& turn = c.turns[v];
            if (c.squad_turn) {
                const auto badge = [&](std::int32_t x, bool on, std::uint8_t colour,
                                       const std::array<std::uint8_t, 5>& rows) {
                    panels::fill_rect(canvas, {x, 49, 10, 5}, on ? colour : 8);
                    letter(canvas, rows, x + 3, 49, on ? 0 : 7);
                };
                badge(l + 8, turn.may_move, 10, kM);
                badge(l + 20, turn.may_attack, 14, kA);
            }
            if (turn.evade) panels::put_text(assets, canvas, "E", l + 28, 43, 11);
            if (turn.hold) panels::put_text(assets, canvas, "H", l + 34, 43, 11);
            if (c.order_icons[v] == "boot") panels::put_text(assets, canvas, "R", l + 40, 43, 14);
            if (c.order_icons[v] == "crosshair")
                panels::put_text(assets, canvas, "T", l + 40, 43, 14);
            const std::size_t rec = 258 + 256 * std::size_t{v};
            // Byte 36 has reached byte 37. As valid_member requires byte 37 to be nonzero, a
            // record with both at zero never gets here.
            if (party[rec + 36] >= party[rec + 37]) {
                panels::fill_rect(canvas, {l + 8, 20, 28, 9}, 8);
                panels::put_text(assets, canvas, "DOWN", l + 10, 21, 0);
            }
            // The flash lasts for the first 80 percent of the effect, and the sequence must match
            // so that hits from this scene are not shown for another effect.
            const bool flashing = view.effect_playing && view.effect_progress < 0.8f &&
                                  view.effect_sequence == c.fx.seq;
            const bool hit = std::ranges::any_of(c.fx.hits, [v](const ks1::round::Hit& x) {
                return x.unit.kind == ks1::round::Unit::Kind::Skyfarer && x.unit.index == v;
            });
            if (flashing && hit) {
                slot_frame(canvas, l + 6, l + 39, 1, 48, 12);
                hline(canvas, 2, l + 6, l + 39, 12);
                hline(canvas, 47, l + 6, l + 39, 12);
                vline(canvas, l + 7, 1, 48, 12);
                vline(canvas, l + 38, 1, 48, 12);
            }
        }
    }
    // The orders area: END TURN in the open squad turn, else the modern labels.
    if (fight && c.squad_turn && c.turn_open) {
        panels::fill_rect(canvas, {208, 2, 45, 22}, 1);
        panels::put_text(assets, canvas, "END", 221, 5, 15);
        panels::put_text(assets, canvas, "TURN", 218, 14, 15);
    } else if (modern) {
        panels::fill_rect(canvas, {208, 2, 45, 22}, 0);
        const bool done = marching_screen(view);
        const std::uint8_t colour = done ? 14 : (s.broken || c.squad_turn) ? 8 : 15;
        panels::put_text_clipped(assets, canvas, done ? "Done" : "Change", {210, 4, 41, 8}, colour);
        panels::put_text_clipped(assets, canvas, done ? "(Esc)" : "order", {210, 14, 41, 8},
                                 colour);
    }
    // Other layouts and screens end here, so the place digits and the click and hover frames below
    // belong to the modern layout.
    if (!modern) return;
    panels::fill_rect(canvas, {210, 28, 42, 21}, 0);
    panels::put_text_clipped(assets, canvas, "March", {211, 29, 34, 8}, 15);
    panels::put_text_clipped(assets, canvas, "order", {211, 39, 34, 8}, 15);
    panels::put_text(assets, canvas, ">", 246, 34, 15);
    for (std::uint8_t k = 0; k < 5; ++k) {
        if (!present_bit(party, order[k])) continue;
        const PanelRect& r = kPlaces[k].rect;
        const std::string digit(1, static_cast<char>('1' + k));
        // The first place has its digit outside, ten pixels to the left; the others have theirs
        // inside, on a cleared patch.
        if (k == 0) {
            panels::put_text(assets, canvas, digit, r.x - 10, r.y + 4, 15);
        } else {
            panels::fill_rect(canvas, {r.x + 1, r.y + 1, 7, 9}, 0);
            panels::put_text(assets, canvas, digit, r.x + 2, r.y + 2, 15);
        }
    }
    if (marching_screen(view)) {
        std::optional<std::uint8_t> first;
        {
            // The lock is held just long enough to copy the first click, not while drawing.
            auto st = view.strip->lock();
            if (!st->clicks.empty()) first = st->clicks[0];
        }
        if (first) {
            const PanelRect& r = kPlaces[*first].rect;
            panels::frame_rect(canvas, r, 15);
            panels::frame_rect(canvas, {r.x + 1, r.y + 1, r.width - 2, r.height - 2}, 15);
        }
    }
    if (h) {
        const std::int32_t l = 40 * *h;
        // Drawn last so the hover colour lies over the frames already there. The member's place is
        // framed too, if the order names that member.
        slot_frame(canvas, l + 6, l + 39, 1, 48, 11);
        const auto at = std::ranges::find(order, *h);
        if (at != order.end())
            panels::frame_rect(canvas, kPlaces[static_cast<std::size_t>(at - order.begin())].rect,
                               11);
    }
}

UiCommands pointer(const Scene& scene, const panels::GameView& view,
                   const window::PointerEvent& event, std::int32_t x, std::int32_t y) {
    const window::PointerEvent& e = event;
    const bool primary_up = e.kind == PointerKind::Up && e.button == PointerButton::Left;
    if (marching_screen(view)) {
        if (in_orders_area(x, y) && !scene.combat.squad_turn) {
            if (e.kind == PointerKind::Move) return {hover_none(), ui::Tooltip{}};
            if (!primary_up) return {};
            // Set before the key goes out, so that when the screen closes marching_order_click
            // does not wait for an answer to a single click.
            view.strip->lock()->done = true;
            return key_with_release(0x101);
        }
        // Only noted here: the event carries on below and still yields its usual commands.
        if (primary_up) {
            auto s = view.strip->lock();
            if (auto k = place_at(x, y)) {
                s->clicks.push_back(*k);
                s->not_a_place = false;
            } else {
                s->not_a_place = true;
            }
        }
    }
    const bool fight = party_combat(scene);
    const engine::ByteView party = scene.party;
    const bool in_slots = x >= 6 && x <= 205;
    // Five slots of 40 pixels: x 6 to 45 is slot 0, 46 is slot 1 and 205 is slot 4. Outside them
    // slot is 0 as well, so it means nothing unless in_slots holds.
    const std::uint8_t slot = in_slots ? static_cast<std::uint8_t>((x - 6) / 40) : 0;
    const auto to_picture = [&] { return picture::pointer(kBand, scene, view, e, x, y); };
    if (y < 54) {
        // Outside a fight the picture's own pointer handling answers for the whole band.
        if (!fight) return to_picture();
        const bool present = in_slots && y < 50 && present_bit(party, slot);
        switch (e.kind) {
            case PointerKind::Move: {
                if (present) return {hover_member(slot)};
                if (auto k = place_at(x, y))
                    return {hover_none(), ui::Tooltip{std::string(kPlaces[*k].tooltip)}};
                if (x >= 257 && x <= 318 && y >= 1 && y <= 50)
                    return {hover_none(), ui::Tooltip{std::string("Party formation")}};
                return {hover_none()};
            }
            case PointerKind::Up:
                if (e.button == PointerButton::Right)
                    return present ? key_with_release(static_cast<std::uint16_t>(0x13B + slot))
                                   : to_picture();
                if (e.button == PointerButton::Middle) return {};
                if (in_orders_area(x, y) && scene.combat.squad_turn) return {ui::EndTurn{}};
                if (present) return {ui::SelectMember{slot}};
                return to_picture();
            case PointerKind::DoubleClick:
                if (e.button == PointerButton::Left && present) return {ui::CameraTarget{0, slot}};
                return {};
            case PointerKind::Key:
                return {key_press(e.key)};
            default:
                return {};
        }
    }
    // Below the band, on the row of names, the columns are the same as above. A right click works
    // with or without a fight, but a left click selects only during one.
    const bool present = in_slots && present_bit(party, slot);
    if (e.kind == PointerKind::Move) return {present ? hover_member(slot) : hover_none()};
    if (e.kind != PointerKind::Up || !present) return {};
    if (e.button == PointerButton::Right)
        return key_with_release(static_cast<std::uint16_t>(0x13B + slot));
    if (e.button == PointerButton::Left && fight) return {ui::SelectMember{slot}};
    return {};
}

}  // namespace app::party_strip
