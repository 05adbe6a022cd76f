#include "tests/kit/starport.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "engine/io/scancode.h"
#include "engine/present/textlog.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/starport/shipyard.h"
#include "ks1/starport/supplies.h"
#include "tests/kit/pictures.h"
#include "tests/kit/prompt_game.h"
#include "tests/kit/screen.h"

namespace kit {

namespace {

constexpr unsigned kServiceButtons[] = {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 15, 16, 17};
constexpr std::uint8_t kNameIndex = 0;  // the world's entry in the table of world names
constexpr std::size_t kGreetingBytes = 150;
const std::string kGreetings[] = {"Welcome to the port.", "Good day again."};

struct TextPlacer {
    DsImage& ds;
    std::uint16_t next = kPortTexts;
    // The text at the next free place; its far pointer goes into `cell`.
    void put(std::uint16_t cell, const std::string& text) {
        ds.far_ptr(cell, next, 0x3062);
        ds.bytes(next, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        ds.byte(static_cast<std::uint16_t>(next + text.size()), 0);
        next = static_cast<std::uint16_t>(next + text.size() + 1);
    }
};

// The desks' texts, each in the room its place leaves: the fuel desk's kind list (its title and
// the two kinds' names), payer list, purchase screens' headings, prompts and labels; the
// information desk's paragraphs; the cargo desk's titles; the repair desk's section names,
// prices and titles.
void put_desk_texts(DsImage& ds, TextPlacer& texts) {
    texts.put(0x1FD7, "Refined fuel");
    texts.put(0x1FDB, "Unrefined fuel");
    // The ship's five sections and their repair prices a point of damage.
    const std::pair<std::string_view, std::uint8_t> sections[] = {
        {"Drive", 50}, {"Weapons", 40}, {"Sensors", 30}, {"Cargo bay", 20}, {"Hull", 100}};
    for (std::uint16_t k = 0; k < std::size(sections); ++k) {
        texts.put(static_cast<std::uint16_t>(0x1FDF + 4 * k), std::string(sections[k].first));
        ds.byte(static_cast<std::uint16_t>(0x1FF3 + k), sections[k].second);
    }
    const std::pair<std::uint16_t, std::string_view> in_place[] = {
        {0x2F5C, "The tank is full."},
        {0x2F7C, "Fuel kind"},
        {0x2F90, "Who pays for fuel?"},
        {0x2FAC, "Unrefined fuel"},
        {0x2FBE, "Refined fuel"},
        {0x2FCE, "Fuel"},
        {0x2FD7, "Fill, All or Pay"},
        {0x2FED, "Spent"},
        {0x3079, "Pay or Esc"},
        // The information desk's five paragraphs, the last one its key prompt.
        {0x2AE8, "The port's information desk."},
        {0x2B1B, "Fuel, cargo and guns are sold at their desks."},
        {0x2B6B, "Launch from the field east of the port to jump to another system."},
        {0x2BCE, "Money is kept in the party account."},
        {0x2C07, "Press a key."},
        // The cargo desk's texts.
        {0x2C17, "The hold is full."},
        {0x2C61, "Who pays for cargo?"},
        {0x2C85, "Goods"},
        {0x2C96, "The hold is empty."},
        {0x2CD6, "Who receives the money?"},
        // The repair desk's.
        {0x30A8, "Nothing is damaged."},
        {0x30DC, "Repair which section?"},
        {0x30F2, "Who pays?"}};
    for (const auto& [at, text] : in_place)
        ds.bytes(at, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
            .byte(static_cast<std::uint16_t>(at + text.size()), 0);
}

// The cargo desk's goods: thirty named goods with base prices, and one trade record for each
// of the first four ports (the two of systems 0 and 1), each selling groups 0 and 1 (goods 0 to
// 9) but good 3, and prizing good 12. The records end before the worn boxes at 0x1BFB.
constexpr std::string_view kGoodNames[] = {
    "Grain",    "Fruit", "Meat",    "Wine",   "Spice", "Ore",   "Steel",   "Copper",
    "Tin",      "Gold",  "Cloth",   "Silk",   "Wool",  "Hides", "Furs",    "Tools",
    "Engines",  "Pumps", "Robots",  "Drills", "Serum", "Herbs", "Vaccine", "Salves",
    "Medicine", "Gems",  "Carving", "Books",  "Games", "Music"};
constexpr std::uint8_t kTradePorts = 4;
constexpr std::uint8_t kTradeGroups = 0x03, kTradePrized = 12, kTradeExcluded = 3,
                       kTradePremium = 1;

void put_trade_goods(DsImage& ds, TextPlacer& texts) {
    for (std::uint16_t g = 0; g < std::size(kGoodNames); ++g) {
        texts.put(static_cast<std::uint16_t>(0x1B07 + 4 * g), std::string(kGoodNames[g]));
        ds.word(static_cast<std::uint16_t>(0x1B7F + 2 * g),
                static_cast<std::uint16_t>(kGoodBasePrice + 20 * g));
    }
    for (std::uint16_t w = 0; w < kTradePorts; ++w) {
        const auto at = static_cast<std::uint16_t>(0x1BBB + 10 * w);
        for (std::uint16_t b = 0; b < 6; ++b) ds.byte(static_cast<std::uint16_t>(at + b), 0);
        ds.byte(at + 6, kTradePremium)
            .byte(at + 7, kTradePrized)
            .byte(at + 8, kTradeExcluded)
            .byte(at + 9, kTradeGroups);
    }
}

// The ship stores' asset table: thirteen programs (assets 0..12), a row that stands for no
// computer and five computers (13..18: asset 14 + m is model m), six upgrades (19..24: four
// hulls, then the two fitted ones whose bits are 0x08 and 0x10) and seven missiles (25..31);
// the category menu's labels and bounds, the programs' weights, stocks and prices, the payer
// prompt and the menu's title. The shipyard's nine guns are priced beside them, and the
// recruiting desk's drives named.
constexpr std::string_view kAssetNames[] = {
    "Navigate",   "Evade",  "Target", "Scan",  "Jam",     "Shield", "Mend",    "Cloak",
    "Decoy",      "Track",  "Lock",   "Boost", "Probe",   "None",   "Abacus",  "Reckoner",
    "Tabulator",  "Oracle", "Sage",   "Scout", "Trader",  "Raider", "Cruiser", "Armour",
    "Fuel scoop", "Dart",   "Lance",  "Spear", "Javelin", "Pike",   "Halberd", "Glaive"};
constexpr std::uint8_t kCategoryBounds[] = {0, 13, 19, 25, 32};
constexpr std::uint16_t kDriveNames = 0x1E4D;

void put_ship_stores(DsImage& ds, TextPlacer& texts) {
    static_assert(std::size(kAssetNames) == 32);
    for (std::uint16_t a = 0; a < std::size(kAssetNames); ++a) {
        texts.put(static_cast<std::uint16_t>(ks1::supplies::kAssetNames + 4 * a),
                  std::string(kAssetNames[a]));
        // No computer (asset 13) is never on offer; computers and upgrades one each.
        const std::uint8_t stock = a == 13 ? 0 : a < 13 ? 5 : a < 25 ? 1 : 10;
        ds.byte(static_cast<std::uint16_t>(ks1::supplies::kAssetStock + a), stock);
        const std::uint32_t price = a < 13   ? 300 + 50 * a
                                    : a < 19 ? 2000 * (a - 12)
                                    : a < 25 ? 1500 + 500 * (a - 19)
                                             : 100 + 20 * (a - 25);
        ds.dword(static_cast<std::uint16_t>(ks1::supplies::kAssetPrices + 4 * a), price);
    }
    // The recruiting desk's six drives.
    for (std::uint16_t d = 0; d < 6; ++d)
        texts.put(static_cast<std::uint16_t>(kDriveNames + 4 * d),
                  std::string(1, static_cast<char>('A' + d)) + ":");
    const char* labels[] = {"Missiles", "Programs", "Computers", "Upgrades"};
    for (std::uint16_t e = 0; e < 4; ++e)
        texts.put(static_cast<std::uint16_t>(ks1::supplies::kCategoryLabels + 4 * e), labels[e]);
    for (std::uint16_t c = 0; c < std::size(kCategoryBounds); ++c)
        ds.byte(static_cast<std::uint16_t>(ks1::supplies::kCategoryBounds + c), kCategoryBounds[c]);
    for (std::uint16_t p = 0; p < kCategoryBounds[1]; ++p)
        ds.byte(static_cast<std::uint16_t>(ks1::supplies::kProgramWeights + p),
                static_cast<std::uint8_t>(1 + p % 3));
    for (const auto& [at, text] : {std::pair<std::uint16_t, std::string_view>{
                                       ks1::supplies::kPayerPrompt, "Who pays for stores?"},
                                   {ks1::supplies::kCategoryTitle, "Ship stores"}})
        ds.bytes(at, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
            .byte(static_cast<std::uint16_t>(at + text.size()), 0);
    for (std::uint16_t g = 0; g < 9; ++g) {
        const std::uint32_t price = 4000 + 1000 * g;
        ds.dword(static_cast<std::uint16_t>(ks1::shipyard::kGunPrices + 4 * g), price);
    }
}

}  // namespace

std::uint8_t stpt_colour(unsigned item) {
    return static_cast<std::uint8_t>(1 + item % 15);
}

std::vector<PlaceName> place_names(std::span<const PlaceName> worlds) {
    std::vector<PlaceName> out(worlds.begin(), worlds.end());
    for (std::uint8_t s = 0; s < 3; ++s)
        out.push_back({static_cast<std::uint8_t>(kSystemNames + s), fmt::format("Sys{}", s)});
    return out;
}

engine::world::LevelRecord with_port(engine::world::LevelRecord level, std::uint8_t system,
                                     std::uint8_t world) {
    level.value14 = (level.value14 & ~0xFFu) | kPortClass;
    // The system's name, which picks the port's picture too: STPT item 10 + this.
    level.bytes21[4] = static_cast<std::uint8_t>(kSystemNames + system);
    level.bytes21[5] = world;
    for (auto* table : {&level.table36, &level.table186}) table->fill(0);
    std::copy(kGreetings[0].begin(), kGreetings[0].end(), level.table36.begin());
    std::copy(kGreetings[1].begin(), kGreetings[1].end(), level.table186.begin());
    return level;
}

PortFrame port_frame(unsigned p) {
    if (p <= 14) {
        const auto top = static_cast<std::int16_t>(104 + 18 * (p / 3));
        return {static_cast<std::int16_t>(kPortEdges[p % 3]),
                static_cast<std::int16_t>(kPortEdges[p % 3 + 1]), top,
                static_cast<std::int16_t>(top + 18)};
    }
    return {static_cast<std::int16_t>(kPortEdges[p - 12]),
            static_cast<std::int16_t>(kPortEdges[p - 11]), 176, 194};
}

void add_starport(BootWorld& world, std::uint8_t mask, const std::string& name,
                  std::span<const PlaceName> places) {
    DsImage& ds = world.ds;
    ds.byte(0x5E14, kPortClass).byte(0x1AFE + kPortClass, mask);
    for (std::uint16_t i = 0; i < std::size(kPortEdges); ++i)
        ds.word(static_cast<std::uint16_t>(0x1E65 + 2 * i), kPortEdges[i]);
    std::uint16_t at = 0x1F59;
    for (const unsigned p : kServiceButtons) {
        const PortFrame f = port_frame(p);
        button(ds, at, f.top, f.left, 18, static_cast<std::int16_t>(f.right - f.left),
               static_cast<std::uint8_t>(200 + p));
        at = static_cast<std::uint16_t>(at + 9);
    }
    TextPlacer texts{ds};
    ds.byte(0x5E20, kNameIndex);
    texts.put(0x15E1 + 4 * kNameIndex, name);
    for (const PlaceName& p : places)
        texts.put(static_cast<std::uint16_t>(0x15E1 + 4 * p.index), p.name);
    const char* rows[] = {"Port", "Money", "Crew", "Cargo", "Ship"};
    for (std::uint16_t r = 0; r < 5; ++r)
        texts.put(static_cast<std::uint16_t>(0x1C5F + 4 * r), rows[r]);
    const char* buttons[5][2] = {
        {"Info", "Save"}, {"Bank", "Pens"}, {"Hire", "Train"}, {"Buy", "Sell"}, {"Fuel", "Fix"}};
    for (std::uint16_t r = 0; r < 5; ++r)
        for (std::uint16_t h = 0; h < 2; ++h)
            texts.put(static_cast<std::uint16_t>(0x1C73 + 16 * r + 8 * h), buttons[r][h]);
    // Bank has a second line.
    texts.put(0x1C73 + 16 + 4, "Desk");
    const char* bottom[3][2] = {{"Sell", "guns"}, {"Buy", "guns"}, {"Ship", "stores"}};
    for (std::uint16_t i = 0; i < 3; ++i) {
        texts.put(static_cast<std::uint16_t>(0x1CC3 + 8 * i), bottom[i][0]);
        texts.put(static_cast<std::uint16_t>(0x1CC7 + 8 * i), bottom[i][1]);
    }
    for (std::uint16_t g = 0; g < 2; ++g)
        ds.bytes(static_cast<std::uint16_t>(0x5E2A + kGreetingBytes * g),
                 ByteView(reinterpret_cast<const std::uint8_t*>(kGreetings[g].data()),
                          kGreetings[g].size()));
    texts.put(0x5E02, std::string(1, static_cast<char>(kPortProfileClass)));
    put_desk_texts(ds, texts);
    put_trade_goods(ds, texts);
    put_ship_stores(ds, texts);
    for (char c = 'a'; c <= 'z'; ++c)
        if (const auto scan = engine::harness::key_scancode(static_cast<std::uint16_t>(c)))
            ds.byte(static_cast<std::uint16_t>(ks1::state::kKeyChars + *scan),
                    static_cast<std::uint8_t>(c));
    // The space bar gives its character, so that a wait for any key takes it.
    if (const auto space = engine::harness::key_scancode(' '))
        ds.byte(static_cast<std::uint16_t>(ks1::state::kKeyChars + *space), ' ');
    ds.byte(0x713D, kPortTab);
    const std::string account = "Party";
    ds.bytes(0x242A,
             ByteView(reinterpret_cast<const std::uint8_t*>(account.data()), account.size()));
    engine::ly::Drawings items;
    for (unsigned i = 0; i < kStptItems; ++i) items.push_back({{1, 1, 0, 0, 4, stpt_colour(i)}});
    world.files.put("STPT.LY", build_ly(items));
}

Bytes port_screen_layout() {
    engine::ly::Drawings items;
    for (unsigned i = 0; i < kStptItems; ++i) {
        engine::ly::Drawing d;
        if (i == 0) d.push_back({0, 0, 199, 319, 2, kPortGround});
        if (i == 7) {
            const PortRect w = kPortWideWindow;
            d.push_back({0, 0, 199, 319, 2, kPortWideGround});
            d.push_back({w.top, w.left, w.bottom, w.right, 2, kPortWindowGround});
        }
        d.push_back({1, 1, 0, 0, 4, stpt_colour(i)});
        items.push_back(std::move(d));
    }
    return build_ly(items);
}

std::map<std::int64_t, std::string> page_lines(const engine::fb::Framebuffer& screen,
                                               unsigned page) {
    std::vector<engine::textlog::TextRun> runs = engine::textlog::page_text(screen, page).shown;
    std::sort(runs.begin(), runs.end(),
              [](const auto& a, const auto& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::map<std::int64_t, std::string> out;
    for (const auto& run : runs) out[run.y] += text_of({run});
    return out;
}

}  // namespace kit
