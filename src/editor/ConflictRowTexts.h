#pragma once
// Internal helpers of the conflict analysis: the texts its tooltips and
// summaries are made of, and the order its lists of rows are sorted in.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

namespace editor::detail {

// "Enabled" or "Disabled".
QString statusText(bool enabled);
// The lines every conflict tooltip ends with: shortcut, action, target,
// detail and scope of the other row.
QStringList rowDescriptionLines(const FlatKeysAndActionRow& row);
// "<trigger> -> <kind>[: <target>]".
QString summaryWithTrigger(const QString& trigger, const FlatKeysAndActionRow& row);

// Fewer trigger keys first, then the summary text; stable.
template <class Summary>
void sortByKeysThenSummary(std::vector<int>& positions, const std::vector<FlatKeysAndActionRow>& rows,
                           Summary summary) {
  std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
    const auto& rowA = rows[static_cast<size_t>(a)];
    const auto& rowB = rows[static_cast<size_t>(b)];
    if (rowA.keys.size() != rowB.keys.size()) return rowA.keys.size() < rowB.keys.size();
    return summary(a) < summary(b);
  });
}

}  // namespace editor::detail
