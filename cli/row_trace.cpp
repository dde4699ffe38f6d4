/*
 * Steps a player through a song block by block without an audio output and writes a line of text
 * whenever the first tick of a row has run. The position is read before a block and the channel
 * state after it, so a line pairs a row with what its own first tick made of the channels. The
 * time is counted in blocks, not taken from a clock.
 */
#include "cli/row_trace.h"

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "engine/tracker/it_engine.h"
#include "engine/core/player.h"
#include "engine/core/timing.h"
#include "module/module.h"
#include "module/pattern_cell.h"

namespace quorvia::cli {
namespace {

// Notes count from 1 in semitones: for 47, 46 % 12 = 10 picks "A#" and 46 / 12 = 3 is the octave,
// giving "A#3". The range check comes first, as a note of 0 would make the index negative.
std::string noteName(int note) {
    static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note < kNoteFirst || note > kNoteLast) return "---";
    return kNames[(note - 1) % 12] + std::to_string((note - 1) / 12);
}

}  // namespace

bool writeRowTrace(const Module& module, std::ostream& out, double maxSeconds, PlaybackRules rules) {
    auto player = std::make_unique<Player>(kTimingRate);
    player->setPlaybackRules(rules);
    if (player->prepare(&module, false, 0) != 0) return false;
    const double secondsPerBlock = player->getSubBlockFrames() / static_cast<double>(kTimingRate);
    const double maxBlocks = maxSeconds / secondsPerBlock;
    // The block count is compared as a double, so a very large maxSeconds needs no conversion to
    // an integer that could overflow.
    for (uint64_t blocks = 0; !player->hasSongEnded() && static_cast<double>(blocks) < maxBlocks; ++blocks) {
        // Taken before the block runs: at speed 1 the first tick is also the last, and the player
        // has already moved to the next row afterwards.
        const int order = player->getOrderPosition();
        const int row = player->getRow();
        const int tick = player->view().tick();
        player->advanceSubBlock();
        // The row's first tick has run when the position moved on from tick 0.
        const bool ticked = player->view().tick() != tick || player->getRow() != row || player->getOrderPosition() != order;
        if (tick != 0 || !ticked) continue;
        char text[96];
        // The pattern is shown as -1 when the order lies outside the song's order list.
        std::snprintf(text, sizeof text, "%.3f o%d p%d r%d", static_cast<double>(blocks) * secondsPerBlock, order,
                      order >= 0 && order < module.songLength ? module.orders[order] : -1, row);
        out << text;
        const PlayerView state = player->view();
        for (int c = 0; c < state.numChannels(); ++c) {
            const ChannelState& ch = state.channel(c);
            std::snprintf(text, sizeof text, " | %d: %s p%d v%d", c, noteName(ch.note).c_str(), ch.period, ch.volume);
            out << text;
            for (int k = 0; k < state.numEffects() && k < kMaxEffectSlots; ++k) {
                // A slot is left out when both bytes are zero; effect 0 with an operand is still
                // printed, as in "00:37".
                if (!ch.effects[k] && !ch.operands[k]) continue;
                std::snprintf(text, sizeof text, " %02X:%02X", ch.effects[k], ch.operands[k]);
                out << text;
            }
        }
        // Impulse Tracker songs: the voices playing on in the background, by channel.
        if (const ItEngine* it = state.itEngine()) {
            for (int k = 0; k < it->mixVoiceCount(); ++k) {
                const ItVoice& v = it->voice(k);
                // Foreground voices are skipped because their channels are already in the line.
                if (!v.inUse || v.foreground) continue;
                std::snprintf(text, sizeof text, " | bg%d: %s v%d", v.channel, noteName(v.patternNote).c_str(), v.finalVolume);
                out << text;
            }
        }
        out << '\n';
    }
    return true;
}

}  // namespace quorvia::cli
