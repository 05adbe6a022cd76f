#pragma once

#include <cstdint>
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
#include "engine/present/fb.h"
#include "ks1/machine/memory_image.h"
#include "ks1/machine/trace.h"

namespace ks1 {

struct Machine;

// The mode byte of a game that shows no interactive screen and publishes no scene.
inline constexpr std::uint8_t kModeHeadless = 8;

// Where the screen services below the stages reach the stage that runs on the machine: set by
// the stage when its machine is made (the ground game's constructor), called only through the
// functions in namespace state below.
struct StageHooks {
    // A named draw routine opens and closes; the close presents the shown page and the scene,
    // and a recorded run marks its frame.
    void (*open_draw)(Machine&, std::string_view routine) = nullptr;
    void (*close_draw)(Machine&, std::string_view routine) = nullptr;
    // One poll of the keyboard, mouse and timer into the image's cells.
    void (*poll_input)(Machine&) = nullptr;
    // A key wait of that routine tag begins: its prompt (Continue with `continue_key`, Back with
    // Esc) is raised when a decision is due.
    void (*key_prompt)(Machine&, std::string_view routine, std::uint16_t continue_key) = nullptr;
    // The key byte is cleared before a key wait; the stage keeps a person's key typed during
    // the pause just before it.
    void (*clear_key_for_wait)(Machine&) = nullptr;
};

// The machine the 1990 routines run on: the memory image and its write trace, the screen and
// its palette, the game files as they are read and parsed, the host the screen goes to and the
// clock. The services that read and write the image take it, and the ground game is one.
struct Machine {
    GroundMemory memory;
    Mem trace;
    engine::fb::Framebuffer screen = engine::fb::new_screen();
    engine::pal::Dac dac = engine::pal::default_dac();

    // Used instead of `files` when present.
    std::optional<engine::files::OverlayFiles> overlay;
    std::unique_ptr<engine::GameHost> host;
    std::unique_ptr<engine::Clock> clock;
    std::unique_ptr<engine::files::GameFiles> files;
    // What was parsed from game files, by a reader's key, kept while the file's stamp holds.
    struct ParsedFile {
        std::uint64_t stamp = 0;
        std::shared_ptr<const void> value;
    };
    mutable std::map<std::string, ParsedFile, std::less<>> parsed_files;
    // The stamps looked up while the store they came from kept its generation (see
    // GameFiles::generation): a kept name's stamp is a compare of two numbers and of the name.
    struct KeptStamps {
        const engine::files::GameFiles* store = nullptr;
        std::uint64_t generation = 0;
        std::vector<std::pair<std::string, std::optional<std::uint64_t>>> names;
    };
    mutable KeptStamps kept_stamps;
    // The game font as the display last gave it (a KeptFont of display/text.cpp), with the store
    // and generation under which its file was then found unchanged: while they hold, the font's
    // file is the one it was made from.
    struct FontCheck {
        const engine::files::GameFiles* store = nullptr;
        std::uint64_t generation = 0;
        std::shared_ptr<const void> font;
    };
    mutable FontCheck font_check;
    // The last frame presented of the shown page, converted again only where the page changed.
    engine::fb::PageCapture shown_capture;
    // Whether the run records steps (frames, text records and the trace go to the host).
    bool recording = false;
    // The screen kind; kModeHeadless draws the 1990 pixels and shows no interactive screen.
    std::uint8_t mode = kModeHeadless;
    // A mouse event came since the loop last took one.
    bool mouse_seen = false;
    // The keyboard handler's toggle bit (0x10), flipped at every scan code.
    std::uint8_t key_toggle = 0;
    StageHooks hooks;
};

namespace state {

// The stage's hooks; a machine whose stage set none has broken an invariant (engine::panic).
void open_draw(Machine& machine, std::string_view routine);
void close_draw(Machine& machine, std::string_view routine);
void poll_machine_input(Machine& machine);
void raise_key_prompt(Machine& machine, std::string_view routine,
                      std::uint16_t continue_key = 0x20);
void clear_key_for_wait(Machine& machine);

// A game file as the machine sees it: through its overlay when it holds one, else through its
// files; nothing when the file cannot be read.
std::optional<Bytes> read_game_file(const Machine& machine, std::string_view name);
// The store the game files are read from: the overlay when the machine holds one, else its files.
const engine::files::GameFiles* game_file_store(const Machine& machine);
// The stamp of a game file where it is read from (see GameFiles::stamp).
std::optional<std::uint64_t> game_file_stamp(const Machine& machine, std::string_view name);

// What a reader kept under `key` for this stamp of its file; null when nothing was or the file
// changed. Each key holds values of one type.
template <typename T>
std::shared_ptr<const T> kept_parse(const Machine& machine, std::string_view key,
                                    const std::optional<std::uint64_t>& stamp) {
    if (!stamp) return nullptr;
    const auto it = machine.parsed_files.find(key);
    if (it == machine.parsed_files.end() || it->second.stamp != *stamp) return nullptr;
    return std::static_pointer_cast<const T>(it->second.value);
}

// Keeps a parse of the file with this stamp under `key` (nothing without a stamp).
template <typename T>
void keep_parse(const Machine& machine, std::string_view key,
                const std::optional<std::uint64_t>& stamp, std::shared_ptr<const T> value) {
    if (!stamp) return;
    machine.parsed_files.insert_or_assign(std::string(key),
                                          Machine::ParsedFile{*stamp, std::move(value)});
}

}  // namespace state
}  // namespace ks1
