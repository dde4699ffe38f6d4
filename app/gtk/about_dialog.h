// "About Quorvia": the program's name, version, credits and icon.
#pragma once

#include <gtkmm.h>

namespace quorvia {

// The program icon at `size` pixels, from the built-in picture; null if it cannot be read.
Glib::RefPtr<Gdk::Pixbuf> programIcon(int size);

// Shows the About box until it is closed.
void runAboutDialog(Gtk::Window& owner);

}  // namespace quorvia
