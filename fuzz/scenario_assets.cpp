// A scenario's JSON value against the scenario data, and a data/encounters.toml: the place
// check and the story fights' check read any shape of value without fault, over W.DAT areas
// with a map on every level.
#include <algorithm>
#include <optional>
#include <string_view>
#include <variant>

#include "app/scenario/assets.h"
#include "engine/data/container.h"
#include "fuzz/fuzz.h"
#include "ks1/ground/rules/default_npcs.h"
#include "tests/kit/records.h"
#include "tests/kit/scenario_world.h"
#include "tests/kit/world_file.h"

namespace {

namespace assets = app::assets;

const assets::ScenarioData& scenario_data() {
    static const assets::ScenarioData data = [] {
        assets::ScenarioData d;
        // The world file is built in memory by the test kit; a failure to load it is a fault of
        // the setup, not of the input, and stops the target at once.
        auto entries =
            engine::container::load_entries(kit::world_file(kit::scenario_world_entries()));
        fuzz::require(entries.has_value());
        for (auto& entry : *entries) {
            auto* outdoor = std::get_if<engine::world::Outdoor>(&entry);
            // An entry that is not outdoor still takes a place as nullopt, so an area's index
            // stays equal to its entry number.
            d.areas.push_back(outdoor ? std::optional(std::move(*outdoor)) : std::nullopt);
        }
        const engine::Bytes items = kit::item_table(110);
        d.items.resize(110);
        // The table has two bytes ahead of its 46-byte records, so record 1 starts at byte 48 and
        // the last, 109, at 5016.
        for (std::size_t i = 0; i < d.items.size(); ++i)
            std::copy_n(items.begin() + 2 + 46 * i, 46, d.items[i].bytes.begin());
        d.npcs = assets::parse_toml(ks1::compendium::DEFAULT_NPCS_TOML).value();
        d.encounters = assets::parse_toml(assets::default_encounters_toml()).value();
        return d;
    }();
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = assets::parse_toml(text);
    if (!value) return 0;
    (void)assets::check_assets(scenario_data(), *value);
    // The shared data is built once and kept for later inputs, so this input's table goes into a
    // copy.
    assets::ScenarioData with_file = scenario_data();
    with_file.encounters = *value;
    // The object test must come first, as the value may be of any shape.
    const bool has_place = value->is_object() && value->contains("place");
    (void)assets::encounters_for_place(with_file, has_place ? value->at("place") : *value);
    return 0;
}
