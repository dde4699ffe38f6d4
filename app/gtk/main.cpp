// quorvia [FILE]: the desktop player. FILE is a module or a playlist (.qvl, .m3u, .pls); when a copy
// already runs, it gets the file (or, without one, comes to the front) and this start ends.
#include <gtkmm.h>

#include <cstring>
#include <iostream>

#include "app/application.h"
#include "app/file_access.h"
#include "app/gtk/desktop_application.h"
#include "app/gtk/gtk_host.h"
#include "module/format_table.h"
#include "platform/version.h"

namespace {

void usage() {
    std::cout << "Usage: quorvia [FILE]\n"
                 "Plays tracker music modules ("
              << quorvia::formatNameList()
              << ")\n"
                 "and playlists (.qvl, .m3u, .m3u8, .pls). A file given while Quorvia runs goes\n"
                 "to the running copy.\n\n"
                 "  --version   print the version\n"
                 "  --help      this text\n";
}

// A file that cannot be opened ends the start, before any copy is told of it: its name and
// the reason on standard error, and in a message box where there is a display.
int refuseFile(const std::string& name, const std::string& reason) {
    const std::string line = name + ": " + reason;
    std::cerr << "quorvia: " << line << "\n";
    if (gtk_init_check(nullptr, nullptr))
        quorvia::showMessageBox(nullptr, std::string(quorvia::kCouldNotOpenFileText) + "\n\n" + line,
                                quorvia::kErrorCaption);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    Gio::init();  // the command line's file is resolved before the application runs
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "quorvia " << quorvia::programVersion() << "\n";
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage();
            return 0;
        }
        if (std::strcmp(argv[i], "--") == 0 && i + 1 < argc) {
            file = argv[i + 1];
            break;
        }
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::cerr << "quorvia: unknown option " << argv[i] << "\n";
            usage();
            return 2;
        }
        if (file != nullptr) {
            std::cerr << "quorvia: one file at a time\n";
            return 2;
        }
        file = argv[i];
    }

    std::string path;
    if (file != nullptr) {
        path = quorvia::commandLineFile(file).string();
        if (path.empty()) return refuseFile(file, "not a local file");
        if (std::string reason = quorvia::unreadableReason(path); !reason.empty()) return refuseFile(path, reason);
    }
    auto application = quorvia::DesktopApplication::create();
    // The application sees the file as an absolute path, whichever copy ends up opening it.
    std::vector<char*> arguments = {argv[0]};
    if (!path.empty()) arguments.push_back(path.data());
    return application->run(static_cast<int>(arguments.size()), arguments.data());
}
