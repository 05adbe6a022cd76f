/*
 * Checks how a name is read out of a table of fixed-size records and how the names of a party are
 * drawn into their box. The name tests call name_text on small byte tables built by hand. The box
 * tests pass draw_roster_names a FakeScreen, which supplies the roster, draws with a test font
 * into a real framebuffer and notes the calls, so a run can be judged by its calls, its pixels or
 * its logged text.
 */
#include "engine/sim/record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/present/textlog.h"
#include "tests/kit/records.h"
#include "tests/kit/screen.h"

namespace {

namespace record = engine::record;
using engine::Bytes;

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RecordName, TakesTheNameBytesOfOneRecord) {
    // 256 bytes without a zero among them, so nothing but the 20-byte limit can end this name.
    Bytes all_a(256, 0x41);
    Bytes accented = kit::char_record("\xE9t\xE9");
    const Bytes two = concat({kit::char_record("Ann"), kit::char_record("Bob")});
    const Bytes small = {'A', 'B', 'C', 'D', 'E', 'F', 'G'};
    // 261 bytes in all: record 1 starts at byte 256 and has just 5 bytes left, and record 2 would
    // start at 512, past the end.
    const Bytes cut = concat({kit::char_record("Ann"), {'H', 'e', 'l', 'l', 'o'}});
    struct Case {
        const char* name;
        // A reference, so the cases share the buffers and each buffer has to be declared before
        // the table.
        const Bytes& bytes;
        std::size_t size, count, n;
        std::string want;
    };
    const Bytes zero_first = kit::char_record("");
    // With 4-byte records the seven bytes of small split into ABCD and EFG, neither ended by a
    // zero. In the last case n times 256 does not fit in size_t, and the name must still come out
    // empty.
    const Case cases[] = {
        {"stops after 20 bytes", all_a, 256, 1, 0, std::string(20, 'A')},
        {"zero first byte", zero_first, 256, 1, 0, ""},
        {"ISO 8859-1 bytes", accented, 256, 1, 0, "\xC3\xA9t\xC3\xA9"},
        {"second record", two, 256, 2, 1, "Bob"},
        {"number at the count", two, 256, 1, 1, ""},
        {"stops at the record's end", small, 4, 2, 0, "ABCD"},
        {"short last record", small, 4, 2, 1, "EFG"},
        {"record cut by the bytes", cut, 256, 3, 1, "Hello"},
        {"record past the bytes", cut, 256, 3, 2, ""},
        {"far past the bytes", cut, 256, SIZE_MAX, SIZE_MAX - 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(record::name_text({c.bytes, c.size, c.count}, c.n), c.want) << c.name;
}

// A screen whose print draws the text with the test font at the print position, and which
// notes each call it gets.
class FakeScreen : public record::ChargenScreen {
public:
    FakeScreen(Bytes roster, std::size_t count) : roster_(std::move(roster)), count_(count) {}

    engine::fb::Framebuffer& screen() override { return fb; }
    record::RecordTable roster() const override { return {roster_, 256, count_}; }
    void reset_text_state() override { calls.push_back("reset"); }
    void set_print_position(std::uint16_t x, std::uint16_t y) override {
        x_ = x;
        y_ = y;
        calls.push_back("at " + std::to_string(x) + "," + std::to_string(y));
    }
    void print(std::string_view text) override {
        calls.push_back("print " + std::string(text));
        // The copy into a string supplies the zero terminator that a string_view may lack. The
        // font takes y before x, and what it returns becomes the next x, so a second print carries
        // on from the first.
        x_ = static_cast<std::uint16_t>(font.print(fb, 0, std::string(text).c_str(), y_, x_, 0));
    }

    engine::fb::Framebuffer fb = engine::fb::new_screen();
    kit::TestFont font;
    std::vector<std::string> calls;

private:
    Bytes roster_;
    std::size_t count_;
    std::uint16_t x_ = 0;
    std::uint16_t y_ = 0;
};

// A slot holds a record number counted from 1, and 0 means empty. Slot i prints at y = 124 + 8 *
// i: in the first case slot 1 holds 3, so record 2 goes to y 132, and slot 4 holds 1, so record 0
// goes to y 156.
TEST(PartyBox, PrintsTheMembersOfTheFilledSlotsInSlotRows) {
    const Bytes roster =
        concat({kit::char_record("Ann"), kit::char_record("Bob"), kit::char_record("Cy\xE9")});
    struct Case {
        std::array<std::uint8_t, 5> slots;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{0, 3, 0, 0, 1}, {"reset", "at 210,132", "print Cy\xC3\xA9", "at 210,156", "print Ann"}},
        {{2, 0, 0, 0, 0}, {"reset", "at 210,124", "print Bob"}},
        {{0, 0, 0, 0, 4}, {"reset", "at 210,156", "print "}},  // beyond the roster
        {{0, 0, 0, 0, 0}, {"reset"}},
    };
    for (const Case& c : cases) {
        FakeScreen screen(roster, 3);
        record::draw_roster_names(screen, c.slots);
        EXPECT_EQ(screen.calls, c.calls);
    }
}

TEST(PartyBox, ClearsTheBoxToColourTwoOnPageZeroOnly) {
    FakeScreen screen({}, 0);
    // The painted area is a few pixels larger than the box on each side, so a fill that is one row
    // or column too big shows up as a lost 9.
    for (int row = 118; row < 170; ++row)
        for (int x = 205; x < 296; ++x) {
            kit::poke_pixel(screen.fb, 0, row, x, 9);
            kit::poke_pixel(screen.fb, 1, row, x, 9);
        }
    // Five empty slots print no name, so no text pixels disturb the colour check.
    record::draw_roster_names(screen, std::array<std::uint8_t, 5>{});
    for (int row = 118; row < 170; ++row)
        for (int x = 205; x < 296; ++x) {
            const bool inside = row >= 120 && row <= 166 && x >= 208 && x <= 292;
            ASSERT_EQ(kit::peek_pixel(screen.fb, 0, row, x), inside ? 2 : 9) << row << " " << x;
            ASSERT_EQ(kit::peek_pixel(screen.fb, 1, row, x), 9) << row << " " << x;
        }
}

TEST(PartyBox, DropsTheLoggedTextUnderTheBoxBeforePrinting) {
    kit::TextLogOn log;
    const Bytes roster = kit::char_record("Ann");
    FakeScreen screen(roster, 1);
    screen.font.print(screen.fb, 0, "old", 140, 240, 5);   // inside the box
    screen.font.print(screen.fb, 0, "left", 140, 160, 5);  // beside it
    screen.font.print(screen.fb, 1, "page", 140, 240, 5);  // another page
    record::draw_roster_names(screen, std::array<std::uint8_t, 5>{1, 0, 0, 0, 0});
    // Ann's own position lies inside the box, so her name would be missing here if the logged text
    // were dropped after printing instead of before.
    EXPECT_EQ(kit::text_of(engine::textlog::page_text(screen.fb, 0).shown), "leftAnn");
    EXPECT_EQ(kit::text_of(engine::textlog::page_text(screen.fb, 1).shown), "page");
    EXPECT_NE(kit::run_at(engine::textlog::page_text(screen.fb, 0).shown, 0, 210, 124), nullptr);
}

}  // namespace
