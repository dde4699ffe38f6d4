// The desktop program as a GTK application with an id of its own: one copy runs per
// session. A second start hands its file to the running copy (or, without a file, raises
// its window) and ends; the running copy gets it through `open` or `activate`. Without a
// session bus every start runs on its own.
//
// The first `activate` or `open` starts the application logic with the command-line file;
// the end of the main loop (Exit, closing the window, SIGINT or SIGTERM) stores the
// settings, unless start-up failed.
#pragma once

#include <gtkmm.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace quorvia {

class Application;
class FileDropTarget;
class MprisService;
class GtkHost;
class SettingsFile;

class DesktopApplication : public Gtk::Application {
public:
    static constexpr const char* kApplicationId = "org.quorvia.Quorvia";

    static Glib::RefPtr<DesktopApplication> create();
    ~DesktopApplication() override;

protected:
    DesktopApplication();
    void on_startup() override;
    void on_activate() override;
    void on_open(const type_vec_files& files, const Glib::ustring& hint) override;

private:
    // The first activation: start-up with the command-line file; false ends the program.
    void begin(const std::optional<std::filesystem::path>& file);
    void present();
    void endNormally();
    void endBySignal();
    void shutDown();

    std::unique_ptr<SettingsFile> settings_;
    std::unique_ptr<GtkHost> host_;
    std::unique_ptr<quorvia::Application> app_;
    std::unique_ptr<FileDropTarget> drops_;
    std::unique_ptr<MprisService> mpris_;
    bool begun_ = false;
    bool storeSettings_ = false;  // start-up succeeded: the end stores the settings
    bool endedBySignal_ = false;  // nobody is there to read a message at the end
    guint signalSources_[3] = {};
};

// The file a command-line argument names, as an absolute local path; empty when it names
// no local file (a URI of another kind).
std::filesystem::path commandLineFile(const char* argument);
// Where the session is kept for the next start: $XDG_STATE_HOME/quorvia.
std::filesystem::path sessionDirectory();

}  // namespace quorvia
