// libFuzzer target: reading a playlist file from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "playlist/playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvia;
    Playlist playlist;
    playlist.addEntry("before.mod", "/kept");
    if (!playlist.decode(std::span<const uint8_t>(data, size))) {
        // A rejected file leaves the playlist as it was.
        if (playlist.entryCount() != 1 || playlist.entryPath(0) != "/kept/before.mod") __builtin_trap();
        return 0;
    }
    // What was read can be edited, written and read back to the same records.
    std::vector<uint8_t> bytes;
    if (!playlist.encode(bytes)) __builtin_trap();
    Playlist again;
    if (!again.decode(bytes) || again.entryCount() != playlist.entryCount() ||
        again.directoryCount() != playlist.directoryCount())
        __builtin_trap();
    for (size_t i = 0; i < playlist.entryCount(); ++i)
        if (again.entryPath(static_cast<long>(i)) != playlist.entryPath(static_cast<long>(i))) __builtin_trap();
    // Removing every entry leaves only records that no entry used.
    while (playlist.entryCount() > 0)
        if (!playlist.removeEntry(&playlist.entry(playlist.entryCount() / 2))) __builtin_trap();
    for (size_t k = 0; k < playlist.directoryCount(); ++k)
        if (playlist.directory(k).refCount != 0) __builtin_trap();
    return 0;
}
