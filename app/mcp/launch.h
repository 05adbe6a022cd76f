#pragma once

// The launch of --snapshot F: the snapshot's root is booted without a window under a play
// session that answers only from the snapshot's journal; when the replay stands at the
// snapshot's decision and the game asks for live input, the window is built and the same
// running game goes on in it, its host and clock switched underneath it.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/mcp/boot/boot_session.h"
#include "app/mcp/host/play_host.h"
#include "app/start/mode_entries.h"
#include "engine/core/exclusive_cell.h"
#include "engine/core/result.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "engine/play/journal.h"
#include "ks1/ui/scene.h"

namespace app::launch {

namespace fs = std::filesystem;

inline constexpr std::string_view kNotJson = "--snapshot needs a snapshot JSON file";
inline constexpr std::string_view kBadFileName = "play: invalid snapshot filename";
inline constexpr std::string_view kEndedEarly = "play: game ended before the snapshot decision";
inline constexpr std::string_view kSingleHandoff = "single live handoff";
inline constexpr std::string_view kNoNativeInput =
    "verified decision has no unfinished native input";
inline constexpr std::string_view kNoDecision = "verified decision";

// Stops the running game with a text that becomes the launch's error. Like a PlayError it
// derives from no standard exception, so that no handler of ordinary failures swallows it.
class LaunchStop {
public:
    explicit LaunchStop(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The clock the game runs on and the offset added to its counter; every LaunchClock reads it.
struct ClockState {
    static constexpr const char* kWhat = "launch: the clock cell";
    std::unique_ptr<engine::Clock> clock = std::make_unique<engine::VirtualClock>();
    std::uint32_t offset = 0;
};
using ClockCell = std::shared_ptr<engine::ExclusiveCell<ClockState>>;

// A handle on the clock cell: each operation is the cell's clock's, the counter with the
// cell's offset added (wrapping at 32 bits).
class LaunchClock final : public engine::Clock {
public:
    explicit LaunchClock(ClockCell cell) : cell_(std::move(cell)) {}
    std::uint32_t now() override;
    void set(std::uint32_t tick) override;
    void wait_tick() override;
    void idle() override;
    std::uint32_t counter() override;

private:
    ClockCell cell_;
};

// Builds the window host and its real-time clock; called once, at the hand-off.
using HandOff = std::function<engine::Result<LaunchedWindow>()>;

// The host the launched game runs against: the play session's until the hand-off, the window's
// after it (see each operation).
class LaunchHost final : public engine::GameHost {
public:
    LaunchHost(mcp::SharedViewRef view, fs::path saves, HandOff hand_off);

    mcp::PlaySessionHost session_host;               // over the launch's own play session
    std::deque<engine::input::InputEvent> releases;  // key releases still due to the game
    std::optional<ks1::scene::Scene> kept_scene;     // the last scene notified
    fs::path saves;
    ClockCell clock = std::make_shared<engine::ExclusiveCell<ClockState>>();
    std::unique_ptr<engine::GameHost> live;  // the window host, after the hand-off
    HandOff hand_off;                        // taken out at the hand-off

    bool agent_driven() override;
    bool observes_state() override;
    bool wants_decision() override;
    void present_decision(engine::play::Decision&& decision) override;
    void store_save(std::string_view tag, engine::OfferedSave save) override;
    std::optional<engine::play::TransportState> take_transport() override;
    std::optional<engine::play::TransportState> install_transport(
        engine::play::TransportState state) override;
    std::unique_ptr<engine::Clock> wrap_clock(std::unique_ptr<engine::Clock> clock) override;
    std::optional<fs::path> save_location() override;
    bool stop_requested() override;
    engine::Result<engine::input::InputEvent> poll_event_checked(engine::Clock& clock) override;
    std::uint16_t read_key() override;
    bool key_available() override;
    void pump() override;
    void idle() override;
    // The session lets a held key go, as the host that recorded the journal did; nothing
    // after the hand-off.
    void release_key() override;
    void present(std::span<const std::uint32_t> pixels) override;
    void play_sound(std::uint32_t sound, std::uint32_t rate, engine::Bytes samples,
                    std::uint8_t flag) override;
    engine::input::InputEvent poll_event(engine::Clock& clock) override;
    bool more_input() override;
    engine::PointerState pointer() override;
    void set_pointer(std::int16_t x, std::int16_t y) override;
    void notify(engine::AnyRef value) override;
    std::any next_command() override;

private:
    // The hand-off tests of the input operations; each hands off when it holds.
    void full_test();
    void short_test();
    void combat_turn_test();
    // The first pending key release, if any.
    std::optional<engine::input::InputEvent> take_release();
};

// Performs the hand-off: builds the window, moves the session's verified hand-off into it and
// switches the clock. Stops the game (LaunchStop) when it cannot.
void hand_off_live(LaunchHost& host);

// Replays `snapshot` to its decision and hands it to the window that `factory` builds. An error
// text, no game (the launch ended without handing over a game), or the game ended back at the
// title in the window, carrying its host and clock.
engine::Result<std::optional<LaunchedGame>> run_snapshot(
    const engine::play::Snapshot& snapshot, const fs::path& gamefiles, const fs::path& exe_folder,
    WindowFactory factory, const mcp::boot::BootFn& boot = mcp::boot::default_boot());

// The snapshot folder and id of a --snapshot path.
struct SnapshotFile {
    fs::path folder;
    std::string id;
};
engine::Result<SnapshotFile> snapshot_file(const fs::path& path);

// snapshot_command with the boot given: loads the snapshot of `path` with the build check and
// runs it.
engine::Result<std::optional<LaunchedGame>> launch_file(
    const fs::path& path, const fs::path& gamefiles, const fs::path& exe_folder,
    WindowFactory factory, const mcp::boot::BootFn& boot = mcp::boot::default_boot());

}  // namespace app::launch
