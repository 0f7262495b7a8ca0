/*
 * Draws a leader key and its trigger keys side by side in a rounded box and sizes the widget to
 * fit them. setShortcut stores both parts; sizeHint then measures and paintEvent draws them with
 * the same insets, leaderWidth and triggerFont. A layout change in one must be repeated in the
 * other, or text is cut off or spaced wrongly. Wording, symbol choice and leader opacity come from
 * KeyBindingShortcutCapsuleText.
 */
#include "ui/KeyBindingShortcutCapsule.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPainter>

#include "ui/KeyBindingShortcutCapsuleText.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace ui {

namespace {
constexpr int kHorizontalInset = 8;
constexpr int kVerticalInset = 2;
constexpr int kSpacing = 6;
constexpr int kSymbolSize = 12;
}  // namespace

KeyBindingShortcutCapsule::KeyBindingShortcutCapsule(const LeaderKey& leaderKey, std::vector<int> keys, QWidget* parent)
    : QWidget(parent) {
  // The fixed policy holds the widget at sizeHint in a layout, which is the width paintEvent
  // counts on.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setShortcut(leaderKey, std::move(keys));
}

void KeyBindingShortcutCapsule::setShortcut(const LeaderKey& leaderKey, std::vector<int> keys) {
  m_leaderKey = leaderKey;
  m_keys = std::move(keys);
  const QString help = KeyBindingShortcutCapsuleText::leaderKeyAndTriggerKeysHelpText(m_leaderKey, m_keys);
  setToolTip(help);
  setAccessibleName(help);
  // A new shortcut can have another width, so the layout must ask for sizeHint again; update alone
  // would paint it into the old size.
  updateGeometry();
  update();
}

QFont KeyBindingShortcutCapsule::triggerFont() const {
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(font().pointSizeF());
  return mono;
}

int KeyBindingShortcutCapsule::leaderWidth() const {
  if (KeyBindingShortcutCapsuleText::leaderShowsSpaceSymbol(m_leaderKey)) return kSymbolSize;
  return fontMetrics().horizontalAdvance(m_leaderKey.keyShortName());
}

QSize KeyBindingShortcutCapsule::sizeHint() const {
  const QFontMetrics mono(triggerFont());
  const int triggers = mono.horizontalAdvance(KeyBindingShortcutCapsuleText::triggerText(m_keys));
  const int height = std::max({fontMetrics().height(), mono.height(), kSymbolSize}) + 2 * kVerticalInset;
  // With the symbol as leader and triggers 20 wide this is 2 * 8 + 12 + 6 + 20 = 54.
  return {2 * kHorizontalInset + leaderWidth() + kSpacing + triggers, height};
}

void KeyBindingShortcutCapsule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& p = palette();
  paintRoundedRect(painter, rect(), 4, SystemColors::controlBackground(p), SystemColors::separator(p));

  int x = kHorizontalInset;
  painter.setOpacity(KeyBindingShortcutCapsuleText::leaderOpacity(m_leaderKey));
  if (KeyBindingShortcutCapsuleText::leaderShowsSpaceSymbol(m_leaderKey)) {
    const QRectF symbol(x, (height() - kSymbolSize) / 2.0, kSymbolSize, kSymbolSize);
    painter.drawPixmap(symbol.topLeft(), symbolPixmap(QStringLiteral("square"), SystemColors::label(p),
                                                      QSize(kSymbolSize, kSymbolSize), devicePixelRatioF()));
  } else {
    painter.setPen(SystemColors::label(p));
    painter.drawText(QRect(x, 0, leaderWidth(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     m_leaderKey.keyShortName());
  }
  // Only the leader is dimmed, so full opacity returns before the triggers are drawn.
  painter.setOpacity(1.0);
  x += leaderWidth() + kSpacing;
  painter.setFont(triggerFont());
  painter.setPen(SystemColors::label(p));
  painter.drawText(QRect(x, 0, width() - x - kHorizontalInset, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   KeyBindingShortcutCapsuleText::triggerText(m_keys));
}

void KeyBindingShortcutCapsule::changeEvent(QEvent* event) {
  // Both text widths depend on the font, so the size hint is stale after a change.
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

}  // namespace ui
