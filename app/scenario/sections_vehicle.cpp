/*
 * Gives the party a rented vehicle: loads its picture from C.DAT, records the rental, then places
 * the vehicle on the map. The file is unpacked here as well as loaded by select_tileset, so that
 * the type can be range-checked and the loaded height and width compared with the source.
 * Placement starts from the party's own position and needs a cell without an NPC. Rental values
 * are written before that test, so they remain if it fails.
 */
#include <fmt/format.h>

#include "app/scenario/sections.h"
#include "app/scenario/sections_values.h"
#include "engine/data/container.h"
#include "engine/present/pic.h"
#include "ks1/ground/render/pictures.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace app::scenario {
namespace {

using namespace sections;

constexpr std::uint16_t kPictureSlot = 0x62B0;
constexpr std::uint16_t kPartyRow = ks1::dseg::kPartyRow;
constexpr std::uint16_t kPartyCol = ks1::dseg::kPartyCol;
constexpr std::uint32_t kVehicleBit = 0x40;

// The signed half-cell word halved toward zero.
std::uint16_t whole_cell(const ks1::GroundGame& game, std::uint16_t at) {
    // Division rounds toward zero where a shift would not: a word of -3 gives -1, while shifting
    // right gives -2.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(ks1::state::peek_ds(game, at, 2)) /
                                      2);
}

}  // namespace

engine::Result<void> apply_vehicle(const engine::json::Value& vehicle, ks1::GroundGame& game,
                                   SymbolicModel& model) {
    const std::int64_t type = int_field_or(vehicle, "type", 0);
    const std::optional<engine::Bytes> file = ks1::state::read_game_file(game, "C.DAT");
    if (!file) return engine::fail("vehicle: cannot read C.DAT");
    const auto entries = engine::container::entries(*file);
    if (!entries) return engine::fail("vehicle: C.DAT " + entries.error().to_text());
    const auto pictures = engine::bin::unpack_all(*entries);
    if (!pictures) return engine::fail("vehicle: C.DAT " + pictures.error().to_text());
    // Has to precede the narrowing to one byte and the indexing below, which both rely on a type
    // within the picture list.
    if (type < 0 || static_cast<std::uint64_t>(type) >= pictures->size())
        return engine::fail("vehicle: missing rental picture");
    if (!ks1::boot::select_tileset(game, "C.DAT", static_cast<std::uint8_t>(type), kPictureSlot,
                                   true))
        return engine::fail("vehicle: cannot load C.DAT rental picture");

    const engine::bin::Pic& picture = (*pictures)[static_cast<std::size_t>(type)];
    const std::pair<std::string_view, std::uint16_t> words[] = {{"height", picture.height},
                                                                {"width", picture.width}};
    for (const auto& [name, word] : words) {
        const std::string target = fmt::format("t.vehicle_picture_{}", name);
        auto v = pokes::read_target(model, game, target);
        if (!v) return engine::fail(v.error());
        if (*v != word) return engine::fail(target + ": picture read-back mismatch");
        // The loader has already put this value in game memory, so it is only noted in the model,
        // not written again.
        model.written[target] = *v;
    }
    const std::uint32_t condition =
        low32(static_cast<std::uint64_t>(int_field_or(vehicle, "condition", 100)));
    const std::pair<std::string_view, std::uint32_t> rental[] = {
        {"t.vehicle_picture_id", low32(static_cast<std::uint64_t>(type))},
        {"t.vehicle_model", low32(static_cast<std::uint64_t>(type))},
        {"t.vehicle_rented", 1},
        {"t.vehicle_condition", condition}};
    for (const auto& [target, value] : rental)
        if (auto r = pokes::write_target(model, game, target, value); !r) return r;

    const bool boarded = boolean(vehicle, "boarded").value_or(true);
    std::uint16_t row = whole_cell(game, kPartyRow);
    const std::uint16_t col = whole_cell(game, kPartyCol);
    // A vehicle that is not boarded stands two rows further on: a party row word of 24 is row 12,
    // and the vehicle goes to row 14.
    if (!boarded) row = static_cast<std::uint16_t>(row + 2);
    auto cell = loaded_cell_target(game.memory.ds, static_cast<std::int16_t>(row),
                                   static_cast<std::int16_t>(col));
    if (!cell) return engine::fail(cell.error());
    auto attr = pokes::read_target(model, game, *cell);
    if (!attr) return engine::fail(attr.error());
    // The low six bits hold an NPC's record number. The vehicle bit 0x40 lies outside them, so it
    // can be added without disturbing the rest: 0x80 becomes 0xC0.
    if ((*attr & 0x3F) != 0) return engine::fail("vehicle: party cell occupied by an NPC");
    const std::pair<std::string_view, std::uint32_t> placed[] = {
        {"t.vehicle_row", row},
        {"t.vehicle_col", col},
        {*cell, *attr | kVehicleBit},
        {"t.vehicle", boarded ? low32(static_cast<std::uint64_t>(type)) : 0}};
    for (const auto& [target, value] : placed)
        if (auto r = pokes::write_target(model, game, target, value); !r) return r;
    return {};
}

}  // namespace app::scenario
