/*
 * Draws a crew member's record panel and moves through it: skill pages, the detail view of an
 * action row, shapes, the career line and number text. The page start, selected slot and detail
 * state live as cells in the game image, so the panel functions set those cells and then call the
 * drawing routines by name through StationHost. An error from such a call ends the function and is
 * passed up. The state::own functions at the end are the entry points by name; they narrow the raw
 * arguments and turn results into RoutineResult. The two readers at the top fetch strings and
 * label tables from far memory.
 */
#include "ks1/space/station_panels.h"

#include <array>
#include <string>

#include "engine/play/decision.h"
#include "ks1/chargen/skills.h"
#include "ks1/play/prompts.h"
#include "ks1/space/crew_inventory.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_text.h"
#include "ks1/space/station_host.h"
#include "ks1/space/stations/own_routines.h"

namespace ks1 {
namespace {

using host::arg;
using host::RoutineResult;

// These two limits bound the search for an end marker, so that data without one ends in an error
// instead of an endless read.
constexpr std::size_t kTextLimit = 4096;
constexpr std::size_t kLabelLimit = 64;
constexpr std::uint16_t kSkills = 299;  // member record: one byte a skill id
constexpr std::uint16_t kSpaceKeyByte = 0x483A;
constexpr std::uint16_t kLastSkill = 79;
constexpr std::uint32_t kSkillsPerPage = 21;

std::uint16_t low16(std::int32_t v) {
    return static_cast<std::uint16_t>(v);
}

// Members lie 256 bytes apart, but field offsets may exceed 255: the first skill byte of member 2
// is at 512 + 299 = 811.
std::uint16_t member_index(std::int32_t member, std::int32_t offset) {
    return low16(256 * member + offset);
}

engine::Bytes decimal(std::int32_t v) {
    const std::string s = std::to_string(v);
    return {s.begin(), s.end()};
}

// One byte more than the text is written for the closing zero, so the target needs room for size +
// 1 bytes.
void poke_text(SpaceGame& game, std::uint16_t at, engine::ByteView text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        state::space_poke_byte(game, static_cast<std::uint16_t>(at + i), text[i]);
    state::space_poke_byte(game, static_cast<std::uint16_t>(at + text.size()), 0);
}

// Only success or failure of the routine is kept; its integer result is dropped.
engine::Result<void> panel(StationHost& h, std::string_view name,
                           std::initializer_list<std::int32_t> words) {
    auto r = h.call_routine_int(name, host::args_of(words));
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

// A level of 0 never counts. The range check on id protects the cast to eight bits, where 256
// would turn into skill 0.
bool skill_counts(std::uint8_t level, std::int32_t id) {
    if (level == 0) return false;
    return !(skills::unused_skills_flag() != 0 && id >= 0 && id <= 255 &&
             skills::is_unused_slot(static_cast<std::uint8_t>(id)));
}

void present(SpaceGame& game) {
    state::space_present_frame_hooked(game);
}

RoutineResult of(engine::Result<void> r) {
    return r ? RoutineResult::ok() : RoutineResult::err(std::move(r.error()));
}

}  // namespace

// The closing zero is not part of the result. As the zero must lie within the first 4096 bytes,
// the longest accepted text has 4095.
engine::Result<engine::Bytes> host::read_space_cstring(SpaceServices& services,
                                                       std::uint16_t offset,
                                                       std::uint16_t segment) {
    engine::Bytes text;
    for (std::size_t i = 0; i < kTextLimit; ++i) {
        const std::uint8_t b =
            read_far_byte(services, static_cast<std::uint16_t>(offset + i), segment);
        if (b == 0) return text;
        text.push_back(b);
    }
    return engine::fail("S host: unterminated string");
}

// A record takes nine bytes: row word, column word, far pointer to the text (offset, then segment)
// and a colour byte. The end marker uses up one of the 64 records read, so a table can hold at
// most 63 labels.
engine::Result<std::vector<SpaceLabel>> host::read_label_table(SpaceServices& services,
                                                               std::uint16_t offset,
                                                               std::uint16_t segment) {
    std::vector<SpaceLabel> labels;
    for (std::size_t f = 0; f < kLabelLimit; ++f) {
        std::array<std::uint8_t, 9> r{};
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = read_far_byte(services, static_cast<std::uint16_t>(offset + 9 * f + i), segment);
        // A colour of 0xFF ends the table before the other eight bytes are looked at, so their
        // content does not matter in the last record.
        if (r[8] == 0xFF) return labels;
        const auto word = [&](std::size_t i) {
            return static_cast<std::uint16_t>(r[i] | r[i + 1] << 8);
        };
        SpaceLabel label;
        label.row = static_cast<std::int16_t>(word(0));
        label.column = static_cast<std::int16_t>(word(2));
        label.colour = r[8];
        // A pointer of 0:0 means no text: the label is still returned, with its text empty. An
        // offset of 0 in a nonzero segment is followed as usual.
        if (word(4) != 0 || word(6) != 0) {
            auto text = read_space_cstring(services, word(4), word(6));
            if (!text) return std::unexpected(std::move(text.error()));
            label.text = std::move(*text);
        }
        labels.push_back(std::move(label));
    }
    return engine::fail("S host: unterminated label table");
}

// Does nothing once the end cell is set. Otherwise it finds the start of the next page by walking
// the skills from the current start.
engine::Result<void> panels::next_skill_page(StationHost& h, std::int32_t member) {
    SpaceGame& g = h.game;
    if (state::space_peek_word(g, kSkillEnd) != 0) return {};
    std::int32_t first = static_cast<std::int16_t>(state::space_peek_word(g, kSkillFirst));
    if (first <= kLastSkill) {
        std::uint32_t counted = 0;
        std::int32_t j = first;
        // A page is measured in skills that count, not in ids. If all count, a page starting at 0
        // stops at id 20 and the next begins at 21; if some do not, it stretches over more ids.
        // Levels are read through the current far pointer, which must therefore point at the
        // member records.
        for (;; ++j) {
            if (skill_counts(h.read_ptr_u8(member_index(member, kSkills + j)), j)) ++counted;
            if (counted == kSkillsPerPage || j >= kLastSkill) break;
        }
        first = j + 1;
    }
    // A start of 80, one past the last skill, still passes and is drawn; anything higher leaves
    // the panel as it is.
    if (first > kLastSkill + 1) return {};
    state::back_buffer(g);
    // The call below passes only the member and 1, so the new page start must already be in the
    // image.
    state::space_poke_word(g, kSkillFirst, low16(first));
    auto r = panel(h, "draw_inventory_panel", {member, 1});
    if (!r) return r;
    state::select_draw_page(g);
    return {};
}

// Returns without drawing when the first page is already the current one.
engine::Result<void> panels::first_skill_page(StationHost& h, std::int32_t member) {
    SpaceGame& g = h.game;
    if (state::space_peek_word(g, kSkillFirst) == 0) return {};
    state::back_buffer(g);
    state::space_poke_word(g, kSkillFirst, 0);
    auto r = panel(h, "draw_inventory_panel", {member, 1});
    if (!r) return r;
    // Cleared after the drawing, so it overrides whatever value the drawing left there. While this
    // cell is nonzero, next_skill_page refuses to move.
    state::space_poke_word(g, kSkillEnd, 0);
    state::select_draw_page(g);
    return {};
}

// Shows the detail view for one action row, waits for a key, then puts the normal panel back with
// that row highlighted. It returns early, drawing nothing, when the row has no item to show.
engine::Result<void> panels::show_inventory_action_details(StationHost& h, std::int32_t member,
                                                           std::int32_t row) {
    SpaceGame& g = h.game;
    // The unsigned cast makes negative rows large, so one comparison rejects everything outside 0
    // to 7.
    if (static_cast<std::uint32_t>(row) > 7)
        return engine::fail("S host: record detail row " + std::to_string(row));
    const auto i = static_cast<std::uint16_t>(row);
    std::uint16_t icon =
        state::space_peek_word(g, static_cast<std::uint16_t>(kActionIcons + 2 * i));
    const std::uint16_t kept = state::space_peek_word(g, kSelectedSlot);

    // Row 7 needs a selected item and looks for one when none is chosen. The cell holds the slot
    // plus one, because 0 means no selection: slot 4 is stored as 5.
    if (i == 7 && kept == 0) {
        const auto slot = state::next_inventory_item(g, low16(member));
        if (!slot) return {};
        state::space_poke_word(g, kSelectedSlot, static_cast<std::uint16_t>(*slot + 1));
        state::space_poke_word(g, kDetailOpen, 1);
    }
    // Rows 2 and 3 show the items in slots 21 and 22. An empty slot ends the call, and an item of
    // any category but 2 replaces the row's icon with 17.
    if (i == 2 || i == 3) {
        const std::uint16_t hand = i == 2 ? 21 : 22;
        if (state::slot_word(g, low16(member), hand) == 0) return {};
        if (state::inventory_item_category(g, low16(member), hand) != 2) icon = 17;
    }

    state::back_buffer(g);
    if (auto r = panel(h, "draw_inventory_panel", {member, 0}); !r) return r;
    // draw_shape picks its source by this pointer, so it is set right before the icon, after the
    // panel has been drawn. Row 3 puts the icon at 84 + 24 = 108.
    state::space_poke_dword(g, kShapePointer, state::space_peek_dword(g, kDetailShapes));
    draw_shape(g, icon, static_cast<std::int16_t>(84 + 8 * i), 184);
    if (auto r = panel(h, "draw_inventory_detail_panel", {member, row, icon}); !r) return r;
    present(g);

    // A key left over from before the panel appeared must not be taken as the answer to it.
    state::space_poke_byte(g, kSpaceKeyByte, 0);
    static constexpr std::array<prompts::OptionEntry, 2> kOptions{{
        {"continue", "Continue", 0x20},
        {"back", "Back", 0x1B},
    }};
    play::submit_space_prompt(g, prompts::list_prompt("s", "1247D", engine::play::kAck, kOptions));
    state::wait_translated_key(g);

    state::space_poke_word(g, kDetailOpen, 0);
    // Row 7 always ends with no selection, even if one existed on entry; the other rows get back
    // the slot saved at the start.
    state::space_poke_word(g, kSelectedSlot, i == 7 ? 0 : kept);
    if (auto r = panel(h, "draw_inventory_panel", {member, 0}); !r) return r;
    if (auto r = panel(h, "highlight_inventory_action", {row}); !r) return r;
    present(g);
    return {};
}

// Works in two ways: any pointer other than kRecordShapes goes to the station item drawing, while
// the record shapes come from a loaded drawing set.
void panels::draw_shape(SpaceGame& g, std::uint16_t shape, std::int16_t row, std::int16_t column) {
    if (state::space_peek_dword(g, kShapePointer) != kRecordShapes) {
        state::space_draw_station_item(g, shape, row, column);
        return;
    }
    // Shape numbers with the top bit set draw nothing, which includes -1 after its cut to 0xFFFF.
    // A missing drawing set or a number past its end is also skipped without an error.
    if (shape & 0x8000) return;
    const auto it = g.assets.drawings.find("CH.LY");
    if (it == g.assets.drawings.end() || shape >= it->second.size()) return;
    engine::textlog::draw_glyph(g.assets.fb, 0, state::space_draw_page(g), it->second, shape, row,
                                column, g.assets.style);
}

void panels::draw_career(SpaceGame& g, std::int32_t member, std::uint16_t row,
                         std::uint16_t column) {
    const std::uint8_t career = state::party_byte(g, low16(256 * member + 290));
    const std::uint8_t rank = state::party_byte(g, low16(256 * member + 291));
    state::set_text_position(g, row, column);
    state::draw_text(g, state::image_cstring(g, kCareerLead));
    if (auto name =
            state::space_far_string(g, static_cast<std::uint16_t>(kCareerNames + 4 * career)))
        state::draw_text(g, *name);
    // Career 3 has a name but no rank title, so the line ends here.
    if (career == 3) return;
    state::draw_character(g, ' ');
    // The title table has five entries for each rank, one per career: rank 2 with career 1 reads
    // entry 5 * 2 + 1 = 11. The byte found there selects a far pointer in the title names, four
    // bytes each.
    const std::uint8_t title =
        state::space_peek_byte(g, static_cast<std::uint16_t>(kRankTitles + 5 * rank + career));
    if (auto text = state::space_far_string(g, static_cast<std::uint16_t>(kTitleNames + 4 * title)))
        state::draw_text(g, *text);
}

// Splits the value by whole division: 125 gives 12 and 5, joined by the separator from the image
// and followed by the suffix. The returned offset names a fixed buffer, so the next call
// overwrites the text.
std::uint16_t panels::format_tenths(SpaceGame& g, std::int16_t value, engine::ByteView suffix) {
    const std::int32_t whole = value / 10;
    const std::int32_t tenth = value - 10 * whole;
    // number_to_string leaves the last number's text in its buffer.
    poke_text(g, kNumberText, decimal(whole));
    poke_text(g, kNumberText, decimal(tenth));
    engine::Bytes text = decimal(whole);
    const engine::Bytes separator = state::image_cstring(g, kTenthsSeparator);
    text.insert(text.end(), separator.begin(), separator.end());
    const engine::Bytes d = decimal(tenth);
    text.insert(text.end(), d.begin(), d.end());
    text.insert(text.end(), suffix.begin(), suffix.end());
    poke_text(g, kTenthsText, text);
    return kTenthsText;
}

// Flipping the top bit of each character turns '5' from 0x35 into 0xB5, and the same changed bytes
// go to the number buffer and to the screen.
void state::print_number(SpaceGame& g, std::int16_t value) {
    engine::Bytes text = decimal(value);
    for (std::uint8_t& b : text) b ^= 0x80;
    poke_text(g, panels::kNumberText, text);
    draw_text(g, text);
}

// The stage's own routines by name.
RoutineResult state::own::draw_shape(StationHost& h, host::Args a) {
    panels::draw_shape(h.game, low16(arg(a, 0)), static_cast<std::int16_t>(arg(a, 1)),
                       static_cast<std::int16_t>(arg(a, 2)));
    return RoutineResult::ok();
}

RoutineResult state::own::draw_career(StationHost& h, host::Args a) {
    panels::draw_career(h.game, static_cast<std::int16_t>(arg(a, 0)), low16(arg(a, 1)),
                        low16(arg(a, 2)));
    return RoutineResult::ok();
}

RoutineResult state::own::format_tenths(StationHost& h, host::Args a) {
    // The suffix is copied out before any buffer is written, so it may itself lie in one of the
    // text buffers that the formatting overwrites.
    auto suffix = host::read_space_cstring(h, low16(arg(a, 1)), low16(arg(a, 2)));
    if (!suffix) return RoutineResult::err(std::move(suffix.error()));
    const std::uint16_t at =
        panels::format_tenths(h.game, static_cast<std::int16_t>(arg(a, 0)), *suffix);
    // The result is a far pointer, offset first and then the data segment.
    return RoutineResult::ok(at, h.data_segment());
}

RoutineResult state::own::first_skill_page(StationHost& h, host::Args a) {
    return of(panels::first_skill_page(h, static_cast<std::int16_t>(arg(a, 0))));
}

RoutineResult state::own::next_skill_page(StationHost& h, host::Args a) {
    return of(panels::next_skill_page(h, static_cast<std::int16_t>(arg(a, 0))));
}

RoutineResult state::own::show_inventory_action_details(StationHost& h, host::Args a) {
    // The row is passed on uncut so that the range check sees its full value: 65536 is rejected
    // instead of becoming row 0.
    return of(
        panels::show_inventory_action_details(h, static_cast<std::int16_t>(arg(a, 0)), arg(a, 1)));
}

}  // namespace ks1
