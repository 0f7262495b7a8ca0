#include "editor/window/KeyBindingSearchBar.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "editor/EditorText.h"
#include "ui/LocalEventMonitor.h"
#include "ui/SymbolIcon.h"

namespace editor {

KeyBindingSearchField::KeyBindingSearchField(Bindings bindings, QWidget* parent)
    : QLineEdit(parent), m_bindings(std::move(bindings)) {
  setObjectName(QStringLiteral("key-bindings-quick-filter-field"));
  setAccessibleName(localized("Quick filter key bindings"));
  setPlaceholderText(localized("Filter by text or column:value using AND, OR"));
  setToolTip(localized("Examples: enabled:yes, action:Open App AND target:Firefox, action:Open URL OR action:Open App"));
  setClearButtonEnabled(true);
  QAction* magnifier =
      addAction(ui::symbolIcon(QStringLiteral("magnifyingglass"), QPalette::PlaceholderText), QLineEdit::LeadingPosition);
  magnifier->setText(localized("Quick filter"));
  // The field's own buttons, named for a screen reader (the magnifier only
  // decorates; the other clears the text).
  for (auto* button : findChildren<QToolButton*>()) {
    button->setAccessibleName(button->defaultAction() == magnifier ? localized("Quick filter")
                                                                   : localized("Clear quick filter"));
  }
  // Focus comes from a click or from the window's request, never from Tab.
  setFocusPolicy(Qt::ClickFocus);
  setMinimumHeight(24);
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (m_bindings.setText) m_bindings.setText(text);
  });
  // The clear button edits without textEdited.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.isEmpty() && m_bindings.setText) m_bindings.setText(text);
  });
  QPointer<KeyBindingSearchField> self(this);
  m_mouseMonitor = ui::LocalEventMonitor::instance().add(
      ui::LocalEventMonitor::mouseDown, ui::LocalEventMonitor::Mode::observing, [self](const ui::MonitoredEvent& event) {
        if (!self || event.window != self->window() || !self->hasFocus()) return;
        if (!self->rect().contains(self->mapFromGlobal(event.globalPosition))) self->handleExternalClick();
      });
}

KeyBindingSearchField::~KeyBindingSearchField() { ui::LocalEventMonitor::instance().remove(m_mouseMonitor); }

void KeyBindingSearchField::applyText(const QString& text) {
  if (this->text() != text) setText(text);
}

void KeyBindingSearchField::applyFocusRequest(int requestID) {
  if (requestID <= 0 || requestID == m_lastAppliedFocusRequestID) return;
  m_lastAppliedFocusRequestID = requestID;
  // At once when the field shows: the keys typed right after "/" are
  // delivered before the next turn of the event loop, and belong here.
  const auto take = [](KeyBindingSearchField* field) {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  };
  if (isVisible()) {
    take(this);
    return;
  }
  QPointer<KeyBindingSearchField> self(this);
  QTimer::singleShot(0, this, [self, take] {
    if (self && self->isVisible()) take(self);
  });
}

void KeyBindingSearchField::handleEscape() {
  if (!text().isEmpty()) {
    clear();
    if (m_bindings.setText) m_bindings.setText(QString());
    return;
  }
  // The focus goes somewhere a person can see and type in, never nowhere.
  if (m_bindings.returnFocus) m_bindings.returnFocus();
  if (hasFocus()) clearFocus();
  if (m_bindings.setVisible) m_bindings.setVisible(false);
}

void KeyBindingSearchField::handleExternalClick() {
  clearFocus();
  if (text().isEmpty() && m_bindings.setVisible) m_bindings.setVisible(false);
}

void KeyBindingSearchField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A left or right click that moved focus elsewhere in the window (the press
  // may reach the widgets only after focus moved); a middle click only moves
  // the focus.
  const bool leftOrRight = (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)) != Qt::NoButton;
  if (event->reason() == Qt::MouseFocusReason && leftOrRight && text().isEmpty() && m_bindings.setVisible)
    m_bindings.setVisible(false);
}

void KeyBindingSearchField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    handleEscape();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

bool KeyBindingSearchField::event(QEvent* event) {
  // Escape belongs to the field while it has focus, before any window shortcut.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

KeyBindingSearchBar::KeyBindingSearchBar(KeyBindingSearchField::Bindings bindings, QWidget* parent)
    : QWidget(parent), m_field(new KeyBindingSearchField(std::move(bindings), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 5, 12, 5);
  layout->addWidget(m_field);
}

}  // namespace editor
