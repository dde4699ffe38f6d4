// Impulse Tracker songs: the effect column and the volume column, on the first tick of a
// row pass and on the ticks after it, with their memories.
#include <algorithm>

#include "engine/tracker/it_engine.h"
#include "engine/tracker/it_pitch.h"
#include "engine/core/player.h"
#include "engine/core/retrigger_volume.h"
#include "engine/core/slides.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// A volume-like slide by the nibbles of xy, one step per nibble step within 0..highest:
// x0 up and 0y down on the ticks after the first (x or y F also on the first), xF up and Fy
// down on the first tick only.
int32_t slideNibbles(int32_t value, int memory, bool firstTick, int32_t highest) {
    // Callers run this on each tick with the same memory byte and change only firstTick, so
    // whether the byte means a fine or an ordinary slide is settled here and not by them.
    return slideByNibbles(value, memory, NibbleSlide::FineOnFirstTick, firstTick, 1, highest);
}

// Tone portamento speeds of the volume column's g1..g9.
constexpr uint8_t kVolumePortaSpeeds[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};

bool isSet(const Module& m, uint16_t flag) { return (m.flags & flag) != 0; }

// The volume column's gx: the portamento speed from its table (shared with the pitch slides
// unless Compatible Gxx keeps them apart); g0 keeps the speed in memory.
void setVolumeColumnPortaSpeed(ItChannel& c, const Module& m) {
    const uint8_t x = c.volumeOperand;
    if (!x) return;
    // An operand above 9 is read as 9, which keeps the index inside the ten entries. g5 stores 32,
    // and volumeColumnLaterTick then steps by 4 * 32 = 128 units a tick.
    c.portaMemory = kVolumePortaSpeeds[std::min<int>(x, 9)];
    // Without Compatible Gxx, laterTickEffects takes the speed of G and L from pitchSlideMemory,
    // so the copy is needed for the column's speed to reach them.
    if (!isSet(m, kModuleCompatibleGxx)) c.pitchSlideMemory = c.portaMemory;
}

}  // namespace

// Slides the channel's frequency by signed units, positive for up. One unit is the step of the
// extra fine slides; ordinary and fine slides pass four units for each step of their operand. The
// voice itself is touched only when the pitch runs off the top.
void ItEngine::pitchSlide(int i, int units) {
    ItChannel& c = channels_[i];
    if (c.frequency == 0 || units == 0) return;
    const uint32_t f = isSet(m_, kModuleLinearFrequencies) ? itLinearSlide(c.frequency, units)
                                                           : itAmigaSlide(c.frequency, units);
    if (f == 0 && units > 0) {
        // Too high a pitch stops the note.
        cutVoice(c.voice);
        // Frequency 0 marks a channel with no pitch to slide: pitchSlide and tonePortaStep return
        // at once until a frequency is set again.
        c.frequency = 0;
        return;
    }
    // A downward slide is held at 1, because 0 would mean a stopped note and block any later slide
    // back up.
    c.frequency = std::max<uint32_t>(f, 1);
}

// Takes one portamento step towards portaTarget. units is a size without direction; the sign comes
// from comparing the frequency with the target. A step that reaches or crosses the target lands
// exactly on it and ends the portamento: from 8000 towards 8100, a step to 8150 is set back to
// 8100.
void ItEngine::tonePortaStep(int i, int units) {
    ItChannel& c = channels_[i];
    if (!c.portaActive || c.frequency == 0 || units == 0) return;
    if (c.frequency < c.portaTarget) {
        pitchSlide(i, units);
        if (c.frequency >= c.portaTarget || c.frequency == 0) {
            c.frequency = c.portaTarget;
            c.portaActive = false;
        }
    } else if (c.frequency > c.portaTarget) {
        pitchSlide(i, -units);
        if (c.frequency <= c.portaTarget) {
            c.frequency = c.portaTarget;
            c.portaActive = false;
        }
    } else {
        c.portaActive = false;
    }
}

// Adds one tick of vibrato to the channel's offset. It adds and does not assign because the volume
// column and the effect column can both run a vibrato in the same tick, so the sum has to start
// from zero each tick. Both calls also advance the one shared position.
void ItEngine::vibrato(int i, bool firstTick) {
    ItChannel& c = channels_[i];
    const bool oldEffects = isSet(m_, kModuleOldEffects);
    // With old effects the position stands still on the first tick, though the offset is still
    // applied. The position wraps at 256: speed 4 moves it by 16 a tick, a full cycle in 16 ticks.
    if (!(firstTick && oldEffects)) c.vibratoPosition = (c.vibratoPosition + 4 * c.vibratoSpeed) & 255;
    const int32_t wave = itWaveValue(c.vibratoWaveform, static_cast<uint8_t>(c.vibratoPosition), random_);
    // The depth is kept in the fine vibrato's units, so that H00 and U00 go on with the
    // last depth as it was set, by either.
    vibratoUnits_[i] += itVibratoUnits(wave, c.vibratoDepth, true, oldEffects);
}

void ItEngine::tremolo(int i, bool firstTick) {
    ItChannel& c = channels_[i];
    if (!(firstTick && isSet(m_, kModuleOldEffects))) c.tremoloPosition = (c.tremoloPosition + 4 * c.tremoloSpeed) & 255;
    const int32_t wave = itWaveValue(c.tremoloWaveform, static_cast<uint8_t>(c.tremoloPosition), random_);
    // Assigned where vibrato adds, since only the effect column has a tremolo and it runs once per
    // tick.
    tremolo256_[i] = itTremolo256(wave, c.tremoloDepth);
}

// Unlike vibrato, this reads the waveform before moving the position, and moves it by the speed
// itself and not four times the speed: speed 4 takes 64 ticks for a cycle.
void ItEngine::panbrello(int i) {
    ItChannel& c = channels_[i];
    if (c.panbrelloWaveform == kWaveRandom) {
        // A random value holds for as many ticks as the speed gives.
        if (c.panbrelloHold <= 0) {
            c.panbrelloOffset = itPanbrello256(itWaveValue(kWaveRandom, 0, random_), c.panbrelloDepth);
            // With speed 3 the value drawn now serves this tick and the next two, and the fourth
            // call draws again. Speed 0 draws on every tick.
            c.panbrelloHold = std::max<int32_t>(c.panbrelloSpeed, 1);
        }
        --c.panbrelloHold;
        return;
    }
    const int32_t wave = itWaveValue(c.panbrelloWaveform, static_cast<uint8_t>(c.panbrelloPosition), random_);
    c.panbrelloOffset = itPanbrello256(wave, c.panbrelloDepth);
    c.panbrelloPosition = (c.panbrelloPosition + c.panbrelloSpeed) & 255;
}

// Sets the panning of the channel and of its foreground voice, so that a sounding note follows at
// once. The clamp lets the slides pass sums and differences outside 0..64.
void ItEngine::setPanning(int i, int32_t pan) {
    ItChannel& c = channels_[i];
    c.panning = std::clamp<int32_t>(pan, 0, 64);
    c.surround = false;
    // A random panbrello still on hold keeps this zero offset until its next draw.
    c.panbrelloOffset = 0;
    if (c.voice >= 0) {
        voices_[c.voice].panning = c.panning;
        voices_[c.voice].surround = false;
    }
}

// Runs before firstTickEffects on the first tick, or on the delay tick of a delayed note. Ordinary
// slides only store their operand here and move in volumeColumnLaterTick.
void ItEngine::volumeColumnFirstTick(int i, bool repeat) {
    ItChannel& c = channels_[i];
    const uint8_t x = c.volumeOperand;
    switch (c.volumeCommand) {
    case fx::kItVolumeSet:
        // The volume goes with the note: a later pass of a delayed row sets it again only
        // beside a delayed note, which plays again too.
        if (!repeat || c.delayTick >= 0) c.volume = std::min<int32_t>(x, 64);
        break;
    case fx::kItVolumeFineUp:
    case fx::kItVolumeFineDown: {
        if (x) c.volumeColumnMemory = x;
        // The fine step counts once per row, however many passes the row has. The fine slides of
        // the effect column do run again in each pass.
        if (repeat) break;
        const int d = c.volumeColumnMemory;
        c.volume = std::clamp<int32_t>(c.volume + (c.volumeCommand == fx::kItVolumeFineUp ? d : -d), 0, 64);
        break;
    }
    case fx::kItVolumeSlideUp:
    case fx::kItVolumeSlideDown:
        if (x) c.volumeColumnMemory = x;
        break;
    case fx::kItVolumePortaDown:
    case fx::kItVolumePortaUp:
        // Stored in the units of E and F, so the three commands share one memory: an operand of 5
        // stores 20 and later slides by 4 * 20 = 80 units a tick, as E or F with 20 would.
        if (x) c.pitchSlideMemory = static_cast<uint8_t>(4 * x);
        if (!isSet(m_, kModuleCompatibleGxx) && x) c.portaMemory = c.pitchSlideMemory;
        break;
    case fx::kItVolumePanning:
        if (c.effect != fx::kSetPanning) setPanning(i, x);
        break;
    case fx::kItVolumeTonePorta:
        setVolumeColumnPortaSpeed(c, m_);
        break;
    case fx::kItVolumeVibrato:
        // Only the depth comes from the column; the speed stays as the effect column last set it.
        // Operand 3 stores 12, the same as H with a depth nibble of 3.
        if (x) c.vibratoDepth = static_cast<uint8_t>(4 * x);
        vibrato(i, true);
        break;
    default:
        break;
    }
}

void ItEngine::volumeColumnLaterTick(int i) {
    ItChannel& c = channels_[i];
    // On the delay tick itself tick() runs the first-tick handler and then this one, so equality
    // has to return too. With SD2 the slides start on tick 3; without a delay, -1 lets every later
    // tick through.
    if (c.delayTick >= rowTick_) return;  // slides start on the tick after the delayed note
    switch (c.volumeCommand) {
    case fx::kItVolumeSlideUp:
        c.volume = std::min<int32_t>(c.volume + c.volumeColumnMemory, 64);
        break;
    case fx::kItVolumeSlideDown:
        c.volume = std::max<int32_t>(c.volume - c.volumeColumnMemory, 0);
        break;
    case fx::kItVolumePortaDown:
        pitchSlide(i, -4 * c.pitchSlideMemory);
        break;
    case fx::kItVolumePortaUp:
        pitchSlide(i, 4 * c.pitchSlideMemory);
        break;
    case fx::kItVolumeTonePorta:
        // portaMemory serves both modes: without Compatible Gxx, the handlers here that store one
        // of the two pitch memories store the other as well.
        tonePortaStep(i, 4 * c.portaMemory);
        break;
    case fx::kItVolumeVibrato:
        vibrato(i, false);
        break;
    default:
        break;
    }
}

// Runs on tick 0 of each pass of the row. For effects with a memory, a non-zero operand is stored
// first and the memory is then used, so operand 0 repeats the last setting and laterTickEffects
// needs only the memory.
void ItEngine::firstTickEffects(int i, bool repeat) {
    ItChannel& c = channels_[i];
    const uint8_t op = c.operand;
    const bool compatibleGxx = isSet(m_, kModuleCompatibleGxx);
    c.arpeggioTick = 0;
    switch (c.effect) {
    case fx::kPositionJump:
        // Only noted here; endRow moves the position after the last pass. Channels run in
        // ascending order, so the highest one with a jump decides, and likewise for the pattern
        // break.
        jumpOrder_ = op;
        break;
    case fx::kPatternBreak:
        breakRow_ = op;
        break;
    case fx::kCombinedVolumeSlide:
        if (op) c.volumeSlideMemory = op;
        c.volume = slideNibbles(c.volume, c.volumeSlideMemory, true, 64);
        break;
    case fx::kVibratoVolSlide:
    case fx::kTonePortaVolSlide:
        if (op) c.volumeSlideMemory = op;
        // Both effects share the memory of the plain volume slide. The portamento half waits for
        // the later ticks, while the vibrato also runs now.
        c.volume = slideNibbles(c.volume, c.volumeSlideMemory, true, 64);
        if (c.effect == fx::kVibratoVolSlide) vibrato(i, true);
        break;
    case fx::kPortaDownFine:
    case fx::kPortaUpFine: {
        if (op) {
            c.pitchSlideMemory = op;
            if (!compatibleGxx) c.portaMemory = op;
        }
        const int m = c.pitchSlideMemory;
        const int sign = c.effect == fx::kPortaUpFine ? 1 : -1;
        // High nibble F is a fine slide of four units a step, E an extra fine one of one unit: F3
        // moves 12 units, E3 moves 3. Smaller values do nothing until laterTickEffects.
        if ((m >> 4) == 0xF) pitchSlide(i, sign * 4 * (m & 15));
        else if ((m >> 4) == 0xE) pitchSlide(i, sign * (m & 15));
        break;
    }
    case fx::kTonePorta:
        if (op) {
            c.portaMemory = op;
            if (!compatibleGxx) c.pitchSlideMemory = op;
        }
        // The volume column's g sets its speed after the effect's G: with both, g wins.
        if (c.volumeCommand == fx::kItVolumeTonePorta) setVolumeColumnPortaSpeed(c, m_);
        break;
    case fx::kVibrato:
    case fx::kFineVibrato:
        // Each nibble has its own memory, so H04 keeps the last speed and sets the depth to 16,
        // while U04 sets it to 4.
        if (op >> 4) c.vibratoSpeed = op >> 4;
        if (op & 15) c.vibratoDepth = static_cast<uint8_t>((op & 15) * (c.effect == fx::kFineVibrato ? 1 : 4));
        // The volume column ran first and the line above may have replaced its depth, so the
        // column's depth is put back: with both, the column wins.
        if (c.effect == fx::kVibrato && c.volumeCommand == fx::kItVolumeVibrato && c.volumeOperand)
            c.vibratoDepth = static_cast<uint8_t>(4 * c.volumeOperand);
        vibrato(i, true);
        break;
    case fx::kTremor:
        if (op) c.tremorMemory = op;
        break;
    case fx::kArpeggio:
        if (op) c.arpeggioMemory = op;
        break;
    case fx::kItChannelVolume:
        // A value above 64 is ignored, not clamped.
        if (op <= 64) c.channelVolume = op;
        break;
    case fx::kItChannelVolumeSlide:
        if (op) c.channelSlideMemory = op;
        c.channelVolume = slideNibbles(c.channelVolume, c.channelSlideMemory, true, 64);
        break;
    case fx::kSampleOffset:
        if (!noteThisRow_[i]) {
            if (op) c.offsetMemory = op;
            c.lastOffset = op;
        }
        break;
    case fx::kItPanningSlide: {
        // As D on the volume with right for down: PFx moves x to the right, PxF x to the
        // left, on the first tick only.
        if (op) c.panSlideMemory = op;
        const int m = c.panSlideMemory, x = m >> 4, y = m & 15;
        // The right-hand test comes first, so PFF moves 15 to the right. PF0 and P0F match neither
        // test and slide on the later ticks.
        if (x == 15 && y != 0) setPanning(i, c.panning + y);
        else if (y == 15 && x != 0) setPanning(i, c.panning - x);
        break;
    }
    case fx::kMultiRetrigger:
        if (op) c.retrigMemory = op;
        // The count runs on through every tick, the first ticks of rows included, except
        // the first tick of a row with something in its note column (a note-off too).
        if (repeat || c.cellNote == kNoteNone) retrigger(i);
        break;
    case fx::kTremolo:
        if (op >> 4) c.tremoloSpeed = op >> 4;
        if (op & 15) c.tremoloDepth = op & 15;
        tremolo(i, true);
        break;
    case fx::kItExtended:
        if (op) c.extendedMemory = op;
        // The memory holds the whole operand, so S00 runs the last command again with the same x.
        // startRow resolves S6x by the same rule before this store.
        extended(i, c.extendedMemory, repeat);
        break;
    case fx::kPatternLoop:
        // Without this, each extra pass of the row would count the loop down once more.
        if (repeat) break;
        if (op == 0) {
            c.loopRow = p_.row();
        } else if (c.loopCount == 0) {
            // SB0 on row 8 and SB2 on row 12 play rows 8 to 12 three times: the first visit sets
            // the count to 2 and jumps, the second lowers it to 1 and jumps, the third reaches 0,
            // goes on and sets the loop start to row 13.
            c.loopCount = op;
            // There is one loop channel for the whole row, so the last one to ask wins, and endRow
            // obeys it ahead of any jump or break.
            loopChannel_ = i;
        } else if (--c.loopCount > 0) {
            loopChannel_ = i;
        } else {
            // A finished loop starts the next one after itself.
            c.loopRow = p_.row() + 1;
        }
        break;
    case fx::kNoteCut:
        // SC0 acts as SC1. laterTickEffects cuts when the tick matches, so a value at or beyond
        // the length of the row cuts nothing.
        c.cutTick = op ? op : 1;
        break;
    case fx::kSetTempo:
        p_.setTempo(op);
        break;
    case fx::kItTempoSlide:
        if (op) c.tempoMemory = op;
        break;
    case fx::kItGlobalVolume:
        if (op <= 128) globalVolume_ = op;
        break;
    case fx::kItGlobalVolumeSlide:
        if (op) c.globalSlideMemory = op;
        // The global volume is shared, so slides on several channels add up within one tick.
        globalVolume_ = slideNibbles(globalVolume_, c.globalSlideMemory, true, 128);
        break;
    case fx::kSetPanning:
        // Brings 0..255 down to the 0..64 scale: 128 gives 32, the middle, and 255 gives 63.
        setPanning(i, op / 4);
        break;
    case fx::kItPanbrello:
        if (op >> 4) c.panbrelloSpeed = op >> 4;
        if (op & 15) c.panbrelloDepth = op & 15;
        panbrello(i);
        break;
    case fx::kItMidiMacro:
        runMacro(i, op);
        break;
    default:
        break;
    }
    // The arpeggio plays its base note on the first tick.
    arpeggioUnits_[i] = 0;
}

// Runs on each tick but the first of a pass, with the volume column ahead of the effect column;
// when both hold a portamento, the pitch steps twice.
void ItEngine::laterTickEffects(int i) {
    ItChannel& c = channels_[i];
    volumeColumnLaterTick(i);
    const bool oldEffects = isSet(m_, kModuleOldEffects);
    switch (c.effect) {
    case fx::kCombinedVolumeSlide:
        c.volume = slideNibbles(c.volume, c.volumeSlideMemory, false, 64);
        break;
    case fx::kVibratoVolSlide:
        c.volume = slideNibbles(c.volume, c.volumeSlideMemory, false, 64);
        vibrato(i, false);
        break;
    case fx::kTonePortaVolSlide:
        c.volume = slideNibbles(c.volume, c.volumeSlideMemory, false, 64);
        // With Compatible Gxx the speed comes from the portamento's own memory, otherwise from the
        // one shared with E and F. G10 stores 16 and steps 64 units a tick.
        tonePortaStep(i, 4 * (isSet(m_, kModuleCompatibleGxx) ? c.portaMemory : c.pitchSlideMemory));
        break;
    case fx::kPortaDownFine:
    case fx::kPortaUpFine:
        // Values from 0xE0 up are the fine slides already done on the first tick and must not move
        // the pitch again.
        if (c.pitchSlideMemory < 0xE0)
            pitchSlide(i, (c.effect == fx::kPortaUpFine ? 4 : -4) * c.pitchSlideMemory);
        break;
    case fx::kTonePorta:
        tonePortaStep(i, 4 * (isSet(m_, kModuleCompatibleGxx) ? c.portaMemory : c.pitchSlideMemory));
        break;
    case fx::kVibrato:
    case fx::kFineVibrato:
        vibrato(i, false);
        break;
    case fx::kTremor: {
        // Old effects lengthen both phases by a tick: 31 gives 3 ticks on and 1 off, or 4 and 2
        // with old effects.
        const int on = (c.tremorMemory >> 4) + (oldEffects ? 1 : 0);
        const int off = (c.tremorMemory & 15) + (oldEffects ? 1 : 0);
        if (c.tremorCounter < 0) {
            // After a new note the count starts with its on ticks.
            c.tremorOff = false;
            c.tremorCounter = std::max(on, 1);
        } else if (c.tremorCounter == 0) {
            c.tremorOff = !c.tremorOff;
            // The phase flips only when the count has run out, and a zero nibble still lasts one
            // tick. First ticks of rows do not count, and the counter carries over from row to
            // row.
            c.tremorCounter = std::max(c.tremorOff ? off : on, 1);
        }
        --c.tremorCounter;
        break;
    }
    case fx::kItChannelVolumeSlide:
        c.channelVolume = slideNibbles(c.channelVolume, c.channelSlideMemory, false, 64);
        break;
    case fx::kItPanningSlide: {
        const int m = c.panSlideMemory, x = m >> 4, y = m & 15;
        if (x == 0 && y != 0) setPanning(i, c.panning + y);
        else if (y == 0 && x != 0) setPanning(i, c.panning - x);
        break;
    }
    case fx::kMultiRetrigger:
        retrigger(i);
        break;
    case fx::kTremolo:
        tremolo(i, false);
        break;
    case fx::kNoteCut:
        if (rowTick_ == c.cutTick) cutVoice(c.voice);
        break;
    case fx::kItTempoSlide: {
        const int m = c.tempoMemory;
        // High nibble 0 slows down, 1 speeds up, and others leave the tempo alone. From tempo 125,
        // T03 on a row of 6 ticks gives 110, three less on each of the 5 later ticks.
        const int32_t t = (m >> 4) == 0 ? p_.tempo() - (m & 15) : (m >> 4) == 1 ? p_.tempo() + (m & 15) : p_.tempo();
        p_.setTempo(std::clamp<int32_t>(t, 32, 255));
        break;
    }
    case fx::kItGlobalVolumeSlide:
        globalVolume_ = slideNibbles(globalVolume_, c.globalSlideMemory, false, 128);
        break;
    case fx::kItPanbrello:
        panbrello(i);
        break;
    default:
        break;
    }
    if (c.effect == fx::kArpeggio) {
        static constexpr int kSemitoneUnits = 64;
        const int step = (rowTick_ + 3 * repeat_) % 3;  // the counter restarts with each pass
        const int m = c.arpeggioMemory;
        // J47 plays the base note on tick 0, 4 * 64 = 256 units up on tick 1, 7 * 64 = 448 up on
        // tick 2, and the base note again on tick 3.
        arpeggioUnits_[i] = step == 1 ? (m >> 4) * kSemitoneUnits : step == 2 ? (m & 15) * kSemitoneUnits : 0;
    }
}

void ItEngine::retrigger(int i) {
    ItChannel& c = channels_[i];
    const int y = c.retrigMemory & 15;
    if (y == 0) return;
    // The low nibble is the interval in calls: with 3, the third call retriggers. The count is
    // kept across rows.
    if (++c.retrigCounter < y) return;
    c.retrigCounter = 0;
    c.volume = retriggerVolume(c.volume, c.retrigMemory >> 4, 1, 64);
    // The volume change above applies even when no voice sounds; only the restart from the
    // sample's beginning needs one.
    if (c.voice >= 0 && voices_[c.voice].inUse) startSample(c.voice, 0);
}

void ItEngine::extended(int i, uint8_t operand, bool repeat) {
    ItChannel& c = channels_[i];
    const int x = operand & 15;
    // The channel can still hold the index of a voice that has ended, so inUse is checked too.
    // With a null fg the S7x commands for the foreground voice do nothing.
    ItVoice* fg = c.voice >= 0 && voices_[c.voice].inUse ? &voices_[c.voice] : nullptr;
    switch (operand >> 4) {
    case 0x3:
        if (x < 4) c.vibratoWaveform = static_cast<uint8_t>(x);
        break;
    case 0x4:
        if (x < 4) c.tremoloWaveform = static_cast<uint8_t>(x);
        break;
    case 0x5:
        if (x < 4) {
            c.panbrelloWaveform = static_cast<uint8_t>(x);
            // The new waveform starts from its beginning, and clearing the hold makes a random one
            // draw at once. S3x and S4x leave their positions alone.
            c.panbrelloPosition = 0;
            c.panbrelloHold = 0;
        }
        break;
    case 0x7:
        if (repeat) break;
        switch (x) {
        case 0:
        case 1:
        case 2:
            // Past notes of the channel: cut, off or fade.
            for (int k = 0; k < highestVoice_; ++k) {
                ItVoice& v = voices_[k];
                // Only background voices started by this channel qualify; its foreground note
                // plays on.
                if (!v.inUse || v.foreground || v.channel != i) continue;
                if (x == 0) releaseVoice(k);
                else if (x == 1) noteOff(v);
                else startFade(v);
            }
            break;
        case 3: case 4: case 5: case 6:
            // S73 to S76 become 0 to 3, which relies on the new-note actions being numbered in the
            // order of these commands.
            if (fg) fg->newNoteAction = static_cast<uint8_t>(x - 3);
            break;
        case 7: if (fg) fg->volumeEnvelope.paused = true; break;
        case 8: if (fg) fg->volumeEnvelope.paused = false; break;
        case 9: if (fg) fg->panningEnvelope.paused = true; break;
        case 10: if (fg) fg->panningEnvelope.paused = false; break;
        case 11: if (fg) fg->pitchEnvelope.paused = true; break;
        case 12: if (fg) fg->pitchEnvelope.paused = false; break;
        default: break;
        }
        break;
    case 0x8:
        // Multiplying before dividing keeps the precision: S80 gives 0, S88 gives 34 and S8F gives
        // 64.
        setPanning(i, x * 64 / 15);
        break;
    case 0x9:
        if (x == 1) {
            // Surround stays on until a panning command goes through setPanning, which clears it.
            c.surround = true;
            if (fg) fg->surround = true;
        }
        break;
    case 0xA:
        c.highOffset = static_cast<uint8_t>(x);
        break;
    case 0xF:
        c.macroSelect = static_cast<uint8_t>(x);
        break;
    default:
        break;
    }
}

}  // namespace quorvia
