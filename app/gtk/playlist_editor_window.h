// The playlist editor window (not modal): the file browser over the playlist, and the
// buttons Files, .., Add, All, Up, Down, Del., Apply, Cancel and Done. What the buttons do
// is PlaylistEditor's; this window shows its two lists and passes the user's selection,
// header clicks and activations (double-click or Enter) to it.
#pragma once

#include <gtkmm.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "app/playlist_editor/playlist_editor.h"

namespace quorvia {

class Application;

class PlaylistEditorWindow : public Gtk::Window {
public:
    PlaylistEditorWindow(Application& app, Gtk::Window& owner);

    // Starts editing the application's playlist (shows the window); when it is already
    // being edited, only brings the window to the front.
    void open();
    // Ends editing, keeping the changes (the playlist is going away or being replaced).
    void close();
    bool isOpen() const { return editor_.isOpen(); }
    // The current entry changed: the marks are redrawn and the current entry brought into
    // view.
    void refresh();
    // The browser's folder: where it starts (the last run's) and where it is now.
    void startBrowserIn(const std::string& folder) { editor_.startIn(folder); }
    std::string browserFolder() const { return editor_.browser.path(); }

protected:
    bool on_delete_event(GdkEventAny* event) override;

private:
    struct Columns : Gtk::TreeModelColumnRecord {
        std::array<Gtk::TreeModelColumn<Glib::ustring>, std::max(kBrowserColumns, kPlaylistColumns)> text;
        Gtk::TreeModelColumn<int> index;  // the row in the editor's list
        Columns() {
            for (auto& column : text) add(column);
            add(index);
        }
    };

    void buildList(Gtk::TreeView& view, Glib::RefPtr<Gtk::ListStore>& store, const char* const* titles, int count,
                   bool browser);
    void showBrowser();
    void showPlaylist();
    // The views' selections into the editor's flags.
    void takeSelection();
    void layout();
    void scrollTo(Gtk::TreeView& view, int row);

    void onFiles();
    void onUp();
    void onAdd();
    void onAll();
    void onMoveUp();
    void onMoveDown();
    void onDelete();
    void onRowsDragged();
    // Asks the reader for the files of rows not looked at yet; shows its results as they
    // come, in place (a drag or a selection is not disturbed).
    void readEntryInfo();
    bool showEntryInfo();
    void onPathTyped();
    bool onBrowserKey(GdkEventKey* event);
    void onApply();
    void onCancel();
    void onDone();
    void onBrowserActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column);
    void onPlaylistActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column);

    Application& app_;
    PlaylistEditor editor_;
    // The rules the lengths are measured by: the player's, taken at each request (read by
    // the reader's thread).
    std::atomic<PlaybackRules> rules_{kDefaultPlaybackRules};
    EntryInfoReader reader_;
    sigc::connection infoTimer_;
    Columns columns_;
    Glib::RefPtr<Gtk::ListStore> browserStore_;
    Glib::RefPtr<Gtk::ListStore> playlistStore_;
    Gtk::TreeView browserView_;
    Gtk::TreeView playlistView_;
    Gtk::ScrolledWindow browserScroll_;
    Gtk::ScrolledWindow playlistScroll_;
    Gtk::Label pathLabel_;
    // A folder to go to, typed after "/" or Ctrl+L in the browser (as in file dialogs).
    Gtk::Entry pathEntry_;
    Gtk::Box lists_{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Box buttons_{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL, 6};
    // The underlined letters (shown while Alt is held) reach the buttons from the keyboard.
    Gtk::Button files_{"_Files", true}, parent_{"..", false}, add_{"_Add", true}, all_{"A_ll", true},
        subsongs_{"Add _Subsongs", true}, up_{"_Up", true}, down_{"_Down", true}, delete_{"D_el.", true}, apply_{"A_pply", true},
        cancel_{"_Cancel", true}, done_{"D_one", true};
};

}  // namespace quorvia
