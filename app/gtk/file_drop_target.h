// Makes a window accept files dragged from a file manager (text/uri-list) and hands them
// to the application, which opens or plays them (Application::applyDrop).
//
//   FileDropTarget drops(mainWindow, app);   // for as long as both exist
#pragma once

#include <gtkmm.h>

namespace quorvia {

class Application;

class FileDropTarget : public sigc::trackable {
public:
    FileDropTarget(Gtk::Widget& widget, Application& app);
    ~FileDropTarget();
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

private:
    void onDataReceived(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, const Gtk::SelectionData& data,
                        guint info, guint time);

    Gtk::Widget& widget_;
    Application& app_;
    sigc::connection received_;
    sigc::connection pending_;
};

}  // namespace quorvia
