#include "settings/SettingsWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>
#include <QWindow>

namespace settings {

SettingsWindow::SettingsWindow(std::vector<Pane> panes, QWidget* parent)
    : QMainWindow(parent), m_panes(std::move(panes)) {
  setObjectName(QStringLiteral("settings-window"));
  m_toolBar = new QToolBar(this);
  m_toolBar->setObjectName(QStringLiteral("settings-toolbar"));
  m_toolBar->setMovable(false);
  m_toolBar->setFloatable(false);
  m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
  m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  m_toolBar->setIconSize(QSize(24, 24));
  addToolBar(Qt::TopToolBarArea, m_toolBar);
  m_actions = new QActionGroup(this);
  m_actions->setExclusive(true);
  m_stack = new QStackedWidget(this);
  m_stack->setFocusPolicy(Qt::ClickFocus);
  setCentralWidget(m_stack);

  for (int i = 0; i < static_cast<int>(m_panes.size()); ++i) {
    const Pane& pane = m_panes[static_cast<size_t>(i)];
    QAction* action = m_toolBar->addAction(pane.image, pane.title);
    action->setCheckable(true);
    action->setObjectName(pane.identifier);
    m_actions->addAction(action);
    connect(action, &QAction::triggered, this, [this, i] { select(i); });
    // A screen reader's action on a checkable button toggles the button
    // alone, without triggering its action: checked, it switches the pane
    // as a click does; unchecked, the selected pane stays selected.
    if (auto* button = qobject_cast<QAbstractButton*>(m_toolBar->widgetForAction(action))) {
      connect(button, &QAbstractButton::toggled, this, [this, i, button](bool checked) {
        if (checked && i != m_selected) select(i);
        if (!checked && i == m_selected) button->setChecked(true);
      });
    }
    m_stack->addWidget(pane.content);
  }
  m_toolBar->setVisible(m_panes.size() > 1);

  for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}) {
    connect(new QShortcut(key, this), &QShortcut::activated, this, &SettingsWindow::selectNextPane);
  }
  for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                  QKeySequence(Qt::CTRL | Qt::Key_PageUp)}) {
    connect(new QShortcut(key, this), &QShortcut::activated, this, &SettingsWindow::selectPreviousPane);
  }
  // Ctrl+W closes, as in any settings window, and so does Escape. A sheet is
  // a window of its own and an open drop-down holds the keyboard: both take
  // their Escape first.
  connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

void SettingsWindow::setRememberedFrame(const QRect& frame) {
  setGeometry(frame);
  m_hasFrame = true;
}

void SettingsWindow::select(int index) {
  if (index < 0 || index >= paneCount()) return;
  const bool changed = index != m_selected;
  m_selected = index;
  const Pane& pane = m_panes[static_cast<size_t>(index)];
  m_actions->actions().at(index)->setChecked(true);
  // The buttons follow the selection, however it was made: a screen
  // reader's toggle changed one button alone and left the others checked.
  for (int i = 0; i < paneCount(); ++i) {
    if (auto* button = qobject_cast<QAbstractButton*>(m_toolBar->widgetForAction(m_actions->actions().at(i))))
      button->setChecked(i == index);
  }
  m_stack->setCurrentIndex(index);
  // The page holds the focus when no control does: a screen reader names it.
  m_stack->setAccessibleName(pane.title);
  setWindowTitle(pane.title);
  // A new window, or another pane: the window fits the pane's height and
  // keeps its position; a remembered frame is kept as it is.
  if (changed && !m_hasFrame) {
    const int toolBarHeight = !m_toolBar->isHidden() ? m_toolBar->sizeHint().height() : 0;
    const QSize size(pane.contentSize.width(), pane.contentSize.height() + toolBarHeight);
    // On screen the size is asked of the window manager and the pane is laid
    // out once it answers: a tiling one keeps its own size, and the pane then
    // fills the window it has instead of a size the window never took.
    if (QWindow* handle = windowHandle(); handle && isVisible()) {
      // Until the window manager answers, the toolkit takes the asked size
      // for the window's and shows only that much of what it paints: a
      // tiling one that keeps its own size sends no further paint, and below
      // a shorter pane the earlier one stayed on screen. The new pane goes
      // on screen whole first.
      repaint();
      handle->resize(size);
    } else {
      resize(size);
    }
  }
  m_hasFrame = false;
}

void SettingsWindow::showPane(const std::optional<QString>& identifier) {
  int index = m_selected < 0 ? 0 : m_selected;
  if (identifier) {
    index = 0;
    for (int i = 0; i < paneCount(); ++i) {
      if (m_panes[static_cast<size_t>(i)].identifier == *identifier) index = i;
    }
  }
  if (paneCount() > 0) select(index);
  if (!isVisible()) clearControlFocus();
  show();
  raise();
  activateWindow();
}

void SettingsWindow::clearControlFocus() { m_stack->setFocus(Qt::OtherFocusReason); }

std::optional<QString> SettingsWindow::selectedIdentifier() const {
  if (m_selected < 0) return std::nullopt;
  return m_panes[static_cast<size_t>(m_selected)].identifier;
}

QWidget* SettingsWindow::selectedContent() const { return m_stack->currentWidget(); }

void SettingsWindow::selectNextPane() {
  if (paneCount() > 0) select((m_selected + 1) % paneCount());
}

void SettingsWindow::selectPreviousPane() {
  if (paneCount() > 0) select((m_selected + paneCount() - 1) % paneCount());
}

}  // namespace settings
