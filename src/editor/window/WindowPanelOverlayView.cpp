/*
 * Draws two overlays that cover their parent with a dark scrim and a rounded surface for content:
 * a panel at the trailing edge and a centred card. Both follow the parent's size through an event
 * filter, and a left press on the scrim runs the given action; showing and hiding is up to
 * setPresented. In the trailing panel m_progress, from 0 hidden to 1 shown, sets the position and
 * the strength of the scrim; the slide changes it and place() applies it. A drag on the handle
 * goes through PaneResizeDrag into m_geometry, from which panelWidth() takes the width.
 */
#include "editor/window/WindowPanelOverlayView.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/RoundedCard.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

constexpr double kScrimOpacity = 0.16;
constexpr double kCornerRadius = 12;
constexpr int kHiddenExtraShift = 32;
constexpr int kHandleWidth = 9;

// A soft shadow: rings of falling opacity around the rounded rectangle.
void paintShadow(QPainter& painter, const QRectF& rect, double radius, QPointF offset, double opacity, int blur) {
  painter.save();
  painter.setPen(Qt::NoPen);
  const int steps = std::max(1, blur / 2);
  // The outermost ring comes first and the smaller ones lie over it, so the darkness adds up
  // towards the rectangle. A blur of 20 gives 10 rings, reaching from 10 px down to 1 px beyond
  // each side.
  for (int i = steps; i >= 1; --i) {
    const double grow = blur * double(i) / steps;
    const double alpha = opacity * (1.0 - double(i) / (steps + 1)) / steps * 2.2;
    painter.setBrush(QColor(0, 0, 0, int(std::clamp(alpha, 0.0, 1.0) * 255)));
    painter.drawRoundedRect(rect.translated(offset).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), radius + grow / 2,
                            radius + grow / 2);
  }
  painter.restore();
}

// The card or panel surface: window background, rounded, separator border.
class PanelSurface final : public QWidget {
 public:
  explicit PanelSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QVBoxLayout(this);
    // One pixel stays free on each side so that the content does not cover the border.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintRoundedRect(painter, QRectF(rect()), kCornerRadius, palette().color(QPalette::Window),
                         ui::SystemColors::withAlpha(ui::SystemColors::separator(palette()), 0.82));
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The mask clips the children too: without it, square content would show over the rounded
    // corners. It depends on the size, so each resize makes it again.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
  // A press on the surface itself (its background, a title, a label) is a
  // press inside the panel: it never reaches the scrim beneath.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

void replaceContent(QWidget* surface, QPointer<QWidget>& current, QWidget* content) {
  // Without this test, handing in the content already shown would delete it.
  if (current == content) return;
  // The surface owns its content: the old widget is destroyed here, and a null content leaves the
  // surface empty. The QPointer is null if the widget is already gone, and the delete then does
  // nothing.
  delete current.data();
  current = content;
  if (content) {
    content->setParent(surface);
    surface->layout()->addWidget(content);
    // setParent hides a widget, so it has to be shown again.
    content->show();
  }
}

}  // namespace

// ---- Trailing panel

WindowTrailingPanelView::WindowTrailingPanelView(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_geometry(m_options.resizeRange, m_options.panelInsets),
      m_panel(new PanelSurface(this)),
      m_handle(new QWidget(this)) {
  setObjectName(m_options.scrimAccessibilityIdentifier);
  setAccessibleName(m_options.scrimAccessibilityIdentifier);
  m_panel->setObjectName(m_options.panelAccessibilityIdentifier);
  m_handle->setObjectName(QStringLiteral("window-trailing-panel-resize-handle"));
  m_handle->setCursor(Qt::SizeHorCursor);
  m_handle->setVisible(m_geometry.isResizable());
  m_handle->installEventFilter(this);
  parent->installEventFilter(this);
  setFocusPolicy(Qt::NoFocus);
  m_slide.setDuration(280);
  m_slide.setEasingCurve(QEasingCurve::OutCubic);
  connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_progress = value.toDouble();
    place();
    update();
  });
  connect(&m_slide, &QVariantAnimation::finished, this, [this] {
    // A finished slide-in must stay visible; after a slide-out the overlay is hidden, so that it
    // no longer takes presses meant for the window.
    if (!m_presented) hide();
  });
  setGeometry(parent->rect());
  hide();
}

void WindowTrailingPanelView::setContent(QWidget* content) {
  replaceContent(m_panel, m_content, content);
  m_handle->raise();
}

void WindowTrailingPanelView::setPresented(bool presented, bool animated) {
  // Returns when already settled in the wanted state. A repeated call in mid-slide passes and
  // starts again from the present progress.
  if (presented == m_presented && (presented ? m_progress == 1.0 : !isVisible())) return;
  m_presented = presented;
  m_slide.stop();
  if (presented) {
    setGeometry(parentWidget()->rect());
    show();
    raise();
  }
  // In a parent that is not visible, show() does not make the overlay visible either, so it goes
  // to its final place without a slide.
  if (!animated || !isVisible()) {
    layoutNow();
    return;
  }
  // Starting at the present progress avoids a jump: closing at 0.6 runs from 0.6 to 0.
  m_slide.setStartValue(m_progress);
  m_slide.setEndValue(presented ? 1.0 : 0.0);
  m_slide.start();
}

void WindowTrailingPanelView::layoutNow() {
  m_slide.stop();
  m_progress = m_presented ? 1.0 : 0.0;
  place();
  setVisible(m_presented);
  update();
}

void WindowTrailingPanelView::setWindowCornerRadius(double radius) {
  m_cornerRadius = radius;
  update();
}

double WindowTrailingPanelView::panelWidth() const {
  return m_geometry.clampedWidth(width(), m_options.width ? m_options.width() : 380);
}

QRect WindowTrailingPanelView::panelRect(double progress) const {
  const QMarginsF& insets = m_options.panelInsets;
  const int w = int(panelWidth());
  const int shownX = int(width() - insets.right() - w);
  // In a width of 1000 with a right inset of 10, a 380 px panel is shown at x 610; at progress 0
  // it is shifted by 422 to 1032, 32 px past the edge.
  const int hiddenShift = int(w + insets.right() + kHiddenExtraShift);
  const int x = shownX + int((1.0 - progress) * hiddenShift);
  return QRect(x, int(insets.top()), w, std::max(0, int(height() - insets.top() - insets.bottom())));
}

void WindowTrailingPanelView::place() {
  const QRect rect = panelRect(m_progress);
  m_panel->setGeometry(rect);
  // Straddles the panel's left edge: 9 / 2 is 4, so 4 px lie outside the panel and 5 over it.
  m_handle->setGeometry(rect.left() - kHandleWidth / 2, rect.top(), kHandleWidth, rect.height());
  m_handle->raise();
}

void WindowTrailingPanelView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void WindowTrailingPanelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Keeps the scrim out of the window's rounded bottom corners.
  painter.setClipPath(bottomRoundedWindowShape(QRectF(rect()), m_cornerRadius));
  painter.fillRect(rect(), QColor(0, 0, 0, int(255 * kScrimOpacity * m_progress)));
  paintShadow(painter, QRectF(m_panel->geometry()), kCornerRadius, {-8, 0}, 0.18 * m_progress, 20);
}

void WindowTrailingPanelView::mousePressEvent(QMouseEvent* event) {
  // Only a press on the scrim, outside the panel and its handle, runs the scrim action.
  const QPoint at = event->position().toPoint();
  // The full rectangle counts as the panel, so a press in a corner that the mask cuts away, which
  // arrives here, does not run the action.
  const bool onPanel = m_panel->geometry().contains(at) || (m_handle->isVisible() && m_handle->geometry().contains(at));
  // m_presented is already false during the slide-out, so a press in that time does not run the
  // action again.
  if (m_presented && !onPanel && event->button() == Qt::LeftButton && m_options.scrimAction) m_options.scrimAction();
  event->accept();
}

bool WindowTrailingPanelView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    // False lets the parent handle its own resize as well.
    return false;
  }
  if (watched != m_handle) return false;
  const auto step = m_drag.follow(event);
  if (!step) return false;
  switch (step->phase) {
    case PaneResizeDrag::Phase::started: return true;
    case PaneResizeDrag::Phase::moved: {
      // Until the width has begun to change, less than 1 px is dropped, so a mere click leaves no
      // live width and stores nothing. After that small translations count too, and the edge can
      // return to its start.
      if (!m_geometry.isDragging() && std::abs(step->translation) < 1) return true;
      m_geometry.dragChanged(step->translation, width(), m_options.width ? m_options.width() : 380);
      place();
      update();
      return true;
    }
    case PaneResizeDrag::Phase::ended: {
      // Here width is the result of the drag and hides the method of that name. It is stored
      // before place(), which, with the live width cleared, reads the width from the options
      // again.
      if (const auto width = m_geometry.dragEnded(); width && m_options.setWidth) m_options.setWidth(*width);
      place();
      update();
      return true;
    }
  }
  return false;
}

// ---- Centred modal

WindowCenteredModalView::WindowCenteredModalView(std::function<void()> scrimAction, QWidget* parent)
    : QWidget(parent), m_scrimAction(std::move(scrimAction)), m_card(new PanelSurface(this)) {
  setObjectName(QStringLiteral("window-centered-modal-scrim"));
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  hide();
}

void WindowCenteredModalView::setContent(QWidget* content) {
  replaceContent(m_card, m_content, content);
  place();
}

void WindowCenteredModalView::setPresented(bool presented) {
  m_presented = presented;
  if (presented) {
    setGeometry(parentWidget()->rect());
    place();
    show();
    raise();
  } else {
    hide();
  }
}

void WindowCenteredModalView::place() {
  const QSize hint = m_card->sizeHint();
  // In a parent of 500 by 400 the card gets at most 452 by 352, whatever its hint.
  const QRect room = rect().adjusted(24, 24, -24, -24);
  const int width = std::min(hint.width(), room.width());
  // Wrapped text needs the height for the width it gets, more than the hint
  // gives it when the line breaks fall otherwise.
  const int wanted = m_card->hasHeightForWidth() ? std::max(hint.height(), m_card->heightForWidth(width)) : hint.height();
  const QSize size(width, std::min(wanted, room.height()));
  m_card->setGeometry(QRect(QPoint(0, 0), size).translated(room.center() - QRect(QPoint(0, 0), size).center()));
}

bool WindowCenteredModalView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    place();
  }
  return false;
}

bool WindowCenteredModalView::event(QEvent* event) {
  // The card's content changed what it needs (a line shown or hidden, a
  // text changed): the card is not in a layout of ours, so its size is given
  // here again, or its content would be squeezed into the old one.
  if (event->type() == QEvent::LayoutRequest) place();
  return QWidget::event(event);
}

void WindowCenteredModalView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), QColor(0, 0, 0, int(255 * kScrimOpacity)));
  paintShadow(painter, QRectF(m_card->geometry()), kCornerRadius, {0, 8}, 0.2, 24);
}

void WindowCenteredModalView::mousePressEvent(QMouseEvent* event) {
  // Only a press on the scrim, outside the card, runs the scrim action.
  const bool onCard = m_card->geometry().contains(event->position().toPoint());
  // Needs no m_presented test as in the trailing panel: this overlay hides at once, without a
  // slide-out during which presses could still arrive.
  if (!onCard && event->button() == Qt::LeftButton && m_scrimAction) m_scrimAction();
  event->accept();
}

}  // namespace editor
