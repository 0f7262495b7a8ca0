/*
 * Draws findings as cards, lists them in popovers and opens those popovers from small badges. Each
 * row view turns its finding into a FindingCard and gives FindingCardView a callback that holds
 * its own copy of the other binding's row. A press on a badge goes through FindingPopoverToggle,
 * which asks the badge's factory for content built from the badge's current findings. Both badges
 * refill their icon, tooltip and accessible name in refresh(), which runs after new findings and
 * after a palette change.
 */
#include "editor/list/FindingViews.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/list/ListViewKit.h"
#include "ui/Popover.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

// QUuid writes lower-case hex digits, so the upper-casing matters to whoever looks a widget up by
// its object name: the comparison is case-sensitive.
QString upperUuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString prefixActionBadgeIdentifier(const QUuid& rowID) {
  return QStringLiteral("key-binding-prefix-action-badge-") + upperUuidText(rowID);
}

// ---- Cards

namespace {

// A wrapped label of at most two lines: the text that does not fit ends the
// second line with an ellipsis, laid out again whenever the width changes.
class TwoLineLabel final : public QLabel {
 public:
  // Takes text, font and palette from an already styled label and then deletes it, so the caller
  // must not use that label afterwards.
  TwoLineLabel(QLabel* styled, QWidget* parent) : QLabel(parent), m_full(styled->text()) {
    setFont(styled->font());
    setPalette(styled->palette());
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Measured after setFont(), since the limit depends on the copied font: a line spacing of 15
    // gives 15 * 2 + 2 = 32 pixels.
    setMaximumHeight(fontMetrics().lineSpacing() * 2 + 2);
    setText(m_full);
    // The styled label is a child widget of the card but in no layout. Left alive, it would appear
    // on top of the card's contents when the card is shown.
    delete styled;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Always cuts from m_full and not from the text on display, so words dropped at a narrow width
    // come back when the label grows.
    setText(fitted(width()));
  }

 private:
  // Lays the full text out line by line to learn where the second line starts and whether a third
  // is needed. Example: with lines starting at characters 0, 20 and 41, the first 20 characters
  // stay as they are, and everything from character 20 on is shortened to one line with an
  // ellipsis.
  QString fitted(int width) const {
    // Without a usable width there is nothing to measure against, so the text stays whole until a
    // later resize.
    if (width <= 0) return m_full;
    QTextLayout layout(m_full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int secondStart = -1;
    for (int index = 0;; ++index) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      if (index == 1) secondStart = line.textStart();
      // A valid third line proves that the text does not fit. The layout is closed here too, since
      // this return skips the endLayout() below.
      if (index == 2) {
        layout.endLayout();
        // Line breaks in the remainder become spaces, because a break left in it would push the
        // label to a third line.
        const QString rest = m_full.mid(secondStart).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The explicit line break fixes the first line where the layout ended it, so the label
        // does not have to find the same break again.
        return m_full.left(secondStart) + QLatin1Char('\n') + fontMetrics().elidedText(rest, Qt::ElideRight, width);
      }
    }
    layout.endLayout();
    return m_full;
  }

  QString m_full;
};

}  // namespace

// Builds the whole card once; later changes to a finding need a new card. showActions chooses
// between two endings: a button row, or the resolution as a line of text. Both callbacks may be
// empty.
FindingCardView::FindingCardView(const FindingCard& card, bool showActions, std::function<void()> recordAgain,
                                 std::function<void()> show, QWidget* parent)
    : QWidget(parent), m_card(card) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(5);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  auto* icon = new QLabel(this);
  const QFont footnote = styledFont(font(), TextStyle::footnote);
  // The icon is sized from the footnote font: a text height of 16 gives a 14-pixel icon in a
  // column 16 pixels wide.
  const int iconSize = QFontMetrics(footnote).height() - 2;
  icon->setPixmap(ui::symbolPixmap(FindingTexts::symbolName(card.severity), severityColor(palette(), card.severity),
                                   QSize(iconSize, iconSize), devicePixelRatioF()));
  icon->setFixedWidth(iconSize + 2);
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  icon->setContentsMargins(0, 1, 0, 0);
  icon->setObjectName(QStringLiteral("finding-icon"));
  header->addWidget(icon, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(styledLabel(card.title, TextStyle::footnote, TextTone::primary, this, true, QFont::DemiBold));
  texts->addWidget(styledLabel(card.explanation, TextStyle::footnote, TextTone::secondary, this, true));
  auto* styledSummary = styledLabel(card.summary, TextStyle::footnote, TextTone::primary, this, true);
  // The monospaced font has to be set before TwoLineLabel takes over, because it copies the font
  // and derives its height limit from it.
  styledSummary->setFont(monospacedFont(font(), TextStyle::footnote));
  auto* summary = new TwoLineLabel(styledSummary, this);
  summary->setObjectName(QStringLiteral("finding-summary"));
  texts->addWidget(summary);
  texts->addWidget(styledLabel(card.detail, TextStyle::caption, TextTone::secondary, this, true));
  // With buttons present, the conflict cards offer the resolution as the Show button's tooltip
  // instead.
  if (!showActions && !card.resolution.isEmpty()) {
    auto* resolution = styledLabel(card.resolution, TextStyle::caption, TextTone::secondary, this, true);
    resolution->setObjectName(QStringLiteral("finding-resolution"));
    texts->addWidget(resolution);
  }
  header->addLayout(texts, 1);
  column->addLayout(header);

  if (showActions) {
    auto* buttons = new QHBoxLayout;
    // The indent puts the buttons under the texts when the footnote height is 16: icon 14, plus 2
    // for its column, plus the header spacing of 6, makes 22. It is a fixed number and does not
    // follow the font.
    buttons->setContentsMargins(22, 0, 0, 0);
    buttons->setSpacing(8);
    QFont small = styledFont(font(), TextStyle::footnote);
    for (auto button : card.buttons) {
      switch (button) {
        case FindingCard::Button::recordAgain: {
          // Leaves the switch and not the loop, so the buttons that follow are still added.
          if (!recordAgain) break;
          auto* b = new QPushButton(ui::symbolIcon(QStringLiteral("arrow.counterclockwise")), localized("Record Again"), this);
          b->setFont(small);
          b->setObjectName(QStringLiteral("finding-record-again"));
          // The callback is captured by copy because the constructor's parameter is gone by the
          // time of a click. With the card as context object, the connection ends when the card is
          // destroyed.
          connect(b, &QPushButton::clicked, this, [recordAgain] { recordAgain(); });
          buttons->addWidget(b);
          break;
        }
        case FindingCard::Button::show: {
          auto* b = new QPushButton(card.showButtonTitle, this);
          b->setFont(small);
          b->setToolTip(card.showButtonToolTip);
          b->setObjectName(QStringLiteral("finding-show"));
          // An empty callback still leaves the button visible; pressing it then does nothing.
          connect(b, &QPushButton::clicked, this, [show] { if (show) show(); });
          buttons->addWidget(b);
          break;
        }
        case FindingCard::Button::showIcon: {
          auto* b = new QToolButton(this);
          b->setAutoRaise(true);
          b->setIcon(ui::symbolIcon(QStringLiteral("arrow.forward.circle"), QPalette::Highlight));
          b->setIconSize(QSize(16, 16));
          b->setToolTip(card.showButtonToolTip);
          // The button shows only an icon, so screen readers depend on this name.
          b->setAccessibleName(card.showButtonTitle);
          b->setObjectName(QStringLiteral("key-binding-prefix-action-show-button"));
          connect(b, &QToolButton::clicked, this, [show] { if (show) show(); });
          buttons->addWidget(b);
          break;
        }
      }
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
  }
}

void FindingCardView::paintEvent(QPaintEvent*) {
  // The background colour is read from the palette on each paint, so a repaint after a palette
  // change picks up the new one.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  ui::paintRoundedRect(painter, rect(), 6, ui::SystemColors::controlBackground(palette()), Qt::transparent);
}

// One argument serves two purposes: whether recordAgainAction is set decides if the card may list
// the button, and the same function then handles the click. The row is copied into the callback,
// since the conflict is only a reference and may be gone when the button is pressed.
ShortcutConflictRowView::ShortcutConflictRowView(const ShortcutConflict& conflict, bool showActions,
                                                 std::function<void()> recordAgainAction,
                                                 ConflictActionHandler actionHandler, QWidget* parent)
    : FindingCardView(FindingCard::of(conflict, static_cast<bool>(recordAgainAction)), showActions,
                      recordAgainAction,
                      [actionHandler, row = conflict.conflictingRow] {
                        if (actionHandler) actionHandler(ShortcutConflictAction::show, row);
                      },
                      parent) {}

// Passes no record-again callback, and FindingCard::of lists no such button for this kind of
// finding. The handler receives only the row, as there is a single action to report.
ReservedTriggerConflictRowView::ReservedTriggerConflictRowView(const ReservedTriggerConflict& conflict,
                                                               bool showActions, RowHandler actionHandler,
                                                               QWidget* parent)
    : FindingCardView(FindingCard::of(conflict), showActions, {},
                      [actionHandler, row = conflict.conflictingRow] {
                        if (actionHandler) actionHandler(row);
                      },
                      parent) {}

// Hands on the plain row; makeConflictPopoverContent adds the action value so that these cards and
// the shortcut conflicts can share one handler.
HoldLeaderTapBehaviorConflictRowView::HoldLeaderTapBehaviorConflictRowView(
    const HoldLeaderTapBehaviorConflict& conflict, bool showActions, RowHandler actionHandler, QWidget* parent)
    : FindingCardView(FindingCard::of(conflict), showActions, {},
                      [actionHandler, row = conflict.conflictingRow] {
                        if (actionHandler) actionHandler(row);
                      },
                      parent) {}

// The row handed on is the prefix binding, the one that runs first, and not the longer shortcut it
// affects.
ShortcutPrefixActionEffectRowView::ShortcutPrefixActionEffectRowView(const ShortcutPrefixActionEffect& effect,
                                                                     bool showActions, RowHandler actionHandler,
                                                                     QWidget* parent)
    : FindingCardView(FindingCard::of(effect), showActions, {},
                      [actionHandler, row = effect.prefixRow] {
                        if (actionHandler) actionHandler(row);
                      },
                      parent) {}

// ---- Popover content

namespace {

// Returns a widget without a parent, so the caller must pass it to an owner. The layout comes back
// through the reference parameter for the caller to append cards to, below the heading. The fixed
// width gives the wrapped texts a known width to break at.
QWidget* popoverColumn(const QString& heading, QVBoxLayout*& layout) {
  auto* content = new QWidget;
  content->setFixedWidth(360);
  layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* title = styledLabel(heading, TextStyle::headline, TextTone::primary, content);
  title->setObjectName(QStringLiteral("findings-heading"));
  layout->addWidget(title);
  return content;
}

}  // namespace

QWidget* makeConflictPopoverContent(const std::vector<ShortcutConflict>& conflicts,
                                    const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts,
                                    std::function<void()> close, ConflictActionHandler actionHandler) {
  QVBoxLayout* layout = nullptr;
  // The heading counts both lists together: two shortcut conflicts and one hold conflict give "3
  // shortcut issues".
  QWidget* content =
      popoverColumn(FindingTexts::issuesHeading(static_cast<int>(conflicts.size() + holdConflicts.size())), layout);
  for (const auto& conflict : conflicts) {
    // The empty third argument means that cards in the popover never offer Record Again, even for
    // a blocking conflict.
    auto* row = new ShortcutConflictRowView(conflict, true, {},
                                            [close, actionHandler](ShortcutConflictAction action,
                                                                   const FlatKeysAndActionRow& other) {
                                              // close is called without a check, so the caller
                                              // must supply one: calling an empty std::function
                                              // throws. The action handler, by contrast, may be
                                              // empty.
                                              close();
                                              if (actionHandler) actionHandler(action, other);
                                            },
                                            content);
    row->setObjectName(conflict.id());
    layout->addWidget(row);
  }
  for (const auto& conflict : holdConflicts) {
    auto* row = new HoldLeaderTapBehaviorConflictRowView(conflict, true,
                                                         [close, actionHandler](const FlatKeysAndActionRow& other) {
                                                           close();
                                                           // Hold cards report only a row, so the action is
                                                           // filled in here to fit the shared handler type.
                                                           if (actionHandler) actionHandler(ShortcutConflictAction::show, other);
                                                         },
                                                         content);
    row->setObjectName(conflict.id());
    layout->addWidget(row);
  }
  return content;
}

// Works like the conflict popover, but each card leads to the prefix binding and the handler takes
// no action value. Here too, close must be callable while actionHandler may be empty.
QWidget* makePrefixActionPopoverContent(const std::vector<ShortcutPrefixActionEffect>& effects,
                                        std::function<void()> close, RowHandler actionHandler) {
  QVBoxLayout* layout = nullptr;
  QWidget* content = popoverColumn(FindingTexts::prefixActionTitle(effects), layout);
  content->setObjectName(QStringLiteral("key-binding-prefix-action-popover"));
  for (const auto& effect : effects) {
    auto* row = new ShortcutPrefixActionEffectRowView(effect, true,
                                                      [close, actionHandler](const FlatKeysAndActionRow& other) {
                                                        close();
                                                        if (actionHandler) actionHandler(other);
                                                      },
                                                      content);
    row->setObjectName(upperUuidText(effect.id()));
    layout->addWidget(row);
  }
  return content;
}

// ---- Popover flag

void FindingPopoverToggle::toggle(QWidget* anchor, const ContentFactory& makeContent) {
  // Visibility decides, not the mere existence of the popover, so a press after the user dismissed
  // it opens a new one.
  if (isPresented()) {
    close();
    return;
  }
  // Content is built anew for each opening. A popover that is already open keeps the cards it was
  // built with until it is opened again.
  QWidget* content = makeContent([this] { close(); });
  m_popover = new ui::Popover(content, anchor->window());
  // The popover deletes itself after closing, whichever way it is closed, and the QPointer then
  // turns null by itself.
  m_popover->setAttribute(Qt::WA_DeleteOnClose);
  m_popover->setPalette(anchor->window()->palette());
  m_popover->showAt(anchor);
}

// Can be called when nothing is open. Deletion on close is deferred to the event loop, so a card
// button's click handler can call this and still finish. Clearing the pointer at once makes
// isPresented() false and popover() null without waiting for that deletion.
void FindingPopoverToggle::close() {
  if (m_popover) m_popover->close();
  m_popover.clear();
}

// The visibility test covers the time between a dismissal and the deferred deletion, when the
// pointer is still set but nothing is on screen.
bool FindingPopoverToggle::isPresented() const { return m_popover && m_popover->isVisible(); }

// ---- Badges

FindingBadge::FindingBadge(FindingPopoverToggle::ContentFactory makeContent, QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  // A click on the badge does not take keyboard focus from the widget that has it.
  setFocusPolicy(Qt::NoFocus);
  setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"));
  // Follows the caption font: a text height of 14 gives a 14 by 14 icon in a 16 by 16 button.
  const int size = QFontMetrics(styledFont(font(), TextStyle::caption)).height();
  setIconSize(QSize(size, size));
  setFixedSize(size + 2, size + 2);
  connect(this, &QToolButton::clicked, this,
          [this, makeContent = std::move(makeContent)] { m_popover.toggle(this, makeContent); });
}

// The icons are drawn in colours taken from the palette, so they must be made again when it
// changes. Other change events go only to the base class.
void FindingBadge::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) refresh();
}

KeyBindingConflictBadge::KeyBindingConflictBadge(const FlatKeysAndActionRow& row,
                                                 std::vector<ShortcutConflict> conflicts,
                                                 std::vector<HoldLeaderTapBehaviorConflict> holdConflicts,
                                                 ConflictActionHandler actionHandler, QWidget* parent)
    : FindingBadge(
          [this](std::function<void()> close) {
            // This lambda is handed to the base class before the members below exist. That works
            // because it is only stored there and runs on a press. It reads the members at that
            // moment, so it shows what setFindings() stored last.
            return makeConflictPopoverContent(m_conflicts, m_holdConflicts, std::move(close),
                                              [this](ShortcutConflictAction action, const FlatKeysAndActionRow& other) {
                                                // Looks the handler up at the time of the click, so
                                                // setActionHandler() also takes effect for a popover
                                                // that is already open.
                                                if (m_actionHandler) m_actionHandler(action, other);
                                              });
          },
          parent),
      m_row(row),
      m_conflicts(std::move(conflicts)),
      m_holdConflicts(std::move(holdConflicts)),
      m_actionHandler(std::move(actionHandler)) {
  setObjectName(QStringLiteral("key-binding-conflict-badge-") + upperUuidText(row.id));
  // Has to be called from this constructor: while the base class is being built, a virtual call
  // reaches only its empty refresh().
  refresh();
}

// Updates the badge but neither rebuilds an open popover nor hides the badge. With two empty lists
// it stays in place with the warning icon and an empty tooltip.
void KeyBindingConflictBadge::setFindings(std::vector<ShortcutConflict> conflicts,
                                          std::vector<HoldLeaderTapBehaviorConflict> holdConflicts) {
  m_conflicts = std::move(conflicts);
  m_holdConflicts = std::move(holdConflicts);
  refresh();
}

void KeyBindingConflictBadge::refresh() {
  // Blocking wins over any number of warnings: a single blocking finding is enough to change the
  // icon, its colour and the severity property.
  const auto severity = FindingTexts::hasBlockingConflicts(m_conflicts, m_holdConflicts) ? FindingSeverity::blocking
                                                                                          : FindingSeverity::warning;
  setIcon(ui::symbolIcon(FindingTexts::symbolName(severity), severityColor(palette(), severity)));
  setToolTip(FindingTexts::conflictTooltipText(m_conflicts, m_holdConflicts));
  setAccessibleName(FindingTexts::badgeConflictsAccessibilityLabel(m_conflicts, m_holdConflicts));
  setProperty("severity", severity == FindingSeverity::blocking ? "blocking" : "warning");
}

KeyBindingPrefixActionBadge::KeyBindingPrefixActionBadge(std::vector<ShortcutPrefixActionEffect> effects,
                                                         const QString& accessibilityIdentifier,
                                                         RowHandler actionHandler, QWidget* parent)
    : FindingBadge(
          [this](std::function<void()> close) {
            // As in the conflict badge, effects and handler are read when needed and not captured
            // as copies, so the setters reach later openings and clicks.
            return makePrefixActionPopoverContent(m_effects, std::move(close), [this](const FlatKeysAndActionRow& other) {
              if (m_actionHandler) m_actionHandler(other);
            });
          },
          parent),
      m_effects(std::move(effects)),
      m_actionHandler(std::move(actionHandler)) {
  // The identifier is used exactly as passed in; prefixActionBadgeIdentifier() builds one from a
  // row's id.
  setObjectName(accessibilityIdentifier);
  refresh();
}

// Affects the tooltip and label at once, but the popover's cards only at its next opening.
void KeyBindingPrefixActionBadge::setEffects(std::vector<ShortcutPrefixActionEffect> effects) {
  m_effects = std::move(effects);
  refresh();
}

void KeyBindingPrefixActionBadge::refresh() {
  // The symbol is the same for any list of effects; it is set again because the accent colour
  // comes from the current palette.
  setIcon(ui::symbolIcon(QStringLiteral("info.circle.fill"), ui::SystemColors::accent(palette())));
  setToolTip(FindingTexts::prefixActionTooltipText(m_effects));
  setAccessibleName(FindingTexts::prefixActionAccessibilityLabel(m_effects));
}

}  // namespace editor
