#pragma once
// The desktop's own style with two corrections:
// - in a dark palette an unchecked check box or radio button gets a visible
//   outline. Styles such as Fusion derive the indicator's edge from the window
//   colour, which in a dark palette is darker still than the window, so the
//   empty box all but disappears;
// - a combo box or spin box inside a scrolling panel takes the mouse wheel only
//   while it has the keyboard focus (and no longer takes the focus from the
//   wheel): a turn of the wheel over it scrolls the panel instead of silently
//   changing its value.
#include <QProxyStyle>

namespace ui {

class DesktopStyle final : public QProxyStyle {
 public:
  // Takes ownership of `base` (the desktop's style when null).
  explicit DesktopStyle(QStyle* base = nullptr);

  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

  // The colour of the added outline, or an invalid colour when the indicator
  // needs none (light palettes, checked or partly checked boxes).
  static QColor indicatorOutline(const QPalette& palette, QStyle::State state);

  // Whether a wheel turn over `widget` belongs to the panel around it: a combo
  // box or spin box without the focus inside a scroll area.
  static bool leavesWheelToPanel(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ui
