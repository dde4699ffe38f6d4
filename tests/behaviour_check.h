// Checks songs built to test one playback behaviour each against the original trackers.
// Most of them sound the player's own result on the left and the tracker's recorded
// result on the right, so a song played right has the same left and right; a few are
// built to stay silent when played right. The check plays a song with the sides pulled
// fully apart (stereo separation 200) and compares them frame by frame, by level and by
// spectrum.
//
//     const BehaviourCase table[] = {{"E90.xm", Outcome::Pass}, {"lowest.xm", Outcome::Differs}};
//     checkBehaviourSuite("behaviour/xm", table);   // skips when the folder is absent
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/playback_rules.h"

namespace quorvia::test {

enum class Outcome {
    Pass,     // left and right agree
    Differs,  // they do not
    Silent,   // nothing sounds
    ByEar,    // the song is not built for a left-against-right check (a voice counts, ...):
              // it is only loaded and played
};
const char* outcomeName(Outcome outcome);

// A song played once, as interleaved stereo frames.
struct StereoRender {
    int loadResult = 0;  // the loader's code; nothing was played unless 0
    bool ended = false;  // false: still playing at the time limit
    int sampleRate = 44100;
    std::vector<int16_t> frames;
};

// Loads a song from its bytes and plays it once at 44100 Hz with interpolation and
// ramping, no amplification (nothing clips) and the given stereo separation, for at most
// `maxSeconds`, by `rules`.
// Channels with their bit set in `mutedChannels` are not heard.
StereoRender renderSides(std::span<const uint8_t> bytes, int separation = 200, double maxSeconds = 60.0,
                         uint64_t mutedChannels = 0, PlaybackRules rules = PlaybackRules::Tracker);

// How the two sides of a render compare.
struct SideComparison {
    Outcome outcome = Outcome::Silent;  // Pass, Differs or Silent
    int frames = 0;             // analysis frames
    int loudFrames = 0;         // frames in which either side sounds
    int levelMismatches = 0;    // loud frames whose sides differ in level
    int spectrumMismatches = 0; // loud frames whose sides differ in spectrum
    double firstMismatchSeconds = -1.0;
    std::string describe() const;
};
SideComparison compareSides(std::span<const int16_t> interleaved, int sampleRate);

// The render with the right side scaled by one gain, the median level difference of the
// frames where both sides sound, so that the sides compare in everything but their scale.
// The gain found, in decibels (right over left), goes to `gainDb`.
std::vector<int16_t> removeOneGain(std::span<const int16_t> interleaved, double* gainDb = nullptr);

// The render with each side of each analysis frame moved by its mean, so that a constant
// offset compares as silence.
std::vector<int16_t> removeOffsets(std::span<const int16_t> interleaved);

// How a song shows that it is played right.
enum class Design {
    LeftEqualsRight,  // the two sides agree
    SilentWhenRight,  // nothing sounds
    // The two sides agree but for one gain: the recorded side was scaled to full scale
    // after recording. The check takes that gain out first (see removeOneGain).
    RecordedAtFullScale,
    // Nothing sounds but a constant: the song's voices cancel but for one step of an 8-bit
    // sample (127 against -128). The check takes each frame's mean out first.
    SilentButForAnOffset,
    // The two sides agree but for a constant offset where the recorded side is silent (one
    // step of an 8-bit sample left by a voice at volume 0). The check takes each frame's
    // mean out first.
    LeftEqualsRightButForAnOffset,
    // The song's first and fourth channels play alike when played right; on the Amiga's
    // channel order both sound on the left. The check renders each channel alone and
    // compares the two renders' left sides.
    FirstEqualsFourthChannel,
};

// One song of a suite and the outcome it is known to have. For a song built to stay silent,
// silence is a pass and any sound differs.
struct BehaviourCase {
    const char* file;
    Outcome expected;
    Design design = Design::LeftEqualsRight;
};

// Checks every song of the suite folder `relative` (under the shared test data) against
// the table: each listed song must load and give its outcome, and every song in the
// folder must be listed. Skips the calling test when the folder is absent.
void checkBehaviourSuite(const std::string& relative, std::span<const BehaviourCase> table);

}  // namespace quorvia::test
