#include "ks1/ground/items/item_screens.h"

#include <initializer_list>

#include "ks1/ground/items/inventory.h"
#include "ks1/ground/state_memory.h"

namespace ks1::item_screens {

namespace {

void note(GroundGame& game, std::string_view name, std::initializer_list<std::uint16_t> args) {
    trace::record_event(game.trace, name, std::span(args.begin(), args.size()), 0, 0);
}

}  // namespace

void draw_screen(GroundGame& game, std::uint16_t m, bool skills) {
    note(game, "draw_screen", {m, static_cast<std::uint16_t>(skills ? 1 : 0)});
    if (!skills) return;
    // The page lists up to 21 skills from its first; reaching the last skill ends the paging.
    auto i = static_cast<std::uint16_t>(state::peek_ds(game, inventory::kSkillStart, 2));
    unsigned listed = 0;
    while (i <= 79 && listed < 21) {
        if (inventory::skill_level(game, m, i) != 0) ++listed;
        ++i;
    }
    if (i > 79) state::poke_ds_word(game, inventory::kSkillEnd, 1);
}
void draw_cell(GroundGame& game, std::uint16_t m, std::uint16_t s) {
    note(game, "draw_cell", {m, s});
}
void erase_cell(GroundGame& game, std::uint16_t m, std::uint16_t s) {
    note(game, "erase_cell", {m, s});
}
void outline_cell(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint8_t colour) {
    note(game, "outline_cell", {m, s, colour});
}
void show_prompt(GroundGame& game, std::uint16_t v) {
    note(game, "show_prompt", {v});
}
void detail_view(GroundGame& game, std::uint16_t m, std::uint16_t e, std::uint16_t v) {
    note(game, "detail_view", {m, e, v});
}
void draw_member_gauge(GroundGame& game, std::uint16_t t) {
    note(game, "draw_member_gauge", {t});
}

}  // namespace ks1::item_screens
