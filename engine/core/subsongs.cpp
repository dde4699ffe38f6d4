/*
 * Splits an order list into songs by walking it repeatedly. Each walk marks the orders it played
 * in a shared list, and the next walk starts at the first unmarked order that is not a marker. A
 * part becomes a song only if it adds a new order whose pattern holds a note.
 */
#include "engine/core/subsongs.h"

#include <algorithm>
#include <optional>

#include "module/module.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// Song time all the walks of one search may take together: a module of many parts that
// never end is searched no further once it is spent.
constexpr double kSearchSeconds = 4 * 7200.0;
constexpr double kWalkSeconds = 7200.0;

// The end marker value counts only at or past `songLength`; before that the byte is taken as a
// pattern number.
bool isMarker(const Module& module, int order) {
    const uint8_t p = module.orders[order];
    return p == kOrderSkipMarker || (order >= module.songLength && p == kOrderEndMarker);
}

bool patternHasNote(const Pattern& pattern) {
    if (!pattern.data || pattern.numEffects < 1 || pattern.numEffects > kMaxEffectSlots) return false;
    const size_t size = cellSize(static_cast<unsigned>(pattern.numEffects));
    const size_t cells = static_cast<size_t>(pattern.rows) * static_cast<size_t>(pattern.numChannels);
    for (size_t c = 0; c < cells; ++c) {
        const uint8_t note = pattern.data[c * size + kCellNote];
        if (note >= kNoteFirst && note <= kNoteLast) return true;
    }
    return false;
}

}  // namespace

std::vector<Subsong> findSubsongs(const Module& module, const SongWalker& walk) {
    std::vector<Subsong> songs;
    const int orders = std::min(module.storedOrders(), kMaxOrders);
    if (orders == 0) return songs;
    std::vector<bool> played(static_cast<size_t>(orders), false);
    std::vector<bool> hasNote(kMaxPatterns, false);
    for (int p = 0; p < kMaxPatterns; ++p) hasNote[static_cast<size_t>(p)] = patternHasNote(module.patterns[p]);

    double spent = 0;
    std::optional<Subsong> first;  // the walk from order 0, kept should no part hold a note
    for (int start = 0; start < orders && spent < kSearchSeconds; ++start) {
        // Order 0 is walked even when it is a marker, so `first` is set for the fallback below.
        if (start > 0 && (played[static_cast<size_t>(start)] || isMarker(module, start))) continue;
        SongWalk w = walk(start);
        // An unfinished walk is charged the full 7200 s, so four of them spend the 28800 s budget
        // and stop the search.
        spent += w.duration.ends ? w.duration.seconds : kWalkSeconds;
        bool notes = false;
        for (int i = 0; i < orders && i < static_cast<int>(w.played.size()); ++i) {
            // Orders already claimed are passed over, so a part that merely runs into an earlier
            // tune does not count that tune's notes as its own.
            if (!w.played[static_cast<size_t>(i)] || played[static_cast<size_t>(i)]) continue;
            played[static_cast<size_t>(i)] = true;
            if (!isMarker(module, i) && hasNote[module.orders[i]]) notes = true;
        }
        // Numbered by songs kept so far, so a part without notes leaves no gap.
        Subsong song{static_cast<int>(songs.size()) + 1, start, w.duration};
        if (start == 0) first = song;
        if (notes) songs.push_back(song);
    }
    if (songs.empty() && first) songs.push_back(*first);
    return songs;
}

std::vector<Subsong> findSubsongs(const Module& module, PlaybackRules rules) {
    return findSubsongs(module, [&](int start) { return walkSong(module, start, kWalkSeconds, rules); });
}

}  // namespace quorvia
