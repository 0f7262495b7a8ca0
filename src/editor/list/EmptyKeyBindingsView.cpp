/*
 * Fills the place of the list when there are no bindings: a centred title and hint above two
 * buttons that start a new binding or an import. The buttons only call the functions passed to the
 * constructor, and both are disabled when bindings cannot be edited.
 */
#include "editor/list/EmptyKeyBindingsView.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/list/ListViewKit.h"
#include "ui/SystemColors.h"

namespace editor {

EmptyKeyBindingsView::EmptyKeyBindingsView(std::function<void()> newBinding, std::function<void()> importKeyBindings,
                                           bool canEditKeyBindings, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("key-bindings-empty"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 16);
  // This stretch and the equal one at the end share the spare height, which keeps the column in
  // the middle.
  outer->addStretch(1);
  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  auto* title = styledLabel(localized("No key bindings"), TextStyle::headline, TextTone::primary, this);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* message = styledLabel(
      localized("Use Add to create a shortcut, or hold your leader key to see available shortcuts."), TextStyle::body,
      TextTone::secondary, this, true);
  message->setAlignment(Qt::AlignCenter);
  column->addWidget(message);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  auto* add = new QPushButton(localized("Add Binding"), this);
  add->setObjectName(QStringLiteral("key-bindings-empty-add"));
  add->setDefault(true);
  // The prominent style: filled with the accent colour.
  const QColor accent = ui::SystemColors::accent(palette());
  // %1 is the accent, %2 a darker accent for the border and the pressed state, %3 the accent at
  // 35% opacity and %4 a slightly transparent white. The last two use HexArgb because the plain
  // name() drops the alpha.
  add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %2; border-radius: 5px;"
                                    " padding: 4px 12px; }"
                                    "QPushButton:pressed { background: %2; }"
                                    "QPushButton:disabled { background: %3; color: %4; border-color: %3; }")
                         .arg(accent.name(), accent.darker(115).name(),
                              ui::SystemColors::withAlpha(accent, 0.35).name(QColor::HexArgb),
                              QColor(255, 255, 255, 200).name(QColor::HexArgb)));
  add->setEnabled(canEditKeyBindings);
  // The function is captured by value, so it outlives the constructor's argument. An empty one
  // makes the click do nothing instead of throwing.
  connect(add, &QPushButton::clicked, this, [newBinding] { if (newBinding) newBinding(); });
  auto* import = new QPushButton(localized("Import Key Bindings…"), this);
  import->setObjectName(QStringLiteral("key-bindings-empty-import"));
  import->setEnabled(canEditKeyBindings);
  connect(import, &QPushButton::clicked, this, [importKeyBindings] { if (importKeyBindings) importKeyBindings(); });
  buttons->addWidget(add);
  buttons->addWidget(import);
  buttons->addStretch(1);
  column->addLayout(buttons);
  outer->addLayout(column);
  outer->addStretch(1);
}

void EmptyKeyBindingsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The colour is read from the palette at each paint, so the background follows a palette change.
  painter.fillRect(rect(), ui::SystemColors::textBackground(palette()));
}

}  // namespace editor
