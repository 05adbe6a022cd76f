/*
 * Carries the panel layout between TOML, the settings record, the running game's view and JSON.
 * Reading is strict about shape, and one malformed part refuses the whole layout, but it lets
 * through numbers that are merely out of range. `normalize_layout` corrects those, and
 * `apply_layout` runs it before it prunes the record and fills the view. The word tables serve the
 * reader and both output forms, so a preset or host is spelled the same in each.
 */
#include "app/look/settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace app::settings {

namespace {

using look_toml::Word;

// The numbers must equal the values of `LayoutPreset`, and those below the values of `PanelHost`:
// reading casts the number to the enum, and writing looks the enum's value up here.
constexpr std::array<Word, 2> kPresetWords{{{"modern", 0}, {"classic", 1}}};
constexpr std::array<Word, 3> kHostWords{{{"docked", 0}, {"window", 1}, {"hidden", 2}}};

// The fields of a table by name, or of an array by position; nothing for any other kind or an
// array longer than the fields.
template <std::size_t N>
std::optional<std::array<const toml::node*, N>> fields(
    const toml::node& value, const std::array<std::string_view, N>& keys) {
    // All pointers start null, which the field readers take as absent. Missing table keys and the
    // tail of a short array therefore end up alike, and table keys not asked for are ignored.
    std::array<const toml::node*, N> out{};
    if (const toml::table* table = value.as_table()) {
        for (std::size_t i = 0; i < N; ++i) out[i] = table->get(keys[i]);
        return out;
    }
    if (const toml::array* array = value.as_array(); array && array->size() <= N) {
        for (std::size_t i = 0; i < array->size(); ++i) out[i] = array->get(i);
        return out;
    }
    return std::nullopt;
}

// The order of the names fixes the array form too: `["window", [10, 20]]` sets the host and the
// position and leaves both sizes absent. Reordering them would change what such arrays mean, and
// the indices below.
std::optional<ComponentSettings> read_component(const toml::node& value) {
    const auto parts = fields<4>(value, {"host", "window_pos", "window_size", "size"});
    if (!parts) return std::nullopt;
    using U32 = std::uint32_t;
    ComponentSettings out;
    const auto host = [](const toml::node& n) {
        return look_toml::read_enum<PanelHost>(n, kHostWords);
    };
    // Positions are signed, so a window may lie at negative coordinates; the unsigned size reader
    // refuses negative numbers.
    const auto pos = [](const toml::node& n) { return look_toml::read_pair<std::int32_t>(n); };
    const auto size = [](const toml::node& n) { return look_toml::read_pair<U32>(n); };
    if (!look_toml::read_field((*parts)[0], out.host, host) ||
        !look_toml::read_set((*parts)[1], out.window_pos, pos) ||
        !look_toml::read_set((*parts)[2], out.window_size, size) ||
        !look_toml::read_set((*parts)[3], out.size, size)) {
        return std::nullopt;
    }
    return out;
}

void normalize_size(std::optional<std::pair<std::uint32_t, std::uint32_t>>& size) {
    if (!size) return;
    // One zero side discards the pair, so 0 by 600 becomes absent, while 10000 by 600 is cut to
    // 8192 by 600.
    if (size->first == 0 || size->second == 0) {
        size.reset();
        return;
    }
    size->first = std::min(size->first, look::kMaxSide);
    size->second = std::min(size->second, look::kMaxSide);
}

}  // namespace

std::optional<LayoutSettings> read_layout(const toml::node& value) {
    const auto parts = fields<3>(value, {"preset", "log_lines", "components"});
    if (!parts) return std::nullopt;
    LayoutSettings out;
    const auto preset = [](const toml::node& n) {
        return look_toml::read_enum<LayoutPreset>(n, kPresetWords);
    };
    const auto lines = [](const toml::node& n) -> std::optional<std::uint8_t> {
        // The bounds are those of the byte it is cast to. 300 refuses the layout; 200 is read and
        // later normalized to 20.
        const auto v = look_toml::read_int(n, 0, 255);
        if (!v) return std::nullopt;
        return static_cast<std::uint8_t>(*v);
    };
    if (!look_toml::read_field((*parts)[0], out.preset, preset) ||
        !look_toml::read_field((*parts)[1], out.log_lines, lines)) {
        return std::nullopt;
    }
    if (const toml::node* components = (*parts)[2]) {
        const toml::table* table = components->as_table();
        if (!table) return std::nullopt;
        for (const auto& [name, entry] : *table) {
            std::optional<ComponentSettings> component = read_component(entry);
            if (!component) return std::nullopt;
            out.components.emplace(std::string(name.str()), std::move(*component));
        }
    }
    return out;
}

void write_layout(const LayoutSettings& layout, look_toml::Writer& out) {
    out.section({"layout"});
    out.key("preset", look_toml::quoted_word(kPresetWords, layout.preset));
    out.key("log_lines", std::to_string(layout.log_lines));
    // With entries present, their own headers imply the parent table, so it is written out only
    // when there are none.
    if (layout.components.empty()) out.section({"layout", "components"});
    for (const auto& [name, component] : layout.components) {
        out.section({"layout", "components", name});
        out.key("host", look_toml::quoted_word(kHostWords, component.host));
        // An absent value gets no key, and so reads back as absent.
        if (const auto& p = component.window_pos)
            out.key("window_pos", look_toml::pair(p->first, p->second));
        if (const auto& s = component.window_size)
            out.key("window_size", look_toml::pair(s->first, s->second));
        if (const auto& s = component.size) out.key("size", look_toml::pair(s->first, s->second));
    }
}

void normalize_layout(LayoutSettings& layout) {
    layout.log_lines = std::clamp<std::uint8_t>(layout.log_lines, 2, 20);
    for (auto& [name, component] : layout.components) {
        normalize_size(component.window_size);
        normalize_size(component.size);
    }
}

// Changes the record as well as the view, so a later save writes the corrected layout. It can be
// run again on its own result, which it leaves as it is.
void apply_layout(LayoutSettings& layout, const panels::PanelRegistry& registry,
                  panels::GameView& view) {
    normalize_layout(layout);
    std::erase_if(layout.components, [&](const auto& item) {
        return std::none_of(registry.entries.begin(), registry.entries.end(),
                            [&](const panels::PanelEntry& e) { return e.name == item.first; });
    });
    view.layout_preset = static_cast<std::uint8_t>(layout.preset);
    view.log_lines = layout.log_lines;
    // The list is rebuilt from nothing, or a second call would append every override again.
    view.host_overrides.clear();
    for (const panels::PanelEntry& entry : registry.entries) {
        const auto found = layout.components.find(entry.name);
        // A panel without a stored entry gets no override at all, not a docked one.
        if (found == layout.components.end()) continue;
        // A reference, so that the correction below reaches the record too. A stored window host
        // on a panel with `may_window` false becomes docked, and is still passed on as an
        // override.
        PanelHost& host = found->second.host;
        if ((host == PanelHost::Window && !entry.may_window) ||
            (host == PanelHost::Hidden && !entry.may_hide)) {
            host = PanelHost::Docked;
        }
        view.host_overrides.emplace_back(entry.name, host);
    }
}

namespace {

// Gives null for an absent pair, so the key stays in the object.
template <typename T>
engine::json::Value json_pair(const std::optional<std::pair<T, T>>& pair) {
    if (!pair) return nullptr;
    return engine::json::Value::array({pair->first, pair->second});
}

}  // namespace

engine::json::Value serialize_component(const ComponentSettings& component) {
    engine::json::Value out = engine::json::Value::object();
    out["host"] = look_toml::word_of(kHostWords, static_cast<std::uint8_t>(component.host));
    out["window_pos"] = json_pair(component.window_pos);
    out["window_size"] = json_pair(component.window_size);
    out["size"] = json_pair(component.size);
    return out;
}

// Writes the record as it stands, without normalizing: log lines of 200 appear as 200 unless
// `normalize_layout` ran before.
engine::json::Value serialize_layout(const LayoutSettings& layout) {
    engine::json::Value out = engine::json::Value::object();
    out["preset"] = look_toml::word_of(kPresetWords, static_cast<std::uint8_t>(layout.preset));
    out["log_lines"] = layout.log_lines;
    engine::json::Value components = engine::json::Value::object();
    for (const auto& [name, component] : layout.components)
        components[name] = serialize_component(component);
    out["components"] = std::move(components);
    return out;
}

}  // namespace app::settings
