// The player on the session bus as org.mpris.MediaPlayer2.quorvia (MPRIS 2), so that
// the desktop's media keys, sound menus and playerctl control it. This is the D-Bus side
// only: it checks and converts what arrives and sends out what MprisModel reports.
// Without a session bus nothing is registered and the program runs as before.
//
//   auto mpris = std::make_unique<MprisService>(app, [&] { window.present(); });
#pragma once

#include <functional>
#include <memory>

namespace quorvia {

class Application;

class MprisService {
public:
    // `raise` brings the main window to the front. The service polls the application
    // every 250 ms and announces what changed.
    MprisService(Application& app, std::function<void()> raise);
    ~MprisService();
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    static constexpr const char* kBusName = "org.mpris.MediaPlayer2.quorvia";

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvia
