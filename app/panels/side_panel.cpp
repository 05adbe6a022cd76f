/*
 * Paints the right-hand panel and, during ground combat, lays boxes of text over it. The draw
 * function always paints the picture first, then chooses between the equipment card and the status
 * boxes by scene.broken. Each box is built on a canvas of its own and goes in through place_box,
 * so a box placed later covers an earlier one. Member and item data come from the raw party bytes
 * at fixed offsets, with zero standing in for a byte past their end. Pointer events go on to the
 * picture, except right button presses, releases and double clicks.
 */
#include "app/panels/side_panel.h"
#include "app/panels/party_strip.h"

#include <algorithm>
#include <array>

#include "app/ovrel/journal.h"
#include "app/panels/combat_log.h"
#include "app/panels/picture.h"
#include "app/panels/render.h"
#include "ks1/ground/combat/weapons.h"

namespace app::side_panel {

using ks1::scene::Scene;
using panels::PanelCanvas;

std::optional<std::string> ds_table_string(engine::ByteView image, std::size_t table,
                                           std::size_t i) {
    constexpr std::size_t kMaxText = 64;
    const std::size_t at = table + 4 * i;
    // The order keeps the unsigned arithmetic from wrapping: table is checked before it is
    // subtracted, and i is bounded before at is relied on. The last test asks for four whole
    // bytes: with 100 bytes, table 90 and i 2, at is 98 and the entry is refused.
    if (table > image.size() || i > (image.size() - table) / 4 || image.size() - at < 4)
        return std::nullopt;
    const auto word = [&](std::size_t k) {
        return static_cast<std::uint16_t>(image[k] | (image[k + 1] << 8));
    };
    if (word(at + 2) != kGroundSegment) return std::nullopt;
    const std::size_t offset = word(at);
    if (offset >= image.size()) return std::nullopt;
    // The count is cut to what the image still holds, since a subspan past the end is undefined.
    // Text with no NUL within 64 bytes is cut there, not refused.
    const auto rest = image.subspan(offset, std::min(kMaxText, image.size() - offset));
    const auto end = std::ranges::find(rest, std::uint8_t{0});
    const std::string text(rest.begin(), end);
    // place_lines writes to the first character of the result, so an empty text must never be
    // returned.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= 32 && c <= 126; }))
        return std::nullopt;
    return text;
}

namespace {

// The first world index of each star system; the last entry ends the table.
constexpr std::array<std::size_t, 9> kFirstWorld = {0, 4, 7, 13, 16, 18, 21, 24, 28};

std::uint8_t party_byte(const Scene& scene, std::size_t at) {
    return at < scene.party.size() ? scene.party[at] : 0;
}

// Low byte first. The two bytes are bounded separately, so a word that straddles the end keeps its
// low byte and gets a zero high byte.
std::uint16_t party_word(const Scene& scene, std::size_t at) {
    return static_cast<std::uint16_t>(party_byte(scene, at) | (party_byte(scene, at + 1) << 8));
}

std::vector<StatusLine> wrapped(std::string_view text, std::size_t n, std::uint8_t colour) {
    std::vector<StatusLine> out;
    for (std::string& line : wrap_words(text, n)) out.push_back({std::move(line), colour});
    return out;
}

// A box of lines: 126 wide, colour 7, line i at (3, 8 i + 1).
PanelCanvas text_box(const assets::PanelAssets& assets, std::span<const StatusLine> lines,
                     std::uint32_t height) {
    PanelCanvas box = panels::new_canvas(126, height);
    std::ranges::fill(box.pixels, std::uint8_t{7});
    for (std::size_t i = 0; i < lines.size(); ++i)
        panels::put_text_clipped(assets, box, lines[i].text,
                                 {3, static_cast<std::int32_t>(8 * i + 1), 120, 6},
                                 lines[i].colour);
    return box;
}

// Puts a box over the canvas: the glyphs it covers go first.
void place_box(PanelCanvas& canvas, PanelCanvas&& box, std::int32_t x, std::int32_t y) {
    const panels::PanelRect rect{x, y, box.width, box.height};
    panels::drop_covered_glyphs(canvas.text.drawn, rect);
    panels::drop_covered_glyphs(canvas.text.shown, rect);
    panels::blit_canvas(canvas, std::move(box), x, y);
}

// Works in two layouts: one box at the top holding everything, or the first place line at the top
// and a second box at y 52 for the rest.
void status_view(const assets::PanelAssets& assets, const Scene& scene, PanelCanvas& canvas) {
    std::vector<StatusLine> a = place_lines(assets, scene);
    std::vector<StatusLine> b;
    for (const std::string& fact : journal::status_facts(scene))
        for (StatusLine& line : wrapped(fact, 20, 0)) b.push_back(std::move(line));
    const auto tall = [](std::size_t n) { return static_cast<std::uint32_t>(8 * n + 1); };
    if (scene.ds_00e7 >= 100) {
        std::vector<StatusLine> all = a;
        all.insert(all.end(), b.begin(), b.end());
        // Up to one line gives the 9 pixel box; from two lines on the height is at least 39. Two
        // lines would need 17 and get 39, five lines get 41.
        const std::uint32_t h = all.size() <= 1 ? 9 : std::max<std::uint32_t>(tall(all.size()), 39);
        place_box(canvas, text_box(assets, all, h), 1, 1);
        return;
    }
    if (!a.empty()) place_box(canvas, text_box(assets, std::span(a).first(1), 9), 1, 1);
    std::vector<StatusLine> lower = b;
    // Facts come first and the remaining place lines follow only if the sum stays below five.
    // Three facts and one area line share the box; four facts and one area line leave just the
    // facts. The test for an empty a keeps size() - 1 from wrapping.
    if (b.size() + (a.empty() ? 0 : a.size() - 1) < 5) {
        if (!a.empty()) lower.insert(lower.end(), a.begin() + 1, a.end());
    } else {
        // The lower box holds at most four lines, so it is at most 33 high and ends at y 85.
        lower.resize(std::min<std::size_t>(b.size(), 4));
    }
    place_box(canvas, text_box(assets, lower, tall(lower.size())), 1, 52);
}

std::string latin1_name(const Scene& scene, std::size_t m) {
    return party_strip::member_name(scene.party, static_cast<std::uint8_t>(m));
}

void equipment_card(const assets::PanelAssets& assets, const Scene& scene,
                    const panels::GameView& view, PanelCanvas& canvas) {
    // An acting number above 4 falls back to the fifth member, because m indexes the walkers, the
    // turns and the 256-byte member records below.
    const std::size_t m = std::min<std::size_t>(scene.acting, 4);
    const auto colour = static_cast<std::uint8_t>(m + 1);
    const std::array<panels::FormationElement, 2> art{{{3, 1, 0}, {5, 3, 8}}};
    PanelCanvas card = panels::draw_ly_picture(assets.ground_ly, art, 128, 87);
    const auto text = [&](std::string_view t, panels::PanelRect r, std::uint8_t c) {
        panels::put_text_clipped(assets, card, t, r, c);
    };
    // Bit 0 of the walker's third byte picks the weapon; it decides both the label and which slot
    // word is read.
    const bool secondary = (scene.walkers[m][2] & 1) != 0;
    text(latin1_name(scene, m), {5, 9, 121, 7}, 0);
    text(secondary ? "secondary weapon" : "primary weapon", {5, 17, 100, 7}, 0);
    text("+", {116, 17, 10, 7}, 0);

    // For member 2 with the secondary weapon the word is at 2 * 256 + 506 = 1018.
    const std::uint16_t slot = party_word(scene, 256 * m + (secondary ? 506 : 504));
    std::optional<ks1::fire::WeaponDesc> weapon;
    // Slots count from 1 and item records are five bytes long, so slot 1 is at 2690. With any
    // other slot number weapon stays empty, which also suppresses the AUTO or SEMI line further
    // down.
    if (slot >= 1 && slot <= 256) {
        const std::size_t at = 2685 + 5 * std::size_t{slot};
        const std::uint8_t type = party_byte(scene, at);
        const std::uint8_t ammo = party_byte(scene, at + 1);
        const std::uint8_t rounds = party_byte(scene, at + 2);
        weapon = ks1::fire::weapon_for_item(type);
        std::string name;
        std::optional<std::uint8_t> icon;
        // The item table gives both name and icon. A type beyond it can still take its name from
        // the weapon description, but then has no icon.
        if (type < assets.items.size()) {
            const auto& head = assets.items[type].head;
            name.assign(head.begin(), std::ranges::find(head, std::uint8_t{0}));
            icon = assets.items[type].bytes37[1];
        } else if (weapon) {
            name = weapon->name;
        }
        text("ammo", {59, 28, 36, 8}, 0);
        text(std::to_string(ammo), {98, 28, 27, 8}, colour);
        text(name, {28, 41, 98, 7}, 0);
        text("Rounds " + std::to_string(rounds), {5, 49, 73, 7}, colour);
        // Weapons without a magazine, grenades and blades are never marked EMPTY, even at zero
        // rounds.
        if (rounds == 0 && weapon && weapon->magazine != 0 &&
            weapon->weapon_class != ks1::fire::kGrenade &&
            weapon->weapon_class != ks1::fire::kBlade)
            text("EMPTY", {80, 49, 46, 7}, 12);
        if (icon) {
            const std::uint8_t n = *icon;
            // Icons below 100 sit twelve to a row in the first sheet, the others six to a row and
            // twice as wide in the second. Icon 30 is at (144, 30), icon 107 at (48, 15) of its
            // sheet. If the sheet is not loaded the icon is left out.
            if (n < 100 && !assets.obj_dat.empty())
                panels::blit_picture(assets.obj_dat[0], card,
                                     {(n % 12) * 24, (n / 12) * 15, 24, 15}, 8, 25, false, 0);
            else if (n >= 100 && assets.obj_dat.size() > 1)
                panels::blit_picture(assets.obj_dat[1], card,
                                     {((n - 100) % 6) * 48, ((n - 100) / 6) * 15, 48, 15}, 8, 25,
                                     false, 0);
        }
    }
    static constexpr std::array<std::string_view, 3> kGrenades = {"exp", "chm", "rad"};
    // The three counts are consecutive bytes from 459 in the member's record, drawn in columns at
    // x 12, 34 and 56.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto x = static_cast<std::int32_t>(12 + 22 * i);
        text(kGrenades[i], {x, 57, 20, 7}, 0);
        text(std::to_string(party_byte(scene, 256 * m + 459 + i)), {x, 70, 20, 8}, colour);
    }
    const bool attack = scene.combat.turns[m].may_attack;
    // The label is dimmed only in a fight when the member may not attack; outside a fight it keeps
    // the normal colour.
    text("fire", {79, 57, 47, 8}, scene.fight && !attack ? 8 : 0);
    text("reload", {79, 67, 47, 8}, 0);
    text("throw", {79, 77, 47, 8}, 0);
    place_box(canvas, std::move(card), 0, 0);
    canvas.text.palette[10] = view.frame.palette[m + 1];

    const bool hover = !scene.hover_texts.empty() && view.hover.kind == 1 && (view.hover.sub & 1);
    // On a canvas up to 172 high the hover box starts at y 87, exactly where these two boxes go,
    // so they give way to it. On a taller one it starts at 147, below their end at 114, and both
    // are shown.
    if (scene.fight && !(hover && canvas.height <= 172)) {
        PanelCanvas sp = panels::new_canvas(11, 27);
        std::ranges::fill(sp.pixels, std::uint8_t{7});
        panels::put_text_clipped(assets, sp, "S", {1, 1, 8, 8}, 9);
        panels::put_text_clipped(assets, sp, "P", {1, 15, 8, 8}, 9);
        place_box(canvas, std::move(sp), 66, 87);
        PanelCanvas turn = panels::new_canvas(51, 27);
        const auto& t = scene.combat.turns[m];
        panels::put_text_clipped(assets, turn, "MP " + std::to_string(t.mp), {1, 1, 49, 7}, 15);
        panels::put_text_clipped(assets, turn, t.may_attack ? "Attack 1" : "Attack 0",
                                 {1, 7, 49, 6}, t.may_attack ? 15 : 8);
        if (weapon && weapon->autofire != 0)
            panels::put_text_clipped(assets, turn, scene.combat.full_auto[m] ? "AUTO" : "SEMI",
                                     {1, 13, 49, 7}, 14);
        panels::put_text_clipped(assets, turn, scene.status, {1, 20, 49, 7}, 7);
        place_box(canvas, std::move(turn), 77, 87);
    }
    if (!hover) return;
    std::vector<StatusLine> lines;
    // The first hover text is bright and the others are plain; all lines wrapped from one text
    // share its colour.
    for (std::size_t i = 0; i < scene.hover_texts.size(); ++i)
        for (StatusLine& line : wrapped(scene.hover_texts[i], 21, i == 0 ? 15 : 7))
            lines.push_back(std::move(line));
    const std::uint32_t top = canvas.height > 172 ? 147 : 87;
    // Keeps the unsigned subtraction below from wrapping on a canvas that ends above the box.
    if (canvas.height <= top) return;
    // Lines that do not fit are dropped from the end. At height 146 with top 87 there is room for
    // (146 - 87 - 1) / 9 = 6 lines.
    const std::size_t k = std::min<std::size_t>(lines.size(), (canvas.height - top - 1) / 9);
    PanelCanvas box = panels::new_canvas(canvas.width, static_cast<std::uint32_t>(9 * k + 1));
    const std::uint32_t inner = canvas.width < 4 ? 0 : canvas.width - 4;
    for (std::size_t i = 0; i < k; ++i)
        panels::put_text_clipped(assets, box, lines[i].text,
                                 {2, static_cast<std::int32_t>(9 * i + 1), inner, 8},
                                 lines[i].colour);
    place_box(canvas, std::move(box), 0, static_cast<std::int32_t>(top));
}

}  // namespace

// The name and the area are found independently, so the first line can be an area line when the
// name cannot be read. An unknown system or world gives no lines.
std::vector<StatusLine> place_lines(const assets::PanelAssets& assets, const Scene& scene) {
    std::vector<StatusLine> out;
    // A missing byte becomes 255, which the range test below refuses.
    const std::uint8_t system = scene.party.size() > 6 ? scene.party[6] : 255;
    const std::uint8_t world = scene.party.size() > 7 ? scene.party[7] : 255;
    // The system must be tested first: with at most 7, system + 1 still falls on the closing entry
    // of the table. System 2 has 13 - 7 = 6 worlds, so its world 5 is index 12.
    if (system > 7 || world >= kFirstWorld[system + 1] - kFirstWorld[system]) return out;
    const std::size_t index = kFirstWorld[system] + world;
    if (index >= assets.worlds.size()) return out;
    const assets::WorldSummary& summary = assets.worlds[index];
    if (auto name = ds_table_string(assets.ground_image, assets::kWorldNames, summary.name_index)) {
        (*name)[0] = static_cast<char>(std::toupper(static_cast<unsigned char>((*name)[0])));
        out.push_back({"place: " + *name, 0});
    }
    // Levels count from 1 into the areas; level 0 has no area line.
    const std::size_t map = scene.level;
    if (map > 0 && summary.areas.size() >= map) {
        const std::string& area = summary.areas[map - 1];
        if (!area.empty() && !area.starts_with("map "))
            for (StatusLine& line : wrapped("in " + area, 20, 0)) out.push_back(std::move(line));
    }
    return out;
}

void draw(const assets::PanelAssets& assets, const Scene& scene, const panels::GameView& view,
          PanelCanvas& canvas) {
    picture::draw(kRect, scene, view, canvas);
    if (!scene.combat.present || scene.kind != ks1::scene::ScreenKind::Ground) return;
    if (scene.broken)
        equipment_card(assets, scene, view, canvas);
    else
        status_view(assets, scene, canvas);
}

window::UiCommands pointer(const Scene& scene, const panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y) {
    using window::PointerKind;
    // Only these three kinds are held back; another event that carries the right button still
    // reaches the picture.
    const bool secondary_click =
        event.button == window::PointerButton::Right &&
        (event.kind == PointerKind::Down || event.kind == PointerKind::Up ||
         event.kind == PointerKind::DoubleClick);
    if (secondary_click) return {};
    return picture::pointer(kRect, scene, view, event, x, y);
}

}  // namespace app::side_panel
