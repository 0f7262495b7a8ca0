#pragma once
// The cards that explain one finding each, the popover content that lists
// them, and the two badges that open it: the conflict badge and the
// prefix-action badge. A button in a popover closes the popover before it
// hands the other binding to the host.
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "editor/list/FindingTexts.h"
#include "ui/Popover.h"


namespace editor {

using ConflictActionHandler = std::function<void(ShortcutConflictAction, const FlatKeysAndActionRow&)>;
using RowHandler = std::function<void(const FlatKeysAndActionRow&)>;

// One finding's card: icon, title, explanation, summary, detail, and either
// the resolution sentence or the buttons.
class FindingCardView : public QWidget {
 public:
  FindingCardView(const FindingCard& card, bool showActions, std::function<void()> recordAgain,
                  std::function<void()> show, QWidget* parent = nullptr);
  const FindingCard& card() const { return m_card; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FindingCard m_card;
};

class ShortcutConflictRowView : public FindingCardView {
 public:
  ShortcutConflictRowView(const ShortcutConflict& conflict, bool showActions, std::function<void()> recordAgainAction,
                          ConflictActionHandler actionHandler, QWidget* parent = nullptr);
};

class ReservedTriggerConflictRowView : public FindingCardView {
 public:
  ReservedTriggerConflictRowView(const ReservedTriggerConflict& conflict, bool showActions, RowHandler actionHandler,
                                 QWidget* parent = nullptr);
};

class HoldLeaderTapBehaviorConflictRowView : public FindingCardView {
 public:
  HoldLeaderTapBehaviorConflictRowView(const HoldLeaderTapBehaviorConflict& conflict, bool showActions,
                                       RowHandler actionHandler, QWidget* parent = nullptr);
};

class ShortcutPrefixActionEffectRowView : public FindingCardView {
 public:
  ShortcutPrefixActionEffectRowView(const ShortcutPrefixActionEffect& effect, bool showActions,
                                    RowHandler actionHandler, QWidget* parent = nullptr);
};

// "%d shortcut issues" and one card per finding; `close` runs before a
// card's button reaches `actionHandler`.
QWidget* makeConflictPopoverContent(const std::vector<ShortcutConflict>& conflicts,
                                    const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts,
                                    std::function<void()> close, ConflictActionHandler actionHandler);
QWidget* makePrefixActionPopoverContent(const std::vector<ShortcutPrefixActionEffect>& effects,
                                        std::function<void()> close, RowHandler actionHandler);

// The open flag of a badge's popover: toggled by a press, cleared when the
// user dismisses the popover or a card hands a binding on.
class FindingPopoverToggle {
 public:
  using ContentFactory = std::function<QWidget*(std::function<void()> close)>;
  // Opens the popover at `anchor`, or closes it when open.
  void toggle(QWidget* anchor, const ContentFactory& makeContent);
  void close();
  bool isPresented() const;
  ui::Popover* popover() const { return m_popover; }

 private:
  QPointer<ui::Popover> m_popover;
};

// What both badges share: a small borderless button that opens or closes its
// findings popover and redraws itself when the palette changes.
class FindingBadge : public QToolButton {
 public:
  bool isPopoverPresented() const { return m_popover.isPresented(); }
  ui::Popover* popover() const { return m_popover.popover(); }

 protected:
  // `makeContent` builds the popover's content each time it opens.
  FindingBadge(FindingPopoverToggle::ContentFactory makeContent, QWidget* parent);
  void changeEvent(QEvent* event) override;
  // Sets the icon and texts. Empty here: while this base is being built, the
  // styling's palette change has nothing to show yet.
  virtual void refresh() {}

 private:
  FindingPopoverToggle m_popover;
};

class KeyBindingConflictBadge : public FindingBadge {
 public:
  KeyBindingConflictBadge(const FlatKeysAndActionRow& row, std::vector<ShortcutConflict> conflicts,
                          std::vector<HoldLeaderTapBehaviorConflict> holdConflicts, ConflictActionHandler actionHandler,
                          QWidget* parent = nullptr);
  // New findings from the host; the popover flag stays as it is.
  void setFindings(std::vector<ShortcutConflict> conflicts, std::vector<HoldLeaderTapBehaviorConflict> holdConflicts);
  void setActionHandler(ConflictActionHandler actionHandler) { m_actionHandler = std::move(actionHandler); }

 private:
  void refresh() override;

  FlatKeysAndActionRow m_row;
  std::vector<ShortcutConflict> m_conflicts;
  std::vector<HoldLeaderTapBehaviorConflict> m_holdConflicts;
  ConflictActionHandler m_actionHandler;
};

class KeyBindingPrefixActionBadge : public FindingBadge {
 public:
  KeyBindingPrefixActionBadge(std::vector<ShortcutPrefixActionEffect> effects, const QString& accessibilityIdentifier,
                              RowHandler actionHandler, QWidget* parent = nullptr);
  void setEffects(std::vector<ShortcutPrefixActionEffect> effects);
  void setActionHandler(RowHandler actionHandler) { m_actionHandler = std::move(actionHandler); }

 private:
  void refresh() override;

  std::vector<ShortcutPrefixActionEffect> m_effects;
  RowHandler m_actionHandler;
};

// "key-binding-prefix-action-badge-<UPPER-CASE UUID>".
QString prefixActionBadgeIdentifier(const QUuid& rowID);
QString upperUuidText(const QUuid& id);

}  // namespace editor
