/*
 * Puts picks to choose and checks the outcome: an error text, or queued native input, a deferred
 * stage action and a journal entry. Builder functions make one decision of each sort, and
 * Registered places it in a fresh session as the pending decision d:1. An accepted answer removes
 * the decision and is journalled; a refused one must leave the session as it was. Deferred actions
 * run only when the test calls pump, whose result shows which action was chosen.
 */
#include "engine/play/answerer.h"

#include <gtest/gtest.h>

#include "engine/play/hash.h"
#include "tests/kit/play_stage.h"

namespace {

using namespace engine::play;
using engine::answerer::choose;
using engine::answerer::expand_input;
using engine::input::Idle;
using engine::input::Key;
using engine::input::KeyUp;

// The action just returns v, so the value that comes out of pump identifies the action that ran.
StageAction value_action(int v) {
    return std::make_shared<const std::function<std::any()>>([v] { return std::any(v); });
}

// One menu covers the kinds of option choose must tell apart: usable, disabled, with input that is
// not a key, with no route at all, and with an action only.
Decision menu() {
    Decision d = kit::key_decision(kMenu, {{"yes", 'y'}, {"off", 'o'}, {"idle", 'i'}});
    // Options are changed by position, so these lines depend on the order of the list above.
    d.options[1].enabled = false;
    d.options[2].input = {Idle{}};
    d.options.push_back({"empty", "Empty", {}, nullptr, true});
    d.options.push_back({"act", "Act", {}, value_action(5), true});
    return d;
}

Decision shop() {
    Decision d = kit::key_decision(kList, {{"exit", 27}});
    List l;
    // After the enabled flag come price, quantity limit, current quantity and minimum. Row 0 thus
    // costs 100, allows up to 5 and starts at 1, while row 4 starts at 2 and may not go below 1.
    l.rows = {
        {"list:11571/0", "Laser", true, 100, 5, 1, 0, {Key{0x150}}},
        {"list:11571/1", "Sold out", false, 100, 5, 0, 0, {}},
        {"list:11571/2", "Costly", true, 0xFFFFFFFFFFFFFFFFULL, 5, 0, 0, {}},
        {"list:11571/3", "Bulk", true, 0, 100000, 0, 0, {}},
        {"list:11571/4", "Fixed", true, 0, 9, 2, 1, {}},
    };
    // Enough for four of row 0 but not five. Since five is still within the row's limit, that pick
    // fails on money alone.
    l.money = 450;
    // Only increase gets an input. Lowering a quantity therefore has no route, which the "no
    // decrease" case relies on.
    l.increase = {Key{'+'}};
    l.submit = {Key{13}};
    d.list = l;
    return d;
}

Decision field(std::uint8_t kind, TextInput t) {
    Decision d = kit::key_decision(kind, {{"back", 27}});
    d.text = std::move(t);
    return d;
}

// A combat-like decision: mover at (1, 1) on a 3x3 map, reaching (0, 1) and (1, 2).
Decision turn(bool with_resolver = true) {
    Decision d = kit::key_decision(kCombatTurn, {{"end", 'e'}});
    // Cells are row first, then column. The 2 is the most cells a step pick may ask for, each
    // direction carries its row and column change, and {3, 3} is the map size.
    d.movement = Movement{
        {1, 1}, {{0, 1}, {1, 2}}, 2, {{"n", {-1, 0}}, {"e", {0, 1}}, {"s", {1, 0}}}, {3, 3}};
    if (with_resolver)
        d.cell_resolver = std::make_shared<const CellResolver::element_type>(
            [](std::int16_t row, std::int16_t col, bool menu) -> engine::Result<StageAction> {
                if (row == 2 && col == 2) return engine::fail("play: nobody there");
                // The result encodes the call: row 1, column 2 without a menu gives 120, and a
                // menu request adds 1. Cell (2, 2) fails instead, to show that the resolver's own
                // error is passed on.
                return value_action(row * 100 + col * 10 + (menu ? 1 : 0));
            });
    return d;
}

// A session with one decision registered. Being the first, it gets the id d:1, which pick always
// answers.
struct Registered {
    PlaySession session;
    explicit Registered(const Decision& d) {
        Decision raised = d;
        // The fixed hash is the one the replay test writes into its journal entry, so there only
        // the decision and the pick can differ.
        raised.state_hash = "s:0000000000000001";
        EXPECT_TRUE(register_decision(session, raised));
    }
    engine::Result<void> pick(Pick p) { return choose(session, Answer{"d:1", std::move(p)}); }
};

TEST(Choose, Refusals) {
    struct Case {
        const char* name;
        Decision decision;
        Pick pick;
        std::string want;
    };
    // A buffer length of 4 leaves room for three characters: 1200 is refused here, while 120 is
    // accepted in a later test.
    TextInput digits{4, Digits{}, {Key{13}}, {}};
    TextInput narrow{10, Ascii{"abc"}, {Key{13}}, FieldWidth{10, {}}};
    // The table is indexed by character code and gives 4 for each entry, so "abab" needs 16 where
    // 10 are available. 'c' is in the alphabet but has no entry, and is refused as too wide.
    narrow.width->table.assign(99, 4);  // 'a' = 97, 'b' = 98; 'c' lies beyond the table
    Decision bare_ground = kit::key_decision(kGround, {});
    Decision bare_text = kit::key_decision(kText, {});
    Decision no_submit = field(kText, TextInput{8, UpperAscii{}, {}, {}});
    Decision edge = turn();
    // One step south from row 32767 gives 32768, which does not fit a 16-bit signed row. It must
    // be refused and not wrap round to a negative one.
    edge.movement->origin = {32767, 0};
    // Neighbouring cases separate checks that look alike. For ticks, 65536 parses but is out of
    // range, while 4294967296 does not even fit 32 bits. From (1, 1), one step south lands on the
    // map but out of reach, while two steps north leave the map. A cell named by row and column is
    // not held to the reachable set, so (2, 2) gets as far as the resolver.
    const std::vector<Case> cases = {
        {"unknown id", menu(), PickId{"nope"}, "play: pick is not offered by this decision"},
        {"row on menu", menu(), PickRow{"yes", 1}, "play: pick is not offered by this decision"},
        {"disabled", menu(), PickId{"off"}, "play: option off is disabled"},
        {"no route", menu(), PickId{"empty"}, "play: option has no native route"},
        {"idle input", menu(), PickId{"idle"},
         "play: native option contains a time or harness event"},
        {"no time part", bare_ground, PickId{"wait:3"}, "play: time is not offered"},
        {"zero ticks", kit::ground_decision(), PickId{"wait:0"},
         "play: ticks must be in 1..=65535"},
        {"too many ticks", kit::ground_decision(), PickId{"wait:65536"},
         "play: ticks must be in 1..=65535"},
        {"ticks over u32", kit::ground_decision(), PickId{"wait:4294967296"},
         "play: ticks exceed u32"},
        {"empty ticks", kit::ground_decision(), PickId{"wait:"},
         "play: ticks must be positive decimal digits"},
        {"signed ticks", kit::ground_decision(), PickId{"wait:+3"},
         "play: ticks must be positive decimal digits"},
        {"third part", kit::ground_decision(), PickId{"wait:1:2"},
         "play: expected wait:<ticks> or move:<direction>:<ticks>"},
        {"unknown direction", kit::ground_decision(), PickId{"move:west:3"},
         "play: direction is not offered"},
        {"unknown row", shop(), PickRow{"list:11571/9", 1}, "play: unknown row"},
        {"id on list", shop(), PickId{"list:11571/0"},
         "play: pick is not offered by this decision"},
        {"disabled row", shop(), PickRow{"list:11571/1", 1}, "play: row is disabled"},
        {"below minimum", shop(), PickRow{"list:11571/4", 0},
         "play: quantity is below row minimum"},
        {"over limit", shop(), PickRow{"list:11571/0", 6}, "play: quantity exceeds row limit"},
        {"over money", shop(), PickRow{"list:11571/0", 5}, "play: insufficient money"},
        {"price overflow", shop(), PickRow{"list:11571/2", 2}, "play: insufficient money"},
        {"no decrease", shop(), PickRow{"list:11571/4", 1}, "play: quantity cannot be changed"},
        {"too many steps", shop(), PickRow{"list:11571/3", 65536},
         "play: quantity sequence exceeds 65535 steps"},
        {"no text part", bare_text, PickText{"A"}, "play: no text metadata"},
        {"buffer length", field(kNumber, digits), PickNumber{1200},
         "play: text exceeds native buffer length"},
        {"negative number", field(kNumber, digits), PickNumber{-1},
         "play: pick is not offered by this decision"},
        {"text on number", field(kNumber, digits), PickText{"12"},
         "play: pick is not offered by this decision"},
        {"outside alphabet", field(kText, narrow), PickText{"abd"},
         "play: text contains a character outside the native alphabet"},
        {"not ascii", field(kText, TextInput{8, Ascii{"\xE9"}, {Key{13}}, {}}), PickText{"\xE9"},
         "play: text contains a character outside the native alphabet"},
        {"no submit", no_submit, PickText{"AB"}, "play: text has no submit route"},
        {"too wide", field(kText, narrow), PickText{"abab"},
         "play: text exceeds native field width"},
        {"no width entry", field(kText, narrow), PickText{"c"},
         "play: text exceeds native field width"},
        {"menu out of bounds", turn(), PickId{"menu:cell/3,1"}, "play: cell out of bounds"},
        {"negative cell", turn(), PickId{"move:cell/-1,1"}, "play: cell out of bounds"},
        {"step out of reach", turn(), PickId{"move:s:1"},
         "play: cell is outside the reachable movement range; request its menu for a longer "
         "route"},
        {"step out of map", turn(), PickId{"move:n:2"}, "play: cell out of bounds"},
        {"no comma", turn(), PickId{"move:cell/12"}, "play: expected row,column"},
        {"bad row", turn(), PickId{"move:cell/a,1"}, "play: invalid row"},
        {"row overflow", turn(), PickId{"move:cell/32768,1"}, "play: invalid row"},
        {"bad column", turn(), PickId{"menu:cell/1,"}, "play: invalid column"},
        {"zero cells", turn(), PickId{"move:e:0"}, "play: cells must be in 1..=2"},
        {"cells over u16", turn(), PickId{"move:e:65536"}, "play: cell count exceeds u16"},
        {"empty cells", turn(), PickId{"move:e:"}, "play: cells must be positive decimal digits"},
        {"unknown step direction", turn(), PickId{"move:w:1"}, "play: direction is not offered"},
        {"not a movement form", turn(), PickId{"jump"},
         "play: expected move:<direction>:<cells>, move:cell/<row>,<column> or "
         "menu:cell/<row>,<column>"},
        {"row wraps", edge, PickId{"move:s:1"}, "play: row out of bounds"},
        {"resolver refuses", turn(), PickId{"move:cell/2,2"}, "play: nobody there"},
        {"no resolver", turn(false), PickId{"move:cell/1,2"}, "play: cell has no native route"},
    };
    for (const auto& c : cases) {
        // A new session for each case keeps one pick from affecting the next.
        Registered r(c.decision);
        auto got = r.pick(c.pick);
        // A pick taken by mistake shows up as "accepted" in the comparison, so error() is not read
        // from a success.
        EXPECT_EQ(got.has_value() ? std::string("accepted") : got.error(), c.want) << c.name;
        // The decision must still be pending, and no journal entry, input, deferred action or
        // running grant may be left behind.
        EXPECT_EQ(r.session.decisions.size(), 1u) << c.name;
        EXPECT_TRUE(r.session.journal.empty() && r.session.native_input.empty() &&
                    r.session.deferred.empty() && !r.session.grant.runs())
            << c.name;
    }
}

TEST(Choose, RefusalsOfTheSessionState) {
    PlaySession empty;
    EXPECT_EQ(choose(empty, Answer{"d:1", PickId{"yes"}}).error(), "play: no pending decision");

    Registered r(menu());
    const std::string registered = r.session.pending()->state_hash;
    EXPECT_EQ(choose(r.session, Answer{"d:9", PickId{"yes"}}).error(),
              "play: stale decision d:9; expected d:1");
    // A key press still in the queue blocks the answer.
    r.session.native_input.push_back(Key{'x'});
    EXPECT_EQ(r.pick(PickId{"yes"}).error(), "play: native input is still being consumed");
    // A leftover release does not block. The new input is added behind it, as the expected queue
    // shows.
    r.session.native_input = {KeyUp{'x'}};
    // After refusals the decision is still pending and a valid answer is taken.
    ASSERT_TRUE(r.pick(PickId{"yes"}));
    EXPECT_EQ(r.session.native_input, (std::deque<InputEvent>{KeyUp{'x'}, Key{'y'}, KeyUp{'y'}}));
    ASSERT_EQ(r.session.journal.size(), 1u);
    const JournalEntry& e = r.session.journal[0];
    EXPECT_EQ(e.decision, "d:1");
    EXPECT_EQ(e.pick, Pick{PickId{"yes"}});
    EXPECT_EQ(e.before, registered);
    EXPECT_FALSE(e.after);
    // The hash covers the label YES, not the id yes.
    EXPECT_EQ(e.label_hash, label_hash("YES"));
    EXPECT_TRUE(r.session.decisions.empty());
}

// While a snapshot is replayed, an answer must be the journal's next entry: its decision and its
// pick alike; the one that matches is taken and moves the cursor on.
TEST(Choose, AReplayTakesOnlyTheJournalsNextAnswer) {
    struct Case {
        const char* name;
        const char* decision;  // the journal's
        Pick pick;             // the journal's
        bool taken;
    };
    const Case cases[] = {
        {"the same answer", "d:1", PickId{"yes"}, true},
        {"another pick", "d:1", PickId{"idle"}, false},
        {"another decision", "d:2", PickId{"yes"}, false},
        {"both differ", "d:2", PickId{"idle"}, false},
    };
    // The answer given is the same each time; only the recorded entry varies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registered r(menu());
        Snapshot root;
        root.journal.entries.push_back(
            JournalEntry{c.decision, c.pick, "s:0000000000000001", std::nullopt, std::nullopt});
        r.session.root = root;
        const auto chosen = r.pick(PickId{"yes"});
        if (c.taken) {
            ASSERT_TRUE(chosen) << chosen.error();
            // The cursor counts the recorded answers used so far. The answer is also written to
            // the session's own journal, as in a normal run.
            EXPECT_EQ(r.session.cursor, 1u);
            EXPECT_EQ(r.session.journal.size(), 1u);
        } else {
            EXPECT_EQ(chosen.error(), "play: choice differs from replay journal");
            EXPECT_EQ(r.session.cursor, 0u);
            EXPECT_TRUE(r.session.journal.empty());
            EXPECT_TRUE(r.session.pending());
        }
    }
}

TEST(Choose, OptionIdWinsOverGrammar) {
    Decision d = kit::ground_decision();
    // This id also reads as the time pick wait:<ticks>. The exact option id is tried first, so its
    // key is queued and no time is granted.
    d.options.push_back({"wait:5", "Rest", {Key{'r'}}, nullptr, true});
    Registered r(d);
    ASSERT_TRUE(r.pick(PickId{"wait:5"}));
    EXPECT_FALSE(r.session.grant.runs());
    EXPECT_EQ(r.session.native_input, (std::deque<InputEvent>{Key{'r'}, KeyUp{'r'}}));
}

TEST(Choose, ActionOnlyOptionIsDeferred) {
    Registered r(menu());
    ASSERT_TRUE(r.pick(PickId{"act"}));
    EXPECT_TRUE(r.session.native_input.empty());
    ASSERT_EQ(r.session.deferred.size(), 1u);
    // choose only stores the action. pump runs it, hands back its value and takes it off the list.
    EXPECT_EQ(std::any_cast<int>(pump(r.session)), 5);
    EXPECT_TRUE(r.session.deferred.empty());
}

TEST(Choose, RowInputs) {
    using Q = std::deque<InputEvent>;
    {
        // Current quantity: the row's input, then submit, even with no step input at all.
        Decision d = shop();
        // Row 0 already stands at 1, so picking 1 needs no steps and the missing step input does
        // not matter.
        d.list->increase.clear();
        Registered r(d);
        ASSERT_TRUE(r.pick(PickRow{"list:11571/0", 1}));
        EXPECT_EQ(r.session.native_input, (Q{Key{0x150}, KeyUp{0x150}, Key{13}, KeyUp{13}}));
        EXPECT_EQ(r.session.journal[0].label_hash, label_hash("Laser"));
    }
    {
        Registered r(shop());
        // Going from 1 to 3 takes two increase steps, placed between the row's own input and
        // submit. The cost of 300 is within the 450 available.
        ASSERT_TRUE(r.pick(PickRow{"list:11571/0", 3}));
        EXPECT_EQ(r.session.native_input, (Q{Key{0x150}, KeyUp{0x150}, Key{'+'}, KeyUp{'+'},
                                             Key{'+'}, KeyUp{'+'}, Key{13}, KeyUp{13}}));
    }
}

TEST(Choose, TextAndNumberEntries) {
    using Q = std::deque<InputEvent>;
    Registered number(field(kNumber, TextInput{4, Digits{}, {Key{13}}, {}}));
    // The number is typed as decimal digits from the left, each pressed and released, and then
    // submitted.
    ASSERT_TRUE(number.pick(PickNumber{120}));
    EXPECT_EQ(number.session.native_input, (Q{Key{'1'}, KeyUp{'1'}, Key{'2'}, KeyUp{'2'}, Key{'0'},
                                              KeyUp{'0'}, Key{13}, KeyUp{13}}));
    // Typed entries have no label, so the journal keeps no label hash.
    EXPECT_FALSE(number.session.journal[0].label_hash);

    // An id pick on a text field is its text.
    Registered name(field(kText, TextInput{4, UpperAscii{}, {Key{13}}, {}}));
    ASSERT_TRUE(name.pick(PickId{"AB1"}));
    // Three characters and the submit key, each with a press and a release, make 8 events.
    EXPECT_EQ(name.session.native_input.size(), 8u);
}

TEST(Choose, CellAnswersGoThroughTheResolver) {
    struct Case {
        const char* pick;
        int action;
        std::string label;
    };
    // The expected numbers follow the resolver's row * 100 + col * 10 + menu. One step east of (1,
    // 1) is (1, 2), so 120; the menu for (0, 1) gives 10 + 1 = 11. A plus sign is accepted in a
    // cell, unlike in ticks, and is gone from the label.
    const std::vector<Case> cases = {
        {"move:cell/2,0", 200, "Move"},  // in bounds, outside the reachable cells: resolver's call
        {"move:e:1", 120, "Move"},
        {"menu:cell/+0,1", 11, "Actions: cell/0,1"},
    };
    for (const auto& c : cases) {
        Registered r(turn());
        ASSERT_TRUE(r.pick(PickId{c.pick})) << c.pick;
        EXPECT_TRUE(r.session.native_input.empty());
        EXPECT_EQ(std::any_cast<int>(pump(r.session)), c.action) << c.pick;
        EXPECT_EQ(r.session.journal[0].label_hash, label_hash(c.label)) << c.pick;
    }
}

TEST(ExpandInput, AddsMissingReleases) {
    // Key 1 already has its release and gets no second one; key 2 gets one added.
    EXPECT_EQ(expand_input({Key{1}, KeyUp{1}, Key{2}}).value(),
              (Events{Key{1}, KeyUp{1}, Key{2}, KeyUp{2}}));
    // The release of another key does not count. KeyUp 1 is inserted before KeyUp 2, which stays
    // although nothing pressed it.
    EXPECT_EQ(expand_input({Key{1}, KeyUp{2}}).value(), (Events{Key{1}, KeyUp{1}, KeyUp{2}}));
    EXPECT_EQ(expand_input({engine::input::Boundary{}}).error(),
              "play: native option contains a time or harness event");
}

}  // namespace
