#pragma once

#include <any>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "engine/core/frame_copy.h"
#include "engine/core/result.h"
#include "engine/io/clock.h"
#include "engine/io/input.h"
#include "engine/io/save_image.h"
#include "engine/io/step.h"
#include "engine/play/transport.h"

namespace engine::play {
struct Decision;
}

namespace engine {

// The pointer in 1990 screen coordinates.
struct PointerState {
    std::uint16_t buttons = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool operator==(const PointerState&) const = default;
};

// A mutable reference to a value of any type. Typed notifications travel this way: the host
// asks for the types it knows and ignores the rest.
class AnyRef {
public:
    template <typename T>
    explicit AnyRef(T& value) : ptr_(&value), type_(&typeid(T)) {}

    // The value when it is a T, else null.
    template <typename T>
    T* get() const {
        return *type_ == typeid(T) ? static_cast<T*>(ptr_) : nullptr;
    }

private:
    void* ptr_;
    const std::type_info* type_;
};

inline constexpr std::string_view kNoStepStreaming = "input: step streaming is unavailable";

// Everything that leaves or enters a stage goes through its host: input, decisions, frames,
// sounds, saves, dumps and typed notifications. Operations are declared in their slot order;
// a host that has nothing to offer for one keeps its default. Called only from the thread that
// runs the stage.
class GameHost {
public:
    virtual ~GameHost() = default;

    // 0: an agent drives the game: no autosave, no quick-save keys; notes also go to notify.
    virtual bool agent_driven() { return false; }
    // 1: the host wants a StateProbe through notify after every input poll.
    virtual bool observes_state() { return false; }
    // 2: asked at every choice point; only when true is a decision built and presented.
    virtual bool wants_decision() { return false; }
    // 3: the decision of the choice point, handed over; the host answers later with input.
    virtual void present_decision(play::Decision&& /*decision*/) {}
    // 4: a save image taken at the site `tag`, perhaps still to be sealed (OfferedSave); the
    // host may keep the latest.
    virtual void store_save(std::string_view /*tag*/, OfferedSave /*save*/) {}
    // 5: moves the host's transport state out, for a save's play section.
    virtual std::optional<play::TransportState> take_transport() { return std::nullopt; }
    // 6: gives a restored transport state to the host; the default drops it.
    virtual std::optional<play::TransportState> install_transport(play::TransportState /*state*/) {
        return std::nullopt;
    }
    // 7: lets the host wrap the clock of a stage being started.
    virtual std::unique_ptr<Clock> wrap_clock(std::unique_ptr<Clock> clock) { return clock; }
    // 8: the folder for quick-saves and autosaves; none disables them.
    virtual std::optional<std::filesystem::path> save_location() { return std::nullopt; }
    // 9: the ground main loop returns to its caller when true.
    virtual bool stop_requested() { return false; }
    // 10: a tick makes the stage wait until the clock counter reaches it; an error ends the run.
    virtual Result<std::optional<std::uint32_t>> clock_checkpoint(std::string_view /*name*/) {
        return std::optional<std::uint32_t>();
    }
    // 11: a measured tick that must equal the clock counter.
    virtual std::optional<std::uint32_t> take_checkpoint(std::string_view /*name*/) {
        return std::nullopt;
    }
    // 12: the poll used while waiting for a checkpoint; an error ends the wait.
    virtual Result<input::InputEvent> poll_event_checked(Clock& clock) { return poll_event(clock); }
    // 13: scripted input remains; recording polls go on taking events while it holds.
    virtual bool scripted_input_pending() { return false; }
    // 14: every dump is written only when true.
    virtual bool dumps_enabled() { return false; }
    // 15: writes the named dump, replacing it or appending. A host that cannot stream ends the
    // process.
    virtual void write_dump(std::string_view name, ByteView bytes, bool append);
    // 16: blocks until a key is available.
    virtual std::uint16_t read_key() = 0;
    // 17: whether a key can be read without blocking.
    virtual bool key_available() = 0;
    // 18: lets the host process its own pending events once, without waiting.
    virtual void pump() {}
    // 19: the stage has nothing to do for a moment.
    virtual void idle() {}
    // 20: the 1990 key byte has been consumed; a host holding a key down lets it go.
    virtual void release_key() {}
    // 21: one step of a recorded run.
    virtual void write_step(const StepRecord& /*record*/) {}
    // 22: a finished picture of the shown page, 64,000 pixels 0x00RRGGBB.
    virtual void present(std::span<const std::uint32_t> /*pixels*/) {}
    // The same for a frame a page capture keeps: while `present` runs, `presented_revision`
    // tells which rows changed since an earlier serial, so a host that keeps a copy of the
    // frame copies those rows alone (and nothing for a frame it holds already).
    void present_revised(std::span<const std::uint32_t> pixels,
                         const frames::FrameRevision& revision);
    const frames::FrameRevision* presented_revision() const { return revision_; }
    // 23: a digitized 1990 sound: its number, sample rate in Hz, 8-bit samples and a flag.
    virtual void play_sound(std::uint32_t /*sound*/, std::uint32_t /*rate*/, Bytes /*samples*/,
                            std::uint8_t /*flag*/) {}
    // 24: the files written to the game's in-memory overlay since the last step.
    virtual void write_dumps(std::span<const std::pair<std::string, Bytes>> /*files*/) {}
    // 25: the next input event, Idle when there is none; the host may let clock time pass.
    virtual input::InputEvent poll_event(Clock& clock) = 0;
    // 26: whether more input is queued right now.
    virtual bool more_input() { return false; }
    // 27: the pointer in 1990 screen coordinates.
    virtual PointerState pointer() { return {}; }
    // 28: moves the pointer.
    virtual void set_pointer(std::int16_t /*x*/, std::int16_t /*y*/) {}
    // 29: a typed notification (Scene, DecisionSnapshot, StateProbe, notes); unknown types are
    // ignored.
    virtual void notify(AnyRef /*value*/) {}
    // 30: a host command for the ground's squad step; empty for none.
    virtual std::any next_command() { return {}; }
    // 31: whether the host reads the Scene notifications; a stage builds none for one that
    // does not.
    virtual bool wants_scenes() { return true; }

private:
    const frames::FrameRevision* revision_ = nullptr;
};

}  // namespace engine
