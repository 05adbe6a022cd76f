#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/jump.h"

// The jump routine's host on the space stage: runs the routine over copies of the party block
// and the view words, carries out its requests, and, while choice points are raised as
// decisions, adds the jump map, the destination labels, a Cancel button, the refusal notice
// and the Yes/No confirmation. Also the space stage's message boxes and line wrapping.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::jump_host {

using jump::JumpOp;
using jump::JumpView;

// One run of the jump routine over the space stage.
class JumpHost final : public jump::JumpPort {
public:
    explicit JumpHost(SpaceGame& game) : game(game) {}

    engine::Result<std::int32_t> perform(JumpOp request, JumpView& view,
                                         engine::Bytes& party) override;
    // A tick of the stage's clock always passes, so the animation cannot spin on a clock that
    // idles; Clock::idle still comes first in decision mode.
    void wait_step() override;

    SpaceGame& game;
    std::int16_t cursor_y = 0;
    std::int16_t cursor_x = 0;
    bool map_shown = false;
    bool in_animation = false;
    bool map_cancelled = false;
};

// A button of a message box as drawn.
struct BoxButton {
    std::int32_t x = 0, y = 0, width = 0, height = 0;

    bool operator==(const BoxButton&) const = default;
};

// The jump as the flight loop asks for it; a human's cancelled map is no error.
engine::Result<void> run_jump_menu(SpaceGame& game);
engine::Result<std::int32_t> perform_op(JumpHost& host, JumpOp request, JumpView& view,
                                        engine::Bytes& party);
// The view words into the space image.
void sync_view(SpaceGame& game, const JumpView& view);
std::string cancelled_error();
// The hundred frames of the jump: the star field streams past, frames from 60 on last two
// clock steps, frames 21..39 flash the background.
engine::Result<void> jump_animation(jump::JumpPort& host, JumpView& view, engine::Bytes& party);

// One label per menu cell: the name of the system whose map cell it is, or "Destination".
std::vector<std::string> destination_labels(const jump::JumpTables& tables,
                                            const std::vector<jump::Cell>& cells);
// The jump map over the jump screen: coloured cells, heading, legend, Cancel button and two
// status lines. Leaves the text state as it found it.
void jump_map(SpaceGame& game, const std::vector<jump::JumpRow>& rows, std::size_t count,
              std::uint16_t blocked, std::uint16_t refusal_code, const jump::JumpTables& tables);

// The text in lines no wider than `width` in the space font, broken at spaces and, where the
// line is at least half full, after the last ',', '.', ':' or ';'; a word wider than the width
// is a line of its own.
std::vector<engine::Bytes> wrap_text(const SpaceGame& game, engine::ByteView text,
                                     std::int16_t width);
// A white-framed box centred on column 128 with centred lines and a row of buttons; a box too
// wide for that is moved left up to the screen's edge, and one wider than the screen is cut on
// the right. The button rectangles in order. Keeps the text state.
std::vector<BoxButton> draw_message_box(SpaceGame& game, const std::vector<engine::Bytes>& lines,
                                        const std::vector<engine::Bytes>& buttons,
                                        std::size_t default_button, std::int16_t top);
// Why no jump is possible, until a key or a click.
void confirm_back(SpaceGame& game, std::uint16_t refusal_code,
                  const std::optional<jump::JumpTables>& tables);
// Yes or No to the jump; `label_rows` holds the target's label row low, the current one's high.
// A line wider than the screen's box (long system names) is wrapped.
bool confirm_jump(SpaceGame& game, engine::ByteView current, engine::ByteView target,
                  std::uint32_t label_rows);

}  // namespace ks1::jump_host
