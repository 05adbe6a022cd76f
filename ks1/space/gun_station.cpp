/*
 * Runs a gunner's station: gun draws it, then loops over the weapon panel, the prompt, the key
 * wait and the key's action until the station served changes or an error comes back. Each key goes
 * to the shared station handler first and to station_key only if that declines it. The weapon
 * number in the party block decides what is drawn and allowed: 0 is no weapon, 1 to 8 show a
 * charge bar, and 9 to 12 show tubes. Tubes, charge, gun direction and the tactical grid live in
 * space memory, so a changed value needs a redraw.
 */
#include "ks1/space/gun_station.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/present/fb.h"
#include "engine/present/pic.h"
#include "ks1/space/encounters.h"
#include "ks1/space/gunnery.h"
#include "ks1/space/image_words.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_text.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/system_view.h"
#include "ks1/space/weapon_panel.h"

namespace ks1::state {

namespace {

using image_words::at;
using image_words::peek_s;
using image_words::s16;

// A box is four consecutive words, which boxes_at reads in this order.
constexpr std::uint16_t kMagazineBoxes = 0x0094;  // twenty boxes: row, column, height, width
constexpr std::uint16_t kMemberColours = 0x0168;  // byte of crew member m at + m
constexpr std::uint16_t kNoCrewColour = 0x016F;
constexpr std::uint16_t kStationColour = 0x0172;
constexpr std::uint16_t kTubeBoxes = 0x0194;  // four boxes
constexpr std::uint16_t kLastStationWord = 0x039B;
constexpr std::uint16_t kGunLabels = 0x0E69;     // two text-table entries
constexpr std::uint16_t kReloadLabels = 0x0EC6;  // eight entries
constexpr std::uint16_t kTubePlaces = 0x0F0E;    // row, column of tube t at + 4t
constexpr std::uint16_t kTubeLabels = 0x0F1E;    // eight entries
constexpr std::uint16_t kLaunchSteps = 0x0F66;   // dx, dy of direction d at + 4d
constexpr std::uint16_t kLightClass = 0x183C;    // the class names of weapon types 1..4, 5..8
constexpr std::uint16_t kHeavyClass = 0x1847;
// These four words record the source rectangle of the last tile drawn, with columns and width in
// bytes.
constexpr std::uint16_t kTileRow = 0x49F2;
constexpr std::uint16_t kTileHeight = 0x49F4;
constexpr std::uint16_t kTileColumn = 0x49EC;
constexpr std::uint16_t kTileWidth = 0x49F6;
constexpr std::int16_t kSightColumn = 218;
constexpr std::int16_t kSightRow = 115;
constexpr std::uint16_t kNone = 0xFFFF;
// The order matches the four tube boxes, so the position of a key is the tube index.
constexpr std::uint8_t kHotTubes[] = {'1', '2', '3', '4'};

// Turns a failed routine and one that nobody handles into the same kind of error, so callers need
// a single test and get the text to pass on.
engine::Result<std::uint16_t> call(SpaceGame& game, StationCaller& caller, std::string_view name,
                                   std::initializer_list<std::int16_t> words = {}) {
    const std::vector<std::int16_t> list(words);
    host::RoutineResult r = caller.call(game, name, list);
    if (r.is_err()) return std::unexpected(std::move(r.text));
    if (r.is_not_handled()) return std::unexpected(host::unwired_text(name));
    return r.ax;
}

// Box i starts 8 bytes after the one before it, so word 1 of box 2 is read at base + 18.
std::vector<MenuEntry> boxes_at(const SpaceGame& game, std::uint16_t base, std::size_t count) {
    std::vector<MenuEntry> boxes(count);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            boxes[i][j] = peek_s(game, at(base, static_cast<std::int32_t>(8 * i + 2 * j)));
    return boxes;
}

// The result is the index of the chosen box; callers take a value at or past the box count as no
// choice.
engine::Result<std::uint16_t> menu(SpaceGame& game, StationCaller& caller,
                                   const std::vector<MenuEntry>& boxes, std::int16_t current,
                                   std::optional<engine::ByteView> hot_keys) {
    const auto n = static_cast<std::int16_t>(boxes.size());
    host::RoutineResult r =
        caller.station_menu(game, boxes, boxes.size(), n, current, hot_keys, true);
    if (r.is_err()) return std::unexpected(std::move(r.text));
    return r.ax;
}

void flip_pages(SpaceGame& game) {
    space_poke_byte(game, kPageToggleByte,
                    static_cast<std::uint8_t>(space_peek_byte(game, kPageToggleByte) ^ 1));
}

std::uint8_t weapon_of(const SpaceGame& game, std::uint16_t gunner) {
    return party_byte(game, kWeaponFitted + gunner);
}

// The active station is copied to the last-station word before it is overwritten. Setting current
// to kNone is what makes gun's loop end.
void leave_station(SpaceGame& game, std::uint16_t& current) {
    space_poke_word(game, kLastStationWord, space_peek_word(game, kActiveStation));
    space_poke_word(game, kActiveStation, kNone);
    current = kNone;
}

void print(SpaceGame& game, const Bytes& text, std::int16_t row, std::int16_t column,
           std::uint8_t colour) {
    space_print_at(game, text, row, column, colour);
}

Bytes owned_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A missile from tube t along the gun's direction: refused when the launch cell holds a ship
// or lies off the grid.
engine::Result<void> launch(SpaceGame& game, std::uint16_t gunner, std::uint16_t tube,
                            std::uint8_t content, StationCaller& caller) {
    const std::uint16_t d = space_peek_word(game, at(kGunDirection, 2 * gunner));
    // The sum is kept unsigned, so one comparison with 9 catches both edges: from column 0 a step
    // of -1 gives 65535.
    const auto x =
        static_cast<std::uint16_t>(peek_s(game, kOwnGridX) + peek_s(game, at(kLaunchSteps, 4 * d)));
    const auto y = static_cast<std::uint16_t>(peek_s(game, kOwnGridY) +
                                              peek_s(game, at(kLaunchSteps, 4 * d + 2)));
    // Off the grid nothing changes, and the missile stays in its tube.
    if (x > 9 || y > 9) return {};
    // Columns lie 15 bytes apart although only rows 0 to 9 are used here: x 3 and y 4 give offset
    // 49.
    const std::uint16_t cell = at(kTacticalGrid, 15 * x + y);
    const std::uint8_t v = space_peek_byte(game, cell);
    if (v >= 1 && v <= 100) {
        game.help_line = "Hostile too close";
        return {};
    }
    // open_sight passes only contents 1 and 2, which become 100 and 101 on the grid. The tube is
    // emptied only now, after both refusals.
    space_poke_byte(game, cell, static_cast<std::uint8_t>(content + 99));
    space_poke_byte(game, at(kTubes, tube), 0);
    game.help_line = "Missile away";
    return redraw_gun_station(game, gunner, caller);
}

// The sight position of automatic aim: the centre of the first occupied slot's sprite bounds.
void auto_aim(const SpaceGame& game, std::int16_t& column, std::int16_t& row) {
    // With no slot occupied, the sight position stays as it was.
    for (std::uint16_t s = 0; s < 4; ++s) {
        const std::int16_t c = peek_s(game, at(kSlotColumn, 2 * s));
        if (static_cast<std::uint16_t>(c) == kNone) continue;
        const FrameBounds b = frame_bounds(game, space_peek_word(game, at(kSlotFrame, 2 * s)));
        // With bounds 4 and 20 and a slot at column 100, the middle is 12 and the sight goes to
        // 105. The 7 and 6 taken off move from the centre to the sight's own origin.
        column = s16(s16(s16(b.left + b.right) / 2) + c - 7);
        row = s16(s16(s16(b.top + b.bottom) / 2) + peek_s(game, at(kSlotRow, 2 * s)) - 6);
        return;
    }
}

// Lives for one call of gun, so the sight position carries over between keys, and a new visit
// starts again at column 218, row 115.
struct Station {
    std::uint16_t gunner;
    std::uint16_t current;  // the station the routine serves, 0xFFFF once left
    std::int16_t column = kSightColumn;
    std::int16_t row = kSightRow;
};

// Key "T": the tube choice of the launcher, then the sight.
engine::Result<void> open_sight(SpaceGame& game, Station& st, StationCaller& caller) {
    const std::uint16_t k = st.gunner;
    const std::uint8_t w = weapon_of(game, k);
    // A launcher needs its program running as well as being fitted; otherwise there is only a
    // beep.
    if (w == 0 || (w == kLauncher && !program_running(game, kLaunchProgram))) {
        if (auto r = call(game, caller, "beep"); !r) return std::unexpected(r.error());
        return {};
    }
    // With program 1 running, the sight opens on a target instead of at its last position.
    if (program_running(game, 1)) auto_aim(game, st.column, st.row);
    // Guns fire their weapon number; a launcher replaces it below with a number taken from the
    // tube's content.
    std::int16_t shot = w;
    std::optional<std::pair<std::uint16_t, std::uint8_t>> shell;
    if (w == kLauncher) {
        const std::vector<MenuEntry> tubes = boxes_at(game, kTubeBoxes, 4);
        if (game.ui_mode) {
            // The hint is shown by drawing the panel once, then cleared so that it does not stay
            // for the next drawing.
            game.help_line = tube_choice_hint(game);
            weapon_panel(game, k);
            game.help_line.clear();
            game.prompt_labels = tube_labels(game, 0, 3);
        }
        auto chosen = menu(game, caller, tubes, 0, engine::ByteView(kHotTubes));
        // The labels belong to this menu only, so they go before the result is tested, on failure
        // too.
        game.prompt_labels.clear();
        if (!chosen) return std::unexpected(chosen.error());
        if (*chosen >= 4) return {};
        const std::uint16_t t = *chosen;
        const std::uint8_t content = space_peek_byte(game, at(kTubes, t));
        if (content == 0) {
            game.help_line = "That tube is empty";
            return {};
        }
        // Contents 1 and 2 are missiles that go straight onto the grid without a sight. Higher
        // ones are shells aimed by hand, and content 3 becomes shot 10.
        if (content <= 2) return launch(game, k, t, content, caller);
        // The shell leaves the tube before the sight opens; its tube and content are kept so that
        // put_back can undo this.
        space_poke_byte(game, at(kTubes, t), 0);
        shell = {t, content};
        shot = static_cast<std::int16_t>(content + 7);
    }
    // The key or click that led here must not still be pending when the sight starts.
    space_poke_byte(game, kSpaceKeyByte, 0);
    // A shell that cannot be fired for want of charge goes back into its tube.
    const auto put_back = [&] {
        if (shell) space_poke_byte(game, at(kTubes, shell->first), shell->second);
    };
    if (peek_s(game, at(kGunCharge, 2 * k)) <= 0) {
        put_back();
        return {};
    }
    auto outcome = gunnery(game, k, st.column, st.row, shot, caller);
    if (!outcome) return std::unexpected(outcome.error());
    switch (*outcome) {
        case SightOutcome::Leave:
            leave_station(game, st.current);
            return {};
        // Closing the sight returns the shell to its tube, and the station loop goes on.
        case SightOutcome::Closed:
            put_back();
            return {};
        case SightOutcome::Fired:
            return redraw_gun_station(game, k, caller);
    }
    return {};
}

// Waits for a key; the due tasks run meanwhile, and the station is redrawn when one ran.
engine::Result<void> wait_key(SpaceGame& game, std::uint16_t gunner, StationCaller& caller) {
    for (;;) {
        // The key is sampled but not cleared, because the station handler and
        // translate_station_key read it from the same byte afterwards.
        const std::uint8_t key = space_peek_byte(game, kSpaceKeyByte);
        space_report_event(game, kEventStationKey);
        if (key != 0) return {};
        // A task may have changed the grid or the gun's charge, so the picture is drawn anew
        // before waiting on.
        if (run_tasks(game, kNone) != 0)
            if (auto r = redraw_gun_station(game, gunner, caller); !r) return r;
        // A hostile shot may have ended the party meanwhile.
        if (game.party_dead) return std::unexpected(std::string(kPartyDead));
    }
}

// One key of the station loop.
engine::Result<void> station_key(SpaceGame& game, Station& st, std::uint16_t first,
                                 StationCaller& caller) {
    const std::uint16_t k = st.gunner;
    game.help_line.clear();
    // Letters, digits and Escape arrive as their ASCII codes, so 84 is T and 82 is R; 3 and 4 are
    // the two turning commands.
    const std::uint16_t code = translate_station_key(game);
    const std::uint8_t w = weapon_of(game, k);
    switch (code) {
        case 84:
            return open_sight(game, st, caller);
        case 65: {
            if (auto r = call(game, caller, "assign_station"); !r)
                return std::unexpected(r.error());
            // The assignment may move the player elsewhere, so this station is redrawn only if it
            // is still the active one.
            if (space_peek_word(game, kActiveStation) == first)
                if (auto r = redraw_gun_station(game, k, caller); !r) return r;
            // The active-station word holds the station number plus 10. If it now names another
            // station, current differs from the one served and gun returns.
            st.current = static_cast<std::uint16_t>(space_peek_word(game, kActiveStation) - 10);
            return {};
        }
        case 86: {
            auto n = call(game, caller, "choose_station");
            if (!n) return std::unexpected(n.error());
            // kNone means that no station was picked, and the player stays here.
            if (*n != kNone) {
                space_poke_word(game, kActiveStation, static_cast<std::uint16_t>(*n + 10));
                st.current = *n;
            }
            return {};
        }
        case 82:
            // Only the tube weapons up to 12 can be reloaded; for the others the key does nothing.
            if (w >= kLauncher && w <= 12) {
                if (auto r = reload_tubes(game, caller); !r) return r;
                return redraw_gun_station(game, k, caller);
            }
            return {};
        case 88:
            if (auto r = show_tactical_map(game); !r) return std::unexpected(r.error());
            return {};
        case 70:
        case 49:
        case 50:
        case 51:
        case 52:
            // Fire and tube keys have no effect until the sight is open, so with a weapon fitted
            // they only bring up a hint.
            if (w != 0)
                game.help_line =
                    "Click " + std::string(w == kLauncher ? "Tar" : "Target") + " first";
            return {};
        case 3:
        case 4:
            if (w != 0) {
                const std::uint16_t cell = at(kGunDirection, 2 * k);
                const std::uint16_t d = space_peek_word(game, cell);
                // Directions run from 0 to 7 and wrap. Turning back adds 7 instead of taking 1
                // off, which keeps the unsigned value in range: from 0 it gives 7, and turning on
                // from 7 gives 0.
                space_poke_word(game, cell,
                                static_cast<std::uint16_t>((code == 3 ? d + 1 : d + 7) % 8));
                return redraw_gun_station(game, k, caller);
            }
            return {};
        case 27:
            leave_station(game, st.current);
            return {};
        default:
            return {};
    }
}

}  // namespace

engine::Result<void> gun(SpaceGame& game, std::uint16_t gunner, StationCaller& caller) {
    if (auto r = redraw_gun_station(game, gunner, caller); !r) return r;
    const std::uint16_t first = space_peek_word(game, kActiveStation);
    // The station number is fixed at entry; each later change of st.current is measured against
    // it.
    const auto serves = static_cast<std::uint16_t>(first - 10);
    Station st{gunner, serves};
    for (;;) {
        // Tested at the top, so a key that changes the station ends the visit before another panel
        // or prompt appears.
        if (st.current != serves) {
            game.help_line.clear();
            return {};
        }
        weapon_panel(game, gunner);
        std::array<std::uint8_t, 12> context{};
        // The context is three 32-bit words, low byte first: column, row, gunner. Column 218
        // becomes DA 00 00 00. The 16-bit casts keep a negative position from filling the upper
        // bytes with ones.
        const std::array<std::uint32_t, 3> words = {static_cast<std::uint16_t>(st.column),
                                                    static_cast<std::uint16_t>(st.row), gunner};
        for (std::size_t i = 0; i < context.size(); ++i)
            context[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
        play::station_command_prompt(game, "9FDB", engine::ByteView(context));
        // The cursor is shown only during the wait, so that it does not get mixed into what is
        // drawn.
        space_cursor_show(game);
        if (auto r = wait_key(game, gunner, caller); !r) return r;
        space_cursor_hide(game);
        auto handled = call(game, caller, "handle_station_key");
        if (!handled) return std::unexpected(handled.error());
        // The shared handler has dealt with the key and may have drawn over the station, so it is
        // redrawn and the key goes no further.
        if (*handled != 0) {
            if (auto r = redraw_gun_station(game, gunner, caller); !r) return r;
            continue;
        }
        if (auto r = station_key(game, st, first, caller); !r) return r;
        // A key's action can let time pass, so the party's death is checked here as well as in
        // wait_key.
        if (game.party_dead) return std::unexpected(std::string(kPartyDead));
    }
}

engine::Result<void> redraw_gun_station(SpaceGame& game, std::uint16_t gunner,
                                        StationCaller& caller) {
    // Everything is built on the hidden page from the base picture up, since later items cover
    // earlier ones, and the flip near the end shows it in one go.
    back_buffer(game);
    if (auto r = call(game, caller, "redraw_active_station"); !r) return std::unexpected(r.error());
    space_draw_station_item(game, 11, 83, 0);
    const std::uint8_t w = weapon_of(game, gunner);
    // Without a weapon there is no tactical view to draw for this gunner.
    if (w != 0)
        if (auto r = call(game, caller, "redraw_tactical", {s16(99 + gunner)}); !r)
            return std::unexpected(r.error());
    update_gun_targets(game, space_peek_word(game, at(kGunDirection, 2 * gunner)));
    space_draw_station_item(game, 3, 100, 123);
    const std::uint8_t member = party_byte(game, kGunnerCrew + gunner);
    const std::uint8_t colour = space_peek_byte(
        game, member != 0 ? static_cast<std::uint16_t>(kMemberColours + member) : kNoCrewColour);
    space_poke_byte(game, kStationColour, colour);
    // Palette values have six bits, so the upper two are cut off. The register takes the gunner's
    // colour, which recolours whatever is drawn in colour 10.
    engine::fb::set_palette_register(game.assets.fb, 10, colour & 0x3F);
    if (member != 0) {
        Bytes text = owned_bytes("GUN" + std::to_string(gunner + 1) + ": ");
        // A crew record is 256 bytes and its name starts at offset 2, so member 1 is read from
        // 258. A zero byte ends the name.
        for (std::size_t i = 256u * member + 2; i < 256u * member + 258; ++i) {
            const std::uint8_t c = party_byte(game, i);
            if (c == 0) break;
            text.push_back(c);
        }
        print(game, text, 91, 132, 0);
    }
    if (w != 0) {
        // Four weapon numbers share a picture: 1 to 4 use item 33, 5 to 8 item 34, and 9 to 12
        // item 35.
        space_draw_station_item(game, static_cast<std::uint16_t>(33 + (w - 1) / 4), 83, 0);
        // The charge is used directly as the width of the bar in pixels.
        if (w < 9) space_fill_rect(game, 176, 127, 5, peek_s(game, at(kGunCharge, 2 * gunner)), 9);
        if (w <= 8) {
            print(game, image_cstring(game, w <= 4 ? kLightClass : kHeavyClass), 167, 128, 0);
            draw_text_table(game, kGunLabels, 2, 0, 0);
        } else if (w <= 12) {
            draw_tubes(game);
        }
    }
    flip_pages(game);
    // The flip has swapped the pages, so the hidden one must be selected anew before further
    // drawing.
    back_buffer(game);
    weapon_panel(game, gunner);
    return {};
}

engine::Result<void> reload_tubes(SpaceGame& game, StationCaller& caller) {
    const auto shown = static_cast<std::int16_t>(space_peek_byte(game, kPageToggleByte) & 1);
    // The shown picture is copied to the other page first, so the magazine is drawn over the
    // current station and not over an older one.
    copy_rect(game, shown, 0, 0, 200, 40, s16(1 - shown), 0, 0);
    back_buffer(game);
    space_draw_station_item(game, 18, 88, 5);
    const std::vector<MenuEntry> slots = boxes_at(game, kMagazineBoxes, 20);
    const std::vector<MenuEntry> tubes = boxes_at(game, kTubeBoxes, 4);
    for (std::size_t n = 0; n < slots.size(); ++n)
        if (const std::uint8_t a = party_byte(game, kMagazine + n); a != 0)
            draw_tile(game, static_cast<std::uint16_t>(a + 48), s16(slots[n][0] + 1),
                      s16(slots[n][1] / 8));
    draw_text_table(game, kReloadLabels, 8, 83, 0);
    flip_pages(game);
    back_buffer(game);
    select_draw_page(game);
    // Remembers the last slot, so that the menu opens on it again when the tube choice is called
    // off.
    std::int16_t s = 0;
    for (;;) {
        auto slot = menu(game, caller, slots, s, std::nullopt);
        if (!slot) return std::unexpected(slot.error());
        // Leaving the slot menu ends the reload with nothing moved; leaving the tube menu only
        // goes back to the slots.
        if (*slot >= slots.size()) break;
        s = static_cast<std::int16_t>(*slot);
        auto tube = menu(game, caller, tubes, 0, engine::ByteView(kHotTubes));
        if (!tube) return std::unexpected(tube.error());
        if (*tube >= tubes.size()) continue;
        const std::size_t magazine = kMagazine + static_cast<std::size_t>(s);
        const std::uint16_t cell = at(kTubes, *tube);
        // Slot and tube trade contents, so nothing is lost: a full tube is unloaded into an empty
        // slot, and two full ones change places.
        const std::uint8_t held = party_byte(game, magazine);
        set_party_byte(game, magazine, space_peek_byte(game, cell));
        space_poke_byte(game, cell, held);
        break;
    }
    draw_tubes(game);
    flip_pages(game);
    back_buffer(game);
    return {};
}

void draw_tubes(SpaceGame& game) {
    for (std::uint16_t t = 0; t < 4; ++t) {
        const std::int16_t row = peek_s(game, at(kTubePlaces, 4 * t));
        const std::int16_t column = peek_s(game, at(kTubePlaces, 4 * t + 2));
        // An empty tube is painted over, because a tile from an earlier load may still be there.
        if (const std::uint8_t content = space_peek_byte(game, at(kTubes, t)); content != 0)
            draw_tile(game, static_cast<std::uint16_t>(content + 48), row, s16(column / 8));
        else
            space_fill_rect(game, row, s16(column + 1), 16, 15, 0);
    }
    draw_text_table(game, kTubeLabels, 8, 83, 0);
}

// The sheet holds 20 tiles of 16 by 16 pixels in a row. Content 3 is tile 51, which is found at
// row 32, column 176.
void draw_tile(SpaceGame& game, std::uint16_t tile, std::int16_t row, std::int16_t byte_column) {
    const auto source_row = static_cast<std::uint16_t>(16 * (tile / 20));
    const auto source_column = static_cast<std::uint16_t>(tile % 20);
    engine::pic::blit(game.assets.fb, space_draw_page(game), game.assets.spcpics, row,
                      8 * byte_column, source_row, 16 * source_column, 16, 16, false, 0);
    space_poke_word(game, kTileRow, source_row);
    space_poke_word(game, kTileHeight, 16);
    // Sixteen pixels are two bytes, so tile column 11 is recorded as byte 22.
    space_poke_word(game, kTileColumn, static_cast<std::uint16_t>(2 * source_column));
    space_poke_word(game, kTileWidth, 2);
}

void draw_text_table(SpaceGame& game, std::uint16_t table, std::uint16_t count,
                     std::int16_t row_offset, std::int16_t column_offset) {
    // An entry is nine bytes: row, column, far pointer, colour. Colour 0xFF ends the table before
    // count is reached, and an entry without text is skipped.
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto entry = static_cast<std::uint16_t>(table + 9 * i);
        const std::uint8_t colour = space_peek_byte(game, at(entry, 8));
        if (colour == 0xFF) return;
        const std::optional<Bytes> text = space_far_string(game, at(entry, 4));
        if (!text) continue;
        print(game, *text, s16(peek_s(game, entry) + row_offset),
              s16(peek_s(game, at(entry, 2)) + column_offset), colour);
    }
}

// Puts each loaded tube's content into the first free one of the 20 magazine slots; with no slot
// free it is not stored. The tube bytes are left as they are, so a second call would store the
// same contents again.
void unload_tubes(SpaceGame& game) {
    for (std::uint16_t t = 0; t < 4; ++t) {
        const std::uint8_t content = space_peek_byte(game, at(kTubes, t));
        if (content == 0) continue;
        for (std::size_t n = kMagazine; n < kMagazine + 20; ++n)
            if (n < game.party.size() && game.party[n] == 0) {
                game.party[n] = content;
                break;
            }
    }
}

std::vector<std::string> tube_labels(const SpaceGame& game, std::uint16_t first,
                                     std::uint16_t last) {
    std::vector<std::string> labels;
    // The range includes last and is cut off at the fourth tube. Labels count from 1, so index 0
    // reads "Tube 1".
    for (std::uint32_t t = first; t <= last && t < 4; ++t)
        labels.push_back("Tube " + std::to_string(t + 1) + ": " +
                         (space_peek_byte(game, at(kTubes, static_cast<std::int32_t>(t))) == 0
                              ? "empty"
                              : "missile"));
    return labels;
}

// Returns an owned copy without the ending zero. Reading stops at the zero, at limit or after 64
// KB, whichever comes first, and an offset past 0xFFFF wraps to the start of the image.
Bytes image_cstring(const SpaceGame& game, std::uint16_t offset, std::size_t limit) {
    Bytes out;
    for (std::size_t i = 0; i < limit && i < 0x10000; ++i) {
        const std::uint8_t c = space_peek_byte(game, static_cast<std::uint16_t>(offset + i));
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

}  // namespace ks1::state
