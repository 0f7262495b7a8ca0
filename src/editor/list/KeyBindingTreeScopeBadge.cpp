/*
 * Draws an application scope as one line: a strip of icons, an overflow text where there is one,
 * then the scope's text. setScope keeps the scope and derives its text, and both sizeHint and
 * paintEvent work from those two. Both also take the strip's width from
 * BindingRowTexts::scopeBadgeIconWidth and add a gap of 4, so the space asked for and the place
 * where the text starts stay in step.
 */
#include "editor/list/KeyBindingTreeScopeBadge.h"

#include <QPainter>

#include "editor/KeyBindingPresentation.h"
#include "editor/list/BindingRowTexts.h"
#include "editor/list/KeyBindingTreeRowMetrics.h"
#include "editor/list/ListViewKit.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

using namespace tree_rows;

KeyBindingTreeScopeBadge::KeyBindingTreeScopeBadge(QWidget* parent) : QWidget(parent) {}

void KeyBindingTreeScopeBadge::setScope(const ApplicationScope& scope) {
  m_scope = scope;
  m_text = scopeDisplayText(scope);
  setToolTip(scopeHelpText(scope));
  setAccessibleName(scopeHelpText(scope));
  // A new scope can change the width sizeHint returns, so the layout must ask again; update()
  // alone would repaint at the old size.
  updateGeometry();
  update();
}

QSize KeyBindingTreeScopeBadge::sizeHint() const {
  const QFont caption = styledFont(font(), TextStyle::caption);
  return QSize(static_cast<int>(BindingRowTexts::scopeBadgeIconWidth(m_scope)) + 4 +
                   QFontMetrics(caption).horizontalAdvance(m_text),
               scopeLineHeight(font()));
}

void KeyBindingTreeScopeBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int top = (height() - 18) / 2;
  int x = 0;
  const qreal dpr = devicePixelRatioF();
  for (const QString& path : scopePreviewPaths(m_scope)) {
    iconForPath(path).paint(&painter, QRect(x + 1, top + 1, 16, 16));
    // The mark overhangs the icon, which ends at x + 17 while the mark ends at x + 20, still
    // inside the step of 22. The background disc goes first so the icon does not show through the
    // symbol's transparent parts.
    if (m_scope.kind == ApplicationScope::Kind::allBut) {
      const QRectF mark(x + 12, top + 12, 8, 8);
      painter.setPen(Qt::NoPen);
      painter.setBrush(ui::SystemColors::controlBackground(palette()));
      painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
      painter.drawPixmap(mark.toRect(), ui::symbolPixmap(QStringLiteral("minus.circle.fill"), ui::SystemColors::red(palette()),
                                                         QSize(8, 8), dpr));
    }
    x += 22;
  }
  const QFont caption = styledFont(font(), TextStyle::caption);
  painter.setFont(caption);
  painter.setPen(toneColor(palette(), TextTone::secondary));
  if (auto overflow = scopeOverflowText(m_scope)) {
    painter.drawText(QRect(x, 0, 18, height()), Qt::AlignLeft | Qt::AlignVCenter, *overflow);
  }
  const int textLeft = static_cast<int>(BindingRowTexts::scopeBadgeIconWidth(m_scope)) + 4;
  painter.drawText(QRect(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(caption).elidedText(m_text, Qt::ElideRight, width() - textLeft));
}

}  // namespace editor
