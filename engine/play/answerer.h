#pragma once

#include <optional>
#include <string_view>

#include "engine/core/result.h"
#include "engine/play/session.h"

// Applies answers to a session's pending decision: checks them against what the decision
// offers (option ids and the answer grammar: waits, moves, cells, rows, texts, numbers) and
// turns them into native input, a deferred stage action or a time grant, with a journal entry.
namespace engine::answerer {

// What an accepted answer turns into before it is committed.
struct NativeAnswer {
    play::Events input;
    std::optional<std::uint32_t> label_hash;
    play::TimeGrant grant;
    play::StageAction action;
};

// Nothing, or a refusal beginning "play: " that leaves the session unchanged.
Result<void> choose(play::PlaySession& session, play::Answer answer);

Result<NativeAnswer> text_answer(const play::Decision& decision, std::string_view text);

// The most characters a text for this field may have: one fewer than its buffer holds (the
// terminator), and, with a width, no more than its narrowest accepted character fits.
std::size_t text_capacity(const play::Charset& charset,
                          const std::optional<play::FieldWidth>& width, std::size_t max_len);

// "row,column" of signed 16-bit decimal numbers.
Result<play::Cell> parse_cell(std::string_view text);

// Refuses Idle and Boundary events; adds a KeyUp after each Key not followed by its release.
Result<play::Events> expand_input(const play::Events& events);

}  // namespace engine::answerer
