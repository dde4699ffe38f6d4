// What the playlist editor shows of each entry beyond its name: whether the file is there,
// the song's title and how long it plays. Reading a song takes a while, so the files are
// read on a thread of their own, one at a time, and the editor takes the results when it
// looks (every few tenths of a second); the window never waits for a file.
//
//   EntryInfoReader reader(read);            // a thread that waits for work
//   reader.request({"/songs/a.mod", ...});   // returns at once; replaces the paths not read yet
//   for (const EntryInfo& info : reader.takeResults()) editor.applyInfo(info);
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/playback_rules.h"

namespace quorvia {

struct EntryInfo {
    std::string path;
    bool missing = false;    // no file there (or not one that can be opened)
    std::string title;       // the song's title, "" when it has none or does not load
    int lengthSeconds = -1;  // -1: unknown (does not load, or plays without end)
};

// Reads one file: the song's title and its length under `rules`, or that it is missing.
EntryInfo readEntryInfo(const std::string& path, PlaybackRules rules);

class EntryInfoReader {
public:
    using ReadFunction = std::function<EntryInfo(const std::string& path)>;
    explicit EntryInfoReader(ReadFunction read);
    // Stops after the file being read now; results not taken are dropped.
    ~EntryInfoReader();
    EntryInfoReader(const EntryInfoReader&) = delete;
    EntryInfoReader& operator=(const EntryInfoReader&) = delete;

    // The files to read, in this order, in place of those not read yet.
    void request(std::vector<std::string> paths);
    // The files read since the last call, in the order they were read.
    std::vector<EntryInfo> takeResults();
    // Whether files wait to be read or results to be taken.
    bool busy() const;

private:
    void run();

    ReadFunction read_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    std::vector<EntryInfo> results_;
    bool reading_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace quorvia
