/*
 * Builds the plain decision and option values that prompts start from; list_prompt combines the
 * other builders into a complete key-driven prompt.
 */
#include "ks1/play/prompts.h"

#include <string>
#include <utility>

#include "engine/core/latin1.h"

namespace ks1::prompts {

Decision new_prompt(std::uint8_t kind, std::string_view program, std::string_view routine) {
    Decision d;
    d.kind = kind;
    d.context.program = program;
    d.context.routine = routine;
    return d;
}

DecisionOption new_option(std::string_view id, std::string_view label, const Events& input) {
    return DecisionOption{std::string(id), std::string(label), input, nullptr, true};
}

// Takes the label and events by value and moves them in, sparing the copies that new_option makes.
DecisionOption new_option_owned(std::string_view id, std::string label, Events input) {
    return DecisionOption{std::string(id), std::move(label), std::move(input), nullptr, true};
}

Decision list_prompt(std::string_view program, std::string_view routine, std::uint8_t kind,
                     std::span<const OptionEntry> entries) {
    Decision d = new_prompt(kind, program, routine);
    d.options.reserve(entries.size());
    for (const OptionEntry& e : entries)
        d.options.push_back(
            new_option_owned(e.id, std::string(e.label), {engine::input::Key{e.key}}));
    // The guard keeps front() off an empty list; without entries the default id stays as
    // new_prompt left it.
    if (!d.options.empty()) d.default_id = d.options.front().id;
    return d;
}

std::string latin1_to_string(engine::ByteView text) {
    return engine::latin1::to_utf8(text);
}

}  // namespace ks1::prompts
