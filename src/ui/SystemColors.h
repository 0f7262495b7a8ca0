#pragma once
// The colour roles the editor's views are drawn with, taken from the current
// palette so light and dark desktops both look right.
#include <QColor>
#include <QPalette>

namespace ui {

struct SystemColors {
  static bool isDark(const QPalette& palette);
  static QColor label(const QPalette& palette);
  static QColor secondaryLabel(const QPalette& palette);
  static QColor tertiaryLabel(const QPalette& palette);
  static QColor separator(const QPalette& palette);
  static QColor controlBackground(const QPalette& palette);
  static QColor textBackground(const QPalette& palette);
  static QColor accent(const QPalette& palette);
  static QColor orange(const QPalette& palette);
  static QColor red(const QPalette& palette);
  // The colour at a fraction of its opacity.
  static QColor withAlpha(QColor color, double opacity);
};

}  // namespace ui
