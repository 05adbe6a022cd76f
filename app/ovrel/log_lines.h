#pragma once

// The Log tab's rows: every entry the combat log still holds, oldest first, wrapped to the
// page, with the party members' names picked out in their slot colours and the first row of
// each round or encounter marked.

#include <cstdint>
#include <string>
#include <vector>

#include "app/ovrel/layout.h"
#include "app/panels/game_view.h"
#include "ks1/ui/scene.h"

namespace app::ovrel {

struct LogSegment {
    std::string text;
    std::uint8_t colour = 0;  // 0 ordinary text; 1..5 the name of the member in slot 1..5
    bool operator==(const LogSegment&) const = default;
};

struct LogRow {
    bool marked = false;  // the first row of a line that begins a round or an encounter
    std::vector<LogSegment> segments;  // in reading order, none empty
    bool operator==(const LogRow&) const = default;
};

// The line text of one combat-log entry: a text as it is, a glyph group read in screen order.
std::string entry_line(const combat_log::Entry& entry);

std::vector<LogRow> screen_text_lines(const ks1::scene::Scene& scene,
                                      const combat_log::CombatLog& log, const PageFont& font);

}  // namespace app::ovrel
