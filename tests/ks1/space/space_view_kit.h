#pragma once

#include <algorithm>
#include <string>
#include <utility>

#include "engine/present/textlog.h"
#include "ks1/space/space_game.h"

// Reading back what the space screens drew as text.
namespace space_view_test {

// The shown characters whose cells start on rows first..last of a page, left to right, a "/"
// between rows.
inline std::string text_in_rows(const ks1::SpaceGame& g, unsigned page, int first, int last) {
    auto runs = engine::textlog::page_text(g.assets.fb, page).shown;
    std::erase_if(runs, [&](const auto& r) { return r.y < first || r.y > last; });
    std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
        return std::pair(a.y, a.x) < std::pair(b.y, b.x);
    });
    std::string out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0 && runs[i].y != runs[i - 1].y) out.push_back('/');
        out.append(runs[i].text.begin(), runs[i].text.end());
    }
    return out;
}

}  // namespace space_view_test
