/*
 * Shows keyboard shortcuts as drawn key caps, in a strip of captioned entries and as badges
 * floating over controls. A changed context is turned into entries, and the strip's whole row of
 * widgets is built anew from them and handed to the scroll area. A badge stands outside any
 * layout: it watches its target and the widgets around it through an event filter, and places,
 * shows or hides itself as they change.
 */
#include "editor/window/KeyBindingsShortcutBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "editor/EditorText.h"
#include "editor/list/ListViewKit.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

// Shared by sizeHint and paintEvent, so a cap is measured in the font it is drawn with.
QFont keycapFont(const QFont& base) { return monospacedFont(base, TextStyle::caption, QFont::DemiBold); }

}  // namespace

// ---- Key cap

KeyBindingsShortcutKeycap::KeyBindingsShortcutKeycap(const QString& symbol, QWidget* parent)
    : QWidget(parent), m_symbol(symbol) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The size hint is taken as the exact size, so a layout neither stretches nor squeezes a cap.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeyBindingsShortcutKeycap::setSymbol(const QString& symbol) {
  m_symbol = symbol;
  // The width depends on the symbol, so the layout must ask again; update() repaints even when the
  // size stays the same.
  updateGeometry();
  update();
}

QSize KeyBindingsShortcutKeycap::sizeHint() const {
  const QFontMetrics metrics(keycapFont(font()));
  // Text 8 px wide would give 18 and is raised to 20, so short symbols get caps of equal width;
  // text 15 px wide gives 25.
  return {std::max(20, metrics.horizontalAdvance(m_symbol) + 10), metrics.height() + 4};
}

void KeyBindingsShortcutKeycap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& p = palette();
  // The half-pixel inset puts a one-pixel outline on pixel centres and keeps it inside the widget:
  // a width of 24 is drawn from 0.5 to 23.5.
  ui::paintRoundedRect(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, ui::SystemColors::controlBackground(p),
                       ui::SystemColors::separator(p));
  painter.setFont(keycapFont(font()));
  painter.setPen(ui::SystemColors::label(p));
  painter.drawText(rect(), Qt::AlignCenter, m_symbol);
}

void KeyBindingsShortcutKeycap::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

// ---- Shortcut bar

KeyBindingsShortcutBar::KeyBindingsShortcutBar(std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_onClose(std::move(onClose)) {
  setObjectName(QStringLiteral("key-bindings-shortcut-bar"));
  setAccessibleName(localized("Keyboard shortcuts"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 5, 8, 5);
  layout->setSpacing(8);

  auto* icon = new QLabel(this);
  icon->setPixmap(ui::symbolPixmap(QStringLiteral("keyboard"), ui::SystemColors::secondaryLabel(palette()), {16, 16},
                                   devicePixelRatioF()));
  icon->setAccessibleName(QString());
  layout->addWidget(icon);

  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the row grow to the viewport's width; the stretch at its end then takes up the spare room
  // and the entries stay at the left.
  m_scroll->setWidgetResizable(true);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(m_scroll, 1);

  m_close = new QToolButton(this);
  m_close->setAutoRaise(true);
  m_close->setIcon(ui::symbolIcon(QStringLiteral("xmark.circle.fill"), ui::SystemColors::secondaryLabel(palette())));
  m_close->setToolTip(localized("Hide keyboard shortcuts"));
  m_close->setAccessibleName(localized("Hide keyboard shortcuts"));
  m_close->setFocusPolicy(Qt::NoFocus);
  connect(m_close, &QToolButton::clicked, this, [this] {
    // The bar does not hide itself; it reports the click and leaves the rest to the callback,
    // which may be empty.
    if (m_onClose) m_onClose();
  });
  layout->addWidget(m_close);
  // Must come after m_scroll is made, as the row is put into it. Until setContext is called, the
  // entries are those of a default context.
  rebuild();
}

void KeyBindingsShortcutBar::setContext(const KeyBindingsShortcutBarContext& context) {
  if (m_built && context == m_context) return;
  m_context = context;
  rebuild();
}

void KeyBindingsShortcutBar::rebuild() {
  m_built = true;
  m_entries = KeyBindingsShortcutBarPresentation::entries(m_context);
  // Made without a parent, since setWidget below takes ownership. The row gets its layout and
  // items first, as QScrollArea needs the layout in place by then.
  m_row = new QWidget;
  m_row->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(m_row);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  for (const auto& entry : m_entries) {
    auto* item = new QWidget(m_row);
    // Symbols "A" and "B" with the description "Open" read as "A B Open", one phrase for the whole
    // entry.
    item->setAccessibleName(entry.symbols.join(' ') + ' ' + entry.description);
    auto* itemLayout = new QHBoxLayout(item);
    itemLayout->setContentsMargins(0, 0, 0, 0);
    itemLayout->setSpacing(4);
    for (const QString& symbol : entry.symbols) itemLayout->addWidget(new KeyBindingsShortcutKeycap(symbol, item));
    auto* caption = styledLabel(entry.description, TextStyle::caption, TextTone::secondary, item);
    caption->setContentsMargins(2, 0, 0, 0);
    itemLayout->addWidget(caption);
    row->addWidget(item);
  }
  row->addStretch(1);
  m_scroll->setWidget(m_row);  // deletes the earlier row
  // With the vertical scroll bar off, the area takes its height from the row, again after each
  // rebuild.
  m_scroll->setFixedHeight(m_row->sizeHint().height());
}

// ---- Hint badge

KeyboardHintBadgeWidget::KeyboardHintBadgeWidget(const QString& symbol, QWidget* target, QWidget* overlayParent)
    : QWidget(overlayParent), m_target(target), m_keycap(new KeyBindingsShortcutKeycap(symbol, this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("keyboard-hint-badge"));
  resize(m_keycap->sizeHint());
  target->installEventFilter(this);
  // A move of a widget between the target and the overlay shifts the target without sending it a
  // Move event, so each of those is watched too. The overlay itself need not be, as positions are
  // relative to it.
  for (QWidget* w = target->parentWidget(); w && w != overlayParent; w = w->parentWidget()) w->installEventFilter(this);
  hide();
}

KeyboardHintBadgeWidget::~KeyboardHintBadgeWidget() = default;

void KeyboardHintBadgeWidget::setActive(bool active) {
  // Remembers the wish apart from the visibility: a badge activated while its target is hidden
  // stays hidden, and appears when the target's Show event brings eventFilter back here.
  m_active = active;
  const bool shown = active && m_target && m_target->isVisible();
  if (shown) {
    place();
    raise();
  }
  setVisible(shown);
}

void KeyboardHintBadgeWidget::place() {
  if (!m_target || !parentWidget()) return;
  // Measured again at each placement, as the font may have changed; no layout sizes the cap, so it
  // is resized by hand.
  resize(m_keycap->sizeHint());
  m_keycap->resize(size());
  const QPoint topRight = m_target->mapTo(parentWidget(), QPoint(m_target->width(), 0));
  // For a target corner at (100, 30) and a badge 24 px wide, this gives (83, 21). A corner at y =
  // 4 would give -5 and is held at 0, so the overlay's top edge does not cut the badge.
  move(topRight.x() - width() + 7, std::max(0, topRight.y() - 9));
}

bool KeyboardHintBadgeWidget::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
      // A hidden badge can wait, since setActive places it before showing it.
      if (isVisible()) place();
      break;
    case QEvent::Show:
    case QEvent::Hide: setActive(m_active); break;
    default: break;
  }
  // The events are just observed; returning true would keep them from the watched widget.
  return false;
}

}  // namespace editor
