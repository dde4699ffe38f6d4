/*
 * Connects the two lists and the buttons to editor_, which holds the browser items and playlist
 * rows with their selected flags. The list stores are only copies: a handler that acts on selected
 * rows first calls takeSelection() to bring the flags up to date, then changes the editor, then
 * refills the store with showBrowser() or showPlaylist(). Each row carries its position in the
 * editor's list, which is how views and editor find each other's entries. Titles and lengths come
 * from reader_ in the background and are collected by a timer that runs while there is work.
 */
#include "app/gtk/playlist_editor_window.h"

#include <filesystem>

#include "app/application.h"
#include "module/text_encoding.h"

namespace quorvia {

namespace {

// Titles and widths are looked up by column number, so these arrays need at least kBrowserColumns
// and kPlaylistColumns entries; a new column needs an entry in both of its arrays.
constexpr const char* kBrowserTitles[] = {"Name", "Type", "Ext.", "Size"};
constexpr const char* kPlaylistTitles[] = {"Name", "No.", "Ext.", "Title", "Time"};
constexpr int kBrowserWidths[] = {200, 50, 50, 80};
constexpr int kPlaylistWidths[] = {130, 40, 40, 110, 50};

// An empty answer from GLib becomes an absent value, so startDirectory() can tell "no such folder"
// from a path.
std::string musicOrHomeDirectory() {
    std::optional<std::string> music;
    std::string dir = Glib::get_user_special_dir(Glib::USER_DIRECTORY_MUSIC);
    if (!dir.empty()) music = dir;
    std::optional<std::string> home;
    std::string homeDir = Glib::get_home_dir();
    if (!homeDir.empty()) home = homeDir;
    return startDirectory(music, home);
}

}  // namespace

// The reader's callback loads rules_, which is declared before reader_ and is therefore
// constructed before it and destroyed after it; keep that order in the class. The free function is
// named with its namespace because the member readEntryInfo() hides it.
PlaylistEditorWindow::PlaylistEditorWindow(Application& app, Gtk::Window& owner)
    : app_(app),
      editor_(musicOrHomeDirectory()),
      reader_([this](const std::string& path) { return quorvia::readEntryInfo(path, rules_.load()); }) {
    set_title("Playlist");
    set_transient_for(owner);
    set_default_size(520, 560);
    set_border_width(6);

    buildList(browserView_, browserStore_, kBrowserTitles, kBrowserColumns, true);
    buildList(playlistView_, playlistStore_, kPlaylistTitles, kPlaylistColumns, false);
    browserScroll_.add(browserView_);
    playlistScroll_.add(playlistView_);
    for (Gtk::ScrolledWindow* s : {&browserScroll_, &playlistScroll_}) {
        s->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
        s->set_shadow_type(Gtk::SHADOW_IN);
    }
    pathLabel_.set_xalign(0);
    pathLabel_.set_ellipsize(Pango::ELLIPSIZE_START);
    // Keeps show_all_children() below from showing the entry, which is to appear only when
    // onBrowserKey() opens it.
    pathEntry_.set_no_show_all(true);
    pathEntry_.signal_activate().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onPathTyped));
    pathEntry_.signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            if (event->keyval != GDK_KEY_Escape) return false;
            pathEntry_.hide();
            browserView_.grab_focus();
            return true;
        },
        false);
    // Connected with false, to run before the view's own key handling, which would otherwise take
    // "/" as the start of a search by name.
    browserView_.signal_key_press_event().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onBrowserKey), false);
    lists_.pack_start(pathLabel_, Gtk::PACK_SHRINK);
    lists_.pack_start(pathEntry_, Gtk::PACK_SHRINK);
    lists_.pack_start(browserScroll_, Gtk::PACK_EXPAND_WIDGET);
    lists_.pack_start(playlistScroll_, Gtk::PACK_EXPAND_WIDGET);

    for (Gtk::Button* b : {&files_, &parent_, &add_, &all_}) buttons_.pack_start(*b, Gtk::PACK_SHRINK);
    subsongs_.set_tooltip_text("Add the selected files, a module of several songs as one entry for each song");
    buttons_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK, 6);
    for (Gtk::Button* b : {&up_, &down_, &delete_, &apply_}) buttons_.pack_start(*b, Gtk::PACK_SHRINK);
    // Below the others, so that their places stay where they were.
    buttons_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK, 6);
    buttons_.pack_start(subsongs_, Gtk::PACK_SHRINK);
    buttons_.pack_end(done_, Gtk::PACK_SHRINK);
    buttons_.pack_end(cancel_, Gtk::PACK_SHRINK);
    body_.pack_start(lists_, Gtk::PACK_EXPAND_WIDGET);
    body_.pack_start(buttons_, Gtk::PACK_SHRINK);
    add(body_);
    show_all_children();

    files_.signal_clicked().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onFiles));
    parent_.signal_clicked().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onUp));
    add_.signal_clicked().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onAdd));
    subsongs_.signal_clicked().connect([this] {
        // The same steps as onAdd(), but the songs in a file are counted by the player's present
        // rules, so these are passed along.
        takeSelection();
        editor_.addSubsongs(app_.player().getPlaybackRules());
        showPlaylist();
        readEntryInfo();
    });
    all_.signal_clicked().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onAll));
    up_.signal_clicked().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onMoveUp));
    down_.signal_clicked().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onMoveDown));
    delete_.signal_clicked().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onDelete));
    apply_.signal_clicked().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onApply));
    cancel_.signal_clicked().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onCancel));
    done_.signal_clicked().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onDone));
    browserView_.signal_row_activated().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onBrowserActivated));
    playlistView_.signal_row_activated().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::onPlaylistActivated));
    // Rows are dragged to their new place; once the drag ends the shown order becomes the
    // playlist's.
    playlistView_.set_reorderable(true);
    // The view moves rows within the store by itself, and the editor knows nothing of it until
    // this runs. A drop inserts the row at its new place before removing the old one, so the order
    // is read only after the drag has ended.
    playlistView_.signal_drag_end().connect([this](const Glib::RefPtr<Gdk::DragContext>&) { onRowsDragged(); });
    // Delete removes the selected playlist entries, as the Del. button does.
    playlistView_.signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            if (event->keyval != GDK_KEY_Delete && event->keyval != GDK_KEY_KP_Delete) return false;
            onDelete();
            return true;
        },
        false);
}

// Both stores use the same column record, which has room for the longer of the two lists; a view
// shows just its first count text columns. The store is created here, so this must run before
// anything is shown in the view.
void PlaylistEditorWindow::buildList(Gtk::TreeView& view, Glib::RefPtr<Gtk::ListStore>& store,
                                     const char* const* titles, int count, bool browser) {
    store = Gtk::ListStore::create(columns_);
    view.set_model(store);
    view.get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
    view.set_headers_clickable(true);
    view.set_search_column(columns_.text[0]);  // typing a name finds its row
    for (int c = 0; c < count; ++c) {
        auto* column = Gtk::make_managed<Gtk::TreeViewColumn>(titles[c], columns_.text[static_cast<size_t>(c)]);
        column->set_resizable(true);
        column->set_fixed_width(browser ? kBrowserWidths[c] : kPlaylistWidths[c]);
        column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
        column->set_clickable(true);
        if (c == 0) {
            // The name takes the spare width and ends with an ellipsis when it is too long.
            column->set_expand(true);
            for (Gtk::CellRenderer* cell : column->get_cells())
                if (auto* text = dynamic_cast<Gtk::CellRendererText*>(cell))
                    text->property_ellipsize() = Pango::ELLIPSIZE_END;
        }
        if (!browser && c == 1) {
            column->set_alignment(0.5);
            for (Gtk::CellRenderer* cell : column->get_cells()) cell->set_alignment(0.5, 0.5);
        }
        // The editor sorts, not the list store, so the store's order keeps matching the editor's.
        // The selection is taken first because refilling the store loses it; the flags travel with
        // the entries to their new places.
        column->signal_clicked().connect([this, &view, column, c, browser] {
            takeSelection();
            if (browser) {
                editor_.sortBrowser(c);
                showBrowser();
            } else {
                editor_.sortPlaylist(c);
                showPlaylist();
            }
            // The arrow shows on the column sorted last, pointing its way.
            for (Gtk::TreeViewColumn* other : view.get_columns()) other->set_sort_indicator(other == column);
            // Asked after sorting, since the editor decides the direction. The arrow is set by
            // hand because the columns have no sort column of their own.
            const bool descending = browser ? editor_.browserDescending(c) : editor_.playlistDescending(c);
            column->set_sort_order(descending ? Gtk::SORT_DESCENDING : Gtk::SORT_ASCENDING);
        });
        view.append_column(*column);
    }
}

// Clearing the store also drops the view's selection, so it is set again from the flags. A
// selection the user made since the last takeSelection() is lost here.
void PlaylistEditorWindow::showBrowser() {
    browserStore_->clear();
    auto selection = browserView_.get_selection();
    for (size_t i = 0; i < editor_.browser.items.size(); ++i) {
        auto row = *browserStore_->append();
        for (int c = 0; c < kBrowserColumns; ++c)
            row[columns_.text[static_cast<size_t>(c)]] = displayableUtf8(editor_.browserText(i, c));
        // The position in the editor's list, good until that list changes; the store has to be
        // refilled after each such change.
        row[columns_.index] = static_cast<int>(i);
        if (editor_.browser.items[i].selected) selection->select(row);
    }
    pathLabel_.set_text(displayableUtf8(editor_.browser.path()));
}

void PlaylistEditorWindow::showPlaylist() {
    playlistStore_->clear();
    auto selection = playlistView_.get_selection();
    for (size_t i = 0; i < editor_.rows.size(); ++i) {
        auto row = *playlistStore_->append();
        for (int c = 0; c < kPlaylistColumns; ++c)
            row[columns_.text[static_cast<size_t>(c)]] = displayableUtf8(editor_.playlistText(i, c));
        // Also records the order before a drag: onRowsDragged() reads these numbers back in their
        // new sequence.
        row[columns_.index] = static_cast<int>(i);
        if (editor_.rows[i].selected) selection->select(row);
    }
}

// Goes by the stored index and not by the row's place in the view, so it is right even after a
// drag has moved rows. The range checks skip rows the editor no longer has: with five rows in the
// store and three in the editor, indexes 3 and 4 are passed over.
void PlaylistEditorWindow::takeSelection() {
    auto browserSelection = browserView_.get_selection();
    for (const auto& row : browserStore_->children()) {
        auto i = static_cast<size_t>(static_cast<int>(row[columns_.index]));
        if (i < editor_.browser.items.size()) editor_.browser.items[i].selected = browserSelection->is_selected(row);
    }
    auto playlistSelection = playlistView_.get_selection();
    for (const auto& row : playlistStore_->children()) {
        auto i = static_cast<size_t>(static_cast<int>(row[columns_.index]));
        if (i < editor_.rows.size()) editor_.rows[i].selected = playlistSelection->is_selected(row);
    }
}

// With the browser hidden, the playlist, which is packed to expand, gets the height it leaves.
void PlaylistEditorWindow::layout() {
    for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&browserScroll_), static_cast<Gtk::Widget*>(&pathLabel_),
                           static_cast<Gtk::Widget*>(&parent_), static_cast<Gtk::Widget*>(&add_),
                           static_cast<Gtk::Widget*>(&subsongs_), static_cast<Gtk::Widget*>(&all_)})
        w->set_visible(editor_.showFiles);
}

// A negative row means there is nothing to bring into view. The row is a position in the store, so
// call this after the store has been refilled; rows scrolled to earlier are gone by then.
void PlaylistEditorWindow::scrollTo(Gtk::TreeView& view, int row) {
    if (row < 0) return;
    view.scroll_to_row(Gtk::TreeModel::Path(std::to_string(row)));
}

void PlaylistEditorWindow::open() {
    if (editor_.isOpen()) {
        present();
        return;
    }
    Playlist* playlist = app_.playlist();
    if (!playlist) return;
    // The editor must be open before the rest: the lists, the paths to read and the layout all
    // come from it. The window is filled before it is shown.
    editor_.open(*playlist);
    showBrowser();
    showPlaylist();
    readEntryInfo();
    layout();
    show();
    present();
    (editor_.showFiles ? browserView_ : playlistView_).grab_focus();
}

void PlaylistEditorWindow::close() {
    if (!editor_.isOpen()) return;
    // Asks for nothing more, stops the timer and throws away results already waiting, so that they
    // do not turn up when the window is opened again.
    reader_.request({});
    infoTimer_.disconnect();
    reader_.takeResults();
    editor_.done();
    browserStore_->clear();
    playlistStore_->clear();
    hide();
}

void PlaylistEditorWindow::refresh() {
    if (!editor_.isOpen()) return;
    // The playlist is refilled next, so without this a change of the current entry would undo what
    // the user has just selected.
    takeSelection();
    showPlaylist();
    scrollTo(playlistView_, editor_.currentRow());
}

// Closing from the title bar counts as Done. Returning true marks the event as handled, so the
// window is hidden by close() alone and the object stays usable for the next open().
bool PlaylistEditorWindow::on_delete_event(GdkEventAny*) {
    onDone();
    return true;
}

void PlaylistEditorWindow::onFiles() {
    editor_.toggleFiles();
    layout();
}

void PlaylistEditorWindow::onUp() {
    editor_.goUp();
    showBrowser();
}

void PlaylistEditorWindow::onAdd() {
    takeSelection();
    editor_.add();
    showPlaylist();
    // The new rows show what is known so far; their titles and lengths follow when the reader has
    // looked at the files.
    readEntryInfo();
}

void PlaylistEditorWindow::onAll() {
    takeSelection();
    editor_.addAll();
    showBrowser();
    showPlaylist();
    readEntryInfo();
}

void PlaylistEditorWindow::onMoveUp() {
    takeSelection();
    // The editor returns the row to keep in sight. It is scrolled to after the refill, and
    // scrollTo() ignores a negative one.
    int shown = editor_.moveUp();
    showPlaylist();
    scrollTo(playlistView_, shown);
}

void PlaylistEditorWindow::onMoveDown() {
    takeSelection();
    int shown = editor_.moveDown();
    showPlaylist();
    scrollTo(playlistView_, shown);
}

bool PlaylistEditorWindow::onBrowserKey(GdkEventKey* event) {
    const bool control = (event->state & GDK_CONTROL_MASK) != 0;
    if (!(event->keyval == GDK_KEY_slash && !control) && !(control && event->keyval == GDK_KEY_l)) return false;
    // "/" begins a path from the root and is already typed for the user; Ctrl+L offers the present
    // folder for editing.
    pathEntry_.set_text(event->keyval == GDK_KEY_slash ? "/" : editor_.browser.path());
    pathEntry_.show();
    pathEntry_.grab_focus();
    // Taking the focus selects the whole text, and the next key would replace it. Moving the
    // cursor to the end clears that selection, so typing continues the path.
    pathEntry_.set_position(-1);
    return true;
}

void PlaylistEditorWindow::onPathTyped() {
    // A folder is shown; a file shows its folder; anything else leaves the browser as it is.
    std::filesystem::path typed(pathEntry_.get_text().raw());
    pathEntry_.hide();
    browserView_.grab_focus();
    std::error_code error;
    // Relative text is taken from the browser's folder: in /music/mods, "../s3m" becomes
    // /music/mods/../s3m, which is tidied to /music/s3m when opened. The checks below use error
    // codes, so a path that does not exist gives false and not an exception.
    if (!typed.is_absolute()) typed = std::filesystem::path(editor_.browser.path()) / typed;
    if (std::filesystem::is_regular_file(typed, error)) typed = typed.parent_path();
    if (std::filesystem::is_directory(typed, error)) {
        takeSelection();
        editor_.browser.open(typed.lexically_normal().string());
        showBrowser();
    }
}

void PlaylistEditorWindow::readEntryInfo() {
    // Set before the request, so that the reader's thread measures the new paths by these rules.
    rules_ = app_.player().getPlaybackRules();
    reader_.request(editor_.pathsToRead());
    // One timer serves all requests. It ends itself when showEntryInfo() returns false, and the
    // next request starts it again.
    if (!infoTimer_.connected())
        infoTimer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &PlaylistEditorWindow::showEntryInfo), 250);
}

bool PlaylistEditorWindow::showEntryInfo() {
    bool changed = false;
    // applyInfo() stands on the left so that it runs for each result; with changed first, the
    // results after the first change would be skipped.
    for (const EntryInfo& info : reader_.takeResults()) changed = editor_.applyInfo(info) || changed;
    if (changed) {
        // Cells are rewritten in place and the rows stay, which keeps selection and scroll
        // position. The row is found by its index, since a drag may have moved it.
        for (const auto& row : playlistStore_->children()) {
            const auto i = static_cast<size_t>(static_cast<int>(row[columns_.index]));
            for (int c = 0; c < kPlaylistColumns; ++c)
                row[columns_.text[static_cast<size_t>(c)]] = editor_.playlistText(i, c);
        }
    }
    return reader_.busy();  // the timer stops once everything is shown
}

void PlaylistEditorWindow::onRowsDragged() {
    std::vector<int> order;
    // The old positions in their new sequence: dragging the last of three rows to the top gives 2,
    // 0, 1. The selection is taken before reorder(), while these indexes still refer to the
    // editor's old order, and the refill then numbers the rows afresh.
    for (const auto& row : playlistStore_->children()) order.push_back(row[columns_.index]);
    takeSelection();
    editor_.reorder(order);
    showPlaylist();
}

void PlaylistEditorWindow::onDelete() {
    takeSelection();
    editor_.deleteSelected();
    showPlaylist();
}

void PlaylistEditorWindow::onApply() {
    takeSelection();
    editor_.apply();
    showPlaylist();
}

void PlaylistEditorWindow::onCancel() {
    editor_.cancel();
    close();
}

void PlaylistEditorWindow::onDone() { close(); }

void PlaylistEditorWindow::onBrowserActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) {
    auto it = browserStore_->get_iter(path);
    if (!it) return;
    auto index = static_cast<size_t>(static_cast<int>((*it)[columns_.index]));
    // A file comes back when there is a module to play. Otherwise the browser is shown again from
    // its first row.
    if (auto file = editor_.activateBrowserItem(index)) {
        app_.openModuleFile(*file, true);  // played, not added
    } else {
        showBrowser();
        scrollTo(browserView_, 0);
    }
}

void PlaylistEditorWindow::onPlaylistActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) {
    auto it = playlistStore_->get_iter(path);
    if (!it) return;
    // Before the editor acts, because showPlaylist() below rebuilds the selection from the flags.
    takeSelection();
    auto index = static_cast<size_t>(static_cast<int>((*it)[columns_.index]));
    if (auto file = editor_.activatePlaylistRow(index)) {
        showPlaylist();
        const int subsong = index < editor_.rows.size() ? editor_.rows[index].entry->subsong : 0;
        // Subsongs count from 1 in an entry, with 0 for none in particular, but from 0 in the
        // player: entry subsong 3 plays as 2. For such an entry the file is opened without being
        // played, so the first song is not started before the chosen one, and nothing is played if
        // opening fails.
        if (app_.openModuleFile(*file, subsong == 0) && subsong > 0) app_.playSubsong(subsong - 1);
    }
}

}  // namespace quorvia
