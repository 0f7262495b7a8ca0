#pragma once
// The colour roles every window and panel is drawn with, taken from the
// current palette so light and dark desktops both look right.
#include <QColor>
#include <QPalette>

namespace ui {

struct SystemColors {
  static bool isDark(const QPalette& palette);
  static QColor label(const QPalette& palette);
  static QColor secondaryLabel(const QPalette& palette);
  static QColor tertiaryLabel(const QPalette& palette);
  static QColor separator(const QPalette& palette);
  static QColor windowBackground(const QPalette& palette);
  static QColor controlBackground(const QPalette& palette);
  static QColor textBackground(const QPalette& palette);
  static QColor accent(const QPalette& palette);
  // Behind the selected row of a list drawn on the window background.
  static QColor selectedContentBackground(const QPalette& palette);
  // Named colours for marks and tones (the input activity log's lines).
  static QColor blue(const QPalette& palette);
  static QColor orange(const QPalette& palette);
  static QColor red(const QPalette& palette);
  static QColor green(const QPalette& palette);
  static QColor purple(const QPalette& palette);
  // Under floating marks (a soft drop shadow).
  static QColor shadow(const QPalette& palette);
  // The colour as it shows over an opaque background, itself opaque.
  static QColor composited(const QColor& color, const QColor& background);
  // The palette of heads-up surfaces (toasts): dark over light and dark
  // desktops alike, with the desktop's accent.
  static QPalette hudPalette(const QPalette& palette);
  // The colour at a fraction of its opacity.
  static QColor withAlpha(QColor color, double opacity);
};

}  // namespace ui
