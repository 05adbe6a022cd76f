#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/pal.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "engine/io/step.h"
#include "engine/present/fb.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/continuation.h"
#include "ks1/ground/scenario_hooks.h"
#include "ks1/ground/state/state_loop.h"
#include "ks1/machine/lent.h"
#include "ks1/machine/machine.h"
#include "ks1/save/state.h"

namespace ks1 {

namespace walk {
struct RoutineTable;
}
namespace scene {
struct SceneMap;
}

// Where slot saves go when the game has its own location.
struct SaveLocation {
    std::filesystem::path folder;
    std::string label;
};

// A fault that the ground script harness injects to prove the runaway guards.
struct PendingFault {
    static constexpr std::uint8_t kDelayEntry = 0;
    static constexpr std::uint8_t kDelayBody = 1;
    static constexpr std::uint8_t kElapseNested = 2;
    static constexpr std::uint8_t kNone = 3;
    std::uint8_t kind = kNone;
    std::uint32_t tick = 0;
};

// The ground stage: the machine of the 1990 ground program (its memory image, its screen, its
// files and host), its generator, the buffers of a recorded step, the other objects through which
// it reaches the outside, and the flags that say how the run is driven. Every ground routine takes
// it as its first argument.
struct GroundGame : Machine {
    // A game whose machine's stage hooks are the ground's draw marks, input poll and key prompt.
    GroundGame();

    std::optional<std::uint16_t> fixed_seed;
    std::uint32_t rng_state = 0;
    std::vector<std::uint16_t> rng_draws;
    bool rng_recording = false;

    std::vector<engine::TextRecord> text_records;
    std::vector<std::pair<std::string, Bytes>> frames;  // name and fb bytes, when dumps are off

    // The party block waiting for the 1990 start routine.
    std::optional<Bytes> pending_start;
    // Data-segment bytes (offset, value) a scripted run patches in before the main loop starts.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> fixture_patches;
    std::optional<SaveLocation> save_location;
    // The party-combat state of squad-mode fights; none in the classic 1990 combat.
    std::optional<squad::CombatState> combat;
    LoopState loop;
    // The map of the scene published last, shared by the next scene while the level stays.
    std::shared_ptr<const scene::SceneMap> scene_map;
    // A restored state waiting for the next main-loop top.
    std::optional<SaveState> pending_restore;

    // 1 while the view is moved a half cell for a screen shake, for the scene builder.
    std::uint8_t shake = 0;
    std::string program = "t";
    std::unique_ptr<ScenarioHooks> scenario;
    std::unique_ptr<GroundContinuation> continuation;
    // The walk routines the game runs; the core table when none is named.
    const walk::RoutineTable* routines = nullptr;

    std::uint64_t frame_count = 0;
    std::uint32_t draw_depth = 0;
    std::uint32_t checkpoint_counter = 0;
    PendingFault pending_fault;
    std::uint32_t scenario_keys = 0;
    std::array<std::uint16_t, 4> mouse_event{};  // event bits, buttons, column, row
    std::uint16_t last_key = 0;
    // Held for a later poll: the release of a key pressed in the same poll (so that a quick
    // tap is one step, not none), or a person's input typed behind a pause's key.
    std::optional<engine::input::InputEvent> held_key_up;
    // A person's key press that a wait for ticks fed into the key byte and no one has taken yet:
    // the next wait for a key keeps it instead of clearing it. Newer input waits behind it, as
    // many polls and ticks outside a pause as a release waits.
    std::optional<std::uint8_t> pause_key;
    std::uint32_t pause_key_since = 0;
    std::uint32_t pause_key_polls = 0;
    // A person's press of a held key that the loop has not taken yet, and the tick it came: its
    // release waits (a bounded while) so that a tap typed during a step is one step, not none.
    std::optional<std::uint8_t> unread_press;
    std::uint32_t unread_since = 0;
    std::uint32_t unread_polls = 0;
    // The two combat options of the look settings.
    std::uint8_t grenade_range = 1;
    std::uint8_t npc_selective_autofire = 1;
    // When set, world initialisation keeps party-block bytes 6 and 7.
    std::uint8_t keep_party_bytes = 0;
    bool announce_pending = false;
    std::uint8_t announce_unit = 0;
    // A member's walk that stopped in front of an occupied cell: the member and the cell it was
    // going to; the combat tick resumes it, every new walk clears it.
    struct DeferredWalk {
        std::uint8_t member = 0;
        std::int16_t row = 0;
        std::int16_t col = 0;
        bool operator==(const DeferredWalk&) const = default;
    };
    std::optional<DeferredWalk> deferred_walk;
    // Whether the previous combat tick found the party in the dark.
    bool dark = false;
    bool landed = false;
    bool launch_requested = false;
    bool game_ended = false;
    bool mouse = false;
    // The run flags: the host-call trace, continuation calls at named points, recorded steps.
    bool trace_host_calls = false;
    bool continuation_enabled = false;
    bool in_key_wait = false;
    std::uint8_t resume_phase = 0;
    std::uint8_t drive = 0x42;  // the letter B
    // The value last written to the speaker port 61h by the digitized-sound driver.
    std::uint8_t speaker_port = 0;
};

namespace state {

// A ground game around a data segment (made exactly 65,536 bytes long) and a party block, which
// becomes segment 0x9000 and is reached through the far pointer 9000:0000 at 0x6D65.
GroundGame new_game(ByteView ds, Bytes party, std::unique_ptr<engine::GameHost> host,
                    std::unique_ptr<engine::Clock> clock,
                    std::unique_ptr<engine::files::GameFiles> files);

// A new ground game from the 1990 program and a party block of exactly 3,974 bytes, which waits
// as the pending start; none when either is unusable.
std::optional<GroundGame> boot(ByteView t_dat, Bytes party, std::unique_ptr<engine::GameHost> host,
                               std::unique_ptr<engine::Clock> clock,
                               std::unique_ptr<engine::files::GameFiles> files);

// GroundContinuation::at_point, when one is installed and continuation calls are enabled.
void run_continuation(GroundGame& game, std::string_view point);
// GroundContinuation::call, when one is installed.
void call_continuation(GroundGame& game, std::string_view point);
// ScenarioHooks::apply; false without hooks.
bool apply_scenario(GroundGame& game);

}  // namespace state
}  // namespace ks1
