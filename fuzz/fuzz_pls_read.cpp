// libFuzzer target: reading a PLS playlist from arbitrary bytes, then writing it and
// reading it back to the same entries.
#include "fuzz/text_playlist_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvia::fuzzTextPlaylist(quorvia::TextPlaylistKind::Pls, data, size);
    return 0;
}
