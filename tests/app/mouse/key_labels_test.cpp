// Command labels with their keys and the hot marks of a decision's options.

#include "app/mouse/key_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/decisions.h"

namespace {

using app::choices::HotMark;
using app::choices::LabelMark;
using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;

TEST(KeyLabel, Table) {
    struct Case {
        const char* label;
        std::vector<InputEvent> events;
        LabelMark want;
    };
    // A single pressed key is looked up in the label without regard to case, and the mark is its
    // index: R in "Fire" is 2. If it does not occur, the key's name goes in front and the mark is
    // 0. A key without a name, several presses or none leave the label unmarked.
    const std::vector<Case> cases = {
        {"Look", {Key{'l'}}, {"Look", 0}},
        {"Fire", {Key{'R'}, KeyUp{'R'}}, {"Fire", 2}},  // releases do not count
        {"Slot 2", {Key{'2'}}, {"Slot 2", 5}},
        {"Leave", {Key{27}}, {"Esc: Leave", 0}},
        {"Use", {Key{0x13C}}, {"F2: Use", 0}},
        {"Go", {Key{0x150}}, {"Down: Go", 0}},
        {"Pay", {Key{'#'}}, {"#: Pay", 0}},
        {"", {Key{'a'}}, {"a: ", 0}},
        {"Home", {Key{0x147}}, {"Home", std::nullopt}},
        {"Two", {Key{'t'}, Key{'w'}}, {"Two", std::nullopt}},
        {"None", {}, {"None", std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::choices::key_label(c.label, c.events), c.want) << c.label;
}

TEST(HotMarks, NaturalMarksThenFreeLettersForFunctionKeysAndEsc) {
    engine::play::Decision d =
        kit::key_decision(engine::play::kMenu, {{"a", 'l'}, {"b", 0x13B}, {"c", 0x13C}, {"d", 27}});
    // The ids a to d differ from the labels on purpose, since marks are taken from the labels.
    // Leave stays unmarked because only its first letter is tried; "2 Enter" skips the digit and
    // the space, giving index 2.
    d.options[0].label = "Look";
    d.options[1].label = "Leave";    // l is taken by Look
    d.options[2].label = "2 Enter";  // the first letter
    d.options[3].label = "Quit";
    const std::vector<HotMark> want = {{true, 0, 'l'}, {}, {true, 2, 'e'}, {true, 0, 'q'}};
    EXPECT_EQ(app::choices::hot_marks(d), want);
    // As a list, only Look keeps its mark, because its own key occurs in its label.
    d.kind = engine::play::kList;
    const std::vector<HotMark> natural = {{true, 0, 'l'}, {}, {}, {}};
    EXPECT_EQ(app::choices::hot_marks(d), natural) << "only menus and yes/no get free letters";
}

}  // namespace
