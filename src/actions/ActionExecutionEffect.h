#pragma once
// What one action does on the desktop, as a plain value: the planner turns an
// action kind into one of these, and the coordinator carries it out through
// the execution boundary. Two effects are equal when they have the same case
// and equal payloads.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <variant>

#include "model/Action.h"
#include "model/Keystroke.h"

namespace actions {

struct ActionExecutionEffect {
  using ClickAction = Action::Kind::NotificationClickAction;

  struct Notification {
    QString title;
    std::optional<QString> informativeText;
    ClickAction clickAction;
    bool operator==(const Notification&) const = default;
  };
  struct OpenURL {
    QUrl url;
    std::optional<QString> applicationPath;
    bool operator==(const OpenURL&) const = default;
  };
  struct OpenApp {
    QString path;
    bool hideAppIfRunning = false;
    std::optional<QStringList> launchArguments;
    std::optional<bool> switchToPreviousApp;
    bool operator==(const OpenApp&) const = default;
  };
  // A file URL; the folder's path ends in "/" (a URL marked as a directory).
  struct OpenFile {
    QUrl url;
    std::optional<QString> applicationPath;
    bool operator==(const OpenFile&) const = default;
  };
  struct OpenFolder {
    QUrl url;
    std::optional<QString> applicationPath;
    bool operator==(const OpenFolder&) const = default;
  };
  struct RunAppleScript {
    QString path;
    bool operator==(const RunAppleScript&) const = default;
  };
  // Menu titles, outermost first.
  struct Menu {
    QStringList titles;
    bool operator==(const Menu&) const = default;
  };
  struct ExecuteFile {
    QString path;
    std::optional<QStringList> arguments;
    bool operator==(const ExecuteFile&) const = default;
  };
  struct RunShellCommand {
    QString command;
    bool operator==(const RunShellCommand&) const = default;
  };
  struct SimulateKeystroke {
    Keystroke keystroke;
    bool operator==(const SimulateKeystroke&) const = default;
  };
  struct SwitchInputMethod {
    QString inputSourceID;
    bool operator==(const SwitchInputMethod&) const = default;
  };
  struct InsertText {
    Action::Kind::InsertTextInfo info;
    bool operator==(const InsertText&) const = default;
  };
  struct GetFrontmostApp {
    Action::Kind::GetFrontmostAppKind kind = Action::Kind::GetFrontmostAppKind::bundleURL;
    bool operator==(const GetFrontmostApp&) const = default;
  };
  struct MoveResizeWindow {
    Action::Kind::WindowLayoutKind layout = Action::Kind::WindowLayoutKind::leftHalf;
    bool operator==(const MoveResizeWindow&) const = default;
  };
  // A text answered without any platform call.
  struct CopyResponse {
    QString text;
    bool operator==(const CopyResponse&) const = default;
  };
  struct Alert {
    QString messageText;
    QString informativeText;
    bool operator==(const Alert&) const = default;
  };
  struct OpenFinder {
    bool operator==(const OpenFinder&) const = default;
  };
  struct ToggleConfigurationWindow {
    bool operator==(const ToggleConfigurationWindow&) const = default;
  };
  struct SwitchWindow {
    bool operator==(const SwitchWindow&) const = default;
  };
  struct Sleep {
    bool operator==(const Sleep&) const = default;
  };
  struct ToggleInputActivityLogWindow {
    bool operator==(const ToggleInputActivityLogWindow&) const = default;
  };
  struct NoOp {
    bool operator==(const NoOp&) const = default;
  };

  using Value = std::variant<Notification, OpenURL, OpenApp, OpenFile, OpenFolder, RunAppleScript, Menu, ExecuteFile,
                             RunShellCommand, SimulateKeystroke, SwitchInputMethod, InsertText, GetFrontmostApp,
                             MoveResizeWindow, CopyResponse, Alert, OpenFinder, ToggleConfigurationWindow,
                             SwitchWindow, Sleep, ToggleInputActivityLogWindow, NoOp>;

  Value value;

  ActionExecutionEffect() : value(NoOp{}) {}
  template <class T, class = std::enable_if_t<std::is_constructible_v<Value, T&&> &&
                                              !std::is_same_v<std::decay_t<T>, ActionExecutionEffect>>>
  ActionExecutionEffect(T&& payload) : value(std::forward<T>(payload)) {}

  template <class T>
  const T* getIf() const {
    return std::get_if<T>(&value);
  }

  // One line naming the case and its payload, for traces and test output.
  QString debugDescription() const;

  bool operator==(const ActionExecutionEffect&) const = default;
};

}  // namespace actions
