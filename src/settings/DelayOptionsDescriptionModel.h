#pragma once
// The texts of the five delay rows, each with a note when the current
// bindings have no enabled leader key that the delay applies to.
#include <QString>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

namespace settings {

struct DelayOptionsDescriptionModel {
  struct Row {
    QString title;
    QString description;
    std::optional<QString> applicabilityNote;
    std::optional<QString> warning;
  };
  enum RowIndex { suppressionAfterTyping, activation, tapLeaderIdleTimeout, hintWindow, singleModifierTap };

  // Without rows no note is shown (nothing is known about the bindings).
  explicit DelayOptionsDescriptionModel(const std::optional<std::vector<FlatKeysAndActionRow>>& bindings);

  std::vector<Row> rows;  // always five, in RowIndex order
};

}  // namespace settings
