#pragma once

// The first-run setup: inside the open window it asks for the user's copy of the 1990 game (a
// drop, the system folder chooser, or once KS_SETUP_DROP), finds and checks it, and copies its
// 64 files into the program's gamefiles folder.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/setup/pages.h"
#include "app/window/setup_window.h"
#include "ks1/gamefiles.h"

namespace app::window {
class WindowHost;
}

namespace app::setup {

inline constexpr std::string_view kChooserTitle =
    "Choose the folder of your original Kestrion 1 game (the folder that contains the file "
    "SKYF.COM)";

// A modal folder chooser; none when it was cancelled or could not be shown.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    virtual std::optional<std::filesystem::path> choose(std::string_view title) = 0;
};

// The system's chooser (GTK, started on first use); it never returns a path when GTK cannot
// start.
std::unique_ptr<FolderChooser> system_folder_chooser();

// Shows the chooser; afterwards the clicks queued meanwhile are dropped and the window redrawn.
std::optional<std::filesystem::path> choose_game_folder(window::WindowHost& host,
                                                        FolderChooser& chooser);

// What the setup talks to: the window in the program, a script in tests.
class SetupIo {
public:
    virtual ~SetupIo() = default;
    virtual void show(const Page& page) = 0;
    virtual SetupEvent wait() = 0;
    virtual std::optional<std::filesystem::path> choose() = 0;
};

// The start page's problem text for a folder: no game in it (no check), files missing, or
// program files refused.
std::string problem_message(const std::filesystem::path& folder,
                            const std::optional<ks1::gamefiles::FileSetCheck>& check);

// The folder the rest of the run uses (`folder` or `target`), or nothing when the player gave
// up. `check` is `folder`'s check; `table` the expected files.
std::optional<std::filesystem::path> run(SetupIo& io, const std::filesystem::path& folder,
                                         const ks1::gamefiles::FileSetCheck& check,
                                         const std::filesystem::path& target,
                                         ks1::gamefiles::ExpectedTable table);

// The same in the window, with the system chooser; the host's setup mode is set for it.
std::optional<std::filesystem::path> run(window::WindowHost& host,
                                         const std::filesystem::path& folder,
                                         const ks1::gamefiles::FileSetCheck& check,
                                         const std::filesystem::path& target);

}  // namespace app::setup
