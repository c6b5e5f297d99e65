#pragma once
// A small map that keeps its keys in insertion order (the daily-reward table
// is walked in the order the title data lists it).
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace chroma {

template <typename K, typename V>
class OrderedDictionary {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // Adds key -> value at the end; false (nothing changed) when the key exists.
  bool Add(const K& key, V value) {
    if (ContainsKey(key)) return false;
    entries_.emplace_back(key, std::move(value));
    return true;
  }
  bool ContainsKey(const K& key) const { return Find(key) != nullptr; }
  // Null when absent.
  const V* Find(const K& key) const {
    for (const auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  V* Find(const K& key) {
    for (auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  const V& at(const K& key) const {
    if (const V* v = Find(key)) return *v;
    throw std::out_of_range("OrderedDictionary: no such key");
  }
  size_t size() const { return entries_.size(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  std::vector<value_type> entries_;
};

}  // namespace chroma
