/*
 * Checks the embedded knowledge document and the help text built from it for a scene and an
 * optional decision. The rows of section H are the shared ground: one helper reads their card
 * texts from the document, and later tests use them as h[0] to h[11] to check which rows a screen
 * gets and in what order. Another helper builds a list decision for the choice tests. The last
 * test checks how all the parts are joined.
 */
#include <gtest/gtest.h>

#include "app/ovrel/help.h"
#include "app/ovrel/journal.h"

namespace {

using engine::play::Decision;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;
using Texts = std::vector<std::string>;

// The card texts of the embedded section H, in document order.
Texts section_h_cards() {
    Texts cards;
    const std::string_view doc = app::help::knowledge_document();
    // A missing "## H." makes substr throw std::out_of_range, so the test stops instead of going
    // on with an empty list.
    std::string_view h = doc.substr(doc.find("## H."));
    h = h.substr(0, h.find("## 1."));
    while (!h.empty()) {
        const std::size_t lf = h.find('\n');
        const auto f = app::journal::parse_row(h.substr(0, lf));
        if (f.size() >= 5 && f[1].starts_with('`')) cards.push_back(f[3]);
        // Text after the last newline has been parsed by now, so a final row without one still
        // counts.
        if (lf == std::string_view::npos) break;
        h.remove_prefix(lf + 1);
    }
    return cards;
}

TEST(HelpDocument, SectionHHasTwelveRowsInOrder) {
    const std::string_view doc = app::help::knowledge_document();
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"Startup", ""},
        {"Cg", ""},
        {"Intro", ""},
        {"Ground", "grouped"},
        {"Ground", "squad fight"},
        {"Ground", "1990 real-time"},
        {"Ground", "starport panel"},
        {"Picture", ""},
        {"Record", ""},
        {"Space", "flight"},
        {"Space", "stations"},
        {"Space", "jump"},
    };
    std::vector<std::pair<std::string, std::string>> found;
    std::string_view h = doc.substr(doc.find("## H."));
    h = h.substr(0, h.find("## 1."));
    // Rows are collected line by line, so the order of the kinds in the inner list has no effect
    // as long as a row answers to one kind only.
    for (std::size_t lf; (lf = h.find('\n')) != std::string_view::npos; h.remove_prefix(lf + 1)) {
        for (const char* kind : {"Picture", "Startup", "Cg", "Ground", "Intro", "Record", "Space"})
            if (auto row = app::help::screen_row(h.substr(0, lf), kind, false))
                found.push_back(*row);
    }
    ASSERT_EQ(found.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(found[i].first.starts_with("`" + std::string(rows[i].first) + "`")) << i;
        EXPECT_NE(found[i].first.find(rows[i].second), std::string::npos) << i;
        EXPECT_FALSE(found[i].second.empty()) << i;
    }
    // The guides 1 to 9 lie between "## 1. " and "## J.", in order.
    std::size_t at = doc.find("## 1. ");
    for (int n = 2; n <= 9; ++n) {
        const std::size_t next = doc.find("## " + std::to_string(n) + ". ");
        // npos is the largest size_t and would pass the greater-than check below, so a missing
        // guide has to stop the test here.
        ASSERT_NE(next, std::string_view::npos) << n;
        EXPECT_GT(next, at);
        at = next;
    }
    EXPECT_GT(doc.find("## J."), at);
    EXPECT_EQ(doc.find("http"), std::string_view::npos);
    EXPECT_EQ(doc.find("www."), std::string_view::npos);
}

TEST(HelpDocument, ScreenRow) {
    using Row = std::optional<std::pair<std::string, std::string>>;
    EXPECT_EQ(app::help::screen_row("| `Ground` a | t | card |\r", "Ground", false),
              (Row{{"`Ground` a", "card"}}));
    // A row without its closing bar is refused, while a carriage return after the bar, as above,
    // is accepted.
    EXPECT_EQ(app::help::screen_row("| `Ground` a | t | card", "Ground", false), Row{});
    EXPECT_EQ(app::help::screen_row("| Ground a | t | card |", "Ground", false), Row{});
    EXPECT_EQ(app::help::screen_row("| `Ground` starport panel | t | c |", "Picture", false),
              Row{});
    // With true as the last argument a Picture screen may also claim the Ground starport row,
    // which the same call with false refuses.
    EXPECT_EQ(app::help::screen_row("| `Ground` starport panel | t | c |", "Picture", true),
              (Row{{"`Ground` starport panel", "c"}}));
}

TEST(HelpModeSections, GroundWalkingPutsGroupedFirst) {
    const Texts h = section_h_cards();
    ASSERT_EQ(h.size(), 12u);
    Scene ground(ScreenKind::Ground);
    // Rows 3 to 6 are the four Ground rows. The row that fits the scene's state moves to the front
    // and the others keep document order.
    EXPECT_EQ(app::help::mode_sections(ground), (Texts{h[3], h[4], h[5], h[6]}));
    ground.in_combat = true;
    EXPECT_EQ(app::help::mode_sections(ground), (Texts{h[5], h[3], h[4], h[6]}));
    // in_combat is still true here, so these two flags together outrank it and h[4] leads instead
    // of h[5].
    ground.combat.present = true;
    ground.combat.encounter = true;
    EXPECT_EQ(app::help::mode_sections(ground), (Texts{h[4], h[3], h[5], h[6]}));
    Scene port(ScreenKind::Picture);
    port.event = 10;
    EXPECT_EQ(app::help::mode_sections(port), (Texts{h[6], h[7]}));
    Scene space(ScreenKind::Space);
    space.station = true;
    EXPECT_EQ(app::help::mode_sections(space), (Texts{h[10], h[9], h[11]}));
    EXPECT_TRUE(app::help::mode_sections(ground, "no markers").empty());
}

Decision list_decision() {
    Decision d;
    d.kind = engine::play::kList;
    // The last value of an option tells if it is enabled: Sell, like the Vest row below, must not
    // appear among the choices.
    d.options = {{"a", "Buy", {}, {}, true}, {"b", "Sell", {}, {}, false}};
    engine::play::List list;
    for (const auto& [label, enabled] : std::vector<std::pair<const char*, bool>>{
             {"Laser^$900", true}, {"Vest", false}, {"Medkit", true}}) {
        engine::play::Row row;
        row.label = label;
        row.enabled = enabled;
        list.rows.push_back(row);
    }
    // One entry in each of these is enough for "+" and "-" to be offered.
    list.increase.resize(1);
    list.decrease.resize(1);
    d.list = list;
    return d;
}

TEST(HelpChoices, ListMenuAndCombatTurn) {
    const Decision list = list_decision();
    // Enabled options come first, then the enabled rows with ^ turned into a space, then the step
    // buttons and OK.
    EXPECT_EQ(app::help::available_choices(&list),
              (Texts{"Buy", "Laser $900", "Medkit", "+", "-", "OK"}));
    Decision menu;
    menu.options = {{"a", "A", {}, {}, false}};
    EXPECT_TRUE(app::help::available_choices(&menu).empty());
    Decision turn = list;
    turn.kind = engine::play::kCombatTurn;
    EXPECT_TRUE(app::help::available_choices(&turn).empty());
    EXPECT_TRUE(app::help::available_choices(nullptr).empty());

    const Scene ground(ScreenKind::Ground);
    EXPECT_NE(app::help::help_text(ground, &list)
                  .find("\n\nAvailable now: Buy, Laser $900, Medkit, +, -, OK\n\n"),
              std::string::npos);
    // A decision with nothing enabled still prints the line, with an empty list; a combat turn or
    // no decision leaves the line out.
    EXPECT_NE(app::help::help_text(ground, &menu).find("\n\nAvailable now: \n\n"),
              std::string::npos);
    EXPECT_EQ(app::help::help_text(ground, &turn).find("Available now"), std::string::npos);
    EXPECT_EQ(app::help::help_text(ground, nullptr).find("Available now"), std::string::npos);
}

TEST(HelpText, PartsInOrder) {
    const Texts h = section_h_cards();
    const std::string_view doc = app::help::knowledge_document();
    // The marker "## 1. " is 6 characters long. help_text writes the "1. " itself, so the expected
    // guides start just after it.
    const std::size_t g = doc.find("## 1. ") + 6;
    const std::string guides(doc.substr(g, doc.find("## J.") - g));
    const std::string text = app::help::help_text(Scene(ScreenKind::Ground), nullptr);
    EXPECT_TRUE(text.starts_with("Keyboard shortcuts\nE: End turn."));
    const std::string tail = "\n\nCurrent screen: Ground\n\n" + h[3] + "\n\n" + h[4] + "\n\n" +
                             h[5] + "\n\n" + h[6] + "\n\nGuides\n\n1. " + guides;
    EXPECT_TRUE(text.ends_with(tail));
    const std::size_t summary_end = text.size() - tail.size();
    // The tail begins with two newlines of its own, which this range leaves out, so the 23 belong
    // to the shortcut list alone.
    EXPECT_EQ(std::count(text.begin(), text.begin() + summary_end, '\n'), 23);
    EXPECT_NE(guides.find("\r\n"), std::string::npos);  // the document's own line ends

    Scene port(ScreenKind::Picture);
    port.event = 9;
    EXPECT_NE(app::help::help_text(port, nullptr)
                  .find("Current screen: Picture\n\n" + h[6] + "\n\n" + h[7] + "\n\nGuides"),
              std::string::npos);
    // Without markers the fixed parts remain.
    EXPECT_TRUE(app::help::help_text(port, nullptr, "plain")
                    .ends_with("Current screen: Picture\n\n\n\nGuides\n\n1. "));
}

}  // namespace
