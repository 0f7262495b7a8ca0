#include "editor/ModelTexts.h"

#include "editor/EditorText.h"
#include "model/KeyCodes.h"

namespace editor {

QString hotKeyText(const HotKey& hotKey) {
  if (const auto* single = hotKey.singleModifierInfo()) {
    switch (single->singleTapModifier) {
      case SingleTapModifier::command: return QStringLiteral("⌘ Command");
      case SingleTapModifier::shift: return QStringLiteral("⇧ Shift");
      case SingleTapModifier::option: return QStringLiteral("⌥ Option");
      case SingleTapModifier::control: return QStringLiteral("⌃ Control");
    }
    return {};
  }
  const auto* combo = hotKey.comboInfo();
  return displaySymbolsString(combo->modifiersCode) + displayString(static_cast<int>(combo->keyCode));
}

QString windowLayoutDescription(Action::Kind::WindowLayoutKind layout) {
  using L = Action::Kind::WindowLayoutKind;
  switch (layout) {
    case L::leftHalf: return localized("Left Half");
    case L::rightHalf: return localized("Right Half");
    case L::topHalf: return localized("Top Half");
    case L::bottomHalf: return localized("Bottom Half");
    case L::maximize: return localized("Maximize");
    case L::center: return localized("Center");
    case L::leftThird: return localized("Left Third");
    case L::centerThird: return localized("Center Third");
    case L::rightThird: return localized("Right Third");
    case L::leftTwoThirds: return localized("Left Two Thirds");
    case L::rightTwoThirds: return localized("Right Two Thirds");
  }
  return {};
}

QString matchKindDescription(Action::Kind::BrowserTabInfo::MatchKind matchKind) {
  using M = Action::Kind::BrowserTabInfo::MatchKind;
  switch (matchKind) {
    case M::exactURL: return localized("Exact URL");
    case M::urlContains: return localized("URL Contains");
    case M::titleContains: return localized("Title Contains");
  }
  return {};
}

QString frontmostAppKindDescription(Action::Kind::GetFrontmostAppKind kind) {
  using K = Action::Kind::GetFrontmostAppKind;
  switch (kind) {
    case K::bundleURL: return localized("Bundle URL");
    case K::localizedName: return localized("Localized Name");
    case K::bundleIdentifier: return localized("Bundle Identifier");
  }
  return {};
}

QString browserName(Action::Kind::BrowserTabInfo::Browser browser) {
  using B = Action::Kind::BrowserTabInfo::Browser;
  switch (browser) {
    case B::safari: return QStringLiteral("Safari");
    case B::googleChrome: return QStringLiteral("Google Chrome");
    case B::microsoftEdge: return QStringLiteral("Microsoft Edge");
    case B::braveBrowser: return QStringLiteral("Brave Browser");
  }
  return {};
}

QString internalMethodDebugText(const Action::Kind::InternalMethodInfo& info) {
  return QStringLiteral("setRequireReactivateOnce(newValue: %1)")
      .arg(info.kind.params.newValue ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace editor

namespace editor {

QString actionKindDescription(const Action::Kind& kind) {
  using K = Action::Kind;
  const auto quoted = [](const QString& title) { return QStringLiteral("Notification (title: \"%1\")").arg(title); };
  if (const auto* p = kind.getIf<K::Notification>()) return quoted(p->title);
  if (const auto* p = kind.getIf<K::NotificationWithClick>()) {
    QString text = quoted(p->info.title);
    using C = K::NotificationClickAction::Kind;
    if (p->info.clickAction.kind == C::openURL) text += QStringLiteral(" opens %1").arg(p->info.clickAction.url);
    if (p->info.clickAction.kind == C::showKeyBindingsWindow) text += QStringLiteral(" shows key bindings window");
    return text;
  }
  if (const auto* p = kind.getIf<K::OpenURL>()) {
    QString text = QStringLiteral("Open URL %1").arg(p->url);
    if (p->applicationPath) text += QStringLiteral(" with %1").arg(*p->applicationPath);
    if (p->slotName) {
      const QString slot = p->slotName->trimmed();
      if (!slot.isEmpty()) text += QStringLiteral(" in slot %1").arg(slot);
      if (p->brimbleBehavior == K::OpenURLBrimbleBehavior::replaceCurrentTab) {
        text += QStringLiteral(" (replace current slot tab)");
      }
    }
    return text;
  }
  if (const auto* p = kind.getIf<K::OpenApp>()) {
    QString text = QStringLiteral("Open App %1").arg(deletingPathExtension(lastPathComponent(p->path)));
    if (p->launchArgumentsText && !p->launchArgumentsText->isEmpty()) {
      text += QStringLiteral(" with arguments %1").arg(*p->launchArgumentsText);
    }
    if (p->switchToPreviousApp == true) {
      text += QStringLiteral(" (switch to previous app)");
    } else if (p->hideAppIfRunning) {
      text += QStringLiteral(" (hide app if running)");
    }
    return text;
  }
  if (kind.is<K::OpenFinder>()) return QStringLiteral("Open Finder");
  if (const auto* p = kind.getIf<K::OpenFile>()) {
    QString text = QStringLiteral("Open File %1").arg(p->filePath);
    if (p->applicationPath) text += QStringLiteral(" with %1").arg(*p->applicationPath);
    return text;
  }
  if (const auto* p = kind.getIf<K::OpenFolder>()) {
    QString text = QStringLiteral("Open Folder %1").arg(p->folderPath);
    if (p->applicationPath) text += QStringLiteral(" with %1").arg(*p->applicationPath);
    return text;
  }
  if (const auto* p = kind.getIf<K::RunAppleScript>()) return QStringLiteral("Run AppleScript %1").arg(p->path);
  if (kind.is<K::ToggleConfigurationWindow>()) return QStringLiteral("Show/Hide Key Bindings Window");
  if (const auto* p = kind.getIf<K::Menu>()) {
    return QStringLiteral("Click Menu Items: %1").arg(p->menuItems.join(QStringLiteral(" -> ")));
  }
  if (const auto* p = kind.getIf<K::MenuCommand>()) {
    QString title = p->info.menuTitle;
    return QStringLiteral("Click Menu Items: %1").arg(title.replace(QStringLiteral("->"), QStringLiteral(" > ")));
  }
  if (kind.is<K::SwitchWindow>()) return QStringLiteral("Switch To Recent Window");
  if (const auto* p = kind.getIf<K::ExecuteFile>()) {
    QString text = QStringLiteral("Execute File %1").arg(p->path);
    if (p->argumentsText && !p->argumentsText->isEmpty()) {
      text += QStringLiteral(" With Parameters %1").arg(*p->argumentsText);
    }
    return text;
  }
  if (const auto* p = kind.getIf<K::RunShellCommand>()) return QStringLiteral("Run Shell Command %1").arg(p->command);
  if (kind.is<K::Sleep>()) return QStringLiteral("Sleep");
  if (const auto* p = kind.getIf<K::SimulateKeystroke>()) {
    return QStringLiteral("Simulate Keystroke %1").arg(p->keystroke.description());
  }
  if (const auto* p = kind.getIf<K::SwitchInputMethod>()) {
    return QStringLiteral("Switch Input Method To %1").arg(p->inputSourceID);
  }
  if (const auto* p = kind.getIf<K::FocusBrowserTab>()) {
    return QStringLiteral("Focus Browser Tab %1 in %2").arg(p->info.matchValue, browserName(p->info.browser));
  }
  if (const auto* p = kind.getIf<K::MoveResizeWindow>()) {
    return QStringLiteral("Move/Resize Window %1").arg(windowLayoutDescription(p->layout));
  }
  if (const auto* p = kind.getIf<K::ContinueFromInterruption>()) {
    return QStringLiteral("Continue From Interruption After %1 Seconds").arg(shortestNumberText(p->delay));
  }
  if (const auto* p = kind.getIf<K::StopKeySequenceAfterDelay>()) {
    return QStringLiteral("Stop Key Sequence After %1").arg(shortestNumberText(p->delay));
  }
  if (kind.is<K::ReWaitTriggerKeys>()) return QStringLiteral("Re-Wait Trigger Key");
  if (const auto* p = kind.getIf<K::InternalMethod>()) {
    return QStringLiteral("Internal Method (%1)").arg(internalMethodDebugText(p->info));
  }
  if (const auto* p = kind.getIf<K::GetFrontmostApp>()) {
    return QStringLiteral("Get Frontmost App's %1").arg(frontmostAppKindDescription(p->kind));
  }
  if (kind.is<K::GetLeaderKey>()) return QStringLiteral("Get Leader Key");
  if (const auto* p = kind.getIf<K::InsertText>()) {
    return QStringLiteral("Insert Text by %1")
        .arg(p->mode == K::InsertTextInfo::Mode::typing ? localized("Typing") : localized("Pasting"));
  }
  if (kind.is<K::ToggleInputActivityLogWindow>()) return QStringLiteral("Show/Hide Input Activity Log");
  return {};
}

}  // namespace editor
