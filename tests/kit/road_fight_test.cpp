// The road's fights played to their end over the real stage code: the kit's fight saves
// continued as the window continues a saved game (the restored main loop, party combat on, the
// place's story fight installed as the window's scenario hooks install it), every combat-turn
// decision answered with one of the options it offers, as an agent answers it.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/clock.h"
#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/npc_fields.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/prompts/turns.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/scene_build.h"
#include "ks1/ground/state/state_loop.h"
#include "ks1/save/file.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/road_fight.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_save.h"
#include "tests/kit/screen.h"

namespace {

using ks1::GroundGame;
namespace npc = ks1::npc_turn::fields;

constexpr std::uint8_t kModeWindow = 7;
constexpr std::uint8_t kEndingScreenMode = 0;  // the closing picture's screen
constexpr std::uint16_t kEndingLeaveKey = 27;
constexpr std::size_t kMostPolls = 20000;

enum class Plan : std::uint8_t { Fight, Retreat };

// What a combat-turn decision offers, by id.
const engine::play::DecisionOption* option(const engine::play::Decision& d, std::string_view id) {
    const auto it = std::ranges::find(d.options, id, &engine::play::DecisionOption::id);
    return it == d.options.end() ? nullptr : &*it;
}

// Answers each combat-turn decision from its options: the party goes first; then, fighting, the
// acting member fires at the first NPC it can fire at, or, retreating, walks to the reachable
// cell farthest north (away from the hostile) and ends its turn. The loop stops at the first
// quiet moment after the fight ended.
class FightHost : public kit::FakeHost {
public:
    GroundGame* game = nullptr;
    Plan plan = Plan::Fight;
    std::vector<std::uint8_t> foes;  // the NPCs a fighting party fires at
    bool fought = false;
    bool ended = false;
    bool to_the_end = false;  // past the fight on to the game's end, answering every key wait
    std::size_t polls = 0;
    std::vector<ks1::scene::CombatLayer> layers;  // the scene's fight at each decision
    std::vector<std::string> first_offer;         // the enabled options of the first decision

    bool wants_decision() override { return true; }

    void present_decision(engine::play::Decision&& d) override {
        if (d.kind == engine::play::kCombatTurn && commands.empty() && events.empty()) {
            fought = true;
            layers.push_back(ks1::scene::add_combat_layer(*game));
            if (first_offer.empty() && !option(d, "first:party"))
                for (const auto& o : d.options)
                    if (o.enabled) first_offer.push_back(o.id);
            answer(d);
        }
        FakeHost::present_decision(std::move(d));
    }

    engine::input::InputEvent poll_event(engine::Clock& clock) override {
        // Once the fight is over a key brings the loop back to its top, where it stops.
        if (fought && !ended && game->combat && !game->combat->p1.encounter) {
            ended = true;
            events.emplace_back(engine::input::Key{'a'});
        }
        // The ending's screens: any key passes a closing message, only Esc leaves the last.
        if (to_the_end && ended && events.empty())
            events.emplace_back(engine::input::Key{
                game->mode == kEndingScreenMode ? kEndingLeaveKey : std::uint16_t{'a'}});
        if (++polls > kMostPolls) throw std::runtime_error("the loop keeps waiting");
        return FakeHost::poll_event(clock);
    }

    bool stop_requested() override { return ended && !to_the_end; }

private:
    void run(const engine::play::DecisionOption& o) {
        for (const auto& e : o.input) events.push_back(e);
        if (o.action) commands.push_back((*o.action)());
    }

    void answer(const engine::play::Decision& d) {
        if (const auto* first = option(d, "first:party")) return run(*first);
        if (plan == Plan::Fight) {
            const auto shot = std::ranges::find_if(d.options, [&](const auto& o) {
                return o.enabled && std::ranges::any_of(foes, [&](std::uint8_t n) {
                           return o.id == "fire:npc/" + std::to_string(n);
                       });
            });
            if (shot != d.options.end()) return run(*shot);
        } else if (d.movement && d.cell_resolver && !d.movement->cells.empty()) {
            const auto far = std::ranges::min_element(
                d.movement->cells, {}, [](const auto& c) { return c.first * 64 - c.second; });
            if (auto walk = (*d.cell_resolver)(far->first, far->second, false); walk && *walk)
                commands.push_back((**walk)());
        }
        if (const auto* end = option(d, "end_turn")) run(*end);
    }
};

// A kit fight save continued as the window continues it.
struct FightRun {
    GroundGame game;
    FightHost* host = nullptr;

    FightRun(const engine::Bytes& save, Plan plan, bool ambush, bool to_the_end = false) {
        auto state = ks1::save::decode(save);
        if (!state) throw std::runtime_error(state.error());
        auto files = std::make_unique<kit::FakeFiles>();
        for (const auto& [name, bytes] : kit::road_folder_files()) files->put(name, bytes);
        auto h = std::make_unique<FightHost>();
        host = h.get();
        host->plan = plan;
        host->to_the_end = to_the_end;
        if (ambush) host->foes.assign(kit::kAmbushers.begin(), kit::kAmbushers.end());
        game = ks1::state::from_save_image(std::move(*state), std::move(h),
                                           std::make_unique<engine::VirtualClock>(0),
                                           std::move(files));
        host->game = &game;
        game.mode = kModeWindow;
        game.mouse = true;
        game.combat = ks1::round::combat_state_new();
        if (ambush) game.combat->p1.defs.push_back(kit::road_ambush_def());
        try {
            ks1::state::run_main_loop(game, false);
        } catch (const std::runtime_error& e) {
            stuck = e.what();
        }
    }
    std::string stuck;

    const std::vector<std::string>& log() const { return game.combat->p1.log; }
    bool logged(std::string_view line) const {
        return std::ranges::find(log(), line) != log().end();
    }
    std::string log_text() const {
        std::string out;
        for (const std::string& l : log()) out += l + " | ";
        return out;
    }
};

TEST(RoadFight, TheArrivalsAmbushIsFoughtToAVictory) {
    const FightRun run(kit::road_ambush_save(), Plan::Fight, true);
    ASSERT_TRUE(run.stuck.empty()) << run.stuck << ": " << run.log_text();
    ASSERT_TRUE(run.host->fought) << run.log_text();
    // The first turn offers a shot at each of the three gunmen.
    for (const std::uint8_t n : kit::kAmbushers)
        EXPECT_NE(std::ranges::find(run.host->first_offer, "fire:npc/" + std::to_string(n)),
                  run.host->first_offer.end())
            << int(n);
    EXPECT_EQ(run.log().back(), "Victory") << run.log_text();
    EXPECT_FALSE(run.game.combat->encounter);
    // The three are down or routed: none keeps the locked fight going.
    for (const std::uint8_t n : kit::kAmbushers) {
        const auto st = run.game.combat->p1.npcs.find(n);
        const bool routed = st != run.game.combat->p1.npcs.end() && st->second.routed;
        EXPECT_TRUE(routed || !ks1::round::npc_on_level(run.game, n) ||
                    npc::get(run.game, n, npc::kAttitude) != 0)
            << int(n);
    }
    // The fight's panels saw the party's turns with the turn open and the fight's status line,
    // and the NPCs' turns.
    const auto& layers = run.host->layers;
    EXPECT_TRUE(std::ranges::any_of(layers, [](const auto& l) {
        return l.squad_fight && l.squad_turn && l.turn_open && l.phase == 0 &&
               l.texts[0].starts_with("Your move: ");
    }));
}

// The same fight with the NPC whose death ends the game among the gunmen: the victory is the
// game's end. The closing screen asks for Esc under the winning code, and the game is over.
TEST(RoadFight, TheLastFightWonIsTheGamesEnd) {
    const kit::TextLogOn log_on;
    const FightRun run(kit::road_ending_save(), Plan::Fight, true, true);
    ASSERT_TRUE(run.stuck.empty()) << run.stuck << ": " << run.log_text();
    EXPECT_EQ(run.log().back(), "Victory") << run.log_text();
    EXPECT_TRUE(run.game.game_ended);
    EXPECT_FALSE(run.game.combat->encounter);
    EXPECT_EQ(run.game.mode, kEndingScreenMode);
    const auto page = ks1::menu::page_of_cell(run.game, ks1::render::shown_cell(run.game));
    const std::string shown = kit::text_of(engine::textlog::page_text(run.game.screen, page).shown);
    EXPECT_NE(shown.find("Here is your special winning"), std::string::npos) << shown;
    EXPECT_NE(shown.find("press ESC"), std::string::npos) << shown;
}

TEST(RoadFight, TheSightingEndsWhenThePartyWalksAway) {
    const FightRun run(kit::road_sighting_save(), Plan::Retreat, false);
    ASSERT_TRUE(run.stuck.empty()) << run.stuck << ": " << run.log_text();
    ASSERT_TRUE(run.host->fought) << run.log_text();
    EXPECT_EQ(run.log().back(), "Encounter over") << run.log_text();
    // The hostile still stands: the party got away from it.
    EXPECT_TRUE(ks1::round::npc_on_level(run.game, 1));
}

}  // namespace
