/*
 * Turns a palette passed in by the caller into the colours the interface draws with. Some are
 * palette roles read straight through, some are the text or highlight colour at reduced opacity,
 * and some are fixed values, a few of them picked by how light the window background is. Nothing
 * is stored, so after a palette change a caller has to ask again with the new palette. The faded
 * colours carry alpha and look different over different backgrounds; composited gives the opaque
 * result for one background.
 */
#include "ui/SystemColors.h"

namespace ui {

// Lightness runs from 0 to 255, so the split is in the middle: 127 counts as dark, 128 as light.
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
QColor SystemColors::windowBackground(const QPalette& palette) { return palette.color(QPalette::Window); }
QColor SystemColors::controlBackground(const QPalette& palette) { return palette.color(QPalette::Base); }
QColor SystemColors::textBackground(const QPalette& palette) { return palette.color(QPalette::Base); }
QColor SystemColors::accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }
QColor SystemColors::selectedContentBackground(const QPalette& palette) { return withAlpha(accent(palette), 0.22); }
QColor SystemColors::blue(const QPalette& palette) {
  return isDark(palette) ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
}
QColor SystemColors::orange(const QPalette& palette) {
  return isDark(palette) ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xF0, 0x8A, 0x00);
}
QColor SystemColors::red(const QPalette& palette) {
  return isDark(palette) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xE5, 0x39, 0x35);
}

// Readable on light and dark backgrounds alike.
QColor SystemColors::green(const QPalette&) { return QColor(0x30, 0xB0, 0x50); }
QColor SystemColors::purple(const QPalette&) { return QColor(0xAF, 0x52, 0xDE); }

QColor SystemColors::shadow(const QPalette& palette) { return QColor(0, 0, 0, isDark(palette) ? 72 : 46); }

QColor SystemColors::composited(const QColor& color, const QColor& background) {
  const double a = color.alphaF();
  // For one channel, black at alpha 0.25 over white gives 0 * 0.25 + 1 * 0.75 = 0.75. The
  // background's own alpha is not read.
  auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
  return QColor::fromRgbF(static_cast<float>(mix(color.redF(), background.redF())),
                          static_cast<float>(mix(color.greenF(), background.greenF())),
                          static_cast<float>(mix(color.blueF(), background.blueF())));
}

QPalette SystemColors::hudPalette(const QPalette& palette) {
  QPalette hud = palette;
  // All three groups are set so that the surface keeps its look in an inactive or disabled window.
  // Roles not set here, Highlight among them, keep the desktop's values.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    hud.setColor(group, QPalette::Window, QColor(32, 33, 36));
    hud.setColor(group, QPalette::WindowText, QColor(245, 245, 247));
    hud.setColor(group, QPalette::Base, QColor(48, 49, 53));
    hud.setColor(group, QPalette::Text, QColor(245, 245, 247));
  }
  return hud;
}

}  // namespace ui
