/*
 * Derives a shortcut's words and drawing choices from its leader and trigger key codes. The help
 * sentence is first composed as Markdown, in a hold or a tap form depending on whether the leader
 * has hold info, and then flattened to plain text. The other functions answer what the capsule
 * needs for measuring and painting.
 */
#include "ui/KeyBindingShortcutCapsuleText.h"

#include <QStringList>
#include <QTextDocument>

#include "model/Assertion.h"
#include "model/KeyCodes.h"

namespace ui {

QString KeyBindingShortcutCapsuleText::leaderKeyAndTriggerKeysHelpText(const LeaderKey& leaderKey,
                                                                       const std::vector<int>& triggerKeys) {
  const QString leader = leaderKey.keyDisplayName();
  QStringList names;
  for (int keyCode : triggerKeys) names << displayString(keyCode);
  const QString triggers = names.join(QStringLiteral(", "));
  // One trigger key has no order to mention, so the phrase starts at two keys.
  const QString sequence = triggerKeys.size() >= 2 ? QStringLiteral(" in sequence") : QString();
  QString source;
  if (const auto* hold = leaderKey.holdInfo()) {
    source = QStringLiteral("**Hold** ") + leader + QStringLiteral(" and press ") + triggers + sequence +
             QStringLiteral(" to trigger the action");
    source += hold->keepsTapFunction ? QStringLiteral("; **tap it quickly** to input ") + leader
                                     : QStringLiteral("; the key's original function is removed.");
  } else {
    source = QStringLiteral("**Tap** ") + leader + QStringLiteral(" **quickly** and **then** press ") + triggers +
             sequence + QStringLiteral(" to trigger the action; hold ") + leader +
             QStringLiteral(" and press other keys to trigger its original function.");
  }
  // Passing through a document strips the ** marks, which would otherwise show up in the plain
  // text.
  QTextDocument document;
  document.setMarkdown(source);
  QString text = document.toPlainText();
  if (text.isEmpty() && !source.isEmpty()) {
    reportSoftAssertion(QStringLiteral("failed to parse key binding tooltip markdown"), QStringLiteral(__FILE__),
                        __LINE__);
    // The raw Markdown still tells the reader the shortcut, which an empty tooltip would not.
    return source;
  }
  // A paragraph break is never part of the sentence.
  return text.replace(QChar::ParagraphSeparator, QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString KeyBindingShortcutCapsuleText::triggerText(const std::vector<int>& triggerKeys) {
  QStringList names;
  for (int keyCode : triggerKeys) names << displayString(keyCode);
  return names.join(QLatin1Char(' '));
}

bool KeyBindingShortcutCapsuleText::leaderShowsSpaceSymbol(const LeaderKey& leaderKey) {
  // Names are compared, not codes, so the leader matches when its short name equals the one for
  // key code 49.
  return leaderKey.keyShortName() == displayString(49);
}

double KeyBindingShortcutCapsuleText::leaderOpacity(const LeaderKey& leaderKey) {
  const auto* hold = leaderKey.holdInfo();
  // The condition groups as (hold && !keepsTapFunction), so a leader without hold info gets 1.0.
  return hold && !hold->keepsTapFunction ? 0.7 : 1.0;
}

}  // namespace ui
