#include <cstdio>
#include <span>
#include <string>

#include <fmt/format.h>

#include "engine/core/heap.h"
#include "engine/core/panic.h"
#include "engine/io/host_notes.h"
#include "engine/present/textlog.h"
#include "ks1/space/encounters.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/station_host.h"

namespace ks1::state {

namespace {

constexpr std::uint16_t kKeyTable = 0x27A5;
constexpr std::uint8_t kF1 = 59;

// The fixed codes of the station keys; 0 for a scan code the table decides.
std::uint16_t fixed_code(std::uint8_t scan) {
    switch (scan) {
        case 1:
        case 23:
            return 27;
        case 14:
            return 14;
        case 28:
            return 13;
        case 71:
            return 7;
        case 72:
            return 1;
        case 73:
            return 5;
        case 74:
            return 45;
        case 75:
            return 3;
        case 76:
            return 9;
        case 77:
            return 4;
        case 78:
            return 43;
        case 79:
            return 8;
        case 80:
            return 2;
        case 81:
            return 6;
        default:
            return 0;
    }
}

void clear_keys(SpaceGame& game) {
    space_poke_byte(game, kSpaceKeyByte, 0);
    space_poke_byte(game, kSetAsideKey, 0);
}

bool stations_run(const SpaceGame& game) {
    return space_peek_word(game, kStationsRun) != 0;
}

bool crew_record_may_open(const SpaceGame& game) {
    return game.ui_mode && !game.observer && !game.scan_prompt &&
           space_peek_byte(game, kCargoTransfer) == 0;
}

// The crew record of member n as a nested screen: everything but what the routine wrote into
// the party block and the side segment comes back as it was.
std::uint16_t crew_record(SpaceGame& game, std::uint8_t n) {
    space_cursor_hide(game);
    // The image and the planes are written back into their own buffers, from copies placed
    // so that neither copy runs at a heap block's alignment to the other.
    engine::heap::KeptBytes image(game.image);
    const auto dac = game.dac;
    const auto style = game.assets.style;
    const auto box = game.pointer_box;
    engine::heap::KeptBytes planes(game.assets.fb.planes.bytes());
    const auto palette = game.assets.fb.palette;
    const auto surface = engine::textlog::export_surface(game.assets.fb);
    clear_keys(game);
    if (stations_run(game)) {
        back_buffer(game);
    } else {
        space_poke_word(game, kStationsRun, 1);
        game.pointer_box = {0, 622, 0, 192};
        redraw_active_station(game);
    }
    host::RoutineResult result;
    {
        StationHost host(Bytes(0x10000, 0), game, 0xFEFE, 0);
        result = station_dispatcher(host, "crew_record", host::args_of({n}));
    }
    if (game.assets.fb.planes.size() == planes.size())
        planes.give(std::span(game.assets.fb.planes.data(), planes.size()));  // marks all written
    else
        game.assets.fb.planes = engine::Bytes(planes.bytes().begin(), planes.bytes().end());
    game.assets.fb.palette = palette;
    std::vector<std::uint32_t> pixels;
    if (game.host)
        if (auto transport = game.host->take_transport()) pixels = std::move(transport->frame);
    if (auto r = engine::textlog::import_surface(game.assets.fb, surface, std::move(pixels)); !r)
        engine::report_fault(game.host.get(), "S: crew record: " + r.error());
    if (game.image.size() != image.size()) engine::panic("S: crew record changed the image length");
    image.give(game.image);
    game.dac = dac;
    game.assets.style = style;
    game.pointer_box = box;
    clear_keys(game);
    if (result.is_err() && result.text != kPartyDead)
        engine::report_fault(game.host.get(), "S: crew record: " + result.text);
    return 256;
}

// The station key code of scan code s, 0 when it gives none.
std::uint16_t translate(SpaceGame& game, std::uint8_t s) {
    if (const std::uint16_t c = fixed_code(s); c != 0) return c;
    if (s >= 96 && s <= 103 && game.ui_mode && stations_run(game)) {
        game.pending_key = static_cast<std::uint32_t>(s - 96);
        game.pending_key_value = static_cast<std::uint32_t>(s - 96);
        return 86;
    }
    if (s >= kF1 && s <= kF1 + 4 && crew_record_may_open(game))
        return crew_record(game, static_cast<std::uint8_t>(s - kF1));
    if (s == 70) return 0;
    return space_peek_byte(game, static_cast<std::uint16_t>(kKeyTable + s));
}

}  // namespace

std::uint16_t translate_station_key(SpaceGame& game) {
    play::station_command_prompt(game, "4707");
    if (space_peek_byte(game, kSpaceKeyByte) == 0 && space_peek_byte(game, kSetAsideKey) != 0) {
        space_poke_byte(game, kSpaceKeyByte, space_peek_byte(game, kSetAsideKey));
        space_poke_byte(game, kSetAsideKey, 0);
    }
    space_cursor_show(game);
    for (;;) {
        while (space_peek_byte(game, kSpaceKeyByte) == 0) space_mouse_tick(game);
        if (space_peek_byte(game, kSpaceKeyByte) == kKeyClick) {
            const auto [has_map, map] = station_click_map(game);
            if (has_map) mouse_command(game, map);
            if (space_peek_byte(game, kSpaceKeyByte) == kKeyClick) {
                space_poke_byte(game, kSpaceKeyByte, 0);
                play::station_command_prompt(game, "4707");
                continue;
            }
        }
        const std::uint16_t c = translate(game, space_peek_byte(game, kSpaceKeyByte));
        if (c != 0) {
            clear_keys(game);
            space_cursor_hide(game);
            return c;
        }
        if (game.observer)
            space_report_event(game, kEventFrame);
        else
            space_hand_frame(game);
        // An agent's hand-off returns at once while the key byte is set: drop the key and ask
        // again rather than spin.
        if (game.host && game.host->agent_driven()) {
            space_poke_byte(game, kSpaceKeyByte, 0);
            play::station_command_prompt(game, "4707");
        }
    }
}

}  // namespace ks1::state
