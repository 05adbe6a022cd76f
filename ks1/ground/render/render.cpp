#include "ks1/ground/render/render.h"

#include <string>

#include "ks1/ground/state_draw.h"
#include "ks1/ground/state_memory.h"

namespace ks1::render {

void show_message(GroundGame& game, std::string_view text) {
    engine::ShownMessage message{std::string(text)};
    game.host->notify(engine::AnyRef(message));
    state::push_text_record(game, std::move(message));
}

void dismiss_message(GroundGame& game, bool /*repaint*/) {
    state::poke_ds_dword(game, kMessageDeadline, 0);
}

}  // namespace ks1::render

namespace ks1::walk {

void resume_ground_view(GroundGame& game) {
    state::set_flag_6d17(game, 1);
}

}  // namespace ks1::walk

namespace ks1::boot {

void main_screen(GroundGame& game, int /*argument*/) {
    state::set_flag_6d17(game, 1);
}

}  // namespace ks1::boot
