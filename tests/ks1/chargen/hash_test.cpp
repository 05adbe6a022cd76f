/*
 * Pins down the chargen state hash from three sides: two fresh contexts hash alike while a change
 * to any listed item alters the result, a golden value is rebuilt independently from the same
 * inputs, and two edge cases fix the record copy text and the roster size limit. Contexts are
 * built anew from the fixture, so a clock at 100 is the common starting point. The rebuilt hash
 * depends on feeding the inputs in exactly the listed order and widths.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/ks1/chargen/fixture.h"

namespace {

using cgtest::Cg;

TEST(CgStateHash, EqualStatesHashEquallyAndEachItemChangesIt) {
    const std::vector<std::pair<const char*, std::function<void(Cg&)>>> items = {
        {"1 data segment", [](Cg& c) { c->image.ds()[0x1234] ^= 1; }},
        {"2 record buffer", [](Cg& c) { c->record[56] = 1; }},
        {"3 rng", [](Cg& c) { c->rng().seed = 2; }},
        {"3 clock", [](Cg& c) { c.clock->wait_tick(); }},
        {"4 record copy", [](Cg& c) { c->set_record_copy(ks1::CharacterRecord{}); }},
        {"5 file set",
         [](Cg& c) {
             // The file set is optional and empty in a fresh context, so it has to be created
             // before a file can be written into it.
             c->file_set.emplace();
             ASSERT_TRUE(c->file_set->write("X.DAT", engine::Bytes{1}));
         }},
        {"5 UCHARS.DAT", [](Cg& c) { c.files->put("UCHARS.DAT", engine::Bytes{0}); }},
        {"6 windows", [](Cg& c) { c->windows[3].color = 1; }},
        {"7 cursor", [](Cg& c) { c->set_cursor(0, 1); }},
        {"7 step flag", [](Cg& c) { c->step_pending = false; }},
        {"7 wait start", [](Cg& c) { c->ticks(); }},
        {"8 hot keys",
         [](Cg& c) {
             c->hot_keys.push_back({[](ks1::CgContext&) {}, 1, true});
         }},
        {"9 palette", [](Cg& c) { c->fb.palette[2] = 9; }},
        {"10 DAC", [](Cg& c) { c->dac[767] = 1; }},
    };
    Cg base;
    const std::string plain = ks1::cg::state_hash(*base);
    EXPECT_EQ(ks1::cg::state_hash(*Cg()), plain);
    for (const auto& [what, change] : items) {
        SCOPED_TRACE(what);
        // A new context for each item keeps changes from adding up, so an unequal hash can only
        // come from this one change.
        Cg cg;
        change(cg);
        EXPECT_NE(ks1::cg::state_hash(*cg), plain);
    }
}

// FNV-1a 64 from the chargen start value, written afresh from the listed inputs.
struct Model {
    std::uint64_t h = 0xbe68f40282b3a5f5ULL;
    void bytes(engine::ByteView b) {
        for (std::uint8_t x : b) h = (h ^ x) * 0x100000001b3ULL;
    }
    // Low byte first: le(100, 4) feeds 64, 00, 00, 00 in hex.
    void le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes(std::array<std::uint8_t, 1>{std::uint8_t(v >> 8 * i)});
    }
    // The eight-byte length in front keeps neighbouring inputs of varying length from running
    // together into the same byte stream.
    void counted(engine::ByteView b) {
        le(b.size(), 8);
        bytes(b);
    }
    void counted(std::string_view s) {
        counted(engine::ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    }
};

TEST(CgStateHash, GoldenFromItsListedInputs) {
    Cg cg;
    cg->record[0] = 7;
    cg.files->put("UCHARS.DAT", engine::Bytes{0});
    Model m;
    // The data segment goes in without a length, unlike the record buffer after it.
    m.bytes(cg->image.ds());
    m.counted(cg->record);
    m.le(1, 4);    // rng state
    m.le(100, 4);  // Clock::now
    m.le(100, 4);  // Clock::counter
    m.counted(std::string_view("None"));
    m.counted(engine::Bytes{0});
    std::string windows =
        "[Win { used: true, row: 0, col: 0, h: 200, w: 320, restore: false, "
        "cur_row: 0, cur_col: 0, ins_row: 0, ins_col: 0, inner_h: 200, "
        "inner_w: 320, color: 0 }";
    for (int i = 1; i < 10; ++i)
        windows +=
            ", Win { used: false, row: 0, col: 0, h: 0, w: 0, restore: false, cur_row: 0, "
            "cur_col: 0, ins_row: 0, ins_col: 0, inner_h: 0, inner_w: 0, color: 0 }";
    windows += "]";
    // Comparing the text first tells a change in the window format apart from a change elsewhere
    // in the hash.
    EXPECT_EQ(ks1::windows_text(cg->windows), windows);
    m.counted(windows);
    // Item 7: further words, print delay, message window, cursor, origin, line width, top,
    // bottom, pointer column and row; colour bytes; three flags; wait start; current window.
    for (std::uint16_t w : {0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF}) m.le(w, 2);
    // The 160 is the line width, and the closing 0xFFFF pair is a pointer with no position.
    for (std::uint16_t w : {0, 0, 0, 0, 0, 0, 160, 0, 0, 0xFFFF, 0xFFFF}) m.le(w, 2);
    m.le(0, 1);
    m.le(0, 1);
    m.le(0, 1);  // narrow font
    m.le(0, 1);  // skip delay
    m.le(1, 1);  // step pending
    m.le(0, 4);
    m.le(0, 2);
    m.counted(engine::pal::kDefaultRegisters);
    m.bytes(engine::pal::default_dac());
    EXPECT_EQ(ks1::cg::state_hash(*cg), fmt::format("s:{:016x}", m.h));
}

TEST(CgStateHash, RecordCopyTextIsFrozen) {
    EXPECT_EQ(ks1::cg::record_copy_text(std::nullopt), "None");
    ks1::CharacterRecord r{};
    r[0] = 65;
    r[255] = 255;
    const std::string text = ks1::cg::record_copy_text(r);
    EXPECT_EQ(text.substr(0, 14), "Some([65, 0, 0");
    EXPECT_EQ(text.substr(text.size() - 8), "0, 255])");
}

TEST(CgStateHash, OversizedRosterFileReadsAsAbsent) {
    Cg small, big;
    // 1 + 255 * 256 = 65281 bytes is the largest file that counts; one byte more hashes like no
    // file at all.
    small.files->put("UCHARS.DAT", engine::Bytes(65281, 0));
    big.files->put("UCHARS.DAT", engine::Bytes(65282, 0));
    Cg none;
    EXPECT_EQ(ks1::cg::state_hash(*big), ks1::cg::state_hash(*none));
    EXPECT_NE(ks1::cg::state_hash(*small), ks1::cg::state_hash(*none));
}

}  // namespace
