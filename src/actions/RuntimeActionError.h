#pragma once
// A platform call of an action that should not have failed; it reaches the
// crash reporter only with the user's consent.
#include <QString>
#include <optional>

#include "model/Action.h"

namespace actions {

struct RuntimeActionError {
  static inline const QString domain = QStringLiteral("RuntimeActionError");

  QString actionKind;  // the kind's diagnostics name ("openURL")
  QString operation;   // the failed step ("writeResponseToPasteboard")
  std::optional<qint64> code;

  // "Runtime action API failure. actionKind=<kind>, operation=<op>[, code=<n>]".
  QString errorDescription() const;
  bool operator==(const RuntimeActionError&) const = default;
};

// The user-facing name of an action kind in failure notices ("Shell Command");
// only the case matters.
QString failureDisplayName(Action::Kind::Case kindCase);
inline QString failureDisplayName(const Action::Kind& kind) { return failureDisplayName(kind.kindCase()); }

}  // namespace actions
