// Application::applyDrop: what files dropped onto the main window do.
#include "app/application.h"
#include "app/desktop/file_drop.h"

namespace quorvia {

void Application::applyDrop(const DropPlan& plan) {
    switch (plan.action) {
    case DropAction::OpenPlaylist:
        openPlaylistFile(plan.files.front());
        break;
    case DropAction::PlayModule:
        openModuleFile(plan.files.front(), true);
        break;
    case DropAction::PlayAsNewPlaylist: {
        if (!askUnsavedChanges("New playlist...")) break;
        auto list = std::make_unique<Playlist>();
        for (const auto& file : plan.files) list->addEntry(file.filename().string(), file.parent_path().string());
        if (list->entryCount() == 0) break;
        stopForEntryChange();
        // A new playlist, as New Playlist makes it: unsaved, without a file.
        replacePlaylist(std::move(list), {});
        openPlaylistEntry(0, true);
        break;
    }
    case DropAction::Nothing:
        break;
    }
    if (!plan.message.empty()) host_.showMessage(plan.message, kDropCaption);
}

}  // namespace quorvia
