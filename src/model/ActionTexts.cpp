/*
 * Turns an action kind into the texts that describe it: a one-line description, a hint variant, an
 * accessory help text and the path of an application for the hint row. The description of a kind
 * visits the variant it holds and hands nested values to the smaller description overloads,
 * browserName and delayText, so a wording is defined in one place. Open App's common part comes
 * from openAppBase, which both the full and the hint text start from. Nothing here keeps state
 * between calls, but localized texts depend on the translation in force when they are built.
 */
#include "model/ActionTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <cmath>

#include "common/Overloaded.h"
#include "model/ModelTranslation.h"
#include "platform/Workspace.h"

namespace {

using K = Action::Kind;

// A localized format whose placeholders are filled in order.
QString format(const char* text, const QString& a) { return ModelTranslation::tr(text).arg(a); }
// Both values go in through a single arg call, so a "%2" inside the first value is not taken for a
// placeholder. Chaining two arg calls would substitute into text that came from the user.
QString format(const char* text, const QString& a, const QString& b) { return ModelTranslation::tr(text).arg(a, b); }

// The application's name: the last path component without its extension.
QString applicationName(const QString& path) {
  // Trailing slashes go first, otherwise the last component would be empty:
  // "/Applications/Safari.app/" becomes "/Applications/Safari.app" and ends as "Safari". The size
  // check stops the loop at a lone "/", for which the result is an empty name.
  QString name = path;
  while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
  // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole name.
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot at the start or the end does not count as an extension, so ".tool" and "tool." stay
  // whole. Only the last extension is cut: "a.b.app" gives "a.b".
  if (dot > 0 && dot < name.size() - 1) name.truncate(dot);
  return name;
}

// The path as a standardized absolute file path.
QString standardizedFilePath(const QString& path) {
  // An empty path stands for the current directory. A relative one is resolved against it below,
  // so the text depends on where the process runs.
  if (path.isEmpty()) return QDir::currentPath();
  const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
  // cleanPath works on the text alone: it folds "." and ".." and doubled slashes but neither
  // follows symbolic links nor checks that the file exists.
  return QDir::cleanPath(absolute);
}

// Fixed, unlocalized text in which only newValue varies. description() puts it into a localized
// frame as a value.
QString internalMethodDebugText(const K::InternalMethodInfo& info) {
  return QStringLiteral(
             "InternalMethodInfo(kind: setRequireReactivateOnce(params: SetRequireReactivateOnceParams(newValue: %1)))")
      .arg(info.kind.params.newValue ? QStringLiteral("true") : QStringLiteral("false"));
}

// Leaves out the switch-back and hide options, so that description() can append them and
// hintDescription() can use the text as it is.
QString openAppBase(const K::OpenApp& app) {
  QString text = format("Open App %1", applicationName(app.path));
  // Unset and empty arguments are treated alike, which avoids a dangling "with arguments" at the
  // end.
  if (app.launchArgumentsText && !app.launchArgumentsText->isEmpty()) {
    text += format(" with arguments %1", *app.launchArgumentsText);
  }
  return text;
}

using common::Overloaded;

}  // namespace

// Takes the shortest digits and the exponent from scientific notation, then places the decimal
// point itself. Exponents from -4 to 15 give plain notation, others give scientific: 0.0001 stays
// "0.0001", while 0.00001 becomes "1e-05".
QString delayText(double seconds) {
  // NaN and the infinities have no digits or exponent to split, so they must return before the
  // parsing below.
  if (std::isnan(seconds)) return QStringLiteral("nan");
  if (std::isinf(seconds)) return seconds < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
  // Negative zero compares equal to 0, so only signbit can tell "-0.0" from "0.0".
  if (seconds == 0) return std::signbit(seconds) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
  // Shortest round-trip digits and the decimal exponent.
  const QString scientific = QString::number(std::fabs(seconds), 'e', QLocale::FloatingPointShortest);
  // For 1500 the text is "1.5e+03", which leaves the digits "15" and the exponent 3. The sign was
  // dropped by fabs and is put back from the original number.
  const qsizetype e = scientific.indexOf(QLatin1Char('e'));
  QString digits = scientific.left(e);
  digits.remove(QLatin1Char('.'));
  const int exponent = scientific.mid(e + 1).toInt();
  const QString sign = seconds < 0 ? QStringLiteral("-") : QString();

  // A lone digit gets no point here, so 1e16 reads "1e+16", not "1.0e+16".
  if (exponent < -4 || exponent >= 16) {
    QString mantissa = digits.left(1);
    if (digits.size() > 1) mantissa += QLatin1Char('.') + digits.mid(1);
    // Pads the exponent to at least two digits; three-digit exponents such as 100 are kept whole.
    const QString expText = QString::number(std::abs(exponent)).rightJustified(2, QLatin1Char('0'));
    return sign + mantissa + QLatin1Char('e') + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+')) + expText;
  }
  // The zeros fill the gap between the point and the first digit: 0.25 has exponent -1 and needs
  // none, 0.001 has exponent -3 and gets two.
  if (exponent < 0) return sign + QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
  const qsizetype integerDigits = exponent + 1;
  // The digits end before or at the decimal point, so zeros fill the missing places and ".0"
  // follows: 1500 has digits "15" and four integer places, giving "1500.0". With more digits than
  // places the point goes between them, so 12.5 is "125" split after two.
  if (digits.size() <= integerDigits) {
    return sign + digits + QString(integerDigits - digits.size(), QLatin1Char('0')) + QStringLiteral(".0");
  }
  return sign + digits.left(integerDigits) + QLatin1Char('.') + digits.mid(integerDigits);
}

QString description(Action::Kind::InsertTextInfo::Mode mode) {
  return mode == K::InsertTextInfo::Mode::typing ? ModelTranslation::tr("Typing") : ModelTranslation::tr("Pasting");
}

// The switch has no default, so a compiler can warn when an enumerator is added without a text. A
// value outside the enumerators gives a null string.
QString description(Action::Kind::BrowserTabInfo::MatchKind matchKind) {
  switch (matchKind) {
    case K::BrowserTabInfo::MatchKind::exactURL: return ModelTranslation::tr("Exact URL");
    case K::BrowserTabInfo::MatchKind::urlContains: return ModelTranslation::tr("URL Contains");
    case K::BrowserTabInfo::MatchKind::titleContains: return ModelTranslation::tr("Title Contains");
  }
  return {};
}

QString description(Action::Kind::GetFrontmostAppKind kind) {
  switch (kind) {
    case K::GetFrontmostAppKind::bundleURL: return ModelTranslation::tr("Bundle URL");
    case K::GetFrontmostAppKind::localizedName: return ModelTranslation::tr("Localized Name");
    case K::GetFrontmostAppKind::bundleIdentifier: return ModelTranslation::tr("Bundle Identifier");
  }
  return {};
}

QString description(Action::Kind::GetLeaderKeyKind kind) {
  return kind == K::GetLeaderKeyKind::keyCodeText ? ModelTranslation::tr("Key Code Text")
                                                  : ModelTranslation::tr("Display Name");
}

QString browserName(Action::Kind::BrowserTabInfo::Browser browser) {
  switch (browser) {
    case K::BrowserTabInfo::Browser::safari: return QStringLiteral("Safari");
    case K::BrowserTabInfo::Browser::googleChrome: return QStringLiteral("Google Chrome");
    case K::BrowserTabInfo::Browser::microsoftEdge: return QStringLiteral("Microsoft Edge");
    case K::BrowserTabInfo::Browser::braveBrowser: return QStringLiteral("Brave Browser");
  }
  return {};
}

// These identifiers are lookup keys that hintTargetApplicationPath() passes to the workspace, so
// they must stay exact and untranslated.
QString browserBundleIdentifier(Action::Kind::BrowserTabInfo::Browser browser) {
  switch (browser) {
    case K::BrowserTabInfo::Browser::safari: return QStringLiteral("com.apple.Safari");
    case K::BrowserTabInfo::Browser::googleChrome: return QStringLiteral("com.google.Chrome");
    case K::BrowserTabInfo::Browser::microsoftEdge: return QStringLiteral("com.microsoft.edgemac");
    case K::BrowserTabInfo::Browser::braveBrowser: return QStringLiteral("com.brave.Browser");
  }
  return {};
}

// The overload set has no catch-all, so a kind added to the variant does not compile until it gets
// a text here. Optional parts are formatted separately and appended, which keeps a "%1" in an
// earlier value from being filled by a later one.
QString description(const Action::Kind& kind) {
  return std::visit(
      Overloaded{
          [](const K::Notification& v) { return format("Notification (title: \"%1\")", v.title); },
          [](const K::NotificationWithClick& v) {
            QString text = format("Notification (title: \"%1\")", v.info.title);
            // Only a URL click action adds a value of its own; with none the text is the same as
            // for a plain notification.
            switch (v.info.clickAction.kind) {
              case K::NotificationClickAction::Kind::none: break;
              case K::NotificationClickAction::Kind::openURL:
                text += format(" opens %1", v.info.clickAction.url);
                break;
              case K::NotificationClickAction::Kind::showKeyBindingsWindow:
                text += ModelTranslation::tr(" shows key bindings window");
                break;
            }
            return text;
          },
          [](const K::OpenURL& v) {
            QString text = format("Open URL %1", v.url);
            if (v.applicationPath) text += format(" with %1", *v.applicationPath);
            if (v.slotName) {
              // A slot name made only of spaces is trimmed to nothing and adds no slot text.
              const QString slot = v.slotName->trimmed();
              if (!slot.isEmpty()) text += format(" in slot %1", slot);
              if (v.brimbleBehavior == K::OpenURLBrimbleBehavior::replaceCurrentTab) {
                text += ModelTranslation::tr(" (replace current slot tab)");
              }
            }
            return text;
          },
          [](const K::OpenApp& v) {
            QString text = openAppBase(v);
            // An unset switch option counts as false. Switching back takes precedence over hiding
            // when both are set, and hintAccessoryHelpText() must keep the same order.
            if (v.switchToPreviousApp.value_or(false)) {
              text += ModelTranslation::tr(" (switch to previous app)");
            } else if (v.hideAppIfRunning) {
              text += ModelTranslation::tr(" (hide app if running)");
            }
            return text;
          },
          [](const K::OpenFinder&) { return ModelTranslation::tr("Open File Manager"); },
          [](const K::OpenFile& v) {
            QString text = format("Open File %1", v.filePath);
            if (v.applicationPath) text += format(" with %1", *v.applicationPath);
            return text;
          },
          [](const K::OpenFolder& v) {
            QString text = format("Open Folder %1", v.folderPath);
            if (v.applicationPath) text += format(" with %1", *v.applicationPath);
            return text;
          },
          [](const K::RunAppleScript& v) {
            return format("Run AppleScript %1 (cannot run on Linux)", standardizedFilePath(v.path));
          },
          [](const K::ToggleConfigurationWindow&) { return ModelTranslation::tr("Show/Hide Key Bindings Window"); },
          [](const K::Menu& v) { return format("Click Menu Items: %1", v.menuItems.join(QStringLiteral(" -> "))); },
          [](const K::MenuCommand& v) {
            // Works on a copy because the visited value is const. "File->Open" is shown as "File >
            // Open".
            QString title = v.info.menuTitle;
            title.replace(QStringLiteral("->"), QStringLiteral(" > "));
            return format("Click Menu Items: %1", title);
          },
          [](const K::SwitchWindow&) { return ModelTranslation::tr("Switch To Recent Window"); },
          [](const K::ExecuteFile& v) {
            QString text = format("Execute File %1", v.path);
            if (v.argumentsText && !v.argumentsText->isEmpty()) text += format(" With Parameters %1", *v.argumentsText);
            return text;
          },
          [](const K::RunShellCommand& v) { return format("Run Shell Command %1", v.command); },
          [](const K::Sleep&) { return ModelTranslation::tr("Sleep"); },
          [](const K::SimulateKeystroke& v) { return format("Simulate Keystroke %1", v.keystroke.description()); },
          [](const K::SwitchInputMethod& v) { return format("Switch Input Method To %1", v.inputSourceID); },
          [](const K::FocusBrowserTab& v) {
            return format("Focus Browser Tab %1 in %2", v.info.matchValue, browserName(v.info.browser));
          },
          [](const K::MoveResizeWindow& v) { return format("Move/Resize Window %1", description(v.layout)); },
          [](const K::ContinueFromInterruption& v) {
            return format("Continue From Interruption After %1 Seconds", delayText(v.delay));
          },
          [](const K::StopKeySequenceAfterDelay& v) {
            return format("Stop Key Sequence After %1", delayText(v.delay));
          },
          [](const K::ReWaitTriggerKeys&) { return ModelTranslation::tr("Re-Wait Trigger Key"); },
          [](const K::InternalMethod& v) { return format("Internal Method (%1)", internalMethodDebugText(v.info)); },
          [](const K::GetFrontmostApp& v) { return format("Get Frontmost App's %1", description(v.kind)); },
          [](const K::GetLeaderKey&) { return ModelTranslation::tr("Get Leader Key"); },
          [](const K::InsertText& v) { return format("Insert Text by %1", description(v.mode)); },
          [](const K::ToggleInputActivityLogWindow&) { return ModelTranslation::tr("Show/Hide Input Activity Log"); },
      },
      kind.value);
}

QString hintDescription(const Action::Kind& kind) {
  if (const auto* app = kind.getIf<K::OpenApp>()) return openAppBase(*app);
  return description(kind);
}

std::optional<QString> hintTargetApplicationPath(const Action::Kind& kind, const platform::Workspace* workspace) {
  // Turns an empty path into no value, so callers need to test only for absence.
  auto nonEmpty = [](const std::optional<QString>& path) -> std::optional<QString> {
    if (path && !path->isEmpty()) return path;
    return std::nullopt;
  };
  if (const auto* v = kind.getIf<K::OpenURL>()) return nonEmpty(v->applicationPath);
  if (const auto* v = kind.getIf<K::OpenFile>()) return nonEmpty(v->applicationPath);
  if (const auto* v = kind.getIf<K::OpenFolder>()) return nonEmpty(v->applicationPath);
  if (const auto* v = kind.getIf<K::OpenApp>()) return nonEmpty(v->path);
  if (const auto* v = kind.getIf<K::FocusBrowserTab>()) {
    // The workspace is optional, and without one the browser cannot be located, so there is no
    // path.
    if (!workspace) return std::nullopt;
    return workspace->pathForBundleIdentifier(browserBundleIdentifier(v->info.browser));
  }
  // The file manager is whichever the desktop opens folders with: no one program's path.
  if (kind.is<K::ToggleConfigurationWindow>()) return QCoreApplication::applicationFilePath();
  return std::nullopt;
}

std::optional<QString> hintAccessoryHelpText(const Action::Kind& kind) {
  if (const auto* app = kind.getIf<K::OpenApp>()) {
    // Same precedence as in description(): switching back hides the other option, so at most one
    // help text is given.
    if (app->switchToPreviousApp.value_or(false))
      return ModelTranslation::tr("Switch to previous app if already running.");
    if (app->hideAppIfRunning) return ModelTranslation::tr("Hide app if already running.");
  }
  return std::nullopt;
}

QString diagnosticsKindName(const Action::Kind& kind) { return kind.name(); }
