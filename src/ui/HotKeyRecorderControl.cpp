/*
 * Records a key combination for as long as the control has keyboard focus. A key press stores a
 * combination, clears it, ends the recording or is swallowed. Changes by the user pass through
 * change, which updates the display with setShortcut and then calls onChange; setShortcut alone
 * stays silent. Focus and hide events meet in reportFocus, whose m_reportedFocus flag keeps the
 * onFocusChange calls paired and also selects the recording look in paintEvent.
 */
#include "ui/HotKeyRecorderControl.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

#include "model/KeyCodes.h"
#include "ui/QtKeyTranslation.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace ui {

namespace {
constexpr int kEscape = KeyCodes::escape;
constexpr int kDelete = KeyCodes::deleteKey;
constexpr int kForwardDelete = KeyCodes::forwardDelete;

// Function keys may stand alone; other keys need a modifier to be a hot key.
bool isFunctionKey(int macKeyCode) {
  switch (macKeyCode) {
    case 122: case 120: case 99: case 118: case 96: case 97: case 98: case 100: case 101: case 109:
    case 103: case 111: case 105: case 107: case 113: case 106: case 64: case 79: case 80: case 90: return true;
    default: return false;
  }
}
}  // namespace

HotKeyRecorderControl::HotKeyRecorderControl(QWidget* parent) : QWidget(parent), m_clear(new QToolButton(this)) {
  setFocusPolicy(Qt::StrongFocus);
  // An input method could otherwise compose the typed keys and keep them from keyPressEvent.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setCursor(Qt::PointingHandCursor);
  setObjectName(QStringLiteral("hot-key-recorder"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setMinimumWidth(160);
  m_clear->setObjectName(QStringLiteral("hot-key-recorder-clear-button"));
  m_clear->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), QPalette::PlaceholderText));
  m_clear->setIconSize(QSize(14, 14));
  m_clear->setAutoRaise(true);
  // If the button took the focus, clicking it while recording would end the recording.
  m_clear->setFocusPolicy(Qt::NoFocus);
  m_clear->setAccessibleName(tr("Clear shortcut"));
  m_clear->setCursor(Qt::ArrowCursor);
  connect(m_clear, &QToolButton::clicked, this, [this] { change(std::nullopt); });
  // Hides the clear button and sets the accessible name for the empty state.
  setShortcut(std::nullopt);
}

// Virtual calls made by the QWidget destructor no longer reach focusOutEvent or hideEvent of this
// class, so a pending loss has to be reported here.
HotKeyRecorderControl::~HotKeyRecorderControl() {
  // The host switched the key engine off for our focus: never leave it off.
  if (m_reportedFocus && onFocusChange) {
    m_reportedFocus = false;
    onFocusChange(false);
  }
}

QString HotKeyRecorderControl::text(const Shortcut& shortcut) {
  return comboDisplayString(shortcut.modifiers, static_cast<int>(shortcut.keyCode));
}

void HotKeyRecorderControl::setShortcut(const std::optional<Shortcut>& shortcut) {
  m_shortcut = shortcut;
  m_clear->setVisible(m_shortcut.has_value());
  setAccessibleName(m_shortcut ? text(*m_shortcut) : tr("Record Shortcut"));
  update();
}

void HotKeyRecorderControl::change(const std::optional<Shortcut>& shortcut) {
  setShortcut(shortcut);
  if (onChange) onChange(shortcut);
}

QSize HotKeyRecorderControl::sizeHint() const {
  const int textWidth = fontMetrics().horizontalAdvance(m_shortcut ? text(*m_shortcut) : tr("Record Shortcut"));
  const int height = std::max(26, fontMetrics().height() + 10);
  // With a font 17 px high the control is 27 high; a text of 180 px then asks for 234, while one
  // of 100 px gets the minimum of 200.
  return {std::max(200, textWidth + 2 * height), height};
}

bool HotKeyRecorderControl::event(QEvent* event) {
  // While recording, keys belong to us rather than to window shortcuts.
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt deliver the key as an ordinary key press instead of firing a
    // matching shortcut.
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void HotKeyRecorderControl::keyPressEvent(QKeyEvent* event) {
  const auto keyCode = macKeyCode(*event);
  // Other flags, such as the keypad's, are dropped, so a keypad key held alone counts as
  // unmodified.
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  // A modifier pressed alone, or a key without a mac code, is swallowed and the recording waits
  // for the next key.
  if (!keyCode || modifierOfKey(event->key()) != Qt::NoModifier) {
    event->accept();
    return;
  }
  // Only a bare Escape gives up; with a modifier held it falls through to the last branch and is
  // recorded.
  if (*keyCode == kEscape && modifiers == Qt::NoModifier) {
    clearFocus();
  } else if ((*keyCode == kDelete || *keyCode == kForwardDelete) && modifiers == Qt::NoModifier) {
    // The focus stays, so a new combination can be typed right after clearing.
    change(std::nullopt);
  } else if (modifiers != Qt::NoModifier || isFunctionKey(*keyCode)) {
    // onChange runs before the focus is given up, so the host has the new value when
    // onFocusChange(false) arrives. A plain letter matches no branch and leaves the recording
    // open.
    change(Shortcut{static_cast<quint32>(*keyCode), carbonModifiers(modifiers)});
    clearFocus();
  }
  event->accept();
}

void HotKeyRecorderControl::reportFocus(bool focused) {
  // Losing the focus and being hidden can both report the same loss; the second call finds no
  // difference and stops here.
  if (focused == m_reportedFocus) return;
  m_reportedFocus = focused;
  update();
  if (onFocusChange) onFocusChange(focused);
}

void HotKeyRecorderControl::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  reportFocus(true);
}

void HotKeyRecorderControl::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  reportFocus(false);
}

void HotKeyRecorderControl::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  reportFocus(false);
}

void HotKeyRecorderControl::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void HotKeyRecorderControl::resizeEvent(QResizeEvent*) {
  // A control 26 px high gets a button 20 px square, 3 px from the top and 4 px from the right
  // edge.
  const int side = height() - 6;
  m_clear->setGeometry(width() - side - 4, 3, side, side);
}

void HotKeyRecorderControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& p = palette();
  const bool recording = m_reportedFocus;
  const QColor accent = SystemColors::accent(p);
  paintRoundedRect(painter, rect(), height() / 2.0,
                   recording ? SystemColors::withAlpha(accent, 0.08) : SystemColors::controlBackground(p),
                   recording ? accent : SystemColors::separator(p), recording ? 1.5 : 1.0);
  QString label;
  QColor color = SystemColors::label(p);
  if (recording) {
    label = tr("Type Shortcut");
    color = accent;
  } else if (m_shortcut) {
    label = text(*m_shortcut);
  } else {
    label = tr("Record Shortcut");
    color = SystemColors::secondaryLabel(p);
  }
  painter.setPen(color);
  // The label is centred in what the clear button leaves free, so the two do not overlap.
  const int reserve = m_clear->isVisible() ? height() : 8;
  painter.drawText(rect().adjusted(8, 0, -reserve, 0), Qt::AlignCenter, label);
}

}  // namespace ui
