#pragma once

// The panel layout inside the look settings: reading and writing its part of look.toml,
// bringing it into range and applying it to the panel registry.

#include <optional>

#include "engine/core/json/value.h"

#include "app/look/look.h"
#include "app/look/look_toml.h"
#include "app/panels/game_view.h"
#include "app/panels/registry.h"

namespace app::settings {

// The `layout` value: a table (or an array of preset, log lines, components); nothing when any
// part of it is malformed. Log lines come back as read (0..255); normalizing corrects them.
std::optional<LayoutSettings> read_layout(const toml::node& value);

// The [layout] section and one [layout.components."Name"] section per entry, in byte order of
// the names; an empty [layout.components] when there is none.
void write_layout(const LayoutSettings& layout, look_toml::Writer& out);

// Log lines into 2..20; a window size or size with a zero side cleared, other sides cut to 8192.
void normalize_layout(LayoutSettings& layout);

// Normalizes the record, drops entries of unregistered names, copies preset and log lines into
// the view and rebuilds its host-override list in registry order, turning a stored host that
// the panel does not honour into docked, in the record too.
void apply_layout(LayoutSettings& layout, const panels::PanelRegistry& registry,
                  panels::GameView& view);

// The JSON form of the record, as report bundles carry the look settings: "preset" as its
// text, "log_lines" and "components" keyed by panel name in key order.
engine::json::Value serialize_layout(const LayoutSettings& layout);

// One component: "host" as its text, then "window_pos", "window_size" and "size" as arrays of
// two numbers, null when absent.
engine::json::Value serialize_component(const ComponentSettings& component);

}  // namespace app::settings
