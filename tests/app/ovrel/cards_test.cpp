// The Help tab's cards: the set for the screen first and not repeated, the turn note under
// "A fight", the choices card of a pending decision, and no trailing blank.

#include "app/ovrel/cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace entry = app::ovrel::entry;
using app::ovrel::PageEntry;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;

// Keeps the entries' order and drops texts, pairs and blanks, so a comparison of its result checks
// which cards appear and in what sequence, and a repeated card shows up as an extra string.
std::vector<std::string> headings(const std::vector<PageEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (const auto* h = std::get_if<entry::Heading>(&e)) out.push_back(h->text);
    return out;
}

TEST(OvrelHelpCards, WalkingShowsEverySetOnceFootFirst) {
    const Scene walking(ScreenKind::Ground);
    const auto cards = app::ovrel::help_cards(walking, nullptr);
    const std::vector<std::string> expected = {"Exploring on foot",
                                               "Exploring on foot: mouse",
                                               "A fight",
                                               "A fight: mouse",
                                               "Starport, shops and offices",
                                               "Starport, shops and offices: mouse",
                                               "In space",
                                               "In space: mouse",
                                               "A Skyfarer's record",
                                               "A Skyfarer's record: mouse",
                                               "The Ovrel window",
                                               "The Ovrel window: mouse",
                                               "The game window",
                                               "The game window: mouse"};
    EXPECT_EQ(headings(cards), expected);
    ASSERT_FALSE(cards.empty());
    EXPECT_EQ(cards.back(),
              PageEntry(entry::Pair{"Menu bar",
                                    "File, Look, View, Scenario, Help, Ovrel page (the purple "
                                    "button)"}));
    // The first pair sits directly after the first heading here. Contrast the fight screen below,
    // where a text and a blank come between them.
    EXPECT_EQ(cards[1], PageEntry(entry::Pair{"Arrows / keypad",
                                              "Walk, eight ways (PgUp NE, PgDn SE, End SW, "
                                              "keypad 7 NW)"}));
    // Two checks work together: the pairs shown must equal the pairs held in card_sets(), so none
    // is dropped or doubled, and that total is then pinned to 111. The sum has fourteen terms, as
    // many as the headings expected above, so adding or removing a key in a set means changing its
    // term too.
    std::size_t pairs = 0;
    for (const auto& set : app::ovrel::card_sets()) pairs += set.keyboard.size() + set.mouse.size();
    std::size_t seen = 0;
    for (const auto& e : cards) seen += std::holds_alternative<entry::Pair>(e);
    EXPECT_EQ(seen, pairs);
    EXPECT_EQ(pairs, 17u + 6 + 18 + 6 + 8 + 6 + 20 + 4 + 8 + 3 + 8 + 3 + 3 + 1);
}

TEST(OvrelHelpCards, FirstSetByScreen) {
    // Either in_combat or an encounter in the combat layer makes this a fight. The layer being
    // present is not enough: layer_quiet has it without an encounter, and event 10 then leads to
    // the starport set.
    Scene starport_fight(ScreenKind::Ground);
    starport_fight.event = 9;
    starport_fight.in_combat = true;
    Scene squad_fight(ScreenKind::Ground);
    squad_fight.combat.present = true;
    squad_fight.combat.encounter = true;
    Scene layer_quiet(ScreenKind::Ground);
    layer_quiet.combat.present = true;
    layer_quiet.event = 10;
    const std::pair<Scene, std::string_view> cases[] = {
        {starport_fight, "A fight"},
        {squad_fight, "A fight"},
        {layer_quiet, "Starport, shops and offices"},
        {Scene(ScreenKind::Picture), "Starport, shops and offices"},
        {Scene(ScreenKind::Record), "A Skyfarer's record"},
        {Scene(ScreenKind::Space), "In space"},
        {Scene(ScreenKind::Startup), "Exploring on foot"},
        {Scene(ScreenKind::Cg), "Exploring on foot"},
        {Scene(ScreenKind::Intro), "Exploring on foot"},
    };
    for (const auto& [scene, first] : cases) {
        // first_card_set() and help_cards() have to agree on the set. The count of 1 shows that
        // the chosen set is moved to the front, not copied there with a second showing further
        // down.
        EXPECT_EQ(app::ovrel::first_card_set(scene), first);
        const auto cards = app::ovrel::help_cards(scene, nullptr);
        EXPECT_EQ(headings(cards).front(), first);
        EXPECT_EQ(std::ranges::count(headings(cards), std::string(first)), 1);
    }
    const auto fight = app::ovrel::help_cards(starport_fight, nullptr);
    // Guards the indexing up to fight[3]. The expected order is heading, turn note, blank, then
    // the first key pair.
    ASSERT_GT(fight.size(), 3u);
    const auto* note = std::get_if<entry::Text>(&fight[1]);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text.starts_with("How turns work: the two sides take turns"));
    EXPECT_TRUE(note->text.ends_with("the other side always gets its own."));
    EXPECT_EQ(fight[2], PageEntry(entry::Blank{}));
    EXPECT_EQ(fight[3], PageEntry(entry::Pair{"Space or O", "Round start: we go first"}));
}

TEST(OvrelHelpCards, TheLongLogIsShiftLAsTheWindowTakesIt) {
    // The window toggles the log's size on a typed "L"; a plain l goes to the game (the lamp).
    const auto cards = app::ovrel::help_cards(Scene(ScreenKind::Ground), nullptr);
    // Collecting every label with this value makes the test fail on a missing binding as well as
    // on a second one.
    std::vector<std::string> keys;
    for (const auto& e : cards)
        if (const auto* p = std::get_if<entry::Pair>(&e); p && p->value == "Long log")
            keys.push_back(p->label);
    EXPECT_EQ(keys, (std::vector<std::string>{"Shift+L"}));
}

TEST(OvrelHelpCards, ChoicesOfTheDecisionComeFirst) {
    engine::play::Decision list;
    list.kind = engine::play::kList;
    // The last field decides whether an option is offered: "Leave" has true and appears in the
    // expected text, "Haggle" has false and does not.
    list.options = {{"a", "Leave", {}, {}, true}, {"b", "Haggle", {}, {}, false}};
    engine::play::List rows;
    engine::play::Row fuel;
    fuel.label = "Fuel";
    rows.rows = {fuel};
    // One default element is enough to bring the "+" into the expected text. The "OK" comes from
    // neither the options nor the rows, so help_cards() adds it itself.
    rows.increase.resize(1);
    list.list = rows;
    const Scene scene(ScreenKind::Picture);
    const auto cards = app::ovrel::help_cards(scene, &list);
    ASSERT_GT(cards.size(), 4u);
    EXPECT_EQ(cards[0], PageEntry(entry::Heading{"On this screen now"}));
    EXPECT_EQ(cards[1], PageEntry(entry::Text{"Leave, Fuel, +, OK"}));
    EXPECT_EQ(cards[2], PageEntry(entry::Blank{}));
    EXPECT_EQ(cards[3], PageEntry(entry::Heading{"Starport, shops and offices"}));

    // Same options and rows as before, only the kind differs, so the kind alone keeps the choices
    // card away and the result equals that of a null decision.
    engine::play::Decision turn = list;
    turn.kind = engine::play::kCombatTurn;
    EXPECT_EQ(app::ovrel::help_cards(scene, &turn), app::ovrel::help_cards(scene, nullptr));
    // With its single option disabled there is nothing to list, so the card is left out entirely,
    // with no empty heading in its place.
    engine::play::Decision none_enabled;
    none_enabled.options = {{"a", "A", {}, {}, false}};
    EXPECT_EQ(app::ovrel::help_cards(scene, &none_enabled)[0],
              PageEntry(entry::Heading{"Starport, shops and offices"}));
}

}  // namespace
