#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/result.h"
#include "ks1/ground/combat/weapons.h"
#include "ks1/stage_state/compendium.h"

// The rules compendium read from a rules text, and its lookups.
namespace ks1::compendium {

// The compendium of a rules text. The only errors are the reader's ("npcs.toml line ...");
// wrongly typed or unrecognised values are dropped or defaulted.
engine::Result<Compendium> load(std::string_view text);

// The role of one NPC record: the record table's role when it names the record (none when that
// role is missing; the picture is then not tried), else the picture table's; none otherwise.
const RoleEntry* entry_for(const Compendium& compendium, std::uint8_t world, std::uint8_t area,
                           std::uint8_t record, std::uint8_t picture);

// The armour row of exactly that name (case matters), or none.
const fire::ArmourRow* armour_by_name(std::string_view name);

}  // namespace ks1::compendium
