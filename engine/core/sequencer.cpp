// Tick timing and the order walk: the buffer fill with its phase accumulator or the exact
// clock, the tick handed to the song's engine, the moves between orders and the song end.
#include <algorithm>
#include <cstring>

#include "engine/core/player.h"
#include "engine/core/timing.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// What a pattern without cells reads as: an empty cell of the widest layout.
constexpr uint8_t kEmptyCell[cellSize(kMaxEffectSlots)] = {};

}  // namespace

void Player::fillBuffer() {
    std::lock_guard<std::mutex> lock(audioLock());
    if (!buffersReady() || subBlockFrames <= 0) return;
    std::memset(mixBuffer, 0, sizeof(int32_t) * 2 * static_cast<size_t>(bufferFrames));
    const bool endedBefore = songOutputOver();
    if (stopAtSongEnd && endedBefore) {
        // The song was played once and its last buffer written: nothing more to send.
        playing = false;
        return;
    }
    const int blocks = std::min(subBlocksPerBuffer, bufferFrames / subBlockFrames);
    int framesOut = bufferFrames;
    if (rules().exactClock) {
        // Ticks at their exact frames: the buffer is mixed in pieces of at most a
        // sub-block that end where a tick starts, so each tick's voice settings (and the
        // volume ramps toward them) begin on its own first frame.
        const int total = blocks * subBlockFrames;
        int pos = 0;
        while (pos < total) {
            if (framesToTick_ == 0 && !hasSongEnded()) runExactTick();
            if (stopAtSongEnd && !endedBefore && songOutputOver()) {
                framesOut = pos;
                break;
            }
            // A sub-block, or the rest of the tick when less than half a sub-block more
            // would be left: a tick of 882 frames is mixed as four pieces of 176 and one
            // of 178, not five and a sliver of 2.
            int n = subBlockFrames;
            if (framesToTick_ > 0) {
                const auto rest = static_cast<int>(framesToTick_);
                n = rest - n < subBlockFrames / 2 ? rest : n;
            }
            n = std::min(n, total - pos);
            silenceMutedChannels();
            MixRoutine routine =
                mixRoutineFor(interpolation.load(std::memory_order_relaxed), volumeRamping.load(std::memory_order_relaxed));
            routine(*this, engine_ ? engine_->mixVoiceCount() : numChannels, mixBuffer + static_cast<size_t>(pos) * 2, n);
            pos += n;
            framesToTick_ -= std::min<uint32_t>(framesToTick_, static_cast<uint32_t>(n));
            clockFrames_ += static_cast<uint64_t>(n);
            framesMixed_ += static_cast<uint64_t>(n);
            subBlocksPlayed.store(framesMixed_ / static_cast<uint64_t>(subBlockFrames), std::memory_order_relaxed);
        }
        if (stopAtSongEnd && !endedBefore && framesOut == bufferFrames && songOutputOver() && pos < bufferFrames)
            framesOut = pos;
    } else {
        for (int k = 0; k < blocks; ++k) {
            advanceSubBlock();
            silenceMutedChannels();
            MixRoutine routine =
                mixRoutineFor(interpolation.load(std::memory_order_relaxed), volumeRamping.load(std::memory_order_relaxed));
            routine(*this, engine_ ? engine_->mixVoiceCount() : numChannels, mixBuffer + static_cast<size_t>(k) * subBlockFrames * 2,
                    subBlockFrames);
            if (stopAtSongEnd && !endedBefore && hasSongEnded()) {
                framesOut = (k + 1) * subBlockFrames;
                break;
            }
        }
    }
    convertOutput();
    if (framesOut == bufferFrames) {
        writeOutput();
        return;
    }
    // The song ended inside this buffer: send only what it lasted, then stop.
    if (device && framesOut > 0) device->write(outputBuffers[currentOutput], framesOut);
    currentOutput = 1 - currentOutput;
    playing = false;
}

const ReplayRules& Player::rules() const {
    return rules_ ? *rules_ : replayRulesFor(FormatFamily::Other, PlaybackRules::Classic);
}

bool Player::songOutputOver() const {
    return hasSongEnded() && (!rules().exactClock || framesToTick_ == 0);
}

void Player::silenceMutedChannels() {
    const uint64_t muted = mutedChannels_.load(std::memory_order_relaxed);
    if (muted == 0) return;
    // The mixer takes each voice's gains from its target volume, which the engine sets
    // again at its next tick: a channel heard again comes back at once.
    const int count = engine_ ? engine_->mixVoiceCount() : numChannels;
    for (int k = 0; k < count && k < numVoices; ++k) {
        const int channel = engine_ ? engine_->voiceChannel(k) : k;
        if (channel < 0 || channel >= 64 || !((muted >> channel) & 1)) continue;
        voices[k].volume = 0;
        pendingVoices[k].volume = 0;
    }
}

void Player::advanceSubBlock() {
    if (rules().exactClock) {
        advanceFrames(static_cast<uint32_t>(std::max(subBlockFrames, 1)));
    } else {
        uint32_t before = phaseAccumulator;
        phaseAccumulator += phaseStep;
        if (phaseAccumulator < before) tick();
    }
    subBlocksPlayed.store(subBlocksPlayed.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

uint32_t Player::advanceTick() {
    if (!rules().exactClock) {
        uint32_t frames = 0;
        const uint64_t before = ticksRun_;
        while (!hasSongEnded() && ticksRun_ == before && phaseStep != 0) {
            advanceSubBlock();
            frames += static_cast<uint32_t>(std::max(subBlockFrames, 1));
        }
        return frames;
    }
    if (hasSongEnded()) return 0;
    if (framesToTick_ > 0) {
        // Finish the tick that is running first.
        const uint32_t rest = framesToTick_;
        advanceFrames(rest);
        return rest;
    }
    runExactTick();
    const uint32_t frames = framesToTick_;
    clockFrames_ += frames;
    framesToTick_ = 0;
    return frames;
}

void Player::advanceFrames(uint32_t frames) {
    while (frames > 0) {
        if (framesToTick_ == 0 && !hasSongEnded()) runExactTick();
        uint32_t n = frames;
        if (framesToTick_ > 0) n = std::min(n, framesToTick_);
        framesToTick_ -= std::min(framesToTick_, n);
        clockFrames_ += n;
        frames -= n;
    }
}

void Player::runExactTick() {
    tickStartFrame_ = clockFrames_;
    endedAtRowStart_ = false;
    const int32_t tempoBefore = tempo;
    tick();
    if (hasSongEnded() && endedAtRowStart_) {
        // The row would have played again: the song ends where that row would start.
        framesToTick_ = 0;
        songEndFrame = tickStartFrame_;
        return;
    }
    // The tick's length follows the tempo the tick itself has set, or under the rules'
    // tempoFromNextTick the tempo it started with (but for the song's first tick: the timer
    // starts only once that tick has set its tempo).
    const bool firstTick = tickStartFrame_ == 0;
    framesToTick_ = clock_.nextTick(rules().tempoFromNextTick && !firstTick ? tempoBefore : tempo);
    if (hasSongEnded()) songEndFrame = tickStartFrame_ + framesToTick_;
}

bool Player::enterRow(int order, int rowIndex) {
    const bool before = visits_.visit(order, rowIndex);
    if (!before || !rules().followJumps || repeat) return true;
    endedAtRowStart_ = true;
    endSong();
    return false;
}

void Player::loopBack(int first, int last) { visits_.forget(getOrderPosition(), first, last); }

bool Player::takesJump(int target) const {
    return repeat || rules().followJumps || getOrderPosition() < target;
}

Player::PatternView Player::viewPattern(int order) const {
    PatternView v;
    v.numChannels = channelCount();
    if (!module || order < 0 || order >= kMaxOrders) return v;
    const Pattern& p = module->patterns[module->orders[order]];
    if (!p.data || p.rows == 0 || p.numEffects < 1 || p.numEffects > kMaxEffectSlots ||
        p.numChannels < 1)
        return v;
    v.data = p.data.get();
    v.rows = p.rows;
    v.numEffects = p.numEffects;
    v.storedChannels = p.numChannels;
    v.numChannels = std::min<int32_t>(p.numChannels, v.numChannels);
    return v;
}

const uint8_t* Player::cellAt(int rowIndex, int channel) const {
    if (!view_.data || rowIndex < 0 || rowIndex >= view_.rows || channel >= view_.storedChannels)
        return kEmptyCell;
    size_t cell = static_cast<size_t>(rowIndex) * static_cast<size_t>(view_.storedChannels) +
                  static_cast<size_t>(channel);
    return view_.data + cell * cellSize(static_cast<unsigned>(view_.numEffects));
}

void Player::setTempo(int32_t value) {
    // A tempo of 0 would stop the clock for good with the song never ending; it is ignored.
    if (value <= 0) return;
    tempo = value;
    phaseStep = tickPhaseStep(value);
}

void Player::endSong() {
    songEnded = true;
    phaseStep = 0;
    phaseAccumulator = 0;
    // Counted to the end of the sub-block in which the song ended (a tick runs before the
    // sub-block it falls in is mixed).
    if (rules().exactClock) {
        // runExactTick moves it to the end of the tick that ended the song.
        songEndFrame = clockFrames_;
    } else {
        uint64_t blocks = subBlocksPlayed.load(std::memory_order_relaxed) + (inTick_ ? 1 : 0);
        songEndFrame = blocks * static_cast<uint64_t>(std::max(subBlockFrames, 0));
    }
    // The position stays on the last order played, so readers never index past the order
    // list nor read an end marker as a pattern.
    if (module && getOrderPosition() > section_.first && module->endsSongAt(getOrderPosition()))
        orderPosition = std::min(getOrderPosition(), module->storedOrders()) - 1;
}

bool Player::advanceToOrder(int order, OrderMove move) {
    // A song without orders has nothing to go on with, repeated or not.
    if (!module || section_.end <= section_.first) {
        endSong();
        return false;
    }
    // The restart position, when it lies inside the order list; a song started behind an
    // end marker goes back to where it started.
    const int restart = section_.first > 0 ? section_.first
                        : module->restartPosition < module->songLength ? module->restartPosition
                                                                        : 0;
    int position = std::max(order, 0);
    if (module->endsSongAt(position)) {
        // Past the last order. The position stays where the song was when it ends here.
        if (!repeat) {
            endSong();
            return false;
        }
        position = move == OrderMove::Break ? section_.first : restart;
    } else if (move == OrderMove::Jump) {
        orderPosition = position;
        return true;
    }
    // Skip markers are stepped over, running off the end as above. Each order is looked
    // at once at most: a song of nothing but markers ends.
    const int first = position;
    for (int steps = 0; module->orders[position] == kOrderSkipMarker; ++steps) {
        if (steps > kMaxOrders) {
            orderPosition = first;
            endSong();
            return false;
        }
        ++position;
        if (module->endsSongAt(position)) {
            if (!repeat) {
                orderPosition = position;  // endSong keeps it on the last order
                endSong();
                return false;
            }
            position = restart;
        }
    }
    orderPosition = position;
    return true;
}

void Player::tick() {
    // Until the song ends advanceToOrder keeps the position inside the order list; an
    // ended song ticks no more.
    if (!module || !engine_ || hasSongEnded()) return;
    inTick_ = true;
    ++ticksRun_;
    // The pattern of the playing order, and a row inside it, for whichever engine plays.
    const int order = getOrderPosition();
    view_ = viewPattern(order);
    numEffects = view_.numEffects;
    numChannels = view_.numChannels;
    if (getRow() < 0 || getRow() >= view_.rows) row = 0;
    engine_->tick();
    inTick_ = false;
}

}  // namespace quorvia
