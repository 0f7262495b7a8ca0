/*
 * Lists the levels at which listening can continue after a hold-leader action and maps a stored
 * index back to one of them. A level's place in the list equals its depth.
 */
#include "editor/HoldContinuationOption.h"

#include <QStringList>

#include "editor/EditorText.h"
#include "model/KeyCodes.h"

namespace editor {

QString HoldContinuationOption::id() const {
  return storageIndex ? QString::number(*storageIndex) : QStringLiteral("root");
}

std::vector<HoldContinuationOption> HoldContinuationOption::options(const std::vector<int>& keys) {
  std::vector<HoldContinuationOption> result;
  result.push_back({std::nullopt, localized("Return to top level")});
  const int count = static_cast<int>(keys.size());
  QStringList names;
  for (int i = 1; i <= count; ++i) {
    names << displayString(keys[static_cast<size_t>(i - 1)]);
    // Prefixes are stored counting from the end: with three keys, the first prefix gets -3 and the
    // full shortcut -1.
    result.push_back({i - count - 1, localized("Keep listening after %1").arg(names.join(QLatin1Char(' ')))});
  }
  return result;
}

std::optional<HoldContinuationOption> HoldContinuationOption::selectedOption(std::optional<int> rawIndex,
                                                                             const std::vector<int>& keys) {
  const auto all = options(keys);
  if (!rawIndex) return all.front();
  const int count = static_cast<int>(keys.size());
  // Undoes that counting, so -3 with three keys gives depth 1. Depths outside the list fall back
  // to the top level.
  const int depth = *rawIndex < 0 ? *rawIndex + count + 1 : *rawIndex;
  if (depth < 0 || depth > count) return all.front();
  return all[static_cast<size_t>(depth)];
}

}  // namespace editor
