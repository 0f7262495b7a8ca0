/*
 * Lays out and paints one banner row, and keeps its second line fitted to the space it has. The
 * full second line is stored apart from the label, because the label may hold a shortened copy;
 * the accessible name and each new cut are made from the full text. A resize cuts the text again,
 * and a palette change draws the symbol again.
 */
#include "editor/window/KeyBindingsBannerView.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "editor/list/ListViewKit.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

QFrame* makeKeyBindingsDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(1);
  QPalette p = line->palette();
  // A plain QFrame line is drawn in the WindowText colour, so the separator colour is set through
  // that role.
  p.setColor(QPalette::WindowText, ui::SystemColors::separator(p));
  line->setPalette(p);
  return line;
}


KeyBindingsBannerView::KeyBindingsBannerView(const QString& symbol, const QString& title, const QString& subtitle,
                                             QWidget* parent)
    : QWidget(parent), m_symbolName(symbol) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(10);
  m_symbol = new QLabel(this);
  m_symbol->setFixedSize(22, 22);
  layout->addWidget(m_symbol);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  m_title = styledLabel(title, TextStyle::headline, TextTone::primary, this);
  m_subtitle = styledLabel(subtitle, TextStyle::callout, TextTone::secondary, this);
  // An explicit minimum takes the place of the label's own, so the layout may squeeze a long
  // second line down to 80 pixels.
  m_subtitle->setMinimumWidth(80);
  texts->addWidget(m_title);
  texts->addWidget(m_subtitle);
  layout->addLayout(texts, 1);
  setAccessibleName(title + QStringLiteral(", ") + subtitle);
  m_fullSubtitle = subtitle;
  refreshSymbol();
}

void KeyBindingsBannerView::setSymbol(const QString& symbol) {
  m_symbolName = symbol;
  refreshSymbol();
}

void KeyBindingsBannerView::setTitle(const QString& title) {
  m_title->setText(title);
  setAccessibleName(title + QStringLiteral(", ") + m_fullSubtitle);
}

void KeyBindingsBannerView::setSubtitle(const QString& subtitle, bool elideMiddle) {
  m_fullSubtitle = subtitle;
  m_elideMiddle = elideMiddle;
  m_subtitle->setToolTip(elideMiddle ? subtitle : QString());
  // With Ignored, the text's length no longer asks for width. Otherwise the label would size
  // itself to the very text that is cut to fit it.
  m_subtitle->setSizePolicy(elideMiddle ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
  setAccessibleName(m_title->text() + QStringLiteral(", ") + subtitle);
  elide();
}

void KeyBindingsBannerView::setTrailingWidget(QWidget* widget) {
  // The previous widget is destroyed here, so callers must not use a pointer to it afterwards.
  // Null leaves the banner without a trailing widget.
  delete m_trailing;
  m_trailing = widget;
  if (widget) static_cast<QHBoxLayout*>(layout())->addWidget(widget, 0, Qt::AlignVCenter);
}

void KeyBindingsBannerView::refreshSymbol() {
  // The colour and pixel ratio are baked into the pixmap, which is why a palette change has to
  // build a new one.
  m_symbol->setPixmap(
      ui::symbolPixmap(m_symbolName, ui::SystemColors::secondaryLabel(palette()), {22, 22}, devicePixelRatioF()));
}

void KeyBindingsBannerView::elide() {
  if (!m_elideMiddle) {
    m_subtitle->setText(m_fullSubtitle);
    return;
  }
  // The floor keeps some text before the first layout or in a very narrow window: a label 25
  // pixels wide is cut as if it had 40.
  const int width = std::max(40, m_subtitle->width());
  m_subtitle->setText(m_subtitle->fontMetrics().elidedText(m_fullSubtitle, Qt::ElideMiddle, width));
}

void KeyBindingsBannerView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ui::SystemColors::controlBackground(palette()));
}

void KeyBindingsBannerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  elide();
}

void KeyBindingsBannerView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) refreshSymbol();
  QWidget::changeEvent(event);
}

}  // namespace editor
