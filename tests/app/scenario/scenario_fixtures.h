#pragma once

// Scenario file texts for the validator's tests and the fuzz seeds: each with the message that
// refuses it, or the empty text when it is accepted.

#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

struct Case {
    std::string name;
    std::string text;
    std::string message;  // "" when accepted
};

// [meta] of the given format with `meta_extra` lines, a [place], then `rest`.
std::string place_file(std::string_view format, std::string_view meta_extra, std::string_view rest);

std::vector<Case> file_cases();

// The same document written in another order: the header blocks in descending name order (the
// elements of one array of tables kept in their order) and each block's key lines reversed.
std::string shuffled(std::string_view text);

}  // namespace fixtures
