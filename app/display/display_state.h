// What the main display reads of the application: the song, where the player is, the
// output it is heard through, and the view settings. The caller fills it from its Player
// and Mixer before each paint, so the drawing needs neither.
#pragma once

#include <cstdint>
#include <string>

namespace quorvia {

class Module;
class ScopeSource;

// What the status line shows while a song is loaded. A tap on it goes to the next page.
inline constexpr int kInfoPageTime = 0;       // elapsed / total
inline constexpr int kInfoPageRemaining = 1;  // remaining / total
inline constexpr int kInfoPageOrderRow = 2;   // the order and row playing
inline constexpr int kInfoPagePercent = 3;    // how far into the song, in percent
inline constexpr int kInfoPageCount = 4;
inline constexpr int kLoadingInfoPage = 0xFFFF;

struct DisplayState {
    const Module* module = nullptr;  // the loaded song; null (or not loaded) when none
    bool playing = false;            // the mixer's output runs
    bool paused = false;
    int32_t orderPosition = 0;
    int32_t row = 0;
    int32_t framesPlayed = 0;  // frames heard since the song started
    int32_t sampleRate = 22050;
    ScopeSource* scope = nullptr;  // the sound being heard, for the oscilloscopes
    std::string modulePath;        // UTF-8
    double positionSeconds = 0.0;  // where the song is
    double lengthSeconds = -1.0;   // how long it plays; negative when it does not end
    int visualMode = 0;            // 0 song information, 1 dots, 2 bars
    int infoPage = 0;              // kInfoPage...; kLoadingInfoPage while a song loads
    bool smallView = false;
    bool positionSliderShown = false;
};

}  // namespace quorvia
