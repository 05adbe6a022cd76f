#pragma once

// What the window asks of the Ovrel page's own components; so far the process-wide list of
// test sheets. The window holds one `PageServices`; the base class answers for components that
// are not built: nothing for the queries. Tests put a fake in its place.

#include <optional>
#include <string>
#include <vector>

namespace app::window {

struct TestSheet {
    std::optional<std::string> name;
};

class PageServices {
public:
    virtual ~PageServices() = default;

    // The process-wide list of test sheets, read under its lock; tab 16 + n shows sheet n.
    virtual std::vector<TestSheet> sheets() { return {}; }
};

}  // namespace app::window
