/*
 * Parses an input script and sorts its events into checkpoints and input, each list keeping the
 * script's order, to construct a harness host.
 */
#include "tests/kit/script_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace kit {

engine::harness::HarnessHost script_host(std::string_view script,
                                         const std::filesystem::path& dump_root) {
    std::vector<engine::script::ScriptEvent> input;
    std::vector<engine::script::At> checkpoints;
    auto lines = engine::script::parse(script);
    // The expectation records a failure without stopping, so value_or supplies an empty list and
    // the host is still built.
    EXPECT_TRUE(lines.has_value()) << lines.error().message;
    for (const auto& line : lines.value_or(std::vector<engine::script::ParsedLine>{})) {
        if (const auto* at = std::get_if<engine::script::At>(&line.event)) {
            checkpoints.push_back(*at);
        } else {
            input.push_back(line.event);
        }
    }
    return engine::harness::HarnessHost(std::move(input), std::move(checkpoints), dump_root);
}

}  // namespace kit
