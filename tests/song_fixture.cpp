/*
 * Builds small modules in memory and plays them without a sound device. SongBuilder fills one
 * Module step by step, and its finishing step must come last, before the song goes to a player.
 * preparedPlayer attaches the finished song, and traceRows then ticks it and notes where each row
 * starts. CaptureOutput and runOffline serve tests that need the written audio instead.
 */
#include "tests/song_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>


namespace quorvia::test {

SongBuilder::SongBuilder(unsigned channels, unsigned effects, bool linear)
    : module_(std::make_unique<Module>()), effects_(effects) {
    Module& m = *module_;
    m.clear();
    m.numChannels = static_cast<uint16_t>(channels);
    m.initialSpeed = 6;
    m.initialTempo = 125;
    m.initialGlobalVolume = 255;
    m.flags = linear ? kModuleLinearFrequencies : 0;
    m.setDefaultPanning();
    m.setTrackerName("fixture");
}

// Call this before orders() or cell() when a pattern needs other than 64 rows, since both create
// absent patterns with the default.
SongBuilder& SongBuilder::pattern(unsigned index, unsigned rows) {
    module_->allocPatternData(index, rows, module_->numChannels, effects_);
    module_->numPatterns = std::max<uint16_t>(module_->numPatterns, static_cast<uint16_t>(index + 1));
    return *this;
}

SongBuilder& SongBuilder::cell(unsigned p, unsigned row, unsigned channel, const CellFixture& desc) {
    Pattern& pat = module_->patterns[p];
    if (!pat.data) pattern(p);
    uint8_t* c = pat.cell(row, channel);
    c[kCellNote] = desc.note;
    c[kCellInstrument] = desc.instrument;
    // Effects beyond the slots of the pattern are dropped; a builder with the default single slot
    // keeps only the first.
    for (unsigned k = 0; k < desc.effects.size() && k < pat.numEffects; ++k) {
        c[cellEffectOffset(k)] = desc.effects[k].code;
        c[cellOperandOffset(k)] = desc.effects[k].operand;
    }
    return *this;
}

SongBuilder& SongBuilder::orders(std::initializer_list<uint8_t> list) {
    std::fill(std::begin(module_->orders), std::end(module_->orders), 0);
    unsigned n = 0;
    for (uint8_t o : list) module_->orders[n++] = o;
    module_->songLength = static_cast<uint16_t>(n);
    // Skip markers name no pattern and get none. An order listed twice finds its pattern already
    // there the second time, so existing cells survive.
    for (uint8_t o : list)
        if (o != kOrderSkipMarker && !module_->patterns[o].data) pattern(o);
    return *this;
}

SongBuilder& SongBuilder::sample(unsigned number, unsigned length, unsigned loopStart, unsigned loopLength,
                                 uint8_t volume) {
    Module& m = *module_;
    Sample& s = m.samples[number - 1];
    Instrument& ins = m.instruments[number - 1];
    s.length = length;
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    s.type = loopLength ? kSampleLoopForward : kSampleLoopNone;
    s.volume = volume;
    s.panning = 128;
    s.defaultFlags = kSampleSetsVolume;
    s.data = m.allocSampleData(length + 8);
    // Eight frames at -64, then eight at 64, so one period of the wave is 16 frames.
    for (unsigned f = 0; f < length; ++f) s.data8()[f] = static_cast<int8_t>((f / 8) % 2 ? 64 : -64);
    ins.numSamples = 1;
    // All notes of the instrument lead to this one sample, whose index is zero-based: number 1 is
    // stored as 0.
    std::fill(std::begin(ins.noteToSample), std::end(ins.noteToSample), static_cast<uint8_t>(number - 1));
    m.numSamples = std::max<uint16_t>(m.numSamples, static_cast<uint16_t>(number));
    m.numInstruments = std::max<uint16_t>(m.numInstruments, static_cast<uint16_t>(number));
    return *this;
}

Module& SongBuilder::finish() {
    EXPECT_EQ(module_->finishLoading(), 0);
    return *module_;
}

ErrorCode CaptureOutput::open(int, Mixer*) {
    opened = true;
    return kOk;
}

int CaptureOutput::write(const int16_t* data, int n) {
    frames += static_cast<uint64_t>(n);
    // A frame is two 16-bit values, left and right, so 30 frames append 60 values.
    if (keep) pcm.insert(pcm.end(), data, data + 2 * static_cast<size_t>(n));
    return 0;
}

void runOffline(Player& player, int maxBuffers) {
    for (int i = 0; i < maxBuffers && player.isPlaying(); ++i) player.bufferDone(player.bufferFrames);
}

RowTrace traceRows(Player& player, int maxTicks) {
    RowTrace trace;
    for (; trace.ticks < maxTicks && !player.hasSongEnded(); ++trace.ticks) {
        // Read before the tick runs, while the position still names the row about to start;
        // afterwards it may already be the next one.
        if (player.view().tick() == 0) trace.rows.emplace_back(player.getOrderPosition(), player.getRow());
        player.advanceTick();
    }
    trace.ended = player.hasSongEnded();
    return trace;
}

std::unique_ptr<Player> preparedPlayer(const Module& module, bool repeat, int startOrder, PlaybackRules rules) {
    auto player = std::make_unique<Player>(44100);
    // The rules and buffer size are set first, so that they are in force when the song is
    // attached.
    player->setPlaybackRules(rules);
    player->setBufferSize(30);
    EXPECT_EQ(player->prepare(&module, repeat, startOrder), 0);
    return player;
}

}  // namespace quorvia::test
