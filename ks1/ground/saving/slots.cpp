/*
 * Runs the save and load commands of a ground game at the top of its main loop. A key or an
 * autosave request waits in pending_quick_key until handle_quick_key takes it and acts on it.
 * Loading only parks a state in the game's pending_restore; handle_quick_key then swaps it in,
 * ends the fight and redraws. Writing to a slot goes through save_to_slot, which refuses during a
 * fight, while loop_save_point hands its state to the host instead of a folder.
 */
#include "ks1/ground/saving/slots.h"

#include <atomic>
#include <cstdio>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "engine/core/latin1.h"
#include "engine/io/files.h"
#include "engine/io/host_notes.h"
#include "ks1/build_info.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/state/starport_door.h"
#include "ks1/ground/walk/area.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "ks1/save/list.h"

namespace ks1::save {

namespace fs = std::filesystem;

namespace {

// Atomic because the switch is shared by the whole process, unlike the pending key, which is kept
// per thread.
std::atomic<bool> g_autosave{true};

}  // namespace

// The reference is to the calling thread's own key, so a key must be left on the thread that runs
// the main loop.
std::uint8_t& pending_quick_key() {
    thread_local std::uint8_t key = 0;
    return key;
}

void set_autosave_enabled(bool on) {
    g_autosave.store(on);
}

bool autosave_enabled() {
    return g_autosave.load();
}

std::optional<SaveLocation> save_location(GroundGame& game) {
    if (game.save_location) return game.save_location;
    if (auto folder = game.host->save_location()) {
        return SaveLocation{std::move(*folder), std::string(kBuildId)};
    }
    return std::nullopt;
}

// The combat state can exist without a fight, so its presence alone does not block saving.
bool in_fight(const GroundGame& game) {
    return game.combat && game.combat->encounter;
}

bool save_commands_apply(GroundGame& game) {
    return game.mode != kModeHeadless && !game.recording && !game.continuation &&
           !game.host->agent_driven() && save_location(game).has_value();
}

// The mode is stored in the file and later decides which view handle_quick_key resumes. Every
// failure comes back as text that can be shown to the player.
engine::Result<void> save_to_slot(GroundGame& game, std::uint8_t mode, std::string_view file) {
    if (in_fight(game)) return engine::fail("Not while hostiles are about.");
    const std::optional<SaveLocation> location = save_location(game);
    if (!location) return engine::fail("save: no save location");
    const Bytes bytes = encode(capture(game, mode, location->label));
    const fs::path target = location->folder / file;
    std::error_code ec;
    // Succeeds when the folder already exists; the error_code form reports a failure through ec
    // instead of throwing.
    fs::create_directories(location->folder, ec);
    if (ec) return engine::fail(fmt::format("save: {}: {}", target.string(), ec.message()));
    if (auto written = engine::files::write_path(target, bytes); !written) {
        return engine::fail(
            fmt::format("save: {}: {}", target.string(), written.error().to_text()));
    }
    return {};
}

// Only reads the file. The game stays as it is until the caller stores the state as the pending
// restore.
engine::Result<SaveState> restore_from_slot(GroundGame& game, std::string_view file) {
    const std::optional<SaveLocation> location = save_location(game);
    if (!location) return engine::fail("restore: no save location");
    return read_save_file(location->folder / file);
}

std::vector<SaveEntry> list_saves_at_location(GroundGame& game) {
    const auto location = save_location(game);
    if (!location) return {};
    return list_saves(location->folder);
}

namespace {

void quick_save(GroundGame& game) {
    // Checked before save_to_slot, which would refuse as well but with a different text.
    if (in_fight(game)) {
        state::show_message(game, kNotInFight);
        return;
    }
    const auto saved = save_to_slot(game, kSavedOnGround, kQuickFile);
    state::show_message(game, saved ? "Quick-saved" : saved.error());
}

void quick_load(GroundGame& game) {
    bool found = false;
    for (const SaveEntry& e : list_saves_at_location(game)) {
        // The list can hold entries whose file is missing. Any other status counts as found, so a
        // file that fails to read gets its own error below rather than "No quick-save yet."
        found |= e.kind == SlotKind::Quick && !std::holds_alternative<Missing>(e.status);
    }
    if (!found) {
        state::show_message(game, "No quick-save yet.");
        return;
    }
    if (!state::confirm_on_ground(game, "Load the quick-save?")) return;
    auto restored = restore_from_slot(game, kQuickFile);
    if (!restored) {
        state::show_message(game, restored.error());
        return;
    }
    // Applied further down in the same handle_quick_key call that led here.
    game.pending_restore = std::move(*restored);
}

}  // namespace

bool handle_quick_key(GroundGame& game) {
    // Takes the key and clears it in one step, before the check, so a key that does not apply now
    // is dropped and not kept for a later pass.
    const std::uint8_t key = std::exchange(pending_quick_key(), 0);
    if (key != 0 && save_commands_apply(game)) {
        switch (key) {
            case kQuickSaveKey:
                quick_save(game);
                break;
            case kQuickLoadKey:
                quick_load(game);
                break;
            case kSaveDialogKey:
                if (in_fight(game)) {
                    state::show_message(game, kNotInFight);
                } else {
                    state::slot_save_restore(game, 0, false);
                }
                break;
            case kRestoreDialogKey:
                state::slot_save_restore(game, 1, false);
                break;
            case kAutosaveRequest:
                autosave(game, kSavedOnGround);
                break;
            default:
                break;
        }
    }
    // Reached without a key too, since from_save_image leaves a restore waiting for the first
    // pass.
    if (!game.pending_restore) return false;
    SaveState state = std::move(*game.pending_restore);
    // Moving out of an optional does not empty it; without the reset the next loop top would apply
    // a moved-from state.
    game.pending_restore.reset();
    const std::uint8_t mode = state.mode;
    apply(std::move(state), game);
    // apply keeps the game's combat state, so a fight that was running has to be ended separately,
    // before the view is drawn.
    end_fight_after_restore(game);
    if (mode == kSavedInStarport) {
        walk::resume_ground_view(game);
    } else {
        boot::main_screen(game, false);
    }
    return true;
}

void autosave(GroundGame& game, std::uint8_t mode) {
    if (!autosave_enabled() || !save_commands_apply(game) || in_fight(game)) return;
    const std::vector<SaveEntry> entries = list_saves_at_location(game);
    const SaveEntry* pick = nullptr;
    for (const SaveEntry& e : entries) {
        // The last autosave entry wins, so the rotation depends on the order of the list. The
        // pointer refers into `entries`, which must stay unchanged until the file is written.
        if (e.kind == SlotKind::Autosave) pick = &e;
    }
    if (!pick) return;
    const auto saved = save_to_slot(game, mode, pick->file_name);
    if (!saved) {
        engine::report_fault(game.host.get(), "autosave: " + saved.error());
        return;
    }
    // Success is announced only where it is a line in the combat log; without a combat state it
    // would be a message box.
    if (game.combat) state::show_message(game, "Autosaved");
}

void request_autosave(GroundGame& game) {
    // There is one pending key, so a request replaces one that is still waiting.
    if (save_commands_apply(game)) pending_quick_key() = kAutosaveRequest;
}

void loop_save_point(GroundGame& game) {
    engine::GameHost& host = *game.host;
    // A waiting restore is about to replace this state, so nothing is stored until it has been
    // applied.
    if (!host.observes_state() || host.agent_driven() || !game.loop.initialized ||
        game.pending_restore || game.game_ended || in_fight(game))
        return;
    host.store_save(kObservationTag, encode(capture(game, kSavedOnGround, "")));
}

void end_fight_after_restore(GroundGame& game) {
    if (!game.combat) return;
    squad::CombatState& c = *game.combat;
    c.encounter = false;
    c.round = 0;
    c.p1.encounter.reset();
    c.p1.turns = {};
    c.p1.acting.reset();
    c.p1.strip.clear();
    c.p1.explore_ticks = 0;
    c.p1.walked = 0;
    // The NPC entries stay; only their marks of taking part in the fight are cleared.
    for (auto& [number, npc] : c.p1.npcs) {
        npc.engaged = false;
        npc.acted = false;
    }
}

}  // namespace ks1::save

namespace ks1::state {

void show_message(GroundGame& game, std::string_view text) {
    if (game.combat) {
        round::push_log(game, std::string(text));
    } else {
        // The message box takes Latin-1, so the UTF-8 text is converted first; the combat log gets
        // it unchanged.
        render::show_message(game, engine::latin1::from_utf8(text));
    }
    set_flag_6d17(game, 1);
}

}  // namespace ks1::state
