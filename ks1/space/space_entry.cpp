/*
 * Takes a launch from the ground into space and turns the outcome back into party data.
 * space_entry seats the crew, fills the image variables the flight needs, draws both pages and
 * runs the flight loop, whose result goes through end_flight. The steps depend on their order: the
 * page variables come before drawing, the idle task slots before the loop, and the scenario's
 * changes before the first screen. death_screen is the other way out, and it stores the world
 * number and sends its own notice.
 */
#include "ks1/space/space_entry.h"
#include "engine/io/host_notes.h"

#include <string>

#include "ks1/play/prompts.h"
#include "ks1/space/encounters.h"
#include "ks1/space/flight_loop.h"
#include "ks1/space/fuel_panel.h"
#include "ks1/space/gun_station.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_sound.h"
#include "ks1/space/space_text.h"
#include "ks1/space/system_objects.h"
#include "ks1/space/system_view.h"

namespace ks1::state {
namespace {

constexpr std::uint16_t kSideFarPointer = 0x3AAC;
constexpr std::uint16_t kLaunchTubes = 0x387E;   // four bytes
constexpr std::uint16_t kSystemGroups = 0x03B1;  // u16 array: groups of system s
constexpr std::uint16_t kPartyTail = 0x345A;     // u16: party bytes 3972..3973
constexpr std::uint16_t kEntryCWord = 0x1A28;    // u16
constexpr std::uint16_t kEntrySounds = 0x3B78;   // byte: the clips are loaded
constexpr std::uint16_t kSoundSwitch = 0x4627;   // byte: side byte 0x1223
constexpr std::uint16_t kTaskSlots = 0x34BA;     // fifteen u16
constexpr std::uint16_t kMouseKind = 0x4858;     // u16
constexpr std::uint16_t kDeathLine1 = 0x19C3;
constexpr std::uint16_t kDeathLine2 = 0x19DE;
constexpr std::size_t kSideSoundSwitch = 0x1223;
constexpr std::uint8_t kEntryScanJ = 0x24;
constexpr std::uint8_t kScanS = 0x1F;

// Negative so that they cannot be mistaken for a station slot: in seat_crew a status of 0 or more
// is the slot the member holds.
constexpr std::int8_t kFit = -1;
constexpr std::int8_t kUnconscious = -2;
constexpr std::int8_t kOut = -3;

void clear_tubes(SpaceGame& game) {
    for (std::uint16_t i = 0; i < 4; ++i)
        space_poke_byte(game, static_cast<std::uint16_t>(kLaunchTubes + i), 0);
}

// Both pages of the flight screen, the hidden one first.
void draw_entry_screen(SpaceGame& game) {
    // back_buffer chooses by the toggle, so the flip after the first pass makes the other page the
    // hidden one. The second flip cancels the first.
    for (int page = 0; page < 2; ++page) {
        back_buffer(game);
        space_draw_station_item(game, 21, 0, 0);
        render::draw_in_system(game, -1);
        space_poke_byte(game, kPageToggleByte,
                        static_cast<std::uint8_t>(space_peek_byte(game, kPageToggleByte) ^ 1));
    }
}

}  // namespace

void seat_crew(SpaceGame& game) {
    std::array<std::int8_t, 6> status{};
    for (std::size_t m = 1; m <= 5; ++m) {
        const std::uint8_t hits = party_byte(game, 256 * m + 39);
        const std::uint8_t limit = party_byte(game, 256 * m + 38);
        // Zero hits is tested first, so it means out even when the limit is 0. With a limit of 3,
        // a member with 3 hits is unconscious and one with 4 is fit.
        status[m] = hits == 0 ? kOut : hits <= limit ? kUnconscious : kFit;
    }
    for (std::size_t k = 0; k < kStationSlots; ++k) {
        const std::uint8_t u = party_byte(game, kStationTable + k);
        // Storing the slot ends the kFit state, so a member listed twice keeps the lower slot.
        // Slot bytes outside 1..5 are ignored.
        if (u >= 1 && u <= 5 && status[u] == kFit) status[u] = static_cast<std::int8_t>(k);
    }
    // Starts empty, so old entries of unconscious members, members without hits and duplicates
    // vanish when the table is written back.
    std::array<std::uint8_t, kStationSlots> table{};
    for (std::uint8_t m = 1; m <= 5; ++m)
        if (status[m] >= 0) table[static_cast<std::size_t>(status[m])] = m;
    // The sick-bay places end at slot 11: a member who finds none stays without a slot.
    std::size_t from = 8;
    for (std::uint8_t m = 1; m <= 5; ++m) {
        if (status[m] != kUnconscious) continue;
        while (from < kStationSlots && table[from] != 0) ++from;
        if (from == kStationSlots) break;
        table[from++] = m;
    }
    // Runs after the sick-bay pass, so unconscious members get first choice of slots 8 to 10. With
    // eleven slots and at most four other members, a free one is always found.
    for (std::uint8_t m = 1; m <= 5; ++m) {
        if (status[m] != kFit) continue;
        for (std::size_t k = 0; k <= 10; ++k) {
            if (table[k] != 0) continue;
            table[k] = m;
            break;
        }
    }
    for (std::size_t k = 0; k < kStationSlots; ++k)
        set_party_byte(game, kStationTable + k, table[k]);
}

bool space_entry(SpaceGame& game, std::string_view code) {
    space_poke_dword(game, kPartyFarPointer, 0x90000000u);
    space_poke_dword(game, kSideFarPointer, 0x91000000u);
    clear_tubes(game);
    seat_crew(game);
    // A code shorter than two letters counts as launch letter A, which skips the sound clips
    // below.
    const char letter = code.size() >= 2 ? code[1] : 'A';

    const std::uint8_t system = party_byte(game, 6);
    const std::uint16_t r = space_random(game);
    // The low random bit takes 0 or 1 off the system's group count, so 4 becomes 4 or 3.
    space_poke_word(
        game, kGroupCount,
        static_cast<std::uint16_t>(space_word_element(game, kSystemGroups, system) - (r & 1)));
    space_poke_word(
        game, kPartyTail,
        static_cast<std::uint16_t>(party_byte(game, 3972) | party_byte(game, 3973) << 8));
    // This exit bypasses end_flight: party byte 7 is not written here and no "exit" notice is
    // sent.
    if (auto loaded = load_system_sprites(game, *game.files, system); !loaded) {
        engine::report_fault(game.host.get(), loaded.error());
        return true;
    }
    init_space_screen(game);

    const std::uint32_t t = space_get_ticks(game);
    // The observer's seed comes first, then the scenario's, then the clock. The low 16 bits are
    // kept and the upper word is cleared, so 0x12345 is stored as 0x2345.
    std::optional<std::uint32_t> seed;
    if (game.observer) {
        TakenHook<std::shared_ptr<SpaceObserver>> hook(game.observer);
        seed = hook->seed(game);
    }
    if (!seed && game.scenario) seed = game.scenario->note("S");
    space_poke_word(game, kSpaceSeed, static_cast<std::uint16_t>(seed.value_or(t)));
    space_poke_word(game, kSpaceSeed + 2, 0);

    if (letter == 'C') space_poke_word(game, kEntryCWord, 0xFFFF);
    if (letter != 'A') {
        space_poke_byte(game, kEntrySounds, 1);
        load_sound_clips(game.sound, game.image, *game.files);
    }
    space_poke_byte(game, kSoundSwitch,
                    game.side.size() > kSideSoundSwitch ? game.side[kSideSoundSwitch] : 0);
    // 0xFFFF marks an idle slot. Without this, run_tasks would take leftover words for tasks.
    for (std::uint16_t i = 0; i < 15; ++i)
        space_poke_word(game, static_cast<std::uint16_t>(kTaskSlots + 2 * i), 0xFFFF);

    arrive_in_system(game);

    game.pointer_box = {0, 639, 0, 199};
    game.mouse_raw = {-1, -1};
    game.mouse_pos = {320, 100};
    game.mouse_buttons = 0;
    space_poke_word(game, kMousePresent, 0xFFFF);
    space_poke_word(game, kMouseKind, 2);
    space_poke_byte(game, kPointerUp, 0);
    game.pointer_box = {0, 622, 0, 192};

    // Placed after the set-up and before the first drawing, so the screen reflects what the
    // scenario does to the game.
    if (game.scenario) {
        if (auto failed = game.scenario->enter_space(game)) {
            engine::report_fault(game.host.get(), *failed);
            return true;
        }
    }
    draw_entry_screen(game);

    // Taken out of the game so that it acts on one entry. "jump" and "station" leave a scan code
    // in the key byte, as if a key had been pressed before the loop starts, while "flight" or no
    // entry leaves the byte alone.
    const std::optional<std::string> entry = std::exchange(game.scenario_entry, std::nullopt);
    if (entry && *entry == "jump") {
        space_poke_byte(game, kSpaceKeyByte, kEntryScanJ);
    } else if (entry && *entry == "station") {
        space_poke_byte(game, kSpaceKeyByte, kScanS);
    } else if (entry && *entry != "flight") {
        engine::report_fault(game.host.get(), "scenario: unknown space_entry `" + *entry + "`");
        return end_flight(game, -1);
    }
    std::array<std::uint8_t, 30> record = SpaceGame::fresh_loop_point();
    return end_flight(game, flight_loop(game, record));
}

bool end_flight(SpaceGame& game, std::int16_t code) {
    std::uint8_t w = 0;
    // The low byte of the object's word counts from 1, so 5 stores world 4. Code 0 and negative
    // codes store 0.
    if (code > 0)
        w = static_cast<std::uint8_t>(
            (space_word_element(game, kObjectDock, static_cast<std::uint16_t>(code)) & 0xFF) - 1);
    set_party_byte(game, kLandedWorld, w);
    if (code < 0) {
        space_notify_finished(game, "exit");
        return true;
    }
    unload_tubes(game);
    // Clears bit 6, the 64 that run_tasks adds when a program's countdown ends. This happens on a
    // landing and not after a negative code. The bound covers a party block shorter than the
    // table.
    for (std::size_t i = kProgramSlots; i < kProgramSlots + 20; ++i)
        if (i < game.party.size()) game.party[i] &= 0xBF;
    return false;
}

void death_screen(SpaceGame& game, std::uint16_t world) {
    // Draws straight on the shown page, so the text needs no page flip to appear.
    select_draw_page(game);
    const std::uint8_t c = space_peek_word(game, kSpaceViewMode) == 2 ? 0 : 3;
    space_poke_byte(game, kTextColour, c);
    space_clear_block(game, 0, 0, 200, 320, 9);
    space_print_at(game, image_cstring(game, kDeathLine1), 100, 0, c);
    space_print_at(game, image_cstring(game, kDeathLine2), 110, 0, c);
    game.assets.style.colour = c;
    game.assets.style.mode = 0;
    constexpr prompts::OptionEntry kContinue[] = {{"continue", "Continue", 0x20}};
    play::submit_space_prompt(game,
                              prompts::list_prompt("s", "B287", engine::play::kAck, kContinue));
    translate_station_key(game);
    set_party_byte(game, kLandedWorld, static_cast<std::uint8_t>(world));
    // Sent when the world number is already stored but before party_dead is set below.
    space_notify_finished(game, "death");
    game.party_dead = true;
}

}  // namespace ks1::state
