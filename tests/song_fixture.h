// Small songs built in memory for the replay tests, a player that runs them tick by tick,
// and an output that keeps what the player writes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/player.h"
#include "mixer/audio_output.h"
#include "module/module.h"
#include "module/pattern_cell.h"

namespace quorvia::test {

struct Fx {
    uint8_t code = 0;
    uint8_t operand = 0;
};

struct CellFixture {
    uint8_t note = 0;
    uint8_t instrument = 0;
    std::vector<Fx> effects;  // slot 0, 1, ...
};

// A module filled in memory: patterns of cells, orders, and 8-bit samples.
class SongBuilder {
public:
    explicit SongBuilder(unsigned channels = 4, unsigned effects = 1, bool linear = false);

    SongBuilder& pattern(unsigned index, unsigned rows = 64);
    SongBuilder& cell(unsigned patternIndex, unsigned row, unsigned channel, const CellFixture& desc);
    SongBuilder& orders(std::initializer_list<uint8_t> list);
    // Sample and instrument `number` (1-based) with `length` frames of a square wave.
    SongBuilder& sample(unsigned number, unsigned length, unsigned loopStart = 0, unsigned loopLength = 0,
                        uint8_t volume = 255);
    SongBuilder& speed(unsigned s) { module_->initialSpeed = static_cast<uint16_t>(s); return *this; }
    SongBuilder& tempo(unsigned t) { module_->initialTempo = static_cast<uint16_t>(t); return *this; }

    Module& module() { return *module_; }
    // Runs the loaders' last step (loops, guard frames, invariants) and returns the song.
    Module& finish();
    // Finishes and hands the song over.
    std::unique_ptr<Module> take() { finish(); return std::move(module_); }

private:
    std::unique_ptr<Module> module_;
    unsigned effects_;
};

// Keeps every frame the player writes; an offline output.
class CaptureOutput : public AudioOutput {
public:
    ErrorCode open(int sampleRate, Mixer* owner) override;
    int write(const int16_t* data, int frames) override;
    int drainAndReset() override { return 0; }
    ErrorCode close() override { opened = false; return kOk; }
    int pause() override { ++pauses; return 0; }
    int restart() override { ++restarts; return 0; }
    int32_t getPosition() override { return -1; }
    uint32_t getVolume() override { return volume; }
    int setVolume(uint32_t v) override { volume = v; return 0; }
    bool isOffline() const override { return true; }

    bool keep = true;  // false: only count frames
    bool opened = false;
    int pauses = 0;
    int restarts = 0;
    uint32_t volume = 0xFFFFFFFF;
    uint64_t frames = 0;
    std::vector<int16_t> pcm;
};

// Plays a started player through its offline output until it stops itself (or `maxBuffers`).
void runOffline(Player& player, int maxBuffers = 1 << 20);

// (order, row) of every row as it starts, ticking the song until it ends or `maxTicks`.
struct RowTrace {
    std::vector<std::pair<int, int>> rows;
    bool ended = false;
    int ticks = 0;
};
RowTrace traceRows(Player& player, int maxTicks = 100000);

// A player with the song attached (no output), ready to tick.
// The tests of the classic engine's rules use those by default.
std::unique_ptr<Player> preparedPlayer(const Module& module, bool repeat = false, int startOrder = 0,
                                       PlaybackRules rules = PlaybackRules::Classic);

}  // namespace quorvia::test
