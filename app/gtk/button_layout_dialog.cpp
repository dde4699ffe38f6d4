#include "app/gtk/button_layout_dialog.h"

#include "app/application.h"
#include "app/virtual_keys.h"

namespace quorvia {

namespace {

constexpr const char* kSlotNames[kHotKeySlots] = {"Play:",         "Stop:",      "Forward:",  "Rewind:",      "Display:",
                                                  "Seek forward:", "Seek back:", "Volume up:", "Volume down:"};

}  // namespace

ButtonLayoutDialog::ButtonLayoutDialog(Application& app, Gtk::Window& owner, HotKeyCapture& capture)
    : Gtk::Dialog("Button layout", owner, true), app_(app), capture_(capture) {
    set_resizable(false);
    auto* heading = Gtk::manage(new Gtk::Label("Current button layout:"));
    grid_.set_row_spacing(4);
    grid_.set_column_spacing(8);
    grid_.set_border_width(8);
    grid_.attach(*heading, 0, 0, 4, 1);
    for (int slot = 0; slot < kHotKeySlots; ++slot) {
        auto s = static_cast<size_t>(slot);
        auto* label = Gtk::manage(new Gtk::Label(kSlotNames[slot]));
        label->set_xalign(0);
        keys_[s].set_editable(false);
        keys_[s].set_can_focus(false);
        keys_[s].set_alignment(0.5);
        keys_[s].set_width_chars(12);
        // The slot is captured by value, since the loop variable is gone by the time of a click.
        setButtons_[s].signal_clicked().connect([this, slot] {
            capture_.setClicked(slot);
            grab_focus();  // keys go to the dialog, not to the button
            refresh();
        });
        grid_.attach(*label, 0, slot + 1);
        grid_.attach(keys_[s], 1, slot + 1);
        grid_.attach(setButtons_[s], 2, slot + 1);
        // Clear takes the key away from the slot.
        auto* clear = Gtk::manage(new Gtk::Button("Clear"));
        clear->signal_clicked().connect([this, slot] {
            // Ends a waiting capture first, so that the next key press does not fill a slot after
            // the clear.
            capture_.reset();
            app_.assignHotKey(slot, kNoHotKey);
            refresh();
        });
        grid_.attach(*clear, 3, slot + 1);
    }
    get_content_area()->pack_start(grid_);
    add_button("Done", Gtk::RESPONSE_OK);
    show_all_children();
    // Wide enough for "Press button" from the start, so the dialog keeps its size.
    for (Gtk::Button& button : setButtons_) {
        button.set_label(kPressButtonText);
        int minimum = 0, natural = 0;
        button.get_preferred_width(minimum, natural);
        button.set_size_request(natural, -1);
    }
    // Puts the real labels back after the measuring text; the minimum width stays.
    refresh();
}

void ButtonLayoutDialog::refresh() {
    for (int slot = 0; slot < kHotKeySlots; ++slot) {
        auto s = static_cast<size_t>(slot);
        keys_[s].set_text(hotKeyText(app_.state().hotKeys[s]));
        setButtons_[s].set_label(capture_.buttonText(slot));
    }
}

bool ButtonLayoutDialog::on_key_press_event(GdkEventKey* event) {
    if (!capture_.capturing()) return Gtk::Dialog::on_key_press_event(event);
    // The key without Shift or other levels, as the main window reads it.
    guint keyValue = event->keyval;
    gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(get_display()->gobj()), event->hardware_keycode,
                                        static_cast<GdkModifierType>(0), event->group, &keyValue, nullptr, nullptr,
                                        nullptr);
    int key = virtualKeyFromKeyValue(keyValue);
    // Codes above 255 reach the capture as kNoVirtualKey; 255 itself still passes.
    if (key > 255) key = kNoVirtualKey;
    if (auto slot = capture_.keyPressed(key, kIgnoredKeys)) app_.assignHotKey(*slot, key);
    refresh();
    return true;  // while capturing, every key is the capture's
}

void ButtonLayoutDialog::runModal() {
    run();
    // The capture outlives this dialog, so one left waiting would still be active when the dialog
    // is next opened.
    capture_.reset();
    hide();
}

}  // namespace quorvia
