/*
 * Shows the loaded song's details, message, instruments and samples, with the pattern view as a
 * further tab. model_ gathers the data: open() and a timer pass it the application's module, and
 * rebuild() copies its contents into the widgets. The timer runs from open() until the window is
 * closed. Lists can be sorted by the user, so each row keeps its index into the model's list, and
 * copying goes by that index.
 */
#include "app/gtk/song_window.h"

#include "app/application.h"

namespace quorvia {
namespace {

// How often the window looks whether another song was loaded.
constexpr unsigned kFollowMs = 250;

// A sortable text or number column; numbers right-aligned.
template <typename T>
void addColumn(Gtk::TreeView& view, const char* title, const Gtk::TreeModelColumn<T>& column, bool number) {
    // append_column() returns the number of columns after adding, so the new one is at one less:
    // the first call returns 1 for column 0.
    const int at = view.append_column(title, column) - 1;
    Gtk::TreeViewColumn* c = view.get_column(at);
    // Clicking the header now sorts the store itself, so a row's place says nothing about its
    // place in the model; that is why the stores have an index column.
    c->set_sort_column(column);
    c->set_resizable(true);
    if (number) {
        if (auto* cell = dynamic_cast<Gtk::CellRendererText*>(c->get_first_cell())) cell->property_xalign() = 1.0;
    }
}

void makeList(Gtk::TreeView& view, Gtk::ScrolledWindow& scroll, const Glib::RefPtr<Gtk::ListStore>& store) {
    view.set_model(store);
    view.get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
    view.set_enable_search(true);
    scroll.add(view);
    scroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
}

}  // namespace

SongWindow::SongWindow(Application& app, Gtk::Window& owner) : app_(app), owner_(owner), patterns_(app) {
    set_title("Song Info");
    set_transient_for(owner);
    set_default_size(560, 480);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_NORMAL);

    details_.set_column_spacing(12);
    details_.set_row_spacing(2);
    message_.set_editable(false);
    message_.set_cursor_visible(false);
    message_.set_monospace(true);
    message_.set_wrap_mode(Gtk::WRAP_NONE);
    messageScroll_.add(message_);
    messageScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    messageScroll_.set_vexpand(true);
    messageScroll_.set_shadow_type(Gtk::SHADOW_IN);
    songPage_.set_border_width(8);
    songPage_.pack_start(details_, Gtk::PACK_SHRINK);
    songPage_.pack_start(messageScroll_, Gtk::PACK_EXPAND_WIDGET);
    tabs_.append_page(songPage_, "Song");

    instrumentStore_ = Gtk::ListStore::create(instrumentColumns_);
    makeList(instrumentView_, instrumentScroll_, instrumentStore_);
    addColumn(instrumentView_, "#", instrumentColumns_.number, true);
    addColumn(instrumentView_, "Name", instrumentColumns_.name, false);
    addColumn(instrumentView_, "Samples", instrumentColumns_.samples, true);
    instrumentView_.set_search_column(instrumentColumns_.name);
    // Connected with false, to see Ctrl+C before the view's own key handling.
    instrumentView_.signal_key_press_event().connect([this](GdkEventKey* e) { return onListKey(e, false); }, false);
    tabs_.append_page(instrumentScroll_, "Instruments");

    sampleStore_ = Gtk::ListStore::create(sampleColumns_);
    makeList(sampleView_, sampleScroll_, sampleStore_);
    addColumn(sampleView_, "#", sampleColumns_.number, true);
    addColumn(sampleView_, "Name", sampleColumns_.name, false);
    addColumn(sampleView_, "Length", sampleColumns_.length, true);
    addColumn(sampleView_, "Loop", sampleColumns_.loop, false);
    addColumn(sampleView_, "Bits", sampleColumns_.bits, true);
    addColumn(sampleView_, "Volume", sampleColumns_.volume, true);
    addColumn(sampleView_, "C5 speed", sampleColumns_.c5Speed, true);
    addColumn(sampleView_, "Finetune", sampleColumns_.finetune, false);
    sampleView_.set_search_column(sampleColumns_.name);
    sampleView_.signal_key_press_event().connect([this](GdkEventKey* e) { return onListKey(e, true); }, false);
    tabs_.append_page(sampleScroll_, "Samples");
    tabs_.append_page(patterns_, "Patterns");

    add(tabs_);
    tabs_.show_all();
}

void SongWindow::open() {
    // The result is ignored and the lists are rebuilt in any case: the timer is stopped while the
    // window is closed, so the widgets may show an older song.
    model_.follow(app_.module(), app_.modulePath(), app_.player().getPlaybackRules());
    rebuild();
    if (!timer_.connected()) timer_ = Glib::signal_timeout().connect([this] { return onTimer(); }, kFollowMs);
    // Placed only when it was hidden; a window already on the screen stays where the user has put
    // it. An owner at x = 100 with a width of 480 puts it at 588.
    if (!get_visible()) {
        // Beside the main window, on its right.
        int x = 0, y = 0;
        owner_.get_position(x, y);
        move(x + owner_.get_width() + 8, y);
    }
    present();
}

bool SongWindow::on_delete_event(GdkEventAny*) {
    // A hidden window has no need to follow the song; open() starts the timer again. Returning
    // true keeps GTK from handling the close itself.
    timer_.disconnect();
    hide();
    return true;
}

bool SongWindow::onTimer() {
    // Rebuilds only when follow() reports a change. Refilling on each tick would clear the
    // selection four times a second.
    if (model_.follow(app_.module(), app_.modulePath(), app_.player().getPlaybackRules())) rebuild();
    return true;
}

void SongWindow::rebuild() {
    set_title(model_.windowTitle());
    // One row of labels per detail, made as the details first need them; rows beyond the
    // details shown are hidden.
    const auto& details = model_.details();
    // One row more than there are details, so that row 0 exists for "No song loaded" even when
    // there are none. Rows are never removed: after a song with 5 details there are 6 rows, and
    // one with 2 then hides the last 4.
    while (detailLabels_.size() < details.size() + 1) {
        auto label = std::make_unique<Gtk::Label>();
        auto value = std::make_unique<Gtk::Label>();
        label->set_halign(Gtk::ALIGN_END);
        value->set_halign(Gtk::ALIGN_START);
        value->set_selectable(true);
        // Taken before the pair is added, so it is the number of the new row in the grid.
        // detailLabels_ owns the labels and the grid only displays them.
        const int row = static_cast<int>(detailLabels_.size());
        details_.attach(*label, 0, row);
        details_.attach(*value, 1, row);
        detailLabels_.emplace_back(std::move(label), std::move(value));
    }
    for (size_t k = 0; k < detailLabels_.size(); ++k) {
        auto& [label, value] = detailLabels_[k];
        const bool none = !model_.hasSong() && k == 0;
        label->set_text(k < details.size() ? details[k].label + ":" : "");
        value->set_text(k < details.size() ? details[k].value : none ? "No song loaded" : "");
        label->set_visible(k < details.size());
        value->set_visible(k < details.size() || none);
    }
    message_.get_buffer()->set_text(model_.message());
    messageScroll_.set_visible(!model_.message().empty());

    instrumentStore_->clear();
    const auto& instruments = model_.instruments();
    for (size_t i = 0; i < instruments.size(); ++i) {
        Gtk::TreeModel::Row r = *instrumentStore_->append();
        r[instrumentColumns_.number] = instruments[i].number;
        r[instrumentColumns_.name] = instruments[i].name;
        r[instrumentColumns_.samples] = instruments[i].samples;
        // Written as the model's position and unaffected by sorting; selectedRows() reads it back.
        r[instrumentColumns_.index] = static_cast<unsigned>(i);
    }
    sampleStore_->clear();
    const auto& samples = model_.samples();
    for (size_t i = 0; i < samples.size(); ++i) {
        const SampleRow& s = samples[i];
        // If the user has chosen a sort column, the store may move the row while its cells are
        // being filled. r stays valid, since a list store's iterators survive such moves.
        Gtk::TreeModel::Row r = *sampleStore_->append();
        r[sampleColumns_.number] = s.number;
        r[sampleColumns_.name] = s.name;
        r[sampleColumns_.length] = s.length;
        r[sampleColumns_.loop] = s.loop;
        r[sampleColumns_.bits] = s.bits;
        r[sampleColumns_.volume] = s.volume;
        r[sampleColumns_.c5Speed] = s.c5Speed;
        r[sampleColumns_.finetune] = s.finetune;
        r[sampleColumns_.index] = static_cast<unsigned>(i);
    }
}

// Gives positions in the model's list, in the order shown on the screen: sorted by name, two
// selected rows may give 4, 1. With nothing selected the result is empty.
std::vector<size_t> SongWindow::selectedRows(Gtk::TreeView& view, const Gtk::TreeModelColumn<unsigned>& index) {
    std::vector<size_t> rows;
    for (const Gtk::TreeModel::Path& path : view.get_selection()->get_selected_rows()) {
        Gtk::TreeModel::iterator it = view.get_model()->get_iter(path);
        if (it) rows.push_back((*it)[index]);
    }
    return rows;
}

bool SongWindow::onListKey(GdkEventKey* event, bool samples) {
    const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    // Both letters are accepted because Caps Lock or Shift turns c into C. Other keys return false
    // and go on to the view, which needs them for moving about and searching.
    if (!ctrl || (event->keyval != GDK_KEY_c && event->keyval != GDK_KEY_C)) return false;
    if (samples)
        copyToClipboard(model_.samplesText(selectedRows(sampleView_, sampleColumns_.index)));
    else
        copyToClipboard(model_.instrumentsText(selectedRows(instrumentView_, instrumentColumns_.index)));
    return true;
}

void SongWindow::copyToClipboard(const std::string& text) { Gtk::Clipboard::get()->set_text(text); }

}  // namespace quorvia
