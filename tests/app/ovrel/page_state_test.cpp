/*
 * Pins down how squash_whitespace cleans text and how apply_page_event changes a PageState. Each
 * event test builds one state, or one per case, feeds it events and compares the fields
 * afterwards. The events change the state in place and nothing resets it in between, so the order
 * of the steps decides what is expected.
 */
#include "app/ovrel/page_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "app/pipeline/text.h"

namespace {

namespace ovrel = app::ovrel;
namespace ev = app::ovrel::page_event;
using app::text::squash_whitespace;

TEST(SquashWhitespace, JoinsWordsWithSingleSpaces) {
    struct Case {
        std::string in, out;
    };
    // Literals are split after some escapes because a hex escape swallows the hex digits that
    // follow: "\xA0b" would be read as one escape.
    for (const Case& c : {
             Case{"  two\twords\n", "two words"},
             Case{" \t\r\n\f\v", ""},
             Case{"", ""},
             Case{"a\xC2\xA0"
                  "b\xE3\x80\x80"
                  "c\xE2\x80\x83"
                  "d\xC2\x85"
                  "e",
                  "a b c d e"},
             Case{"no\xE2\x80\x8B"
                  "break",
                  "no\xE2\x80\x8B"
                  "break"},  // U+200B is no space
             Case{"caf\xC3\xA9  au   lait", "caf\xC3\xA9 au lait"},
         })
        EXPECT_EQ(squash_whitespace(c.in), c.out) << c.in;
}

TEST(SquashWhitespace, KeepsTheFirst1024Characters) {
    EXPECT_EQ(squash_whitespace(std::string(2000, 'x')), std::string(1024, 'x'));
    std::string wide;
    for (int i = 0; i < 1024; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(squash_whitespace(wide), wide);  // 1,024 characters of 2,048 bytes
    // The extra character goes as a whole, both of its bytes, so the cut never leaves half a UTF-8
    // sequence.
    EXPECT_EQ(squash_whitespace(wide + "\xC3\xA9"), wide);
    // The joining space counts: 1,023 letters, a space, and the next word is cut off.
    EXPECT_EQ(squash_whitespace(std::string(1023, 'x') + "  yz"), std::string(1023, 'x') + " ");
}

TEST(PageEvents, ShowHideTabsAndKinds) {
    ovrel::PageState s;
    // A status and scroll that are not empty at the start let the checks below show that they were
    // reset.
    s.status = "Saved";
    s.scroll = 12;
    ovrel::apply_page_event(s, ev::Show{});
    EXPECT_TRUE(s.shown);
    ovrel::apply_page_event(s, ev::SelectTab{ovrel::kTabJournal});
    EXPECT_EQ(s.tab, ovrel::kTabJournal);
    EXPECT_EQ(s.scroll, 0u);
    EXPECT_EQ(s.status, "");
    // The kind carries over between steps: 7 must leave it at the 2 set just before, while 0 is
    // accepted and takes it back down.
    for (auto [k, want] : {std::pair<std::uint8_t, std::uint8_t>{1, 1}, {2, 2}, {7, 2}, {0, 0}}) {
        ovrel::apply_page_event(s, ev::SelectKind{k});
        EXPECT_EQ(s.kind, want) << int{k};
    }
    const ovrel::PageState before = s;
    ovrel::apply_page_event(s, ev::Submit{});
    EXPECT_EQ(s, before);
    ovrel::apply_page_event(s, ev::Hide{});
    EXPECT_FALSE(s.shown);
}

TEST(PageEvents, TypingGoesToTheTabsText) {
    ovrel::PageState s;
    // The tab, DEL, U+009F and escape are dropped; the others are stored as UTF-8 of one, two and
    // four bytes.
    for (char32_t c : {U'h', U'\u00E9', U'\t', U'\x7F', U'\x9F', U'\x1B', U'\U0001F600'})
        ovrel::apply_page_event(s, ev::Type{c});
    EXPECT_EQ(s.bug_text, "h\xC3\xA9\xF0\x9F\x98\x80");
    ovrel::apply_page_event(s, ev::SelectTab{ovrel::kTabJournal});
    ovrel::apply_page_event(s, ev::Type{U'n'});
    EXPECT_EQ(s.note_text, "n");
    // The Help tab has no text of its own, so typing and Backspace there must leave both other
    // texts alone.
    ovrel::apply_page_event(s, ev::SelectTab{ovrel::kTabHelp});
    ovrel::apply_page_event(s, ev::Type{U'q'});
    ovrel::apply_page_event(s, ev::Backspace{});
    EXPECT_EQ(s.bug_text, "h\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(s.note_text, "n");

    // Backspace takes whole characters, and nothing from an empty text.
    ovrel::apply_page_event(s, ev::SelectTab{ovrel::kTabBug});
    ovrel::apply_page_event(s, ev::Backspace{});
    EXPECT_EQ(s.bug_text, "h\xC3\xA9");
    ovrel::apply_page_event(s, ev::Backspace{});
    EXPECT_EQ(s.bug_text, "h");
    ovrel::apply_page_event(s, ev::Backspace{});
    ovrel::apply_page_event(s, ev::Backspace{});
    EXPECT_EQ(s.bug_text, "");
}

TEST(PageEvents, TypedTextsStayWithin1024Bytes) {
    ovrel::PageState s;
    s.bug_text = std::string(1023, 'a');
    // 1023 + 2 would be 1025, so the character is refused whole; the one-byte 'b' still fits
    // afterwards.
    ovrel::apply_page_event(s, ev::Type{U'\u00E9'});  // two bytes: over the limit
    EXPECT_EQ(s.bug_text.size(), 1023u);
    ovrel::apply_page_event(s, ev::Type{U'b'});
    EXPECT_EQ(s.bug_text.size(), 1024u);
    ovrel::apply_page_event(s, ev::Type{U'c'});
    EXPECT_EQ(s.bug_text, std::string(1023, 'a') + "b");
}

TEST(PageEvents, ScrollingSaturates) {
    struct Case {
        std::uint64_t at;
        std::int32_t by;
        std::uint64_t want;
    };
    constexpr auto kTop = std::numeric_limits<std::uint64_t>::max();
    // Sums stop at the ends of the range: kTop - 2 + 5 would wrap to 2. The lowest int32 has no
    // positive counterpart in 32 bits, so it catches a step that is negated too narrowly.
    for (const Case& c : {Case{3, -5, 0}, Case{3, 4, 7}, Case{10, -10, 0}, Case{kTop - 2, 5, kTop},
                          Case{0, std::numeric_limits<std::int32_t>::min(), 0}}) {
        ovrel::PageState s;
        s.scroll = c.at;
        ovrel::apply_page_event(s, ev::Scroll{c.by});
        EXPECT_EQ(s.scroll, c.want) << c.at << " + " << c.by;
    }
}

}  // namespace
