#pragma once

// The Help tab's cards: the seven embedded card sets of keys and mouse actions, the set for
// the current screen first, after a card of the choices the pending decision offers.

#include <span>
#include <string_view>
#include <vector>

#include "app/ovrel/layout.h"
#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

namespace app::ovrel {

// A key or action and what it does.
struct CardRow {
    std::string_view key, text;
};

struct CardSet {
    std::string_view name;
    std::span<const CardRow> keyboard, mouse;
};

// The seven sets in their fixed order.
std::span<const CardSet> card_sets();

// The name of the set shown first for the scene.
std::string_view first_card_set(const ks1::scene::Scene& scene);

// The Help tab's entries for the scene and the pending decision (none when there is none).
std::vector<PageEntry> help_cards(const ks1::scene::Scene& scene,
                                  const engine::play::Decision* decision);

}  // namespace app::ovrel
