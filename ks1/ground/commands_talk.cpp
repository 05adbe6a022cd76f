#include "ks1/ground/commands_talk.h"

#include "ks1/ground/menus/text.h"
#include "ks1/ground/render/pages.h"
#include "ks1/ground/state/state_memory.h"

namespace ks1::commands_talk {

namespace {

void set_shadow_bit(GroundGame& game, bool on) {
    const auto flags = static_cast<std::uint8_t>(state::peek_ds(game, menu::kTextFlags, 1));
    state::poke_ds_byte(game, menu::kTextFlags, on ? flags | 1u : flags & 0xFEu);
}

}  // namespace

void show_reply_box(GroundGame& game, ByteView text) {
    menu::set_text_colour(game, kReplyColour);
    set_shadow_bit(game, true);
    render::front_buffer(game);
    menu::draw_ground_ly_item(game, 1, 54, 0);
    menu::print_box_text(game, text, true);
    render::back_buffer(game);
    set_shadow_bit(game, false);
}

}  // namespace ks1::commands_talk
