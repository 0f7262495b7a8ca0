#pragma once
// The control that records a binding's shortcut: it shows the current
// shortcut, records a new one from every key event of the application while
// the key engine is off, shows the progress and reports the result through
// its callbacks. The behaviour lives in ShortcutRecorderController.
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "common/Clock.h"
#include "editor/recording/KeyEngineSwitch.h"
#include "editor/recording/ShortcutRecorderController.h"

namespace platform {
class KeyboardState;
}
namespace ui {
class KeyBindingShortcutCapsule;
}

namespace editor {

class WrappingShortcutTokens;

class ShortcutRecorderView : public QWidget {
 public:
  struct Environment {
    KeyEngineSwitch engine;
    // Defaults: a Qt timer scheduler, the modifiers Qt reports, the keys
    // `keyboard` reports (none down without it).
    common::Scheduler* scheduler = nullptr;
    std::function<std::uint64_t()> currentModifierFlags;
    std::function<bool(int)> isKeyDown;
    const platform::KeyboardState* keyboard = nullptr;
  };

  ShortcutRecorderView(ShortcutRecorderController::Inputs inputs, Environment environment, QWidget* parent = nullptr);
  ~ShortcutRecorderView() override;

  void setShortcut(const LeaderKey& leaderKey, const std::vector<int>& triggerKeys);
  void setRestartToken(int token);
  ShortcutRecorderController& controller() { return *m_controller; }

  QAbstractButton* primaryButton() const { return m_primary; }
  QAbstractButton* cancelButton() const { return m_cancel; }
  QLabel* helperLabel() const { return m_helper; }
  QLabel* displayLabel() const { return m_displayText; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Box;
  void refresh();
  void watchWindow();

  std::unique_ptr<common::QtScheduler> m_ownScheduler;
  std::unique_ptr<ShortcutRecorderController> m_controller;
  Box* m_box = nullptr;
  QLabel* m_displayIcon = nullptr;
  QLabel* m_displayText = nullptr;
  ui::KeyBindingShortcutCapsule* m_capsule = nullptr;
  WrappingShortcutTokens* m_tokens = nullptr;
  QToolButton* m_primary = nullptr;
  QPushButton* m_cancel = nullptr;
  QLabel* m_helper = nullptr;
  QPointer<QWidget> m_watchedWindow;
  int m_mouseMonitor = 0;
  int m_restartToken = 0;
};

// Tokens laid out left to right, wrapping to new rows.
class WrappingShortcutTokens : public QWidget {
 public:
  explicit WrappingShortcutTokens(QWidget* parent = nullptr);
  void setTokens(const std::vector<ShortcutTokenModel>& tokens);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place(int width);
  std::map<int, QSize> sizes() const;
  std::vector<ShortcutTokenModel> m_models;
  std::vector<QLabel*> m_labels;
};

}  // namespace editor
