// A list of records that the list owns, each at a fixed address for its whole life.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace quorvia {

// Entries of a playlist point at their directory record and the editor and the browser
// hold pointers to the records they show, so a record never moves: the list keeps each
// one in its own allocation and only the pointers shift when records are added or removed.
template <class T>
class RecordList {
public:
    RecordList() = default;
    RecordList(RecordList&&) noexcept = default;
    RecordList& operator=(RecordList&&) noexcept = default;
    // Copying makes a new copy of every record, in the same order.
    RecordList(const RecordList& other) {
        items_.reserve(other.items_.size());
        for (const auto& item : other.items_) items_.push_back(std::make_unique<T>(*item));
    }
    RecordList& operator=(const RecordList& other) {
        if (this != &other) *this = RecordList(other);
        return *this;
    }

    // Appends a record and returns it.
    T& append(T record) {
        items_.push_back(std::make_unique<T>(std::move(record)));
        return *items_.back();
    }

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    T& operator[](size_t index) { return *items_[index]; }
    const T& operator[](size_t index) const { return *items_[index]; }

    // Position of a record of this list (by identity), or -1.
    long indexOf(const T* record) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == record) return static_cast<long>(i);
        return -1;
    }

    // Destroys the record at a position; the later ones move down one place.
    void removeAt(size_t index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index)); }

    // Exchanges the records at two positions (neither record moves in memory).
    void swapAt(size_t a, size_t b) { std::swap(items_[a], items_[b]); }

    void clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

}  // namespace quorvia
