#pragma once
// The rows above and below the list of bindings. The header holds the "Add"
// button with the "More" menu beside it, the developer's app-scope menu and
// the list/outline switch; the bottom row holds the "Disabled Apps" button,
// the global on/off switch and the settings button. Both read the window's
// state on refresh() and forward clicks to it.
#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "ui/ElidingPushButton.h"

class QButtonGroup;
class QLabel;
class QMenu;
#include <QToolButton>

namespace editor {

class KeyBindingsContentState;

// An accent outline over a control that depends on the chosen app scope;
// clicks pass through and screen readers skip it.
class EditingAppScopeOutlineWidget : public QWidget {
 public:
  explicit EditingAppScopeOutlineWidget(QWidget* target);
  void setActive(bool active);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// The "More" push button and its menu.
class KeyBindingsMoreMenuButton : public QPushButton {
 public:
  struct Actions {
    std::function<void()> findByShortcut;
    std::function<void()> importKeyBindings;
    std::function<void()> toggleShortcutHints;
  };
  explicit KeyBindingsMoreMenuButton(Actions actions, QWidget* parent = nullptr);
  void update(bool canImportKeyBindings, const QString& toggleShortcutHintsTitle);
  QMenu* moreMenu() const { return m_menu; }
  QAction* findByShortcutItem() const { return m_findByShortcut; }
  QAction* importItem() const { return m_import; }
  QAction* toggleShortcutHintsItem() const { return m_toggleHints; }
  void showMenu();

 private:
  Actions m_actions;
  QMenu* m_menu;
  QAction* m_findByShortcut;
  QAction* m_import;
  QAction* m_toggleHints;
};

// "View as" with the List and Outline segments.
class KeyBindingsViewModeWidget : public QWidget {
 public:
  explicit KeyBindingsViewModeWidget(std::function<void(bool outline)> choose, QWidget* parent = nullptr);
  void setOutline(bool outline);
  QAbstractButton* listSegment() const { return m_list; }
  QAbstractButton* outlineSegment() const { return m_outline; }

 private:
  QToolButton* m_list;
  QToolButton* m_outline;
};

// The switch-style toggle of the bottom row.
class KeyBindingsSwitchWidget : public QAbstractButton {
 public:
  explicit KeyBindingsSwitchWidget(const QString& title, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// "Disabled Apps" with the icons of up to three disabled applications and "+N".
class DisabledApplicationsButtonWidget : public QAbstractButton {
 public:
  explicit DisabledApplicationsButtonWidget(QWidget* parent = nullptr);
  // All disabled paths; the preview shows all under four, else the first three.
  void setPaths(const QStringList& paths, const QStringList& previewPaths);
  QString overflowText() const { return m_overflow; }
  const QStringList& previewPaths() const { return m_preview; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList m_paths;
  QStringList m_preview;
  QString m_overflow;
};

class KeyBindingsListHeaderBar : public QWidget {
 public:
  KeyBindingsListHeaderBar(KeyBindingsContentState& state, QWidget* parent = nullptr);
  void refresh();

  QPushButton* newKeyBindingButton() const { return m_add; }
  KeyBindingsMoreMenuButton* moreButton() const { return m_more; }
  QPushButton* appScopeMenuButton() const { return m_appScope; }
  KeyBindingsViewModeWidget* viewModeControl() const { return m_viewMode; }

 private:
  void rebuildAppScopeMenu();

  KeyBindingsContentState& m_state;
  ui::ElidingPushButton* m_add;
  KeyBindingsMoreMenuButton* m_more;
  ui::ElidingPushButton* m_appScope;
  QMenu* m_appScopeMenu;
  EditingAppScopeOutlineWidget* m_addOutline;
  EditingAppScopeOutlineWidget* m_appScopeOutline;
  KeyBindingsViewModeWidget* m_viewMode;
};

class KeyBindingsListBottomBar : public QWidget {
 public:
  KeyBindingsListBottomBar(KeyBindingsContentState& state, std::function<void()> showSettings,
                           QWidget* parent = nullptr);
  void refresh();

  DisabledApplicationsButtonWidget* disabledApplicationsButton() const { return m_disabledApps; }
  KeyBindingsSwitchWidget* globalEnabledToggle() const { return m_global; }
  QPushButton* settingsButton() const { return m_settings; }

 private:
  KeyBindingsContentState& m_state;
  DisabledApplicationsButtonWidget* m_disabledApps;
  KeyBindingsSwitchWidget* m_global;
  QPushButton* m_settings;
};

// The texts these rows show, apart from the widgets.
struct KeyBindingsListControlTexts {
  static QString newKeyBindingButtonTitle(const KeyBindingsContentState& state);
  static QString newKeyBindingButtonHelp(const KeyBindingsContentState& state);
  static QString disabledApplicationsAccessibilityLabel(qsizetype count);
  // "+N" for the disabled applications the preview leaves out; empty for none.
  static QString disabledApplicationsOverflowText(qsizetype count, qsizetype shown);
  static QString toggleShortcutHintsTitle(bool shown);
};

}  // namespace editor
