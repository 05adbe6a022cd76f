/*
 * Runs a station routine by name with a list of argument words. station_dispatcher offers the name
 * to the table of subsystem 12 first, on a lowered stack, and turns to kOwnTable only when that
 * reports the name as not handled. The adapters in kOwnTable narrow the words, do the work or call
 * the function that does it, and hand a result back in AX and DX. The gunner station re-enters
 * through StationCallRecord, which builds a new host around the same scratch buffer, so the buffer
 * has one owner at a time and is moved back after the call.
 */
#include "ks1/space/station_dispatcher.h"

#include <fmt/format.h>
#include <algorithm>
#include <vector>

#include "engine/core/utf8.h"
#include "ks1/space/cargo_transfer.h"
#include "ks1/space/crew_inventory.h"
#include "ks1/space/encounters.h"
#include "ks1/space/gun_station.h"
#include "ks1/space/select_rect.h"
#include "ks1/space/ship_stations.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_text.h"
#include "ks1/space/station_host.h"
#include "ks1/space/stations/own_routines.h"
#include "ks1/space/stations/stations.h"
#include "ks1/space/system_view.h"

namespace ks1::state {
namespace {

using host::arg;
using host::Args;
using host::RoutineResult;

constexpr std::uint32_t kDispatcherFrameBytes = 1024;
// A lowered stack below this would put the callee's records into the party block.
constexpr std::uint32_t kLowestStack = kScratchStart + kDispatcherFrameBytes;
constexpr std::uint16_t kShapePointer = 0x4996;  // u32: the current shape far pointer
constexpr std::uint16_t kDefinitionPointer = 0x3AAC;

std::uint16_t w16(Args a, std::size_t i) {
    return static_cast<std::uint16_t>(arg(a, i));
}
std::int16_t s16(Args a, std::size_t i) {
    return static_cast<std::int16_t>(arg(a, i));
}
std::uint8_t b8(Args a, std::size_t i) {
    return static_cast<std::uint8_t>(arg(a, i));
}

// A 32-bit value or far pointer is returned with its low word or offset in AX and its high word or
// segment in DX; a routine without a result leaves both 0.
RoutineResult done(std::uint16_t ax = 0, std::uint16_t dx = 0) {
    return RoutineResult::ok(ax, dx);
}

template <void (*F)(SpaceGame&)>
RoutineResult plain(StationHost& h, Args) {
    F(h.game);
    return done();
}

// Lends the scratch buffer to a record for the length of the run, because the gunner station calls
// other routines through it. h.scratch is moved from until the buffer comes back, so nothing may
// use it in between.
RoutineResult gun(StationHost& h, Args a) {
    StationCallRecord record(std::move(h.scratch), h.stack);
    auto r = state::gun(h.game, w16(a, 0), record);
    // Taken back before the result is looked at, so a failed run also returns the buffer.
    h.scratch = std::move(record.scratch);
    return r ? done() : RoutineResult::err(std::move(r.error()));
}

RoutineResult update_encounter_countdown_routine(StationHost& h, Args a) {
    return done(update_encounter_countdown(h.game, w16(a, 0), arg(a, 1) != 0));
}

RoutineResult rand(StationHost& h, Args) {
    return done(space_random(h.game));
}

RoutineResult run_tasks_routine(StationHost& h, Args a) {
    return done(run_tasks(h.game, w16(a, 0)));
}

RoutineResult poll_tasks(StationHost& h, Args) {
    run_tasks(h.game, 0xFFFF);
    return done();
}

RoutineResult get_ticks(StationHost& h, Args) {
    const std::uint32_t t = space_get_ticks(h.game);
    return done(static_cast<std::uint16_t>(t), static_cast<std::uint16_t>(t >> 16));
}

RoutineResult mouse_command_routine(StationHost& h, Args a) {
    mouse_command(h.game, w16(a, 0));
    return done();
}

RoutineResult draw_station_frame(StationHost& h, Args) {
    redraw_active_station(h.game);
    return done();
}

RoutineResult fill_rect(StationHost& h, Args a) {
    space_fill_rect(h.game, s16(a, 0), s16(a, 1), s16(a, 2), s16(a, 3), b8(a, 4));
    return done();
}

RoutineResult draw_image(StationHost& h, Args a) {
    space_draw_station_item(h.game, w16(a, 0), s16(a, 1), s16(a, 2));
    return done();
}

RoutineResult draw_labels_routine(StationHost& h, Args a) {
    auto labels = host::read_label_table(h, w16(a, 0), w16(a, 1));
    if (!labels) return RoutineResult::err(std::move(labels.error()));
    draw_labels(h.game, *labels, s16(a, 2), s16(a, 3));
    return done();
}

RoutineResult draw_text_routine(StationHost& h, Args a) {
    auto text = host::read_space_cstring(h, w16(a, 0), w16(a, 1));
    if (!text) return RoutineResult::err(std::move(text.error()));
    draw_text(h.game, *text);
    return done();
}

RoutineResult set_color_routine(StationHost& h, Args a) {
    set_color(h.game, w16(a, 0));
    return done();
}

RoutineResult set_palette_routine(StationHost& h, Args a) {
    set_palette_color(h.game, w16(a, 0), w16(a, 1));
    return done();
}

RoutineResult set_text_position_routine(StationHost& h, Args a) {
    set_text_position(h.game, w16(a, 0), w16(a, 1));
    return done();
}

RoutineResult set_text_origin_routine(StationHost& h, Args a) {
    set_text_origin(h.game, w16(a, 0), w16(a, 1));
    return done();
}

RoutineResult set_cursor_mode_routine(StationHost& h, Args a) {
    set_cursor_mode(h.game, w16(a, 0));
    return done();
}

RoutineResult set_viewport_routine(StationHost& h, Args a) {
    set_viewport(h.game, w16(a, 0), w16(a, 1), w16(a, 2), w16(a, 3));
    return done();
}

RoutineResult select_font_routine(StationHost& h, Args a) {
    select_font(h.game, b8(a, 0));
    return done();
}

RoutineResult finish_text_routine(StationHost& h, Args a) {
    finish_text(h.game, b8(a, 0));
    return done();
}

RoutineResult draw_character_routine(StationHost& h, Args a) {
    draw_character(h.game, b8(a, 0));
    return done();
}

RoutineResult draw_rectangle_routine(StationHost& h, Args a) {
    draw_rectangle(h.game, s16(a, 0), s16(a, 1), s16(a, 2), s16(a, 3), b8(a, 4));
    return done();
}

RoutineResult draw_station_icon_routine(StationHost& h, Args a) {
    draw_station_icon(h.game, w16(a, 0), s16(a, 1), s16(a, 2), arg(a, 3) != 0);
    return done();
}

RoutineResult draw_portrait_routine(StationHost& h, Args a) {
    draw_portrait(h.game, s16(a, 0), b8(a, 1), s16(a, 2), s16(a, 3), s16(a, 4));
    return done();
}

// A segment of 0xA000 to 0xAE00 in steps of 0x200 is an EGA page.
std::optional<std::int16_t> ega_page(std::uint16_t segment) {
    // The mask lets only bits 9 to 11 vary, which leaves the eight segments 0xA000, 0xA200 and so
    // on up to 0xAE00.
    if ((segment & 0xF1FF) != 0xA000) return std::nullopt;
    // The sum has to be cut to 16 bits before the division: 0xA200 + 0x6000 is 0x10200, cut to
    // 0x200, which is page 1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(segment + 0x6000) / 512);
}

// Words 1 and 7 are the two page segments; words 2 to 5 go with the first and 8 and 9 with the
// second, while 0 and 6 are not read. Both segments are checked before the copy, so a bad one
// leaves the pages as they were.
RoutineResult copy_rect_routine(StationHost& h, Args a) {
    std::array<std::int16_t, 2> pages{};
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}}) {
        const std::uint16_t segment = w16(a, i == 0 ? 1 : 7);
        const auto page = ega_page(segment);
        if (!page)
            return RoutineResult::err(
                fmt::format("S host: copy_rect segment 0x{:X} is not an EGA page", segment));
        pages[i] = *page;
    }
    copy_rect(h.game, pages[0], s16(a, 2), s16(a, 3), s16(a, 4), s16(a, 5), pages[1], s16(a, 8),
              s16(a, 9));
    return done();
}

RoutineResult select_shapes(StationHost& h, Args a) {
    space_poke_dword(h.game, kShapePointer,
                     static_cast<std::uint32_t>(w16(a, 1)) << 16 | w16(a, 0));
    return done();
}

// Six bytes come from the far pointer in words 0 and 1, the offset wrapping within its segment;
// without both words the values stay 0.
RoutineResult draw_attributes_routine(StationHost& h, Args a) {
    std::array<std::uint8_t, 6> values{};
    if (a.size() >= 2)
        for (std::uint16_t i = 0; i < 6; ++i)
            values[i] =
                host::read_far_byte(h, static_cast<std::uint16_t>(w16(a, 0) + i), w16(a, 1));
    draw_attributes(h.game, values, arg(a, 2) != 0);
    return done();
}

// Thirty times the sum of bytes 278 and 280, counted from the member's 256-byte step: values 10
// and 12 give 660. Two full bytes give 15300, so the result fits AX.
RoutineResult weight_limit(StationHost& h, Args a) {
    const std::int64_t base = std::int64_t{w16(a, 0)} * 256;
    const auto byte_at = [&](std::int64_t at) -> std::uint32_t {
        return at >= 0 ? party_byte(h.game, static_cast<std::size_t>(at)) : 0;
    };
    return done(static_cast<std::uint16_t>(30 * (byte_at(base + 278) + byte_at(base + 280))));
}

// Only a negative second word changes anything: it is a one-based index with its sign turned, so
// for a first word of 0, -1 raises party byte 380 and -2 raises byte 381. AX is 1 either way.
RoutineResult improve_skill(StationHost& h, Args a) {
    if (a.size() >= 2 && s16(a, 1) < 0) {
        const auto at = static_cast<std::uint16_t>(w16(a, 0) * 256 - s16(a, 1) + 379);
        set_party_byte(h.game, at, static_cast<std::uint8_t>(party_byte(h.game, at) + 1));
    }
    return done(1);
}

// Lookup finds an offset inside a block, and kPointer names the far pointer to that block's start.
// AX is the pointer's offset plus the found one, DX the unchanged segment; when nothing is found
// both are 0, a null far pointer.
template <std::optional<std::uint16_t> (*Lookup)(SpaceGame&, std::uint16_t, std::uint16_t),
          std::uint16_t kPointer>
RoutineResult inventory_pointer(StationHost& h, Args a) {
    const auto found = Lookup(h.game, w16(a, 0), w16(a, 1));
    if (!found) return done();
    return done(static_cast<std::uint16_t>(space_peek_word(h.game, kPointer) + *found),
                space_peek_word(h.game, kPointer + 2));
}

// Succeeds without doing anything, so a station that calls it does not end in the unwired-name
// error.
RoutineResult release_buffer(StationHost&, Args) {
    return done();
}

// Picks a quadrant around (185, 185), with 185 itself on the lower side: (200, 100) gives 1, (100,
// 100) gives 2, (100, 200) gives 3 and (200, 200) gives 4. With no words the answer is 2, and with
// just the first the second counts as not above 185.
RoutineResult direction_sector(StationHost&, Args a) {
    if (a.empty()) return done(2);
    const bool right = s16(a, 0) > 185;
    if (a.size() >= 2 && s16(a, 1) > 185) return done(right ? 4 : 3);
    return done(right ? 1 : 2);
}

// Scales v out of m to a bar of n: 30 of 40 on a bar of 20 gives 15. A value above its maximum
// gives the whole bar.
RoutineResult scaled_bar_value(StationHost&, Args a) {
    if (a.empty()) return done();
    const std::int32_t v = s16(a, 0);
    const std::int32_t m = s16(a, 1);
    const std::int32_t n = s16(a, 2);
    // Tested first, so a maximum of 0 with a positive value gives the full bar and not an empty
    // one.
    if (m < v) return done(static_cast<std::uint16_t>(n));
    if (m == 0 || v <= 0) return done();
    // Here v lies in 1..m, so m is positive and the division is defined.
    return done(static_cast<std::uint16_t>((v & 0x7FFF) * n / m));
}

// Adds the low byte of word 2 to each character in place, wrapping at 256, so 0xFF lowers each by
// one. The terminator is left alone, and the pointer that came in goes back in AX and DX.
RoutineResult shift_string(StationHost& h, Args a) {
    if (a.size() < 2) return done(w16(a, 0));
    const std::uint16_t offset = w16(a, 0);
    const std::uint16_t segment = w16(a, 1);
    // The limit of 4096 bytes ends the loop on a text with no NUL.
    for (std::uint16_t i = 0; i < 4096; ++i) {
        const auto at = static_cast<std::uint16_t>(offset + i);
        const std::uint8_t b = host::read_far_byte(h, at, segment);
        if (b == 0) break;
        host::write_far_byte(h, at, segment, static_cast<std::uint8_t>(b + b8(a, 2)));
    }
    return done(offset, segment);
}

// Loads nothing: the one accepted name, in any letter case, just selects the shapes at 8F00:0008.
// Another name is an error and leaves the shape pointer unchanged.
RoutineResult load_layout(StationHost& h, Args a) {
    auto name = host::read_space_cstring(h, w16(a, 0), w16(a, 1));
    if (!name) return RoutineResult::err(std::move(name.error()));
    std::string upper(name->begin(), name->end());
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper != "CH.LY")
        return RoutineResult::err("S host: load_layout `" +
                                  engine::utf8::lossy(std::string(name->begin(), name->end())) +
                                  "` is not the record's library");
    space_poke_dword(h.game, kShapePointer, 0x8F000008);
    return done(8, 0x8F00);
}

RoutineResult select_rect_routine(StationHost& h, Args a) {
    std::vector<MenuEntry> boxes;
    if (a.size() >= 3) boxes = host::read_rect_list(h, w16(a, 0), w16(a, 1), s16(a, 2));
    std::optional<engine::Bytes> keys;
    // A pointer of 0:0 means no hot keys, which reaches select_rect as nullopt and not as an empty
    // list.
    if (a.size() >= 7 && (w16(a, 6) != 0 || w16(a, 7) != 0)) {
        auto text = host::read_space_cstring(h, w16(a, 6), w16(a, 7));
        if (!text) return RoutineResult::err(std::move(text.error()));
        keys = std::move(*text);
    }
    const auto chosen =
        select_rect(h.game, boxes, boxes.size(), s16(a, 3), b8(a, 4), b8(a, 5),
                    keys ? std::optional<engine::ByteView>(*keys) : std::nullopt, false);
    return done(chosen.value_or(0xFFFF));
}

RoutineResult redraw_tactical_routine(StationHost& h, Args a) {
    return done(redraw_tactical(h.game, w16(a, 0)));
}

using Routine = RoutineResult (*)(StationHost&, Args);

struct Entry {
    std::string_view name;
    Routine routine;
};

// Sorted by name for the binary search.
constexpr auto kOwnTable = [] {
    // The size must equal the number of rows. A larger one leaves entries with an empty name and a
    // null routine, which an empty name would then find; a smaller one does not compile. Some rows
    // are second names for one routine, as the three flip names are.
    std::array<Entry, 86> table{{
        {"gun", gun},
        {"rand", rand},
        {"beep", plain<beep>},
        {"run_tasks", run_tasks_routine},
        {"poll_tasks", poll_tasks},
        {"get_ticks", get_ticks},
        {"snapshot_clock", plain<snapshot_clock>},
        {"update_cursor", plain<space_mouse_tick>},
        {"show_cursor", plain<space_cursor_show>},
        {"hide_cursor", plain<space_cursor_hide>},
        {"mouse_command", mouse_command_routine},
        {"flip_buffers", plain<space_present_frame_hooked>},
        {"flip_display", plain<space_present_frame_hooked>},
        {"flip_with_cursor", plain<space_present_frame_hooked>},
        {"translate_station_key", own::translate_station_key},
        {"draw_station_frame", draw_station_frame},
        {"redraw_active_station", draw_station_frame},
        {"inventory_slot_empty", own::inventory_slot_empty},
        {"back_buffer", plain<back_buffer>},
        {"select_draw_page", plain<select_draw_page>},
        {"fill_rect", fill_rect},
        {"fill_rectangle", fill_rect},
        {"draw_image", draw_image},
        {"draw_layout", draw_image},
        {"draw_shape", own::draw_shape},
        {"draw_career", own::draw_career},
        {"format_tenths", own::format_tenths},
        {"draw_labels", draw_labels_routine},
        {"draw_text", draw_text_routine},
        {"set_color", set_color_routine},
        {"set_text_color", set_color_routine},
        {"set_palette_color", set_palette_routine},
        {"set_station_colors", set_palette_routine},
        {"set_text_position", set_text_position_routine},
        {"set_text_origin", set_text_origin_routine},
        {"set_cursor_mode", set_cursor_mode_routine},
        {"set_viewport", set_viewport_routine},
        {"select_font", select_font_routine},
        {"finish_text", finish_text_routine},
        {"draw_character", draw_character_routine},
        {"draw_rectangle", draw_rectangle_routine},
        {"draw_station_icon", draw_station_icon_routine},
        {"draw_portrait", draw_portrait_routine},
        {"copy_rect", copy_rect_routine},
        {"select_shapes", select_shapes},
        {"long_to_string", own::long_to_string},
        {"number_to_string", own::number_to_string},
        {"draw_value_bar", own::draw_value_bar},
        {"draw_attributes", draw_attributes_routine},
        {"carried_weight", own::carried_weight},
        {"weight_limit", weight_limit},
        {"improve_skill", improve_skill},
        {"inventory_item_category", own::inventory_item_category},
        {"get_inventory_item_type", own::get_inventory_item_type},
        {"get_inventory_instance", inventory_pointer<get_inventory_instance, kCurrentPointer>},
        {"get_inventory_definition",
         inventory_pointer<get_inventory_definition, kDefinitionPointer>},
        {"inventory_slot_marker", own::inventory_slot_marker},
        {"can_swap_inventory_slots", own::can_swap_inventory_slots},
        {"draw_inventory_slot", own::draw_inventory_slot},
        {"draw_weapon_capacity", own::draw_weapon_capacity},
        {"draw_equipped_weapon", own::draw_equipped_weapon},
        {"swap_inventory_slots", own::swap_inventory_slots},
        {"transfer_selected_item", own::transfer_selected_item},
        {"unequip_inventory_item", own::unequip_inventory_item},
        {"equip_inventory_item", own::equip_inventory_item},
        {"select_inventory_slot", own::select_inventory_slot},
        {"highlight_inventory_slot", own::highlight_inventory_slot},
        {"draw_item_icon", own::draw_item_icon},
        {"draw_character_inventory", own::draw_character_inventory},
        {"draw_character_skills", own::draw_character_skills},
        {"draw_inventory_action", own::draw_inventory_action},
        {"highlight_inventory_action", own::highlight_inventory_action},
        {"unhighlight_inventory_action", own::unhighlight_inventory_action},
        {"read_translated_key", own::read_translated_key},
        {"first_skill_page", own::first_skill_page},
        {"next_skill_page", own::next_skill_page},
        {"show_inventory_action_details", own::show_inventory_action_details},
        {"release_buffer", release_buffer},
        {"direction_sector", direction_sector},
        {"scaled_bar_value", scaled_bar_value},
        {"shift_string", shift_string},
        {"load_layout", load_layout},
        {"select_rect", select_rect_routine},
        {"show_tactical_map", own::show_tactical_map},
        {"redraw_tactical", redraw_tactical_routine},
        {"update_encounter_countdown", update_encounter_countdown_routine},
    }};
    std::ranges::sort(table, {}, &Entry::name);
    return table;
}();

// Empty unless a StationTableScope has set it on this thread; other threads keep their own.
thread_local StationTable table_override;

// lower_bound gives the first name not below the one asked for, so an unknown name lands on a
// neighbour or the end; the equality test tells a hit from a neighbour.
const Entry* find_own(std::string_view name) {
    const auto it = std::ranges::lower_bound(kOwnTable, name, {}, &Entry::name);
    return it != kOwnTable.end() && it->name == name ? &*it : nullptr;
}

}  // namespace

// A table put in by a scope replaces the real one completely: names it does not handle are not
// passed on to call_station_routine from here.
RoutineResult call_station_table(host::SpaceServices& services, std::string_view name, Args words,
                                 std::uint32_t stack) {
    if (table_override) return table_override(services, name, words, stack);
    return stations::call_station_routine(services, name, words, stack);
}

StationTableScope::StationTableScope(StationTable table)
    : previous_(std::exchange(table_override, std::move(table))) {}

// Has to run on the thread that made the scope, and in reverse order for nested scopes; otherwise
// a different table comes back.
StationTableScope::~StationTableScope() {
    table_override = std::move(previous_);
}

bool own_routine_known(std::string_view name) {
    return find_own(name) != nullptr;
}

// The table's success or error is final; only a not-handled answer moves on to kOwnTable. A dead
// party fails the call before either is asked.
RoutineResult station_dispatcher(StationHost& host, std::string_view name, Args words) {
    if (host.game.party_dead) return RoutineResult::err(std::string(kPartyDead));
    if (name == "format_columns") name = "remap_numeric_glyphs";

    const std::uint32_t kept = host.stack;
    // A stack at kScratchStart + 2048 still passes and is lowered to kScratchStart + 1024; one
    // byte less is refused. This also puts an end to station calls that keep nesting through the
    // table.
    if (kept < kLowestStack + kDispatcherFrameBytes)
        return RoutineResult::err("S host: station call nesting too deep");
    host.stack = kept - kDispatcherFrameBytes;
    RoutineResult r = call_station_table(host, name, words, host.stack);
    // Put back before kOwnTable is tried, so own routines, and the record gun builds from h.stack,
    // start from the caller's stack.
    host.stack = kept;
    if (!r.is_not_handled()) return r;

    if (const Entry* entry = find_own(name)) return entry->routine(host, words);
    return RoutineResult::err(host::unwired_text(name));
}

RoutineResult station_call(StationCallRecord& record, SpaceGame& game, std::string_view name,
                           std::span<const std::int16_t> words) {
    // Widening keeps the sign: -1 stays -1 for s16, and w16 turns it into 0xFFFF.
    std::vector<std::int32_t> wide(words.begin(), words.end());
    StationHost host(std::move(record.scratch), game, record.stack, 0);
    RoutineResult r = station_dispatcher(host, name, wide);
    // Returned on failure too, so the record can make further calls with the buffer.
    record.scratch = std::move(host.scratch);
    return r;
}

}  // namespace ks1::state

namespace ks1 {

host::RoutineResult StationCallRecord::call(SpaceGame& game, std::string_view name,
                                            std::span<const std::int16_t> words) {
    return state::station_call(*this, game, name, words);
}

host::RoutineResult StationCallRecord::station_menu(
    SpaceGame& game, std::span<const MenuEntry> entries, std::size_t count, std::int16_t limit,
    std::int16_t current, std::optional<engine::ByteView> hot_keys, bool use_routine) {
    return state::station_menu(*this, game, entries, count, limit, current, hot_keys, use_routine);
}

}  // namespace ks1
