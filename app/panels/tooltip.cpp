/*
 * Decides whether a tooltip shows, which text it carries and where its box goes, then draws it.
 * hover_text picks one text by a fixed order of preference, lines adds detail texts and wraps
 * them, and placement measures those lines to size the box. draw wraps the same texts again from
 * the canvas width, so its character size and margins must agree with placement's. While the
 * marching order is edited and the party strip has help to give, the box belongs to the party
 * strip; otherwise it belongs to the panel under the pointer.
 */
#include "app/panels/tooltip.h"
#include "app/panels/party_strip.h"

#include <algorithm>

#include "app/panels/combat_log.h"
#include "engine/core/utf8.h"

namespace app::tooltip {

using ks1::scene::Scene;
using panels::GameView;

namespace {

// The party strip's shared marching-order state: its editing flag and its help text.
bool strip_editing(const GameView& view) {
    return view.strip && view.strip->lock()->editing;
}
std::optional<std::string> strip_help(const Scene& scene, const GameView& view) {
    if (!view.strip) return std::nullopt;
    return party_strip::status_text(scene, view);
}

// Empty text counts as blank too, which is what lets placement hide a tooltip with nothing to say.
// The code points are the Unicode white space, so a label of no-break spaces is also blank.
bool blank(std::string_view text) {
    return std::ranges::all_of(engine::utf8::scalars(text), [](char32_t c) {
        return c == ' ' || (c >= 9 && c <= 13) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
               c == 0x205F || c == 0x3000;
    });
}

// The order matches label_place's 0 to 4 and the party bytes 1 to 5.
constexpr std::string_view kPlaceNames[] = {"Front (leader)", "Middle left", "Middle right",
                                            "Rear left", "Rear right"};

// The place of a "Marching order 1".."5" label.
std::optional<std::size_t> label_place(const std::optional<std::string>& label) {
    // "Marching order 3" gives 2; "Marching order 12" fails on its length and gives none.
    constexpr std::string_view kPrefix = "Marching order ";
    if (!label || label->size() != kPrefix.size() + 1 || !label->starts_with(kPrefix))
        return std::nullopt;
    const char digit = label->back();
    if (digit < '1' || digit > '5') return std::nullopt;
    return static_cast<std::size_t>(digit - '1');
}

std::uint8_t party_byte(engine::ByteView party, std::size_t at);

// The label's place name and the member there ("nobody" unless a valid member).
std::optional<std::string> place_text(const Scene& scene, const GameView& view) {
    const auto place = label_place(view.tooltip);
    if (!place) return std::nullopt;
    const std::uint8_t m = party_byte(scene.party, 1 + *place);
    // Member records are 256 bytes long from offset 258, so for member 2 this is 258 + 512 + 37 =
    // 807.
    const std::size_t life = 258 + 256 * std::size_t{m} + 37;
    // The test m <= 4 must come first, since a larger byte could shift past the width of an int. A
    // member whose byte 37 is 0 reads as "nobody" here, while marching_summary still names such a
    // member, as dead.
    const bool valid = m <= 4 && (party_byte(scene.party, 0) & (1u << m)) != 0 &&
                       life < scene.party.size() && scene.party[life] != 0;
    return std::string(kPlaceNames[*place]) + ": " +
           (valid ? party_strip::member_name(scene.party, static_cast<std::uint8_t>(m))
                  : std::string("nobody"));
}

// A read past the end gives 0, so a short or empty party has no member bits set and yields no
// names.
std::uint8_t party_byte(engine::ByteView party, std::size_t at) {
    return at < party.size() ? party[at] : 0;
}

// Each control character becomes one space, so the character count stays the same and a line feed
// cannot split a line that is already measured.
std::string sanitized(std::string_view text) {
    std::u32string chars = engine::utf8::scalars(text);
    for (char32_t& c : chars)
        if (c < 32 || (c >= 127 && c <= 159)) c = ' ';
    return engine::utf8::encode(chars);
}

// Counts characters rather than bytes, because the box grows 6 pixels for each character drawn.
std::size_t char_count(std::string_view text) {
    return engine::utf8::scalars(text).size();
}

}  // namespace

bool formation_editing(const GameView& view) {
    return party_strip::marching_screen(view) || strip_editing(view);
}

bool active(const GameView& view) {
    // 4 is the tag that CloseMenu sets, so an open menu hides the tooltip, even during formation
    // editing.
    if (view.menu_tag != 4) return false;
    if (formation_editing(view)) return true;
    // A target of kind 4 needs a panel label to have something to show.
    if (view.hover.kind == 4 && !view.tooltip) return false;
    static constexpr std::string_view kOwners[] = {"Picture", "Minimap", "Viewport", "Party strip",
                                                   "Initiative order"};
    return view.pointer_panel &&
           std::ranges::find(kOwners, *view.pointer_panel) != std::end(kOwners) &&
           view.pointer_x >= 0 && view.pointer_y >= 0;
}

// The first source that applies wins: a member's name on the party strip in a fight, the strip's
// help, the fight's hover text, a marching place, the formation summary, the plain label. Without
// a source the result is empty and placement shows no box.
std::string hover_text(const Scene& scene, const GameView& view) {
    const bool ground = scene.kind == ks1::scene::ScreenKind::Ground;
    if (ground && scene.combat.present && view.pointer_panel == "Party strip" &&
        view.hover.kind == 3 && view.hover.sub <= 7)
        return party_strip::member_name(scene.party, static_cast<std::uint8_t>(view.hover.sub)) +
               " / Right-click: record";
    if (ground)
        if (const auto help = strip_help(scene, view)) {
            if (const auto place = place_text(scene, view)) return *place + ". " + *help;
            return *help;
        }
    if (!blank(scene.combat.hover_text)) {
        std::string text = scene.combat.hover_text;
        // An unset flag adds nothing; sight is mentioned only when the scene states it.
        if (scene.combat.hover_in_view)
            text += *scene.combat.hover_in_view ? " / in view" : " / out of sight";
        return text;
    }
    if (const auto place = place_text(scene, view)) return *place;
    if (view.tooltip == "Party formation") return marching_summary(scene.party);
    return view.tooltip.value_or("");
}

std::string marching_summary(engine::ByteView party) {
    std::vector<std::string> names;
    for (std::size_t place = 0; place < 5; ++place) {
        const std::uint8_t m = party_byte(party, 1 + place);
        // Places with a member number above 4 or an unset member bit are skipped, so names can
        // hold fewer than five entries.
        if (m > 4 || (party_byte(party, 0) & (1u << m)) == 0) continue;
        std::string name = party_strip::member_name(party, static_cast<std::uint8_t>(m));
        const std::size_t record = 258 + 256 * std::size_t{m};
        const std::uint8_t now = party_byte(party, record + 37);
        // With byte 36 at 3, a byte 37 of 0 reads dead, 1 to 3 reads down and 4 adds nothing.
        if (now == 0)
            name += " (dead)";
        else if (now <= party_byte(party, record + 36))
            name += " (down)";
        names.push_back(std::move(name));
    }
    std::string out = "Marching order: ";
    if (names.empty()) return out + "nobody";
    out += names[0] + " leads";
    // The rest go in pairs: four names give "A leads; B, C; D". As skipped places leave no gap,
    // the pairs follow the names that remain and not the fixed places.
    for (std::size_t i = 1; i < names.size(); i += 2) {
        out += "; " + names[i];
        if (i + 1 < names.size()) out += ", " + names[i + 1];
    }
    return out;
}

std::vector<std::string> lines(const Scene& scene, const GameView& view, std::size_t n) {
    n = std::max<std::size_t>(n, 1);
    std::size_t k = 0;
    const auto& ext = view.tooltip_extension;
    // The count includes the hover text itself, so 3 asks for two details, and 0 is taken as 1. An
    // extension made for another target than the one under the pointer adds nothing.
    if (ext.target.kind != 4 && ext.target == view.hover)
        k = std::max<std::size_t>(ext.count, 1) - 1;
    std::vector<std::string> texts{hover_text(scene, view)};
    for (std::size_t i = 0; i < k && i < scene.combat.details.size(); ++i)
        texts.push_back(scene.combat.details[i]);
    std::vector<std::string> out;
    for (const std::string& text : texts)
        for (std::string& line : side_panel::wrap_words(sanitized(text), n))
            out.push_back(std::move(line));
    return out;
}

std::pair<std::int64_t, std::int64_t> near_pointer(std::int64_t px, std::int64_t py, std::int64_t w,
                                                   std::int64_t h, std::int64_t ow,
                                                   std::int64_t oh) {
    // Prefers 8 right of and 14 below the pointer. For pointer (100, 50), a 60 x 22 box and a 150
    // x 80 owner, x is cut from 108 to 90; 50 + 22 + 14 passes 80, so the box goes above, at 50 -
    // 22 - 4 = 24.
    const std::int64_t x =
        std::max<std::int64_t>(std::min(px + 8, std::max<std::int64_t>(ow - w, 0)), 0);
    std::int64_t y = py + 14;
    if (py + h + 14 > oh) y = std::max<std::int64_t>(py - h - 4, 0);
    y = std::min(y, std::max<std::int64_t>(oh - h, 0));
    return {x, y};
}

std::optional<Placement> placement(const panels::PanelRegistry& registry, const Scene& scene,
                                   const GameView& view) {
    if (!active(view) || blank(hover_text(scene, view))) return std::nullopt;
    const bool formation = formation_editing(view) && strip_help(scene, view).has_value();
    std::string owner_name;
    std::int64_t px = 0, py = 0;
    // The pointer stays at (0, 0) in this case, which passes the bounds test below unless the
    // owner has no area.
    if (formation) {
        owner_name = "Party strip";
    } else {
        if (!view.pointer_panel) return std::nullopt;
        owner_name = *view.pointer_panel;
        px = view.pointer_x;
        py = view.pointer_y;
    }
    const auto override_it = std::ranges::find(view.host_overrides, owner_name,
                                               &std::pair<std::string, PanelHost>::first);
    if (override_it != view.host_overrides.end() && override_it->second == PanelHost::Hidden)
        return std::nullopt;
    const auto entry = std::ranges::find(registry.entries, owner_name, &panels::PanelEntry::name);
    if (entry == registry.entries.end() || entry->hidden) return std::nullopt;
    // A docked owner's corner is added to the result at the end; an owner in its own window keeps
    // offset 0 and names that window instead.
    std::int64_t ow = 0, oh = 0, ox = 0, oy = 0;
    std::optional<std::uint64_t> host;
    if (const auto* d = std::get_if<panels::Docked>(&entry->placement)) {
        ow = d->rect.width;
        oh = d->rect.height;
        ox = d->rect.x;
        oy = d->rect.y;
    } else if (const auto* w = std::get_if<panels::InWindow>(&entry->placement)) {
        ow = w->width;
        oh = w->height;
        host = w->window;
    } else {
        return std::nullopt;
    }
    if (px < 0 || py < 0 || px >= ow || py >= oh) return std::nullopt;

    std::int64_t m = ow;
    std::optional<std::int64_t> anchor;
    const bool strip_label =
        view.tooltip == "Party formation" || label_place(view.tooltip).has_value();
    if (formation) {
        m = std::min<std::int64_t>(ow, 208);
        // The anchor is the right edge the box is set against, so the text beside it stays
        // uncovered from there on.
        anchor = 208;
    } else if (!blank(scene.combat.hover_text)) {
        m = ow;
    } else if (strip_label && owner_name == "Party strip") {
        m = std::min<std::int64_t>(ow, 257);
        anchor = 257;
    }
    // The wider margin makes the formation text fit its anchor: (208 - 6) / 6 = 33 characters, at
    // most 202 pixels wide, which leaves x at 208 - 202 - 2 = 4 or more.
    const std::int64_t t = formation ? 6 : 4;
    const std::vector<std::string> text =
        lines(scene, view, m < t ? 0 : static_cast<std::size_t>((m - t) / 6));
    std::size_t c = 0;
    for (const std::string& line : text) c = std::max(c, char_count(line));
    const std::int64_t wide = std::max<std::int64_t>(ow, 1);
    const std::int64_t w = text.empty()
                               ? std::min<std::int64_t>(wide, 4)
                               : std::min<std::int64_t>(6 * static_cast<std::int64_t>(c) + 4, wide);
    const std::int64_t h =
        std::min<std::int64_t>(oh, 10 * static_cast<std::int64_t>(text.size()) + 2);
    std::int64_t x = 0, y = 0;
    // A box too wide for its anchor falls back to the place beside the pointer.
    if (anchor && *anchor >= w + 2) {
        x = *anchor - w - 2;
        y = std::min<std::int64_t>(std::max<std::int64_t>(oh - h, 0), 1);
    } else {
        std::tie(x, y) = near_pointer(px, py, w, h, ow, oh);
    }
    return Placement{{static_cast<std::int32_t>(x + ox), static_cast<std::int32_t>(y + oy),
                      static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)},
                     host};
}

void draw(const Scene& scene, const GameView& view, panels::PanelCanvas& canvas,
          const assets::PanelAssets& assets) {
    std::ranges::fill(canvas.pixels, std::uint8_t{1});
    // Undoes placement's width of 6 pixels a character plus 4: 20 characters make 124 pixels, and
    // 124 gives 20 again.
    const std::size_t n = canvas.width < 4 ? 0 : (canvas.width - 4) / 6;
    const std::vector<std::string> text = lines(scene, view, n);
    for (std::size_t i = 0; i < text.size(); ++i)
        panels::put_text(assets, canvas, text[i], 2, static_cast<std::int32_t>(2 + 10 * i), 15);
}

}  // namespace app::tooltip
