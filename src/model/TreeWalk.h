#pragma once
// Depth-first walks over nested nodes with a stack on the heap: trees nest
// one level per key of a sequence, and a walk must not cost a call frame per
// level.
#include <iterator>
#include <vector>

namespace model {

// Visits every node under `roots` in depth-first order: `enter(node)` before
// the node's children, `leave(node)` after them. `childrenOf(node)` gives a
// range of the same kind as `roots`; it is read after `enter` ran.
template <class Range, class ChildrenOf, class Enter, class Leave>
void walkDepthFirst(Range& roots, ChildrenOf&& childrenOf, Enter&& enter, Leave&& leave) {
  using Iterator = decltype(std::begin(roots));
  struct Level {
    Iterator next;
    Iterator end;
  };
  std::vector<Level> stack;
  stack.push_back({std::begin(roots), std::end(roots)});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.end) {
      stack.pop_back();
      if (!stack.empty()) leave(*std::prev(stack.back().next));
      continue;
    }
    auto& node = *level.next;
    ++level.next;
    enter(node);
    auto& children = childrenOf(node);
    stack.push_back({std::begin(children), std::end(children)});
  }
}

// The same without a step after the children.
template <class Range, class ChildrenOf, class Enter>
void walkDepthFirst(Range& roots, ChildrenOf&& childrenOf, Enter&& enter) {
  walkDepthFirst(roots, childrenOf, enter, [](auto&) {});
}

}  // namespace model
