#pragma once

#include <ctime>
#include <map>
#include <utility>
#include <vector>

// Takes the entries of pending (in key order) whose request time, as given by timeOf, lies
// more than limit seconds before now out of the map and returns them. Callers report them
// afterwards, so a report that starts a new request cannot disturb the walk.
template <class Key, class Value, class TimeOf>
std::vector<std::pair<Key, Value>> TakeExpiredEntries(std::map<Key, Value>& pending, time_t now,
                                                      time_t limit, TimeOf timeOf) {
    std::vector<std::pair<Key, Value>> expired;
    for (auto it = pending.begin(); it != pending.end();) {
        if (now - timeOf(it->second) > limit) {
            expired.emplace_back(it->first, std::move(it->second));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    return expired;
}
