/*
 * Finds out whether a song file exists, its title and its length, on a worker thread that serves a
 * replaceable queue. A request fills the queue and wakes the worker, which reads one file at a
 * time and appends each result for the caller to collect. The queue, the results and the two flags
 * are shared under one mutex, which is released during a read.
 */
#include "app/playlist_editor/entry_info_reader.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/core/song_length.h"
#include "module/format_detect.h"
#include "module/module.h"
#include "module/text_encoding.h"

namespace quorvia {
namespace {

// Songs that play longer than this are shown without a length (they loop, or nearly).
constexpr double kMeasureSeconds = 3600.0;

}  // namespace

EntryInfo readEntryInfo(const std::string& path, PlaybackRules rules) {
    EntryInfo info;
    info.path = path;
    std::error_code error;
    // The error_code overload reports failure by returning false instead of throwing; a directory
    // counts as missing too.
    if (!std::filesystem::is_regular_file(path, error)) {
        info.missing = true;
        return info;
    }
    auto module = std::make_unique<Module>();
    // A file that exists but does not load keeps `missing` false, with an empty title and length
    // -1.
    if (!loadModule(*module, std::filesystem::path(path)).ok()) return info;
    info.title = displayableUtf8(module->titleText());
    const SongDuration duration = measureSongDuration(*module, kMeasureSeconds, rules);
    if (duration.ends) info.lengthSeconds = static_cast<int>(std::lround(duration.seconds));
    return info;
}

EntryInfoReader::EntryInfoReader(ReadFunction read) : read_(std::move(read)), thread_([this] { run(); }) {}

// Setting `stop_` under the mutex keeps the worker from missing the wake-up between its check and
// its wait. The join lasts until a read in progress returns.
EntryInfoReader::~EntryInfoReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void EntryInfoReader::request(std::vector<std::string> paths) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A file already taken off the queue is still finished, so its result can arrive after a
        // new request.
        queue_.assign(std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    }
    wake_.notify_all();
}

std::vector<EntryInfo> EntryInfoReader::takeResults() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<EntryInfo> taken;
    taken.swap(results_);
    return taken;
}

bool EntryInfoReader::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reading_ || !queue_.empty() || !results_.empty();
}

void EntryInfoReader::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        std::string path = std::move(queue_.front());
        queue_.pop_front();
        reading_ = true;
        lock.unlock();
        // The file is read without the lock: requests and takes go on meanwhile.
        EntryInfo info = read_(path);
        lock.lock();
        // Cleared under the same lock that stores the result, so busy() never sees a gap between
        // the two.
        reading_ = false;
        if (!stop_) results_.push_back(std::move(info));
    }
}

}  // namespace quorvia
