/*
 * Builds the help page as a flat list of entries from fixed tables of keys and mouse actions. The
 * current scene picks the set shown first and the remaining sets follow in table order, so the
 * full help stays reachable from any screen. When the pending decision offers choices, they go
 * above the sets. The tables are text for display only and bind no keys, so a change in key
 * handling must be repeated here by hand.
 */
#include "app/ovrel/cards.h"

#include <array>
#include <string>

#include "app/ovrel/help.h"

namespace app::ovrel {

namespace {

using ks1::scene::ScreenKind;

// These names are both the headings on the page and the values by which a set is found. Using the
// constants in the set table and in first_card_set keeps the two from drifting apart.
constexpr std::string_view kFoot = "Exploring on foot";
constexpr std::string_view kFight = "A fight";
constexpr std::string_view kStarport = "Starport, shops and offices";
constexpr std::string_view kSpace = "In space";
constexpr std::string_view kRecord = "A Skyfarer's record";

// Shown only under the fight heading, before its keys; add_set puts it there.
constexpr std::string_view kTurnNote =
    "How turns work: the two sides take turns, one unit at a time. On a party turn you pick any "
    "Skyfarer who has not acted yet; the names in the party slots are only the default order, "
    "not a queue you must follow. The bar above the map shows who is up next. Clicking a name "
    "there selects that Skyfarer; it never skips an enemy's turn, the other side always gets "
    "its own.";

// The size is written out in each table. Too many rows do not compile, but too few do, and the
// rest would be default rows shown as extra entries on the page, so change the count together with
// the rows.
constexpr std::array<CardRow, 17> kFootKeys{{
    {"Arrows / keypad", "Walk, eight ways (PgUp NE, PgDn SE, End SW, keypad 7 NW)"},
    {"X", "Choose a square: arrows move the cursor, Enter walks there, Esc cancels"},
    {"1-5", "Select a Skyfarer"},
    {"Tab / Shift+Tab", "Next / previous Skyfarer"},
    {"C", "Converse with the person you face"},
    {"I", "Items: take or use"},
    {"V", "Vehicle: leave, status"},
    {"P", "Party: break up or regroup"},
    {"O", "Swap marching order (when grouped)"},
    {"G", "Game menu: restore, quit, sound"},
    {"F1-F5", "A Skyfarer's record"},
    {"Home", "Follow the selected Skyfarer"},
    {"[ / ]", "Older / newer log line"},
    {"Shift+L", "Long log"},
    {"Esc", "Back; the quit menu"},
    {"?", "This help"},
    {"F12", "The Ovrel window"},
}};
constexpr std::array<CardRow, 6> kFootMouse{{
    {"Click a square", "Walk there"},
    {"Click a Skyfarer", "Select; double-click follows; right-click opens the record"},
    {"Click a person", "Converse"},
    {"Click an item", "Take it"},
    {"Right-click a target", "Its actions"},
    {"Command buttons", "Game, Party, Items, Vehicle, the records"},
}};

// Rows are printed in this order and not looked up by key, so a key may appear twice: Space and O
// start the round in the first row and carry out orders further down.
constexpr std::array<CardRow, 18> kFightKeys{{
    {"Space or O", "Round start: we go first"},
    {"N", "Round start: they go first"},
    {"1-5", "Select a Skyfarer"},
    {"Arrows", "Step one square (move points)"},
    {"Tab / Shift+Tab", "Next / previous thug in sight: the target"},
    {"F or Enter", "Fire at the target"},
    {"R", "Reload"},
    {"Q", "Semi or full auto"},
    {"=", "Swap hand"},
    {"T", "Grenade: E / C / R picks the type, then Tab or X aims it"},
    {"M", "Menu on the target, else the selected Skyfarer"},
    {"+ / -", "Tactical points"},
    {"H", "Hold here"},
    {"Shift+H", "Hold, interrupt"},
    {"Ctrl+H", "Hold fire"},
    {"O or Space", "Carry out orders, keep the turn"},
    {"E", "End the turn"},
    {"Esc", "Back out one level"},
}};
constexpr std::array<CardRow, 6> kFightMouse{{
    {"Click a Skyfarer", "Select"},
    {"Click a square", "Move there"},
    {"Click an enemy", "Fire at it"},
    {"Right-click", "Actions"},
    {"END TURN button", "End the turn"},
    {"Combat buttons", "Reload, orders, end turn"},
}};

// The last row names a place in the list instead of a key; the left column is free text.
constexpr std::array<CardRow, 8> kStarportKeys{{
    {"Up / Down", "Move in the list"},
    {"Enter", "Choose"},
    {"Esc", "Leave"},
    {"+ / -", "Quantity"},
    {"B or F / A / P", "Refuel: buy one unit, all you can afford, pay"},
    {"Digits, Backspace", "An amount"},
    {"Space", "Spin the casino reels"},
    {"Save", "Starport list, second item"},
}};
constexpr std::array<CardRow, 6> kStarportMouse{{
    {"Click a row", "Select it; click it again to choose"},
    {"Click a shop item", "Buy or sell one: Yes or Cancel"},
    {"Cargo page [-] [+]", "A lot less / more; hold to repeat; Done / Back"},
    {"Refuel words", "Buy one unit, All, Pay: click or key"},
    {"OK / Back / Cancel", "As named"},
    {"Click an office", "Enter it"},
}};

// Left / Right and T are each listed twice because their meaning depends on the station. The
// "Station:" and "Gunner:" prefixes tell the rows apart and should be kept on new ones.
constexpr std::array<CardRow, 20> kSpaceKeys{{
    {"Up / Down", "Thrust"},
    {"Left / Right", "Turn"},
    {"Keypad 5", "Brake"},
    {"T", "Take off"},
    {"L", "Land at a port world"},
    {"J", "Jump screen: arrows or 1-8 pick a system, Enter jumps, Esc cancels"},
    {"S", "Stations"},
    {"C", "Comms"},
    {"Esc or I", "Back to flight"},
    {"Q", "Quit (no save)"},
    {"A", "Station: assign a crew member"},
    {"V", "Station: view another station"},
    {"V, then F1-F8",
     "Station: switch to Pilot, Gunner 1, Gunner 2, Computer, Engineering, Communications, "
     "Medical, Crew (or click its icon)"},
    {"X", "Station: tactical map"},
    {"Left / Right", "Gunner: turn the gun"},
    {"T", "Gunner: aim"},
    {"Arrows", "Gunner: move the reticle"},
    {"Enter or F", "Gunner: fire"},
    {"R", "Gunner: reload missiles"},
    {"PgUp / PgDn, Space", "A station's side menu"},
}};
constexpr std::array<CardRow, 4> kSpaceMouse{{
    {"Click a flight control", "Thrust, turn, stop, land, jump, stations"},
    {"Click a station", "Open it"},
    {"Click a system", "Pick it on the jump map"},
    {"Back", "Return"},
}};

constexpr std::array<CardRow, 8> kRecordKeys{{
    {"Esc", "Close"},
    {"Up / Down, 1-8", "Choose an action"},
    {"Enter", "Detail"},
    {"P", "Pick an item: open another record to give it, Esc drops it"},
    {"M", "Move an item"},
    {"U", "Use or equip"},
    {"Q", "Unequip"},
    {"PgUp / PgDn", "Skill pages"},
}};
constexpr std::array<CardRow, 3> kRecordMouse{{
    {"Click an action", "As named"},
    {"Click a Skyfarer", "That record"},
    {"Close", "Return"},
}};

// This set and the next describe the windows around the game. No scene selects them, so they are
// not moved to the front.
constexpr std::array<CardRow, 8> kOvrelKeys{{
    {"F12", "Open or close Ovrel"},
    {"?", "Help"},
    {"Tab / Shift+Tab", "Next / previous tab"},
    {"Left / Right", "Next Skyfarer (Characters); report kind (Bug)"},
    {"Enter", "Save the report or note; PASS on Test"},
    {"Shift+Enter", "FAIL on Test"},
    {"PgUp / PgDn, wheel", "Scroll"},
    {"Esc", "Close"},
}};
constexpr std::array<CardRow, 3> kOvrelMouse{{
    {"Click a tab", "Open it"},
    {"Click a name", "That Skyfarer"},
    {"PASS / FAIL", "Record the test"},
}};

constexpr std::array<CardRow, 3> kWindowKeys{{
    {"F11", "Fullscreen"},
    {"Ctrl+S", "Pixel shape"},
    {"Ctrl+Shift+L", "Testing scenarios"},
}};
constexpr std::array<CardRow, 1> kWindowMouse{{
    {"Menu bar", "File, Look, View, Scenario, Help, Ovrel page (the purple button)"},
}};

// The order here is the order on the page, apart from the set that is moved to the front. Names
// must differ, since help_cards selects by name and two equal ones would both be put first.
constexpr std::array<CardSet, 7> kSets{{
    {kFoot, kFootKeys, kFootMouse},
    {kFight, kFightKeys, kFightMouse},
    {kStarport, kStarportKeys, kStarportMouse},
    {kSpace, kSpaceKeys, kSpaceMouse},
    {kRecord, kRecordKeys, kRecordMouse},
    {"The Ovrel window", kOvrelKeys, kOvrelMouse},
    {"The game window", kWindowKeys, kWindowMouse},
}};

// Appends one set: heading, keyboard rows, a second heading such as "A fight: mouse", then the
// mouse rows. The texts are copied into strings, so the entries do not depend on the tables.
void add_set(const CardSet& set, std::vector<PageEntry>& out) {
    out.push_back(entry::Heading{std::string(set.name)});
    // Compares the text of the name, so renaming the set through its constant keeps the note
    // attached.
    if (set.name == kFight) {
        out.push_back(entry::Text{std::string(kTurnNote)});
        out.push_back(entry::Blank{});
    }
    for (const CardRow& row : set.keyboard)
        out.push_back(entry::Pair{std::string(row.key), std::string(row.text)});
    out.push_back(entry::Heading{std::string(set.name) + ": mouse"});
    for (const CardRow& row : set.mouse)
        out.push_back(entry::Pair{std::string(row.key), std::string(row.text)});
    // Separates this set from the next one. After the last set it has nothing to separate, and
    // help_cards strips it.
    out.push_back(entry::Blank{});
}

}  // namespace

// The span refers to a constant table with static lifetime, so callers may keep it.
std::span<const CardSet> card_sets() {
    return kSets;
}

// Each result is the name of an entry in the set table. A name that is not there would match
// nothing in help_cards, and the page would simply keep table order.
std::string_view first_card_set(const ks1::scene::Scene& scene) {
    switch (scene.kind) {
        case ScreenKind::Picture:
            return kStarport;
        case ScreenKind::Ground:
            // The fight test comes before the event test, so a fight during event 9 or 10 still
            // shows the fight keys. Combat data without an encounter is not enough unless
            // in_combat is set as well.
            if ((scene.combat.present && scene.combat.encounter) || scene.in_combat) return kFight;
            if (scene.event == 9 || scene.event == 10) return kStarport;
            return kFoot;
        case ScreenKind::Record:
            return kRecord;
        case ScreenKind::Space:
            return kSpace;
        // Scene kinds without a set of their own fall back to the walking keys.
        default:
            return kFoot;
    }
}

std::vector<PageEntry> help_cards(const ks1::scene::Scene& scene,
                                  const engine::play::Decision* decision) {
    std::vector<PageEntry> out;
    const std::vector<std::string> choices = help::available_choices(decision);
    // With no choices the whole block is left out, so the page does not open with an empty
    // heading.
    if (!choices.empty()) {
        std::string joined;
        // The comma goes before each choice except the first, so two choices A and B read "A, B"
        // with nothing trailing.
        for (std::size_t i = 0; i < choices.size(); ++i) joined += (i > 0 ? ", " : "") + choices[i];
        out.push_back(entry::Heading{"On this screen now"});
        out.push_back(entry::Text{std::move(joined)});
        out.push_back(entry::Blank{});
    }
    const std::string_view first = first_card_set(scene);
    // Two passes over the same table with opposite tests, so each set appears exactly once. In
    // space the page starts with the space set, then goes on with foot, fight, starport, record
    // and the two window sets.
    for (const CardSet& set : kSets)
        if (set.name == first) add_set(set, out);
    for (const CardSet& set : kSets)
        if (set.name != first) add_set(set, out);
    while (!out.empty() && std::holds_alternative<entry::Blank>(out.back())) out.pop_back();
    return out;
}

}  // namespace app::ovrel
