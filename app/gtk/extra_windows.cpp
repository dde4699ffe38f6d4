// Placeholders until the secondary windows exist: each does nothing.
#include "app/gtk/extra_windows.h"

namespace quorvia {
namespace {

class NoExtraWindows : public ExtraWindows {
public:
    void showVolumeWindow(bool) override {}
    bool isVolumeWindow(const Gtk::Window*) const override { return false; }
    void openEditor() override {}
    void refreshEditor(int) override {}
    void closeEditor() override {}
    bool editorOpen() const override { return false; }
    void runButtonLayoutDialog() override {}
    void runAboutDialog() override {}
};

}  // namespace

std::unique_ptr<ExtraWindows> createExtraWindows(Application&, Gtk::Window&) {
    return std::make_unique<NoExtraWindows>();
}

}  // namespace quorvia
