/*
 * Lays out one delay row and keeps its caption colours in step with the palette. The caption
 * labels take their colour from the parent's palette and work it out again when the palette
 * changes. The row takes over the control it is given, creates the note and warning labels only
 * when the description has them, and asks a callback whether the warning is visible.
 */
#include "settings/DelaySettingItemView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/SystemColors.h"

namespace settings {

DelayCaptionText::DelayCaptionText(Kind kind, const QString& text, QWidget* parent) : QLabel(text, parent), m_kind(kind) {
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  QFont caption = font();
  // The size follows the label's own font: 10 points become 8.8.
  caption.setPointSizeF(caption.pointSizeF() * 0.88);
  setFont(caption);
  applyColour();
}

void DelayCaptionText::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) applyColour();
}

void DelayCaptionText::applyColour() {
  // The colour is derived from the parent's palette, since this label's own text colour has
  // already been replaced by an earlier call.
  const QPalette base = parentWidget() ? parentWidget()->palette() : QPalette();
  const QColor colour = m_kind == Kind::warning ? ui::SystemColors::orange(base) : ui::SystemColors::secondaryLabel(base);
  // setPalette triggers another PaletteChange and so calls this method again; stopping at an equal
  // colour ends that loop.
  if (palette().color(QPalette::WindowText) == colour) return;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, colour);
  setPalette(p);
}

DelaySettingItemView::DelaySettingItemView(const DelayOptionsDescriptionModel::Row& description, QWidget* control,
                                           std::function<bool()> showsWarning, QWidget* parent)
    : QWidget(parent), m_showsWarning(std::move(showsWarning)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* line = new QHBoxLayout;
  line->setSpacing(20);
  m_title = new QLabel(description.title, this);
  m_title->setWordWrap(true);
  line->addWidget(m_title, 1, Qt::AlignVCenter);
  line->addSpacing(20);
  // The row becomes the owner of the control, so callers can pass one without a parent.
  control->setParent(this);
  control->setFixedWidth(210);
  line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
  column->addLayout(line);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  if (description.applicabilityNote) {
    m_note = new DelayCaptionText(DelayCaptionText::Kind::applicabilityNote, *description.applicabilityNote, this);
    texts->addWidget(m_note);
  }
  if (description.warning) {
    m_warning = new DelayCaptionText(DelayCaptionText::Kind::warning, *description.warning, this);
    texts->addWidget(m_warning);
  }
  m_description = new DelayCaptionText(DelayCaptionText::Kind::description, description.description, this);
  texts->addWidget(m_description);
  column->addLayout(texts);
  refresh();
}

void DelaySettingItemView::refresh() {
  // With an empty callback the warning label exists but stays hidden.
  if (m_warning) m_warning->setVisible(m_showsWarning && m_showsWarning());
}

}  // namespace settings
