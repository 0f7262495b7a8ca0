#pragma once
// The Input Activity Log window: shown and hidden from the menu, its frame kept
// between runs.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "app/InputActivityLogView.h"
#include "model/PreferenceKeys.h"

class PreferencesManager;

class InputActivityLogWindowController {
 public:
  // The user-defaults key under which the window's frame is kept between runs.
  static inline const QString& frameAutosaveKey = PreferenceKeys::InputActivityLogWindowFrame.key;

  explicit InputActivityLogWindowController(InputActivityLogView::Dependencies dependencies);
  ~InputActivityLogWindowController();
  // Closes the window when it is visible; otherwise shows and raises it.
  void toggle();
  void show();
  QWidget* window() const { return m_window; }
  InputActivityLogView* view() const { return m_view; }

 private:
  void saveFrame() const;

  QPointer<QWidget> m_window;
  InputActivityLogView* m_view = nullptr;
  PreferencesManager* m_preferences = nullptr;
  std::unique_ptr<QObject> m_frameWatcher;
};
