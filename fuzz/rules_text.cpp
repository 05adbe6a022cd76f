// The rules text (data/npcs.toml): read to its root table, which must equal itself, and loaded
// as the compendium.
#include <string_view>

#include "fuzz/fuzz.h"
#include "ks1/ground/rules/compendium_load.h"
#include "ks1/ground/rules/rules_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto root = ks1::compendium::parse_document(text);
    if (root) {
        const ks1::compendium::RulesValue value{std::move(*root)};
        fuzz::require(ks1::compendium::value_eq(value, value));
    }
    const auto compendium = ks1::compendium::load(text);
    fuzz::require(compendium.has_value() == root.has_value());
    if (compendium)
        for (const auto& [key, id] : compendium->records)
            (void)ks1::compendium::entry_for(*compendium, key.world, key.area, key.record, 0);
    return 0;
}
