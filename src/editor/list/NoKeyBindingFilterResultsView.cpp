/*
 * Builds a centred heading and message, with a button under them when a title for it is given, and
 * paints the background behind them. The button only calls the handler passed in; the view itself
 * changes no filter.
 */
#include "editor/list/NoKeyBindingFilterResultsView.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/list/ListViewKit.h"
#include "ui/SystemColors.h"

namespace editor {

NoKeyBindingFilterResultsView::NoKeyBindingFilterResultsView(const QString& title, const QString& message,
                                                             const std::optional<QString>& clearFilterTitle,
                                                             std::function<void()> clearFilter, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("key-bindings-no-results"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  // This stretch and the equal one after the column share the spare height, which keeps the column
  // in the middle.
  outer->addStretch(1);
  auto* column = new QVBoxLayout;
  column->setSpacing(10);
  auto* heading = styledLabel(title, TextStyle::headline, TextTone::primary, this);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  auto* text = styledLabel(message, TextStyle::body, TextTone::secondary, this, true);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  if (clearFilterTitle) {
    auto* clear = new QPushButton(*clearFilterTitle, this);
    clear->setObjectName(QStringLiteral("key-bindings-clear-filter"));
    // The lambda holds its own copy of the handler, and an empty handler makes the click do
    // nothing.
    connect(clear, &QPushButton::clicked, this, [clearFilter] { if (clearFilter) clearFilter(); });
    column->addWidget(clear, 0, Qt::AlignHCenter);
  }
  outer->addLayout(column);
  outer->addStretch(1);
}

void NoKeyBindingFilterResultsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The colour is read from the palette at each paint, so a palette change shows on the next one.
  painter.fillRect(rect(), ui::SystemColors::textBackground(palette()));
}

}  // namespace editor
