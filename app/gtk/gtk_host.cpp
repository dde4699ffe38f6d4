#include "app/gtk/gtk_host.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/application.h"
#include "app/gtk/about_dialog.h"
#include "app/gtk/button_layout_dialog.h"
#include "app/gtk/display_power.h"
#include "app/gtk/main_window.h"
#include "app/gtk/playlist_editor_window.h"
#include "app/gtk/song_window.h"
#include "app/gtk/volume_window.h"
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
    // Each "*.ext" pattern gains a second form beside the first: "*.mod" also adds "mod.*".
    // Patterns that do not begin with "*." are left with the first form only.
    for (const std::string& pattern : filter.patterns)
        if (pattern.rfind("*.", 0) == 0) result->add_pattern(anyCasePattern(pattern.substr(2) + ".*"));
    return result;
}

Glib::RefPtr<Gtk::FileFilter> allFilesFilter() {
    auto result = Gtk::FileFilter::create();
    result->set_name("All files");
    // A lone star also matches names without a dot.
    result->add_pattern("*");
    return result;
}

// Every playlist kind the program reads, then each on its own; the name's extension
// decides how a playlist is saved.
void addPlaylistFilters(Gtk::FileChooserDialog& dialog) {
    dialog.add_filter(makeFilter({"All Playlists", {"*.qvl", "*.m3u", "*.m3u8", "*.pls"}}));
    dialog.add_filter(makeFilter({"Quorvia Playlists (*.qvl)", {"*.qvl"}}));
    dialog.add_filter(makeFilter({"M3U Playlists (*.m3u, *.m3u8)", {"*.m3u", "*.m3u8"}}));
    dialog.add_filter(makeFilter({"PLS Playlists (*.pls)", {"*.pls"}}));
}

std::unique_ptr<Gtk::FileChooserDialog> makeChooser(Gtk::Window* parent, const char* title,
                                                    Gtk::FileChooserAction action, const char* acceptLabel) {
    auto dialog = parent != nullptr ? std::make_unique<Gtk::FileChooserDialog>(*parent, title, action)
                                    : std::make_unique<Gtk::FileChooserDialog>(title, action);
    dialog->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    dialog->add_button(acceptLabel, Gtk::RESPONSE_ACCEPT);
    dialog->set_default_response(Gtk::RESPONSE_ACCEPT);
    // Ctrl+L (or a typed "/") makes the location field while its key is down: the key's
    // release would go to that field before it is realized, which GTK reports as a
    // critical error. Such a key event for a widget not yet on the screen is dropped.
    Gtk::FileChooserDialog* self = dialog.get();
    const auto dropForUnrealizedFocus = [self](GdkEventKey*) {
        Gtk::Widget* focus = self->get_focus();
        return focus != nullptr && !focus->get_realized();
    };
    dialog->signal_key_press_event().connect(dropForUnrealizedFocus, false);
    dialog->signal_key_release_event().connect(dropForUnrealizedFocus, false);
    return dialog;
}

// GTK 3 message boxes show no picture of their own: the theme's icon for the kind of
// message (its symbolic form where the theme has only that one) goes beside the text.
void addMessageIcon(Gtk::MessageDialog& dialog, Gtk::MessageType type) {
    const char* name = "dialog-information";
    switch (type) {
    case Gtk::MESSAGE_ERROR: name = "dialog-error"; break;
    case Gtk::MESSAGE_WARNING: name = "dialog-warning"; break;
    case Gtk::MESSAGE_QUESTION: name = "dialog-question"; break;
    default: break;
    }
    auto theme = Gtk::IconTheme::get_default();
    if (!theme) return;
    Glib::ustring icon = name;
    // Tries "dialog-error", for example, and then "dialog-error-symbolic"; with neither in the
    // theme the box stays without a picture.
    if (!theme->has_icon(icon)) icon += "-symbolic";
    if (!theme->has_icon(icon)) return;
    auto* image = Gtk::manage(new Gtk::Image());
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_DIALOG);
    // Running the dialog shows the dialog itself but not a widget added to it, so the image is
    // shown here.
    image->show();
    dialog.set_image(*image);
}

// The kind of message follows from the caption alone: its text must equal one of these constants
// exactly, or the box is shown as plain information.
Gtk::MessageType messageTypeFor(const std::string& caption) {
    if (caption == kErrorCaption) return Gtk::MESSAGE_ERROR;
    if (caption == kSettingsNotStoredCaption || caption == kDisplayOffCaption) return Gtk::MESSAGE_WARNING;
    return Gtk::MESSAGE_INFO;
}

}  // namespace

void showMessageBox(Gtk::Window* parent, const std::string& text, const std::string& caption) {
    const Gtk::MessageType type = messageTypeFor(caption);
    // The false after the text turns markup off, so that a file name with "&" or "<" appears as it
    // is.
    auto dialog = parent != nullptr ? std::make_unique<Gtk::MessageDialog>(*parent, text, false, type, Gtk::BUTTONS_OK, true)
                                    : std::make_unique<Gtk::MessageDialog>(text, false, type, Gtk::BUTTONS_OK, true);
    dialog->set_title(caption);
    addMessageIcon(*dialog, type);
    // run() spins a nested main loop until the box is closed, so timers and other events still
    // arrive in the meantime.
    dialog->run();
}

GtkHost::GtkHost(Gtk::Application& application, std::function<void()> quit)
    : application_(application), quit_(std::move(quit)) {}

GtkHost::~GtkHost() { closeWindows(); }

MainWindow& GtkHost::openWindows(Application& app, std::function<void()> closed) {
    closeWindows();
    app_ = &app;
    window_ = std::make_unique<MainWindow>(app, *this, std::move(closed));
    application_.add_window(*window_);
    volume_ = std::make_unique<VolumeWindow>(app, *window_, window_->picture().scale());
    editor_ = std::make_unique<PlaylistEditorWindow>(app, *window_);
    song_ = std::make_unique<SongWindow>(app, *window_);
    if (auto icon = programIcon(256)) Gtk::Window::set_default_icon(icon);
    return *window_;
}

void GtkHost::closeWindows() {
    song_.reset();
    editor_.reset();
    volume_.reset();
    if (window_) application_.remove_window(*window_);
    window_.reset();
    app_ = nullptr;
}

void GtkHost::refreshVolumeWindow() {
    if (volume_) volume_->refresh();
}

// The first test matters for a null argument: without a volume window, two null pointers would
// otherwise compare equal.
bool GtkHost::isVolumeWindow(const Gtk::Window* window) const { return volume_ && window == volume_.get(); }

Gtk::Window* GtkHost::parent() const { return window_.get(); }

Glib::RefPtr<Gdk::Display> GtkHost::display() const {
    return window_ ? window_->get_display() : Gdk::Display::get_default();
}

void GtkHost::repaint() {
    if (window_) window_->picture().showPicture();
}

AppHost::Answer GtkHost::askYesNoCancel(const std::string& text, const std::string& caption) {
    auto dialog = parent() != nullptr
                      ? std::make_unique<Gtk::MessageDialog>(*parent(), text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true)
                      : std::make_unique<Gtk::MessageDialog>(text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
    dialog->set_title(caption);
    addMessageIcon(*dialog, Gtk::MESSAGE_QUESTION);
    // The one question asked is whether to save the playlist: the buttons say what they do.
    dialog->add_button("Do_n't Save", Gtk::RESPONSE_NO);
    dialog->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    dialog->add_button("_Save", Gtk::RESPONSE_YES);
    dialog->set_default_response(Gtk::RESPONSE_YES);
    // Closing the box gives neither Yes nor No and so counts as Cancel; it is not taken as leave
    // to drop the changes.
    switch (dialog->run()) {
    case Gtk::RESPONSE_YES: return Answer::Yes;
    case Gtk::RESPONSE_NO: return Answer::No;
    default: return Answer::Cancel;  // Cancel, or the box closed
    }
}

void GtkHost::showMessage(const std::string& text, const std::string& caption) {
    // QV_TRACE_EVENTS=1: the message on one line of standard output as well, for scripts
    // that drive the window.
    if (const char* trace = std::getenv("QV_TRACE_EVENTS"); trace != nullptr && std::string(trace) == "1") {
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::cout << "message: " << caption << ": " << line << std::endl;
    }
    showMessageBox(parent(), text, caption);
}

void GtkHost::showNotices(const std::vector<std::string>& lines) {
    if (window_)
        window_->showNotices(lines);
    else if (!lines.empty())
        g_printerr("quorvia: %s\n", lines.back().c_str());
}

// `folder` is read and written: it gives the starting place and afterwards holds the folder of the
// accepted file, so accepting /music/a/song.xm leaves /music/a. A cancel leaves it unchanged.
// Callers pass moduleFolder or playlistFolder, which keeps the two kinds of file apart.
std::optional<std::filesystem::path> GtkHost::runChooser(Gtk::FileChooserDialog& dialog, std::string& folder) {
    std::error_code error;
    // A remembered folder that no longer exists is skipped, and the error_code form keeps that
    // check from throwing. A file the chooser already reports takes precedence over the folder.
    if (!folder.empty() && std::filesystem::is_directory(folder, error) && dialog.get_filename().empty())
        dialog.set_current_folder(folder);
    // The volume window, kept above the main window, would cover the file dialog.
    const bool volumeShown = volume_ && volume_->get_visible();
    if (volumeShown) showVolumeWindow(false);
    const int response = dialog.run();
    // The caller still owns the dialog after this returns, so it has to be hidden here before the
    // volume window comes back.
    dialog.hide();
    if (volumeShown) showVolumeWindow(true);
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

void GtkHost::setEditorFolder(const std::string& folder) {
    if (editor_) editor_->startBrowserIn(folder);
}

std::string GtkHost::editorFolder() const { return editor_ ? editor_->browserFolder() : std::string(); }

std::optional<std::filesystem::path> GtkHost::choosePlaylistFile() {
    auto dialog = makeChooser(parent(), "Open playlist", Gtk::FILE_CHOOSER_ACTION_OPEN, "_Open");
    addPlaylistFilters(*dialog);
    dialog->add_filter(allFilesFilter());
    return runChooser(*dialog, playlistFolder);
}

std::optional<std::filesystem::path> GtkHost::choosePlaylistSaveFile(const std::filesystem::path& initialPath) {
    auto dialog = makeChooser(parent(), "Save playlist as...", Gtk::FILE_CHOOSER_ACTION_SAVE, "_Save");
    addPlaylistFilters(*dialog);
    // The logic asks before replacing a file, about the name it writes (with ".qvl").
    dialog->set_do_overwrite_confirmation(false);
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

bool GtkHost::confirmReplace(const std::filesystem::path& path) {
    const std::string text = "A file named \u201c" + path.filename().string() + "\u201d already exists. Do you want to replace it?";
    auto dialog = parent() != nullptr
                      ? std::make_unique<Gtk::MessageDialog>(*parent(), text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true)
                      : std::make_unique<Gtk::MessageDialog>(text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
    dialog->set_title("Save playlist as...");
    dialog->set_secondary_text("The file already exists in \u201c" + path.parent_path().filename().string() +
                               "\u201d. Replacing it will overwrite its contents.");
    addMessageIcon(*dialog, Gtk::MESSAGE_QUESTION);
    dialog->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    dialog->add_button("_Replace", Gtk::RESPONSE_ACCEPT);
    // Enter means Cancel here, so a file is replaced only on a deliberate choice; closing the box
    // also returns false.
    dialog->set_default_response(Gtk::RESPONSE_CANCEL);
    return dialog->run() == Gtk::RESPONSE_ACCEPT;
}

// Holds at most one inhibition, with cookie 0 standing for none, so repeating a call changes
// nothing. GTK returns 0 when it cannot inhibit, and the next call with true then tries again.
void GtkHost::setKeepAwake(bool on) {
    if (on && inhibitCookie_ == 0 && window_) {
        inhibitCookie_ = application_.inhibit(*window_, Gtk::APPLICATION_INHIBIT_IDLE | Gtk::APPLICATION_INHIBIT_SUSPEND,
                                              "Playing music");
    } else if (!on && inhibitCookie_ != 0) {
        application_.uninhibit(inhibitCookie_);
        inhibitCookie_ = 0;
    }
}

bool GtkHost::setDisplayPower(bool on) { return setDisplayPowerOn(display(), on); }

// A state that cannot be asked, as on a display other than X11, counts as on.
bool GtkHost::isDisplayOn() { return displayPowerOn(display()).value_or(true); }

void GtkHost::showVolumeWindow(bool shown) {
    if (!volume_) return;
    if (shown) {
        volume_->refresh();
        volume_->show();
    } else {
        volume_->hide();
    }
}
void GtkHost::openEditor() {
    if (editor_) editor_->open();
}
void GtkHost::refreshEditor(int) {
    if (editor_) editor_->refresh();
}
void GtkHost::closeEditor() {
    if (editor_) editor_->close();
}
bool GtkHost::editorOpen() { return editor_ && editor_->isOpen(); }
void GtkHost::showSongWindow() {
    if (song_) song_->open();
}
void GtkHost::runButtonLayoutDialog() {
    if (!window_ || !app_) return;
    ButtonLayoutDialog dialog(*app_, *window_, capture_);
    dialog.runModal();
}
void GtkHost::runAboutDialog() {
    if (window_) quorvia::runAboutDialog(*window_);
}

void GtkHost::setSmallView(bool small) {
    if (window_) window_->setSmallView(small);
}

void GtkHost::setDisplayTimerFast(bool fast) {
    if (window_) window_->setDisplayTimerFast(fast);
}

// Runs the callback given to the constructor, which must not be empty; DesktopApplication passes
// one that ends its main loop.
void GtkHost::quit() { quit_(); }

}  // namespace quorvia
