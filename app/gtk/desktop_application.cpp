#include "app/gtk/desktop_application.h"

#include <glib-unix.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "app/application.h"
#include "app/desktop_integration.h"
#include "app/gtk/extra_windows.h"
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

bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return false;
    return std::ifstream(path, std::ios::binary).is_open();
}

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
}

DesktopApplication::~DesktopApplication() = default;

void DesktopApplication::on_startup() {
    Gtk::Application::on_startup();
    // Ctrl-C and a polite kill end the program like Exit, settings stored.
    auto onSignal = [](gpointer self) -> gboolean {
        static_cast<DesktopApplication*>(self)->endNormally();
        return G_SOURCE_CONTINUE;
    };
    signalSources_[0] = g_unix_signal_add(SIGINT, onSignal, this);
    signalSources_[1] = g_unix_signal_add(SIGTERM, onSignal, this);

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
    window_ = std::make_unique<MainWindow>(*app_, [this] { endNormally(); });
    add_window(*window_);
    extras_ = createExtraWindows(*app_, *window_);
    window_->setExtraWindows(extras_.get());
    host_->attach(window_.get(), extras_.get());
    window_->show();
    registerWithDesktop();
    if (!app_->startUp(*settings_, file)) {
        quit();  // settings are not stored
        return;
    }
    storeSettings_ = true;
    drops_ = std::make_unique<FileDropTarget>(*window_, *app_);
    mpris_ = std::make_unique<MprisService>(*app_, [this] { present(); });
    app_->paint();
    window_->picture().showPicture();
}

void DesktopApplication::present() {
    if (window_) window_->present();
}

void DesktopApplication::endNormally() { quit(); }

void DesktopApplication::shutDown() {
    for (guint& source : signalSources_) {
        if (source != 0) g_source_remove(source);
        source = 0;
    }
    if (app_) {
        app_->shutDown();
        if (storeSettings_ && !settings_->write(app_->settingsRecord()))
            g_printerr("quorvia: the settings could not be stored in %s\n", settings_->path().c_str());
    }
    mpris_.reset();
    drops_.reset();
    host_->attach(nullptr, nullptr);
    extras_.reset();
    if (window_) remove_window(*window_);
    window_.reset();
    app_.reset();
}

}  // namespace quorvia
