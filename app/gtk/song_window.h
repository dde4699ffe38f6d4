// The song window (Song > Song Info...): beside the main window, in tabs, the song's
// details and message, its instruments, its samples and the live pattern view (sortable by any column, copied
// with Ctrl+C as tab-separated rows). It follows the loaded song while it is shown.
// What it shows is SongWindowModel's (app/song_window.h).
#pragma once

#include <gtkmm.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/gtk/pattern_view_widget.h"
#include "app/song_window.h"

namespace quorvia {

class Application;

class SongWindow : public Gtk::Window {
public:
    SongWindow(Application& app, Gtk::Window& owner);

    // Shows the window on the song loaded now and brings it to the front.
    void open();

protected:
    bool on_delete_event(GdkEventAny* event) override;

private:
    struct InstrumentColumns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<unsigned> number, samples;
        Gtk::TreeModelColumn<Glib::ustring> name;
        Gtk::TreeModelColumn<unsigned> index;  // the row in the model's list
        InstrumentColumns() { add(number), add(name), add(samples), add(index); }
    };
    struct SampleColumns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<unsigned> number, length, bits, volume, c5Speed;
        Gtk::TreeModelColumn<Glib::ustring> name, loop, finetune;
        Gtk::TreeModelColumn<unsigned> index;
        SampleColumns() {
            add(number), add(name), add(length), add(loop), add(bits), add(volume), add(c5Speed), add(finetune);
            add(index);
        }
    };

    // Polls the loaded song; rebuilds everything when it changed.
    bool onTimer();
    void rebuild();
    // The selected rows of a list, by their index in the model, in the order shown.
    std::vector<size_t> selectedRows(Gtk::TreeView& view, const Gtk::TreeModelColumn<unsigned>& index);
    bool onListKey(GdkEventKey* event, bool samples);
    void copyToClipboard(const std::string& text);

    Application& app_;
    Gtk::Window& owner_;
    SongWindowModel model_;
    sigc::connection timer_;

    Gtk::Notebook tabs_;
    Gtk::Box songPage_{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::Grid details_;
    std::vector<std::pair<std::unique_ptr<Gtk::Label>, std::unique_ptr<Gtk::Label>>> detailLabels_;
    Gtk::ScrolledWindow messageScroll_;
    Gtk::TextView message_;

    InstrumentColumns instrumentColumns_;
    Glib::RefPtr<Gtk::ListStore> instrumentStore_;
    Gtk::TreeView instrumentView_;
    Gtk::ScrolledWindow instrumentScroll_;

    SampleColumns sampleColumns_;
    Glib::RefPtr<Gtk::ListStore> sampleStore_;
    Gtk::TreeView sampleView_;
    Gtk::ScrolledWindow sampleScroll_;

    PatternViewWidget patterns_;
};

}  // namespace quorvia
