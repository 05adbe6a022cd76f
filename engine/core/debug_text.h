#pragma once

#include <string>
#include <string_view>

// The quoting of texts in the debug text forms that feed state hashes: Unicode-aware, with a
// frozen table of the characters that do not print.
namespace engine::debug_text {

// True for the code points of the general categories Cc, Cf, Zl, Zp, Zs (except U+0020), Co
// and Cn, as Unicode 15.0 assigns them; the table never follows later versions.
bool nonprinting(char32_t c);

// The text in double quotes: a double quote and a backslash get a backslash before them; tab,
// line feed, carriage return and NUL are written \t, \n, \r and \0; other non-printing
// characters \u{code} in lower-case hexadecimal; every other character unchanged. A byte that
// is not part of well-formed UTF-8 is written \x and two lower-case hexadecimal digits, a form
// that no well-formed text produces, so distinct byte strings keep distinct texts.
std::string quoted(std::string_view text);

}  // namespace engine::debug_text
