#pragma once
// Waiting for the right to observe and post input. The flow asks the system
// once per run, shows a window that explains what to allow, checks every
// second until the right is there, then starts the engine, closes its window
// and runs what callers asked to do once allowed. On X11 the right is always
// there, so requests finish at once; the flow stays for platforms that ask.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class AccessibilityPermissionWindow;

class AccessibilityPermissionFlow : public QObject {
  Q_OBJECT

 public:
  struct Dependencies {
    // Whether the process may observe and post input; `prompt` asks the system
    // to show its own request (the flow passes true at most once per run).
    std::function<bool(bool prompt)> isTrusted;
    std::function<void()> startEngine;
    // A repeating timer: calls `tick` every `interval` seconds until the
    // returned stop function is called.
    std::function<std::function<void()>(double interval, std::function<void()> tick)> startRepeating;
    // Makes the explanation window (a test can make none).
    std::function<QWidget*()> makeWindow;
    std::function<void()> activateApp;
  };
  explicit AccessibilityPermissionFlow(Dependencies dependencies, QObject* parent = nullptr);
  ~AccessibilityPermissionFlow() override;

  void requestPermission(std::function<void()> onGranted = {});
  void continueIfPermissionGranted();

  bool isPolling() const { return static_cast<bool>(m_stopPolling); }
  bool hasWindow() const { return !m_window.isNull(); }
  QWidget* window() const { return m_window; }
  int pendingHandlerCount() const { return static_cast<int>(m_onGrantedHandlers.size()); }
  bool hasRequestedSystemPrompt() const { return m_hasRequestedSystemPrompt; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showPermissionWindow();
  void windowWillClose();

  Dependencies d;
  QPointer<QWidget> m_window;
  std::function<void()> m_stopPolling;
  std::vector<std::function<void()>> m_onGrantedHandlers;
  bool m_hasRequestedSystemPrompt = false;
};

// The explanation: what Orvane needs and that it goes on by itself.
class AccessibilityPermissionWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit AccessibilityPermissionWindow(QWidget* parent = nullptr);
};
