#pragma once
// The translation context of the settings folder: every user-facing text its
// screen-free code says is looked up under "settings", whichever file says it.
#include <QCoreApplication>
#include <QString>

namespace settings {

inline QString tr(const char* text, const char* disambiguation = nullptr, int n = -1) {
  return QCoreApplication::translate("settings", text, disambiguation, n);
}

}  // namespace settings
