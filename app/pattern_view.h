// The live pattern view's logic, without any window: where the song is heard now, row by
// row and tick by tick, the rows around it as a tracker prints them, the channels that fit
// the view, and muting and soloing channels.
//
// Where the song is heard: the Player computes its buffers ahead of the listener (two
// buffers, plus the sound device's own), and its row and order atomics jump a buffer at a
// time. A second Player on the user-interface thread replays the same song without mixing
// and is kept at the sub-block the real one has computed; every tick it makes is kept with
// its sub-block, and the view shows the latest one at or before the sub-block being heard.
// It reads only the Player's public counters, never the audio side's state, and takes no
// lock. When the two players disagree (a seek, a restart), the second one starts again
// from the real one's order and row.
//
//     HeardPosition heard;
//     heard.update(module, readPlaybackClock(player, deviceLatencyFrames));
//     PatternViewModel view;  view.setSize(columns, rows);
//     for (const std::string& line : view.lines(*module, heard.position())) ...
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "module/module.h"
#include "module/pattern_notation.h"

namespace quorvia {

class Player;

// What the user-interface thread reads of the playing Player, in one consistent look.
struct PlaybackClock {
    bool playing = false;
    bool repeat = false;
    uint64_t subBlocks = 0;     // sub-blocks computed since the song (re)started
    int order = 0;              // where the computing has got to
    int row = 0;
    int bufferSubBlocks = 60;   // sub-blocks per buffer
    int subBlockFrames = 176;
    int sampleRate = 44100;
    int playPosition = -1;      // frames heard of the buffer playing, -1 when unknown
    int latencyFrames = 0;      // the sound device's own buffering beyond the two buffers
};

// Reads the clock of a Player; `deviceLatencyFrames`: what the device buffers beyond.
PlaybackClock readPlaybackClock(Player& player, int deviceLatencyFrames);

// The sub-block being heard: the computed ones minus the two buffers and the device's
// latency, plus what has been heard of the buffer playing.
int64_t heardSubBlock(const PlaybackClock& clock);

struct HeardTick {
    int64_t subBlock = 0;  // in the real player's count
    int order = 0;
    int row = 0;
    int tick = 0;
    // Per pattern channel: how loud its voices play, 0..255 of the loudest possible.
    std::array<uint8_t, kMaxChannels> levels{};
};

class HeardPosition {
public:
    HeardPosition();
    ~HeardPosition();

    // Follows the song: `module` null (or another song than before) starts over.
    void update(const Module* module, const PlaybackClock& clock);
    // The tick being heard now; null before anything is known.
    const HeardTick* position() const;
    // How often the follower had to start again from the real player's position.
    int resyncs() const { return resyncs_; }

private:
    void start(const Module& module, const PlaybackClock& clock);
    void record();

    std::unique_ptr<Player> shadow_;
    const Module* module_ = nullptr;
    uint64_t serial_ = 0;  // module_'s, to tell it from a later song at the same address
    bool needsStart_ = true;
    int64_t offset_ = 0;  // real sub-block = shadow sub-block + offset
    uint64_t lastSubBlocks_ = 0;
    int mismatches_ = 0;
    int resyncs_ = 0;
    std::deque<HeardTick> ticks_;
    int64_t heard_ = 0;
};

// The rows around the playing one and the channels that fit, for a view `columns`
// characters wide and `rows` lines high (the first line is the channel heading).
class PatternViewModel {
public:
    // Characters of the row-number gutter ("12 ") and of one channel's column with its gap.
    static constexpr int kGutter = 4;

    void setSize(int columns, int rows);
    // A new song: its notation and cell width, back to the first channel.
    void reset(const Module& module);

    // The characters of one channel's cell text, plus the separating space.
    int channelWidth() const { return cellWidth_ + 1; }
    int firstChannel() const { return firstChannel_; }
    int visibleChannels(const Module& module) const;
    // Scrolls sideways by `channels` (negative: to the left), kept within the song's.
    void scroll(const Module& module, int channels);
    // The channel under character column `column`, or -1 (gutter, past the last).
    int channelAt(const Module& module, int column) const;

    // The heading line (muted channels marked), then `rows` - 1 lines with the playing row
    // in the middle; rows outside the pattern are blank. `middleLine()` is the playing
    // row's line.
    std::vector<std::string> lines(const Module& module, int order, int row, uint64_t muted) const;
    int middleLine() const { return 1 + (rows_ - 1) / 2; }

    // Mute and solo on the Player's mask (Player::setMutedChannels: a bit per channel not
    // heard). A click mutes or unmutes; solo leaves only the channel heard, and soloing
    // the only channel heard makes every channel heard again.
    static uint64_t toggledMute(uint64_t muted, int channel);
    static uint64_t soloed(uint64_t muted, const Module& module, int channel);

private:
    PatternNotation notation_ = PatternNotation::Protracker;
    int cellWidth_ = 10;
    int columns_ = 80;
    int rows_ = 24;
    int firstChannel_ = 0;
};

}  // namespace quorvia
