// What the song window shows, without any window: the details of the loaded song, its
// message and its instrument and sample lists, kept to the song that is loaded now. The
// GTK window (app/gtk/song_window.cpp) draws these and asks follow() on its timer whether
// the song changed.
//
//     SongWindowModel model;
//     if (model.follow(app.module(), app.modulePath())) rebuildLists(model);
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/playback_rules.h"
#include "module/song_contents.h"

namespace quorvia {

class Module;

struct SongDetail {
    std::string label;  // "Format", "Tracker", ...
    std::string value;
};

class SongWindowModel {
public:
    // Takes the song loaded now (null: none) and the rules it plays by, which its length
    // and songs are measured with. True when it is another song than the one shown (or
    // the rules changed), whose texts and lists have then been made anew.
    bool follow(const Module* module, const std::filesystem::path& path, PlaybackRules rules = kDefaultPlaybackRules);

    bool hasSong() const { return module_ != nullptr; }
    // "Song Info" with the song's title (or its file name when it has none).
    const std::string& windowTitle() const { return windowTitle_; }
    // Format, title, tracker, channels, orders, patterns, instruments, samples, duration
    // and text code page, in that order; further lines (subsongs, the load's warnings) may
    // follow.
    const std::vector<SongDetail>& details() const { return details_; }
    // The message with its lines as the song stores them ("" when it has none).
    const std::string& message() const { return message_; }
    const std::vector<InstrumentRow>& instruments() const { return instruments_; }
    const std::vector<SampleRow>& samples() const { return samples_; }

    // Rows for the clipboard: tab-separated columns under a heading line, for the rows
    // given by index (in the order given).
    std::string instrumentsText(const std::vector<size_t>& rows) const;
    std::string samplesText(const std::vector<size_t>& rows) const;

private:
    const Module* module_ = nullptr;
    uint64_t serial_ = 0;
    PlaybackRules rules_ = kDefaultPlaybackRules;
    std::filesystem::path path_;
    std::string windowTitle_ = "Song Info";
    std::vector<SongDetail> details_;
    std::string message_;
    std::vector<InstrumentRow> instruments_;
    std::vector<SampleRow> samples_;
};

// "4:51" for a song that ends, "does not end" for one that plays on for hours.
std::string songDurationText(const Module& module, PlaybackRules rules = kDefaultPlaybackRules);

}  // namespace quorvia
