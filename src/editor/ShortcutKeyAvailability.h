/*
 * Pairs a key code with its availability status. The key code alone serves as identity, while the
 * defaulted comparison also notices a changed status.
 */
#pragma once
#include <QString>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

// One key of the on-screen availability keyboard.
struct ShortcutKeyAvailability {
  enum class Status { available, prefix, used, reserved, conflict };

  int keyCode = 0;
  Status status = Status::available;

  int id() const { return keyCode; }
  static QString helpText(Status status);

  bool operator==(const ShortcutKeyAvailability&) const = default;
};

}  // namespace editor
