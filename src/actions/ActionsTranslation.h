#pragma once
// The translation context of the actions folder: every user-facing text its
// screen-free code says is looked up under "actions", whichever file says it.
#include <QCoreApplication>
#include <QString>

namespace actions {

inline QString tr(const char* text, const char* disambiguation = nullptr, int n = -1) {
  return QCoreApplication::translate("actions", text, disambiguation, n);
}

}  // namespace actions
