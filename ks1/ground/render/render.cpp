#include "ks1/ground/render/render.h"

#include <algorithm>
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

void copy_rect(GroundGame& game, std::uint16_t source_cell, std::int32_t source_row,
               std::int32_t source_column, std::int32_t rows, std::int32_t bytes,
               std::uint16_t dest_cell, std::int32_t dest_row, std::int32_t dest_column) {
    const auto linear = [&](std::uint16_t cell) {
        const state::FarPtr p = state::peek_far_ptr(game, cell);
        return std::uint32_t{p.segment} * 16 + p.offset;
    };
    const std::uint32_t src = linear(source_cell), dst = linear(dest_cell);
    rows = std::clamp(rows, 0, 65536);
    bytes = std::clamp(bytes, 0, 65536);
    if (rows < 1 || bytes < 1) return;
    namespace fb = engine::fb;
    if (src % fb::kPageStride == 0 && dst % fb::kPageStride == 0) {
        fb::copy_rect(game.screen, static_cast<std::int32_t>((src & 0xFFFF) >> 13), source_row,
                      source_column, rows, bytes, static_cast<std::int32_t>((dst & 0xFFFF) >> 13),
                      dest_row, dest_column);
        return;
    }
    for (std::int32_t i = 0; i < rows; ++i) {
        const auto from = static_cast<std::uint32_t>(
            src + static_cast<std::uint32_t>((source_row + i) * 40 + source_column));
        const auto to = static_cast<std::uint32_t>(
            dst + static_cast<std::uint32_t>((dest_row + i) * 40 + dest_column));
        for (std::uint32_t plane = 0; plane < 4; ++plane) {
            std::uint8_t* base = game.screen.planes.data() + plane * fb::kPlaneBytes;
            for (std::int32_t b = 0; b < bytes; ++b)
                base[(to + static_cast<std::uint32_t>(b)) & 0xFFFF] =
                    base[(from + static_cast<std::uint32_t>(b)) & 0xFFFF];
        }
    }
}

}  // namespace ks1::render
