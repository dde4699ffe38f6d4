#include "app/gtk/desktop_application.h"

#include <glib-unix.h>

#include <csignal>
#include <thread>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/desktop/desktop_integration.h"
#include "app/gtk/file_drop_target.h"
#include "app/gtk/gtk_host.h"
#include "app/gtk/main_window.h"
#include "app/gtk/mpris_service.h"
#include "app/gtk/support/settings_file.h"
#include "platform/run_program.h"
#include "platform/sdl_audio_output.h"

namespace quorvia {

std::filesystem::path commandLineFile(const char* argument) {
    const std::string path = Gio::File::create_for_commandline_arg(argument)->get_path();
    return std::filesystem::path(path);
}

std::filesystem::path sessionDirectory() { return std::filesystem::path(g_get_user_state_dir()) / "quorvia"; }

namespace {

// Tells the desktop that this program opens module and playlist files (entry, MIME types,
// icon under the user's data directory). In the background: refreshing the desktop's
// databases after a change takes a moment, and nothing here may hold up the start.
void registerWithDesktop() {
    std::optional<std::filesystem::path> dataHome = userDataHome();
    if (!dataHome) return;
    std::thread([home = *dataHome, program = currentProgramPath()] {
        installDesktopFiles(home, program, [](const std::vector<std::string>& argv) { runProgram(argv); });
    }).detach();
}

}  // namespace

Glib::RefPtr<DesktopApplication> DesktopApplication::create() {
    return Glib::RefPtr<DesktopApplication>(new DesktopApplication());
}

DesktopApplication::DesktopApplication() : Gtk::Application(kApplicationId, Gio::APPLICATION_HANDLES_OPEN) {
    signal_shutdown().connect(sigc::mem_fun(*this, &DesktopApplication::shutDown), false);
    // The session manager ends the program at logout through the application's quit.
    property_register_session() = true;
}

DesktopApplication::~DesktopApplication() {
    // The windows go before the logic they show.
    if (host_) host_->closeWindows();
}

void DesktopApplication::on_startup() {
    Gtk::Application::on_startup();
    // Ctrl-C, a polite kill and the end of the session (hang-up) end the program without a
    // question: settings are stored and the playlist is kept for the next start.
    auto onSignal = [](gpointer self) -> gboolean {
        static_cast<DesktopApplication*>(self)->endBySignal();
        return G_SOURCE_CONTINUE;
    };
    signalSources_[0] = g_unix_signal_add(SIGINT, onSignal, this);
    signalSources_[1] = g_unix_signal_add(SIGTERM, onSignal, this);
    signalSources_[2] = g_unix_signal_add(SIGHUP, onSignal, this);

    settings_ = std::make_unique<SettingsFile>(SettingsFile::defaultPath());
    host_ = std::make_unique<GtkHost>(*this, [this] { endNormally(); });
    app_ = std::make_unique<quorvia::Application>(*host_, [] { return std::make_unique<SdlAudioOutput>(); });
}

void DesktopApplication::on_activate() {
    if (!begun_)
        begin(std::nullopt);
    else
        present();
}

void DesktopApplication::on_open(const type_vec_files& files, const Glib::ustring&) {
    // One file is taken, as from a command line; a second start checked that it exists.
    const std::filesystem::path path = files.empty() ? std::filesystem::path() : std::filesystem::path(files[0]->get_path());
    if (!begun_) {
        begin(path.empty() ? std::nullopt : std::optional(path));
        return;
    }
    present();
    if (!path.empty() && app_) app_->handOver(path);
}

void DesktopApplication::begin(const std::optional<std::filesystem::path>& file) {
    begun_ = true;
    // Without a session bus GLib runs every start on its own: files cannot be handed over.
    if (!get_dbus_connection())
        g_printerr("quorvia: no session bus; this copy runs on its own and takes no files from later starts\n");
    // Closing the window is Exit: it asks about unsaved playlist changes first.
    MainWindow& window = host_->openWindows(*app_, [this] { app_->command(kCmdExit); });
    registerWithDesktop();
    if (auto stored = settings_->read()) app_->applySettings(*stored);
    // The window comes back as it was left: zoom, place, visual, slider, Small view.
    const ViewSettings& view = settings_->view;
    window.setScale(view.zoom);
    if (view.windowPosition) window.move(view.windowPosition->first, view.windowPosition->second);
    app_->applyView(view);
    host_->moduleFolder = view.moduleFolder;
    host_->playlistFolder = view.playlistFolder;
    host_->setEditorFolder(view.editorFolder);
    window.show();
    if (!app_->startUp(std::nullopt)) {
        quit();  // settings are not stored
        return;
    }
    storeSettings_ = true;
    // The media-player interface is there before anything can show a message.
    mpris_ = std::make_unique<MprisService>(*app_, [this] { present(); });
    drops_ = std::make_unique<FileDropTarget>(window, *app_);
    // The playlist of the last session comes back (also under a file of the command line,
    // so that its unsaved edits are never dropped), then the file opens.
    app_->restoreSession(sessionDirectory());
    if (file) app_->startUp(file);
    app_->paint();
    window.picture().showPicture();
}

void DesktopApplication::present() {
    if (MainWindow* window = host_ ? host_->mainWindow() : nullptr) window->present();
}

void DesktopApplication::endNormally() { quit(); }

void DesktopApplication::endBySignal() {
    endedBySignal_ = true;
    quit();
}

void DesktopApplication::shutDown() {
    for (guint& source : signalSources_) {
        if (source != 0) g_source_remove(source);
        source = 0;
    }
    if (app_) {
        if (storeSettings_ && !app_->saveSession(sessionDirectory()))
            g_printerr("quorvia: the playlist could not be kept in %s\n", sessionDirectory().c_str());
        ViewSettings view = app_->view();
        if (MainWindow* window = host_->mainWindow()) {
            view.zoom = window->zoom();
            int x = 0, y = 0;
            window->get_position(x, y);
            view.windowPosition = std::make_pair(x, y);
        }
        view.moduleFolder = host_->moduleFolder;
        view.playlistFolder = host_->playlistFolder;
        view.editorFolder = host_->editorFolder();
        settings_->view = view;
        app_->shutDown();
        if (storeSettings_ && !settings_->write(app_->settingsValues())) {
            const std::string where = settings_->path().string() + ": " + settings_->lastError;
            g_printerr("quorvia: the settings could not be stored in %s\n", where.c_str());
            // Someone who closed the window is told; an end by signal has no one to tell.
            if (!endedBySignal_)
                showMessageBox(nullptr, std::string(kSettingsNotStoredText) + "\n\n" + where, kSettingsNotStoredCaption);
        }
    }
    mpris_.reset();
    drops_.reset();
    if (host_) host_->closeWindows();
    app_.reset();
}

}  // namespace quorvia
