/*
 * Records what reaches the action boundary and the notifier, without carrying any of it out. The
 * boundary double appends a line to a public list, starting with the method's name and followed by
 * its arguments, so a test can compare whole sequences. Its answers come from public fields that a
 * test sets before the call. The notifier double keeps structured entries instead, behind a mutex,
 * and hands them out as a copy.
 */
#pragma once
// Test doubles of the executor's boundary and notification path: each call is
// recorded as one line of text, in order.
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <vector>

#include "actions/ActionExecutionBoundary.h"
#include "actions/ActionNotifier.h"
#include "model/Action.h"

namespace testing_support {

// An absent text becomes "-", while an empty one stays empty, so the two differ in a recorded
// line.
inline QString optionalText(const std::optional<QString>& text) { return text ? *text : QStringLiteral("-"); }
// No list gives "-", an empty list "[]", and the items a and b "[a|b]".
inline QString optionalList(const std::optional<QStringList>& list) {
  return list ? QLatin1Char('[') + list->join(QLatin1Char('|')) + QLatin1Char(']') : QStringLiteral("-");
}

class RecordingActionBoundary : public actions::ActionExecutionBoundary {
 public:
  // In call order and without a lock, so calls and reads must not overlap across threads.
  QStringList calls;
  // Returned by performGetFrontmostApp whatever kind is asked for; set it beforehand to play
  // another answer.
  QString frontmostAnswer = QStringLiteral("get_frontmost_app_failure");
  // Down and up fail independently, so a test can let a press succeed and its release fail.
  bool keystrokeDownFails = false;
  bool keystrokeUpFails = false;

  void showNotification(const QString& messageText, const std::optional<QString>& informativeText,
                        const ClickAction& clickAction) override {
    // One arg() call fills all four places at once, so a "%2" inside the message is not taken for
    // a placeholder.
    calls << QStringLiteral("showNotification %1 %2 %3 %4")
                 .arg(messageText, optionalText(informativeText), rawValue(clickAction.kind), clickAction.url);
  }
  void open(const QUrl& url, const std::optional<QString>& applicationPath) override {
    calls << QStringLiteral("open %1 %2").arg(url.toString(), optionalText(applicationPath));
  }
  void openApp(const QString& path, bool hide, const std::optional<QStringList>& arguments,
               std::optional<bool> switchBack) override {
    // Booleans are written as 1 or 0: path /a, hide true, no arguments and no switchBack give
    // "openApp /a 1 - -".
    calls << QStringLiteral("openApp %1 %2 %3 %4")
                 .arg(path)
                 .arg(hide)
                 .arg(optionalList(arguments), switchBack ? QString::number(*switchBack) : QStringLiteral("-"));
  }
  void runAppleScript(const QString& path) override { calls << QStringLiteral("runAppleScript ") + path; }
  void pressMenuItems(const QStringList& titles) override { calls << QStringLiteral("pressMenuItems ") + optionalList(titles); }
  void performExecuteFile(const QString& path, const std::optional<QStringList>& arguments) override {
    calls << QStringLiteral("performExecuteFile %1 %2").arg(path, optionalList(arguments));
  }
  void performRunShellCommand(const QString& command) override { calls << QStringLiteral("performRunShellCommand ") + command; }
  bool postSimulatedKeystroke(const Keystroke& keystroke, bool keyDown) override {
    // Recorded before the result is chosen, so a keystroke set to fail still appears, as in
    // "postSimulatedKeystroke 36 down".
    calls << QStringLiteral("postSimulatedKeystroke %1 %2").arg(keystroke.mainKeyCode).arg(keyDown ? "down" : "up");
    return keyDown ? !keystrokeDownFails : !keystrokeUpFails;
  }
  void performSwitchInputMethod(const QString& id) override { calls << QStringLiteral("performSwitchInputMethod ") + id; }
  void insertText(const Action::Kind::InsertTextInfo& info) override {
    calls << QStringLiteral("insertText %1 %2").arg(rawValue(info.mode), info.text);
  }
  QString performGetFrontmostApp(Action::Kind::GetFrontmostAppKind kind) override {
    calls << QStringLiteral("performGetFrontmostApp ") + rawValue(kind);
    return frontmostAnswer;
  }
  void moveResizeFrontWindow(Action::Kind::WindowLayoutKind layout) override {
    calls << QStringLiteral("moveResizeFrontWindow ") + rawValue(layout);
  }
  void showAlert(const QString& messageText, const QString& informativeText) override {
    calls << QStringLiteral("showAlert %1 %2").arg(messageText, informativeText);
  }
  void openFinder() override { calls << QStringLiteral("openFinder"); }
  void performToggleConfigurationWindow() override { calls << QStringLiteral("performToggleConfigurationWindow"); }
  void switchWindow() override { calls << QStringLiteral("switchWindow"); }
  void sleep() override { calls << QStringLiteral("sleep"); }
  void toggleInputActivityLogWindow() override { calls << QStringLiteral("toggleInputActivityLogWindow"); }
};

class RecordingActionNotifier : public actions::ActionNotifier {
 public:
  struct Posted {
    QString title;
    std::optional<QString> body;
    Action::Kind::NotificationClickAction clickAction;
    // Tells only whether a callable fallback was passed; the fallback itself is neither kept nor
    // run.
    bool hasFallback = false;
  };

  void showNotification(const QString& messageText, const std::optional<QString>& informativeText,
                        const Action::Kind::NotificationClickAction& clickAction,
                        std::function<void()> fallback) override {
    // Held while appending, so notifications may arrive from several threads; entries follow the
    // order in which the lock was taken.
    std::lock_guard lock(m_mutex);
    m_posted.push_back(Posted{messageText, informativeText, clickAction, static_cast<bool>(fallback)});
  }
  // The copy is made under the lock, so a caller can go through it while further notifications are
  // added.
  std::vector<Posted> posted() const {
    std::lock_guard lock(m_mutex);
    return m_posted;
  }

 private:
  // Mutable because posted() is const yet has to lock it.
  mutable std::mutex m_mutex;
  std::vector<Posted> m_posted;
};

}  // namespace testing_support
