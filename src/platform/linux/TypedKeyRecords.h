#pragma once
// What each key event the tap handed to the engine lately was typed with, so
// that a replay of it goes out as it was typed: whether the key went down (a
// lock key's flags tell the lock, not the key), the modifier keys down, the
// locks on and the layout group in effect.
//
// The engine names an event by its type, key and time. A key's press and
// release are told apart by the time, which is the same for both when typed
// within one millisecond (as a tool types), and for a modifier or lock key by
// nothing else: the engine replays in the order typed, so the first record
// not replayed yet is the one.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>

namespace platform::linux_x11 {

class TypedKeyRecords {
 public:
  struct Record {
    std::uint32_t type = 0;
    int keyCode = 0;
    std::uint64_t timestampNs = 0;
    bool press = false;
    std::set<int> modifiers;
    std::optional<unsigned> locked;
    unsigned group = 0;
  };

  // Keeps the last `kept`: the engine replays only what it holds, a few keys.
  explicit TypedKeyRecords(std::size_t kept = 256) : m_kept(kept) {}

  void add(Record record) {
    m_records.push_back({std::move(record), false});
    if (m_records.size() > m_kept) m_records.pop_front();
  }
  void clear() { m_records.clear(); }

  // The record of an event the engine replays, from now on counted as
  // replayed; none when it is no longer kept. Replayed again (a let-go posts
  // what the engine may still replay), it is the last one of that name.
  const Record* replay(std::uint32_t type, int keyCode, std::uint64_t timestampNs) {
    Entry* last = nullptr;
    for (Entry& entry : m_records) {
      const Record& r = entry.record;
      if (r.type != type || r.keyCode != keyCode || r.timestampNs != timestampNs) continue;
      last = &entry;
      if (!entry.replayed) break;
    }
    if (!last) return nullptr;
    last->replayed = true;
    return &last->record;
  }

 private:
  struct Entry {
    Record record;
    bool replayed;
  };
  std::size_t m_kept;
  std::deque<Entry> m_records;
};

}  // namespace platform::linux_x11
