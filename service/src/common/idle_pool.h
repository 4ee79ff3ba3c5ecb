#pragma once
// What the service's pools of idle connections (database sessions, SFTP channels) share: idle entries are
// kept per key in a map of lists, each entry stamped with the time it was given back.
#include <chrono>
#include <iterator>
#include <vector>

namespace zorva {

// Drops every idle entry given back more than `max_idle` before `now`, and the keys left with none.
// `Map` maps a key to a std::vector of entries that have a `since` steady_clock time point.
template <class Map>
void sweep_idle(Map& idle, std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration max_idle) {
  for (auto it = idle.begin(); it != idle.end();) {
    auto& list = it->second;
    std::erase_if(list, [&](const auto& entry) { return now - entry.since > max_idle; });
    it = list.empty() ? idle.erase(it) : std::next(it);
  }
}

}  // namespace zorva
