#include "app/pattern_view.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/player.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// A replay from the song's start to find the position is made only this far in (about
// five minutes); further in, the follower starts from the real player's order instead.
constexpr uint64_t kExactReplaySubBlocks = 75000;
// How far the follower looks for the real player's row after starting at its order.
constexpr int kRowSearchSubBlocks = 1 << 16;
// Ticks kept that have not been heard yet at most (a few seconds of a fast song).
constexpr size_t kMaxTicks = 4096;

}  // namespace

PlaybackClock readPlaybackClock(Player& player, int deviceLatencyFrames) {
    PlaybackClock c;
    // The counters move while the audio side fills a buffer: the look counts only when the
    // sub-block count is the same before and after it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint64_t before = player.getSubBlocksPlayed();
        c.order = player.getOrderPosition();
        c.row = player.getRow();
        c.playPosition = player.getPlayPosition();
        c.subBlocks = player.getSubBlocksPlayed();
        if (c.subBlocks == before) break;
    }
    c.playing = player.isPlaying();
    c.repeat = player.isRepeating();
    c.bufferSubBlocks = player.getBufferSubBlocks();
    c.subBlockFrames = player.getSubBlockFrames();
    c.sampleRate = player.sampleRate;
    c.latencyFrames = deviceLatencyFrames;
    return c;
}

int64_t heardSubBlock(const PlaybackClock& c) {
    if (c.subBlockFrames <= 0) return static_cast<int64_t>(c.subBlocks);
    const int bufferFrames = c.bufferSubBlocks * c.subBlockFrames;
    const int played = std::clamp(c.playPosition, 0, bufferFrames);
    const int64_t ahead = 2 * static_cast<int64_t>(bufferFrames) - played + std::max(c.latencyFrames, 0);
    return std::max<int64_t>(0, static_cast<int64_t>(c.subBlocks) - ahead / c.subBlockFrames);
}

HeardPosition::HeardPosition() : shadow_(std::make_unique<Player>(44100)) {}
HeardPosition::~HeardPosition() = default;

const HeardTick* HeardPosition::position() const {
    const HeardTick* found = nullptr;
    for (const HeardTick& t : ticks_) {
        if (t.subBlock > heard_) break;
        found = &t;
    }
    return found != nullptr ? found : ticks_.empty() ? nullptr : &ticks_.front();
}

void HeardPosition::record() {
    const PlayerView view = shadow_->view();
    HeardTick t;
    t.subBlock = static_cast<int64_t>(shadow_->getSubBlocksPlayed()) + offset_;
    t.order = shadow_->getOrderPosition();
    t.row = shadow_->getRow();
    t.tick = view.tick();
    if (!ticks_.empty() && ticks_.back().order == t.order && ticks_.back().row == t.row && ticks_.back().tick == t.tick)
        return;
    // How loud each channel's voices are: the target volumes the engine gave the mixer.
    const ReplayEngine* engine = view.engine();
    const int voices = engine ? engine->mixVoiceCount() : 0;
    for (int k = 0; k < voices && k < shadow_->numVoices; ++k) {
        const Voice& v = shadow_->voices[k];
        if (!(v.flags & kVoiceActive)) continue;
        const int channel = engine->voiceChannel(k);
        if (channel < 0 || channel >= kMaxChannels) continue;
        // Voices under the linear pan law take volumes up to 1024.
        const int level = std::min(255, (v.flags & kVoicePanLinear) ? v.volume / 4 : v.volume);
        t.levels[channel] = static_cast<uint8_t>(std::max<int>(t.levels[channel], level));
    }
    ticks_.push_back(t);
    if (ticks_.size() > kMaxTicks) ticks_.pop_front();
}

void HeardPosition::start(const Module& module, const PlaybackClock& clock) {
    ++resyncs_;
    if (shadow_->sampleRate != clock.sampleRate && clock.sampleRate > 0) shadow_->setSampleRate(clock.sampleRate);
    // From the song's start when that is not far: the exact run the real player made.
    if (clock.subBlocks <= kExactReplaySubBlocks && shadow_->prepare(&module, clock.repeat, 0) == kOk) {
        offset_ = 0;
        ticks_.clear();
        record();
        while (shadow_->getSubBlocksPlayed() < clock.subBlocks) {
            shadow_->advanceSubBlock();
            record();
        }
        if (shadow_->getOrderPosition() == clock.order && shadow_->getRow() == clock.row) return;
    }
    // Else from the real player's order, up to its row; what was computed but not heard
    // of the old position is dropped.
    while (!ticks_.empty() && ticks_.back().subBlock > heard_) ticks_.pop_back();
    if (shadow_->prepare(&module, clock.repeat, clock.order) != kOk) return;
    for (int k = 0; k < kRowSearchSubBlocks; ++k) {
        if (shadow_->getOrderPosition() == clock.order && shadow_->getRow() == clock.row) break;
        shadow_->advanceSubBlock();
    }
    offset_ = static_cast<int64_t>(clock.subBlocks) - static_cast<int64_t>(shadow_->getSubBlocksPlayed());
    record();
}

void HeardPosition::update(const Module* module, const PlaybackClock& clock) {
    if (module == nullptr || !module->isLoaded()) {
        // The second player lets go of the song, which may be going away.
        if (module_ != nullptr) shadow_->stop();
        module_ = nullptr;
        ticks_.clear();
        needsStart_ = true;
        return;
    }
    if (module != module_ || module->serial != serial_) {
        // Another song: the second player lets go of the old one, which may be gone.
        shadow_->stop();
        ticks_.clear();
        needsStart_ = true;
    }
    if (clock.subBlocks < lastSubBlocks_) needsStart_ = true;  // restarted
    module_ = module;
    serial_ = module->serial;
    lastSubBlocks_ = clock.subBlocks;
    if (!clock.playing) return;
    heard_ = heardSubBlock(clock);
    if (needsStart_) {
        needsStart_ = false;
        ticks_.clear();
        start(*module, clock);
    }
    while (static_cast<int64_t>(shadow_->getSubBlocksPlayed()) + offset_ < static_cast<int64_t>(clock.subBlocks)) {
        shadow_->advanceSubBlock();
        record();
    }
    // A seek moves the real player where the follower does not go: begin again there once
    // they disagree twice in a row (once may be a look taken during a buffer fill).
    if (shadow_->getOrderPosition() != clock.order || shadow_->getRow() != clock.row) {
        if (++mismatches_ >= 2) {
            mismatches_ = 0;
            start(*module, clock);
        }
    } else {
        mismatches_ = 0;
    }
    // Ticks heard long ago are of no more use: the latest heard one is kept.
    while (ticks_.size() > 1 && ticks_[1].subBlock <= heard_) ticks_.pop_front();
}

void PatternViewModel::setSize(int columns, int rows) {
    columns_ = std::max(columns, kGutter + 1);
    rows_ = std::max(rows, 2);
}

void PatternViewModel::reset(const Module& module) {
    notation_ = patternNotationOf(module);
    int effects = 1;
    for (const Pattern& p : module.patterns)
        if (p.data) effects = std::max<int>(effects, p.numEffects);
    cellWidth_ = 6 + 4 * effects;  // "C-5 01" and " A06" per slot
    firstChannel_ = 0;
}

int PatternViewModel::visibleChannels(const Module& module) const {
    const int fit = std::max(1, (columns_ - kGutter) / channelWidth());
    return std::max(0, std::min(fit, module.numChannels - firstChannel_));
}

void PatternViewModel::scroll(const Module& module, int channels) {
    const int fit = std::max(1, (columns_ - kGutter) / channelWidth());
    const int last = std::max(0, module.numChannels - fit);
    firstChannel_ = std::clamp(firstChannel_ + channels, 0, last);
}

int PatternViewModel::channelAt(const Module& module, int column) const {
    if (column < kGutter) return -1;
    const int k = (column - kGutter) / channelWidth();
    if (k >= visibleChannels(module)) return -1;
    return firstChannel_ + k;
}

std::vector<std::string> PatternViewModel::lines(const Module& module, int order, int row, uint64_t muted) const {
    auto isMuted = [muted](int c) { return c < 64 && ((muted >> c) & 1); };
    std::vector<std::string> out;
    const int shown = visibleChannels(module);
    auto padded = [](std::string text, size_t width) {
        text.resize(width, ' ');
        return text;
    };
    std::string heading(kGutter, ' ');
    for (int k = 0; k < shown; ++k) {
        const int c = firstChannel_ + k;
        heading += padded((isMuted(c) ? "-" : "") + std::to_string(c + 1) + (isMuted(c) ? " muted" : ""),
                          static_cast<size_t>(channelWidth()));
    }
    out.push_back(heading);

    const Pattern* pattern = nullptr;
    if (order >= 0 && order < module.songLength && module.orders[order] != kOrderSkipMarker) {
        const Pattern& p = module.patterns[module.orders[order]];
        if (p.data && p.rows > 0) pattern = &p;
    }
    for (int line = 1; line < rows_; ++line) {
        const int r = row + line - middleLine();
        if (pattern == nullptr || r < 0 || r >= pattern->rows) {
            out.emplace_back();
            continue;
        }
        char number[8];
        std::snprintf(number, sizeof number, "%3d ", r);
        std::string text = number;
        for (int k = 0; k < shown; ++k) {
            const int c = firstChannel_ + k;
            std::string cell = c < pattern->numChannels ? cellText(notation_, pattern->cell(r, c), pattern->numEffects) : "";
            text += padded(std::move(cell), static_cast<size_t>(channelWidth()));
        }
        out.push_back(std::move(text));
    }
    return out;
}

uint64_t PatternViewModel::toggledMute(uint64_t muted, int channel) {
    if (channel < 0 || channel >= 64) return muted;
    return muted ^ (uint64_t{1} << channel);
}

uint64_t PatternViewModel::soloed(uint64_t muted, const Module& module, int channel) {
    if (channel < 0 || channel >= module.numChannels || channel >= 64) return muted;
    const uint64_t all = module.numChannels >= 64 ? ~uint64_t{0} : (uint64_t{1} << module.numChannels) - 1;
    const uint64_t only = all & ~(uint64_t{1} << channel);
    return (muted & all) == only ? 0 : only;
}

}  // namespace quorvia
