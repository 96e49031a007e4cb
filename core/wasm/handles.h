// What the module keeps between calls for the page, known to it by a number:
// a table of values under handles 1, 2, 3, … (0 and negative numbers are left
// to the exports' failure answers).
#pragma once

#include <unordered_map>
#include <utility>

namespace velquor::wasm {

template <class T>
class HandleTable {
 public:
  // Keeps `value` under a new handle. The value stays where it is in memory
  // until it is dropped (the page reads columns inside it by address).
  int keep(T value) {
    const int id = next_;
    items_.emplace(id, std::move(value));
    ++next_;
    return id;
  }
  // The value under `handle`, or null.
  T* find(int handle) {
    auto it = items_.find(handle);
    return it == items_.end() ? nullptr : &it->second;
  }
  // Whether something was kept under `handle` (it is gone now).
  bool drop(int handle) { return items_.erase(handle) > 0; }

 private:
  int next_ = 1;
  std::unordered_map<int, T> items_;
};

}  // namespace velquor::wasm
