/*
 * Builds the inspector's form rows and the key caps that float over their controls. The factory
 * functions and the path row read InspectorControlOptions and hand their control to attachBadge,
 * which creates a KeyboardHintBadge as its child. When it has to show, the badge moves to a host
 * further up the widget tree and follows its control through event filters on the control and on
 * the widgets between the two. Live badges are kept in one static list, so setActiveWithin can
 * also reach those that no longer sit under their control.
 */
#include "ui/InspectorControls.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "common/KeyNames.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace ui {

QFont captionFont(const QFont& base) {
  QFont font = base;
  // A base of 10 points gives 8.5; one of 8 points stops at 7 instead of 6.5.
  font.setPointSizeF(std::max(7.0, base.pointSizeF() - 1.5));
  return font;
}

QString wrappedPathDisplayText(const QString& path) {
  // A name longer than this may break anywhere; shorter ones only after a
  // separator, where a path reads best.
  constexpr int kLongRun = 16;
  const auto isSeparator = [](QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.') ||
           c == QLatin1Char(' ');
  };
  QString text;
  // Index where the current name starts. A name is measured once, at its first character; a short
  // one is then copied by the append at the end of the loop.
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < path.size(); ++i) {
    const QChar c = path.at(i);
    if (isSeparator(c)) {
      text += c;
      // A space already allows a line break, so it gets no zero-width space.
      if (c != QLatin1Char(' ')) text += QChar(0x200B);
      runStart = i + 1;
      continue;
    }
    if (i == runStart) {
      // A new name: does it run on too long to fit a line?
      qsizetype end = i;
      while (end < path.size() && !isSeparator(path.at(end))) ++end;
      // A name of 16 characters stays whole; one of 17 gets a break point between its characters.
      if (end - i > kLongRun) {
        for (qsizetype j = i; j < end; ++j) {
          text += path.at(j);
          // No break goes after a high surrogate, which would split the pair, nor after the last
          // character of the name.
          if (!path.at(j).isHighSurrogate() && j + 1 < end) text += QChar(0x200B);
        }
        // The loop's increment then lands on the separator that ended the name, or past the end of
        // the path.
        i = end - 1;
        runStart = end;
        continue;
      }
    }
    text += c;
  }
  return text;
}

InspectorPropertyRow::InspectorPropertyRow(const QString& title, QWidget* content, Qt::Alignment verticalAlignment,
                                           QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  m_title->setFont(captionFont(font()));
  QPalette titlePalette = m_title->palette();
  titlePalette.setColor(QPalette::WindowText, SystemColors::secondaryLabel(palette()));
  m_title->setPalette(titlePalette);
  m_title->setFixedWidth(kLabelWidth);
  m_title->setAlignment(Qt::AlignRight | (verticalAlignment == Qt::AlignTop ? Qt::AlignTop : Qt::AlignVCenter));
  if (verticalAlignment == Qt::AlignTop) m_title->setContentsMargins(0, 3, 0, 0);
  layout->addWidget(m_title, 0, verticalAlignment);
  layout->addWidget(content, 1, verticalAlignment);
  // A drop-down reads as the entry it shows; screen readers name it by the
  // label it is tied to, which the toolkit looks for among its siblings.
  auto* picker = qobject_cast<QComboBox*>(content);
  // The content may be a container. A single combo box inside it is taken; with none or several,
  // the title is tied to nothing.
  if (!picker) {
    const QList<QComboBox*> pickers = content->findChildren<QComboBox*>();
    if (pickers.size() == 1) picker = pickers.front();
  }
  // One that a label of its own names already keeps it.
  if (picker) {
    const auto labels = picker->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    if (std::any_of(labels.begin(), labels.end(), [picker](const QLabel* label) { return label->buddy() == picker; }))
      picker = nullptr;
  }
  // The layout has made the content a child of this row, so a combo box passed in directly is a
  // sibling of the title and can be its buddy.
  if (picker && picker->parentWidget() == this) {
    m_title->setBuddy(picker);
  } else if (picker) {
    // A nested picker is no sibling of the title. A hidden label with the same text, placed beside
    // the picker and outside any layout, carries the link instead.
    auto* name = new QLabel(title, picker->parentWidget());
    name->setObjectName(QStringLiteral("inspector-property-name"));
    name->hide();
    name->setBuddy(picker);
  }
}

// ---- Badge

namespace {

// Every badge alive, for setActiveWithin (a badge may live outside its control).
QList<KeyboardHintBadge*>& allBadges() {
  static QList<KeyboardHintBadge*> badges;
  return badges;
}

}  // namespace

KeyboardHintBadge::KeyboardHintBadge(const QString& symbol, QWidget* target)
    : QLabel(symbol, target), m_target(target) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont small = font();
  small.setPointSizeF(std::max(7.0, font().pointSizeF() - 2.5));
  small.setWeight(QFont::DemiBold);
  setFont(small);
  setAlignment(Qt::AlignCenter);
  setObjectName(QStringLiteral("keyboard-hint-badge"));
  // A key cap a screen reader need not read: the control carries its own name.
  setAccessibleName(QString());
  // The target's moves, size changes, showing and hiding reach the badge through eventFilter.
  target->installEventFilter(this);
  // It goes with its control, wherever it is drawn.
  connect(target, &QObject::destroyed, this, [this] { delete this; });
  allBadges().append(this);
  hide();
}

// Leaving the list here keeps setActiveWithin from touching a deleted badge.
KeyboardHintBadge::~KeyboardHintBadge() { allBadges().removeOne(this); }

void KeyboardHintBadge::setActiveWithin(const QWidget* root, bool active) {
  if (!root) return;
  for (KeyboardHintBadge* badge : allBadges()) {
    QWidget* target = badge->m_target;
    // The test is on the target, not on the badge's own parent, because a shown badge may have
    // moved to a host outside root.
    if (target && (target == root || root->isAncestorOf(target))) badge->setActive(active);
  }
}

void KeyboardHintBadge::setActive(bool active) {
  m_active = active;
  refresh();
}

// Climbs from the target to the widget the cap is drawn in: the content directly inside a scroll
// area's viewport, or else the top of the tree. The result can be the target itself, and is null
// once the target is gone.
QWidget* KeyboardHintBadge::overlayHost() const {
  QWidget* host = m_target;
  while (host && !host->isWindow()) {
    QWidget* parent = host->parentWidget();
    if (!parent) break;
    // The content of a scrolling panel: the badge scrolls with the control
    // and is clipped by the panel, never drawn over its frame.
    auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
    if (area && area->viewport() == parent) return host;
    host = parent;
  }
  return host;
}

// When a widget between the target and the host moves, the target shifts within the host without
// getting a Move event of its own, so each of them is watched. The old filters go first, or the
// badge would still react to the chain it has left.
void KeyboardHintBadge::watchAncestors(QWidget* host) {
  for (const QPointer<QWidget>& watched : m_watched) {
    if (watched) watched->removeEventFilter(this);
  }
  m_watched.clear();
  for (QWidget* w = m_target ? m_target->parentWidget() : nullptr; w && w != host; w = w->parentWidget()) {
    w->installEventFilter(this);
    m_watched.append(w);
  }
}

void KeyboardHintBadge::refresh() {
  // The target counts as visible only while its ancestors are shown too, so a control on a hidden
  // page shows no cap.
  const bool shown = m_active && !text().isEmpty() && m_target && m_target->isVisible();
  if (shown) {
    QWidget* host = overlayHost();
    // The move waits until the badge must show, because the control may not yet be in its final
    // window when the badge is created. If the target is its own host, the badge stays where it
    // is.
    if (host && host != m_target && parentWidget() != host) {
      setParent(host);
      watchAncestors(host);
    }
    place();
    raise();
  }
  // This has to come after the move, since setParent hides a widget.
  setVisible(shown);
}

QSize KeyboardHintBadge::sizeHint() const {
  return {fontMetrics().horizontalAdvance(text()) + 8, fontMetrics().height() + 2};
}

void KeyboardHintBadge::place() {
  if (!m_target || !parentWidget()) return;
  const QSize size = sizeHint();
  resize(size);
  QWidget* host = parentWidget();
  // Still a child of the control, the cap would be clipped at its edges, so it sits inside the
  // top-right corner.
  if (host == m_target) {
    move(std::max(0, m_target->width() - size.width() - 2), 1);
    return;
  }
  const QPoint topRight = m_target->mapTo(host, QPoint(m_target->width(), 0));
  // With the target's right edge at 200 and a cap 20 px wide, x is 187 and the cap reaches 7 px
  // past the edge. In a host only 200 px wide, x is held at 180.
  const int x = std::clamp(topRight.x() - size.width() + kOverhang, 0, std::max(0, host->width() - size.width()));
  // Over the corner, reaching up; lower where that would cover a control
  // above (a cap names its own control and hides no other).
  QRect cap(QPoint(x, std::max(0, topRight.y() - 9)), size);
  // For a target whose top is at 40 the cap starts at 31. If it would cover another control there,
  // it drops to 40. If only a text ending at 36 is in the way, it starts at 36; without such text
  // textAbove returns 0 and the clamp leaves it at 31.
  if (coversOtherControl(cap)) {
    cap.moveTop(std::max(0, topRight.y()));
  } else {
    // Text just above (a wrapped path over its choose button) stays readable:
    // the cap reaches up only to where that text ends.
    cap.moveTop(std::clamp(textAbove(cap), cap.top(), std::max(0, topRight.y())));
  }
  move(cap.topLeft());
}

int KeyboardHintBadge::textAbove(const QRect& cap) const {
  QWidget* host = parentWidget();
  int bottom = 0;
  if (!host || !m_target) return bottom;
  const int targetTop = m_target->mapTo(host, QPoint(0, 0)).y();
  for (QLabel* label : host->findChildren<QLabel*>()) {
    // Skips the badge itself, other caps, labels that show nothing, and labels that contain the
    // target or belong to it.
    if (label == this || qobject_cast<KeyboardHintBadge*>(label) || !label->isVisible() || label->text().isEmpty() ||
        label->isAncestorOf(m_target) || m_target->isAncestorOf(label)) {
      continue;
    }
    const QRect rect(label->mapTo(host, QPoint(0, 0)), label->size());
    // QRect::bottom() is the last row inside the rectangle, so one is added: a label at 20 with a
    // height of 16 gives 36, the first free row.
    if (rect.intersects(cap) && rect.top() < targetTop) bottom = std::max(bottom, rect.bottom() + 1);
  }
  return bottom;
}

bool KeyboardHintBadge::coversOtherControl(const QRect& cap) const {
  QWidget* host = parentWidget();
  if (!host || !m_target) return false;
  for (QWidget* other : host->findChildren<QWidget*>()) {
    // Children of the target, such as the line edit of an editable combo box, are part of the
    // control and do not count as others.
    if (other == this || !other->isVisible() || other == m_target || m_target->isAncestorOf(other)) continue;
    const bool control = qobject_cast<QAbstractButton*>(other) || qobject_cast<QComboBox*>(other) ||
                         qobject_cast<QLineEdit*>(other) || qobject_cast<QAbstractScrollArea*>(other) ||
                         qobject_cast<QAbstractSpinBox*>(other);
    // A control that encloses the target would always intersect the cap, so it is left out.
    if (!control || other->isAncestorOf(m_target)) continue;
    if (QRect(other->mapTo(host, QPoint(0, 0)), other->size()).intersects(cap)) return true;
  }
  return false;
}

// Geometry events only move a visible cap. Showing, hiding and a new parent can change whether it
// shows and where it lives, so they run the whole refresh. The result is false throughout, so the
// watched widgets still get their events.
bool KeyboardHintBadge::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
      if (isVisible()) place();
      break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange: refresh(); break;
    default: break;
  }
  return false;
}

void KeyboardHintBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintRoundedRect(painter, rect(), 4, SystemColors::withAlpha(SystemColors::label(palette()), 0.78), Qt::transparent);
  // The window colour on a fill of the label colour inverts the surroundings, so the cap follows
  // the palette.
  painter.setPen(palette().color(QPalette::Window));
  painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- Picker and text field

namespace {

// A control without badge text gets a badge too; refresh keeps it hidden while its text is empty,
// even after setActiveWithin turns it on. The control's options are read once, here.
void attachBadge(QWidget* control, const InspectorControlOptions& options) {
  auto* badge = new KeyboardHintBadge(options.badge.value_or(QString()), control);
  badge->setActive(options.badge.has_value() && options.hintsEnabled);
}

}  // namespace

// Returns an empty combo box: its entries and signal connections are left to the caller, who also
// owns it when parent is null.
QComboBox* makeInspectorPicker(const QString& title, const QString& accessibilityIdentifier,
                               const InspectorControlOptions& options, QWidget* parent) {
  auto* picker = new QComboBox(parent);
  picker->setAccessibleName(title);
  picker->setObjectName(accessibilityIdentifier);
  picker->setEnabled(options.canEdit);
  attachBadge(picker, options);
  return picker;
}

QLineEdit* makeInspectorTextField(const QString& title, const QString& text, const QString& accessibilityIdentifier,
                                  const InspectorControlOptions& options, std::function<void(const QString&)> onChange,
                                  QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setAccessibleName(title);
  field->setObjectName(accessibilityIdentifier);
  field->setEnabled(options.canEdit);
  // textEdited is sent for the user's edits but not for setText, so a caller can write a value
  // back without another onChange.
  QObject::connect(field, &QLineEdit::textEdited, field, [onChange](const QString& edited) {
    if (onChange) onChange(edited);
  });
  // Without a focus target there is no badge (an empty one never shows).
  attachBadge(field, options);
  return field;
}

// ---- Path row

InspectorPathChooseRow::InspectorPathChooseRow(const std::optional<QString>& path, const QString& buttonTitle,
                                               const InspectorControlOptions& options, std::function<void()> choose,
                                               std::function<void(const QString&)> reveal, QWidget* parent)
    : QWidget(parent), m_pathText(path.value_or(QString())), m_reveal(std::move(reveal)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // m_pathText has no setter: a different path needs a new row.
  if (!m_pathText.isEmpty()) {
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    // Lower case lets "Tool.APP" match as well. For other suffixes m_icon stays null, so users of
    // iconLabel() have to check it.
    const QString suffix = QFileInfo(m_pathText).suffix().toLower();
    if (suffix == QLatin1String("app") || suffix == QLatin1String("desktop")) {
      m_icon = new QLabel(this);
      m_icon->setPixmap(symbolPixmap(QStringLiteral("app"), SystemColors::secondaryLabel(palette()), QSize(14, 14),
                                     devicePixelRatioF()));
      m_icon->setContentsMargins(0, 1, 0, 0);
      row->addWidget(m_icon, 0, Qt::AlignTop);
    }
    m_path = new QLabel(wrappedPathDisplayText(m_pathText), this);
    m_path->setWordWrap(true);
    // Plain text keeps a path with angle brackets from being read as markup.
    m_path->setTextFormat(Qt::PlainText);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setFont(captionFont(font()));
    // The tooltip and the accessible name take the path itself, without the zero-width spaces of
    // the displayed text.
    m_path->setToolTip(m_pathText);
    m_path->setAccessibleName(m_pathText);
    // The label handles its own mouse events for text selection, so the double click is caught by
    // a filter.
    m_path->installEventFilter(this);
    row->addWidget(m_path, 1);
    column->addLayout(row);
  } else {
    m_path = new QLabel(QObject::tr("No path selected"), this);
    m_path->setFont(captionFont(font()));
    QPalette secondary = m_path->palette();
    secondary.setColor(QPalette::WindowText, SystemColors::secondaryLabel(palette()));
    m_path->setPalette(secondary);
    column->addWidget(m_path);
  }
  m_button = new QPushButton(buttonTitle, this);
  m_button->setEnabled(options.canEdit);
  QObject::connect(m_button, &QPushButton::clicked, this, [choose] {
    if (choose) choose();
  });
  // The row's badge (its focus target's) sits on the choose button.
  attachBadge(m_button, options);
  column->addWidget(m_button, 0, Qt::AlignLeft);
}

bool InspectorPathChooseRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_path && event->type() == QEvent::MouseButtonDblClick && !m_pathText.isEmpty() && m_reveal) {
    m_reveal(m_pathText);
    // The double click is consumed, so the label does not also select a word. Without a reveal
    // callback it goes on to the label as usual.
    return true;
  }
  return false;
}

// ---- Validation message

InspectorValidationMessage::InspectorValidationMessage(const QString& message, QWidget* parent)
    : QWidget(parent), m_text(new QLabel(message, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* icon = new QLabel(this);
  icon->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.circle.fill"), SystemColors::red(palette()),
                               QSize(12, 12), devicePixelRatioF()));
  m_text->setFont(captionFont(font()));
  m_text->setWordWrap(true);
  m_text->setTextFormat(Qt::PlainText);
  QPalette red = m_text->palette();
  red.setColor(QPalette::WindowText, SystemColors::red(palette()));
  m_text->setPalette(red);
  // Aligned to the top, the icon stays beside the first line when the message wraps.
  layout->addWidget(icon, 0, Qt::AlignTop);
  layout->addWidget(m_text, 1);
}

// Changes the text alone; the icon stays, even with an empty message.
void InspectorValidationMessage::setMessage(const QString& message) { m_text->setText(message); }
QString InspectorValidationMessage::message() const { return m_text->text(); }

}  // namespace ui
