// The player object and its control operations.
#include "engine/core/player.h"

#include <algorithm>
#include <new>

#include "engine/classic/classic_engine.h"
#include "engine/core/engine_side.h"
#include "engine/tracker/it_engine.h"
#include "engine/core/timing.h"

namespace quorvia {
namespace {

static_assert(Player::kMaxMixVoices >= kMaxChannels && Player::kMaxMixVoices >= kItVoices);
// The buffer the mixer starts with, until the first setBufferSize.
constexpr int kInitialBufferFrames = 4096;

}  // namespace

Player::Player(int rate) : Mixer(kMaxMixVoices, rate, kInitialBufferFrames) {
    engineSide_ = std::make_unique<EngineSide>(*this);
    subBlockFrames = subBlockFramesAt(rate);
}

Player::~Player() {
    closeDevice();
}

ErrorCode Player::setSampleRate(int rate) {
    // Close first, so no fill runs while the sub-block length and buffers change.
    closeDevice();
    std::lock_guard<std::mutex> lock(audioLock());
    subBlockFrames = subBlockFramesAt(rate);
    clock_ = TickClock(rate, rules().rounding);
    ErrorCode code = Mixer::setSampleRate(rate);
    if (code != 0) return code;
    return Mixer::setBufferSize(subBlockFrames * subBlocksPerBuffer);
}

ErrorCode Player::setBufferSize(int subBlocks) {
    closeDevice();
    std::lock_guard<std::mutex> lock(audioLock());
    subBlocksPerBuffer = subBlocks;
    return Mixer::setBufferSize(subBlocks * subBlockFrames);
}

int Player::channelCount() const {
    if (!module) return 0;
    return std::clamp<int>(module->numChannels, 0, std::min(numVoices, kMaxChannels));
}

ErrorCode Player::openDeviceOrRelease() {
    if (deviceOpen) return kOk;
    ErrorCode code = openDevice();
    if (code != 0) {
        std::lock_guard<std::mutex> lock(audioLock());
        freeChannels();
    }
    return code;
}

void Player::freeChannels() {
    engine_ = nullptr;
    it_.reset();
    classic_.reset();
    rules_ = nullptr;
}

ErrorCode Player::prepare(const Module* song, bool repeatSong, int startOrder) {
    if (!song || !song->isLoaded()) return kErrLoaderFailed;
    // A song attached anew starts with every channel heard; a restart keeps the mutes.
    if (song != module) mutedChannels_ = 0;
    module = song;
    repeat = repeatSong;
    freeChannels();
    // Impulse Tracker songs mix their whole voice pool: a mixer left without its voices
    // (a failed allocation) cannot play them.
    rules_ = &replayRulesFor(*song, requestedRules);
    if (rules_->engine == RowEngine::Impulse) {
        if (numVoices >= kItVoices) it_.reset(new (std::nothrow) ItEngine(*engineSide_));
        engine_ = it_.get();
    } else {
        classic_.reset(new (std::nothrow) ClassicEngine(*engineSide_));
        if (classic_ && classic_->ready()) engine_ = classic_.get();
    }
    const bool walkReady = visits_.prepare(std::min(song->storedOrders(), kMaxOrders), [this](int order) { return viewPattern(order).rows; });
    if (!engine_ || !walkReady) {
        freeChannels();
        return kErrOutOfMemory;
    }
    resetLocked(startOrder);
    return kOk;
}

ErrorCode Player::start(const Module* song, bool repeatSong, int startOrder) {
    // A start while output runs first drains it, so no fill sees the old channel state.
    if (deviceOpen && playing) stopDevice();
    {
        std::lock_guard<std::mutex> lock(audioLock());
        currentOutput = 0;
        paused = false;
        ErrorCode code = prepare(song, repeatSong, startOrder);
        if (code != 0) return code;
    }
    if (ErrorCode code = openDeviceOrRelease(); code != 0) return code;
    {
        std::lock_guard<std::mutex> lock(audioLock());
        clearVoices();
    }
    framesPlayed = 0;
    framesDone = 0;
    fillBuffer();
    fillBuffer();
    // A song that ended while priming (it may end at once) keeps its songEnded flag.
    playing = !(stopAtSongEnd && hasSongEnded());
    paused = false;
    return kOk;
}

void Player::reset(int startOrder) {
    std::lock_guard<std::mutex> lock(audioLock());
    resetLocked(startOrder);
}

void Player::resetLocked(int startOrder) {
    if (!module || !engine_) return;
    subBlocksPlayed = 0;
    row = 0;
    currentTick = 0;
    numEffects = numChannels = 0;
    phaseAccumulator = 0;
    clock_ = TickClock(sampleRate, rules().rounding);
    clockFrames_ = tickStartFrame_ = framesMixed_ = 0;
    framesToTick_ = 0;
    endedAtRowStart_ = false;
    visits_.clear();
    orderPosition = std::max(startOrder, 0);
    section_ = module->sectionOf(getOrderPosition());
    // A tempo of 0 would stop the clock and a speed of 0 would never end a row: such
    // headers start at the usual 125 and 6.
    const uint16_t initialTempo = rules().tempoAsTheTrackerStarts && module->trackerInitialTempo
                                      ? module->trackerInitialTempo
                                      : module->initialTempo;
    tempo = initialTempo ? initialTempo : kDefaultTempo;
    speed = module->initialSpeed ? std::min<int32_t>(module->initialSpeed, kMaxSpeed) : kDefaultSpeed;
    globalVolume = std::min<int32_t>(module->initialGlobalVolume, 255);
    songEnded = false;
    songEndFrame = 0;
    phaseStep = tickPhaseStep(tempo);
    view_ = PatternView{};
    advanceToOrder(getOrderPosition());
    engine_->reset();
}

ErrorCode Player::stop() {
    uint32_t volume = device ? device->getVolume() : 0;
    if (device) device->setVolume(0);
    if (paused) {
        resumeDevice();
        paused = false;
    }
    stopDevice();
    if (device) device->setVolume(volume);
    ErrorCode result = closeDevice();
    std::lock_guard<std::mutex> lock(audioLock());
    module = nullptr;
    freeChannels();
    numChannels = 0;
    // The voices point into the module's sample data, which the caller may now free.
    clearVoices();
    return result;
}

ErrorCode Player::pause() {
    if (!paused) {
        pauseDevice();
        paused = true;
    }
    return kOk;
}

ErrorCode Player::play() {
    if (paused) {
        paused = false;
        return resumeDevice();
    }
    if (!module || playing) return kOk;
    if (ErrorCode code = openDeviceOrRelease(); code != 0) return code;
    framesDone = 0;
    currentOutput = 0;
    fillBuffer();
    fillBuffer();
    playing = true;
    return kOk;
}

void Player::seekLocked(int position) {
    orderPosition = position;
    row = 0;
    currentTick = 0;
    // The walk starts afresh from the new position: rows played before it may play again.
    visits_.clear();
    if (engine_) engine_->seek();
    advanceToOrder(position);
}

void Player::setOrder(int position) {
    if (!module || !playing || paused || position < 0 || module->endsSongAt(position)) return;
    std::lock_guard<std::mutex> lock(audioLock());
    if (!engine_) return;
    seekLocked(position);
}

void Player::nextOrder() {
    if (!module || !playing || paused) return;
    std::lock_guard<std::mutex> lock(audioLock());
    if (!engine_ || module->endsSongAt(getOrderPosition() + 1)) return;
    clearVoices();
    seekLocked(getOrderPosition() + 1);
}

void Player::previousOrder() {
    if (!module || !playing || paused) return;
    std::lock_guard<std::mutex> lock(audioLock());
    if (!engine_ || getOrderPosition() <= section_.first) return;
    clearVoices();
    seekLocked(getOrderPosition() - 1);
}

void Player::setMasterVolume(int value) {
    masterVolume = std::clamp(value, 0, 256);
}

double Player::getElapsedSeconds() const {
    return sampleRate > 0 ? static_cast<double>(framesPlayed.load()) / sampleRate : 0.0;
}

double Player::getSongFraction() const {
    const Module* song = module;
    const Module::OrderSection section = section_;
    if (!song || section.end <= section.first) return 0.0;
    int order = getOrderPosition();
    int r = getRow();
    if (order < section.first) return 0.0;
    if (order >= section.end) return 1.0;
    const Pattern& p = song->patterns[song->orders[order]];
    int rows = (p.data && p.rows > 0) ? p.rows : 64;
    double fraction = (order - section.first + static_cast<double>(r) / rows) / (section.end - section.first);
    return std::clamp(fraction, 0.0, 1.0);
}

}  // namespace quorvia
