#include "app/gtk/about_dialog.h"

#include <cstddef>

#include "module/format_table.h"
#include "platform/version.h"

namespace quorvia {

extern const unsigned char kIcon256[];
extern const std::size_t kIcon256Size;

Glib::RefPtr<Gdk::Pixbuf> programIcon(int size) {
    try {
        auto loader = Gdk::PixbufLoader::create("png");
        loader->write(kIcon256, kIcon256Size);
        // close() marks the end of the data; a truncated picture throws here and the catch turns
        // that into null.
        loader->close();
        auto picture = loader->get_pixbuf();
        if (!picture) return {};
        // The result of scaling is size by size whatever the picture's proportions, while the test
        // looks at the width alone.
        return size == picture->get_width() ? picture : picture->scale_simple(size, size, Gdk::INTERP_BILINEAR);
    } catch (const Glib::Error&) {
        return {};
    }
}

void runAboutDialog(Gtk::Window& owner) {
    Gtk::AboutDialog about;
    about.set_transient_for(owner);
    about.set_modal(true);
    about.set_title("About Quorvia");
    about.set_program_name("Quorvia");
    about.set_version(programVersion());  // the one version of --version, the manual and the package
    about.set_comments(
        "A player for tracker music modules:\n" + formatNameList() +
        ".\n\n"
        "Written by the Quorvia project.\n"
        "Display font: the 8x8 VGA font of Debian's console-setup\n"
        "(public domain), with glyphs of our own.");
    if (auto icon = programIcon(64)) about.set_logo(icon);
    about.run();
}

}  // namespace quorvia
