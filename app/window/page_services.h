#pragma once

// What the window asks of the Ovrel page's services that live outside it: the process-wide
// list of test sheets, so far. A member left empty answers nothing; tests put a recording fake
// in its place.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app::window {

struct PageServices {
    // The names of the test sheets in list order (none for a sheet without a name); tab
    // 16 + n of the page shows sheet n.
    std::function<std::vector<std::optional<std::string>>()> sheet_names;
};

// The test sheet names the services give; empty without a source.
inline std::vector<std::optional<std::string>> sheet_names(const PageServices& services) {
    return services.sheet_names ? services.sheet_names()
                                : std::vector<std::optional<std::string>>{};
}

}  // namespace app::window
