/*
 * Checks how key presses and typed text become 16-bit key words and how those words enter the
 * game's input ring. The first tests fill a word list through queue_text and compare the list or
 * the budget message; the next ones push events into an InputRing up to its limits. The last ones
 * ask handle_key_input whether a key is a window command or plain words for the game, and try the
 * digit fallback.
 */
#include "app/window/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace window_input_test {

namespace {

using namespace app::window;
using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;

// Runs one key with its text through queue_text on a fresh list. The text comes in as an owned
// string, so the view handed on stays valid for the whole call.
std::vector<std::uint16_t> words_of(std::optional<KeyCode> key, std::optional<std::string> text) {
    KeyWords words;
    const auto failure =
        queue_text(words, key, text ? std::optional<std::string_view>(*text) : std::nullopt);
    // gtest evaluates the streamed part only when the check fails, so the optional is read only
    // when it holds a message.
    EXPECT_FALSE(failure) << *failure;
    return {words.begin(), words.end()};
}

TEST(QueueText, KeysAndTheirTexts) {
    using W = std::vector<std::uint16_t>;
    EXPECT_EQ(words_of(KeyCode::Other, "a"), W{0x61});
    EXPECT_EQ(words_of(KeyCode::Enter, "\r"), W{13});  // the text brings it: once
    EXPECT_EQ(words_of(KeyCode::Enter, std::nullopt), W{13});
    EXPECT_EQ(words_of(KeyCode::NumpadEnter, std::nullopt), W{13});
    EXPECT_EQ(words_of(KeyCode::Escape, std::nullopt), W{27});
    EXPECT_EQ(words_of(KeyCode::ArrowUp, std::nullopt), W{0x148});
    EXPECT_EQ(words_of(KeyCode::F1, std::nullopt), W{0x13B});
    EXPECT_EQ(words_of(KeyCode::F10, std::nullopt), W{0x144});
    EXPECT_EQ(words_of(KeyCode::F12, std::nullopt), W{0x158});
    EXPECT_EQ(words_of(KeyCode::Delete, std::nullopt), W{0x153});
    EXPECT_EQ(words_of(KeyCode::F11, std::nullopt), W{});    // the fullscreen key has no word
    EXPECT_EQ(words_of(KeyCode::Numpad7, "7"), W{0x37});     // keypad digits: their text only
    EXPECT_EQ(words_of(KeyCode::ScrollLock, "x"), W{});      // not even its text
    EXPECT_EQ(words_of(std::nullopt, "\xC3\xA9"), W{0xE9});  // e acute
    // The literal is cut in two because b is a hex digit: in one piece, \xACb would be read as a
    // single escape.
    EXPECT_EQ(words_of(std::nullopt,
                       "a\xE2\x82\xAC"
                       "b"),
              (W{0x61, 0x62}));  // euro skipped
    // The text already holds the tab, so the key adds no word of its own. Home's word is not in
    // its text and goes first.
    EXPECT_EQ(words_of(KeyCode::Tab, "x\ty"), (W{0x78, 9, 0x79}));
    EXPECT_EQ(words_of(KeyCode::Home, "q"), (W{0x147, 0x71}));
}

// Every function key from its scancode to the 1990 key word: F1..F10 in one run, then F12.
TEST(QueueText, FunctionKeysFromTheirScancodes) {
    using W = std::vector<std::uint16_t>;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        // Relies on SDL numbering F1 to F10 in sequence: i = 9 gives 0x13B + 9 = 0x144. F12's word
        // lies outside that run.
        EXPECT_EQ(words_of(key_code_for_scancode(SDL_SCANCODE_F1 + i), std::nullopt),
                  W{static_cast<std::uint16_t>(0x13B + i)});
    }
    EXPECT_EQ(key_code_for_scancode(SDL_SCANCODE_F11), KeyCode::F11);
    EXPECT_EQ(words_of(key_code_for_scancode(SDL_SCANCODE_F12), std::nullopt), W{0x158});
    EXPECT_EQ(key_code_for_scancode(SDL_SCANCODE_F13), KeyCode::Other);
}

TEST(QueueText, Budgets) {
    KeyWords words;
    EXPECT_EQ(queue_text(words, std::nullopt, std::string(1025, 'a')),
              "native input text byte budget exceeded");
    EXPECT_TRUE(words.empty());
    // 1024 bytes pass the byte check but need more than the 256 words a list may hold, so the
    // other budget answers.
    EXPECT_EQ(queue_text(words, std::nullopt, std::string(1024, 'a')),
              "native input key budget exceeded");
    // A list that ran over keeps the words that fitted, so it has to be emptied before the next
    // case.
    words.clear();
    EXPECT_EQ(queue_text(words, std::nullopt, std::string(300, 'a')),
              "native input key budget exceeded");
    EXPECT_EQ(words.size(), 256u);
    words.clear();
    EXPECT_FALSE(queue_text(words, std::nullopt, std::string(256, 'a')));
    // A commit cut into 31-byte pieces stays within the budgets piece by piece.
    for (int i = 0; i < 40; ++i) {
        // 40 pieces make 1240 bytes, more than one call accepts; emptying the list each time keeps
        // it at 31 words.
        words.clear();
        EXPECT_FALSE(queue_text(words, std::nullopt, std::string(31, 'b')));
    }
}

TEST(InputRing, KeyDownsAndEventBudgets) {
    InputRing ring;
    for (int i = 0; i < 16; ++i) push_input(ring, Key{static_cast<std::uint16_t>('a' + i)});
    EXPECT_EQ(ring.events.size(), 15u);  // the 16th key-down is dropped
    EXPECT_EQ(ring.events.back(), InputEvent(Key{'a' + 14}));
    // The limit of 15 holds for key-downs: a release and a mouse event still go in, 15 + 2 = 17,
    // and the dropped key-down sets no failure.
    push_input(ring, KeyUp{0x61});
    push_input(ring, MouseEvent{4, 0, 1, 2});
    EXPECT_EQ(ring.events.size(), 17u);
    EXPECT_FALSE(ring.failure);
    while (ring.events.size() < 256) push_input(ring, KeyUp{1});
    EXPECT_FALSE(ring.failure);
    push_input(ring, KeyUp{2});  // the 257th
    EXPECT_EQ(ring.failure, "native input event budget exceeded");
    ring.events.clear();
    push_input(ring, KeyUp{3});  // everything after the failure is ignored
    EXPECT_TRUE(ring.events.empty());
}

TEST(InputRing, PushKeyWords) {
    InputRing ring;
    KeyWords words{0x148, 0x61};
    // The list is drained, and the kind decides the event type of its words. Order is kept: after
    // this one release, 1, 2, 3 land at indexes 1 to 3.
    push_key_words(ring, words, WordKind::KeyUp);
    EXPECT_TRUE(words.empty());
    ASSERT_EQ(ring.events.size(), 1u);
    EXPECT_EQ(ring.events[0], InputEvent(KeyUp{0x148}));
    words = {1, 2, 3};
    push_key_words(ring, words, WordKind::Key);
    EXPECT_EQ(ring.events.size(), 4u);
    EXPECT_EQ(ring.events[3], InputEvent(Key{3}));
}

TEST(HandleKeyInput, WindowCommandsAndPlainKeys) {
    app::Look look;
    auto outcome = [&](std::optional<KeyCode> key, std::optional<std::string_view> text,
                       bool control, bool direct, bool repeat, bool n_is_answer,
                       KeyWords* out = nullptr) {
        KeyWords words;
        KeyOutcome o =
            handle_key_input(words, key, text, look, control, direct, repeat, n_is_answer);
        if (out) *out = words;
        return o;
    };
    // Gives the command's position in the MenuCommand variant, or -1 for other outcomes. The
    // numbers expected below are such positions and shift if the alternatives are reordered.
    auto command_index = [](const KeyOutcome& o) -> int {
        const auto* c = std::get_if<app::MenuCommand>(&o);
        return c ? static_cast<int>(c->value.index()) : -1;
    };
    EXPECT_EQ(command_index(outcome(KeyCode::F11, {}, false, false, false, false)), 9);
    look.fullscreen = true;
    EXPECT_EQ(command_index(outcome(KeyCode::F11, {}, false, false, false, false)), 10);
    // A repeated F11 gives no command; otherwise holding the key would switch fullscreen back and
    // forth.
    EXPECT_TRUE(
        std::holds_alternative<Unhandled>(outcome(KeyCode::F11, {}, false, false, true, false)));
    // Ctrl+S: the other shape.
    const KeyOutcome shape = outcome(KeyCode::KeyS, "s", true, false, false, false);
    ASSERT_EQ(command_index(shape), 1);
    EXPECT_EQ(std::get<app::MenuCommand::SetShape>(std::get<app::MenuCommand>(shape).value).value,
              app::Shape::Square);
    // N toggles the minimap unless it answers the initiative question or the layout is classic.
    EXPECT_EQ(command_index(outcome(KeyCode::KeyN, "n", false, false, false, false)), 23);
    EXPECT_EQ(command_index(outcome(std::nullopt, "N", false, false, false, false)), 23);
    KeyWords words;
    EXPECT_TRUE(std::holds_alternative<Unhandled>(
        outcome(KeyCode::KeyN, "n", false, false, false, true, &words)));
    EXPECT_EQ(words, KeyWords{0x6E});
    look.layout.preset = app::LayoutPreset::Classic;
    EXPECT_TRUE(
        std::holds_alternative<Unhandled>(outcome(KeyCode::KeyN, "n", false, false, false, false)));
    // Direct keys (faithful mode) are plain keys, F11 included.
    EXPECT_TRUE(std::holds_alternative<Unhandled>(
        outcome(KeyCode::KeyS, "s", true, true, false, false, &words)));
    // Direct wins over Ctrl: the s arrives as its own word and the shape stays.
    EXPECT_EQ(words, KeyWords{0x73});
    EXPECT_TRUE(std::holds_alternative<Unhandled>(
        outcome(KeyCode::F11, {}, false, true, false, false, &words)));
    EXPECT_TRUE(words.empty());
    const KeyOutcome failed =
        outcome(std::nullopt, std::string(1025, 'x'), false, true, false, false);
    ASSERT_TRUE(std::holds_alternative<Failed>(failed));
    EXPECT_EQ(std::get<Failed>(failed).text, "native input text byte budget exceeded");
}

TEST(FallbackDigitText, BareDigitsOneToFive) {
    // Text that is present comes back as it is, even with a flag set. Without text, either flag or
    // a digit above 5 gives nothing.
    EXPECT_EQ(fallback_digit_text("x", '3', true, false), "x");
    EXPECT_EQ(fallback_digit_text(std::nullopt, '3', false, false), "3");
    EXPECT_EQ(fallback_digit_text(std::nullopt, '6', false, false), std::nullopt);
    EXPECT_EQ(fallback_digit_text(std::nullopt, '3', true, false), std::nullopt);
    EXPECT_EQ(fallback_digit_text(std::nullopt, '3', false, true), std::nullopt);
}

}  // namespace

}  // namespace window_input_test
