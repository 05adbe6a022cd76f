/*
 * Pins the text form and number code of input events, and the conversions between events, bytes
 * and key words. Transport is checked as a round trip: key releases are collected from a queue as
 * bare words and turned back into release events. Most comparisons go through the text form, which
 * tells a press from a release by name.
 */
#include "engine/io/input.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using namespace engine::input;
namespace answerer = engine::answerer;

std::vector<std::string> texts(const std::vector<InputEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(to_text(e));
    return out;
}

TEST(InputEvent, TextAndKindCode) {
    struct Case {
        InputEvent event;
        std::string text;
        std::uint8_t code;
    };
    // Key words print in decimal however they were written, so 0x148 appears as 328.
    const std::vector<Case> cases = {
        {Idle{}, "Idle", 0},
        {Key{27}, "Key(27)", 1},
        {Key{0x148}, "Key(328)", 1},
        {KeyUp{65535}, "KeyUp(65535)", 2},
        // Negative positions are carried unchanged; clipping is the consumer's business.
        {MouseEvent{4, 1, -3, 250}, "Mouse(MouseEvent { event: 4, buttons: 1, col: -3, row: 250 })",
         3},
        {Boundary{}, "Boundary", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_text(c.event), c.text);
        EXPECT_EQ(kind_code(c.event), c.code) << c.text;
        EXPECT_EQ(kind_code(std::optional<InputEvent>(c.event)), c.code) << c.text;
    }
    // No event has its own code, 5, one above Boundary's 4, so it cannot be mistaken for a kind in
    // the table.
    EXPECT_EQ(kind_code(std::optional<InputEvent>()), kNoEventCode);
    EXPECT_EQ(kNoEventCode, 5);
}

TEST(Answerer, TextBytesBecomeKeysInOrder) {
    // Bytes above 127 stay positive, so 0xE1 becomes 225, and a zero byte is a key like the
    // others, not an end mark. No releases are added.
    const std::vector<std::uint8_t> bytes = {0x6F, 0x6B, 0xE1, 0x00};
    EXPECT_EQ(texts(answerer::bytes_to_native_entries(bytes)),
              (std::vector<std::string>{"Key(111)", "Key(107)", "Key(225)", "Key(0)"}));
    EXPECT_TRUE(answerer::bytes_to_native_entries({}).empty());
}

TEST(Answerer, NativeEntryOfEventOrNoEvent) {
    // No event gives no entries, while Idle is an event and gives one.
    EXPECT_TRUE(answerer::native_entry_of(std::nullopt).empty());
    EXPECT_EQ(texts(answerer::native_entry_of(InputEvent{Idle{}})),
              std::vector<std::string>{"Idle"});
    const MouseEvent m{2, 3, 319, -1};
    EXPECT_EQ(answerer::native_entry_of(InputEvent{m}), std::vector<InputEvent>{m});
}

TEST(Transport, KeyReleasesSurviveExportAndInstall) {
    const std::deque<InputEvent> queue = {
        Key{13}, KeyUp{13}, Idle{}, MouseEvent{1, 1, 5, 6}, Boundary{}, KeyUp{27}, KeyUp{0x150}};
    // Of the seven queued events only the three releases are kept, in order. The words no longer
    // say what kind they were, so keys_to_native_entries has to turn each one into KeyUp.
    const std::vector<std::uint16_t> words = engine::play::collect_transport(queue);
    EXPECT_EQ(words, (std::vector<std::uint16_t>{13, 27, 0x150}));
    EXPECT_EQ(texts(answerer::keys_to_native_entries(words)),
              (std::vector<std::string>{"KeyUp(13)", "KeyUp(27)", "KeyUp(336)"}));

    const std::vector<InputEvent> no_releases = {Key{1}, Idle{}};
    EXPECT_TRUE(engine::play::collect_transport(no_releases).empty());
}

}  // namespace
