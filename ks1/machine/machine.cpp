/*
 * Gives machine code one way to reach stage hooks and game files. Hook calls go through a check
 * that stops with the hook's name if it is not set. File reads use the overlay when there is one
 * and the base files otherwise, and file stamps are remembered for as long as the store and its
 * generation stay the same.
 */
#include "ks1/machine/machine.h"

#include "engine/core/panic.h"

namespace ks1::state {

namespace {

template <typename Hook>
Hook checked_hook(Hook hook, std::string_view name) {
    // Checking here turns a call through a null pointer into a panic that names the hook.
    if (hook == nullptr) engine::panic(std::string("machine: no stage hook ") + std::string(name));
    return hook;
}

}  // namespace

void open_draw(Machine& machine, std::string_view routine) {
    checked_hook(machine.hooks.open_draw, "open_draw")(machine, routine);
}

void close_draw(Machine& machine, std::string_view routine) {
    checked_hook(machine.hooks.close_draw, "close_draw")(machine, routine);
}

void poll_machine_input(Machine& machine) {
    checked_hook(machine.hooks.poll_input, "poll_input")(machine);
}

void raise_key_prompt(Machine& machine, std::string_view routine, std::uint16_t continue_key) {
    checked_hook(machine.hooks.key_prompt, "key_prompt")(machine, routine, continue_key);
}

void clear_key_for_wait(Machine& machine) {
    checked_hook(machine.hooks.clear_key_for_wait, "clear_key_for_wait")(machine);
}

std::optional<Bytes> read_game_file(const Machine& machine, std::string_view name) {
    // With an overlay present its answer is final here, even when empty; without one, files must
    // not be null.
    if (machine.overlay) return machine.overlay->read(name);
    return machine.files->read(name);
}

const engine::files::GameFiles* game_file_store(const Machine& machine) {
    return machine.overlay ? &*machine.overlay : machine.files.get();
}

std::optional<std::uint64_t> game_file_stamp(const Machine& machine, std::string_view name) {
    const engine::files::GameFiles* store = game_file_store(machine);
    if (store == nullptr) return std::nullopt;
    const std::optional<std::uint64_t> generation = store->generation();
    // Without a generation number there is no way to tell when kept stamps go stale, so the store
    // is asked each time.
    if (!generation) return store->stamp(name);
    Machine::KeptStamps& kept = machine.kept_stamps;
    // The few names a screen reads are kept; more than kKeptStampNames start the list again.
    constexpr std::size_t kKeptStampNames = 16;
    // The size is tested before the lookup, so once 16 names are kept the next call clears them,
    // even for a name in the list.
    if (kept.store != store || kept.generation != *generation ||
        kept.names.size() >= kKeptStampNames) {
        kept.store = store;
        kept.generation = *generation;
        kept.names.clear();
    }
    for (const auto& [kept_name, stamp] : kept.names)
        if (kept_name == name) return stamp;
    const std::optional<std::uint64_t> stamp = store->stamp(name);
    // An empty stamp is kept as well, so repeated questions about such a name do not reach the
    // store again.
    kept.names.emplace_back(std::string(name), stamp);
    return stamp;
}

}  // namespace ks1::state
