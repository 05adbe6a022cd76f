// A purchase at the road's starport by an agent: the real program's MCP server loads the kit's
// trade save (money in the party account), walks west into the port, and buys fuel at the fuel
// desk with the picks the decisions offer: the kind list and the payer list show their names,
// the tank is filled and paid, and the state afterwards has the money spent and the fuel in.
// The outfitted save's buildings, desks and gear are reached the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/core/json/read.h"
#include "ks1/ground/commands_talk.h"
#include "ks1/ground/walk/police.h"
#include "tests/kit/road_fight.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_ground.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
using engine::json::Value;

std::string tool_call(int id, const std::string& name, const std::string& arguments) {
    return fmt::format(
               R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})",
               id, name, arguments) +
           "\n";
}

// The tool's answer in an output line; null for another line.
Value answer_of(const std::string& line) {
    const auto message = engine::json::read(line);
    if (!message || !message->contains("result") || !(*message)["result"].contains("content"))
        return Value();
    const Value& content = (*message)["result"]["content"];
    if (!content.is_array() || content.empty()) return Value();
    const auto text = engine::json::read(engine::json::text(content[0]["text"]));
    return text ? *text : Value();
}

// The answers of the real program's MCP server to game_load of a kit save (the trade save
// unless given) and then each of `picks` in turn, every one of which must hold a state and a
// decision; none when the program failed.
std::vector<Value> trade_answers(const std::vector<std::string>& picks,
                                 const engine::Bytes& bytes = kit::road_trade_save()) {
    const kit::TempDir dir;
    kit::write_road_folder(dir / "games");
    const fs::path save = dir / "game3.kssav";  // a slot name, as write-gamefolder --saves writes
    {
        std::ofstream out(save, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::string input = "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\"}\n" +
                        tool_call(1, "game_load", fmt::format(R"({{"path":"{}"}})", save.string()));
    for (std::size_t i = 0; i < picks.size(); ++i)
        input += tool_call(static_cast<int>(i) + 2, "choose",
                           fmt::format(R"({{"decision":"d:{}","pick":{}}})", i + 1, picks[i]));
    const kit::ChildRun run =
        kit::run_binary_fed({"--mcp", "--gamefiles", (dir / "games").string()}, input);
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<Value> answers;
    std::string rest = run.out;
    for (std::size_t at; (at = rest.find('\n')) != std::string::npos; rest.erase(0, at + 1))
        if (Value a = answer_of(rest.substr(0, at)); !a.is_null()) answers.push_back(a);
    EXPECT_EQ(answers.size(), picks.size() + 1) << run.out;
    for (const Value& a : answers)
        EXPECT_TRUE(!a.contains("error") && a.contains("state") && a.contains("decision")) << a;
    if (run.code != 0 || answers.size() != picks.size() + 1) return {};
    return answers;
}

TEST(RoadTrade, AnAgentBuysFuelAtTheStarportWithTheMoneyOfTheTradeSave) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    // Into the port, the fuel desk, the first kind, the party account, fill the tank, pay.
    const std::vector<Value> answers =
        trade_answers({R"("move:west:6")", R"("move:west:20")", R"("cmd:fuel")",
                       R"({"row":"list:11571/0","qty":1})", R"({"row":"list:1199B/0","qty":1})",
                       R"("all")", R"("pay")"});
    ASSERT_FALSE(answers.empty());
    const Value& loaded = answers[0]["state"];
    EXPECT_EQ(loaded["credits"], kit::kRoadTradeCredits);
    EXPECT_EQ(loaded["ship"]["fuel"], 120);
    // The desk's lists name their rows.
    const Value& kinds = answers[3]["decision"]["list"]["rows"];
    ASSERT_EQ(kinds.size(), 2u) << kinds;
    EXPECT_EQ(kinds[0]["label"], "Refined fuel");
    EXPECT_EQ(kinds[1]["label"], "Unrefined fuel");
    const std::string payer = answers[4]["decision"]["list"]["rows"][0]["label"].get<std::string>();
    EXPECT_TRUE(payer.starts_with("Party") && payer.ends_with("5000$")) << payer;
    // Four tons at 80 credits each, back at the port's menu.
    const Value& paid = answers.back();
    EXPECT_EQ(paid["decision"]["kind"], "menu");
    EXPECT_EQ(paid["state"]["credits"], kit::kRoadTradeCredits - 4 * 80);
    EXPECT_EQ(paid["state"]["ship"]["fuel"], 124);
}

// The sighting (game2) left by walking north, three squares a round, by an agent: the hostile is
// surprised in the first round and out of the party's screen by the third, and the open fight
// ends back at the ground's command prompt. The picks are the ones that kept the fight going
// while the hostile could surprise the party (it engaged, and went on seeing the party).
TEST(RoadSighting, AnAgentWalksAwayFromTheOpenFight) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    std::vector<std::string> picks;
    for (int round = 0; round < 3; ++round)
        for (const char* pick : {R"("first:party")", R"("move:north:3")", R"("end_turn")"})
            picks.emplace_back(pick);
    const std::vector<Value> answers = trade_answers(picks, kit::road_sighting_save());
    ASSERT_FALSE(answers.empty());
    for (std::size_t i = 0; i + 1 < answers.size(); ++i)
        EXPECT_EQ(answers[i]["decision"]["kind"], "combat.turn") << i;
    EXPECT_EQ(answers.back()["decision"]["kind"], "ground");
    EXPECT_EQ(answers.back()["state"]["position"]["cell"][0], 13);
}

// The annex's gate with the outfitted party (game4): refused, the strict law turns the party back
// into the starport area, where the hostile air does not reach it; submitted, the search takes
// the pistols from the hands, past the gate the members without air in cells 19 and 20 die at
// the first air tick, and at the return cell the survivor claims a pistol back.
TEST(RoadTown, AnAgentPassesTheAnnexGateIntoTheHostileAir) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const engine::Bytes save = kit::road_outfitted_save();
    const std::string north = R"("move:north:11")";
    const std::string south = R"("move:south:11")";
    const std::string search = fmt::format("af79.{:04X}", ks1::walk::kSearchMenu);
    const std::string claim = fmt::format("af79.{:04X}", ks1::walk::kClaimMenu);
    // Into the annex, then south onto the gate: the officials' question.
    const std::vector<std::string> to_gate = {north, north, south, south};
    const auto hands = [](const Value& member) {
        int n = 0;
        for (const Value& g : member["gear"]) n += g["slot"] == 21 ? 1 : 0;
        return n;
    };
    {
        SCOPED_TRACE("refused");
        std::vector<std::string> picks = to_gate;
        for (const std::string& p : {"\"menu:" + search + "/1\"", std::string(R"("wait:200")")})
            picks.push_back(p);
        const auto answers = trade_answers(picks, save);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers[4]["decision"]["kind"], "menu");
        EXPECT_EQ(answers[4]["decision"]["options"][0]["id"], "menu:" + search + "/0");
        const Value& after = answers.back()["state"];
        EXPECT_EQ(after["position"]["cell"][0], kit::kRoadGateRow - 1);
        ASSERT_EQ(after["party"].size(), 5u);
        for (const Value& m : after["party"]) EXPECT_EQ(hands(m), 1) << m["slot"];
    }
    {
        SCOPED_TRACE("submitted");
        std::vector<std::string> picks = to_gate;
        for (const std::string& p : {"\"menu:" + search + "/0\"", std::string(R"("wait:200")"),
                                     south, "\"menu:" + claim + "/0\""})
            picks.push_back(p);
        const auto answers = trade_answers(picks, save);
        ASSERT_FALSE(answers.empty());
        const Value& searched = answers[5]["state"]["party"];
        ASSERT_EQ(searched.size(), 5u);
        for (const Value& m : searched) EXPECT_EQ(hands(m), 0) << m["slot"];
        const Value& breathed = answers[6]["state"]["party"];
        ASSERT_EQ(breathed.size(), 1u) << breathed;
        EXPECT_EQ(breathed[0]["slot"], 1);
        EXPECT_EQ(answers[7]["decision"]["options"][0]["id"], "menu:" + claim + "/0");
        const Value& claimed = answers.back()["state"]["party"][0]["gear"];
        EXPECT_TRUE(std::ranges::any_of(claimed, [](const Value& g) {
            return g["item"] == kit::kRoadWeaponItem;
        })) << claimed;
    }
}

// The annex's other places with the outfitted party (game4): the door at its west end down to
// level 2 (the cellar), whose exit leads back to level 0 by the annex door; a trap in the floor,
// sprung under the party, hurts every member.
TEST(RoadTown, AnAgentWalksTheCellarAndATrap) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const engine::Bytes save = kit::road_outfitted_save();
    const std::vector<std::string> into_annex = {R"("move:north:11")", R"("move:north:11")",
                                                 R"("move:south:11")"};
    const auto level_of = [](const Value& a) { return a["state"]["position"]["level"]; };
    {
        SCOPED_TRACE("the cellar");
        std::vector<std::string> picks = into_annex;
        for (int k = 0; k < 4; ++k) picks.emplace_back(R"("move:west:30")");
        for (const char* p : {R"("move:south:5")", R"("move:north:11")", R"("move:north:11")"})
            picks.emplace_back(p);
        const auto answers = trade_answers(picks, save);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(level_of(answers[7]), 1);
        EXPECT_EQ(level_of(answers[8]), 2);
        EXPECT_EQ(level_of(answers.back()), 0);
        EXPECT_EQ(answers.back()["state"]["position"]["cell"][0], kit::kRoadDoorRow + 1);
    }
    {
        SCOPED_TRACE("the trap");
        std::vector<std::string> picks = into_annex;
        for (const char* p : {R"("move:east:30")", R"("move:east:30")", R"("move:south:5")"})
            picks.emplace_back(p);
        const auto answers = trade_answers(picks, save);
        ASSERT_FALSE(answers.empty());
        const Value& before = answers[answers.size() - 2]["state"];
        const Value& after = answers.back()["state"];
        EXPECT_EQ(after["position"]["cell"][0], kit::kRoadTrapRow);
        EXPECT_EQ(after["position"]["cell"][1], kit::kRoadTrapCols[0]);
        ASSERT_EQ(after["party"].size(), 5u);
        for (std::size_t m = 0; m < 5; ++m)
            EXPECT_LT(after["party"][m]["hits"], before["party"][m]["hits"]) << m;
    }
}

void add_picks(std::vector<std::string>& picks, std::initializer_list<const char*> more) {
    for (const char* p : more) picks.emplace_back(p);
}

// The outfitted party (game4) at the annex's rental office, a vehicle rented from the party
// account (model `model`, the first unless given) and the office left: the party stands south of
// the office door with the vehicle parked on the next cell.
std::vector<std::string> rented_a_vehicle(int model = 0) {
    std::vector<std::string> picks = {R"("move:north:11")", R"("move:north:11")",
                                      R"("move:north:11")"};
    for (int k = 0; k < 4; ++k) picks.emplace_back(R"("move:west:30")");
    add_picks(picks, {R"("move:north:5")", R"("menu:af79.47C0/0")"});
    picks.push_back(fmt::format(R"("menu:af79.C980/{}")", model));
    add_picks(picks, {R"("menu:af79.4310/0")", R"("continue")", R"("menu:af79.47C0/2")"});
    return picks;
}

std::int64_t credits_of(const Value& answer) {
    return answer["state"]["credits"].get<std::int64_t>();
}

constexpr const char* kLeaveVehicle = R"("menu:af79.472A/0")";
constexpr std::int64_t kRentalFee = 300 + 2000;  // the first model's fee and the deposit

// The rented vehicle boarded on its cell, driven, left (the party steps out onto the cell ahead,
// the vehicle stays parked where it stood) and returned at the office: parked near it and
// undamaged, the deposit comes back; parked four columns off, it is lost. The second model
// drives over a person's cell where the first is stopped.
TEST(RoadTown, AnAgentRentsDrivesAndReturnsAVehicle) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const engine::Bytes save = kit::road_outfitted_save();
    const std::size_t rented = rented_a_vehicle().size();
    const auto cell = [](const Value& a) { return a["state"]["position"]["cell"]; };
    {
        SCOPED_TRACE("returned by the office");
        // South onto the vehicle, a loop east, north and west, out beside the office door; a
        // second leave finds the party on foot. Round the vehicle into the office: Return.
        std::vector<std::string> picks = rented_a_vehicle();
        add_picks(picks, {R"("move:south:5")", R"("move:east:10")", R"("move:north:5")",
                          R"("move:west:10")", R"("cmd:vehicle")", kLeaveVehicle,
                          R"("cmd:vehicle")", kLeaveVehicle, R"("move:north:5")",
                          R"("move:east:5")", R"("move:north:5")", R"("menu:af79.47C0/1")"});
        const auto answers = trade_answers(picks, save);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(credits_of(answers[0]) - credits_of(answers[rented]), kRentalFee);
        const Value& driven = cell(answers[rented + 4]);
        EXPECT_EQ(driven, Value::array({4, 2})) << driven;
        // Out of the vehicle one cell west, the way it faced; the second leave moves nobody.
        EXPECT_EQ(cell(answers[rented + 6]), Value::array({4, 1}));
        EXPECT_EQ(cell(answers[rented + 8]), Value::array({4, 1}));
        EXPECT_EQ(answers[answers.size() - 2]["decision"]["context"]["table"], "47C0");
        EXPECT_EQ(credits_of(answers.back()), credits_of(answers[0]) - kRentalFee + 2000);
    }
    {
        SCOPED_TRACE("parked too far away");
        std::vector<std::string> picks = rented_a_vehicle();
        add_picks(picks, {R"("move:south:5")", R"("move:east:10")", R"("move:north:5")",
                          R"("move:east:10")", R"("cmd:vehicle")", kLeaveVehicle,
                          R"("move:north:5")", R"("move:west:30")", R"("move:west:30")",
                          R"("move:west:5")", R"("move:north:5")", R"("menu:af79.47C0/1")"});
        const auto answers = trade_answers(picks, save);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(cell(answers[rented + 6]), Value::array({4, 7}));
        EXPECT_EQ(answers[answers.size() - 2]["decision"]["context"]["table"], "47C0");
        EXPECT_EQ(credits_of(answers.back()), credits_of(answers[0]) - kRentalFee);
    }
    {
        SCOPED_TRACE("the second model through the collector");
        // Driven east along the annex's middle row: the buggy is stopped by the collector
        // standing there, the truck drives on over his cell.
        for (const int model : {0, 1}) {
            std::vector<std::string> picks = rented_a_vehicle(model);
            add_picks(picks, {R"("move:south:5")", R"("move:east:10")", R"("move:east:10")",
                              R"("move:east:10")", R"("move:east:10")"});
            const auto answers = trade_answers(picks, save);
            ASSERT_FALSE(answers.empty());
            const std::int64_t col = cell(answers.back())[1].get<std::int64_t>();
            if (model == 0)
                EXPECT_EQ(col, kit::kRoadCollectorCol - 1);
            else
                EXPECT_GT(col, kit::kRoadCollectorCol);
        }
    }
}

// A crime on a strict world: the rented vehicle runs into the collector (a hit on somebody where
// the world's law is above 8). Out of the vehicle, through the gate (searched) onto the return
// cell, the officials arrest the party; the second member carries an imperial release, so the
// arrest offers it before the bail. Used, it is gone and the money stays; refused, the bail
// takes all the money (below the bail's cap) and the weapons taken at the search are not handed
// back. The same walk without the collision ends with the claim of the weapons.
TEST(RoadTown, AnAgentRunsIntoSomebodyAndIsArrestedAtTheGate) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const engine::Bytes save = kit::road_outfitted_save();
    const std::string search = fmt::format(R"("menu:af79.{:04X}/0")", ks1::walk::kSearchMenu);
    const std::string claim = fmt::format("menu:af79.{:04X}/0", ks1::walk::kClaimMenu);
    const std::string release = fmt::format("menu:af79.{:04X}/", ks1::walk::kReleaseMenu);
    // Out of the vehicle north of the gate, south onto it, searched, south to the return.
    const auto through_the_gate = [&](std::vector<std::string> picks) {
        add_picks(picks,
                  {R"("cmd:vehicle")", kLeaveVehicle, R"("move:south:5")", R"("move:south:5")"});
        picks.push_back(search);
        add_picks(picks, {R"("move:south:5")", R"("move:south:5")"});
        return picks;
    };
    std::vector<std::string> collided = rented_a_vehicle();
    add_picks(collided,
              {R"("move:south:5")", R"("move:east:10")", R"("move:east:10")", R"("move:east:10")",
               R"("move:south:3")", R"("move:east:3")", R"("move:east:3")"});
    collided = through_the_gate(collided);
    const auto releases = [](const Value& state) {
        int n = 0;
        for (const Value& m : state["party"])
            for (const Value& g : m["gear"]) n += g["item"] == ks1::walk::kReleaseId ? 1 : 0;
        return n;
    };
    {
        SCOPED_TRACE("the release used");
        std::vector<std::string> picks = collided;
        picks.push_back("\"" + release + "0\"");
        const auto answers = trade_answers(picks, save);
        ASSERT_FALSE(answers.empty());
        const Value& arrested = answers[answers.size() - 2];
        EXPECT_EQ(arrested["decision"]["options"][0]["id"], release + "0");
        EXPECT_EQ(releases(arrested["state"]), 1);
        const Value& after = answers.back()["state"];
        EXPECT_EQ(releases(after), 0);
        EXPECT_EQ(after["credits"], arrested["state"]["credits"]);
        EXPECT_GT(after["credits"].get<std::int64_t>(), 0);
    }
    {
        SCOPED_TRACE("the bail paid");
        std::vector<std::string> picks = collided;
        picks.push_back("\"" + release + "1\"");
        const auto answers = trade_answers(picks, save);
        ASSERT_FALSE(answers.empty());
        const Value& held = answers.back();
        EXPECT_EQ(held["decision"]["kind"], "ground");
        EXPECT_EQ(releases(held["state"]), 1);
        EXPECT_EQ(held["state"]["credits"], 0);
        for (const Value& m : held["state"]["party"]) EXPECT_EQ(m["credits"], 0) << m["slot"];
    }
    {
        SCOPED_TRACE("no collision");
        std::vector<std::string> picks = rented_a_vehicle();
        add_picks(picks, {R"("move:south:5")", R"("move:south:3")"});
        for (int k = 0; k < 7; ++k) picks.emplace_back(R"("move:east:3")");
        const auto answers = trade_answers(through_the_gate(picks), save);
        ASSERT_FALSE(answers.empty());
        const Value& at_return = answers.back();
        EXPECT_EQ(at_return["decision"]["options"][0]["id"], claim);
        EXPECT_EQ(at_return["state"]["credits"], answers[answers.size() - 3]["state"]["credits"]);
    }
}

// The cellar's doors need keys: the door east of the entry place opens for the key in the
// fifth member's hand (the party walks through, and back through it once it has shut), the
// door west, whose value the key does not match, holds. Further east a door leads into the
// vault, an interior map (level 5), whose west wall leads back into the cellar.
TEST(RoadTown, AnAgentOpensTheCellarsLockedDoorAndWalksIntoTheVault) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const engine::Bytes save = kit::road_outfitted_save();
    std::vector<std::string> into_cellar = {R"("move:north:11")", R"("move:north:11")",
                                            R"("move:south:11")"};
    for (int k = 0; k < 4; ++k) into_cellar.emplace_back(R"("move:west:30")");
    into_cellar.emplace_back(R"("move:south:5")");
    const std::size_t in_cellar = into_cellar.size();
    const auto walked = [&](int east, int west) {
        std::vector<std::string> picks = into_cellar;
        for (int k = 0; k < east; ++k) picks.emplace_back(R"("move:east:30")");
        for (int k = 0; k < west; ++k) picks.emplace_back(R"("move:west:30")");
        return trade_answers(picks, save);
    };
    const auto column = [](const Value& a) {
        return a["state"]["position"]["cell"][1].get<std::int64_t>();
    };
    const auto level = [](const Value& a) { return a["state"]["position"]["level"]; };
    {
        SCOPED_TRACE("the locked doors");
        const auto answers = walked(3, 7);
        ASSERT_FALSE(answers.empty());
        ASSERT_EQ(level(answers[in_cellar]), kit::kRoadCellarLevel);
        EXPECT_GT(column(answers[in_cellar + 3]), int{kit::kRoadKeyedDoorCol});
        EXPECT_LT(column(answers[in_cellar + 6]), int{kit::kRoadKeyedDoorCol});
        EXPECT_EQ(column(answers.back()), int{kit::kRoadRefusedDoorCol} + 1);
    }
    {
        SCOPED_TRACE("the vault");
        const auto answers = walked(4, 4);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(level(answers[in_cellar + 4]), kit::kRoadVaultLevel);
        EXPECT_EQ(answers[in_cellar + 4]["state"]["position"]["cell"],
                  Value::array({kit::kRoadVaultRow, kit::kRoadVaultCol}));
        EXPECT_EQ(level(answers.back()), kit::kRoadCellarLevel);
        EXPECT_LT(column(answers.back()), int{kit::kRoadVaultDoorCol});
    }
}

// The cargo desk: the party account pays; the goods list holds the port's goods by name and
// price (groups 0 and 1 but the excluded Wine, the prized Wool at its premium), and two lots of
// Grain bought fill the hold's first two slots.
TEST(RoadTrade, AnAgentBuysCargoAtTheStarportWithTheMoneyOfTheTradeSave) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const std::vector<Value> answers =
        trade_answers({R"("move:west:6")", R"("move:west:20")", R"("cmd:buy-cargo")",
                       R"({"row":"list:1199B/0","qty":1})", R"({"row":"list:11571/0","qty":2})"});
    ASSERT_FALSE(answers.empty());
    const Value& goods = answers[4]["decision"]["list"]["rows"];
    std::vector<std::string> labels;
    for (const Value& row : goods) labels.push_back(row["label"].get<std::string>());
    const std::vector<std::string> want = {"Grain $200", "Fruit $220", "Meat $240",   "Spice $280",
                                           "Ore $300",   "Steel $320", "Copper $340", "Tin $360",
                                           "Gold $380",  "Wool $490"};
    EXPECT_EQ(labels, want);
    const Value& bought = answers.back();
    EXPECT_EQ(bought["decision"]["kind"], "menu");
    EXPECT_EQ(bought["state"]["credits"], kit::kRoadTradeCredits - 2 * 200);
    const Value& hold = bought["state"]["ship"]["cargo"];
    ASSERT_EQ(hold.size(), 20u) << hold;
    EXPECT_EQ(hold[0], 1);
    EXPECT_EQ(hold[1], 1);
    EXPECT_EQ(hold[2], 0);
}

// The ship stores and the gun desk from the trade save's party account: the category menu
// lists the four kinds, a program and two missiles bought are paid at their listed prices and
// the program fills the first free program slot with its row, the computers' trade-in names
// the installed model and its value, and a gun bought is paid at its row's price.
TEST(RoadTrade, AnAgentBuysShipStoresAndAGunWithTheMoneyOfTheTradeSave) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const std::string into_port[] = {R"("move:west:6")", R"("move:west:20")"};
    const std::string party = R"({"row":"list:1199B/0","qty":1})";
    const auto row = [](int r, int qty) {
        return fmt::format(R"({{"row":"list:11571/{}","qty":{}}})", r, qty);
    };
    const auto stores = [&](std::vector<std::string> more) {
        std::vector<std::string> picks(std::begin(into_port), std::end(into_port));
        picks.insert(picks.end(), {R"("cmd:supplies")", party});
        picks.insert(picks.end(), more.begin(), more.end());
        return trade_answers(picks);
    };
    {
        SCOPED_TRACE("a program, then missiles");
        const auto answers = stores({row(1, 1), row(2, 1), party, row(0, 1), row(1, 2)});
        ASSERT_FALSE(answers.empty());
        const Value& menu = answers[4]["decision"];
        EXPECT_EQ(menu["prompt"], "Ship stores");
        std::vector<std::string> kinds;
        for (const Value& r : menu["list"]["rows"]) kinds.push_back(r["label"].get<std::string>());
        EXPECT_EQ(kinds,
                  (std::vector<std::string>{"Missiles", "Programs", "Computers", "Upgrades"}));
        const Value& programs = answers[5]["decision"]["list"]["rows"];
        ASSERT_EQ(programs.size(), 13u) << programs;
        EXPECT_EQ(programs[2]["label"], "Target $400");
        const Value& before = answers[0]["state"]["ship"]["programs"];
        std::size_t free_slot = 0;
        while (free_slot < before.size() && before[free_slot] != 0) ++free_slot;
        ASSERT_LT(free_slot, before.size());
        const Value& after = answers[6]["state"];
        EXPECT_EQ(after["ship"]["programs"][free_slot], 2);
        EXPECT_EQ(after["credits"], kit::kRoadTradeCredits - 400);
        EXPECT_EQ(answers[6]["decision"]["prompt"], "Who pays for stores?");
        const Value& missiles = answers[8]["decision"]["list"]["rows"];
        ASSERT_EQ(missiles.size(), 7u) << missiles;
        EXPECT_EQ(missiles[1]["label"], "Lance $120");
        EXPECT_EQ(answers.back()["state"]["credits"], kit::kRoadTradeCredits - 400 - 2 * 120);
    }
    {
        SCOPED_TRACE("the trade-in");
        const auto answers = stores({row(2, 1)});
        ASSERT_FALSE(answers.empty());
        const Value& offer = answers.back()["decision"];
        EXPECT_EQ(offer["context"]["routine"], "supplies.trade-in");
        EXPECT_EQ(offer["prompt"],
                  "Party will recieve 3200 credits for the Varovovodi's old Abacus computer.");
    }
    {
        SCOPED_TRACE("a gun");
        std::vector<std::string> picks(std::begin(into_port), std::end(into_port));
        picks.insert(picks.end(), {R"("cmd:buy-weapon")", party, row(0, 1)});
        const auto answers = trade_answers(picks);
        ASSERT_FALSE(answers.empty());
        const Value& guns = answers[4]["decision"]["list"]["rows"];
        ASSERT_EQ(guns.size(), 9u) << guns;
        EXPECT_EQ(guns[8]["label"].get<std::string>().rfind("Missile Launcher", 0), 0u) << guns;
        const std::int64_t price = guns[0]["price"].get<std::int64_t>();
        EXPECT_GT(price, 0);
        EXPECT_EQ(answers.back()["state"]["credits"], kit::kRoadTradeCredits - price);
    }
}

// The outfitted save's content reached by an agent: the doctor's in the annex's street (north
// through the annex door), the pension due at the port's desk, a bribe to the annex's broker,
// the medical kit in a hand used on its holder.
TEST(RoadTown, AnAgentReachesTheOutfittedPartysBuildingsDesksAndGear) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const engine::Bytes save = kit::road_outfitted_save();
    const std::string north = R"("move:north:11")";
    {
        SCOPED_TRACE("the doctor's");
        const auto answers = trade_answers({north, north, north, north}, save);
        ASSERT_FALSE(answers.empty());
        const Value& doctor = answers.back()["decision"];
        EXPECT_EQ(doctor["kind"], "list");
        EXPECT_EQ(doctor["prompt"], "Who will pay the doctor's bills?");
        EXPECT_EQ(answers.back()["state"]["position"]["level"], 1);
    }
    {
        SCOPED_TRACE("the pension");
        const auto answers =
            trade_answers({R"("move:west:22")", R"("move:west:22")", R"("cmd:pensions")"}, save);
        ASSERT_FALSE(answers.empty());
        const std::uint32_t before = kit::kRoadMemberCredits + 4 * 500;
        EXPECT_EQ(answers[0]["state"]["party"][4]["credits"], before);
        // Twelve twentieths a month, one month due.
        EXPECT_EQ(answers.back()["state"]["party"][4]["credits"], before + 12 * 20);
    }
    {
        SCOPED_TRACE("the broker's bribe");
        // Into the annex, a step east to face the broker, Converse; Bribe, Raise by 100, Offer:
        // the least bribe and the step leave the first member's purse.
        const auto answers =
            trade_answers({north, north, R"("move:east:4")", R"("cmd:talk")",
                           R"("menu:af79.46DF/1")", R"("menu:af79.4694/0")",
                           R"("menu:af79.4649/1")", R"("back")", R"("menu:af79.4694/2")"},
                          save);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers[4]["decision"]["options"][0]["label"], "Talk");
        EXPECT_EQ(answers.back()["state"]["party"][0]["credits"],
                  kit::kRoadMemberCredits - ks1::commands_talk::kMinimumBribe - 100);
    }
    {
        SCOPED_TRACE("the medical kit");
        // Items, Use, the first member, the second hand (the first holds the pistol), on the
        // first member.
        const auto answers =
            trade_answers({R"("cmd:inventory")", R"("menu:af79.4568/1")", R"("menu:af79.427A/0")",
                           R"("menu:af79.43F1/1")", R"("menu:af79.427A/0")"},
                          save);
        ASSERT_FALSE(answers.empty());
        const Value& healed = answers.back();
        EXPECT_EQ(healed["decision"]["kind"], "ground");
        EXPECT_GT(healed["state"]["party"][0]["hits"].get<std::int64_t>(),
                  answers[0]["state"]["party"][0]["hits"].get<std::int64_t>());
    }
}

}  // namespace
