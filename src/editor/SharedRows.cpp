#include "editor/SharedRows.h"

#include "common/SerialQueue.h"

namespace editor {

namespace {

// From how many rows a list is freed on the other thread.
constexpr size_t kRowsFreedAway = 1000;

common::SerialQueue& freeingQueue() {
  // Never destroyed: rows may be let go of while the program ends.
  static auto* queue = new common::SerialQueue("rows-freeing");
  return *queue;
}

}  // namespace

std::shared_ptr<SharedRows::Vector> SharedRows::adopt(Vector rows) {
  return std::shared_ptr<Vector>(new Vector(std::move(rows)), [](Vector* held) {
    if (held->size() < kRowsFreedAway) {
      delete held;
      return;
    }
    freeingQueue().async([held] { delete held; });
  });
}

}  // namespace editor
