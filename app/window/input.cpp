/*
 * Turns scancodes and UTF-8 text into 16-bit key words and queues them for the game within fixed
 * limits. handle_key_input first picks out the window's own keys as menu commands; the rest goes
 * through queue_text, which appends words to a list the caller owns. push_key_words then empties
 * that list into the ring by way of push_input. An overrun of the list comes back as a returned
 * message, while an overrun of the ring stays in the ring as its failure.
 */
#include "app/window/input.h"

#include <SDL.h>
#include <SDL_scancode.h>

#include <algorithm>

namespace app::window {

namespace {

using engine::input::InputEvent;

struct TableEntry {
    KeyCode key;
    std::uint16_t word;
    bool character;  // the key types this character itself
};

// Words above 255 are 256 plus the scan code: F1 is 0x100 + 0x3B = 0x13B, or 315. Keys left out,
// such as F11, Numpad7 and the letters, give no word of their own and reach the list only through
// their text.
constexpr TableEntry kKeyTable[] = {
    {KeyCode::Backspace, 8, true},       {KeyCode::Tab, 9, true},
    {KeyCode::Enter, 13, true},          {KeyCode::NumpadEnter, 13, true},
    {KeyCode::Escape, 27, true},         {KeyCode::F1, 0x13B, false},
    {KeyCode::F2, 0x13C, false},         {KeyCode::F3, 0x13D, false},
    {KeyCode::F4, 0x13E, false},         {KeyCode::F5, 0x13F, false},
    {KeyCode::F6, 0x140, false},         {KeyCode::F7, 0x141, false},
    {KeyCode::F8, 0x142, false},         {KeyCode::F9, 0x143, false},
    {KeyCode::F10, 0x144, false},        {KeyCode::F12, 0x158, false},
    {KeyCode::Home, 0x147, false},       {KeyCode::ArrowUp, 0x148, false},
    {KeyCode::PageUp, 0x149, false},     {KeyCode::ArrowLeft, 0x14B, false},
    {KeyCode::ArrowRight, 0x14D, false}, {KeyCode::End, 0x14F, false},
    {KeyCode::ArrowDown, 0x150, false},  {KeyCode::PageDown, 0x151, false},
    {KeyCode::Insert, 0x152, false},     {KeyCode::Delete, 0x153, false},
};

const TableEntry* table_entry(KeyCode key) {
    for (const TableEntry& e : kKeyTable)
        if (e.key == key) return &e;
    return nullptr;
}

// The code points of a UTF-8 text; a malformed sequence stands for U+FFFD and is skipped later.
template <typename F>
void for_each_code_point(std::string_view text, F&& f) {
    // The visitor gets one code point at a time and ends the walk by returning false. The bytes C3
    // A9 give (0x03 << 6) | 0x29 = 233.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = 1;
        std::uint32_t cp = b;
        if (b >= 0xF0) {
            n = 4;
            cp = b & 0x07u;
        } else if (b >= 0xE0) {
            n = 3;
            cp = b & 0x0Fu;
        } else if (b >= 0xC0) {
            n = 2;
            cp = b & 0x1Fu;
        } else if (b >= 0x80) {
            cp = 0xFFFD;
        }
        if (n > 1) {
            // A sequence cut off by the end of the text uses up its lead byte alone; the bytes
            // after it are then read one by one.
            if (i + n > text.size()) {
                cp = 0xFFFD;
                n = 1;
            } else {
                for (std::size_t k = 1; k < n; ++k) {
                    const auto c = static_cast<unsigned char>(text[i + k]);
                    // The walk resumes at the byte that broke the sequence, so in C3 41 the letter
                    // A is still delivered after the U+FFFD.
                    if ((c & 0xC0u) != 0x80u) {
                        cp = 0xFFFD;
                        n = k;
                        break;
                    }
                    cp = (cp << 6) | (c & 0x3Fu);
                }
            }
        }
        if (!f(cp)) return;
        i += n;
    }
}

}  // namespace

// No value and Other differ for handle_key_input: without a value it looks for N in the text, with
// Other it goes by the key alone.
std::optional<KeyCode> key_code_for_scancode(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_UNKNOWN:
            return std::nullopt;
        case SDL_SCANCODE_BACKSPACE:
            return KeyCode::Backspace;
        case SDL_SCANCODE_TAB:
            return KeyCode::Tab;
        case SDL_SCANCODE_RETURN:
            return KeyCode::Enter;
        case SDL_SCANCODE_KP_ENTER:
            return KeyCode::NumpadEnter;
        case SDL_SCANCODE_ESCAPE:
            return KeyCode::Escape;
        case SDL_SCANCODE_F11:
            return KeyCode::F11;
        case SDL_SCANCODE_F12:
            return KeyCode::F12;
        case SDL_SCANCODE_HOME:
            return KeyCode::Home;
        case SDL_SCANCODE_UP:
            return KeyCode::ArrowUp;
        case SDL_SCANCODE_PAGEUP:
            return KeyCode::PageUp;
        case SDL_SCANCODE_LEFT:
            return KeyCode::ArrowLeft;
        case SDL_SCANCODE_RIGHT:
            return KeyCode::ArrowRight;
        case SDL_SCANCODE_END:
            return KeyCode::End;
        case SDL_SCANCODE_DOWN:
            return KeyCode::ArrowDown;
        case SDL_SCANCODE_PAGEDOWN:
            return KeyCode::PageDown;
        case SDL_SCANCODE_INSERT:
            return KeyCode::Insert;
        case SDL_SCANCODE_DELETE:
            return KeyCode::Delete;
        case SDL_SCANCODE_SCROLLLOCK:
            return KeyCode::ScrollLock;
        case SDL_SCANCODE_KP_7:
            return KeyCode::Numpad7;
        case SDL_SCANCODE_L:
            return KeyCode::KeyL;
        case SDL_SCANCODE_N:
            return KeyCode::KeyN;
        case SDL_SCANCODE_S:
            return KeyCode::KeyS;
        default:
            break;
    }
    // Works by offset, so F1 to F10 must stay consecutive and in order in KeyCode, as they are in
    // SDL: F5 is F1 + 4.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (scancode - SDL_SCANCODE_F1));
    return KeyCode::Other;
}

void push_input(InputRing& ring, const InputEvent& event) {
    if (ring.failure) return;
    if (std::holds_alternative<engine::input::Key>(event) && !ring.events.empty()) {
        // Only Key events count here, so a KeyUp still gets in while 15 keys wait. The test comes
        // before the event budget: a surplus key is dropped quietly and does not set the failure,
        // even with 256 events queued.
        const auto keys = std::ranges::count_if(ring.events, [](const InputEvent& e) {
            return std::holds_alternative<engine::input::Key>(e);
        });
        if (static_cast<std::size_t>(keys) >= kRingKeyDowns) return;
    }
    if (ring.events.size() >= kRingEvents) {
        ring.failure = "native input event budget exceeded";
        return;
    }
    ring.events.push_back(event);
}

// The list is emptied whatever the ring accepted, so words the ring refused are gone. Since the
// ring holds 15 Key events, no more than 15 words of a long list get in. An empty list adds no
// KeyUp.
void push_key_words(InputRing& ring, KeyWords& words, WordKind kind) {
    if (kind == WordKind::KeyUp) {
        if (!words.empty()) push_input(ring, engine::input::KeyUp{words.front()});
    } else {
        const std::size_t n = std::min(words.size(), kKeyWords);
        for (std::size_t i = 0; i < n; ++i) push_input(ring, engine::input::Key{words[i]});
    }
    words.clear();
}

std::optional<std::string> queue_text(KeyWords& words, std::optional<KeyCode> key,
                                      std::optional<std::string_view> text) {
    if (text && text->size() > kTextBytes) return "native input text byte budget exceeded";
    std::optional<std::string> failure;
    // The limit counts words already in the list from earlier calls too. Words appended before a
    // failure stay in it.
    auto append = [&](std::uint16_t word) {
        if (words.size() >= kKeyWords) {
            failure = "native input key budget exceeded";
            return false;
        }
        words.push_back(word);
        return true;
    };
    // Scroll Lock gives nothing, not even the text that came with it.
    if (key == KeyCode::ScrollLock) return std::nullopt;
    if (key) {
        if (const TableEntry* e = table_entry(*key)) {
            // When the text already holds the key's character, the loop below appends it; adding
            // the table's word as well would enter it twice. Enter with the text "\r" thus gives a
            // single 13.
            const bool text_brings_it =
                e->character && text && text->find(static_cast<char>(e->word)) != std::string::npos;
            if (!text_brings_it && !append(e->word)) return failure;
        }
    }
    if (text) {
        for_each_code_point(*text, [&](std::uint32_t cp) {
            // Characters outside 1-255, the U+FFFD of malformed bytes among them, are passed over
            // and the walk goes on.
            if (cp == 0 || cp > 255) return true;
            return append(static_cast<std::uint16_t>(cp));
        });
    }
    return failure;
}

KeyOutcome handle_key_input(KeyWords& words, std::optional<KeyCode> key,
                            std::optional<std::string_view> text, const Look& look, bool control,
                            bool direct, bool repeat, bool n_is_answer) {
    auto map = [&]() -> KeyOutcome {
        if (auto failure = queue_text(words, key, text)) return Failed{*failure};
        return Unhandled{};
    };
    // In direct mode the window claims no key: F11, Ctrl+S and N are mapped like the rest.
    if (direct) return map();
    const bool classic = look.layout.preset == LayoutPreset::Classic;
    std::optional<MenuCommand> command;
    // Tested ahead of control, so F11 switches the full screen with Ctrl held too.
    if (key == KeyCode::F11) {
        command = look.fullscreen ? MenuCommand{MenuCommand::FullscreenOff{}}
                                  : MenuCommand{MenuCommand::FullscreenOn{}};
    } else if (!key) {
        // Without a physical key, N is known by its text alone, which must be exactly one letter.
        if (text && text->size() == 1 && !control && !n_is_answer &&
            (*text == "n" || *text == "N") && !classic)
            command = MenuCommand{MenuCommand::ToggleMinimap{}};
    } else if (control) {
        // Ctrl with another key leaves the command unset, and the key is mapped into words below.
        if (key == KeyCode::KeyS)
            command = MenuCommand{MenuCommand::SetShape{
                look.shape == Shape::Classic ? Shape::Square : Shape::Classic}};
    } else if (key == KeyCode::KeyN && !n_is_answer && !classic) {
        command = MenuCommand{MenuCommand::ToggleMinimap{}};
    }
    if (!command) return map();
    // A repeated command key is swallowed, giving neither a command nor a word; otherwise holding
    // F11 would flip the full screen back and forth.
    if (repeat) return Unhandled{};
    return *command;
}

std::optional<std::string> fallback_digit_text(std::optional<std::string_view> text,
                                               std::optional<char> bare_key, bool any_modifier,
                                               bool faithful) {
    // Text that is present wins even when it is empty; the bare key counts only when there is no
    // text at all.
    if (text) return std::string(*text);
    if (!any_modifier && !faithful && bare_key && *bare_key >= '1' && *bare_key <= '5')
        return std::string(1, *bare_key);
    return std::nullopt;
}

}  // namespace app::window
