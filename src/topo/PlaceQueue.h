// The work list of a walk over compact places (small numbers given in the
// order the walk reaches the modules), for walks that only take from the
// front and move to the back. A move appends the place and leaves its older
// entries where they are: only a place's last entry stands, and the front
// passes over the others. So a step touches the end of one array and a
// small record by place, not list nodes spread over memory. The passed part
// is dropped from time to time.
//
// The given list may hold a place more than once: each of those entries
// stands until the walk moves the place (a move drops every entry of it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PlaceQueue {
public:
    static constexpr uint32_t kNoEntry = UINT32_MAX;

    // Starts over with the given places, in order, repeats allowed.
    void Start(const std::vector<uint32_t>& given) {
        entries.clear();
        front = 0;
        for (const uint32_t place : given) Enter(place);
        givenEnd = entries.size();
    }
    // Starts over with the places 0 to count - 1, in order.
    void StartWithFirst(uint32_t count) {
        entries.clear();
        front = 0;
        for (uint32_t place = 0; place < count; ++place) Enter(place);
        givenEnd = entries.size();
    }
    // Room for places below `count`.
    void Fit(size_t count) {
        if (lastEntry.size() < count) lastEntry.resize(count, kNoEntry);
    }
    // The place at the front; false when the list is empty.
    bool Front(uint32_t& place) {
        for (;; ++front) {
            if (front == entries.size()) return false;
            if (front > (size_t{1} << 16) && front * 2 > entries.size()) DropPassed();
            if (Stands(front)) {
                place = entries[front];
                return true;
            }
        }
    }
    // Takes the front out; only after Front gave one.
    void PopFront() { ++front; }
    // Drops every entry of the place and appends it; the place must be below
    // what Fit made room for.
    void MoveToBack(uint32_t place) { Enter(place); }

private:
    void Enter(uint32_t place) {
        Fit(size_t{place} + 1);
        lastEntry[place] = static_cast<uint32_t>(entries.size());
        entries.push_back(place);
    }
    // A given entry stands while its place has not been moved since (its
    // last entry is still a given one); any other while it is its place's
    // last entry.
    bool Stands(size_t at) const {
        const uint32_t last = lastEntry[entries[at]];
        return last == at || (at < givenEnd && last < givenEnd);
    }
    // The entries in front of the front go: the rest stand that much nearer
    // to the beginning. A place with an entry left has its last entry among
    // them, so only those are renumbered.
    void DropPassed() {
        for (size_t at = front; at < entries.size(); ++at) {
            uint32_t& last = lastEntry[entries[at]];
            if (last == at) last = static_cast<uint32_t>(at - front);
        }
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(front));
        givenEnd = givenEnd > front ? givenEnd - front : 0;
        front = 0;
    }

    std::vector<uint32_t> entries;    // places, in list order, passed and dropped ones included
    std::vector<uint32_t> lastEntry;  // by place: its last entry, kNoEntry before its first
    size_t front = 0;
    size_t givenEnd = 0;  // the entries before it came from the given list
};
