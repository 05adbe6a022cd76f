#include "tests/kit/road_ground.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "ks1/ground/commands_talk.h"
#include "ks1/ground/items/commands.h"
#include "ks1/ground/items/party.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/police.h"
#include "ks1/ground/walk/vehicle.h"
#include "ks1/machine/memory_image.h"
#include "ks1/starport/stores.h"
#include "tests/kit/ground_map.h"
#include "tests/kit/ground_menus.h"
#include "tests/kit/records.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/world.h"

namespace kit {

namespace {

constexpr std::uint16_t kMenuTexts = 0xCA00;   // free data-image bytes for the menu texts
constexpr std::uint16_t kSavedPos = 0x00FA;    // (row, column) of level L at + 2L
constexpr std::uint16_t kDefaultPos = 0x0376;  // the same for levels 1..7, as a world restarts
constexpr std::uint8_t kStanding = 4;          // NPC type: turns, never steps
constexpr std::uint8_t kNeutral = 2;           // attitude: never willing to fight
constexpr std::uint16_t kRope = 8;             // object type without a use rule
constexpr std::size_t kAnnexNameAt = 0;        // level 1's name: table336 bytes 0..39
constexpr std::uint8_t kFreeInstance = 0xFF;   // an item instance's definition byte when unused
constexpr std::uint16_t kRentalOfficeMenu = 0x47C0;
constexpr std::uint16_t kRentalPayerMenu = 0x4310;
constexpr std::uint16_t kRoadModelMenu = 0xC980;  // free data-image bytes: the models' menu
constexpr std::uint16_t kRentAction = 0x3A05;     // the rental's action code
constexpr std::uint16_t kRentalFees = 0x010A;     // a fee word per model
constexpr std::uint16_t kDataSegment = 0x3062;    // the loaded image's data segment

// Map words: low byte the terrain byte + 1 (the flag set), high byte the tile.
constexpr std::uint16_t kAnnexFloor = 0x0B02;
constexpr std::uint16_t kAnnexStripe = 0x0A02;
constexpr std::uint16_t kGateCell = 38 << 8 | 0x02;
constexpr std::uint16_t kReturnCell = 39 << 8 | 0x02;
constexpr std::uint16_t kCellarDoor = 2 << 8 | 0x02;  // flagged tile 2: enter level 2
constexpr std::uint16_t kCellarExit = 0 << 8 | 0x02;  // flagged tile 0: enter level 0
constexpr std::size_t kFirstTrap = 15;
constexpr std::size_t kCellarNameAt = 40;            // level 2's name: table336 bytes 40..79
constexpr std::uint16_t kVaultDoor = 0 << 8 | 0x01;  // tile 0 unflagged: enter level 5
constexpr std::uint16_t kVaultExit = 2 << 8 | 0x02;  // flagged tile 2: enter level 2
constexpr std::size_t kVaultNameTable = kRoadVaultLevel - 3;  // level 5's name: tables416[2]
constexpr std::uint16_t kKeyedDoor = kRoadKeyedDoorTile << 8 | 0x02;  // flagged: a locked door
constexpr std::uint16_t kRefusedDoor = kRoadRefusedDoorTile << 8 | 0x02;

// Level 1's map: one sector of floor with a stripe every fourth column, and the buildings' doors.
Bytes annex_area() {
    const auto header = area_header(1, 1, "T1");
    std::vector<std::uint16_t> cells(240, kAnnexFloor);
    for (std::size_t i = 0; i < cells.size(); i += 4) cells[i] = kAnnexStripe;
    for (std::uint8_t e = kRoadFirstBuilding; e < kRoadFirstBuilding + kRoadBuildings; ++e)
        cells.at(std::size_t{kRoadBuildingRow} * 20 + road_building_col(e)) =
            static_cast<std::uint16_t>((e - 5) << 8 | 0x01);
    cells.at(std::size_t{kRoadGateRow} * 20 + kRoadGateCol) = kGateCell;
    cells.at(std::size_t{kRoadReturnRow} * 20 + kRoadGateCol) = kReturnCell;
    cells.at(std::size_t{kRoadCellarDoorRow} * 20 + kRoadCellarDoorCol) = kCellarDoor;
    for (std::size_t k = 0; k < std::size(kRoadTrapCols); ++k)
        cells.at(std::size_t{kRoadTrapRow} * 20 + kRoadTrapCols[k]) =
            static_cast<std::uint16_t>((kFirstTrap + k) << 8 | 0x02);
    return area_bytes(header, cells);
}

// Level 2's map: one sector of floor without stripes, the exit to level 0, and two walls of
// locked doors down the sector either side of the entry place. Its picture's name begins with "I",
// so that its doors open only with their keys.
Bytes cellar_area() {
    const auto header = area_header(1, 1, "I1");
    std::vector<std::uint16_t> cells(240, kAnnexFloor);
    cells.at(std::size_t{kRoadCellarExitRow} * 20 + kRoadCellarExitCol) = kCellarExit;
    for (std::size_t row = 0; row < 12; ++row) {
        cells.at(row * 20 + kRoadKeyedDoorCol) = kKeyedDoor;
        cells.at(row * 20 + kRoadRefusedDoorCol) = kRefusedDoor;
        cells.at(row * 20 + kRoadVaultDoorCol) = kVaultDoor;
    }
    return area_bytes(header, cells);
}

}  // namespace

Bytes road_vault_entry() {
    const auto header = area_header(1, 1, "INSIDE");
    std::vector<std::uint16_t> cells(240, kAnnexFloor);
    for (std::size_t row = 0; row < 12; ++row) cells.at(row * 20 + kRoadVaultExitCol) = kVaultExit;
    return area_bytes(header, cells);
}

engine::world::ObjectRecord road_talker() {
    engine::world::ObjectRecord o =
        boot_npc(kRoadTalkerRow, kRoadTalkerCol, kStanding, 10, kNeutral);
    o.value0 = 7;                            // its id
    o.bytes7[2] = kRoadTalkerPortrait;       // record byte 9
    o.field12[6] = kRoadTalkMessage & 0xFF;  // record word 18
    o.field12[7] = kRoadTalkMessage >> 8;
    return o;
}

std::vector<engine::world::ObjectRecord> road_annex_people() {
    const auto person = [](std::uint16_t id, std::uint8_t col, std::uint8_t portrait,
                           std::uint16_t message) {
        engine::world::ObjectRecord o = boot_npc(kRoadAnnexRow, col, kStanding, 10, kNeutral);
        o.value0 = id;
        o.byte2 = 1;  // on level 1
        o.bytes7[2] = portrait;
        o.field12[6] = static_cast<std::uint8_t>(message);
        o.field12[7] = static_cast<std::uint8_t>(message >> 8);
        return o;
    };
    engine::world::ObjectRecord broker = person(8, kRoadBrokerCol, 5, kRoadTalkMessage + 1);
    broker.field12[0] = 5;        // the bribe's target
    broker.value28 = 5 | 2 << 8;  // the price: 5 x 10^2
    engine::world::ObjectRecord collector = person(9, kRoadCollectorCol, 6, kRoadTalkMessage + 2);
    collector.field12[8] = kRoadTalkMessage + 3;  // the hint
    collector.field12[12] = kRoadObjectId;        // wanted: the rope
    collector.value26 = static_cast<std::uint16_t>(-static_cast<int>(kRoadCollectorReward / 100));
    return {broker, collector};
}

void put_road_door(std::vector<std::uint16_t>& cells) {
    cells.at(road_cell(kRoadDoorRow, kRoadDoorCol)) = kRoadDoorCell;
}

void put_road_stops(BootWorld& world) {
    // Entering level 1 puts the party at its saved place, which a restarted world takes from the
    // defaults.
    for (const std::uint16_t at : {std::uint16_t{kSavedPos + 2}, kDefaultPos})
        world.ds.byte(at, kRoadAnnexRow).byte(static_cast<std::uint16_t>(at + 1), kRoadAnnexCol);
    for (const std::uint16_t at : {std::uint16_t{kSavedPos + 4}, std::uint16_t{kDefaultPos + 2}})
        world.ds.byte(at, kRoadCellarRow).byte(static_cast<std::uint16_t>(at + 1), kRoadCellarCol);
    for (const std::uint16_t at : {std::uint16_t{kSavedPos + 2 * kRoadVaultLevel},
                                   std::uint16_t{kDefaultPos + 2 * (kRoadVaultLevel - 1)}})
        world.ds.byte(at, kRoadVaultRow).byte(static_cast<std::uint16_t>(at + 1), kRoadVaultCol);

    // Every item instance free, as a new game's party has them, so that the take finds one.
    for (unsigned n = 1; n <= ks1::walk::kInstances; ++n) world.party.instance(n, kFreeInstance);

    // A menu's last item is its leave item.
    MenuPlan items({"Take", "Use", "Exit"});
    items.actions = {ks1::menu::kActionTake, ks1::menu::kActionUse, 0};
    std::uint16_t texts = menu_record(world.ds, kRoadItemMenu, items, kMenuTexts);
    // The member menu names the members: each item's text is a member's name in the party block
    // (9000:0102 + 100h m), so a slot without a member shows an empty line.
    MenuPlan members({"", "", "", "", "", "Exit"});
    for (std::uint16_t m = 0; m < 5; ++m)
        members.far_texts.emplace_back(
            std::pair{static_cast<std::uint16_t>(0x0102 + 0x100 * m), ks1::kPartySegment});
    texts = menu_record(world.ds, kRoadMemberMenu, members, texts);
    texts = menu_record(world.ds, ks1::commands_items::kHandMenu, {{"Primary", "Second", "Exit"}},
                        texts);
    // The party command's menu (P, and the fight bar's Break): item 0 breaks up, 1 regroups.
    texts = menu_record(world.ds, ks1::commands_party::kBreakMenu,
                        {{"Break up", "Regroup", "Exit"}}, texts);
    // The vehicle rental office: Rent opens the models (each the rental's action), Return takes
    // the vehicle back; the payer menu offers the party account or a member (the member menu).
    MenuPlan models({"Buggy", "Truck", "Hover", "Exit"});
    models.actions = {kRentAction, kRentAction, kRentAction, 0};
    texts = menu_record(world.ds, kRoadModelMenu, models, texts);
    MenuPlan office({"Rent", "Return", "Exit"});
    office.submenus = {kRoadModelMenu, 0, 0};
    texts = menu_record(world.ds, kRentalOfficeMenu, office, texts);
    MenuPlan payer({"Party", "Member", "Exit"});
    payer.submenus = {0, kRoadMemberMenu, 0};
    texts = menu_record(world.ds, kRentalPayerMenu, payer, texts);
    // The vehicle command's menu: leave the vehicle, its condition.
    texts =
        menu_record(world.ds, ks1::vehicle::kVehicleMenu, {{"Leave", "Condition", "Exit"}}, texts);
    for (const auto& [table, names] :
         {std::pair{ks1::stores::kBuyMenu, std::span<const std::string_view>(kRoadBuyMenu)},
          std::pair{ks1::stores::kWeaponMenu, std::span<const std::string_view>(kRoadWeaponMenu)},
          std::pair{ks1::stores::kGeneralMenu, std::span<const std::string_view>(kRoadGeneralMenu)},
          std::pair{ks1::stores::kGrenadeNames, std::span<const std::string_view>(kRoadGrenades)}})
        for (std::size_t k = 0; k < names.size(); ++k) {
            world.ds.far_ptr(static_cast<std::uint16_t>(table + 4 * k), texts, kDataSegment);
            Bytes text(names[k].begin(), names[k].end());
            text.push_back(0);
            world.ds.bytes(texts, text);
            texts = static_cast<std::uint16_t>(texts + text.size());
        }
    // The gate's menus.
    texts = menu_record(world.ds, ks1::walk::kSearchMenu, {{"Submit", "Refuse", "Exit"}}, texts);
    texts = menu_record(world.ds, ks1::walk::kClaimMenu, {{"Claim", "Leave"}}, texts);
    texts = menu_record(world.ds, ks1::walk::kReleaseMenu, {{"Use release", "Pay bail"}}, texts);
    // The talk screen's menus and greetings.
    MenuPlan talk({"Talk", "Bribe", "Exit"});
    talk.actions = {0, ks1::menu::kActionBribe, 0};
    texts = menu_record(world.ds, ks1::commands_talk::kTalkMenu, talk, texts);
    MenuPlan bribe({"Raise", "Lower", "Offer", "Exit"});
    bribe.actions = {ks1::menu::kActionRaiseBribe, ks1::menu::kActionLowerBribe, 0, 0};
    texts = menu_record(world.ds, ks1::commands_talk::kBribeMenu, bribe, texts);
    texts = menu_record(world.ds, ks1::commands_talk::kAmountMenu, {{"10", "100", "1000", "Exit"}},
                        texts);
    world.ds.word(ks1::commands_talk::kBribeSteps, 10)
        .word(ks1::commands_talk::kBribeSteps + 2, 100)
        .word(ks1::commands_talk::kBribeSteps + 4, 1000);
    for (std::uint16_t k = 0; k < 5; ++k) {
        world.ds.far_ptr(static_cast<std::uint16_t>(ks1::commands_talk::kGreetings + 4 * k), texts,
                         kDataSegment);
        const std::string greeting = "\"Greetings, traveller " + std::to_string(k + 1) + ".\"";
        Bytes text(greeting.begin(), greeting.end());
        text.push_back(0);
        world.ds.bytes(texts, text);
        texts = static_cast<std::uint16_t>(texts + text.size());
    }
    // Two models offered (bits 0 and 1 of the level record's byte 22), and their fees.
    world.ds.word(kRentalFees, 300).word(kRentalFees + 2, 500).word(kRentalFees + 4, 900);
    rect_table(world.ds, ks1::menu::kMenuRects, menu_rects(6));

    // SKYF.ITM: the boot world's three records as they were, then the object's, then the gear.
    std::vector<ItemDef> defs;
    for (int i = 0; i < 3; ++i) defs.push_back(ItemDef().name("item" + std::to_string(i)));
    defs.push_back(ItemDef().name(kRoadObjectName).type(kRope));
    for (const RoadGear& g : kRoadGearItems)
        defs.push_back(ItemDef()
                           .name(g.name)
                           .type(g.type)
                           .b38(g.bulk)
                           .b39(g.kind)
                           .b40(g.charge)
                           .b41(g.air)
                           .byte(33, static_cast<std::uint8_t>(g.price))
                           .byte(34, static_cast<std::uint8_t>(g.price >> 8))
                           .byte(43, g.law));
    static_assert(kRoadKeyId == kRoadGear + std::size(kRoadGearItems));
    // The cellar's key: bytes 39, 40 and 41 the system, planet and level it opens doors on, byte
    // 43 the door value (its column modulo 4).
    defs.push_back(ItemDef()
                       .name(kRoadKeyName)
                       .type(kRope)
                       .b38(1)
                       .b39(0)
                       .b40(0)
                       .b41(kRoadCellarLevel)
                       .byte(43, kRoadKeyedDoorCol & 3));
    // Up to the imperial release, which an arrested party may use instead of the bail.
    while (defs.size() < ks1::walk::kReleaseId)
        defs.push_back(ItemDef().name("item" + std::to_string(defs.size())));
    defs.push_back(ItemDef().name(kRoadReleaseName).type(kRope).b38(1));
    world.files.put("SKYF.ITM", item_file(defs));
    // The door texts: the key's name and this, or the refusal.
    for (const auto& [at, text] :
         {std::pair{ks1::walk::kKeySuffix, std::string_view(kRoadKeySuffix)},
          std::pair{ks1::walk::kNoKeyText, kRoadLockedText}}) {
        Bytes bytes(text.begin(), text.end());
        bytes.push_back(0);
        world.ds.bytes(at, bytes);
    }
    // The intro's five messages over the boot world's words, then the talker's.
    world.files.put("SKYF.DAT",
                    dictionary_file({"alpha", "be", "gamma", "WELL", "MET", "STRANGER"}, "tail"));
    // Past them the town's messages: the information office's library (kRoadLibrary on).
    std::vector<std::vector<std::uint16_t>> messages = {{0}, {1}, {2}, {0, 1}, {1, 2}, {3, 4, 5}};
    while (messages.size() < kRoadMessages)
        messages.push_back({static_cast<std::uint16_t>(messages.size() % 6),
                            static_cast<std::uint16_t>((messages.size() + 1) % 6)});
    // What an NPC with no message of its own says names a word past the dictionary: a fault a
    // talk goes on past (as when the file ended before it).
    messages.at(ks1::commands_talk::kDefaultMessage) = {kRoadMissingWord};
    world.files.put("SKYF.MSG", message_file(messages));
}

engine::world::LevelRecord with_gate_law_and_air(engine::world::LevelRecord level) {
    level.byte20 = kRoadLaw;
    level.value14 = (level.value14 & ~0xFF0000u) | std::uint32_t{kRoadAtmosphere} << 16;
    return level;
}

Bytes road_entry(const Bytes& level0, const std::vector<engine::world::ObjectRecord>& npcs,
                 engine::world::LevelRecord level, std::uint8_t taken_bit, bool spare_levels) {
    level.bytes21[6] = taken_bit;  // the area's first bit in the taken-object bits
    level.bytes21[3] = kRoadLibrary;
    level.bytes21[1] = kRoadRentalModels;
    level.bytes21[2] = 1u << kRoadCellarLevel;  // the levels whose doors need keys
    std::fill_n(level.table336.begin() + kAnnexNameAt, 40, std::uint8_t{0});
    std::copy(kRoadAnnexName.begin(), kRoadAnnexName.end(), level.table336.begin() + kAnnexNameAt);
    std::fill_n(level.table336.begin() + kCellarNameAt, 40, std::uint8_t{0});
    std::copy(kRoadCellarName.begin(), kRoadCellarName.end(),
              level.table336.begin() + kCellarNameAt);
    // Levels 3 to 7 are named in the five tables from byte 416.
    auto& vault = level.tables416[kVaultNameTable];
    std::fill(vault.begin(), vault.end(), std::uint8_t{0});
    std::copy(kRoadVaultName.begin(), kRoadVaultName.end(), vault.begin());
    OutdoorPlan plan;
    plan.level = level;
    const Bytes annex = annex_area();
    const Bytes cellar = cellar_area();
    plan.words[0] = static_cast<std::uint16_t>(engine::world::kFirstArea);
    plan.words[1] = static_cast<std::uint16_t>(engine::world::kFirstArea + level0.size());
    plan.words[2] = static_cast<std::uint16_t>(plan.words[1] + annex.size());
    if (spare_levels) std::fill(plan.words.begin() + 2, plan.words.end(), plan.words[0]);
    plan.areas = {level0, annex, cellar};
    plan.objects = npcs;
    // Area object 0: level byte and object id, then the row and column words.
    engine::world::ExtraRecord object;
    object.value0 = static_cast<std::uint16_t>(kRoadObjectId << 8);
    object.value2 = kRoadObjectRow | std::uint32_t{kRoadObjectCol} << 16;
    plan.extras = {object};
    return outdoor_entry(plan);
}

}  // namespace kit
