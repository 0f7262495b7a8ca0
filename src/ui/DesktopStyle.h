#pragma once
// The desktop's own style with one correction: in a dark palette an unchecked
// check box or radio button gets a visible outline. Styles such as Fusion
// derive the indicator's edge from the window colour, which in a dark palette
// is darker still than the window, so the empty box all but disappears.
#include <QProxyStyle>

namespace ui {

class DesktopStyle final : public QProxyStyle {
 public:
  // Takes ownership of `base` (the desktop's style when null).
  explicit DesktopStyle(QStyle* base = nullptr);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

  // The colour of the added outline, or an invalid colour when the indicator
  // needs none (light palettes, checked or partly checked boxes).
  static QColor indicatorOutline(const QPalette& palette, QStyle::State state);
};

}  // namespace ui
