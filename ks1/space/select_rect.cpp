/*
 * Runs a blinking box menu over a list of rectangles and returns the index chosen. select_rect
 * copies the boxes into game memory for the mouse code, then waits on kSpaceKeyByte, which carries
 * both scan codes and clicks. A timeout flips the current outline between the two colours through
 * unhighlight_rect; a key moves the outline, answers or is dropped. The cursor is shown only
 * during the wait and hidden again before anything is drawn.
 */
#include "ks1/space/select_rect.h"

#include <algorithm>

#include "engine/present/prim.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_text.h"

namespace ks1::state {
namespace {

constexpr std::uint8_t kScanEnter = 0x1C;
constexpr std::uint8_t kScanEsc = 0x01;
constexpr std::uint8_t kScanT = 0x14;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanF1 = 0x3B;
constexpr std::uint8_t kScanF10 = 0x44;
constexpr std::uint8_t kClip = 1;
constexpr std::uint8_t kReplace = 0;

}  // namespace

// The height counts rows but the width is added whole: a box {10, 20, 5, 16} is framed from row 10
// to 14 and from column 20 to 36. An index outside the list draws nothing, so callers need not
// test for an empty list.
void unhighlight_rect(SpaceGame& game, std::span<const MenuEntry> boxes, std::size_t count,
                      std::int32_t index, std::uint8_t colour) {
    if (index < 0 || static_cast<std::size_t>(index) >= std::min(count, boxes.size())) return;
    const auto& [row, column, height, width] = boxes[static_cast<std::size_t>(index)];
    engine::prim::draw_frame(game.assets.fb, kClip, space_draw_page(game), row, column,
                             row + height - 1, column + width, colour, kReplace);
}

std::optional<std::uint16_t> select_rect(SpaceGame& game, std::span<const MenuEntry> boxes,
                                         std::size_t count, std::int16_t current,
                                         std::uint8_t highlight, std::uint8_t normal,
                                         std::optional<engine::ByteView> hot_keys,
                                         bool agent_check) {
    const bool agent = agent_check && game.host->agent_driven();
    space_pump_events(game);
    space_cursor_hide(game);
    // T stands in for Enter only when hot keys are given and T is not one of them; otherwise it
    // would hide T's own answer.
    const bool take_key_t =
        hot_keys && std::ranges::find(*hot_keys, std::uint8_t{'T'}) == hot_keys->end();
    if (space_peek_word(game, kSpaceViewMode) == 2) highlight = 0;
    count = std::min(count, boxes.size());
    const std::int32_t n = static_cast<std::int32_t>(count);
    std::int32_t index = current > 0 && current < n ? current : 0;

    // Box 0 puts its words at 0x48D3 to 0x48DA and its number, 1, at 0x48DB; box 1 starts at
    // 0x48DC. A zero byte follows the last entry.
    std::uint16_t at = kBoxTable;
    for (std::size_t i = 0; i < count; ++i) {
        for (const std::int16_t v : boxes[i]) {
            space_poke_word(game, at, static_cast<std::uint16_t>(v));
            at = static_cast<std::uint16_t>(at + 2);
        }
        space_poke_byte(game, at++, static_cast<std::uint8_t>(i + 1));
    }
    space_poke_byte(game, at, 0);
    select_draw_page(game);
    if (n > index) unhighlight_rect(game, boxes, count, index, highlight);

    std::uint32_t tick = space_get_ticks(game);
    if (game.host->wants_decision()) {
        game.prompt_rows.clear();
        // The prompt takes column, row, width, height, so each pair of the box is swapped.
        for (std::size_t i = 0; i < count; ++i)
            for (const std::int16_t v : {boxes[i][1], boxes[i][0], boxes[i][3], boxes[i][2]})
                game.prompt_rows.push_back(static_cast<std::uint32_t>(std::int32_t{v}));
        play::space_list_prompt(game, "D7B4", count, static_cast<std::int16_t>(index), hot_keys);
    }
    std::uint32_t deadline = tick + kBlinkTicks;
    bool lit = true;
    space_poke_byte(game, kSpaceKeyByte, 0);

    // Expects the draw page to be selected already, since it may have to repaint a lit outline in
    // the normal colour.
    const auto finish = [&](std::uint16_t answer) {
        if (lit) unhighlight_rect(game, boxes, count, index, normal);
        back_buffer(game);
        space_poke_byte(game, kSpaceKeyByte, 0);
        return answer;
    };

    for (;;) {
        space_cursor_show(game);
        bool timed_out = false;
        while (space_peek_byte(game, kSpaceKeyByte) == 0) {
            space_mouse_tick(game);
            // The agent that was driving at the start has stopped. The key byte is still 0 here,
            // so only the outline and the page need restoring.
            if (agent && !game.host->agent_driven() && space_peek_byte(game, kSpaceKeyByte) == 0) {
                space_cursor_hide(game);
                select_draw_page(game);
                if (lit) unhighlight_rect(game, boxes, count, index, normal);
                back_buffer(game);
                return std::nullopt;
            }
            // The test is strict, so a flip comes once 10 ticks have passed, not 9.
            if (space_get_ticks(game) > deadline) {
                timed_out = true;
                break;
            }
        }
        space_cursor_hide(game);
        select_draw_page(game);
        if (timed_out) {
            tick = space_get_ticks(game);
            unhighlight_rect(game, boxes, count, index, lit ? normal : highlight);
            deadline = tick + kBlinkTicks;
            lit = !lit;
            continue;
        }

        const std::uint8_t key = space_peek_byte(game, kSpaceKeyByte);
        if (key == kScanEnter || (key == kScanT && take_key_t))
            return finish(static_cast<std::uint16_t>(index));
        if (key == kScanEsc) return finish(0xFFFF);
        if (key == kScanUp || key == kScanLeft || key == kScanRight || key == kScanDown) {
            space_poke_byte(game, kSpaceKeyByte, 0);
            if (n == 0) continue;
            if (lit) unhighlight_rect(game, boxes, count, index, normal);
            // The index wraps: with three boxes, Up from 0 goes to 2 and Down from 2 goes to 0.
            index += key == kScanUp || key == kScanLeft ? -1 : 1;
            if (index < 0) index = n - 1;
            if (index >= n) index = 0;
            unhighlight_rect(game, boxes, count, index, highlight);
            deadline = space_get_ticks(game) + kBlinkTicks;
            lit = true;
            continue;
        }
        // mouse_command works on the table written above and its result is read back from the key
        // byte. An unchanged byte or 0 means no box was hit; otherwise it is a box number from 1,
        // so 3 answers index 2.
        if (key == kKeyClick) {
            mouse_command(game, kBoxTable);
            const std::uint8_t hit = space_peek_byte(game, kSpaceKeyByte);
            if (hit == kKeyClick || hit == 0) {
                space_poke_byte(game, kSpaceKeyByte, 0);
                continue;
            }
            space_poke_byte(game, kCommandHit, 0);
            return finish(static_cast<std::uint16_t>(hit - 1));
        }
        // F3 (0x3D) answers 2 if there are at least three boxes; an F key past the last box goes
        // on to the hot keys.
        if (key >= kScanF1 && key <= kScanF10 && static_cast<std::size_t>(key - kScanF1) < count)
            return finish(static_cast<std::uint16_t>(key - kScanF1));
        const std::uint8_t c = space_peek_byte(game, static_cast<std::uint16_t>(kScanChars + key));
        if (hot_keys && c != 0) {
            const auto it = std::ranges::find(*hot_keys, c);
            if (it != hot_keys->end())
                return finish(static_cast<std::uint16_t>(it - hot_keys->begin()));
        }
        // An unused key must be cleared, or the wait above would end at once on the same key.
        space_poke_byte(game, kSpaceKeyByte, 0);
    }
}

}  // namespace ks1::state
