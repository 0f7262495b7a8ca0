#include "ui/SystemColors.h"

namespace ui {

bool SystemColors::isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor SystemColors::withAlpha(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

QColor SystemColors::label(const QPalette& palette) { return palette.color(QPalette::WindowText); }
QColor SystemColors::secondaryLabel(const QPalette& palette) {
  return withAlpha(label(palette), isDark(palette) ? 0.6 : 0.55);
}
QColor SystemColors::tertiaryLabel(const QPalette& palette) { return withAlpha(label(palette), 0.3); }
QColor SystemColors::separator(const QPalette& palette) {
  return withAlpha(label(palette), isDark(palette) ? 0.22 : 0.16);
}
QColor SystemColors::controlBackground(const QPalette& palette) { return palette.color(QPalette::Base); }
QColor SystemColors::textBackground(const QPalette& palette) { return palette.color(QPalette::Base); }
QColor SystemColors::accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }
QColor SystemColors::orange(const QPalette& palette) {
  return isDark(palette) ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xF0, 0x8A, 0x00);
}
QColor SystemColors::red(const QPalette& palette) {
  return isDark(palette) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xE5, 0x39, 0x35);
}

}  // namespace ui
