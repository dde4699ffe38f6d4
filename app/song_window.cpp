/*
 * Turns a loaded module into the strings and rows of the song window, and chosen rows into
 * tab-separated text. follow() does the reading: it compares the song with the one it holds and,
 * on a difference, rebuilds the title, texts and lists. The accessors and the two clipboard
 * methods work on what it stored, so they show the song as of the last rebuild.
 */
#include "app/song_window.h"

#include <cstdio>

#include "engine/core/song_length.h"
#include "engine/core/subsongs.h"
#include "module/format_table.h"
#include "module/module.h"

namespace quorvia {
namespace {

// Tabs go between cells only, so the first has none before it, and the line ends in a newline even
// when there are no cells.
std::string joined(const std::vector<std::string>& cells) {
    std::string line;
    for (size_t k = 0; k < cells.size(); ++k) line += (k ? "\t" : "") + cells[k];
    return line + "\n";
}

}  // namespace

namespace {

std::string durationText(const SongDuration& d) {
    if (!d.ends) return "does not end";
    const auto s = static_cast<long>(d.seconds);
    char text[32];
    // Fractions are cut off and minutes do not roll over into hours: 291.9 s gives 4:51 and 3725 s
    // gives 62:05.
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string songDurationText(const Module& module, PlaybackRules rules) {
    return durationText(measureSongDuration(module, 7200.0, rules));
}

bool SongWindowModel::follow(const Module* module, const std::filesystem::path& path, PlaybackRules rules) {
    // An unloaded module counts as no song, so the code below reads only a loaded one.
    if (module != nullptr && !module->isLoaded()) module = nullptr;
    // The serial tells the song from a later one made at the same address.
    const uint64_t serial = module ? module->serial : 0;
    if (module == module_ && serial == serial_ && path == path_ && rules == rules_) return false;
    // The four compared values are stored before the early return for no song, so the next call
    // with the same arguments returns false. module_ is only compared afterwards, never
    // dereferenced.
    module_ = module;
    serial_ = serial;
    rules_ = rules;
    path_ = path;
    details_.clear();
    message_.clear();
    instruments_.clear();
    samples_.clear();
    windowTitle_ = "Song Info";
    if (module == nullptr) return true;

    const Module& m = *module;
    const std::string title = m.titleText();
    // The file name stands in for a missing title in the window title only; the Title row below
    // marks it as empty instead.
    const std::string shownTitle = title.empty() ? displayableUtf8(path.filename().string()) : title;
    if (!shownTitle.empty()) windowTitle_ += " - " + shownTitle;
    std::string format = m.format != nullptr ? std::string(m.format->name) + " (" + m.format->description + ")" : "";
    details_ = {
        {"Format", format},
        {"Title", title.empty() ? "<empty>" : title},
        {"Tracker", m.trackerNameText()},
        {"Channels", std::to_string(m.numChannels)},
        {"Orders", std::to_string(m.songLength)},
        {"Patterns", std::to_string(m.numPatterns)},
        {"Instruments", std::to_string(m.numInstruments)},
        {"Samples", std::to_string(m.numSamples)},
        {"Duration", songDurationText(m, rules)},
        {"Text", textEncodingName(m.textEncoding)},
    };
    // A module of several songs: each with its start order and length.
    if (const std::vector<Subsong> songs = findSubsongs(m, rules); songs.size() > 1)
        for (const Subsong& song : songs)
            details_.push_back({"Subsong", std::to_string(song.number) + ": order " + std::to_string(song.startOrder) +
                                               ", " + durationText(song.duration)});
    // What a damaged file left out, one line each.
    for (const std::string& warning : m.loadWarnings) details_.push_back({"Warning", warning});
    message_ = m.messageText();
    instruments_ = instrumentRows(m);
    samples_ = sampleRows(m);
    return true;
}

std::string SongWindowModel::instrumentsText(const std::vector<size_t>& rows) const {
    std::string text = joined({"#", "Name", "Samples"});
    for (size_t i : rows) {
        // Indexes past the end, such as ones kept from a longer list before follow() rebuilt it,
        // are skipped.
        if (i >= instruments_.size()) continue;
        const InstrumentRow& r = instruments_[i];
        text += joined({std::to_string(r.number), r.name, std::to_string(r.samples)});
    }
    return text;
}

std::string SongWindowModel::samplesText(const std::vector<size_t>& rows) const {
    std::string text = joined({"#", "Name", "Length", "Loop", "Bits", "Volume", "C5 speed", "Finetune"});
    for (size_t i : rows) {
        if (i >= samples_.size()) continue;
        const SampleRow& r = samples_[i];
        // The cells must keep the order of the eight headings above, as only position ties a value
        // to its column.
        text += joined({std::to_string(r.number), r.name, std::to_string(r.length), r.loop, std::to_string(r.bits),
                        std::to_string(r.volume), std::to_string(r.c5Speed), r.finetune});
    }
    return text;
}

}  // namespace quorvia
