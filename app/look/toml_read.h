#pragma once

// The one way this program reads TOML. toml++ recurses once per bracket, brace and dotted-key
// part, and reaches undefined behaviour on some non-ASCII code points outside strings, so every
// text passes a guard before toml++ sees it: a size cap, a nesting and dotted-key depth, no
// byte above 0x7F outside strings and comments (TOML 1.0 allows none there), and none right
// after an escaping backslash (where toml++ 3.3 reads past what it checked). A leading UTF-8
// byte-order mark is allowed.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace app::toml_read {

// The defaults: 1 MiB, 64 levels of brackets and braces and 64 dotted-key parts, which keeps
// toml++'s recursion far from the stack's end. Dots count where they part keys (in table
// headers and before a key's "="), not inside values such as numbers.
struct Limits {
    std::size_t max_bytes = 1024 * 1024;
    int max_nested = 64;               // brackets and braces open at once, and dots in one key
    int max_statement = INT_MAX;       // brackets, braces and dots in one statement
    std::size_t max_total = SIZE_MAX;  // brackets, braces and dots in the whole text
};

// Scenario files and the data files beside them, wherever they are read: 127 levels.
inline constexpr Limits kScenarioLimits{.max_nested = 127};

enum class Fault : std::uint8_t {
    TooLarge,    // more than `max_bytes`
    OverLimits,  // nesting, dots or brackets beyond the limits
    NonAscii,    // a byte above 0x7F outside strings and comments
    Unclosed,    // a string left open (or a single-line string broken by a line end)
    Escape,      // a byte above 0x7F right after a backslash or a line-ending backslash
    Syntax,      // what toml++ refused
};

struct Error {
    Fault fault;
    std::string text;  // "<name>: <what>", naming line and column where toml++ gives them
};

// Why the guard refuses the text, or nothing when toml++ may parse it.
std::optional<Fault> check(std::string_view text, const Limits& limits = {});

// The guarded parse: the document, or an error naming the file.
std::expected<toml::table, Error> parse(std::string_view text, std::string_view name,
                                        const Limits& limits = {});

}  // namespace app::toml_read
