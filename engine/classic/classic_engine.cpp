// The classic engine's tick and its move to the next row and order, with breaks, jumps,
// loops and pattern delays.
#include "engine/classic/classic_engine.h"

#include <algorithm>
#include <new>

#include "engine/core/playback_rules.h"
#include "module/loaders/loader_util.h"
#include "module/sample_data.h"
#include "module/pattern_cell.h"

namespace quorvia {

ClassicEngine::ClassicEngine(ReplayCore& core)
    : core_(core), rules_(core.rules()), module(&core.song()) {
    channelCount_ = core.songChannels();
    // At least one element, so the arrays exist for a song without channels too. A failed
    // allocation leaves a null pointer instead of throwing.
    const auto n = static_cast<size_t>(std::max(channelCount_, 1));
    channels.reset(new (std::nothrow) ChannelState[n]);
    startOffsets.reset(new (std::nothrow) int32_t[n]());
    triggerTicks.reset(new (std::nothrow) uint8_t[n]());
    halfRangePanning_ = rules_.setPanning == SetPanningRange::HalfWhereTheSongStaysWithin &&
                        setPanningOperandsWithin(*module, 0x80);
    // Fading needs two mixer voices per channel, so a song with 20 channels needs 40; with too few
    // voices it stays off, and the attack without a ramp with it.
    fadingVoices_ = rules_.noteStartsAtOnce && 2 * channelCount_ <= Player::kMaxMixVoices;
    attackAtOnce_ = fadingVoices_ && rules_.attackWithoutRamp;
    for (int k = 0; k < 16; ++k)
        c4SpeedToFinetune(kModFinetuneC4Speeds[k], protrackerSteps_[k].finetune, protrackerSteps_[k].relativeNote);
}

void ClassicEngine::reset() {
    if (!ready()) return;
    for (int i = 0; i < channelCount_; ++i) {
        channels[i] = ChannelState{};
        channels[i].panning = startPanning(rules(), *module, i);
        startOffsets[i] = 0;
        triggerTicks[i] = 0;
    }
    currentTick = 0;
    numEffects = numChannels = 0;
    loopRow = loopPending = loopCount = 0;
    nextPatternRow_ = 0;
    breakPending = breakRow = jumpPending = jumpOrder = 0;
    patternDelayActive = false;
    delayRepeats_ = 0;
    repeatingRow_ = rowWasDelayed_ = false;
    extraRowTicks_ = 0;
    savedSpeed = 0;
    speed = core_.speed();
    globalVolume = std::min<int32_t>(module->initialGlobalVolume, 255);
    core_.showGlobalVolume(globalVolume);
}

// Unlike reset(), this keeps the channels' notes, volumes and panning and the global volume; just
// the loop and repeat state and the tick count are cleared.
void ClassicEngine::seek() {
    currentTick = 0;
    // A pattern loop or a repeated delayed row of the old position must not carry over.
    loopRow = loopPending = loopCount = 0;
    nextPatternRow_ = 0;
    for (int i = 0; i < channelCount_; ++i) {
        channels[i].patternLoopRow = 0;
        channels[i].patternLoopCount = 0;
    }
    delayRepeats_ = 0;
    repeatingRow_ = rowWasDelayed_ = false;
    extraRowTicks_ = 0;
}

// Works on a copy of the core's speed, which the row's effects may change; the result goes back to
// the core after the tick, together with the tick number and global volume for display.
void ClassicEngine::tick() {
    if (!ready()) return;
    numEffects = core_.patternEffects();
    numChannels = core_.patternChannels();
    speed = core_.speed();
    playTick();
    core_.setSpeed(speed);
    core_.showTick(currentTick);
    core_.showGlobalVolume(globalVolume);
}

// Plays one tick. Tick 0 of a newly entered row first scans its cells; a repeated pass of a
// delayed row skips that and goes through repeatDelayedRow() instead of processRow(). If
// enterRow() refuses, nothing of the tick is played.
void ClassicEngine::playTick() {
    const int order = getOrderPosition();
    const int playedRows = core_.patternRows();
    if (currentTick == 0 && !repeatingRow_) {
        if (!enterRow(order, getRow())) return;
        // Cleared on entering a row, not on leaving it, so endRow() sees the requests of the row
        // just played.
        jumpOrder = jumpPending = breakRow = breakPending = 0;
        for (int i = 0; i < numChannels; ++i) {
            startOffsets[i] = 0;
            triggerTicks[i] = 0;
        }
        const int r = getRow();
        // Speeds are read ahead of processRow(), so they hold from the row's first tick whichever
        // channel sets them. Where several do, the last slot of the last channel wins. An operand
        // of 0 changes nothing, and fx::kSetSpeedTempo operands from kFirstTempoOperand up are not
        // speeds.
        for (int i = 0; i < numChannels; ++i) {
            const uint8_t* cell = cellAt(r, i);
            for (int k = 0; k < numEffects; ++k) {
                uint8_t effect = cell[cellEffectOffset(static_cast<unsigned>(k))];
                uint8_t operand = cell[cellOperandOffset(static_cast<unsigned>(k))];
                if (effect == fx::kNoteDelay)
                    triggerTicks[i] = operand;
                else if (effect == fx::kSetSpeedTempo && operand >= 1 && operand < kFirstTempoOperand)
                    speed = operand;
                else if (effect == fx::kSetSpeed && operand != 0)
                    speed = operand;
            }
        }
        // A separate loop, because the scan above must have settled the speed and the delay ticks
        // before the delayed notes are handled.
        for (int i = 0; i < numChannels; ++i) {
            if (rules().noteDelayPastRowSetsPitch) carryDelayedNote(i);
            if (rules().sampleSwapAtLoopEnd && triggerTicks[i] != 0) takeDelayedInstrument(i);
        }
    }

    if (repeatingRow_)
        repeatDelayedRow();
    else
        processRow();
    processTick();

    ++currentTick;
    // At speed 6 the ticks are 0 to 5, and the count of 6 ends the row. The comparison is >=
    // because the speed may have dropped below the count.
    if (currentTick >= rowTicks()) {
        // With delayRepeats_ at 2 the row is played three times before endRow() moves on.
        if (delayRepeats_ > 0) {
            --delayRepeats_;
            currentTick = 0;
            repeatingRow_ = true;
        } else {
            repeatingRow_ = false;
            endRow(playedRows);
        }
    }

    updateVoices();
}

// For example, speed 6 multiplied to 18 by a delay is 3 repetitions; with 2 extra ticks the row
// lasts 18 + 2 * 3 = 24 ticks.
int32_t ClassicEngine::rowTicks() const {
    // A pattern delay has multiplied the speed by its repetitions; the fine delays' ticks
    // come once in each of them.
    const int32_t repetitions = patternDelayActive && savedSpeed > 0 ? speed / savedSpeed : 1;
    return speed + extraRowTicks_ * repetitions;
}

// Chooses the next row and order. The branches set r to one less than the row they want, since the
// common ++r follows. When advanceToOrder() refuses, it returns without setting a row.
void ClassicEngine::endRow(int playedRows) {
    extraRowTicks_ = 0;
    if (patternDelayActive) {
        patternDelayActive = false;
        // The speed from before the delay comes back, or 1 where none was saved, so that a row
        // does not end up with no ticks.
        speed = savedSpeed > 0 ? savedSpeed : 1;
    }
    currentTick = 0;
    int r = getRow();
    const bool delayed = rowWasDelayed_;
    rowWasDelayed_ = false;

    if (jumpPending && breakPending && rules().followJumps) {
        // A jump and a break on one row: the jump's order, from the break's row.
        if (!advanceToOrder(jumpOrder, OrderMove::Jump)) return;
        r = breakRow - 1;
    } else {
        // Without followJumps the break acts first and the jump after it: a jump that is taken
        // overrides the order and sets r to -1, so play goes on at row 0 and the break's row is
        // lost.
        if (breakPending) {
            if (!advanceToOrder(getOrderPosition() + 1, OrderMove::Break)) return;
            r = breakRow - 1;
            if (delayed) ++r;  // PatternDelayKind::RepeatedRow
        }
        if (jumpPending && takesJump(jumpOrder)) {
            if (!advanceToOrder(jumpOrder, OrderMove::Jump)) return;
            r = -1;
        }
    }

    // Handled after breaks and jumps, so the loop's row replaces theirs: loopRow 8 gives r = 7,
    // and then row 8.
    if (loopPending) {
        loopPending = 0;
        loopBack(loopRow, r);
        r = loopRow - 1;
    }

    ++r;
    if (r >= playedRows) {
        // The next pattern starts at nextPatternRow_, which is used once and then returns to 0.
        // Loop state belongs to the pattern being left and is dropped.
        r = nextPatternRow_;
        nextPatternRow_ = 0;
        loopRow = loopCount = loopPending = 0;
        if (!advanceToOrder(getOrderPosition() + 1)) return;
    }
    // A break may name a row that the pattern now due does not have: it starts at row 0.
    if (r >= core_.rowsAt(getOrderPosition())) r = 0;
    core_.setRow(r);
}

}  // namespace quorvia
