/*
 * Makes the nodes of the menu tree, then edits and searches the tree and converts labels. The
 * makers share one helper that sets kind, label and id; a plain entry may bring its own id, the
 * other kinds get a generated one. Appending is insertion at the end, so the checks for adding
 * stand in one place and run before the child list changes. Of the two label functions, one
 * doubles the ampersands of data and the other undoes that for drawing.
 */
#include "app/menu/model.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace app::menu {

namespace {

engine::Result<void> need_submenu(const Entry& menu) {
    if (menu.kind != EntryKind::Submenu)
        return engine::fail("\"" + menu.label + "\" (" + menu.id + ") is not a submenu");
    return {};
}

EntryRef make(EntryKind kind, std::string label, std::string id) {
    auto entry = std::make_shared<Entry>();
    entry->kind = kind;
    entry->label = std::move(label);
    entry->id = std::move(id);
    return entry;
}

}  // namespace

std::string generate_id() {
    static std::atomic<std::uint64_t> next{1};
    // fetch_add returns the old value, so the first ids are "#1" and "#2", and two threads cannot
    // draw the same number.
    return "#" + std::to_string(next.fetch_add(1));
}

EntryRef make_submenu(std::string label) {
    return make(EntryKind::Submenu, std::move(label), generate_id());
}

EntryRef make_plain(std::string label, std::string id, bool enabled) {
    EntryRef entry = make(EntryKind::Plain, std::move(label), std::move(id));
    entry->enabled = enabled;
    return entry;
}

EntryRef make_plain(std::string label) {
    return make_plain(std::move(label), generate_id());
}

EntryRef make_check(std::string label, bool checked) {
    EntryRef entry = make(EntryKind::Check, std::move(label), generate_id());
    entry->checked = checked;
    return entry;
}

EntryRef make_separator() {
    return make(EntryKind::Separator, {}, generate_id());
}

EntryRef make_about(std::string label, AboutMetadata metadata) {
    EntryRef entry = make(EntryKind::About, std::move(label), generate_id());
    entry->about = std::move(metadata);
    return entry;
}

std::optional<Icon> make_icon(std::span<const std::uint8_t> rgba) {
    // The copy below writes as many bytes as the source holds: a longer span would run past the
    // array, a shorter one would leave the last pixels at zero.
    if (rgba.size() != kIconBytes) return std::nullopt;
    Icon icon;
    std::copy(rgba.begin(), rgba.end(), icon.rgba.begin());
    return icon;
}

engine::Result<void> append(Entry& menu, EntryRef entry) {
    return insert(menu, menu.children.size(), std::move(entry));
}

engine::Result<void> insert(Entry& menu, std::size_t position, EntryRef entry) {
    if (auto ok = need_submenu(menu); !ok) return ok;
    if (!entry) return engine::fail("no entry to add to \"" + menu.label + "\"");
    if (position > menu.children.size())
        return engine::fail("position " + std::to_string(position) + " is past the end of \"" +
                            menu.label + "\" (" + std::to_string(menu.children.size()) +
                            " entries)");
    menu.children.insert(menu.children.begin() + static_cast<std::ptrdiff_t>(position),
                         std::move(entry));
    return {};
}

engine::Result<void> remove(Entry& menu, const Entry& entry) {
    if (auto ok = need_submenu(menu); !ok) return ok;
    // Children are compared by address, so another entry with the same label or id does not match.
    const auto found = std::find_if(menu.children.begin(), menu.children.end(),
                                    [&](const EntryRef& child) { return child.get() == &entry; });
    if (found == menu.children.end())
        return engine::fail("\"" + entry.label + "\" is not an entry of \"" + menu.label + "\"");
    menu.children.erase(found);
    return {};
}

Entry* find(Entry& menu, std::string_view id) {
    // The menu is tested before its children, so the first match in drawing order wins when ids
    // repeat. The tree keeps ownership of the result.
    if (menu.id == id) return &menu;
    for (const EntryRef& child : menu.children)
        if (Entry* found = find(*child, id)) return found;
    return nullptr;
}

DrawnLabel drawn_label(std::string_view label) {
    DrawnLabel out;
    const std::size_t tab = label.find('\t');
    // Without a tab, npos makes this the whole label. "Help\t?" gives the text "Help" and the hint
    // "?"; ampersands in the hint stay as written.
    const std::string_view text = label.substr(0, tab);
    if (tab != std::string_view::npos) out.hint = std::string(label.substr(tab + 1));
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.text += text[i];
        // The second "&" of a pair is skipped: "A&&B" becomes "A&B", "&&&" becomes "&&", and a
        // lone "&" is kept.
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
    }
    return out;
}

std::string escape_ampersands(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

}  // namespace app::menu
