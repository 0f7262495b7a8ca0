#pragma once
// Rounded shapes the views draw their boxes, chips and cards with.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QWidget>

namespace ui {

// Fills and strokes a rounded rectangle; the stroke sits inside the rect so
// it is never clipped. A transparent colour skips that part.
void paintRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke,
                      qreal strokeWidth = 1.0);

// A plain card: the control background in a rounded rectangle with a
// separator-coloured border.
class CardFrame : public QWidget {
 public:
  explicit CardFrame(QWidget* parent = nullptr, qreal radius = 6);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal m_radius;
};

}  // namespace ui
