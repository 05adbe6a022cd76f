// The system folder chooser through GTK 3's native chooser. GTK starts on first use, on the
// main thread; the dialog has no owner (an SDL window cannot parent it).

#include <gtk/gtk.h>

#include "app/setup/setup.h"

namespace app::setup {

namespace {

class GtkFolderChooser final : public FolderChooser {
public:
    std::optional<std::filesystem::path> choose(std::string_view title) override {
        static const bool started = gtk_init_check(nullptr, nullptr);
        if (!started) return std::nullopt;
        const std::string text(title);
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            text.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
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
