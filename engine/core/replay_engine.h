// The two sides of the replay core's hand-off to an engine. The core (Player) owns the
// clock, the order walk, control and the mixer; an engine plays a song's rows and ticks by
// one set of rules. The core calls the engine through ReplayEngine once per tick; the
// engine sees the core only through ReplayCore: the song, the position, the pattern being
// played, the order walk's moves, the speed and tempo, the mixer's voices and what the
// displays read.
//
//   class MyEngine : public ReplayEngine {
//       void tick() override {
//           const uint8_t* cell = core_.cell(core_.row(), 0);
//           ...
//           if (lastTick) core_.moveToOrder(core_.order() + 1, OrderMove::Next);
//       }
//   };
#pragma once

#include <cstdint>

namespace quorvia {

class Module;
struct Voice;
struct ChannelState;
struct ReplayRules;

// Why the song moves to another order.
enum class OrderMove {
    Next,   // the pattern ran out of rows, a start, or a seek by the user
    Break,  // a pattern break: past the last order a repeating song goes on at the
            // first order of its section, not at the restart position
    Jump,   // a position jump: it lands on an order of the list as it is, even a skip
            // marker (which then plays as empty rows)
};

class ReplayCore {
public:
    virtual const Module& song() const = 0;
    // The rules the song plays by (fixed while it is attached).
    virtual const ReplayRules& rules() const = 0;
    // Channels of the song the engine plays (patterns may have fewer).
    virtual int songChannels() const = 0;

    // ---- Position and the pattern playing (set up by the core before each tick) ----
    virtual int order() const = 0;
    virtual int row() const = 0;
    virtual void setRow(int row) = 0;
    virtual int patternRows() const = 0;
    virtual int patternChannels() const = 0;  // channels the engine plays
    virtual int patternEffects() const = 0;   // effect slots of each cell
    // The cell of a row and channel of the pattern playing; an empty cell outside it.
    virtual const uint8_t* cell(int row, int channel) const = 0;
    // Rows of the pattern at `order`.
    virtual int rowsAt(int order) const = 0;

    // ---- The order walk ----
    // At the start of a row: false when the song ended there (it came back to a row it
    // played, under rules that end a song so).
    virtual bool enterRow(int order, int row) = 0;
    // A pattern loop goes back over rows first..last of the playing order.
    virtual void loopBack(int first, int last) = 0;
    // Whether a position jump to `target` is taken.
    virtual bool takesJump(int target) const = 0;
    // Makes `order` the playing one (skip markers stepped over, the end of the list
    // ending or repeating the song). False when the song has ended.
    virtual bool moveToOrder(int order, OrderMove move) = 0;

    // ---- Timing ----
    virtual int speed() const = 0;
    virtual void setSpeed(int speed) = 0;
    virtual int tempo() const = 0;
    virtual void setTempo(int tempo) = 0;

    // ---- The mixer ----
    virtual Voice& voice(int k) = 0;
    // The sound a voice switches to at its next mix (see Voice and kVoiceNoteChange).
    virtual Voice& pendingVoice(int k) = 0;
    virtual int sampleRate() const = 0;
    // A frequency in Hz times this, shifted right by 15, is a voice's step per frame.
    virtual int32_t rateScale() const = 0;
    virtual int32_t stereoSeparation() const = 0;
    virtual int32_t masterVolume() const = 0;

    // ---- What the displays and the row trace read ----
    virtual void showTick(int tick) = 0;
    virtual void showGlobalVolume(int volume) = 0;  // 0..255

protected:
    ~ReplayCore() = default;
};

class ReplayEngine {
public:
    virtual ~ReplayEngine() = default;
    // Back to the start of the song.
    virtual void reset() = 0;
    // One tick of the song.
    virtual void tick() = 0;
    // The position moved elsewhere (a seek by the user): the next tick starts a row.
    virtual void seek() = 0;
    // Mixer voices the core has to mix, and the channel that drives voice k (-1: none).
    virtual int mixVoiceCount() const = 0;
    virtual int voiceChannel(int k) const = 0;
    // What the displays and the row trace read of a channel below the song's channel count.
    virtual const ChannelState& channelState(int channel) const = 0;
};

}  // namespace quorvia
