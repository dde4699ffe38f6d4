/*
 * Builds the whole menu tree once, in the constructor, and from then on only updates it. Each
 * numbered item is recorded with its command and its signal connection, so a click goes out
 * through the handlers and the state comes back through refresh(), which walks those records.
 * Opening a menu triggers that refresh. The Subsong entries are the one part rebuilt later, when
 * their labels change. The zoom choices are kept in a separate list, because their numbers are
 * scales and not commands.
 */
#include "app/gtk/main_menu.h"

#include "app/command_ids.h"
#include "app/menu_state.h"

namespace quorvia {

// The signal handlers connected here capture `this`, so the object must stay at one address for as
// long as the items can be activated. Moving or copying it would leave them calling the old one.
MainMenu::MainMenu(Gtk::MenuBar& bar, const Glib::RefPtr<Gtk::AccelGroup>& accelerators, Handlers handlers)
    : accelerators_(accelerators), handlers_(std::move(handlers)) {
    Gtk::Menu& file = addMenu(bar, "_File");
    // Has no command number, so it is not recorded in items_ and refresh() leaves its sensitivity
    // alone.
    auto* open = Gtk::manage(new Gtk::MenuItem("Open File..."));
    open->signal_activate().connect([this] { handlers_.openFile(); });
    file.append(*open);
    addAccelerator(*open, GDK_KEY_o, Gdk::CONTROL_MASK);
    file.append(*Gtk::manage(new Gtk::SeparatorMenuItem));
    addItem(file, "New Playlist", kCmdNewPlaylist);
    addAccelerator(addItem(file, "Open Playlist...", kCmdOpenPlaylist), GDK_KEY_o,
                   Gdk::CONTROL_MASK | Gdk::SHIFT_MASK);
    addAccelerator(addItem(file, "Save Playlist", kCmdSavePlaylist), GDK_KEY_s, Gdk::CONTROL_MASK);
    addItem(file, "Save Playlist as...", kCmdSavePlaylistAs);
    addItem(file, "Close Playlist", kCmdClosePlaylist);
    file.append(*Gtk::manage(new Gtk::SeparatorMenuItem));
    addItem(file, "About", kCmdAbout);
    addAccelerator(addItem(file, "Exit", kCmdExit), GDK_KEY_q, Gdk::CONTROL_MASK);

    Gtk::Menu& song = addMenu(bar, "_Song");
    addCheck(song, "Repeat", kCmdRepeat);
    addAccelerator(addItem(song, "Song Info...", kCmdSongInfo), GDK_KEY_i, Gdk::CONTROL_MASK);
    subsongMenu_ = &addMenu(song, "Su_bsong");
    // set_submenu() attached the menu to its item, so the attach widget is the "Subsong" entry
    // itself. It is kept because hiding the submenu alone would leave the entry in the Song menu.
    subsongItem_ = dynamic_cast<Gtk::MenuItem*>(subsongMenu_->get_attach_widget());
    addCheck(song, "Forward/Rewind through subsongs", kCmdSubsongsAsTracks);

    // "Playlist" opens on a click like the other menus: the editor and the playlist
    // commands, greyed where there is no playlist to act on.
    Gtk::Menu& playlist = addMenu(bar, "_Playlist");
    addAccelerator(addItem(playlist, "Edit Playlist...", kCmdPlaylistEditor), GDK_KEY_e, Gdk::CONTROL_MASK);
    playlist.append(*Gtk::manage(new Gtk::SeparatorMenuItem));
    // These commands also stand in the File menu. Records belong to widgets, not commands, so
    // refresh() updates both copies; the shortcut keys are bound to the File ones only.
    addItem(playlist, "New Playlist", kCmdNewPlaylist);
    addItem(playlist, "Open Playlist...", kCmdOpenPlaylist);
    addItem(playlist, "Save Playlist", kCmdSavePlaylist);
    addItem(playlist, "Save Playlist as...", kCmdSavePlaylistAs);
    addItem(playlist, "Close Playlist", kCmdClosePlaylist);
    playlist.append(*Gtk::manage(new Gtk::SeparatorMenuItem));
    addCheck(playlist, "Shuffle", kCmdShuffle);
    addCheck(playlist, "Repeat Playlist", kCmdPlaylistRepeat);

    Gtk::Menu& settings = addMenu(bar, "Se_ttings");
    Gtk::Menu& mixer = addMenu(settings, "Mixer");
    addRadioGroup(addMenu(mixer, "Output"),
                  {{"48000 Hz", kCmdRate48000}, {"44100 Hz", kCmdRate44100}, {"22050 Hz", kCmdRate22050}, {"11025 Hz", kCmdRate11025}});
    addRadioGroup(addMenu(mixer, "Buffersize"),
                  {{"Large", kCmdBufferLarge}, {"Medium", kCmdBufferMedium}, {"Small", kCmdBufferSmall}});
    addRadioGroup(addMenu(mixer, "Amplify"),
                  {{"Auto", kCmdAmplifyAuto}, {"x 4", kCmdAmplify4}, {"x 2", kCmdAmplify2}, {"none", kCmdAmplifyNone}});
    mixer.append(*Gtk::manage(new Gtk::SeparatorMenuItem));
    addRadioGroup(addMenu(mixer, "Interpolation"), {{"None", kCmdInterpolationNone},
                                                    {"Linear", kCmdInterpolationLinear},
                                                    {"Cubic", kCmdInterpolationCubic},
                                                    {"Sinc", kCmdInterpolationSinc}});
    addCheck(mixer, "Volume Ramping", kCmdVolumeRamping);
    Gtk::Menu& system = addMenu(settings, "System");
    addCheck(system, "Don't turn off device", kCmdKeepDeviceOn);
    addRadioGroup(addMenu(settings, "Playback rules"),
                  {{"Tracker", kCmdRulesTracker},
                   {"Classic", kCmdRulesClassic}});
    addCheck(settings, "Volume", kCmdVolumeWindow);
    addItem(settings, "Button layout", kCmdButtonLayout);

    Gtk::Menu& view = addMenu(bar, "_View");
    addRadioGroup(addMenu(view, "Visuals"),
                  {{"None", kCmdVisualNone}, {"Standard 1", kCmdVisualStandard1}, {"Standard 2", kCmdVisualStandard2}});
    addCheck(view, "Small", kCmdSmallView);
    addCheck(view, "Position slider", kCmdPositionSlider);
    Gtk::Menu& zoom = addMenu(view, "Zoom");
    Gtk::RadioMenuItem::Group zoomGroup;
    for (int scale = 1; scale <= 3; ++scale) {
        auto* item = Gtk::manage(new Gtk::RadioMenuItem(zoomGroup, std::to_string(scale) + "x"));
        zoom.append(*item);
        // The record's command field holds the scale here, 1 to 3. In items_ refresh() would look
        // these up as command numbers, hence the separate list.
        zoomItems_.push_back({scale, item, item, item->signal_activate().connect([this, item, scale] {
                                  if (item->get_active()) handlers_.zoom(scale);
                              })});
    }
    // Handlers are connected after the items exist: a radio item fires when it is created.
    bar.show_all();
    // show_all() has just shown this entry too; it stays hidden until a refresh finds more than
    // one subsong.
    if (subsongItem_) subsongItem_->hide();
}

Gtk::Menu& MainMenu::addMenu(Gtk::MenuShell& parent, const Glib::ustring& label) {
    auto* item = Gtk::manage(new Gtk::MenuItem(label, true));
    auto* menu = Gtk::manage(new Gtk::Menu);
    item->set_submenu(*menu);
    parent.append(*item);
    menu->set_accel_group(accelerators_);
    // Opening any menu or submenu refreshes all items, not just its own, so a submenu opened later
    // is already up to date.
    menu->signal_show().connect([this] { refresh(); });
    return *menu;
}

Gtk::MenuItem& MainMenu::addItem(Gtk::Menu& menu, const Glib::ustring& label, int command) {
    auto* item = Gtk::manage(new Gtk::MenuItem(label));
    menu.append(*item);
    items_.push_back({command, item, nullptr, item->signal_activate().connect([this, command] {
                          handlers_.command(command);
                      })});
    return *item;
}

Gtk::CheckMenuItem& MainMenu::addCheck(Gtk::Menu& menu, const Glib::ustring& label, int command) {
    auto* item = Gtk::manage(new Gtk::CheckMenuItem(label));
    menu.append(*item);
    // The command flips the state itself; the mark is then shown from the state.
    items_.push_back({command, item, item, item->signal_activate().connect([this, command] {
                          handlers_.command(command);
                      })});
    return *item;
}

void MainMenu::addRadioGroup(Gtk::Menu& menu, std::initializer_list<std::pair<const char*, int>> choices) {
    Gtk::RadioMenuItem::Group group;
    for (const auto& [label, command] : choices) {
        auto* item = Gtk::manage(new Gtk::RadioMenuItem(group, label));
        menu.append(*item);
        // Both the item left and the item chosen are activated; only the chosen one acts.
        items_.push_back({command, item, item, item->signal_activate().connect([this, item, command = command] {
                              if (item->get_active()) handlers_.command(command);
                          })});
    }
}

// The key emits the item's "activate" signal, so a shortcut runs the same handler as a click. GTK
// does not fire it on an insensitive item, which is why the state has to be refreshed before a key
// is handled.
void MainMenu::addAccelerator(Gtk::MenuItem& item, guint key, Gdk::ModifierType modifiers) {
    item.add_accelerator("activate", accelerators_, key, modifiers, Gtk::ACCEL_VISIBLE);
}

// set_active() emits "activate" just as a click does, so without the block showing a mark would
// run its command. Marking a radio item also activates the one it replaces; that handler is not
// blocked, but finds its item inactive and does nothing.
void MainMenu::setActive(Item& item, bool active) {
    if (item.check == nullptr || item.check->get_active() == active) return;
    item.activated.block();
    item.check->set_active(active);
    item.activated.unblock();
}

void MainMenu::refresh() {
    const MenuState state = handlers_.state();
    for (Item& item : items_) {
        setActive(item, state.isChecked(item.command));
        item.widget->set_sensitive(state.isEnabled(item.command));
    }
    // Comes before the marks are set, since rebuilt entries start unmarked.
    showSubsongs(state.subsongLabels);
    for (Item& item : subsongItems_) setActive(item, state.isChecked(item.command));
}

void MainMenu::showSubsongs(const std::vector<std::string>& labels) {
    if (!subsongMenu_ || !subsongItem_) return;
    // Opening the Subsong menu itself also leads here, so entries are replaced only when the
    // labels differ.
    if (labels != subsongLabels_) {
        for (Item& item : subsongItems_) {
            // The widgets are managed by the menu and go away on removal, so the records pointing
            // to them are cleared right after.
            item.activated.disconnect();
            subsongMenu_->remove(*item.widget);
        }
        subsongItems_.clear();
        subsongLabels_ = labels;
        for (size_t i = 0; i < labels.size(); ++i) {
            // Commands follow the label's position: the third label, i = 2, gets kCmdSubsongFirst
            // + 2. Labels past kCmdSubsongLast get no entry.
            const int command = kCmdSubsongFirst + static_cast<int>(i);
            if (command > kCmdSubsongLast) break;
            auto* item = Gtk::manage(new Gtk::CheckMenuItem(labels[i]));
            // Only drawn as radio items: with no group behind them, GTK does not unmark the
            // others, so refresh() sets each mark by itself.
            item->set_draw_as_radio(true);
            subsongMenu_->append(*item);
            item->show();
            subsongItems_.push_back({command, item, item, item->signal_activate().connect([this, command] {
                                         handlers_.command(command);
                                     })});
        }
    }
    // Done on every call, even with unchanged labels: none or one hides the entry, two show it.
    subsongItem_->set_visible(labels.size() > 1);
}

void MainMenu::showZoom(int scale) {
    for (Item& item : zoomItems_) setActive(item, item.command == scale);
}

}  // namespace quorvia
