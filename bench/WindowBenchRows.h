#pragma once
// The 10,000 bindings the key-bindings window benchmarks run over.
#include <vector>

#include "model/FlatKeysAndActionRow.h"
#include "model/KeyCodes.h"

namespace {

// Four leaders; under each, 2,500 bindings of two or three keys in groups
// of forty, with a few app scopes and assorted actions.
std::vector<FlatKeysAndActionRow> windowRows() {
  const std::vector<LeaderKey> leaders{LeaderKey::hold(49, true), LeaderKey::hold(48, false),
                                       LeaderKey::tap(HotKey::combo(49, 0x100)),
                                       LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))};
  const auto keys = availableMainKeyCodes();
  const auto key = [&keys](int i) { return keys[static_cast<size_t>(i % 40)]; };
  std::vector<FlatKeysAndActionRow> rows;
  for (int i = 0; i < 10000; ++i) {
    FlatKeysAndActionRow row;
    row.leaderKey = leaders[static_cast<size_t>(i % 4)];
    const int n = i / 4;
    row.keys = n < 1600 ? std::vector<int>{key(n / 40), key(n)} : std::vector<int>{key(n / 1600 + 10), key(n / 40), key(n)};
    if (i % 7 == 0) row.applicationScope = ApplicationScope::only({QStringLiteral("/usr/bin/app%1").arg(i % 13)});
    if (i % 3 == 0) {
      row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("echo %1").arg(i)}, QStringLiteral("echo"));
    } else {
      row.action = Action(Action::Kind::OpenURL{QStringLiteral("https://example.com/%1").arg(i), {}, {}, {}});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace
