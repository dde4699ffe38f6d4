#include "app/gtk/file_drop_target.h"

#include "app/application.h"
#include "app/desktop/file_drop.h"

namespace quorvia {
namespace {

constexpr unsigned kRetryMs = 50;

}  // namespace

FileDropTarget::FileDropTarget(Gtk::Widget& widget, Application& app) : widget_(widget), app_(app) {
    widget_.drag_dest_set({Gtk::TargetEntry("text/uri-list")}, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY);
    received_ = widget_.signal_drag_data_received().connect(sigc::mem_fun(*this, &FileDropTarget::onDataReceived));
}

FileDropTarget::~FileDropTarget() {
    received_.disconnect();
    pending_.disconnect();
    widget_.drag_dest_unset();
}

void FileDropTarget::onDataReceived(const Glib::RefPtr<Gdk::DragContext>&, int, int, const Gtk::SelectionData& data,
                                    guint, guint) {
    if (data.get_length() < 0) return;
    // Decided now, while the files are as they were dropped; carried out once the drag has
    // ended, because it may ask about unsaved changes or show a message.
    DropPlan plan = planDrop(parseUriList(data.get_data_as_string()));
    // While a question or message of the program is open (a nested main loop), the
    // application is in the middle of a command: the drop waits until it has closed.
    pending_.disconnect();
    pending_ = Glib::signal_timeout().connect(
        [this, plan = std::move(plan)] {
            if (g_main_depth() > 1) return true;
            app_.applyDrop(plan);
            return false;
        },
        kRetryMs);
}

}  // namespace quorvia
