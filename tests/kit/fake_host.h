#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/io/host.h"
#include "engine/play/decision.h"

namespace kit {

// A GameHost scripted by its test. Input comes from queues, answers from public fields, and the
// calls a stage makes are logged by name in order. Operations not listed keep their defaults.
class FakeHost : public engine::GameHost {
public:
    // Answers.
    bool agent = false;
    bool observes = false;
    bool decisions = false;
    bool dumps = false;
    bool scripted = false;
    bool stop = false;
    bool keys_ready = false;
    std::optional<std::filesystem::path> location;  // save_location
    // take_transport answers a copy; install_transport gives the state back (a refusal) while
    // `refuse_transport` is set, else keeps it in `installed`.
    std::optional<engine::play::TransportState> transport;
    bool refuse_transport = false;
    // clock_checkpoint answers by name; a name without an entry gets no tick.
    std::map<std::string, engine::Result<std::optional<std::uint32_t>>, std::less<>> checkpoints;

    // Input. poll_event takes from the front; when the queue is empty it lets one tick pass on
    // the given clock and answers Idle, as the key-queue hosts do.
    std::deque<engine::input::InputEvent> events;
    std::deque<std::uint16_t> keys;      // read_key takes from the front; 0 when empty
    engine::PointerState pointer_state;  // what pointer answers (not logged in `calls`)
    std::deque<std::any> commands;       // next_command takes from the front; nothing when empty

    // What the stage handed over.
    std::vector<std::string> calls;              // operation names, in call order
    std::map<std::string, engine::Bytes> files;  // write_dump results: replaced or appended
    std::vector<std::pair<std::string, engine::Bytes>> saves;  // store_save: tag and image
    std::vector<std::uint32_t> last_frame;                     // the last present
    engine::frames::FrameTag last_frame_held;                  // which captured frame it is
    std::vector<engine::play::Decision> presented;             // present_decision, in order
    std::vector<engine::play::TransportState> installed;       // install_transport, accepted
    std::size_t steps = 0;                                     // write_step calls
    std::function<void(const engine::StepRecord&)> on_step;    // sees each step record
    std::function<void(engine::AnyRef)> on_notify;             // sees each notification
    struct Sound {
        std::uint32_t number = 0;
        std::uint32_t rate = 0;
        engine::Bytes levels;
        std::uint8_t end_level = 0;
    };
    std::vector<Sound> sounds;                                         // play_sound, in order
    std::vector<std::pair<std::int16_t, std::int16_t>> pointer_moves;  // set_pointer, in order

    bool agent_driven() override;
    bool observes_state() override;
    bool wants_decision() override;
    void present_decision(engine::play::Decision&& decision) override;
    void store_save(std::string_view tag, engine::OfferedSave save) override;
    std::optional<engine::play::TransportState> take_transport() override;
    std::optional<engine::play::TransportState> install_transport(
        engine::play::TransportState state) override;
    bool stop_requested() override;
    std::optional<std::filesystem::path> save_location() override { return location; }
    engine::Result<std::optional<std::uint32_t>> clock_checkpoint(std::string_view name) override;
    bool scripted_input_pending() override;
    bool dumps_enabled() override;
    void write_dump(std::string_view name, engine::ByteView bytes, bool append) override;
    std::uint16_t read_key() override;
    bool key_available() override;
    void release_key() override;
    void write_step(const engine::StepRecord& record) override;
    void present(std::span<const std::uint32_t> pixels) override;
    void play_sound(std::uint32_t sound, std::uint32_t rate, engine::Bytes levels,
                    std::uint8_t end_level) override;
    engine::input::InputEvent poll_event(engine::Clock& clock) override;
    bool more_input() override;
    engine::PointerState pointer() override { return pointer_state; }
    void set_pointer(std::int16_t x, std::int16_t y) override { pointer_moves.emplace_back(x, y); }
    void notify(engine::AnyRef value) override;
    std::any next_command() override;

    // The text of a dump written so far, empty when there is none.
    std::string file_text(std::string_view name) const;
};

// A FakeHost whose keys answer the screens: after a screen was presented, the next poll that
// finds the event queue empty takes the next key of the script. Such a poll when the script is
// used up throws instead of letting the game wait for ever.
class ScreenKeysHost : public FakeHost {
public:
    std::deque<std::uint16_t> script;

    void present(std::span<const std::uint32_t> pixels) override;
    engine::input::InputEvent poll_event(engine::Clock& clock) override;

private:
    bool presented_ = false;
};

// A FakeHost that types key names (xdotool's: "Return", "Down", or the character). Asked for a
// key past the list it answers Esc and notes it, so that keys that do not reach the end cannot
// leave the game waiting.
class KeyNamesHost : public FakeHost {
public:
    explicit KeyNamesHost(const std::vector<std::string>& names);
    std::uint16_t read_key() override;
    bool asked_past_the_list = false;
};

// A FakeHost for an agent as the play session serves one: no decision is wanted while one is
// pending, and the next input answers it (a plain FakeHost keeps wanting one, so a stage that
// hands frames to an agent never polls its input). A poll with no input left throws instead of
// letting the game wait for ever.
class AgentDecisionHost : public FakeHost {
public:
    AgentDecisionHost();

    bool wants_decision() override;
    void present_decision(engine::play::Decision&& decision) override;
    engine::input::InputEvent poll_event(engine::Clock& clock) override;

private:
    bool pending_ = false;
};

}  // namespace kit
