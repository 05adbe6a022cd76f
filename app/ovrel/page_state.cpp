#include "app/ovrel/page_state.h"

#include <algorithm>
#include <limits>

namespace app::ovrel {

namespace {

// The UTF-8 form of a Unicode scalar value; empty for surrogates and values past U+10FFFF.
std::string utf8_of(char32_t c) {
    std::string out;
    const auto v = static_cast<std::uint32_t>(c);
    auto put = [&out](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
    if (v < 0x80) {
        put(v);
    } else if (v < 0x800) {
        put(0xC0 | (v >> 6));
        put(0x80 | (v & 0x3F));
    } else if (v >= 0xD800 && v <= 0xDFFF) {
        // not a scalar value
    } else if (v < 0x10000) {
        put(0xE0 | (v >> 12));
        put(0x80 | ((v >> 6) & 0x3F));
        put(0x80 | (v & 0x3F));
    } else if (v <= 0x10FFFF) {
        put(0xF0 | (v >> 18));
        put(0x80 | ((v >> 12) & 0x3F));
        put(0x80 | ((v >> 6) & 0x3F));
        put(0x80 | (v & 0x3F));
    }
    return out;
}

// The text typed on the current tab: the bug report on the Bug tab, the note on the Journal
// tab, the FAIL note in the status line on the Test tab, none elsewhere.
std::string* typed_text(PageState& state) {
    if (state.tab == kTabBug) return &state.bug_text;
    if (state.tab == kTabJournal) return &state.note_text;
    if (state.tab >= kTabTest) return &state.status;
    return nullptr;
}

struct Apply {
    PageState& state;

    void operator()(const page_event::Show&) const { state.shown = true; }
    void operator()(const page_event::Hide&) const { state.shown = false; }
    void operator()(const page_event::SelectTab& e) const {
        state.tab = e.tab;
        state.scroll = 0;
        state.status.clear();
    }
    void operator()(const page_event::SelectKind& e) const {
        state.kind = std::min(e.kind, kKindQuestion);
    }
    void operator()(const page_event::Type& e) const {
        const auto c = static_cast<std::uint32_t>(e.ch);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return;
        std::string* text = typed_text(state);
        if (text == nullptr) return;
        const std::string bytes = utf8_of(e.ch);
        if (bytes.empty() || text->size() + bytes.size() > kMaxTypedBytes) return;
        *text += bytes;
    }
    void operator()(const page_event::Backspace&) const {
        std::string* text = typed_text(state);
        if (text == nullptr || text->empty()) return;
        // Continuation bytes first, then the lead byte: one whole code point.
        while (text->size() > 1 && (static_cast<unsigned char>(text->back()) & 0xC0) == 0x80)
            text->pop_back();
        text->pop_back();
    }
    void operator()(const page_event::Submit&) const {}
    void operator()(const page_event::Scroll& e) const {
        if (e.lines < 0) {
            const std::uint64_t down = static_cast<std::uint64_t>(-std::int64_t{e.lines});
            state.scroll = state.scroll > down ? state.scroll - down : 0;
        } else {
            const auto up = static_cast<std::uint64_t>(e.lines);
            constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
            state.scroll = kTop - state.scroll < up ? kTop : state.scroll + up;
        }
    }
};

}  // namespace

void apply_page_event(PageState& state, const PageEvent& event) {
    std::visit(Apply{state}, event);
}

}  // namespace app::ovrel
