#pragma once

// The one way this program reads TOML. toml++ recurses once per bracket, brace and dotted-key
// part, and 3.3 reaches undefined behaviour on some non-ASCII code points, so every text passes
// a guard and toml++ never sees a byte above 0x7F: a size cap, a nesting and dotted-key depth;
// each non-ASCII character of a string handed on as a \u or \U escape (a literal string as a
// basic one), of a comment as a blank; any other byte above 0x7F refused (TOML 1.0 allows none
// outside strings and comments), as is text that is not UTF-8. A leading byte-order mark is
// allowed.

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
    Escape,      // a byte above 0x7F right after an escaping backslash
    NotUtf8,     // a byte sequence that is no UTF-8 character
    Syntax,      // what toml++ refused
};

struct Error {
    Fault fault;
    std::string text;  // "<name>: <what>", naming line and column where toml++ gives them
};

// The text toml++ is handed: the same document in ASCII alone, or why the guard refuses it.
std::expected<std::string, Fault> to_ascii(std::string_view text, const Limits& limits = {});

// Why the guard refuses the text, or nothing when toml++ may parse it.
std::optional<Fault> check(std::string_view text, const Limits& limits = {});

// The guarded parse: the document, or an error naming the file.
std::expected<toml::table, Error> parse(std::string_view text, std::string_view name,
                                        const Limits& limits = {});

}  // namespace app::toml_read
