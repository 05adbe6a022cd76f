/*
 * Stands in for the host with queues, flags and maps that a test fills beforehand and inspects
 * afterwards. FakeHost's methods log their name in `calls` before they act, apart from
 * next_command and file_text. The derived hosts override a few methods to feed keys or answers at
 * set moments, then hand over to FakeHost, which keeps the queues and the log.
 */
#include "tests/kit/fake_host.h"

#include <stdexcept>

#include "engine/io/input.h"

namespace kit {

bool FakeHost::agent_driven() {
    calls.emplace_back("agent_driven");
    return agent;
}

bool FakeHost::observes_state() {
    calls.emplace_back("observes_state");
    return observes;
}

bool FakeHost::wants_decision() {
    calls.emplace_back("wants_decision");
    return decisions;
}

void FakeHost::present_decision(engine::play::Decision&& decision) {
    calls.emplace_back("present_decision");
    presented.push_back(std::move(decision));
}

void FakeHost::store_save(std::string_view tag, engine::OfferedSave save) {
    calls.emplace_back("store_save");
    saves.emplace_back(std::string(tag), save.complete());
}

std::optional<engine::play::TransportState> FakeHost::take_transport() {
    calls.emplace_back("take_transport");
    // Hands out a copy and keeps the member, so a further call gets the same state again.
    return transport;
}

std::optional<engine::play::TransportState> FakeHost::install_transport(
    engine::play::TransportState state) {
    calls.emplace_back("install_transport");
    // A returned state means refusal and gives the caller its state back; an empty result means it
    // was taken.
    if (refuse_transport) return state;
    installed.push_back(std::move(state));
    return std::nullopt;
}

bool FakeHost::stop_requested() {
    calls.emplace_back("stop_requested");
    return stop;
}

engine::Result<std::optional<std::uint32_t>> FakeHost::clock_checkpoint(std::string_view name) {
    calls.emplace_back("clock_checkpoint");
    // A name the test did not list is a successful result without a value, not an error.
    if (auto it = checkpoints.find(name); it != checkpoints.end()) return it->second;
    return std::optional<std::uint32_t>();
}

bool FakeHost::scripted_input_pending() {
    calls.emplace_back("scripted_input_pending");
    return scripted;
}

bool FakeHost::dumps_enabled() {
    calls.emplace_back("dumps_enabled");
    return dumps;
}

void FakeHost::write_dump(std::string_view name, engine::ByteView bytes, bool append) {
    calls.emplace_back("write_dump");
    engine::Bytes& file = files[std::string(name)];
    // Without `append` the earlier contents are dropped. A new name starts empty either way, so
    // appending to it works.
    if (!append) file.clear();
    file.insert(file.end(), bytes.begin(), bytes.end());
}

std::uint16_t FakeHost::read_key() {
    calls.emplace_back("read_key");
    // Does not wait: an empty queue gives 0.
    if (keys.empty()) return 0;
    const std::uint16_t key = keys.front();
    keys.pop_front();
    return key;
}

bool FakeHost::key_available() {
    calls.emplace_back("key_available");
    // keys_ready can announce a key while the queue is empty; read_key then returns 0.
    return keys_ready || !keys.empty();
}

void FakeHost::release_key() {
    calls.emplace_back("release_key");
}

void FakeHost::write_step(const engine::StepRecord& record) {
    calls.emplace_back("write_step");
    ++steps;
    if (on_step) on_step(record);
}

void FakeHost::present(std::span<const std::uint32_t> pixels) {
    calls.emplace_back("present");
    engine::frames::update_copy(last_frame, last_frame_held, pixels, presented_revision());
}

void FakeHost::play_sound(std::uint32_t sound, std::uint32_t rate, engine::Bytes levels,
                          std::uint8_t end_level) {
    calls.emplace_back("play_sound");
    sounds.push_back(Sound{sound, rate, std::move(levels), end_level});
}

engine::input::InputEvent FakeHost::poll_event(engine::Clock& clock) {
    calls.emplace_back("poll_event");
    if (events.empty()) {
        // Without this wait, a loop polling for input would get Idle over and over with no tick
        // waited for in between.
        clock.wait_tick();
        return engine::input::Idle{};
    }
    engine::input::InputEvent event = events.front();
    events.pop_front();
    return event;
}

bool FakeHost::more_input() {
    calls.emplace_back("more_input");
    return !events.empty();
}

void FakeHost::notify(engine::AnyRef value) {
    calls.emplace_back("notify");
    if (on_notify) on_notify(value);
}

// A file that was never written and an empty one both give an empty string.
std::string FakeHost::file_text(std::string_view name) const {
    auto it = files.find(std::string(name));
    return it == files.end() ? std::string() : std::string(it->second.begin(), it->second.end());
}

void ScreenKeysHost::present(std::span<const std::uint32_t> pixels) {
    FakeHost::present(pixels);
    presented_ = true;
}

KeyNamesHost::KeyNamesHost(const std::vector<std::string>& names) {
    // Only two names are translated; of any other the first character counts, so "y" gives 0x79.
    // An empty name throws std::out_of_range from at(0).
    for (const std::string& n : names)
        keys.push_back(n == "Return" ? engine::input::keys::kEnter
                       : n == "Down" ? engine::input::keys::kCursorDown
                                     : static_cast<std::uint16_t>(n.at(0)));
}

std::uint16_t KeyNamesHost::read_key() {
    // Answers Esc once the list is used up, instead of the 0 FakeHost would give, and leaves a
    // flag for the test to check. This answer is not logged in `calls`.
    if (keys.empty()) {
        asked_past_the_list = true;
        return engine::input::keys::kEsc;
    }
    return FakeHost::read_key();
}

engine::input::InputEvent ScreenKeysHost::poll_event(engine::Clock& clock) {
    // Releases one script key per wait that follows a new picture; several pictures in a row still
    // bring only one key. Events already queued go first and leave the mark set. With no new
    // picture since the last key, the poll falls through to FakeHost and can come back Idle.
    if (presented_ && events.empty()) {
        if (script.empty()) throw std::runtime_error("kit: a key wait beyond the key script");
        events.push_back(engine::input::Key{script.front()});
        script.pop_front();
        presented_ = false;
    }
    return FakeHost::poll_event(clock);
}

AgentDecisionHost::AgentDecisionHost() {
    agent = true;
    decisions = true;
}

bool AgentDecisionHost::wants_decision() {
    // FakeHost is asked first so that the query is logged even while a decision is pending. No
    // further decision is wanted until an input event has been polled.
    return FakeHost::wants_decision() && !pending_;
}

void AgentDecisionHost::present_decision(engine::play::Decision&& decision) {
    pending_ = true;
    FakeHost::present_decision(std::move(decision));
}

engine::input::InputEvent AgentDecisionHost::poll_event(engine::Clock& clock) {
    // Throws where FakeHost would wait a tick and return Idle, so a test short of input stops here
    // instead of polling on.
    if (events.empty()) throw std::runtime_error("kit: the agent has no input left");
    // Taking an event counts as the answer, so the next decision may be presented.
    pending_ = false;
    return FakeHost::poll_event(clock);
}

// Not logged in `calls`: the ground loop asks at every pass.
std::any FakeHost::next_command() {
    // An empty std::any means that no command is queued.
    if (commands.empty()) return {};
    std::any next = std::move(commands.front());
    commands.pop_front();
    return next;
}

}  // namespace kit
