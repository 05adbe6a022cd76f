#include "app/panels/panel_part_seams.h"

#include <algorithm>

namespace app::tooltip {

std::optional<Placement> placement(const panels::PanelRegistry& /*registry*/,
                                   const ks1::scene::Scene& /*scene*/,
                                   const panels::GameView& /*view*/) {
    return std::nullopt;
}

}  // namespace app::tooltip

namespace app::combat_log {

std::vector<std::string> key_help(const ks1::scene::Scene& /*scene*/,
                                  const panels::GameView& /*view*/, std::uint32_t /*width*/) {
    return {};
}

std::vector<std::string> balanced_wrap(std::string_view text, std::size_t n) {
    std::vector<std::string> lines = side_panel::wrap_words(text, n);
    if (lines.size() <= 1) return lines;
    for (std::size_t w = 1; w < n; ++w) {
        std::vector<std::string> narrower = side_panel::wrap_words(text, w);
        if (narrower.size() == lines.size()) return narrower;
    }
    return lines;
}

std::vector<std::string> wrap_lines(const CombatLog& log, std::uint32_t width,
                                    std::string_view first, std::string_view second) {
    std::vector<std::string> out;
    if (width == 0) return out;
    const std::size_t n = std::max<std::size_t>(width / 6, 1);
    for (std::size_t i = 0; i < log.entries.size(); ++i) {
        const std::string& text = log.entries[i].text;
        if (i + 1 == log.entries.size() && (text == first || text == second)) continue;
        for (std::string& line : balanced_wrap(text, n)) out.push_back(std::move(line));
    }
    return out;
}

}  // namespace app::combat_log

