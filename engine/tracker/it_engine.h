// The replay rules of Impulse Tracker songs (kModuleImpulseRules). A pattern channel
// ("host" channel) holds the effect state and drives one foreground voice from a bounded
// pool; a new note sends the old voice to the background according to the instrument's
// new-note action, where it keeps playing on its own envelopes, fadeout and filter until
// it ends. Pool voice k plays through the mixer's voice k.
//
// The replay core (Player) owns one ItEngine while an Impulse Tracker song is attached: it
// is allocated when the song is prepared (never on the audio thread), and the core hands
// every tick to it through ReplayEngine; the engine reaches the core only through
// ReplayCore (engine/core/replay_engine.h). Everything here runs on the audio side under
// the player's audio lock.
#pragma once

#include <cstdint>

#include "engine/core/player.h"  // ChannelState
#include "engine/core/replay_engine.h"
#include "engine/tracker/it_envelope.h"
#include "engine/tracker/it_random.h"
#include "engine/tracker/it_waveforms.h"
#include "module/module.h"

namespace quorvia {


// Voices in the pool: Impulse Tracker's largest setting.
inline constexpr int kItVoices = 256;

// One sounding note, in the foreground of its channel or in the background.
struct ItVoice {
    bool inUse = false;
    bool foreground = false;
    uint8_t channel = 0;      // the pattern channel that started it
    int32_t instrument = 0;   // 1-based; 0 in sample mode
    int32_t sample = 0;       // 0-based index into the module's samples
    uint8_t patternNote = 0;  // the note as the pattern gave it, 1..120
    uint8_t note = 0;         // the note the keyboard made of it, 1..120
    int32_t volume256 = 0;    // note volume 0..64 in 1/256, tremolo and tremor included
    int32_t sampleVolume = 64;  // sample global volume 0..64 after the volume swing
    int32_t panning = 32;     // 0..64 before the panning envelope
    bool surround = false;
    int32_t channelVolume = 64;  // the host channel's, kept from its last foreground tick
    uint32_t frequency = 0;   // Hz, vibrato and arpeggio included
    ItEnvelopeState volumeEnvelope, panningEnvelope, pitchEnvelope;
    bool keyOff = false;
    ItFade fade;
    uint8_t newNoteAction = kNewNoteCut;
    AutoVibratoState autoVibrato;
    // The filter the voice plays through: cutoff and resonance 0..127.
    int32_t cutoff = 127;
    int32_t resonance = 0;
    bool filtered = false;
    bool filterReset = false;  // the history starts from silence at the next update
    bool holdFilter = false;   // this tick still plays through the filter of the sound it replaced
    int32_t finalVolume = 0;  // the last volume given to the mixer, for stealing
    int32_t shownPanning = 32;  // the last panning 0..64 with panbrello and envelope, before separation
    uint32_t started = 0;     // a note counter at the start, for the oldest-first tie-break
};

// The state of one pattern channel.
struct ItChannel {
    int32_t voice = -1;        // the foreground voice; -1: none
    int32_t instrument = 0;    // 1-based, last instrument number
    int32_t sample = -1;       // sample of the last note, -1: none
    uint8_t patternNote = 0;   // last note (C-0 at start)
    uint8_t note = 0;          // last translated note
    bool cutByNote = false;    // the last note was ended by a note cut or fade in the pattern
    int32_t volume = 64;       // note volume 0..64
    int32_t channelVolume = 64;
    int32_t panning = 32;      // 0..64
    bool surround = false;
    bool muted = false;
    uint32_t frequency = 0;    // Hz after slides, before vibrato and arpeggio
    uint32_t portaTarget = 0;  // tone portamento target, Hz
    bool portaActive = false;
    // The row's cell.
    uint8_t cellNote = 0, cellInstrument = 0, volumeCommand = 0, volumeOperand = 0, effect = 0, operand = 0;
    bool active = false;        // the cell took effect (not dropped by an empty keyboard slot)
    int32_t delayTick = -1;     // SDx: tick of the note; -1 no delay
    int32_t cutTick = -1;       // SCx
    // Memories.
    uint8_t volumeSlideMemory = 0;    // D, K, L
    uint8_t pitchSlideMemory = 0;     // E, F (and G without compatible Gxx)
    uint8_t portaMemory = 0;          // G
    uint8_t vibratoSpeed = 0, vibratoDepth = 0;  // depth in the fine vibrato's units (H: 4y, U: y)
    uint8_t tremorMemory = 0;
    uint8_t arpeggioMemory = 0;
    uint8_t channelSlideMemory = 0;   // N
    uint8_t offsetMemory = 0;         // O
    uint8_t highOffset = 0;           // SAy
    uint8_t panSlideMemory = 0;       // P
    uint8_t retrigMemory = 0;         // Q
    uint8_t tremoloSpeed = 0, tremoloDepth = 0;
    uint8_t extendedMemory = 0;       // S
    uint8_t tempoMemory = 0;          // T
    uint8_t globalSlideMemory = 0;    // W
    uint8_t panbrelloSpeed = 0, panbrelloDepth = 0;
    uint8_t volumeColumnMemory = 0;   // volume column a..d
    // Waveforms and positions.
    uint8_t vibratoWaveform = 0, tremoloWaveform = 0, panbrelloWaveform = 0;
    int32_t vibratoPosition = 0, tremoloPosition = 0, panbrelloPosition = 0;
    int32_t panbrelloOffset = 0;      // held until a pan command or a new note
    int32_t panbrelloHold = 0;        // ticks left of a random panbrello value
    int32_t tremoloOffset = 0;        // this tick's
    int32_t tremorCounter = 0;
    bool tremorOff = false;
    int32_t retrigCounter = 0;
    int32_t arpeggioTick = 0;
    // Pattern loop.
    int32_t loopRow = 0;
    int32_t loopCount = 0;
    // New-note action for the next note set by S73-S76; -1: the instrument's.
    int32_t newNoteAction = -1;
    // Filter settings for the next note.
    int32_t cutoff = 127;
    int32_t resonance = 0;
    uint8_t macroSelect = 0;  // SFx
    uint8_t lastOffset = 0;   // the last Oxx operand
    // The foreground voice's volume as its last tick left it, without the global volume:
    // note x sample x instrument x channel volume x envelope x fade, as a fraction of full
    // in 1/2^20 (sample mode: note x sample x channel volume). Kept while no note sounds.
    int32_t lastVoiceVolume = 0;
};

class ItEngine : public ReplayEngine {
public:
    // Attaches to the core's song; the core makes it when the song is prepared.
    explicit ItEngine(ReplayCore& core);

    // Back to the start of the song: channels from the module, every voice free.
    void reset() override;
    // One tick of the song.
    void tick() override;
    // The position moves elsewhere (a seek by the user): the next tick starts a row, and
    // no pattern loop of the old position sends it back.
    void seek() override;
    // Voices the mixer has to walk: one past the highest pool voice ever used.
    int mixVoiceCount() const override { return highestVoice_; }
    int voiceChannel(int k) const override { return voices_[k].inUse ? voices_[k].channel : -1; }
    const ChannelState& channelState(int i) const override { return shown_[i]; }

    const ItChannel& channel(int i) const { return channels_[i]; }
    const ItVoice& voice(int k) const { return voices_[k]; }
    int globalVolume() const { return globalVolume_; }

private:
    // Row and sequencing.
    void startRow();
    void readCell(int i);
    void processNotes(int i);
    void endRow();
    // Notes and voices.
    const Instrument* instrumentOf(int number) const;
    bool resolveNote(int number, int note, int& sample, int& played) const;
    void triggerNote(int i, int sample);
    void restartEnvelopes(ItVoice& v, const Instrument* ins);
    uint32_t sampleOffset(int i);
    int allocateVoice();
    void backgroundVoice(int i, int action);
    void duplicateCheck(int i, const Instrument& ins, int sample, int except);
    void noteOff(ItVoice& v);
    void startFade(ItVoice& v);
    void cutVoice(int k);
    void releaseVoice(int k);
    void startSample(int k, uint32_t offset);
    // Moves voice k's sounding old sound to a free voice, where it dies away; false when
    // none is free (or the sound waits for a note change).
    bool handOverOldSound(int k);
    void applyFilterAtTrigger(ItVoice& v, const ItChannel& c);
    // Effects.
    void firstTickEffects(int i, bool repeat);
    void volumeColumnFirstTick(int i, bool repeat);
    void laterTickEffects(int i);
    void volumeColumnLaterTick(int i);
    void pitchSlide(int i, int units);
    void tonePortaStep(int i, int units);
    void vibrato(int i, bool firstTick);
    void tremolo(int i, bool firstTick);
    void panbrello(int i);
    void setPanning(int i, int32_t pan);
    void extended(int i, uint8_t operand, bool repeat);
    void runMacro(int i, uint8_t parameter);
    void retrigger(int i);
    // Per tick, after the effects.
    void updateVoices();
    void updateVoice(int k);
    bool voiceSounds(int k) const;
    // The macro letters' volumes, 1..127: u the voice's volume as its last tick left it,
    // v the note's velocity now (without envelope and fade); both with the global volume.
    int macroVolume(int i) const;
    int macroVelocity(int i) const;
    void mirrorChannels();

    ReplayCore& p_;
    const Module& m_;
    ItChannel channels_[kMaxChannels];
    // What the displays read of each channel, mirrored after every tick.
    ChannelState shown_[kMaxChannels];
    ItVoice voices_[kItVoices];
    ItRandom random_;
    int32_t globalVolume_ = 128;
    int32_t highestVoice_ = 0;
    uint32_t notesStarted_ = 0;
    // The rules' gain glide in frames at the output rate (Voice::glideFrames); 0: none.
    int32_t glideFrames_ = 0;
    // The row being played.
    int32_t rowTick_ = 0;        // tick within the current pass of the row
    int32_t rowTicks_ = 6;       // speed + extra ticks of S6x
    int32_t repeat_ = 0;         // pass of the row (SEx)
    int32_t repeats_ = 0;        // passes after the first
    int32_t breakRow_ = -1;      // Cxx target row
    int32_t jumpOrder_ = -1;     // Bxx target order
    int32_t loopChannel_ = -1;   // the channel whose SBx jumps at the row end
    // This tick's temporary offsets of each channel's foreground voice.
    int32_t vibratoUnits_[kMaxChannels] = {};
    int32_t arpeggioUnits_[kMaxChannels] = {};
    int32_t tremolo256_[kMaxChannels] = {};
    bool noteThisRow_[kMaxChannels] = {};     // the cell holds a note 1..120
    bool triggeredThisRow_[kMaxChannels] = {};  // a note started, not by portamento
};

}  // namespace quorvia
