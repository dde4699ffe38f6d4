// libFuzzer target: reading an M3U playlist from arbitrary bytes, then writing it and
// reading it back to the same entries.
#include "fuzz/text_playlist_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvia::fuzzTextPlaylist(quorvia::TextPlaylistKind::M3u, data, size);
    return 0;
}
