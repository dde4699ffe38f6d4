#include "app/gtk/gtk_host.h"

#include "app/gtk/display_power.h"
#include "app/gtk/extra_windows.h"
#include "app/gtk/main_window.h"
#include "app/gtk/support/file_patterns.h"
#include "module/format_table.h"

namespace quorvia {
namespace {

Glib::RefPtr<Gtk::FileFilter> makeFilter(const FileFilter& filter) {
    auto result = Gtk::FileFilter::create();
    result->set_name(filter.name);
    // GTK 3 matches patterns case-sensitively; songs often have upper-case names.
    for (const std::string& pattern : filter.patterns) result->add_pattern(anyCasePattern(pattern));
    return result;
}

// Module filters also take names of the Amiga kind, the format first ("mod.title").
Glib::RefPtr<Gtk::FileFilter> makeModuleFilter(const FileFilter& filter) {
    auto result = makeFilter(filter);
    for (const std::string& pattern : filter.patterns)
        if (pattern.rfind("*.", 0) == 0) result->add_pattern(anyCasePattern(pattern.substr(2) + ".*"));
    return result;
}

Glib::RefPtr<Gtk::FileFilter> allFilesFilter() {
    auto result = Gtk::FileFilter::create();
    result->set_name("All files");
    result->add_pattern("*");
    return result;
}

Glib::RefPtr<Gtk::FileFilter> playlistFilter() { return makeFilter({"Quorvia Playlists (*.qvl)", {"*.qvl"}}); }

std::unique_ptr<Gtk::FileChooserDialog> makeChooser(Gtk::Window* parent, const char* title,
                                                    Gtk::FileChooserAction action, const char* acceptLabel) {
    auto dialog = parent != nullptr ? std::make_unique<Gtk::FileChooserDialog>(*parent, title, action)
                                    : std::make_unique<Gtk::FileChooserDialog>(title, action);
    dialog->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    dialog->add_button(acceptLabel, Gtk::RESPONSE_ACCEPT);
    dialog->set_default_response(Gtk::RESPONSE_ACCEPT);
    return dialog;
}

}  // namespace

void showMessageBox(Gtk::Window* parent, const std::string& text, const std::string& caption) {
    const Gtk::MessageType type = caption == "Error" ? Gtk::MESSAGE_ERROR : Gtk::MESSAGE_INFO;
    auto dialog = parent != nullptr ? std::make_unique<Gtk::MessageDialog>(*parent, text, false, type, Gtk::BUTTONS_OK, true)
                                    : std::make_unique<Gtk::MessageDialog>(text, false, type, Gtk::BUTTONS_OK, true);
    dialog->set_title(caption);
    dialog->run();
}

GtkHost::GtkHost(Gtk::Application& application, std::function<void()> quit)
    : application_(application), quit_(std::move(quit)) {}

void GtkHost::attach(MainWindow* window, ExtraWindows* extras) {
    window_ = window;
    extras_ = extras;
}

Gtk::Window* GtkHost::parent() const { return window_; }

Glib::RefPtr<Gdk::Display> GtkHost::display() const {
    return window_ != nullptr ? window_->get_display() : Gdk::Display::get_default();
}

void GtkHost::repaint() {
    if (window_ != nullptr) window_->picture().showPicture();
}

AppHost::Answer GtkHost::askYesNoCancel(const std::string& text, const std::string& caption) {
    auto dialog = parent() != nullptr
                      ? std::make_unique<Gtk::MessageDialog>(*parent(), text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true)
                      : std::make_unique<Gtk::MessageDialog>(text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
    dialog->set_title(caption);
    // The one question asked is whether to save the playlist: the buttons say what they do.
    dialog->add_button("Do_n't Save", Gtk::RESPONSE_NO);
    dialog->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    dialog->add_button("_Save", Gtk::RESPONSE_YES);
    dialog->set_default_response(Gtk::RESPONSE_YES);
    switch (dialog->run()) {
    case Gtk::RESPONSE_YES: return Answer::Yes;
    case Gtk::RESPONSE_NO: return Answer::No;
    default: return Answer::Cancel;  // Cancel, or the box closed
    }
}

void GtkHost::showMessage(const std::string& text, const std::string& caption) { showMessageBox(parent(), text, caption); }

void GtkHost::showNotice(const std::string& text) {
    if (window_ != nullptr)
        window_->showNotice(text);
    else
        g_printerr("quorvia: %s\n", text.c_str());
}

std::optional<std::filesystem::path> GtkHost::runChooser(Gtk::FileChooserDialog& dialog, std::string& folder) {
    std::error_code error;
    if (!folder.empty() && std::filesystem::is_directory(folder, error) && dialog.get_filename().empty())
        dialog.set_current_folder(folder);
    // The volume window, kept above the main window, would cover the file dialog.
    const bool volumeShown = extras_ != nullptr && extras_->volumeWindowVisible();
    if (volumeShown) extras_->showVolumeWindow(false);
    const int response = dialog.run();
    dialog.hide();
    if (volumeShown) extras_->showVolumeWindow(true);
    if (response != Gtk::RESPONSE_ACCEPT) return std::nullopt;
    const std::string name = dialog.get_filename();
    if (name.empty()) return std::nullopt;  // not a local file
    folder = std::filesystem::path(name).parent_path().string();
    return std::filesystem::path(name);
}

std::optional<std::filesystem::path> GtkHost::chooseModuleFile() {
    auto dialog = makeChooser(parent(), "Open File", Gtk::FILE_CHOOSER_ACTION_OPEN, "_Open");
    for (const FileFilter& filter : moduleFileFilters()) dialog->add_filter(makeModuleFilter(filter));
    dialog->add_filter(allFilesFilter());
    return runChooser(*dialog, moduleFolder);
}

std::optional<std::filesystem::path> GtkHost::choosePlaylistFile() {
    auto dialog = makeChooser(parent(), "Open playlist", Gtk::FILE_CHOOSER_ACTION_OPEN, "_Open");
    dialog->add_filter(playlistFilter());
    dialog->add_filter(allFilesFilter());
    return runChooser(*dialog, playlistFolder);
}

std::optional<std::filesystem::path> GtkHost::choosePlaylistSaveFile(const std::filesystem::path& initialPath) {
    auto dialog = makeChooser(parent(), "Save playlist as...", Gtk::FILE_CHOOSER_ACTION_SAVE, "_Save");
    dialog->add_filter(playlistFilter());
    dialog->set_do_overwrite_confirmation(true);
    if (!initialPath.empty()) {
        if (std::filesystem::exists(initialPath))
            dialog->set_filename(initialPath.string());
        else {
            if (initialPath.has_parent_path()) dialog->set_current_folder(initialPath.parent_path().string());
            dialog->set_current_name(initialPath.filename().string());
        }
    }
    return runChooser(*dialog, playlistFolder);
}

void GtkHost::setKeepAwake(bool on) {
    if (on && inhibitCookie_ == 0 && window_ != nullptr) {
        inhibitCookie_ = application_.inhibit(*window_, Gtk::APPLICATION_INHIBIT_IDLE | Gtk::APPLICATION_INHIBIT_SUSPEND,
                                              "Playing music");
    } else if (!on && inhibitCookie_ != 0) {
        application_.uninhibit(inhibitCookie_);
        inhibitCookie_ = 0;
    }
}

bool GtkHost::setDisplayPower(bool on) { return setDisplayPowerOn(display(), on); }

bool GtkHost::isDisplayOn() { return displayPowerOn(display()).value_or(true); }

void GtkHost::showVolumeWindow(bool shown) {
    if (extras_ != nullptr) extras_->showVolumeWindow(shown);
}
void GtkHost::openEditor() {
    if (extras_ != nullptr) extras_->openEditor();
}
void GtkHost::refreshEditor(int entryCount) {
    if (extras_ != nullptr) extras_->refreshEditor(entryCount);
}
void GtkHost::closeEditor() {
    if (extras_ != nullptr) extras_->closeEditor();
}
bool GtkHost::editorOpen() { return extras_ != nullptr && extras_->editorOpen(); }
void GtkHost::runButtonLayoutDialog() {
    if (extras_ != nullptr) extras_->runButtonLayoutDialog();
}
void GtkHost::runAboutDialog() {
    if (extras_ != nullptr) extras_->runAboutDialog();
}

void GtkHost::setSmallView(bool small) {
    if (window_ != nullptr) window_->setSmallView(small);
}

void GtkHost::setDisplayTimerFast(bool fast) {
    if (window_ != nullptr) window_->setDisplayTimerFast(fast);
}

void GtkHost::quit() { quit_(); }

}  // namespace quorvia
