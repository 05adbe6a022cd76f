#pragma once

// The menu facility: a retained tree of submenus and entries that the window draws each frame.
// Entries are shared handles; every entry has an id, fixed by its maker or generated (unique
// within the process), which a chosen entry reports back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace app::menu {

enum class EntryKind : std::uint8_t { Submenu, Plain, Check, Separator, About };

// A 16 by 16 icon: 4 bytes a pixel (red, green, blue, alpha), rows from the top.
inline constexpr std::size_t kIconSide = 16;
inline constexpr std::size_t kIconBytes = kIconSide * kIconSide * 4;
struct Icon {
    std::array<std::uint8_t, kIconBytes> rgba{};
};

// What the About entry shows.
struct AboutMetadata {
    std::string name;
    std::string version;
    std::string license;
    std::string comments;
    std::string credits;
};

struct Entry;
using EntryRef = std::shared_ptr<Entry>;

struct Entry {
    EntryKind kind = EntryKind::Plain;
    std::string id;
    // As made: "&&" stands for one "&"; a tab starts the key hint.
    std::string label;
    bool enabled = true;
    bool checked = false;
    std::shared_ptr<const Icon> icon;    // none: no icon
    std::vector<EntryRef> children;      // submenus only
    std::optional<AboutMetadata> about;  // About entries only
    bool owner_drawn = false;            // painted by the drawer itself (the Ovrel entry)
};

// A fresh id, unique within the process; never one of the fixed ids (those hold no "#").
std::string generate_id();

EntryRef make_submenu(std::string label);
EntryRef make_plain(std::string label, std::string id, bool enabled = true);
EntryRef make_plain(std::string label);  // generated id
EntryRef make_check(std::string label, bool checked);
EntryRef make_separator();
EntryRef make_about(std::string label, AboutMetadata metadata);

// The pixels as an icon; refused (none) unless they are exactly 16 x 16 x 4 bytes.
std::optional<Icon> make_icon(std::span<const std::uint8_t> rgba);

// Tree operations; each fails, changing nothing, when `menu` is not a submenu, the position is
// past the end, or the entry to remove is not a child of `menu`.
engine::Result<void> append(Entry& menu, EntryRef entry);
engine::Result<void> insert(Entry& menu, std::size_t position, EntryRef entry);
engine::Result<void> remove(Entry& menu, const Entry& entry);

// The entry with the id in the tree below `menu` (depth first, `menu` itself included).
Entry* find(Entry& menu, std::string_view id);

// A label split for drawing: the text with "&&" shown as "&", and the key hint after a tab.
struct DrawnLabel {
    std::string text;
    std::string hint;
};
DrawnLabel drawn_label(std::string_view label);

// Every "&" written "&&", for labels made from data.
std::string escape_ampersands(std::string_view text);

}  // namespace app::menu
