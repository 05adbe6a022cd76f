#pragma once

// The Ovrel page's own state in the window and the events that change it: showing, tabs, the
// kind of a bug report, typed text and scrolling.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace app::ovrel {

// Tab numbers of the page; tab 16 + n shows test sheet n.
inline constexpr std::uint8_t kTabBug = 0;
inline constexpr std::uint8_t kTabHelp = 1;
inline constexpr std::uint8_t kTabJournal = 2;
inline constexpr std::uint8_t kTabMap = 3;
inline constexpr std::uint8_t kTabCharacters = 4;
inline constexpr std::uint8_t kTabLog = 9;
inline constexpr std::uint8_t kTabTest = 16;

// Kinds of bug report.
inline constexpr std::uint8_t kKindBug = 0;
inline constexpr std::uint8_t kKindQol = 1;
inline constexpr std::uint8_t kKindQuestion = 2;

// Typed texts are at most this many UTF-8 bytes.
inline constexpr std::size_t kMaxTypedBytes = 1024;

struct PageState {
    bool shown = false;
    std::uint8_t tab = kTabBug;
    std::uint8_t kind = kKindBug;
    std::uint64_t scroll = 0;  // lines
    std::string bug_text;      // UTF-8
    std::string note_text;     // UTF-8
    std::string status;
    bool operator==(const PageState&) const = default;
};

namespace page_event {
struct Show {};
struct Hide {};
struct SelectTab {
    std::uint8_t tab = 0;
};
struct SelectKind {
    std::uint8_t kind = 0;
};
struct Type {
    char32_t ch = 0;
};
struct Backspace {};
struct Submit {};
struct Scroll {
    std::int32_t lines = 0;
};
}  // namespace page_event

using PageEvent =
    std::variant<page_event::Show, page_event::Hide, page_event::SelectTab, page_event::SelectKind,
                 page_event::Type, page_event::Backspace, page_event::Submit, page_event::Scroll>;

// Applies one event to the page's state. Submitting is the page handling's own business.
void apply_page_event(PageState& state, const PageEvent& event);

}  // namespace app::ovrel
