#pragma once

// The Characters tab: the five party-slot buttons and the character sheet of one member, read
// from the scene's party block, the ground data-segment image (names of services, ranks and
// skills) and the item table.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ovrel/layout.h"
#include "app/panels/canvas.h"
#include "engine/core/result.h"
#include "engine/data/items.h"
#include "ks1/ui/scene.h"

namespace app::ovrel {

// What the sheet reads besides the scene: the ground data-segment image and SKYF.ITM's records.
struct GameData {
    engine::ByteView image;
    std::span<const engine::bin::ItemRecord> items;
};

// Offsets of the ground data-segment image: far-pointer tables of names, and the rank-name
// index cells (one byte at kRankIndices + service + 5 x rank).
inline constexpr std::size_t kServiceNames = 5221;
inline constexpr std::size_t kRankIndices = 5110;
inline constexpr std::size_t kRankNames = 5145;
inline constexpr std::size_t kSkillNames = 5241;

// The party block: the occupied-slot mask, the party fund, the member records and the
// active-object table (five bytes an object, numbered from 1).
inline constexpr std::size_t kAliveMask = 0;
inline constexpr std::size_t kPartyCredits = 136;
inline constexpr std::size_t kObjects = 2690;

// The start of slot s's member record in the party block.
constexpr std::size_t member_record(std::size_t slot) {
    return 256 * (slot + 1) + 2;
}

// Slot s: the first 9 characters of its member's name when bit s of the mask is set, else empty.
std::array<std::string, 5> party_names(engine::ByteView party);

// The five slot buttons: as wide as the widest measured name plus 8 (42 to 60 units), 3 apart
// from x = 4, at y = 28, 16 high.
std::array<panels::PanelRect, 5> slot_button_rects(engine::ByteView party, const PageFont& font);

// The occupied slot whose button holds the point.
std::optional<std::uint8_t> slot_at_point(engine::ByteView party, std::int32_t x, std::int32_t y,
                                          const PageFont& font);

// The next (or previous) party slot 0..4 whose bit is set in the 5-bit mask, cyclically; the
// slot itself when no other bit is set.
std::uint8_t next_party_slot(std::uint8_t mask, std::uint8_t slot, bool backward);

// The text with its first character upper-cased by the full Unicode mapping.
std::string capitalize_first(std::string_view text);

// The text of item cell k (0..22) of the member whose record starts at `record`; none for an
// empty cell.
std::optional<std::string> item_slot_text(std::size_t record, engine::ByteView party,
                                          const GameData& data, std::size_t k);

// The member's listed skills in skill-number order, each its name, "-" and its level; with the
// unused-skills flag set the unused skills are left out.
class SkillNames {
public:
    SkillNames(std::size_t record, engine::ByteView party, engine::ByteView image)
        : record_(record), party_(party), image_(image) {}
    std::optional<std::string> next();

private:
    std::size_t record_;
    engine::ByteView party_, image_;
    std::uint32_t n_ = 0;
};

// The sheet of party slot `slot` (0..4).
std::vector<PageEntry> character_sheet(const ks1::scene::Scene& scene, const GameData& data,
                                       std::uint8_t slot);

}  // namespace app::ovrel
