// The system folder chooser through GTK 3's native chooser. GTK starts on first use, on the
// main thread; the dialog has no owner (an SDL window cannot parent it).

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/setup/setup.h"

namespace app::setup {

namespace {

// Whether a session bus can be reached: named by the environment, or the user's own socket.
bool session_bus() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// Starts GTK. Without a session bus neither the accessibility bridge nor the settings store
// can reach theirs, and each would only warn about it: they are left out (unless the user
// chose otherwise).
bool start_gtk() {
    if (!session_bus()) {
        ::setenv("NO_AT_BRIDGE", "1", 0);
        ::setenv("GSETTINGS_BACKEND", "memory", 0);
        ::setenv("GTK_USE_PORTAL", "0", 0);
    }
    return gtk_init_check(nullptr, nullptr);
}

class GtkFolderChooser final : public FolderChooser {
public:
    std::optional<std::filesystem::path> choose(std::string_view title) override {
        static const bool started = start_gtk();
        if (!started) return std::nullopt;
        const std::string text(title);
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            text.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
        // It starts on the desktop (the home folder where there is none), where a folder
        // typed in its location box is taken; GTK's own start, the recent files, takes none.
        const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
        std::error_code ec;
        const char* start = desktop != nullptr && std::filesystem::is_directory(desktop, ec)
                                ? desktop
                                : g_get_home_dir();
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start);
        std::optional<std::filesystem::path> out;
        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                out = std::filesystem::path(name);  // the file system's bytes
                g_free(name);
            }
        }
        g_object_unref(dialog);
        while (gtk_events_pending()) gtk_main_iteration();  // lets the dialog go away
        return out;
    }
};

}  // namespace

std::unique_ptr<FolderChooser> system_folder_chooser() {
    return std::make_unique<GtkFolderChooser>();
}

}  // namespace app::setup
