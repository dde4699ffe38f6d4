// Impulse Tracker songs: the tick, the row with its passes (S6x extra ticks, SEx
// repetitions, SDx delays), and the move to the next row or order (B, C, SBx).
#include "engine/tracker/it_engine.h"

#include <algorithm>

#include "module/pattern_cell.h"

namespace quorvia {

ItEngine::ItEngine(ReplayCore& core) : p_(core), m_(core.song()) {}

void ItEngine::reset() {
    for (int i = 0; i < kMaxChannels; ++i) {
        ItChannel& c = channels_[i];
        c = ItChannel{};
        const ChannelSetting& s = m_.channelSettings[i];
        c.channelVolume = std::min<int32_t>(s.volume, 64);
        c.panning = std::min<int32_t>(s.panning, 64);
        c.surround = (s.flags & kChannelSurround) != 0;
        c.muted = (s.flags & kChannelMuted) != 0;
        shown_[i] = ChannelState{};
        shown_[i].panning = startPanning(p_.rules(), m_, i);
    }
    for (ItVoice& v : voices_) v = ItVoice{};
    random_ = ItRandom{};
    globalVolume_ = std::min<int32_t>(m_.globalVolume, 128);
    highestVoice_ = 0;
    notesStarted_ = 0;
    rowTick_ = 0;
    rowTicks_ = std::max<int32_t>(p_.speed(), 1);
    repeat_ = repeats_ = 0;
    breakRow_ = jumpOrder_ = loopChannel_ = -1;
    p_.showGlobalVolume(globalVolume_ * 2);
}

void ItEngine::seek() {
    rowTick_ = repeat_ = repeats_ = 0;
    breakRow_ = jumpOrder_ = loopChannel_ = -1;
    for (ItChannel& c : channels_) c.loopRow = c.loopCount = 0;
}

void ItEngine::tick() {
    // The core has set up the pattern of the playing order and a row inside it.
    const int order = p_.order();
    const int n = p_.patternChannels();

    if (rowTick_ == 0 && repeat_ == 0) {
        if (!p_.enterRow(order, p_.row())) return;
        startRow();
    }
    for (int i = 0; i < n; ++i) {
        ItChannel& c = channels_[i];
        if (!c.active) continue;
        // A delayed note comes at its tick in every pass of the row; the others only in
        // the first pass.
        const bool delayed = c.delayTick >= 0;
        const bool notesNow = delayed ? c.delayTick == rowTick_ : rowTick_ == 0 && repeat_ == 0;
        if (notesNow) processNotes(i);
        if (rowTick_ == 0) {
            if (!delayed || c.delayTick == 0) volumeColumnFirstTick(i, repeat_ > 0);
            firstTickEffects(i, repeat_ > 0);
        } else {
            if (notesNow) volumeColumnFirstTick(i, repeat_ > 0);
            laterTickEffects(i);
        }
    }
    updateVoices();
    mirrorChannels();

    // The player's tick counts the next tick to run, as for the other formats.
    p_.showTick(++rowTick_);
    if (rowTick_ < rowTicks_) return;
    rowTick_ = 0;
    p_.showTick(0);
    if (++repeat_ <= repeats_) return;
    repeat_ = 0;
    endRow();
}

void ItEngine::startRow() {
    const int n = p_.patternChannels();
    breakRow_ = jumpOrder_ = loopChannel_ = -1;
    // The speed of this row first (Axx), then the extra ticks and the first row delay.
    int32_t extra = 0;
    bool delaySeen = false;
    repeats_ = 0;
    for (int i = 0; i < n; ++i) {
        readCell(i);
        const ItChannel& c = channels_[i];
        if (c.effect == fx::kSetSpeed && c.operand != 0) p_.setSpeed(c.operand);
        if (c.effect == fx::kPatternDelay && !delaySeen) {
            delaySeen = true;
            repeats_ = c.operand;
        }
        if (c.effect == fx::kItExtended) {
            int op = c.operand ? c.operand : c.extendedMemory;
            if ((op >> 4) == 0x6) extra += op & 15;
        }
    }
    rowTicks_ = std::max<int32_t>(p_.speed() + extra, 1);
    for (int i = 0; i < n; ++i) {
        ItChannel& c = channels_[i];
        if (c.delayTick >= rowTicks_) {
            // A delay beyond the row drops the note, instrument and volume.
            c.cellNote = c.cellInstrument = 0;
            c.volumeCommand = c.volumeOperand = 0;
            c.delayTick = -1;
        }
    }
}

void ItEngine::readCell(int i) {
    ItChannel& c = channels_[i];
    const uint8_t* cell = p_.cell(p_.row(), i);
    c.cellNote = cell[kCellNote];
    c.cellInstrument = cell[kCellInstrument];
    if (p_.patternEffects() >= 2) {
        c.volumeCommand = cell[cellEffectOffset(0)];
        c.volumeOperand = cell[cellOperandOffset(0)];
        c.effect = cell[cellEffectOffset(1)];
        c.operand = cell[cellOperandOffset(1)];
    } else {
        c.volumeCommand = c.volumeOperand = 0;
        c.effect = cell[cellEffectOffset(0)];
        c.operand = cell[cellOperandOffset(0)];
    }
    c.delayTick = -1;
    c.cutTick = -1;
    noteThisRow_[i] = c.cellNote >= kNoteFirst && c.cellNote <= kNoteLast;
    triggeredThisRow_[i] = false;
    if (c.effect == fx::kNoteDelay) c.delayTick = std::max<int32_t>(c.operand, 1);  // SD0 acts as SD1
    c.active = true;
    // A note whose keyboard slot names no sample makes the whole cell do nothing.
    if (c.cellNote >= kNoteFirst && c.cellNote <= kNoteLast && (m_.flags & kModuleInstrumentMode)) {
        const int number = c.cellInstrument ? c.cellInstrument : c.instrument;
        if (number >= 1 && number <= m_.numInstruments) {
            const KeyboardSlot& slot = m_.instruments[number - 1].keyboard[c.cellNote - 1];
            if (slot.sample == 0 && !slot.missingSample) {
                // The channel still takes the instrument number: later notes without a
                // number of their own play through its keyboard.
                c.active = false;
                c.instrument = number;
            }
        }
    }
}

void ItEngine::endRow() {
    int r = p_.row();
    const int order = p_.order();
    if (loopChannel_ >= 0) {
        // A loop start past the pattern's end lands on its first row.
        const int target = channels_[loopChannel_].loopRow;
        p_.loopBack(target < p_.patternRows() ? target : 0, r);
        p_.setRow(channels_[loopChannel_].loopRow);
        return;
    }
    const bool jump = jumpOrder_ >= 0 && p_.takesJump(jumpOrder_);
    if (jump || breakRow_ >= 0) {
        const int target = jump ? jumpOrder_ : order + 1;
        if (!p_.moveToOrder(target, jump ? OrderMove::Jump : OrderMove::Break)) return;
        r = breakRow_ >= 0 ? breakRow_ : 0;
        if (r >= p_.rowsAt(p_.order())) r = 0;
        p_.setRow(r);
        return;
    }
    ++r;
    if (r >= p_.patternRows()) {
        r = 0;
        if (!p_.moveToOrder(order + 1, OrderMove::Next)) return;
    }
    p_.setRow(r);
}

void ItEngine::mirrorChannels() {
    // What the row trace and the displays read of the channels.
    for (int i = 0; i < p_.patternChannels(); ++i) {
        const ItChannel& c = channels_[i];
        ChannelState& s = shown_[i];
        s.instrument = c.instrument;
        s.sample = std::max(c.sample, 0);
        s.note = c.patternNote;
        s.volume = scaleVolume64(static_cast<unsigned>(c.volume));
        s.panning = std::min(c.panning * 4, 255);
        s.period = static_cast<int32_t>(c.frequency);
        s.effects[0] = c.volumeCommand;
        s.operands[0] = c.volumeOperand;
        s.effects[1] = c.effect;
        s.operands[1] = c.operand;
        s.keyOn = c.voice >= 0 && !voices_[c.voice].keyOff;
    }
    p_.showGlobalVolume(globalVolume_ * 2);
}

}  // namespace quorvia
