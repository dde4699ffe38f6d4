// The main window's menu bar: File, Song, Playlist, Settings and View with every command,
// its radio groups and check items. Choosing an item runs its command; when a menu opens
// (and before a shortcut key acts) the items show the application's current state, set
// with their handlers blocked so that showing the state runs no command.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvia {

struct MenuState;

class MainMenu {
public:
    struct Handlers {
        std::function<void(int command)> command;  // a numbered command
        std::function<void()> openFile;            // File > Open File...
        std::function<void(int scale)> zoom;       // View > Zoom
        std::function<MenuState()> state;          // what the items show
    };

    MainMenu(Gtk::MenuBar& bar, const Glib::RefPtr<Gtk::AccelGroup>& accelerators, Handlers handlers);

    // Shows the current state in every item.
    void refresh();
    // The zoom choice shown (it is the window's, not the application's).
    void showZoom(int scale);

private:
    struct Item {
        int command;                 // 0 for the items without a number
        Gtk::MenuItem* widget;       // owned by its menu
        Gtk::CheckMenuItem* check;   // the same widget when it shows a mark, else null
        sigc::connection activated;
    };

    Gtk::Menu& addMenu(Gtk::MenuShell& parent, const Glib::ustring& label);
    Gtk::MenuItem& addItem(Gtk::Menu& menu, const Glib::ustring& label, int command);
    Gtk::CheckMenuItem& addCheck(Gtk::Menu& menu, const Glib::ustring& label, int command);
    void addRadioGroup(Gtk::Menu& menu, std::initializer_list<std::pair<const char*, int>> choices);
    void addAccelerator(Gtk::MenuItem& item, guint key, Gdk::ModifierType modifiers);
    void setActive(Item& item, bool active);
    // Song > Subsong, made again from `labels` when they change; hidden for one song.
    void showSubsongs(const std::vector<std::string>& labels);

    Glib::RefPtr<Gtk::AccelGroup> accelerators_;
    Handlers handlers_;
    std::vector<Item> items_;
    std::vector<Item> zoomItems_;
    Gtk::MenuItem* subsongItem_ = nullptr;  // Song > Subsong
    Gtk::Menu* subsongMenu_ = nullptr;
    std::vector<std::string> subsongLabels_;
    std::vector<Item> subsongItems_;
};

}  // namespace quorvia
