/*
 * Checks conversations with the NPC in front of the party: the talk and bribe menus, the NPC's
 * task with its wanted item and reward, and the line breaking of replies. Talk builds a small
 * world, puts one NPC on the faced cell and installs TalkSpy as the host. Queued keys are played
 * through ct::converse while the spy records the screen at each poll. The tests then compare the
 * recorded texts, the NPC record, the party block and the number of random draws. The random state
 * has to be set before the talk, because on the talk screen the greeting takes the first draw.
 */
#include "ks1/ground/commands_talk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/present/ly.h"
#include "engine/present/textlog.h"
#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/ground/dialogue/dialogue.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/party.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_loop.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/stage_state/round.h"
#include "tests/kit/ground_menus.h"
#include "tests/kit/pictures.h"
#include "tests/kit/records.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"
#include "tests/ks1/ground/items/items_fixture.h"

namespace ground_commands_talk_test {

namespace {

using engine::input::InputEvent;
using engine::input::Key;
using ks1::GroundGame;
namespace ci = ks1::commands_items;
namespace ct = ks1::commands_talk;
namespace state = ks1::state;
using ground_test::Dice;

// Menu keys: F1.. choose the items, Esc leaves.
constexpr std::uint16_t kF1 = 0x13B, kF2 = 0x13C, kF3 = 0x13D;
constexpr std::uint16_t kEsc = 0x1B;
// Talk menu: Talk, Bribe. Bribe menu: Raise, Lower, Offer. Amount menu: the three steps.
constexpr std::uint16_t kTalk = kF1, kBribe = kF2;
constexpr std::uint16_t kRaise = kF1, kLower = kF2, kOffer = kF3;
// The last step brings the opening offer of 1000 to 1000 + 31767 = 32767, the largest signed
// 16-bit value, which the wrap case of the bribes relies on.
constexpr std::uint16_t kSteps[] = {100, 1000, 31767};

constexpr std::uint16_t kNpc = 3;
// The fixture reads and writes the NPC's fields through this pointer, so it has to belong to the
// same NPC number that face() puts on the cell.
const state::FarPtr kRecord = ct::npc_record(kNpc);
// Messages of SKYF.MSG: the NPC's own, its hint and the default one.
constexpr std::uint16_t kOwnMessage = 5, kHintMessage = 6;

// Item ids of the fixture's table.
using items_test::kRifle;
using items_test::kRope;
using items_test::kTorch;
constexpr std::uint8_t kVest = items_test::kArmour;  // "Vest", type 3

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The reply box's text on the shown page, a line per row of characters ("row:text"), the
// characters of a line in x order with a blank wherever the pen skipped.
// The runs of the shown page in rows top..bottom - 1 left of the member panel.
std::vector<engine::textlog::TextRun> box_runs(const GroundGame& game, std::int64_t top,
                                               std::int64_t bottom) {
    // Reads the page now on display, so text drawn to a page that has not been shown yet is left
    // out.
    const unsigned page = ks1::menu::page_of_cell(game, ks1::render::shown_cell(game));
    std::vector<engine::textlog::TextRun> out;
    for (const auto& run : engine::textlog::page_text(game.screen, page).shown)
        if (run.y >= top && run.y < bottom && run.x < 192) out.push_back(run);
    return out;
}

// The runs as lines of text ("row:text"), the characters of a line in x order with a blank
// wherever the pen skipped.
std::vector<std::string> lines_of(const std::vector<engine::textlog::TextRun>& all) {
    // The ordered map puts the rows from top to bottom, whatever order the runs were printed in.
    std::map<std::int64_t, std::vector<engine::textlog::TextRun>> rows;
    for (const auto& run : all) rows[run.y].push_back(run);
    std::vector<std::string> out;
    for (auto& [y, runs] : rows) {
        std::ranges::sort(runs, {}, &engine::textlog::TextRun::x);
        std::string line = std::to_string(y) + ":";
        std::int64_t pen = runs.front().x;
        for (const auto& r : runs) {
            // A run that starts beyond the end of the previous one left a gap, which becomes one
            // blank however wide it is. With 6-pixel characters, two of them from x 0 end at 12: a
            // run at 12 joins on, a run at 18 follows a blank. The pen starts at the first run, so
            // an indent does not show.
            if (r.x > pen) line += ' ';
            line.append(r.text.begin(), r.text.end());
            pen = r.x + r.width;
        }
        out.push_back(line);
    }
    return out;
}

// The reply box's text on the shown page.
std::vector<std::string> box_lines(const GroundGame& game) {
    // Rows 54 to 140 are the reply box. The message box lies lower and is read with the bounds 169
    // and 200 instead.
    return lines_of(box_runs(game, 54, 141));
}

// The text of the box lines without their rows, joined by blanks.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        if (!out.empty()) out += ' ';
        // The first colon ends the row number, so colons in the text itself are kept.
        out += l.substr(l.find(':') + 1);
    }
    return out;
}

// A host that notes the reply box at every poll (each change once) and the message-box texts.
class TalkSpy : public kit::FakeHost {
public:
    // Borrowed, not owned. It has to be set before the first poll, because note() uses it without
    // a test.
    const GroundGame* game = nullptr;
    std::vector<std::string> replies;
    std::vector<std::string> messages;
    std::vector<std::string> lines;  // the reply box's lines at the last poll
    std::function<void()> on_poll;   // runs at every poll

    InputEvent poll_event(engine::Clock& clock) override {
        // The order matters. The screen is noted before the next event is handed out, so the
        // answer to one key is seen before another key changes it. The hook runs before FakeHost
        // takes its event, which lets a hook queue an event for this very poll.
        note();
        if (on_poll) on_poll();
        return FakeHost::poll_event(clock);
    }
    void note() {
        lines = box_lines(*game);
        const std::string box = joined(lines);
        // Equal neighbours are kept once, and an empty box is skipped without leaving a trace: the
        // same reply shown twice in a row gives one entry, even if the box was cleared in between.
        // lines, in contrast, is replaced at each poll, also by an empty box.
        if (!box.empty() && (replies.empty() || replies.back() != box)) replies.push_back(box);
        const std::string m = items_test::message_text(*game);
        if (!m.empty() && (messages.empty() || messages.back() != m)) messages.push_back(m);
    }
};

// The item world with an NPC on the cell east of the party: SKYF.MSG with the NPC's message
// "ALPHA" (5), its hint "HINTWORD" (6) and the default message "DEFAULT" (86); the talk, bribe
// and amount menus, the five greetings "GREET0".."GREET4" and the amount steps in the image.
struct Talk {
    // Declared before the game, so it is constructed first and destroyed last. The box readers
    // above depend on the text log.
    kit::TextLogOn log_on;
    GroundGame game;
    // Points to the host that the game owns, and the host points back to this object's game. A
    // Talk therefore has to stay where it was built and must not be copied or moved.
    TalkSpy* host = nullptr;

    // Files, menus and tables go into the boot image first, since booted() makes the game from it;
    // the later settings are written into the running game. The seed is set after booting, so
    // draws can be counted from the start of a conversation.
    explicit Talk(std::uint32_t seed = 1) {
        kit::BootWorld w = items_test::item_world();
        std::vector<kit::ItemDef> defs = items_test::definitions();
        defs[items_test::kRifle].b40(6);  // a firearm reward comes with a random load below 6
        w.files.put("SKYF.ITM", kit::item_file(defs));
        // Characters 6 pixels wide, as the window's line width reckons them.
        for (unsigned c = 0; c < 256; ++c) w.ds.byte(static_cast<std::uint16_t>(0x5128 + c), 6);
        // A message is a list of word numbers in the dictionary below. The 100 messages start as
        // {0}, which is ALPHA and so also serves as the NPC's own message 5. The indexes 200 and
        // 300 used by later tests lie past the end.
        std::vector<std::vector<std::uint16_t>> messages(100, {0});
        messages[kHintMessage] = {1};
        messages[ct::kDefaultMessage] = {2};
        w.files.put("SKYF.MSG", kit::message_file(messages));
        w.files.put("SKYF.DAT", kit::dictionary_file({"ALPHA", "HINTWORD", "DEFAULT"}));
        // GROUND.LY item 1 fills the reply box, so that clearing it erases the text.
        engine::ly::Drawings layout(60, {{1, 1, 0, 0, 4, 3}});
        layout[1] = {{0, 0, 86, 191, 2, 9}};
        w.files.put("GROUND.LY", kit::build_ly(layout));
        kit::MenuPlan talk({"Talk", "Bribe", "ESC"});
        talk.actions = {0, ks1::menu::kActionBribe, 0};
        kit::MenuPlan offer({"Raise", "Lower", "Offer", "ESC"});
        offer.actions = {ks1::menu::kActionRaiseBribe, ks1::menu::kActionLowerBribe, 0, 0};
        // menu_record returns the next free text address, which is passed to the following call so
        // that the menus' texts do not overlap.
        std::uint16_t texts = 0xC000;
        texts = kit::menu_record(w.ds, ct::kTalkMenu, talk, texts);
        texts = kit::menu_record(w.ds, ct::kBribeMenu, offer, texts);
        texts = kit::menu_record(w.ds, ct::kAmountMenu, {{"Small", "Big", "Huge", "ESC"}}, texts);
        kit::rect_table(w.ds, ks1::menu::kMenuRects, kit::menu_rects(6));
        for (std::uint16_t i = 0; i < 3; ++i)
            w.ds.word(static_cast<std::uint16_t>(ct::kBribeSteps + 2 * i), kSteps[i]);
        for (std::uint16_t i = 0; i < 5; ++i) {
            // A greeting gets 16 bytes from 0xC400 and an entry of 4 bytes in the pointer table:
            // number 2 lies at 0xC420, with its pointer at kGreetings + 8.
            const auto at = static_cast<std::uint16_t>(0xC400 + 16 * i);
            const std::string g = "GREET" + std::to_string(i);
            w.ds.bytes(at, engine::Bytes(g.begin(), g.end()));
            w.ds.far_ptr(static_cast<std::uint16_t>(ct::kGreetings + 4 * i), at, 0x3062);
        }
        game = items_test::booted(w);
        auto spy = std::make_unique<TalkSpy>();
        // The raw pointer is taken while the unique_ptr still holds the spy. After the move below,
        // the game owns it.
        host = spy.get();
        host->game = &game;
        game.host = std::move(spy);
        game.mode = ks1::render::kKindGround;
        game.rng_state = seed;
        state::alloc_segment(game, ks1::render::kHostTextSegment, 1);
        state::poke_ds_word(game, ks1::walk::kFacing, 2);
        face(kNpc);
        // A conversation NPC with its own message, no price and no task.
        poke(ct::kNpcId, 7, 2);
        poke(ct::kNpcPicture, 3);
        poke(ct::kNpcMessage, kOwnMessage, 2);
        poke(ct::kNpcHint, kHintMessage, 2);
        set_credits(0, 5000);
    }
    // The NPC number on the cell the leader faces.
    void face(std::uint8_t n) {
        // The cell pointer has the segment in its upper 16 bits and the offset in its lower 16.
        // The NPC number is the byte at offset 2 of the cell, and 0 there means nobody.
        const std::uint32_t cell = ks1::walk::leader_cell_ptr(game);
        state::poke(game, static_cast<std::uint16_t>(cell >> 16),
                    static_cast<std::uint16_t>((cell & 0xFFFF) + 2), n, 1);
    }
    void poke(std::uint16_t field, std::uint32_t v, unsigned width = 1) {
        state::poke_far(game, kRecord, field, v, width);
    }
    std::uint32_t npc(std::uint16_t field, unsigned width = 1) const {
        return state::peek_far(game, kRecord, field, width);
    }
    // The price is the mantissa times a power of ten: (2, 3) is 2000 and (1, 0) is 1. A mantissa
    // of 0 means no price.
    void price(std::uint8_t mantissa, std::uint8_t exponent) {
        poke(ct::kNpcPriceMantissa, mantissa);
        poke(ct::kNpcPriceExponent, exponent);
    }
    void press(const std::vector<std::uint16_t>& words) {
        for (const std::uint16_t k : words) {
            // The idle event after a key gives the spy another poll, and so another look at the
            // screen, before the next key arrives.
            host->events.push_back(Key{k});
            host->events.push_back(engine::input::Idle{});
        }
    }
    // Converses with the keys; every key is used up.
    void converse(const std::vector<std::uint16_t>& keys) {
        press(keys);
        ct::converse(game);
        // A key left over would mean that the talk ended sooner than the script expects. The
        // note() after this picks up text drawn since the last poll.
        EXPECT_TRUE(host->events.empty());
        host->note();
    }
    std::uint32_t ds(std::uint16_t at, unsigned width = 1) const {
        return state::peek_ds(game, at, width);
    }
    std::uint32_t credits(std::uint16_t m) const {
        // Credits take two words of the member's record, the low one at 0xFC and the high one at
        // 0xFE: 70000 is stored as 4464 and 1.
        return state::party_peek_word(game, ci::member_field(m, 0xFC)) |
               state::party_peek_word(game, ci::member_field(m, 0xFE)) << 16;
    }
    void set_credits(std::uint16_t m, std::uint32_t v) {
        state::party_poke_word(game, ci::member_field(m, 0xFC), v & 0xFFFF);
        state::party_poke_word(game, ci::member_field(m, 0xFE), v >> 16);
    }
    void set_skill(std::uint16_t m, std::uint16_t k, std::uint8_t v) {
        ci::set_member_byte(game, m, static_cast<std::uint16_t>(ci::kSkills + k), v);
    }
    std::uint8_t progress(std::uint16_t m, std::uint16_t k) const {
        // Member records are 256 bytes long from byte 258 of the party block, with the counters
        // from 0x79 in a record. Skill 8 of member 1 is at 258 + 256 + 121 + 8 = 643.
        return static_cast<std::uint8_t>(
            state::party_peek_byte(game, static_cast<std::uint16_t>(258 + 256 * m + 0x79 + k)));
    }
};

// The generator's state after `n` draws from `seed`: draws are counted by it.
std::uint32_t after_draws(std::uint32_t seed, unsigned n) {
    Dice d{seed};
    // A draw moves the state by one step whatever its range, so a range of 1 serves for counting.
    for (unsigned i = 0; i < n; ++i) d.draw(1);
    return d.state;
}

// A seed whose draws of these ranges give these values (-1: any).
std::uint32_t seed_for(std::initializer_list<std::pair<std::uint16_t, int>> draws) {
    // Tries seeds from 1 upwards without an upper end, so a value that cannot come up, such as 6
    // from a range of 6, would loop for ever. Values count from 0: {6, 2} asks for a die showing
    // 3. A draw marked -1 is still made, because it shifts the ones after it.
    for (std::uint32_t seed = 1;; ++seed) {
        Dice d{seed};
        bool ok = true;
        for (const auto& [n, want] : draws) {
            const int got = d.draw(n);
            if (want >= 0 && got != want) ok = false;
        }
        if (ok) return seed;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(Converse, AnswerTextsAreExact) {
    // The answers with their quotation marks, by their lengths.
    const std::pair<std::string, std::size_t> texts[] = {
        {quoted("I have completed my task."), 27},
        {quoted("It was nice talking to you."), 29},
        {quoted("It is claimed that credits can loosen anyone's tongue."), 56},
        {quoted("No thanks, I really don't need the money."), 43},
        {quoted("I laugh at your money!"), 24},
        {quoted("You don't have enough money to bribe me."), 42},
        {quoted("You can't seem to carry anything else, or else I might give you something."), 76},
    };
    // The lengths include both quotation marks: the laugh has 22 characters, so 24 with them.
    for (const auto& [text, length] : texts) EXPECT_EQ(text.size(), length) << text;
}

TEST(Converse, OpensTheTalkScreenAndRestoresTheGroundScreen) {
    const std::uint32_t seed = 77;
    Talk t(seed);
    // While the talk menu waits: the picture kind and the talk screen's area.
    std::vector<std::uint32_t> during;
    // Overwritten at each poll, so what remains is the state at the talk's last poll, before the
    // ground screen is put back.
    t.host->on_poll = [&] { during = {t.game.mode, t.ds(0x7170, 2), t.ds(0x7166, 2)}; };
    t.converse({kEsc});
    EXPECT_EQ(during, (std::vector<std::uint32_t>{0, 146, 40}));
    const std::uint16_t greeting = Dice{seed}.draw(5);
    ASSERT_FALSE(t.host->replies.empty());
    EXPECT_EQ(t.host->replies.front(), "GREET" + std::to_string(greeting));
    // A talk that is left at once costs a single draw, the one that picks the greeting.
    EXPECT_EQ(t.game.rng_state, after_draws(seed, 1));
    // The conversation's text window, the party's cell for level 0, the member's credits.
    const std::pair<std::uint16_t, std::uint32_t> words[] = {
        {0x6E0A, 2}, {0x6E0E, 57}, {0x6E08, 0}, {0x6E00, 192}, {0x6E06, 141}, {0x6E04, 15}};
    for (const auto& [at, v] : words) EXPECT_EQ(t.ds(at, 2), v) << std::hex << at;
    EXPECT_EQ(t.ds(0x00FA), items_test::kPartyRow);
    EXPECT_EQ(t.ds(0x00FB), items_test::kPartyCol);
    EXPECT_EQ(t.ds(ct::kTalkCredits, 4), 5000u);
    // Left: the ground screen's kind and screen area.
    EXPECT_EQ(t.game.mode, ks1::render::kKindGround);
    const std::pair<std::uint16_t, std::uint32_t> area[] = {
        {0x717C, 54}, {0x7164, 0}, {0x7170, 112}, {0x7166, 24}};
    for (const auto& [at, v] : area) EXPECT_EQ(t.ds(at, 2), v) << std::hex << at;
}

TEST(Converse, DebugKeysPrefixTheGreetingWithTheId) {
    Talk t(5);
    // Switches the debug prefix on. The greeting behind it is still the first draw from the seed,
    // so the prefix itself draws nothing.
    state::poke_ds_byte(t.game, 0x6C29, 1);
    t.poke(ct::kNpcId, 12, 2);
    t.converse({kEsc});
    ASSERT_FALSE(t.host->replies.empty());
    EXPECT_EQ(t.host->replies.front(), "[12] GREET" + std::to_string(Dice{5}.draw(5)));
}

TEST(Converse, NobodyFacedIsLoggedAndShown) {
    for (const bool fight : {false, true}) {
        SCOPED_TRACE(fight);
        Talk t;
        // Number 0 on the faced cell means nobody. The second pass adds a combat state, where the
        // text has to reach the fight's log as well as the message box.
        t.face(0);
        if (fight) t.game.combat.emplace();
        const std::uint32_t seed = t.game.rng_state;
        t.converse({});
        EXPECT_EQ(items_test::message_text(t.game), "You aren't facing anybody.");
        if (fight) {
            EXPECT_EQ(t.game.combat->p1.log,
                      std::vector<std::string>{"You aren't facing anybody."});
        }
        // The talk was never opened: no greeting was drawn, and the screen kind is still that of
        // the ground screen.
        EXPECT_EQ(t.game.rng_state, seed);
        EXPECT_EQ(t.game.mode, ks1::render::kKindGround);
        EXPECT_EQ(t.ds(0x6E00, 2), 192u);
    }
}

}  // namespace

namespace {

std::string greeting_of(std::uint32_t seed) {
    return "GREET" + std::to_string(Dice{seed}.draw(5));
}

const std::string kOffer1000 = "You have 5000 credits. Bribe with 1000 credits?";

TEST(Converse, TalkMenuAnswers) {
    struct Case {
        const char* what;
        std::uint8_t mantissa = 0, exponent = 0;
        // The NPC's task word. 0 is no task, 466 marks a finished one, and the 9 used below is an
        // open one, which makes the NPC refuse money even though it has a price.
        std::int16_t token = 0;
        std::uint16_t message = kOwnMessage;
        std::uint32_t credits = 5000;
        std::vector<std::uint16_t> keys;
        std::vector<std::string> replies;  // after the greeting
    };
    // A price of 2 holds the message back, while a price of 1 still lets it be told. Owning less
    // than the opening offer of 1000 keeps the bribe menu shut, so that row needs one Esc where
    // the escaped bribe menu needs two.
    const Case cases[] = {
        {"talk, the task done",
         0,
         0,
         466,
         kOwnMessage,
         5000,
         {kTalk, kEsc},
         {quoted("It was nice talking to you.")}},
        {"talk, a price of 2",
         2,
         0,
         0,
         kOwnMessage,
         5000,
         {kTalk, kEsc},
         {quoted("It is claimed that credits can loosen anyone's tongue.")}},
        {"talk, a price of 1 says the message",
         1,
         0,
         0,
         kOwnMessage,
         5000,
         {kTalk, kEsc},
         {quoted("ALPHA")}},
        {"talk, message 0 says message 86", 0, 0, 0, 0, 5000, {kTalk, kEsc}, {quoted("DEFAULT")}},
        {"bribe, no price",
         0,
         0,
         0,
         kOwnMessage,
         5000,
         {kBribe, kOffer, kEsc},
         {kOffer1000, quoted("No thanks, I really don't need the money.")}},
        {"bribe, a task open",
         5,
         3,
         9,
         kOwnMessage,
         5000,
         {kBribe, kOffer, kEsc},
         {kOffer1000, quoted("No thanks, I really don't need the money.")}},
        {"bribe, too little money",
         5,
         3,
         0,
         kOwnMessage,
         999,
         {kBribe, kEsc},
         {quoted("You don't have enough money to bribe me.")}},
        {"bribe menu escaped", 5, 3, 0, kOwnMessage, 5000, {kBribe, kEsc, kEsc}, {kOffer1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Talk t(11);
        t.price(c.mantissa, c.exponent);
        t.poke(ct::kNpcToken, static_cast<std::uint16_t>(c.token), 2);
        t.poke(ct::kNpcMessage, c.message, 2);
        t.set_credits(0, c.credits);
        // 77 is a marker. The bribe menu overwrites it with its opening offer of 1000, so it
        // survives in the talks where that menu does not open.
        state::poke_ds_dword(t.game, ct::kBribeAmount, 77);
        const engine::Bytes party = items_test::party(t.game);
        t.press(c.keys);
        ct::converse(t.game);
        t.host->note();
        EXPECT_TRUE(t.host->events.empty());
        std::vector<std::string> want = {greeting_of(11)};
        want.insert(want.end(), c.replies.begin(), c.replies.end());
        EXPECT_EQ(t.host->replies, want);
        // No money changed hands and no task moved; only the greeting drew.
        EXPECT_EQ(items_test::party(t.game), party);
        EXPECT_EQ(t.npc(ct::kNpcToken, 2), static_cast<std::uint16_t>(c.token));
        EXPECT_EQ(t.npc(ct::kNpcPriceMantissa), c.mantissa);
        // A message number of 0 is replaced by 86 in the record itself, not just for this one
        // answer.
        EXPECT_EQ(t.npc(ct::kNpcMessage, 2), c.message == 0 ? 86u : c.message);
        EXPECT_EQ(t.ds(ct::kBribeAmount, 4), c.replies.front() == kOffer1000 ? 1000u : 77u);
        EXPECT_EQ(t.game.rng_state, after_draws(11, 1));
    }
}

}  // namespace

namespace {

std::string offer_text(std::uint32_t credits, std::uint32_t amount) {
    return "You have " + std::to_string(credits) + " credits. Bribe with " +
           std::to_string(amount) + " credits?";
}

const std::string kLaugh = quoted("I laugh at your money!");
constexpr std::uint16_t kSmall = kF1, kBig = kF2, kHuge = kF3;

TEST(Converse, BribesPayAndBuyTheMessage) {
    struct Case {
        const char* what;
        std::uint8_t mantissa, exponent;
        std::uint32_t credits;
        int target;  // the bribe target less the die's face; below 0: a fixed target of 0
        // One Esc goes from the amount menu to the bribe menu, a second to the talk menu, and a
        // third leaves. With 1500 credits, a raise by 1000 would make 2000 and is ignored, and the
        // 100 after it makes 1100. A cut of 1000 would leave 0 and is ignored, and the 100 after
        // it leaves 900.
        std::vector<std::uint16_t> keys;
        std::vector<std::string> replies;  // after the greeting
        std::uint32_t credits_after;
        bool bought;
        unsigned checks;  // skill checks made
    };
    const std::string alpha = quoted("ALPHA");
    // An offer below the price is paid, lost, and lowers the price for this talk. Three offers of
    // 1000 face 2000, 1500 and 1000; the last meets the price, and 5000 - 3000 = 2000 credits
    // remain. Meeting the price leads to a check of the die plus 1 against the target. With a die
    // of 3 the total is 4: a target of 3 + 1 is reached, 3 + 2 is missed. In the wrap case the
    // total leaves the signed 16-bit range and ends up below even a target of 0.
    const Case cases[] = {
        {"below the price: no check, the amount paid",
         2,
         3,
         5000,
         -1,
         {kBribe, kOffer, kEsc},
         {offer_text(5000, 1000), kLaugh},
         4000,
         false,
         0},
        {"a lowered price lasts the talk: 2000, 1500, then 1000 meets it",
         2,
         3,
         5000,
         -1,
         {kBribe, kOffer, kBribe, kOffer, kBribe, kOffer, kEsc},
         {offer_text(5000, 1000), kLaugh, offer_text(4000, 1000), kLaugh, offer_text(3000, 1000),
          alpha},
         2000,
         true,
         1},
        {"the amount equal to the price adds 1: reached",
         1,
         3,
         5000,
         1,
         {kBribe, kOffer, kEsc},
         {offer_text(5000, 1000), alpha},
         4000,
         true,
         1},
        {"the amount equal to the price adds 1: missed by one",
         1,
         3,
         5000,
         2,
         {kBribe, kOffer, kEsc},
         {offer_text(5000, 1000), kLaugh},
         4000,
         false,
         1},
        {"a total of 32768 wraps negative and fails",
         1,
         0,
         40000,
         -1,
         {kBribe, kRaise, kHuge, kEsc, kOffer, kEsc},
         {offer_text(40000, 1000), offer_text(40000, 32767), kLaugh},
         40000 - 32767,
         false,
         1},
        {"a raise past the credits is ignored",
         1,
         3,
         1500,
         -1,
         {kBribe, kRaise, kBig, kSmall, kEsc, kEsc, kEsc},
         {offer_text(1500, 1000), offer_text(1500, 1100)},
         1500,
         false,
         0},
        {"a lowering step not below the amount is ignored",
         1,
         3,
         5000,
         -1,
         {kBribe, kLower, kBig, kSmall, kEsc, kEsc, kEsc},
         {offer_text(5000, 1000), offer_text(5000, 900)},
         5000,
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint16_t face = 3;  // the die of the first check
        // The greeting takes the first draw, whatever it is. The second has to be 2 out of a range
        // of 6, which is a die of 3.
        const std::uint32_t seed = seed_for({{5, -1}, {6, face - 1}});
        Talk t(seed);
        t.price(c.mantissa, c.exponent);
        t.poke(ct::kNpcBribeTarget, c.target < 0 ? 0 : face + c.target);
        t.set_credits(0, c.credits);
        t.converse(c.keys);
        std::vector<std::string> want = {greeting_of(seed)};
        want.insert(want.end(), c.replies.begin(), c.replies.end());
        EXPECT_EQ(t.host->replies, want);
        EXPECT_EQ(t.credits(0), c.credits_after);
        // The talk has its own copy of the member's credits in the data segment, and it has to
        // follow the payment.
        EXPECT_EQ(t.ds(ct::kTalkCredits, 4), c.credits_after);
        // The record keeps its price unless the bribe bought the message.
        EXPECT_EQ(t.npc(ct::kNpcPriceMantissa), c.bought ? 0u : c.mantissa);
        EXPECT_EQ(t.npc(ct::kNpcPriceExponent), c.bought ? 0u : c.exponent);
        // One die per check, each check counting skills 8 and 36.
        EXPECT_EQ(t.game.rng_state, after_draws(seed, 1 + c.checks));
        EXPECT_EQ(t.progress(0, 8), c.checks);
        EXPECT_EQ(t.progress(0, 36), c.checks);
    }
}

TEST(Converse, TheNextConversationStartsFromTheRecordsPrice) {
    Talk t;
    t.price(2, 3);
    t.converse({kBribe, kOffer, kEsc});  // 1000 below 2000: the talk's price falls to 1500
    t.host->replies.clear();
    t.converse({kBribe, kRaise, kSmall, kSmall, kSmall, kSmall, kSmall, kEsc, kOffer, kEsc});
    // 1500 would meet the lowered price; the record's 2000 is not met and nothing is checked.
    EXPECT_EQ(t.host->replies.back(), kLaugh);
    EXPECT_EQ(t.credits(0), 5000u - 1000u - 1500u);
    // Two draws for two greetings and no die, since both offers stayed below the price in force.
    EXPECT_EQ(t.game.rng_state, after_draws(1, 2));
}

}  // namespace

namespace {

const std::string kHint = quoted("HINTWORD");
const std::string kLostRace = "Sorry, you lost the race. Better luck next time!";
const std::string kCarry =
    quoted("You can't seem to carry anything else, or else I might give you something.");

// Member 0's primary hand: its item id, or -1 when empty.
int hand_id(const GroundGame& game) {
    // Cell 21 is the primary hand and holds the number of an active object. With 0 or less there
    // is no object, so no item id may be looked up.
    const std::int16_t w = ci::cell_word(game, 0, 21);
    return w <= 0 ? -1 : items_test::id_of(game, static_cast<std::uint16_t>(w));
}

std::uint8_t npc_bits_byte(const GroundGame& game, std::uint16_t i) {
    // Callers pass i - 3, which wraps round as a 16-bit number for small i. The cast of the sum
    // wraps it back, so i = 0 reads the byte three places before the set.
    return static_cast<std::uint8_t>(
        state::party_peek_byte(game, static_cast<std::uint16_t>(ct::kNpcBits + i)));
}

std::string line_at(int row, const std::string& text) {
    return std::to_string(row) + ":" + text;
}

TEST(NpcTask, FromTheTalkMenu) {
    const std::string alpha = quoted("ALPHA");
    const std::string rifle = "R" + items_test::raised("ifle");
    const std::string rope = "R" + items_test::raised("ope");
    const std::string vest = "V" + items_test::raised("est");
    struct Case {
        const char* what;
        std::uint8_t attitude;
        // Above 0 both are item ids, and a wanted value of 0 asks for nothing. Below 0, wanted
        // names a class, where -2 takes a firearm, and reward is money in hundreds, so -5 pays 500
        // credits.
        std::int16_t wanted, reward;
        int hand;  // the item id in member 0's primary hand, -1 none
        int race;  // the race draw wanted, -1 any
        bool full_pack;
        // The reply box afterwards: its rows, or "reply:" and the text of a reply.
        std::vector<std::string> lines;
        int hand_after;
        std::uint32_t credits_after;
        bool closed;
        // A talk that gets past the wanted item makes the draw out of 100 whatever the attitude,
        // hence the 1 in rows without a race. A firearm as reward adds two draws of its own, which
        // makes 3. The hint costs none.
        unsigned draws;  // after the greeting
    };
    const Case cases[] = {
        {"the wanted item not held: the hint",
         0,
         kRope,
         kVest,
         kTorch,
         -1,
         false,
         {line_at(57, kHint)},
         kTorch,
         5000,
         false,
         0},
        {"an empty hand holds nothing wanted",
         0,
         kRope,
         kVest,
         -1,
         -1,
         false,
         {line_at(57, kHint)},
         -1,
         5000,
         false,
         0},
        {"the wanted item held: the reward takes its place",
         0,
         kRope,
         kVest,
         kRope,
         -1,
         false,
         {line_at(57, "Ann hands over the " + rope + "."), line_at(73, alpha),
          line_at(89, "Ann is handed the " + vest + ".")},
         kVest,
         5000,
         false,
         1},
        {"a wanted class of 2 takes any firearm; -5 pays 500 credits",
         0x10,
         -2,
         -5,
         kRifle,
         -1,
         false,
         {line_at(57, "Ann hands over the " + rifle + "."), line_at(73, alpha),
          line_at(89, "Ann is handed 500$.")},
         -1,
         5500,
         true,
         1},
        {"nothing wanted: a firearm is stowed, with its two draws",
         0,
         0,
         kRifle,
         kTorch,
         -1,
         false,
         {line_at(57, alpha), line_at(73, "Ann is handed the " + rifle + ".")},
         kTorch,
         5000,
         false,
         3},
        {"nothing wanted and no room: the carry text",
         0,
         0,
         kVest,
         kTorch,
         -1,
         true,
         {"reply:" + kCarry},
         kTorch,
         5000,
         false,
         1},
        {"the race lost on a draw of 29: the hand's item goes",
         ct::kAttitudeRaces,
         0,
         -5,
         kTorch,
         29,
         false,
         {"reply:" + kLostRace},
         -1,
         5000,
         false,
         1},
        {"the race won on a draw of 30",
         ct::kAttitudeRaces,
         0,
         -5,
         kTorch,
         30,
         false,
         {line_at(57, alpha), line_at(73, "Ann is handed 500$.")},
         kTorch,
         5500,
         false,
         1},
        {"the race lost with an empty hand destroys nothing",
         ct::kAttitudeRaces,
         0,
         -5,
         -1,
         0,
         false,
         {"reply:" + kLostRace},
         -1,
         5000,
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t seed = seed_for({{5, -1}, {100, c.race}});
        Talk t(seed);
        t.poke(ct::kNpcAttitude, c.attitude);
        t.poke(ct::kNpcWanted, static_cast<std::uint16_t>(c.wanted), 2);
        t.poke(ct::kNpcToken, static_cast<std::uint16_t>(c.reward), 2);
        if (c.hand >= 0) items_test::give(t.game, 0, 21, static_cast<std::uint8_t>(c.hand));
        // Ropes in cells 0 to 18 fill the pack and the torch fills the hand, so the vest has
        // nowhere to go and the NPC keeps it.
        if (c.full_pack)
            for (std::uint16_t s = 0; s < 19; ++s) items_test::give(t.game, 0, s, kRope);
        const engine::Bytes before = items_test::party(t.game);
        t.converse({kTalk, kEsc});
        // A long answer wraps over several rows, so it is compared as joined text. The other cases
        // also check the row of each line.
        if (c.lines.front().starts_with("reply:")) {
            EXPECT_EQ("reply:" + joined(t.host->lines), c.lines.front());
        } else {
            EXPECT_EQ(t.host->lines, c.lines);
        }
        EXPECT_EQ(hand_id(t.game), c.hand_after);
        EXPECT_EQ(t.credits(0), c.credits_after);
        // 466 takes the reward's place when the attitude closes the task. Otherwise the word stays
        // as it was and the task is still open.
        EXPECT_EQ(t.npc(ct::kNpcToken, 2), c.closed ? 466u : static_cast<std::uint16_t>(c.reward));
        EXPECT_EQ(t.game.rng_state, after_draws(seed, 1 + c.draws));
        if (c.full_pack || (c.race >= 0 && c.race < 30 && c.hand < 0)) {
            // Nothing was given or taken: the party block is as it was.
            EXPECT_EQ(items_test::party(t.game), before);
        }
    }
}

}  // namespace

namespace {

TEST(NpcTask, ClosingByAttitude) {
    struct Case {
        const char* what;
        std::uint8_t attitude;
        std::uint16_t id;
        bool closed;
        int bit_byte;  // the npc_bits byte that gets bit 7, -1 none
    };
    // The set has one bit per id, eight to a byte: 7 is bit 7 of byte 0, and 399 = 49 * 8 + 7 is
    // bit 7 of byte 49. The set ends there at 50 bytes, so 400 would fall on the byte behind it
    // and gets no bit. 0xFFF9 is -7 as a signed word.
    const Case cases[] = {
        {"bit 2 sets bit 7 of the set", 0x04, 7, true, 0},
        {"bit 2, the last id", 0x04, 399, true, 49},
        {"bit 2, an id past the set closes without a bit", 0x04, 400, true, -1},
        {"bit 2, a negative id closes without a bit", 0x04, 0xFFF9, true, -1},
        {"bit 4 closes", 0x10, 7, true, -1},
        {"neither stays open and repeats", 0x00, 7, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Talk t;
        t.poke(ct::kNpcAttitude, c.attitude);
        t.poke(ct::kNpcId, c.id, 2);
        t.poke(ct::kNpcToken, static_cast<std::uint16_t>(-1), 2);  // 100 credits
        // The bytes around the set: the object bits before it, the spawn bits after it.
        std::vector<std::uint8_t> around;
        // These 56 bytes are three before the set, its 50, and three after it, so a bit set just
        // outside would show.
        for (std::uint16_t i = 0; i < 56; ++i) around.push_back(npc_bits_byte(t.game, i - 3));
        // Talking twice tells the outcomes apart: a closed task pays its 100 credits once, an open
        // one pays them twice.
        t.converse({kTalk, kTalk, kEsc});
        if (c.bit_byte >= 0) around[static_cast<std::size_t>(c.bit_byte + 3)] |= 0x80;
        for (std::uint16_t i = 0; i < 56; ++i)
            EXPECT_EQ(npc_bits_byte(t.game, i - 3), around[i]) << i;
        EXPECT_EQ(t.npc(ct::kNpcToken, 2), c.closed ? 466u : 0xFFFFu);
        // A closed task answers the second talk with "It was nice talking to you.".
        EXPECT_EQ(t.credits(0), c.closed ? 5100u : 5200u);
        EXPECT_EQ(t.host->replies.back(), c.closed ? quoted("It was nice talking to you.")
                                                   : "\"ALPHA\" Ann is handed 100$.");
    }
}

}  // namespace

namespace {

// Fills every free active object, so that no new one can be made.
void fill_objects(GroundGame& game) {
    // Active objects are numbered from 1 to 256, and an item id of 0xFF marks a free one. Writing
    // a rope's id there is enough to make the object count as taken.
    for (std::uint16_t n = 1; n <= 256; ++n)
        if (items_test::id_of(game, n) == 0xFF)
            state::party_poke_byte(game, ci::instance_place(n), kRope);
}

TEST(NpcTask, AFullObjectTableGivesAndTakesNothing) {
    struct Case {
        const char* what;
        std::int16_t wanted, reward;
        std::uint8_t picture;  // 25..53: no talk screen, the message box
    };
    const Case cases[] = {
        {"the wanted item held, from the talk menu", kRope, kVest, 3},
        {"nothing wanted, from the talk menu", 0, kVest, 3},
        {"the wanted item held, without a talk screen", kRope, kVest, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Talk t;
        // With this attitude a finished task would set a bit in the party block, so the comparison
        // of the whole block below covers that bit as well.
        t.poke(ct::kNpcAttitude, ct::kAttitudeSetsBit);
        t.poke(ct::kNpcPicture, c.picture);
        t.poke(ct::kNpcWanted, static_cast<std::uint16_t>(c.wanted), 2);
        t.poke(ct::kNpcToken, static_cast<std::uint16_t>(c.reward), 2);
        // The rope has to be given before the table is filled, because it needs a free object
        // itself.
        items_test::give(t.game, 0, 21, kRope);
        fill_objects(t.game);
        const engine::Bytes before = items_test::party(t.game);
        if (c.picture == 30) {
            t.converse({});
            EXPECT_EQ(items_test::message_text(t.game), kCarry);
        } else {
            t.converse({kTalk, kEsc});
            EXPECT_EQ(t.host->replies.back(), kCarry);
        }
        // The hand keeps its item, no bit is set, the task stays open.
        EXPECT_EQ(items_test::party(t.game), before);
        EXPECT_EQ(t.npc(ct::kNpcToken, 2), static_cast<std::uint16_t>(c.reward));
    }
}

TEST(NpcTask, TheActingMemberRuleChoosesTalkerAndName) {
    // Broken up: walker word 109h talks (member 1); leader byte 0Ch names (member 4).
    Talk t;
    state::poke_ds_word(t.game, ks1::walk::kBrokenUp, 1);
    state::poke_ds_word(t.game, ks1::walk::kWalker, 0x0109);
    state::poke_ds_byte(t.game, ks1::walk::kLeader, 0x0C);
    t.set_credits(1, 100);
    t.poke(ct::kNpcWanted, kRope, 2);
    t.poke(ct::kNpcToken, static_cast<std::uint16_t>(-2), 2);
    items_test::give(t.game, 1, 21, kRope);
    t.converse({kTalk, kEsc});
    // While the party is broken up, the walker word picks who gives and receives, and the leader
    // byte picks whose name is printed. Member 1 therefore ends with 100 + 200 = 300 credits,
    // although the text speaks of Eve.
    EXPECT_EQ(t.credits(1), 300u);
    EXPECT_EQ(ci::cell_word(t.game, 1, 21), 0);
    EXPECT_EQ(t.host->lines.front(),
              line_at(57, "Eve hands over the R" + items_test::raised("ope") + "."));
    EXPECT_EQ(t.host->lines.back(), line_at(89, "Eve is handed 200$."));
}

TEST(Converse, TheActingMemberRuleBoundsTheBriber) {
    struct Case {
        std::uint16_t broken, walker;
        std::uint8_t leader;
        std::uint16_t member;
    };
    // The member is the low three bits of the value in force, cut to 4 at most: 0x0A gives 2, 0x0D
    // gives 5 and becomes 4, and 0xFF gives 7 and becomes 4. The leader byte counts while the
    // party is together and the walker word while it is broken up, so 0x0109 gives 1 whatever the
    // leader byte says.
    const Case cases[] = {
        {0, 0, 3, 3},    {0, 0, 4, 4},      {0, 0, 0x0D, 4},   {0, 0, 0xFF, 4},
        {0, 0, 0x0A, 2}, {1, 0x0109, 3, 1}, {1, 0xFFFF, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.broken << " " << c.walker << " " << int{c.leader});
        Talk t;
        state::poke_ds_word(t.game, ks1::walk::kBrokenUp, c.broken);
        state::poke_ds_word(t.game, ks1::walk::kWalker, c.walker);
        state::poke_ds_byte(t.game, ks1::walk::kLeader, c.leader);
        // Different sums, 3000 to 3004, show who paid: after the bribe of 1000, the talk's copy
        // reads 2000 plus the member's number.
        for (std::uint16_t m = 0; m < 5; ++m) t.set_credits(m, 3000 + m);
        t.price(1, 3);
        const engine::Bytes before = items_test::party(t.game);
        t.converse({kBribe, kOffer, kEsc});
        EXPECT_EQ(t.ds(ct::kTalkCredits, 4), 2000u + c.member);
        for (std::uint16_t m = 0; m < 5; ++m)
            EXPECT_EQ(t.credits(m), (m == c.member ? 2000u : 3000u) + m) << m;
        EXPECT_EQ(t.progress(c.member, 8), 1u);
        // Only the member's record and the NPC's object bits moved: nothing past the records.
        const engine::Bytes after = items_test::party(t.game);
        // The five records end at 258 + 256 * 5 = 1538, which is where a member number of 5 would
        // begin to write if it were not cut to 4.
        EXPECT_TRUE(
            std::equal(after.begin() + 258 + 256 * 5, after.end(), before.begin() + 258 + 256 * 5));
    }
}

TEST(Converse, WithoutATalkScreenTheMessageBoxAnswers) {
    struct Case {
        const char* what;
        std::int16_t token;
        int hand;          // -1 none
        std::string text;  // the host text shown, or "" when a message was said in the box
        std::string said;  // the message box's text
    };
    const std::string alpha = quoted("ALPHA");
    // A task word of -3 is answered with the NPC's message although the wanted rope is not held.
    // The hint appears when the word is an item id, as with the rifle.
    const Case cases[] = {
        {"the task done", 466, -1, quoted("I have completed my task."), ""},
        {"no task: its message", 0, -1, "", alpha},
        {"a negative task word: its message", -3, -1, "", alpha},
        {"a task not met: the hint", kRifle, -1, "", kHint},
        {"a task met: the reward and the message", kRifle, kRope, "", alpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Talk t;
        // A known clock makes the hold measurable: 300 + 180 = 480 is the tick expected in the
        // data segment below.
        t.game.clock->set(300);
        t.poke(ct::kNpcPicture, 30);
        t.poke(ct::kNpcToken, static_cast<std::uint16_t>(c.token), 2);
        t.poke(ct::kNpcWanted, kRope, 2);
        if (c.hand >= 0) items_test::give(t.game, 0, 21, static_cast<std::uint8_t>(c.hand));
        const std::uint32_t seed = t.game.rng_state;
        // The message box may already hold text, so its runs are taken before and after the talk,
        // and the new ones alone are joined.
        const auto before = box_runs(t.game, 169, 200);
        t.converse({});
        // The runs the message box gained.
        std::vector<engine::textlog::TextRun> gained;
        for (const auto& r : box_runs(t.game, 169, 200))
            if (std::ranges::find(before, r) == before.end()) gained.push_back(r);
        const std::pair<std::uint16_t, std::uint32_t> words[] = {
            {0x6E0A, 3}, {0x6E0E, 169}, {0x6E08, 1}, {0x6E00, 189}, {0x6E06, 40}, {0x6E04, 169}};
        for (const auto& [at, v] : words) EXPECT_EQ(t.ds(at, 2), v) << std::hex << at;
        EXPECT_EQ(items_test::message_text(t.game), c.text);
        if (!c.said.empty()) {
            EXPECT_EQ(joined(lines_of(gained)), c.said);
        }
        // Whatever is shown holds the box for 180 ticks.
        EXPECT_EQ(t.ds(0x6B92, 4), 480u);
        EXPECT_TRUE(t.host->replies.empty());
        EXPECT_EQ(t.game.mode, ks1::render::kKindGround);
        EXPECT_EQ(hand_id(t.game), c.hand < 0 ? -1 : int{kRifle});
        // No talk screen means no greeting and so no draw for it. The task that is met costs 3:
        // the draw out of 100 and the rifle's own two.
        EXPECT_EQ(t.game.rng_state, after_draws(seed, c.hand < 0 ? 0 : 3));
    }
}

TEST(NpcTask, AFailedMessageIsReportedAndTheLinesStillAppear) {
    Talk t;
    // Index 200 lies past the 100 messages, so no text is printed for it. The reward line then
    // stands at row 65 instead of the 73 it has after a printed message.
    t.poke(ct::kNpcMessage, 200, 2);
    t.poke(ct::kNpcToken, static_cast<std::uint16_t>(-1), 2);
    testing::internal::CaptureStderr();
    t.converse({kTalk, kEsc});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dialogue: invalid message index 200\n");
    EXPECT_EQ(t.host->lines, std::vector<std::string>{line_at(65, "Ann is handed 100$.")});
    EXPECT_EQ(t.credits(0), 5100u);
}

TEST(Converse, AHeadlessGameKeepsItsScreenKind) {
    Talk t;
    // Set after the fixture, which chooses the ground kind. Leaving the talk has to bring back
    // this mode, not the ground kind.
    t.game.mode = ks1::kModeHeadless;
    t.converse({kEsc});
    EXPECT_EQ(t.game.mode, ks1::kModeHeadless);
}

}  // namespace

namespace {

TEST(PrintWrapped, LinesOfTheWindowWidthCutToAByte) {
    struct Case {
        const char* what;
        std::uint16_t width;
        std::string text;
        bool reset;
        std::vector<std::string> lines;
        // Lines are 8 pixels apart from row 57. With a limit of 4 characters, ABCDEFG has no blank
        // to break at, so A, B, C and D are skipped one by one with an empty line each. EFG then
        // fits on the fifth line, at 57 + 4 * 8 = 89, and the counter reads 5. Without a reset the
        // counter's 2 puts ABC at 57 + 2 * 8 = 73.
        std::uint8_t count;  // the line counter afterwards, from 2
    };
    // The width is in pixels, 6 to a character, and the quotient is cut to a byte: 192 gives 32,
    // 1536 gives 256 and so 0, 1542 gives 257 and so 1, and 0xFFFA is -6, which gives -1 and so
    // 255. A text as long as the limit is already broken, so 32 characters take two lines and 31
    // take one.
    const Case cases[] = {
        {"exactly w characters break at the last blank",
         192,
         "AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC",
         true,
         {"57:AAAAAAAAAA BBBBBBBBBB", "65:CCCCCCCCCC"},
         2},
        {"fewer than w characters make one line",
         192,
         "AAAAAAAAAA BBBBBBBBBB CCCCCCCCC",
         true,
         {"57:AAAAAAAAAA BBBBBBBBBB CCCCCCCCC"},
         1},
        {"without a blank: an empty line per skipped character",
         24,
         "ABCDEFG",
         true,
         {"89:EFG"},
         5},
        {"without reset: from the current line on", 192, "ABC", false, {"73:ABC"}, 3},
        {"a width below 6 prints nothing", 5, "ABC", true, {}, 0},
        {"a width of 256 characters is 0 as a byte", 1536, "ABC", true, {}, 0},
        {"a negative width is 255 characters", 0xFFFA, "ABC DEF", true, {"57:ABC DEF"}, 1},
        {"257 characters are 1 as a byte", 1542, "AB", true, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Talk t;
        state::poke_ds_word(t.game, 0x6E00, c.width);
        state::poke_ds_word(t.game, 0x6E0E, 57);
        state::poke_ds_word(t.game, 0x6E08, 0);
        state::poke_ds_byte(t.game, 0x6E2A, 2);
        // Bit 0 is set beforehand and has to be clear afterwards, with bit 7 kept: 0x81 becomes
        // 0x80, also in the cases that print nothing.
        state::poke_ds_byte(t.game, 0x713F, 0x81);
        ks1::render::front_buffer(t.game);
        // Item 1 fills the reply box and so clears it, which leaves the lines compared below to
        // print_wrapped alone.
        ks1::menu::draw_ground_ly_item(t.game, 1, 54, 0);
        ct::print_wrapped(t.game, engine::bytes_of(c.text), c.reset);
        EXPECT_EQ(box_lines(t.game), c.lines);
        EXPECT_EQ(t.ds(0x6E2A), c.count);
        EXPECT_EQ(t.ds(0x6E00, 2), c.width);
        EXPECT_EQ(t.ds(0x713F), 0x80u);
        if (!c.lines.empty()) {
            EXPECT_EQ(t.ds(0x52C8), 6u);
            EXPECT_EQ(t.ds(0x713E), 6u);
        }
    }
}

// The C key through the ground main loop reaches the conversation.
TEST(Converse, TheCKeyOfTheMainLoopTalks) {
    Talk t(21);
    // The first word is the C key for the main loop. The two after it are taken by the menus of
    // the conversation that it starts.
    t.press({0x100 + 0x2E, kTalk, kEsc});
    // Once the keys are used up, a key without a command ends the wait and the loop stops.
    t.host->on_poll = [&] {
        // The hook runs at each poll, so it has to wait until the script is used up and then act
        // just once. The key it queues is handed out by the same poll.
        if (!t.host->events.empty() || t.host->stop) return;
        t.host->events.push_back(Key{'a'});
        t.host->stop = true;
    };
    ks1::state::run_main_loop(t.game, false);
    EXPECT_TRUE(t.host->events.empty());
    EXPECT_EQ(t.host->replies, (std::vector<std::string>{greeting_of(21), quoted("ALPHA")}));
}

}  // namespace

namespace {

TEST(NpcTask, TheRaceAnswersInTheReplyBoxWithoutATalkScreenToo) {
    // Without a talk screen no greeting is drawn, so the race takes the first draw; 0 is below 30
    // and loses.
    const std::uint32_t seed = seed_for({{100, 0}});
    Talk t(seed);
    t.poke(ct::kNpcPicture, 30);
    t.poke(ct::kNpcAttitude, ct::kAttitudeRaces);
    t.poke(ct::kNpcToken, kVest, 2);
    items_test::give(t.game, 0, 21, kTorch);
    t.converse({});
    // The lost race costs the torch in the hand, while the reward word stays as it was and leaves
    // the task open.
    EXPECT_EQ(joined(t.host->lines), kLostRace);
    EXPECT_EQ(hand_id(t.game), -1);
    EXPECT_EQ(t.npc(ct::kNpcToken, 2), kVest);
    EXPECT_EQ(t.game.rng_state, after_draws(seed, 1));
}

TEST(Converse, AFailedMessageIsReportedAndTheTalkGoesOn) {
    Talk t(3);
    t.poke(ct::kNpcMessage, 300, 2);
    // A price of 1 does not hold the message back, so both talks try to tell it, and the offer of
    // 1000 meets it easily. The bribe is paid and the price cleared even though the message fails,
    // which leaves 5000 - 1000 = 4000 credits.
    t.price(1, 0);
    testing::internal::CaptureStderr();
    t.converse({kTalk, kTalk, kBribe, kOffer, kEsc});
    // Two talks and the bought message fail; the talk menu comes back after each.
    const std::string line = "dialogue: invalid message index 300\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line + line);
    EXPECT_EQ(t.npc(ct::kNpcPriceMantissa), 0u);
    // A message that fails prints no text, so the offer stays the last reply recorded.
    EXPECT_EQ(t.host->replies.back(), offer_text(5000, 1000));
    EXPECT_EQ(t.credits(0), 4000u);
}

}  // namespace

}  // namespace ground_commands_talk_test
