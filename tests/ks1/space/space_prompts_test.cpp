/*
 * Checks the decisions the space game presents to a host: the options, keys, clicks, rectangles,
 * default and state hash a prompt carries. A case makes a fixture whose host accepts decisions,
 * plants image bytes that say what the game is doing, calls a prompt and inspects the newest
 * decision. Rectangles come from button tables in the image, or from rows the game recorded and
 * the prompt uses up. The prompts present nothing while an observer is set. Hashes are recomputed
 * by separate models, and the closing case plays the options of five prompts through real
 * sessions.
 */
#include "ks1/space/space_prompts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "engine/play/answerer.h"
#include "engine/play/session.h"
#include "ks1/ground/prompts/menus.h"
#include "ks1/space/flight_text.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "tests/kit/space.h"

namespace {

using namespace ks1;
using engine::input::Key;
using engine::input::MouseEvent;
using engine::play::Decision;
using engine::play::Events;

// Rows come before columns and height before width, the order of the image's table. Decision boxes
// are x, y, width, height, so the expected values below appear swapped.
struct Button {
    std::int16_t y, x, h, w;
    std::uint8_t key;
};

// Writes a button table at `at`, each byte's offset wrapping at 16 bits, ended by a zero key.
void buttons(SpaceGame& game, std::uint16_t at, const std::vector<Button>& table) {
    std::uint32_t p = at;
    // The position counts in 32 bits and is masked at each write, so a record may run from 65,535
    // on to 0.
    const auto put = [&](std::uint8_t b) { game.image[p++ & 0xFFFF] = b; };
    const auto word = [&](std::int16_t v) {
        put(static_cast<std::uint8_t>(v & 0xFF));
        put(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    for (const auto& b : table) {
        word(b.y), word(b.x), word(b.h), word(b.w), put(b.key);
    }
    // Nine zero bytes are one whole empty record; the walk stops on its zero key, the ninth byte.
    for (int i = 0; i < 9; ++i) put(0);
}

std::unique_ptr<kit::SpaceFixture> fixture(bool agent = false) {
    auto f = kit::space_fixture();
    f->host->decisions = true;
    f->host->agent = agent;
    return f;
}

const Decision& last(const kit::SpaceFixture& f) {
    // Needs at least one presented decision, since a failed EXPECT does not end the function. The
    // reference names the entry that is newest now, so call this again after a further prompt.
    EXPECT_FALSE(f.host->presented.empty());
    return f.host->presented.back();
}

std::vector<std::string> ids(const Decision& d) {
    std::vector<std::string> out;
    for (const auto& o : d.options) out.push_back(o.id);
    return out;
}

std::optional<std::size_t> at(const Decision& d, std::string_view id) {
    for (std::size_t j = 0; j < d.options.size(); ++j)
        if (d.options[j].id == id) return j;
    return std::nullopt;
}

// The boxes published for option `id` as (x, y, width, height).
std::vector<std::array<std::int32_t, 4>> boxes(const Decision& d, std::string_view id) {
    // The result is empty both when the option has no box and when the option itself is absent, so
    // an empty list alone does not prove that the option was offered.
    std::vector<std::array<std::int32_t, 4>> out;
    const auto j = at(d, id);
    for (const auto& b : d.row_boxes)
        if (j && b.index == *j) out.push_back({b.x, b.y, b.width, b.height});
    return out;
}

void flight_ready(SpaceGame& game) {
    // Bit 7 of byte 452 must be set for the flight prompt to appear, and bit 7 of byte 844 is
    // clear when landed. Setting both means in flight.
    state::space_poke_byte(game, 452, 0x80);
    state::space_poke_byte(game, 844, 0x80);
}

TEST(FlightPrompt, OptionsByStationModeAndHost) {
    {
        auto f = fixture();
        flight_ready(f->game);
        // Set beforehand to show that the flight prompt clears a flag left by a station scan.
        f->game.scan_prompt = true;
        play::flight_prompt(f->game);
        const Decision& d = last(*f);
        EXPECT_EQ(d.options.size(), 11u);
        EXPECT_EQ(d.kind, engine::play::kSpace);
        EXPECT_EQ(d.context.routine, "4FCB");
        EXPECT_FALSE(f->game.scan_prompt);
        ASSERT_TRUE(d.time);
        EXPECT_EQ(d.time->max_ticks, 65535u);
        EXPECT_EQ(d.time->directions, play::steer_options());
        EXPECT_EQ(d.time->directions.begin()->first, "forward");
    }
    {
        auto f = fixture();
        flight_ready(f->game);
        f->game.ui_mode = true;
        play::flight_prompt(f->game);
        const Decision& d = last(*f);
        // Station mode adds six options to the 11: five characters at 11 to 15 and pause at 16.
        ASSERT_EQ(d.options.size(), 17u);
        EXPECT_EQ(d.options[11].id, "cmd:char/0");
        EXPECT_EQ(d.options[15].input, (Events{Key{0x13F}}));
        EXPECT_EQ(d.options[16].id, "cmd:pause");
        EXPECT_EQ(boxes(d, "cmd:pause"),
                  (std::vector<std::array<std::int32_t, 4>>{{253, 115, 60, 11}}));
        EXPECT_EQ(boxes(d, "cmd:stop"),
                  (std::vector<std::array<std::int32_t, 4>>{{293, 157, 21, 20}}));
    }
    {
        auto f = fixture(true);
        flight_ready(f->game);
        f->game.ui_mode = true;
        play::flight_prompt(f->game);
        EXPECT_EQ(last(*f).options.size(), 16u);  // no pause for an agent
    }
}

TEST(FlightPrompt, AnAgentHandsFramesUntilItsKeyArrives) {
    {
        auto f = fixture(true);
        flight_ready(f->game);
        f->host->keys_ready = true;
        // An idle event does not end the wait; the key after it does, and leaves the key byte at
        // 18490 nonzero. The decision is presented once, although the wait takes more than one
        // pass.
        f->host->events = {engine::input::Idle{}, Key{0x4A}};
        play::flight_prompt(f->game);
        EXPECT_EQ(f->host->presented.size(), 1u);
        EXPECT_NE(state::space_peek_byte(f->game, 18490), 0);
        EXPECT_FALSE(f->game.prompt_waiting);
    }
    {
        // A host announcing a key it never delivers ends the wait after one empty pass.
        auto f = fixture(true);
        flight_ready(f->game);
        f->host->keys_ready = true;
        play::flight_prompt(f->game);
        EXPECT_EQ(state::space_peek_byte(f->game, 18490), 0);
        EXPECT_EQ(std::count(f->host->calls.begin(), f->host->calls.end(), "poll_event"), 1);
        EXPECT_FALSE(f->game.prompt_waiting);
    }
}

TEST(FlightPrompt, NothingWhenBusyOrNotFlyingOrObserved) {
    struct Case {
        const char* name;
        std::uint16_t offset;
        std::uint8_t value;
    };
    // Each case starts from a state that would prompt and changes one byte, so that byte alone
    // explains the silence. 0x7F clears bit 7 and sets the rest.
    for (const Case c : {Case{"key byte", 18490, 1}, Case{"set-aside key", 17980, 1},
                         Case{"bit 7 of 452 clear", 452, 0x7F}}) {
        auto f = fixture();
        flight_ready(f->game);
        state::space_poke_byte(f->game, c.offset, c.value);
        play::flight_prompt(f->game);
        EXPECT_TRUE(f->host->presented.empty()) << c.name;
    }
    auto f = fixture();
    flight_ready(f->game);
    f->host->decisions = false;
    play::flight_prompt(f->game);
    EXPECT_TRUE(f->host->presented.empty());
}

TEST(FlightPrompt, RectanglesFromTheButtonTable) {
    // J (0x24) and Q (0x10) are the Jump and Quit buttons; 0x14 (T) is Take off.
    const std::vector<Button> table = {
        {10, 20, 8, 30, 0x24}, {30, 40, 8, 30, 0x10}, {50, 60, 8, 30, 0x14}};
    {
        auto f = fixture();
        flight_ready(f->game);
        buttons(f->game, 3350, table);
        play::flight_prompt(f->game);
        const Decision& d = last(*f);
        EXPECT_EQ(boxes(d, "cmd:jump"),
                  (std::vector<std::array<std::int32_t, 4>>{{20, 10, 30, 8}}));
        EXPECT_EQ(boxes(d, "cmd:quit"),
                  (std::vector<std::array<std::int32_t, 4>>{{40, 30, 30, 8}}));
        EXPECT_EQ(boxes(d, "cmd:launch"),
                  (std::vector<std::array<std::int32_t, 4>>{{60, 50, 30, 8}}));
        EXPECT_TRUE(boxes(d, "cmd:land").empty());
    }
    {
        // Landed: Jump's button lands, Quit's takes off.
        auto f = fixture();
        flight_ready(f->game);
        state::space_poke_byte(f->game, 844, 0x7F);
        buttons(f->game, 3350, table);
        play::flight_prompt(f->game);
        const Decision& d = last(*f);
        EXPECT_TRUE(boxes(d, "cmd:jump").empty());
        EXPECT_TRUE(boxes(d, "cmd:quit").empty());
        EXPECT_EQ(boxes(d, "cmd:land"),
                  (std::vector<std::array<std::int32_t, 4>>{{20, 10, 30, 8}}));
        EXPECT_EQ(boxes(d, "cmd:launch"),
                  (std::vector<std::array<std::int32_t, 4>>{{40, 30, 30, 8}, {60, 50, 30, 8}}));
    }
}

TEST(SpaceButtonTable, EndsAtZeroKeyCapsAndWraps) {
    auto f = kit::space_fixture();
    auto& image = f->game.image;
    // The view looks at the image's own storage. The writes below change bytes in place and do not
    // resize it, so one view serves all three checks.
    const engine::ByteView view(image.data(), image.size());
    // The second record is valid, but the reader must not look past a zero key to find it.
    buttons(f->game, 3350, {{0, 0, 1, 1, 0}, {5, 5, 5, 5, 0x24}});
    EXPECT_TRUE(prompts::space_button_table(view, 3350).empty());  // first key 0 ends it

    // A table crossing 65,535: the second record starts at 65,532 and its key lies at 4.
    buttons(f->game, 65523, {{1, 2, 3, 4, 0x10}, {-1, 7, 8, 9, 0x24}});
    const auto crossing = prompts::space_button_table(view, 65523);
    ASSERT_EQ(crossing.size(), 2u);
    EXPECT_EQ(crossing[1].y, -1);
    EXPECT_EQ(crossing[1].x, 7);
    EXPECT_EQ(crossing[1].width, 9);
    EXPECT_EQ(crossing[1].key, 0x24);

    // A table without an end stops after 7,281 records.
    std::fill(image.begin(), image.end(), std::uint8_t{1});
    // 7,281 is how many whole nine-byte records fit in 65,536 bytes: 7,281 * 9 = 65,529, and seven
    // bytes remain. With every byte 1 no key is zero, so this cap is what ends the walk.
    EXPECT_EQ(prompts::space_button_table(view, 0).size(), 7281u);
}

TEST(QuitFlightPrompt, RectanglesAndDefaultByStationMode) {
    for (const bool ui : {false, true}) {
        auto f = fixture();
        f->game.ui_mode = ui;
        // 0x15 and 0x31 are the scan codes of Y and N. The third record's key belongs to neither
        // answer and must give no box.
        buttons(f->game, 3350, {{1, 2, 3, 4, 0x15}, {5, 6, 7, 8, 0x31}, {9, 9, 9, 9, 0x10}});
        play::quit_flight_prompt(f->game);
        const Decision& d = last(*f);
        EXPECT_EQ(d.context.routine, "4ED0");
        EXPECT_EQ(ids(d), (std::vector<std::string>{"yes", "no"}));
        // Outside station mode Yes alone gets its rectangle and is the default; in station mode
        // both answers have one and No is the default.
        ASSERT_EQ(d.row_boxes.size(), ui ? 2u : 1u);
        EXPECT_EQ(d.row_boxes[0].index, 0u);
        EXPECT_EQ(d.row_boxes[0].x, 2);
        if (ui) {
            EXPECT_EQ(d.row_boxes[1].y, 5);
        }
        EXPECT_EQ(d.default_id, ui ? "no" : "yes");
    }
}

TEST(ConfirmPrompts, JumpTakesTheCallersButtonsAndNotice) {
    auto f = fixture();
    // Each box arrives with an index of the caller's, 7 and 9, which must be replaced by the
    // option it stands for, 0 and 1.
    play::jump_confirm_prompt(f->game, {7, 10, 20, 30, 8}, {9, 50, 20, 30, 8});
    const Decision& d = last(*f);
    EXPECT_EQ(d.default_id, "no");
    ASSERT_EQ(d.row_boxes.size(), 2u);
    EXPECT_EQ(d.row_boxes[0].index, 0u);
    EXPECT_EQ(d.row_boxes[1].index, 1u);
    EXPECT_EQ(d.row_boxes[1].x, 50);
    play::space_notice_prompt(f->game);
    const Decision& n = last(*f);
    EXPECT_EQ(n.kind, engine::play::kAck);
    EXPECT_EQ(n.options[0].input, (Events{Key{0x20}}));
}

TEST(SubmitSpacePrompt, HashTextAndObserver) {
    auto f = fixture(true);
    const std::string space = play::space_state_hash(f->game);
    play::space_notice_prompt(f->game);
    EXPECT_EQ(last(*f).state_hash, space);

    Decision keyed = prompts::new_prompt(engine::play::kAck, "s", "notice");
    // A decision that already has a hash keeps it as an ingredient: the two texts are combined,
    // instead of one replacing the other.
    keyed.state_hash = "s:0123456789abcdef";
    play::submit_space_prompt(f->game, keyed);
    // The combination from the offset basis: the space hash text, then the given one.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::string& t : {space, std::string("s:0123456789abcdef")}) {
        // This is FNV-1a with each text preceded by its length as eight little-endian bytes, so
        // moving a character from one text to the next changes the result. Both texts have 18
        // characters, so 18 and seven zeros go in first.
        for (int i = 0; i < 8; ++i) h = (h ^ ((t.size() >> (8 * i)) & 0xFF)) * 0x100000001b3ULL;
        for (unsigned char c : t) h = (h ^ c) * 0x100000001b3ULL;
    }
    EXPECT_EQ(last(*f).state_hash, fmt::format("s:{:016x}", h));
    EXPECT_NE(last(*f).state_hash, space);
    // An agent host is handed a snapshot before each decision.
    EXPECT_NE(std::find(f->host->calls.begin(), f->host->calls.end(), "notify"),
              f->host->calls.end());

    class Quiet : public SpaceObserver {
        std::optional<std::uint32_t> clock_reading(SpaceGame&) override { return std::nullopt; }
        void event(SpaceGame&, std::uint8_t) override {}
        std::optional<std::uint32_t> seed(SpaceGame&) override { return std::nullopt; }
        void finished(SpaceGame&, std::string_view) override {}
    };
    const std::size_t before = f->host->presented.size();
    f->game.observer = std::make_shared<Quiet>();
    play::space_notice_prompt(f->game);
    // Made ready to fly so that the observer is the only reason for the flight prompt's silence.
    flight_ready(f->game);
    play::flight_prompt(f->game);
    play::station_command_prompt(f->game, "9FDB");
    play::space_list_prompt(f->game, "D7B4", 3, 0);
    play::space_inventory_prompt(f->game);
    EXPECT_EQ(f->host->presented.size(), before);
}

// The independent model of the state hash: byte by byte over the listed fields.
std::string model_hash(SpaceGame& g) {
    // The order and width of the fields below are part of the result. The starting value differs
    // from the offset basis used when hashes are combined, while the multiplier is the same.
    std::uint64_t h = 0x4049999979621df6ULL;
    const auto byte = [&h](std::uint8_t b) { h = (h ^ b) * 0x100000001b3ULL; };
    const auto le = [&](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto sized = [&](const auto& bytes) {
        le(bytes.size(), 8);
        for (auto b : bytes) byte(static_cast<std::uint8_t>(b));
    };
    sized(g.image), sized(g.party), sized(g.side);
    le(g.last_clock, 4), le(g.clock->now(), 4), le(g.clock->counter(), 4), le(g.leave_flight, 1);
    // The mouse state goes in as text, so spacing and punctuation count. A new game gives x: 320,
    // y: 100, range: [0, 639, 0, 199] and seen: [-1, -1].
    sized(fmt::format("Driver {{ x: {}, y: {}, buttons: {}, range: [{}], seen: [{}] }}",
                      g.mouse_pos[0], g.mouse_pos[1], g.mouse_buttons,
                      fmt::join(g.pointer_box, ", "), fmt::join(g.mouse_raw, ", ")));
    // A missing entry is written without quotes, so it cannot hash like an entry whose name is
    // None.
    sized(g.scenario_entry ? fmt::format("Some(\"{}\")", *g.scenario_entry) : std::string("None"));
    sized(g.assets.fb.palette);
    for (auto b : g.dac) byte(b);
    sized(flight::flight_text(g.flight));
    return fmt::format("s:{:016x}", h);
}

TEST(SpaceStateHash, MatchesTheModelAndFollowsEachField) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    EXPECT_EQ(play::space_state_hash(g), model_hash(g));
    std::vector<std::string> seen = {play::space_state_hash(g)};
    // The changes build on each other and their order matters: flight gets a value in one step
    // before the next reaches through it to set stop.
    const std::vector<std::function<void()>> changes = {
        [&] { g.image[40000] ^= 1; },          [&] { g.party[3] ^= 1; },
        [&] { g.side.push_back(1); },          [&] { g.last_clock += 1; },
        [&] { f->clock->wait_tick(); },        [&] { g.leave_flight = 1; },
        [&] { g.mouse_raw[1] = 7; },           [&] { g.scenario_entry = "dock"; },
        [&] { g.assets.fb.palette[15] ^= 1; }, [&] { g.dac[767] ^= 1; },
        [&] { g.flight = flight::Flight{}; },  [&] { g.flight->stop = true; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        const std::string h = play::space_state_hash(g);
        EXPECT_EQ(h, model_hash(g)) << i;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), h), seen.end()) << i;
        seen.push_back(h);
    }
}

// Word 921 holds the station number, which also appears in the decision's table name. Word 917 is
// nonzero while a station screen is up.
void station(SpaceGame& g, std::uint16_t word) {
    state::space_poke_word(g, 921, word);
    state::space_poke_word(g, 917, 1);
}

TEST(StationCommandPrompt, OptionsByTagAndStation) {
    struct Case {
        const char* tag;
        std::uint16_t station;
        bool transfer;
        std::vector<std::string> options;
    };
    const std::vector<std::string> chars = {"cmd:char/0", "cmd:char/1", "cmd:char/2", "cmd:char/3",
                                            "cmd:char/4"};
    const auto with_chars = [&](std::vector<std::string> v) {
        v.insert(v.end(), chars.begin(), chars.end());
        return v;
    };
    // Options are listed in presentation order, which ids keeps. A nonzero transfer byte at 17958
    // puts Transfer in place of the station's own commands.
    const std::vector<Case> cases = {
        {"9FDB", 13, true, {"back", "cmd:transfer"}},
        {"6743.view", 10, false, {"back"}},
        {"6743.select",
         10,
         false,
         {"back", "cmd:up", "cmd:down", "cmd:left", "cmd:right", "accept"}},
        {"955C", 11, false, {"back", "cmd:up", "cmd:down", "cmd:left", "cmd:right", "cmd:fire"}},
        {"9FDB", 15, false,
         with_chars({"back", "cmd:assign", "cmd:stations", "accept", "cmd:up", "cmd:down",
                     "cmd:identify"})},
        {"9FDB", 17, false,
         with_chars(
             {"back", "cmd:assign", "cmd:stations", "cmd:tactical", "cmd:heal", "cmd:rest"})},
        {"9FDB", 18, false,
         with_chars({"back", "cmd:assign", "cmd:stations", "cmd:tactical", "cmd:up", "cmd:down",
                     "cmd:left", "cmd:right"})},
        {"4707",
         12,
         false,
         {"back", "cmd:assign", "cmd:stations", "cmd:tactical", "cmd:left", "cmd:right",
          "cmd:reload", "cmd:target"}},
    };
    for (const auto& c : cases) {
        auto f = fixture();
        station(f->game, c.station);
        if (c.transfer) state::space_poke_byte(f->game, 17958, 1);
        play::station_command_prompt(f->game, c.tag);
        const Decision& d = last(*f);
        EXPECT_EQ(ids(d), c.options) << c.tag << " " << c.station;
        EXPECT_EQ(d.context.table, fmt::format("station:{}", c.station));
        EXPECT_EQ(d.kind, engine::play::kMenu);
    }
}

TEST(StationCommandPrompt, TablesFireButtonsAndScan) {
    {
        // Transfer: the rectangles come from the transfer table only.
        auto f = fixture();
        station(f->game, 10);
        state::space_poke_byte(f->game, 17958, 1);
        buttons(f->game, 3215, {{1, 2, 3, 4, 0x14}});
        // This table holds a Back record; the single box found below shows that it is not read
        // while a transfer is on.
        buttons(f->game, 2648, {{9, 9, 9, 9, 0x01}});
        play::station_command_prompt(f->game, "9FDB");
        const Decision& d = last(*f);
        ASSERT_EQ(d.row_boxes.size(), 1u);
        EXPECT_EQ(boxes(d, "cmd:transfer"),
                  (std::vector<std::array<std::int32_t, 4>>{{2, 1, 4, 3}}));
    }
    {
        // Gunnery: 3125 when party byte 189 + station is 9; the fire records give Fire boxes.
        auto f = fixture();
        station(f->game, 11);
        // 189 + 11 = 200, and the value 9 there selects the table at 3125. Keys 0x14 and 0x21 both
        // give Fire boxes, and 0x48 gives Up.
        f->game.party[200] = 9;
        buttons(f->game, 3125, {{1, 2, 3, 4, 0x14}, {5, 6, 7, 8, 0x48}, {9, 10, 11, 12, 0x21}});
        play::station_command_prompt(f->game, "955C");
        const Decision& d = last(*f);
        EXPECT_EQ(boxes(d, "cmd:fire"),
                  (std::vector<std::array<std::int32_t, 4>>{{2, 1, 4, 3}, {10, 9, 12, 11}}));
        EXPECT_EQ(boxes(d, "cmd:up"), (std::vector<std::array<std::int32_t, 4>>{{6, 5, 8, 7}}));
        EXPECT_EQ(play::fire_buttons(engine::ByteView(f->game.image), 3044).size(), 0u);
    }
    {
        // The view scan: the whole screen for Back, whatever the tables matched.
        auto f = fixture();
        f->game.ui_mode = true;
        station(f->game, 10);
        // This record would give Back the box {2, 1, 4, 3}; the full screen must replace it, not
        // join it.
        buttons(f->game, 2648, {{1, 2, 3, 4, 0x01}});
        play::station_command_prompt(f->game, "6743.view");
        const Decision& d = last(*f);
        EXPECT_TRUE(f->game.scan_prompt);
        ASSERT_EQ(d.row_boxes.size(), 1u);
        EXPECT_EQ(boxes(d, "back"), (std::vector<std::array<std::int32_t, 4>>{{0, 0, 320, 200}}));
    }
    {
        // The select scan: one option a recorded ship, clicked at its centre; the list is emptied.
        auto f = fixture();
        f->game.ui_mode = true;
        station(f->game, 10);
        // Rows are groups of four: x, y, width, height. Ship 1 is {100, 50, 9, 3}, and its click
        // lands at 100 + 9 / 2 = 104 and 50 + 3 / 2 = 51, with halves dropped.
        f->game.prompt_rows = {10, 20, 5, 7, 100, 50, 9, 3};
        play::station_command_prompt(f->game, "6743.select");
        const Decision& d = last(*f);
        EXPECT_TRUE(f->game.prompt_rows.empty());
        const auto ship = at(d, "ship/1");
        ASSERT_TRUE(ship);
        EXPECT_EQ(d.options[*ship].label, "Ship 2");
        EXPECT_EQ(d.options[*ship].input, (Events{MouseEvent{4, 0, 104, 51}}));
        EXPECT_EQ(boxes(d, "ship/0"), (std::vector<std::array<std::int32_t, 4>>{{10, 20, 5, 7}}));
        EXPECT_EQ(d.row_boxes.size(), 2u);
        // "4707" leaves the scan flag alone; other tags set it by their first four characters.
        play::station_command_prompt(f->game, "4707");
        EXPECT_TRUE(f->game.scan_prompt);
        // Three characters cannot match the four-character start, so the flag is cleared.
        play::station_command_prompt(f->game, "674");
        EXPECT_FALSE(f->game.scan_prompt);
    }
    {
        // Station boxes in station mode while a station screen is up.
        auto f = fixture();
        f->game.ui_mode = true;
        station(f->game, 14);
        // Station rectangles are eight-byte records from 853, so the one for station 7 starts at
        // 853 + 56 = 909 and ends just before word 917.
        state::space_poke_word(f->game, 853 + 8 * 7, 30);      // y
        state::space_poke_word(f->game, 853 + 8 * 7 + 2, 40);  // x
        state::space_poke_word(f->game, 853 + 8 * 7 + 4, 5);   // height
        state::space_poke_word(f->game, 853 + 8 * 7 + 6, 6);   // width
        play::station_command_prompt(f->game, "9FDB");
        const Decision& d = last(*f);
        const auto crew = at(d, "cmd:station/7");
        ASSERT_TRUE(crew);
        EXPECT_EQ(d.options[*crew].label, "Crew");
        EXPECT_EQ(d.options[*crew].input, (Events{Key{0x167}}));
        EXPECT_EQ(boxes(d, "cmd:station/7"),
                  (std::vector<std::array<std::int32_t, 4>>{{40, 30, 6, 5}}));
    }
}

TEST(StationCommandPrompt, HashKey) {
    auto f = fixture();
    const engine::Bytes key(65536, 0x5A);
    play::station_command_prompt(f->game, "9FDB", engine::ByteView(key));
    // The length 65,536 goes in as the bytes 0, 0, 1 and five zeros before the content. The
    // resulting hash is formatted as text, and that text is what gets combined with the space
    // hash.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (int i = 0; i < 8; ++i) h = (h ^ ((key.size() >> (8 * i)) & 0xFF)) * 0x100000001b3ULL;
    for (auto b : key) h = (h ^ b) * 0x100000001b3ULL;
    // The key's hash, combined with the space hash at the hand-off.
    std::uint64_t c = 0xcbf29ce484222325ULL;
    for (const std::string& t : {play::space_state_hash(f->game), fmt::format("s:{:016x}", h)}) {
        for (int i = 0; i < 8; ++i) c = (c ^ ((t.size() >> (8 * i)) & 0xFF)) * 0x100000001b3ULL;
        for (unsigned char ch : t) c = (c ^ ch) * 0x100000001b3ULL;
    }
    EXPECT_EQ(last(*f).state_hash, fmt::format("s:{:016x}", c));
}

TEST(SpaceListPrompt, TwelveRowsForAHumanAndAnAgent) {
    for (const bool agent : {false, true}) {
        auto f = fixture(agent);
        f->game.ui_mode = true;
        // Row i gets the box {10, 10 * i, 41, 9}. Row 10 is therefore clicked at 10 + 41 / 2 = 30
        // and 100 + 9 / 2 = 104.
        for (std::uint32_t i = 0; i < 12; ++i)
            f->game.prompt_rows.insert(f->game.prompt_rows.end(), {10, 10 * i, 41, 9});
        // The back button is x, y, width, height, unlike the row-first order of the image's
        // tables.
        f->game.back_button = std::array<std::int16_t, 4>{1, 2, 3, 4};
        play::space_list_prompt(f->game, "D7B4", 12, 3);
        const Decision& d = last(*f);
        ASSERT_EQ(d.options.size(), 13u);
        EXPECT_EQ(d.options[0].id, "menu:d7b4/0");
        EXPECT_EQ(d.options[9].input, (Events{Key{0x144}}));
        EXPECT_EQ(d.options[12].id, "back");
        EXPECT_EQ(d.default_id, "menu:d7b4/3");
        EXPECT_TRUE(f->game.prompt_rows.empty());
        ASSERT_EQ(d.row_boxes.size(), 13u);
        EXPECT_EQ(d.row_boxes[12].index, 12u);
        EXPECT_EQ(d.row_boxes[12].width, 3);
        // Row 9 still has a key of its own; rows 10 and 11 do not. A human's answer clicks them,
        // while an agent's steps from the default row 3: seven presses of 0x150 reach row 10 and
        // eight reach row 11, then Enter.
        if (!agent) {
            EXPECT_EQ(d.options[10].input, (Events{MouseEvent{4, 0, 30, 104}}));
            EXPECT_EQ(d.options[11].input, (Events{MouseEvent{4, 0, 30, 114}}));
        } else {
            Events seven(7, Key{0x150});
            seven.push_back(Key{13});
            Events eight(8, Key{0x150});
            eight.push_back(Key{13});
            EXPECT_EQ(d.options[10].input, seven);
            EXPECT_EQ(d.options[11].input, eight);
        }
    }
}

TEST(SpaceListPrompt, LabelsClampAndUpPresses) {
    auto f = fixture();
    f->game.prompt_labels = {"Regina"};
    // 0xE9 is an accented e in Latin-1, written in UTF-8 as C3 A9. Row 0 has a code too, but its
    // recorded label wins. Row 2 has neither and falls back to its number.
    const engine::Bytes codes = {'A', 0xE9};
    // Default row 20 of 5 is limited to the last, 4, and the tag is lowercased in the option ids.
    play::space_list_prompt(f->game, "Ab1", 5, 20, engine::ByteView(codes));
    const Decision& d = last(*f);
    EXPECT_EQ(d.default_id, "menu:ab1/4");
    EXPECT_EQ(d.options[0].label, "Regina");
    EXPECT_EQ(d.options[1].label, "Choice 2 (\xC3\xA9)");
    EXPECT_EQ(d.options[2].label, "Choice 3");
    f->game.prompt_labels.clear();
    play::space_list_prompt(f->game, "x", 14, 13);
    const Decision& e = last(*f);
    // No rows were recorded, so there is no box to click and even a human host gets key presses:
    // from default row 13 up to row 10 is three.
    Events up(3, Key{0x148});
    up.push_back(Key{13});
    EXPECT_EQ(e.options[10].input, up);
    EXPECT_EQ(e.context.table, "station:0");
}

TEST(SpaceInventoryPrompt, CellsViewAndBack) {
    auto f = fixture();
    state::space_poke_word(f->game, 18212, 0xFFFF);
    // 0x96 names inventory cell 0 and 0x98 cell 2, so the cell number is the key less 0x96. The
    // record with key 0x10 belongs to Unequip here.
    buttons(f->game, 7800, {{50, 60, 10, 10, 0x96}, {70, 80, 10, 10, 0x98}, {1, 2, 3, 4, 0x10}});
    play::space_inventory_prompt(f->game);
    const Decision& d = last(*f);
    EXPECT_EQ(d.context.routine, "12659");
    EXPECT_EQ(d.context.table, "held:-1");
    ASSERT_EQ(d.options.size(), 10u + 8 + 5 + 4 + 2);
    EXPECT_EQ(d.options[27].id, "inventory:0");
    EXPECT_EQ(d.options[28].id, "inventory:2");
    // The click lands one pixel inside the top left corner, 80 + 1 and 70 + 1, not at the centre
    // as for ships and list rows.
    EXPECT_EQ(d.options[28].input, (Events{MouseEvent{4, 0, 81, 71}}));
    EXPECT_EQ(boxes(d, "inventory:2"),
              (std::vector<std::array<std::int32_t, 4>>{{80, 70, 10, 10}}));
    EXPECT_EQ(boxes(d, "cmd:unequip"), (std::vector<std::array<std::int32_t, 4>>{{2, 1, 4, 3}}));
    EXPECT_TRUE(boxes(d, "cmd:activate").empty());
    EXPECT_EQ(boxes(d, "back"), (std::vector<std::array<std::int32_t, 4>>{{275, 60, 29, 8}}));

    // The new record and its nine zeros overwrite the first two old records. The third remains in
    // memory but lies behind the zero key.
    buttons(f->game, 7800, {{5, 6, 7, 8, 0x2F}});
    play::space_inventory_prompt(f->game);
    EXPECT_EQ(boxes(last(*f), "cmd:activate"),
              (std::vector<std::array<std::int32_t, 4>>{{6, 5, 8, 7}}));
}

// Every option of every space prompt, answered on a play session, queues exactly its keys.
TEST(SpacePrompts, EveryOptionQueuesItsKeys) {
    auto f = fixture();
    f->game.ui_mode = true;
    flight_ready(f->game);
    station(f->game, 13);
    play::flight_prompt(f->game);
    play::quit_flight_prompt(f->game);
    play::station_command_prompt(f->game, "9FDB");
    play::space_list_prompt(f->game, "D7B4", 12, 0);
    play::space_inventory_prompt(f->game);
    // A prompt that stayed silent would simply give the loop less to check, so the count is fixed
    // first.
    ASSERT_EQ(f->host->presented.size(), 5u);
    for (const Decision& d : f->host->presented) {
        EXPECT_EQ(d.context.program, "s");
        for (const auto& o : d.options) {
            // A new session for each option keeps earlier answers out of native_input and lets
            // every decision be answered as d:1.
            engine::play::PlaySession session;
            ASSERT_TRUE(engine::play::register_decision(session, d));
            ASSERT_TRUE(engine::answerer::choose(session, {"d:1", engine::play::PickId{o.id}}))
                << d.context.routine << " " << o.id;
            const Events expected = engine::answerer::expand_input(o.input).value();
            EXPECT_EQ(Events(session.native_input.begin(), session.native_input.end()), expected)
                << d.context.routine << " " << o.id;
        }
    }
}

}  // namespace
