/*
 * Leads the player to a folder with a usable game, or to giving up, which is the empty result. The
 * loop in start_page shows a page, waits for an event and hands a chosen or dropped folder to
 * resolve, which checks it, asks for consent and passes it to copy. A failure on the way leaves
 * its text in message_, and the loop shows it on the next start page. Pages and events go through
 * SetupIo, so the steps themselves do not depend on the window.
 */
#include "app/setup/setup.h"

#include <cstdio>
#include <system_error>
#include <variant>

#include "app/window/host.h"
#include "app/window/routing.h"

namespace app::setup {

namespace fs = std::filesystem;
using ks1::gamefiles::FileSetCheck;

namespace {

void to_stderr(const std::string& text) {
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// False for clicks and drops too, so callers may test an event without knowing its kind.
bool is_key(const SetupEvent& e, std::uint16_t key) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k && k->key == key;
}

// One setup run: the current problem message and where the game files are.
class Setup {
public:
    Setup(SetupIo& io, const fs::path& target, ks1::gamefiles::ExpectedTable table)
        : io_(io), target_(target), table_(table) {}

    // The start page; with start-up's own folder holding part of the game, its problem first.
    std::optional<fs::path> start_page(const fs::path& folder, const FileSetCheck& check) {
        // With every file missing there is no incomplete game to report, and the introduction is
        // shown instead.
        if (check.missing.size() < table_.size()) message_ = problem_message(folder, check);
        for (;;) {
            const Page page = intro_page(message_, true);
            io_.show(page);
            const SetupEvent e = io_.wait();
            std::optional<fs::path> candidate;
            if (is_key(e, 27)) return std::nullopt;
            if (is_key(e, 67) || is_key(e, 99)) {
                candidate = io_.choose();
            } else if (const auto* c = std::get_if<ClickEvent>(&e)) {
                // Tested against the page just shown, right and bottom edge excluded: a button
                // from 80 to 240 takes x = 239 but not 240.
                const auto r = button_rect(page);
                if (r && r->x0 <= c->x && c->x < r->x1 && r->y0 <= c->y && c->y < r->y1)
                    candidate = io_.choose();
            } else if (const auto* d = std::get_if<DropEvent>(&e)) {
                candidate = d->path;
            }
            // A cancelled chooser or an event without a use here shows the page again, message
            // unchanged.
            if (!candidate) continue;
            // The outer optional says whether the setup is over, the inner one how: Esc on the
            // last page gives a filled outer and an empty inner value, which ends the run as well.
            if (auto done = resolve(*candidate)) return *done;
        }
    }

    // The notice of a folder whose files only differ: Esc gives up, anything else goes on.
    std::optional<fs::path> notice(const fs::path& folder, const FileSetCheck& check) {
        return last_page(done_page(check, false), folder);
    }

private:
    // Resolving a candidate: none to go back to the start page, else the setup's result.
    std::optional<std::optional<fs::path>> resolve(const fs::path& candidate) {
        const auto found = ks1::gamefiles::folder_of_drop(candidate);
        if (!found) {
            message_ = problem_message(candidate, std::nullopt);
            return std::nullopt;
        }
        const FileSetCheck check = ks1::gamefiles::check(*found, table_);
        if (!check.usable()) {
            to_stderr(ks1::gamefiles::report(check, *found, table_));
            message_ = problem_message(*found, check);
            return std::nullopt;
        }
        io_.show(confirm_page(*found, check));
        // Drops and other keys are passed over while the question stands.
        for (;;) {
            const SetupEvent e = io_.wait();
            if (is_key(e, 27)) {
                // Going back is the player's choice, not a problem, so an older message is cleared
                // as well.
                message_.reset();
                return std::nullopt;
            }
            if (is_key(e, 13) || std::holds_alternative<ClickEvent>(e)) break;
        }
        return copy(*found, check);
    }

    std::optional<std::optional<fs::path>> copy(const fs::path& found, const FileSetCheck& check) {
        // With ec a target that does not exist yet throws nothing: the comparison is false and the
        // copy goes ahead.
        std::error_code ec;
        // The game is already where it would go: nothing to copy.
        if (fs::equivalent(found, target_, ec)) return last_page(done_page(check, false), target_);
        auto copied = ks1::gamefiles::check_folder(found, target_, table_);
        if (!copied) {
            to_stderr(copied.error());
            message_ = "The files could not be copied. " + copied.error();
            return std::nullopt;
        }
        to_stderr(ks1::gamefiles::report(*copied, target_, table_));
        // The result in the target is judged anew, but the message names the folder the files came
        // from.
        if (!copied->usable()) {
            message_ = problem_message(found, *copied);
            return std::nullopt;
        }
        return last_page(done_page(*copied, true), target_);
    }

    std::optional<fs::path> last_page(const Page& page, const fs::path& result) {
        io_.show(page);
        // A single event of whatever kind answers. Esc returns no folder even after a copy, and
        // nothing copied is removed.
        if (is_key(io_.wait(), 27)) return std::nullopt;
        return result;
    }

    SetupIo& io_;
    fs::path target_;
    ks1::gamefiles::ExpectedTable table_;
    // Kept from one round of the loop to the next; empty means the introduction.
    std::optional<std::string> message_;
};

class WindowIo final : public SetupIo {
public:
    explicit WindowIo(window::WindowHost& host) : host_(host), chooser_(system_folder_chooser()) {}
    void show(const Page& page) override { present_setup_frame(host_, page); }
    SetupEvent wait() override { return window::pump_setup_window(host_); }
    std::optional<fs::path> choose() override { return choose_game_folder(host_, *chooser_); }

private:
    window::WindowHost& host_;
    std::unique_ptr<FolderChooser> chooser_;
};

}  // namespace

std::optional<fs::path> choose_game_folder(window::WindowHost& host, FolderChooser& chooser) {
    std::optional<fs::path> path = chooser.choose(kChooserTitle);
    // An empty path counts as a cancelled dialog.
    if (path && path->empty()) path.reset();
    // Clicks still queued are dropped whether or not a folder was chosen, so that none is left
    // over for the page, which is then drawn again.
    host.app.setup_clicks.clear();
    host.app.redraw_wanted = true;
    window::redraw_all(host.app);
    return path;
}

std::string problem_message(const fs::path& folder, const std::optional<FileSetCheck>& check) {
    const std::string label = "\"" + folder_label(folder) + "\"";
    if (!check)
        return "No Kestrion 1 game is in the folder " + label +
               ". Try the folder that contains the file SKYF.COM.";
    // Missing files go before refused ones: a folder with both is told only of the missing.
    if (!check->missing.empty())
        return "The game in the folder " + label +
               " is not complete: " + std::to_string(check->missing.size()) +
               (check->missing.size() == 1 ? " of its 64 files is missing ("
                                           : " of its 64 files are missing (") +
               join_names(check->missing) + "). Try a complete copy.";
    return "The game in the folder " + label +
           " is a different version: " + join_names(check->refused) +
           " is not the 1990 file. Try the original 1990 version.";
}

std::optional<fs::path> run(SetupIo& io, const fs::path& folder, const FileSetCheck& check,
                            const fs::path& target, ks1::gamefiles::ExpectedTable table) {
    Setup setup(io, target, table);
    if (check.usable()) return setup.notice(folder, check);
    return setup.start_page(folder, check);
}

std::optional<fs::path> run(window::WindowHost& host, const fs::path& folder,
                            const FileSetCheck& check, const fs::path& target) {
    // Stays on after the return; nothing here resets it.
    host.app.setup_mode = true;
    WindowIo io(host);
    return run(io, folder, check, target, ks1::gamefiles::expected_files());
}

}  // namespace app::setup
