/*
 * Derives the scenario folder plan from the default one by replacing world entries and rewriting
 * three items.
 */
#include "tests/kit/scenario_folder.h"

#include <algorithm>
#include <string_view>

#include "tests/kit/bytes.h"

namespace kit {

GameFolderPlan scenario_game_folder() {
    GameFolderPlan plan = default_game_folder();
    for (auto& [slot, entry] : scenario_world_entries()) plan.world_entries[slot] = entry;
    const auto name = [&plan](std::size_t id, std::string_view text, std::uint16_t cls) {
        Bytes& r = plan.items.at(id);
        // Clearing all 29 name bytes first leaves no tail of a longer old name; the class follows
        // at offset 29.
        std::fill_n(r.begin(), 29, 0);
        std::copy(text.begin(), text.end(), r.begin());
        poke_u16(r, 29, cls);
    };
    name(52, "TORCH", 11);
    name(53, "LANTERN", 11);
    name(54, "\x81SIGN", 7);
    return plan;
}

}  // namespace kit
