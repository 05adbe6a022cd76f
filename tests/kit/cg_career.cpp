/*
 * Builds a chargen data segment holding a small set of rules, and plays through it without a
 * person at the keys. career_cg_dat writes messages and tables at fixed offsets, while texts
 * reached through pointers go to CgDat's string area. CareerPlayer answers the decisions:
 * present_decision has choose pick a label and queues that option's keys, and read_key hands them
 * out one by one. A new decision is wanted once the queue is empty, so one answer is used up
 * before the next question.
 */
#include "tests/kit/cg_career.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace kit {

namespace {

using std::uint16_t;
using std::uint8_t;

// The second word of skill definition 0. Definitions are 8 bytes long and start at 0x1184, so the
// text of skill k is pointed to from 0x1186 + 8 * k.
constexpr uint16_t kSkillTexts = 0x1186;
// Directly behind definition 94, the last one filled here: 0x1184 + 8 * 95 = 0x147C.
constexpr uint16_t kCascadeLists = 0x147C;

// One message per cell: the tag and the format the rules fill.
constexpr std::pair<uint16_t, std::string_view> kMessages[] = {
    // Terms of service.
    {0x0042, ""},
    {0x0043, "s"},
    {0x0045, "picks term %d: %d pick%s"},
    {0x0074, "aged %s -%d"},
    {0x009B, "died of age"},
    {0x00C6, "weakened"},
    {0x0158, ""},
    {0x0159, "s"},
    {0x015B, "injured %d point%s of %s"},
    {0x01C2, "treat?"},
    {0x0206, "treatment failed"},
    {0x0227, "treated"},
    {0x025D, "died of injury"},
    {0x0281, ""},
    {0x0282, "s"},
    {0x0284, "left with %d pick%s"},
    {0x02C7, "left the %s"},
    {0x2DAF, "picks left %d"},
    {0x2DD2, "Pick"},
    {0x2DE0, "cascade %s"},
    {0x2E04, "gained %s"},
    {0x2E16, "learned %s %d"},
    {0x2D54, "Preview"},
    {0x32DA, "commissioned %s"},
    {0x3322, "promoted %s"},
    {0x335E, "skill bonus"},
    {0x3546, "flavour %s"},
    // Enlistment.
    {0x2791, "Enlist in a service?"},
    {0x27DC, "Which service?"},
    {0x27EC, "Service"},
    {0x27F5, "accepted %s"},
    {0x2829, "refused %s"},
    {0x2878, "drafted %s"},
    // Characteristic roll, skill list.
    {0x0496, "Keep this roll?"},
    {0x2E30, "below zero"},
    // Finishing.
    {0x04D0, "reduce"},
    {0x050C, "Limit %d"},
    {0x0529, "Total %d"},
    {0x0555, "over %d > %d"},
    {0x05B1, "cannot raise %s"},
    {0x05E4, "%d/%d"},
    {0x05EA, "Character's name?"},
    // Reenlistment and mustering out.
    {0x2E95, "+s"},  // and "s" one byte on
    {0x2E98, "forced %s%s"},
    {0x2EEA, "again?"},
    {0x2EF3, "Muster"},
    {0x2EFE, "Retire"},
    {0x2F05, "+s"},
    {0x2F08, "refused %s%s"},
    {0x2F59, "pay %u"},
    {0x2F83, ""},
    {0x2F84, "s"},
    {0x2F86, ""},
    {0x2F87, "s"},
    {0x2F89, "muster %d term%s %s %d roll%s"},
    {0x2FCB, "%s%s"},
    {0x2FD0, "%ld"},
    {0x2FD4, "rolls %d"},
    {0x2FF6, "cash %s"},
    {0x3016, "slots full"},
    {0x3052, "attribute %s +%d"},
    {0x3085, "second medkit?"},
    {0x30F2, "another medkit"},
    {0x3110, "item skill %d"},
    {0x3129, "%s"},
    {0x312C, "badge"},
    {0x3153, "badge again"},
    {0x319D, "Autopistol"},
    {0x31A9, "Blade"},
    {0x31B6, "Rifle"},
    {0x31C4, "Shotgun"},
    {0x31D2, "Carbine"},
    {0x31E0, "Laser"},
    {0x31F0, "Spear"},
    {0x3202, "Foil"},
    {0x3208, "Axe"},
    {0x320F, "weapons"},
    {0x3228, "Arms"},
    {0x3230, "a%s %s for %s?"},
    {0x329A, "another %s"},
    {0x32B2, "weapon skill %s %d"},
    {0x32C4, "weapon %s"},
    // Pool files and menus.
    {0x28B4, "unsaved 1"},
    {0x28BE, "unsaved 2"},
    {0x28C8, "unsaved 3"},
    {0x2A40, "SAVING"},
    {0x2A61, "WRITE FAILED"},
    {0x2A7F, "NOT SAVING"},
    {0x2AA9, "DELETE WHO"},
    {0x2ADB, "NOBODY"},
    {0x2AF1, "UNREADABLE"},
    {0x2B1F, "a"},
    {0x2B21, "b"},
    {0x2B23, "c"},
    {0x2B25, "OVERWRITE"},
    {0x2B2F, "UCHARS?"},
    {0x2BAA, "PARTY FULL"},
    {0x2BBC, "FILES"},
    {0x2BF6, "New"},
    {0x2C0B, "Save"},
    {0x2C1F, "Delete"},
    {0x2C3A, "Examine"},
    {0x2C49, "Nothing"},
    {0x2C59, "Add"},
    {0x2C66, "Remove"},
    {0x2C78, "Start"},
    {0x2CBC, "Age"},
};

// (rows of the service table) enlistment, survival, commission, promotion, skill bonus,
// reenlistment, for Navy, Marines, Army, Scouts, Merchants.
constexpr uint8_t kServiceRolls[5][6] = {
    {8, 5, 10, 8, 6, 6}, {9, 6, 9, 9, 6, 6},  {5, 5, 5, 6, 7, 7},
    {7, 7, 0, 0, 8, 3},  {7, 5, 4, 10, 6, 4},
};

}  // namespace

CgDat career_cg_dat() {
    CgDat d;
    std::array<uint8_t, 256> advance{};
    // One advance for all 256 characters makes the width of a text 8 times its length.
    advance.fill(8);
    std::array<uint8_t, 256> classes{};
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] = 1;
    d.font_tables(advance, classes);
    for (const auto& [at, text] : kMessages) d.text_at(at, text);
    d.word(0x0626, 0);  // the first timed message does not wait

    d.word(0x1136, d.add_text("POOL"));
    d.pointer_table(0x29D8, {"Generate", "Continue", "Quick", "Dos"});
    d.pointer_table(0x29E0, {"Load", "Make disk", "Defaults"});
    d.pointer_table(0x1826, {"Yes", "No"});
    d.pointer_table(0x04BE, {"Str", "Dex", "End", "Int", "Edu", "Soc"});
    d.pointer_table(0x28B0, {"Enlist", "Draft"});
    d.pointer_table(0x14EE, {"Navy", "Marines", "Army", "Scouts", "Merchants"});
    d.pointer_table(0x14F8, {"NAVY", "MARINES", "ARMY", "SCOUTS", "MERCHANTS"});
    d.pointer_table(0x1138, {"Rank0", "Rank1", "Rank2", "Rank3", "Rank4", "Rank5", "Rank6"});
    d.pointer_table(0x115E, {"P0", "P1", "P2", "P3", "P4", "P5", "P6"});
    d.pointer_table(0x2E28, {"Personal", "Service", "Advanced", "Education"});
    d.pointer_table(0x300E, {"Benefits", "Cash"});
    d.pointer_table(0x3012, {"Reenlist"});
    d.pointer_table(0x32D2, {"Another", "Skill"});
    d.pointer_table(0x32D6, {"Another", "Skill"});
    d.pointer_table(0x0620, {"Lower", "Raise", "Done"});
    d.pointer_table(0x3572, {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7"});
    std::vector<std::string> values;
    for (int v = 0; v < 16; ++v) values.push_back("V" + std::to_string(v));
    // The views point into the strings, so they are made after the last push_back, which could
    // have moved the strings. The table copies the characters, so the strings need not outlive
    // this call.
    d.pointer_table(0x1598, std::vector<std::string_view>(values.begin(), values.end()));

    // Tables laid out by service use s as the row with a fixed stride, but the one at 0x1800 has a
    // row of five services for each rank: rank 2 of service 3 is at 0x1800 + 13.
    for (uint8_t s = 0; s < 5; ++s) {
        for (uint8_t k = 0; k < 6; ++k)
            d.byte(static_cast<uint16_t>(0x1502 + 6 * s + k), kServiceRolls[s][k]);
        // Survival: endurance 9; enlistment: strength 8, intelligence 9; advancement: education 8,
        // social standing 9.
        d.byte(static_cast<uint16_t>(0x006A + 2 * s), 2)
            .byte(static_cast<uint16_t>(0x006B + 2 * s), 9);
        d.bytes(static_cast<uint16_t>(0x289C + 4 * s), Bytes{0, 8, 3, 9});
        d.bytes(static_cast<uint16_t>(0x355E + 4 * s), Bytes{4, 8, 5, 9});
        for (uint8_t r = 0; r < 7; ++r) d.byte(static_cast<uint16_t>(0x1800 + 5 * r + s), r);
        // Rank skills: none but the Navy's.
        d.bytes(static_cast<uint16_t>(0x17D3 + 9 * s),
                Bytes{0xEE, 0xFF, 0, 0xEE, 0xFF, 0, 0xEE, 0xFF, 0});
    }
    // Has to follow the loop, which also filled row 0 with empty entries. Rank 0 gives skill 10,
    // rank 1 skill 11 and rank 3 skill 12, each at level 1.
    d.bytes(0x17D3,
            Bytes{0, career::kNavyRankZeroSkill, 1, 1, career::kNavyRankOneSkill, 1, 3, 12, 1});
    // Pairs of skill and level, three bytes apart. The list stops after eight bytes because the
    // ninth would be 0x17D3, the first byte of the Navy's rank skills.
    d.bytes(0x17CB, Bytes{career::kCommonSkills[0], 1, 0, career::kCommonSkills[1], 1, 0,
                          career::kCommonSkills[2], 1});

    // Skills: characteristics 0-5, plain skills with their own record slots, two cascades.
    static constexpr std::string_view kLong[] = {"Strength",  "Dexterity", "Endurance",
                                                 "Intellect", "Education", "Social"};
    static constexpr std::string_view kShort[] = {"Str", "Dex", "End", "Int", "Edu", "Soc"};
    // Type 1 marks a characteristic, and 0xFF stands in place of a record slot. The definition
    // gets the short name, and its second word points to the long one.
    for (uint8_t k = 0; k < 6; ++k) {
        d.skill(k, kShort[k], 1, 0xFF);
        d.word(static_cast<uint16_t>(kSkillTexts + 8 * k), d.add_text(kLong[k]));
    }
    const auto plain = [&d](uint8_t k) {
        const std::string name = "S" + std::to_string(k);
        // The slot is the skill number plus 10, so no two plain skills share one: skill 10 has
        // slot 20 and skill 94 has slot 104.
        d.skill(k, name, 0, static_cast<uint8_t>(k + 10));
        d.word(static_cast<uint16_t>(kSkillTexts + 8 * k), d.add_text(name));
    };
    for (uint8_t k = 10; k < 95; ++k) plain(k);
    // Written after the plain skills because the loop also covers number 70. This replaces its
    // name, type and slot, and the next line replaces its text.
    d.skill(career::kCascade, "Cascade", 2, 0xFF);
    d.word(static_cast<uint16_t>(kSkillTexts + 8 * career::kCascade), d.add_text("Cascade"));
    // Skill numbers up to the 0xFF that ends the list.
    d.bytes(kCascadeLists, Bytes{career::kCascadeSubs[0], career::kCascadeSubs[1], 0xFF});

    // Skill tables: rows 0-5 of services 0-4, five bytes a row.
    const std::array<std::array<uint8_t, 6>, 4> columns = {{
        {0, 1, 2, 3, 4, 5},
        {10, 11, 12, 13, 14, 15},
        {career::kCascade, 16, 17, 42, 60, 32},
        {40, 41, 18, 22, 63, 85},
    }};
    for (uint16_t t = 0; t < 4; ++t) {
        // Each table takes 30 bytes and the bases are 32 apart, so tables do not overlap. The last
        // ends at 0xD07D, below the strings at 0xE000. The chargen data finds a table through its
        // word at 0x2D48 + 2 * t.
        const auto base = static_cast<uint16_t>(career::kSkillTableArea + 32 * t);
        d.word(static_cast<uint16_t>(0x2D48 + 2 * t), base);
        for (uint16_t r = 0; r < 6; ++r)
            for (uint16_t s = 0; s < 5; ++s)
                d.byte(static_cast<uint16_t>(base + 5 * r + s), columns[t][r]);
    }

    // Aging, rows 0-8: targets 8, 7, 8, 9 with a loss of 1 (2 from row 4).
    for (uint16_t r = 0; r < 9; ++r)
        for (uint16_t k = 0; k < 4; ++k) {
            // A target and its loss for each of four characteristics, eight bytes a row: row 4,
            // column 3 is at 0x0108 + 32 + 6 and holds 9, then 2.
            const auto at = static_cast<uint16_t>(0x0108 + 8 * r + 2 * k);
            d.byte(at, static_cast<uint8_t>(k == 1 ? 7 : k == 3 ? 9 : 8));
            d.byte(static_cast<uint16_t>(at + 1), r < 4 ? 1 : 2);
        }

    // Benefits, rows 0-6: attribute, item, item, weapon, badge, nothing, attribute.
    constexpr uint8_t kBenefits[7][2] = {{3, 1}, {6, 9}, {6, 10}, {10, 0}, {11, 0}, {7, 0}, {4, 2}};
    for (uint16_t r = 0; r < 7; ++r)
        for (uint16_t s = 0; s < 5; ++s) {
            // The 35 pairs take 70 bytes and end where the cash table begins, at 0x1634.
            const auto at = static_cast<uint16_t>(0x15EE + 2 * (5 * r + s));
            d.byte(at, kBenefits[r][0]).byte(static_cast<uint16_t>(at + 1), kBenefits[r][1]);
            // Each cell has its own amount, so a shown sum tells its row and service: 3200 is row
            // 2, service 2.
            const auto cash = static_cast<uint32_t>(1000 * (r + 1) + 100 * s);
            const auto c = static_cast<uint16_t>(0x1634 + 4 * (5 * r + s));
            // The amount is 32 bits wide with the low word first. The largest is 7400, so the high
            // words are all 0.
            d.word(c, static_cast<uint16_t>(cash))
                .word(static_cast<uint16_t>(c + 2), static_cast<uint16_t>(cash >> 16));
        }

    // Items: two plain ones and the weapons.
    d.item(career::kMedkit, 1, "Medkit");
    d.item(3, 1, "Scanner");
    constexpr std::pair<uint8_t, std::string_view> kWeapons[] = {
        {41, "Axe"},     {42, "Foil"},  {46, "Autopistol"}, {47, "Spear"}, {48, "Shotgun"},
        {53, "Carbine"}, {56, "Blade"}, {59, "Rifle"},      {69, "Laser"},
    };
    for (const auto& [item, name] : kWeapons) d.item(item, 8, name);

    // The new character's template: 57 bytes, no possessions.
    Bytes tmpl(57, 0);
    for (int k = 16; k < 22; ++k) tmpl[k] = 7;
    tmpl[24] = 18;
    for (int k = 30; k < 46; ++k) tmpl[k] = 0xFF;
    d.bytes(0x2D0E, tmpl);
    // No screen texts and no record labels.
    d.byte(0x2CC0 + 6, 0xFF).byte(0x2CEA + 6, 0xFF);
    // Derived values: entry a = (a, a + 1).
    for (uint8_t a = 0; a < 16; ++a)
        d.byte(static_cast<uint16_t>(0x0600 + 2 * a), a)
            .byte(static_cast<uint16_t>(0x0601 + 2 * a), static_cast<uint8_t>(a + 1));
    return d;
}

namespace {

bool has(const engine::play::Decision& d, std::string_view label) {
    return std::ranges::any_of(d.options, [label](const auto& o) { return o.label == label; });
}

}  // namespace

// Tells the menus apart by their labels, and by title where the labels say too little. The order
// of the tests matters, since one menu can offer several of these labels. Call it once for each
// decision, because the reenlistment question moves a counter.
std::string CareerPlayer::choose(const engine::play::Decision& d) {
    const std::string title = d.title.value_or("");
    if (has(d, "Generate")) return "Generate";
    if (has(d, "Make disk")) return "Make disk";
    // Start goes before New and Add, so the pool menu is left as soon as it offers Start. Until
    // then a character waiting to be added is preferred to making another.
    if (has(d, "Start")) return "Start";
    if (has(d, "New")) return has(d, "Add") ? "Add" : "New";
    if (title == "118,220") return "Yes";  // keep the roll
    if (title == "103,207") return "No";   // leave the service when injured
    if (has(d, "Draft")) return "Draft";
    // The count includes the term just served. With terms_ = 3 the answers are Reenlist at 1 and 2
    // and the second option at 3; with 1 the first question already ends the service. The menu
    // must list the way out second.
    if (has(d, "Reenlist")) return ++reenlisted_ < terms_ ? "Reenlist" : d.options[1].label;
    // Done wins over Lower, so points are lowered just as long as the menu does not let the player
    // finish.
    if (has(d, "Done")) return "Done";
    if (has(d, "Lower")) return "Lower";
    return d.options.front().label;
}

// Records the decision, then turns the answer into queued keys. A text question gets the letters
// of Hero and a carriage return. Otherwise the first option with the chosen label supplies the
// keys, and its input events of other kinds are skipped. A label that is not on offer queues
// nothing.
void CareerPlayer::present_decision(engine::play::Decision&& d) {
    presented.push_back(engine::play::decision_of_prompt(d));
    if (d.kind == engine::play::kText) {
        sites.push_back(d.context.routine + " text");
        for (char c : std::string("Hero")) keys_.push_back(static_cast<std::uint16_t>(c));
        keys_.push_back(0x0D);
        return;
    }
    const std::string label = choose(d);
    sites.push_back(d.context.routine + " " + label);
    for (const auto& o : d.options) {
        if (o.label != label) continue;
        for (const auto& e : o.input)
            if (const auto* k = std::get_if<engine::input::Key>(&e)) keys_.push_back(k->word);
        return;
    }
}

std::uint16_t CareerPlayer::read_key() {
    // Answers with Escape instead of waiting, so a read without a queued answer cannot hang the
    // test.
    if (keys_.empty()) return 0x1B;
    const std::uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

}  // namespace kit
