// The Characters tab over a kit party block, a small ground image whose name tables are far
// pointers into the ground data segment, and a tiny item table.

#include "app/ovrel/characters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/panels/side_panel.h"
#include "ks1/chargen/skills.h"
#include "tests/kit/ground.h"

namespace {

namespace entry = app::ovrel::entry;
using app::ovrel::PageEntry;
using app::ovrel::PageFont;

// The reader under test accepts far pointers with this segment and yields no text for another one,
// such as 0x1234 below.
constexpr std::uint16_t kSeg = 0x3062;

// Copies the characters without a terminator, so the name has to fit in r.head. The class steers
// the text shown later: a class 2 item gets its magazines and rounds in brackets, while the class
// 1 knife does not, even when its object holds such numbers.
engine::bin::ItemRecord item(const char* name, std::uint16_t klass) {
    engine::bin::ItemRecord r;
    std::memcpy(r.head.data(), name, std::strlen(name));
    r.value29 = klass;
    return r;
}

// Name tables: services 0..3, a rank index cell for (service 1, rank 2) and (3, 0), rank
// name 4, skill names 0 ("gun combat"), 5 ("zero-g") and 1 (an unused skill).
kit::DsImage ground_image() {
    kit::DsImage ds;
    // Texts are packed one after another from here, each with its terminator: "navy" takes 5
    // bytes, so "scouts" starts at 0x8005. The table slots hold 4-byte far pointers to them.
    std::uint16_t text_at = 0x8000;
    const auto name = [&](std::size_t table, std::size_t i, const char* text) {
        ds.far_ptr(static_cast<std::uint16_t>(table + 4 * i), text_at, kSeg);
        ds.bytes(text_at, engine::ByteView(reinterpret_cast<const std::uint8_t*>(text),
                                           std::strlen(text) + 1));
        text_at = static_cast<std::uint16_t>(text_at + std::strlen(text) + 1);
    };
    name(app::ovrel::kServiceNames, 1, "navy");
    name(app::ovrel::kServiceNames, 3, "scouts");
    // The cell index is service + 5 * rank, so service 1 with rank 2 reads cell 11, whose 4
    // selects "captain". Service 3 with rank 0 reads cell 3 and is given the same rank name on
    // purpose, to show later that scouts get none.
    ds.byte(app::ovrel::kRankIndices + 1 + 5 * 2, 4);
    ds.byte(app::ovrel::kRankIndices + 3 + 5 * 0, 4);
    name(app::ovrel::kRankNames, 4, "captain");
    name(app::ovrel::kSkillNames, 0, "gun combat");
    name(app::ovrel::kSkillNames, 1, "brawling");
    name(app::ovrel::kSkillNames, 5, "zero-g");
    // A pointer into another segment reads as no text.
    ds.far_ptr(app::ovrel::kSkillNames + 4 * 39, 0x8000, 0x1234);
    return ds;
}

// A member in `slot` with a name, attributes and money.
void member(kit::PartyBlockBuilder& b, unsigned slot, const char* name) {
    // The name starts at offset 0 of the record and its terminator is not written. It has to stay
    // under 20 characters, because the attributes begin at offset 20.
    for (std::size_t i = 0; name[i] != 0; ++i) b.member_byte(slot, i, name[i]);
}

void field(kit::PartyBlockBuilder& b, unsigned slot, std::size_t at, std::uint8_t v) {
    b.member_byte(slot, at, v);
}

// Object cells are 16-bit words from offset 204 of the record. They hold object numbers counted
// from 1, so cell value 1 means party.object(0, ...) and 0 means empty.
void cell(kit::PartyBlockBuilder& b, unsigned slot, std::size_t k, std::uint16_t object) {
    b.word(app::ovrel::member_record(slot) + 204 + 2 * k, object);
}

// The first byte of an object indexes items: 0 is the knife, 1 the rifle, 2 the suit. data() and
// scene() are built afresh at each call, so a test sets up party and items first and calls them
// afterwards.
struct Fixture {
    kit::DsImage ds = ground_image();
    std::vector<engine::bin::ItemRecord> items = {item("Knife", 1), item("Rifle", 2),
                                                  item("Vacc suit", 5)};
    kit::PartyBlockBuilder party;
    app::ovrel::GameData data() const { return {ds.image(), items}; }
    ks1::scene::Scene scene() const {
        ks1::scene::Scene s(ks1::scene::ScreenKind::Ground);
        s.party = party.block();
        return s;
    }
};

TEST(OvrelCharacters, TheSheetOfOneMember) {
    Fixture f;
    // One bit per slot, lowest first: 0b00101 marks slots 0 and 2 as present.
    f.party.byte(0, 0b00101);
    member(f.party, 2, "Bartholomew Q");
    const std::uint8_t attrs[6] = {7, 8, 9, 10, 11, 12};
    for (std::size_t i = 0; i < 6; ++i) field(f.party, 2, 20 + i, attrs[i]);
    field(f.party, 2, 32, 1);  // navy
    field(f.party, 2, 33, 2);  // rank cell 5110 + 1 + 10 gives rank name 4
    // The next four bytes are full hits, the hits at which the member falls unconscious, current
    // hits and oxygen. Hence "12 of 14", "3 hits" and "40" on the sheet.
    field(f.party, 2, 35, 14);
    field(f.party, 2, 36, 3);
    field(f.party, 2, 37, 12);
    field(f.party, 2, 38, 40);
    // Skill levels are one byte each from offset 41. Where the table gives no usable text the
    // sheet falls back to built-in names, as for 36 and 39, and beyond those to the number, as in
    // "Skill 79".
    field(f.party, 2, 41 + 0, 2);   // gun combat
    field(f.party, 2, 41 + 5, 1);   // zero-g
    field(f.party, 2, 41 + 36, 2);  // no table text
    field(f.party, 2, 41 + 39, 1);  // a pointer into another segment
    field(f.party, 2, 41 + 79, 3);  // beyond the fallback names
    // Money is a low word followed by a high word: 1500 + 1 * 65536 = 67036. The party fund works
    // the same way at block offset 136, with 4464 + 65536 = 70000.
    f.party.word(app::ovrel::member_record(2) + 252, 1500)
        .word(app::ovrel::member_record(2) + 254, 1);
    f.party.word(136, 70000 & 0xFFFF).word(138, 1);
    // Objects 1..3: three rifles of 2 magazines and 30 rounds; 4 a knife; 5 an item past the
    // end of the table; 6 a suit.
    for (unsigned o = 0; o < 3; ++o) f.party.object(o, {1, 2, 30, 0, 0});
    f.party.object(3, {0, 5, 5, 0, 0});
    f.party.object(4, {7, 0, 0, 0, 0});
    f.party.object(5, {2, 0, 0, 0, 0});
    // Cells 0, 2, 5, 7 and 8 count as the five carried slots; 257 in cell 1 is ignored. Equal
    // items merge into one row at their first place, so the rifle in cell 7 joins the row begun by
    // cell 0, ahead of the knife in cell 5. Cells 20 and 21 are the suit and the primary hand and
    // stay out of the carried list.
    cell(f.party, 2, 0, 1);
    cell(f.party, 2, 1, 257);  // not an object
    cell(f.party, 2, 2, 2);
    cell(f.party, 2, 5, 4);
    cell(f.party, 2, 7, 3);
    cell(f.party, 2, 8, 5);
    cell(f.party, 2, 20, 6);
    cell(f.party, 2, 21, 4);

    // Comparing the whole list also fixes the order of the sections, the single blank between them
    // and the absence of one at the end.
    const std::vector<PageEntry> expected = {
        entry::Name{"Bartholomew Q", 3},
        entry::Text{"ex-Navy Captain"},
        entry::Blank{},
        entry::Heading{"Attributes"},
        entry::Pair{"Strength:", "7"},
        entry::Pair{"Dexterity:", "8"},
        entry::Pair{"Endurance:", "9"},
        entry::Pair{"Intelligence:", "10"},
        entry::Pair{"Education:", "11"},
        entry::Pair{"Social standing:", "12"},
        entry::Blank{},
        entry::Heading{"Health"},
        entry::Pair{"Hits:", "12 of 14"},
        entry::Pair{"Unconscious at:", "3 hits"},
        entry::Pair{"Oxygen:", "40"},
        entry::Blank{},
        entry::Heading{"Money"},
        entry::Pair{"Cash:", "$67036"},
        entry::Pair{"Party fund:", "$70000"},
        entry::Blank{},
        entry::Heading{"Hands"},
        entry::Pair{"Primary:", "Knife"},
        entry::Pair{"Secondary:", "none"},
        entry::Blank{},
        entry::Heading{"Worn"},
        entry::Pair{"Suit:", "Vacc suit"},
        entry::Pair{"Accessory:", "none"},
        entry::Blank{},
        entry::Heading{"Skills"},
        entry::Pair{"Gun combat:", "2"},
        entry::Pair{"Zero-g:", "1"},
        entry::Pair{"Jack-of-all-Trades:", "2"},
        entry::Pair{"Leader:", "1"},
        entry::Pair{"Skill 79:", "3"},
        entry::Blank{},
        entry::Heading{"Carried (5 of 19 slots)"},
        entry::Pair{"Rifle (2 mags, 30 rounds):", "x3"},
        entry::Pair{"Knife:", "x1"},
        entry::Pair{"item 7:", "x1"},
    };
    EXPECT_EQ(app::ovrel::character_sheet(f.scene(), f.data(), 2), expected);
}

TEST(OvrelCharacters, EdgeCasesOfTheSheet) {
    Fixture f;
    f.party.byte(0, 0b00011);
    member(f.party, 0, "Ann");
    field(f.party, 0, 32, 3);      // scouts: no rank even though the rank cell names one
    field(f.party, 0, 41 + 1, 4);  // brawling, an unused skill
    member(f.party, 1, "Bo");
    field(f.party, 1, 32, 2);  // a service without a name: no service line
    // Bo carries a knife under a name that ends in " x12".
    f.items[0] = item("Knife x12", 1);
    f.party.object(0, {0, 0, 0, 0, 0});
    cell(f.party, 1, 3, 1);

    const auto sheet = [&](std::uint8_t slot) {
        return app::ovrel::character_sheet(f.scene(), f.data(), slot);
    };
    const auto ann = sheet(0);
    EXPECT_EQ(ann[1], PageEntry(entry::Text{"ex-Scouts"}));
    // Counted from the end, Ann's sheet is the skill row, a blank, the carried heading and
    // "nothing". This holds only while she has exactly one skill row.
    EXPECT_EQ(ann[ann.size() - 4], PageEntry(entry::Pair{"Brawling:", "4"}));
    EXPECT_EQ(ann.back(), PageEntry(entry::Text{"nothing"}));
    EXPECT_EQ(ann[ann.size() - 2], PageEntry(entry::Heading{"Carried (0 of 19 slots)"}));

    // The flag is shared by the whole process, so the old value is put back before the expectation
    // runs and other tests are not affected. With the flag at 1 the brawling row gives way to
    // "none" at the same position.
    const std::uint8_t before = ks1::skills::unused_skills_flag();
    ks1::skills::set_unused_skills_flag(1);
    const auto hidden = sheet(0);
    ks1::skills::set_unused_skills_flag(before);
    EXPECT_EQ(hidden[hidden.size() - 4], PageEntry(entry::Text{"none"}));

    const auto bo = sheet(1);
    EXPECT_EQ(bo[1], PageEntry(entry::Blank{}));
    EXPECT_EQ(bo.back(), PageEntry(entry::Pair{"Knife:", "x12"}));

    // Bit 4 of the mask is clear, so the sheet shrinks to this one line with no sections.
    EXPECT_EQ(sheet(4),
              (std::vector<PageEntry>{entry::Text{"No Skyfarer in this slot on this screen."}}));
}

TEST(OvrelCharacters, ItemCells) {
    Fixture f;
    // Index 255 is object number 256, the highest a cell can name. Cell 1 refers to it and cell 2
    // goes one past it.
    f.party.object(255, {2, 9, 9, 0, 0});
    f.party.object(0, {1, 0, 0, 0, 0});  // a class-2 item without magazines or rounds
    const std::size_t r = app::ovrel::member_record(0);
    cell(f.party, 0, 0, 0);
    cell(f.party, 0, 1, 256);
    cell(f.party, 0, 2, 257);
    cell(f.party, 0, 3, 1);
    const auto text = [&](std::size_t k) {
        return app::ovrel::item_slot_text(r, f.party.block(), f.data(), k);
    };
    EXPECT_FALSE(text(0));
    EXPECT_EQ(text(1), "Vacc suit") << "object 256 is the last";
    EXPECT_FALSE(text(2));
    EXPECT_EQ(text(3), "Rifle");
    // A block cut short reads as zeros.
    const engine::Bytes short_block(r + 210, 0);
    EXPECT_FALSE(app::ovrel::item_slot_text(r, short_block, f.data(), 22));
}

TEST(OvrelCharacters, NamesButtonsAndSlots) {
    Fixture f;
    f.party.byte(0, 0b01101);
    member(f.party, 0, "Alexandrina");
    member(f.party, 1, "Hidden");  // its bit is clear
    member(f.party, 2, "Cy");
    member(f.party, 3, "D");
    // Names are cut to nine letters, and a slot whose bit is clear keeps its place in the array as
    // an empty string, so the index still equals the slot.
    const auto names = app::ovrel::party_names(f.party.block());
    EXPECT_EQ(names, (std::array<std::string, 5>{"Alexandri", "", "Cy", "D", ""}));

    // With the default font each button is 42 wide with a gap of 3, so they start 45 apart. The
    // hidden slot 1 still gets a rectangle; slot_at_point() is what refuses a hit on it.
    const auto rects = app::ovrel::slot_button_rects(f.party.block(), PageFont());
    for (std::size_t s = 0; s < 5; ++s)
        EXPECT_EQ(rects[s], (app::panels::PanelRect{std::int32_t(4 + 45 * s), 28, 42, 16}));
    EXPECT_EQ(app::ovrel::slot_at_point(f.party.block(), 4, 28, PageFont()), 0);
    EXPECT_EQ(app::ovrel::slot_at_point(f.party.block(), 60, 30, PageFont()), std::nullopt)
        << "slot 1's button is not drawn";
    // Slot 3 begins at x = 4 + 135 = 139. The rows run from 28 to 43, since the bottom edge 28 +
    // 16 = 44 no longer belongs to the button.
    EXPECT_EQ(app::ovrel::slot_at_point(f.party.block(), 139, 43, PageFont()), 3);
    EXPECT_EQ(app::ovrel::slot_at_point(f.party.block(), 139, 44, PageFont()), std::nullopt);

    const PageFont font = PageFont::of(app::SavedFont{app::SavedFont::Builtin{1}});
    ASSERT_TRUE(font);
    const std::int32_t widest = *app::ovrel::measure_text("Alexandri", font);
    // All buttons share one width, that of the longest shown name plus 8, held between 42 and 60.
    // A name 45 wide would give 53 and put slot 1 at x = 60.
    const std::uint32_t c = std::uint32_t(std::clamp(widest + 8, 42, 60));
    const auto wide = app::ovrel::slot_button_rects(f.party.block(), font);
    EXPECT_EQ(wide[1], (app::panels::PanelRect{std::int32_t(4 + c + 3), 28, c, 16}));

    // Stepping skips clear bits and wraps round: back from slot 0 passes over the empty slot 4 to
    // 3, and forward from 3 returns to 0. A lone member steps to itself.
    struct Step {
        std::uint8_t mask, slot;
        bool backward;
        std::uint8_t to;
    };
    for (const Step& s : {Step{0b01101, 0, true, 3}, Step{0b01101, 3, false, 0},
                          Step{0b00100, 2, true, 2}, Step{0b00100, 2, false, 2}})
        EXPECT_EQ(app::ovrel::next_party_slot(s.mask, s.slot, s.backward), s.to);
}

TEST(OvrelCharacters, CapitalizeFirstUsesTheFullMapping) {
    EXPECT_EQ(app::ovrel::capitalize_first(""), "");
    EXPECT_EQ(app::ovrel::capitalize_first("navy"), "Navy");
    // One letter may become two, as sharp s turns into "SS". The literal is split because "ab"
    // would otherwise be read as more digits of the hex escape.
    EXPECT_EQ(app::ovrel::capitalize_first("\xC3\x9F"
                                           "ab"),
              "SSab");
    EXPECT_EQ(app::ovrel::capitalize_first("\xC3\xA9lan"), "\xC3\x89lan");
    EXPECT_EQ(app::ovrel::capitalize_first("9th"), "9th");
}

TEST(OvrelCharacters, FarPointerNameTable) {
    const kit::DsImage ds = ground_image();
    const auto read = [&](std::size_t table, std::size_t i) {
        return app::side_panel::ds_table_string(ds.image(), table, i);
    };
    EXPECT_EQ(read(app::ovrel::kServiceNames, 1), "navy");
    EXPECT_FALSE(read(app::ovrel::kServiceNames, 0)) << "an empty text";
    EXPECT_FALSE(read(app::ovrel::kSkillNames, 39)) << "another segment";
    // A 4-byte pointer at 65534 would need bytes up to 65537, so the lookup gives no text instead
    // of reading beyond the end.
    EXPECT_FALSE(app::side_panel::ds_table_string(ds.image(), 65534, 0)) << "past the image";
    kit::DsImage odd;
    // One unprintable byte rejects the whole text; the readable "ok" before it is not returned.
    odd.far_ptr(0, 100, kSeg).bytes(100, engine::Bytes{'o', 'k', 0x7F, 0});
    EXPECT_FALSE(app::side_panel::ds_table_string(odd.image(), 0, 0)) << "not printable";
    // Overwrites the earlier bytes, including the unprintable one and the terminator. A text with
    // no end within 64 characters is cut there, not rejected.
    odd.bytes(100, engine::Bytes(70, 'a'));
    EXPECT_EQ(app::side_panel::ds_table_string(odd.image(), 0, 0), std::string(64, 'a'));
}

}  // namespace
