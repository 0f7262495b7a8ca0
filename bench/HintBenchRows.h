#pragma once
// The large configuration the hint benchmarks measure: two-key bindings spread
// over four leader keys, up to 50 × 50 under each, half of them shell commands
// with a description, half web addresses without one.
#include <vector>

#include "model/FlatKeysAndActionRow.h"
#include "model/KeyCodes.h"

namespace hintbench {

inline const LeaderKey kSpace = LeaderKey::hold(49, true);
inline const LeaderKey kPureZ = LeaderKey::hold(6, false);
inline const LeaderKey kOptionSpace = LeaderKey::tap(HotKey::combo(49, 0x800));
inline const LeaderKey kCommand = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));

inline std::vector<FlatKeysAndActionRow> largeConfiguration(int count = 10000) {
  std::vector<int> keys = availableMainKeyCodes();
  keys.resize(50);
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(static_cast<size_t>(count));
  int n = 0;
  for (const LeaderKey& leader : {kSpace, kPureZ, kOptionSpace, kCommand}) {
    for (int first : keys) {
      for (int second : keys) {
        if (n == count) return rows;
        FlatKeysAndActionRow row;
        row.leaderKey = leader;
        row.keys = {first, second};
        row.action = n % 2 == 0 ? Action(Action::Kind::RunShellCommand{QStringLiteral("echo %1").arg(n)},
                                         QStringLiteral("Binding number %1").arg(n))
                                : Action(Action::Kind::OpenURL{QStringLiteral("https://example.com/%1").arg(n),
                                                               std::nullopt, std::nullopt, std::nullopt});
        rows.push_back(std::move(row));
        ++n;
      }
    }
  }
  return rows;
}

}  // namespace hintbench
