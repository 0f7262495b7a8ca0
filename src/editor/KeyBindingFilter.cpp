/*
 * Parses the quick-filter text and tests table rows against the result.
 * KeyBindingFilterExpression::from splits the text first into alternatives and then into
 * conditions, and parseFilterInput turns each condition into a column and a value. matches() asks
 * a KeyBindingRowSearchTexts whether a column holds the value; that object builds column texts
 * through searchableText on demand and keeps them. Its cache is indexed by column alone, so one
 * object must serve one row in one state. Status words and action kinds are searched in fixed
 * English, while displayText writes the filter back in localized form.
 */
#include "editor/KeyBindingFilter.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <algorithm>
#include <array>

#include "editor/EditorText.h"
#include "editor/ModelTexts.h"
#include "model/ActionTexts.h"
#include "model/KeyCodes.h"

namespace editor {

namespace {

// "or" needs white space on both sides, so "editor" stays whole, while "|" splits with or without
// spaces around it: "copy OR paste|cut" gives three alternatives.
const QString kAlternativePattern = QStringLiteral("\\s+(?i:or)\\s+|\\s*\\|\\s*");
// Applied to each alternative after the split above, which makes "and" bind tighter than "or". A
// comma always ends a condition: "keys: space, t" becomes "space" in the keys column and "t" in
// all columns.
const QString kConditionPattern = QStringLiteral("\\s+(?i:and)\\s+|\\s*,\\s*");

// Caps the backtracking of one match attempt so that a pathological pattern
// gives up (and counts as no match) instead of freezing the editor.
const QString kMatchLimit = QStringLiteral("(*LIMIT_MATCH=200000)");

QString keyNames(const std::vector<int>& keys, const QString& separator) {
  QStringList names;
  names.reserve(static_cast<qsizetype>(keys.size()));
  for (int key : keys) names.append(displayString(key));
  return names.join(separator);
}

// The directory is dropped here; app, file and folder targets stay findable by it because their
// detail term holds the full path.
QString pathName(const QString& path) { return deletingPathExtension(lastPathComponent(path)); }

}  // namespace

const std::vector<KeyBindingSearchColumn>& allSearchColumns() {
  static const std::vector<KeyBindingSearchColumn> columns{
      KeyBindingSearchColumn::all,   KeyBindingSearchColumn::keys,  KeyBindingSearchColumn::action,
      KeyBindingSearchColumn::target, KeyBindingSearchColumn::scope, KeyBindingSearchColumn::status};
  return columns;
}

// Fixed English whatever the interface language, and distinct per column, so qHash can use it as
// the column's identity.
QString rawValue(KeyBindingSearchColumn column) {
  switch (column) {
    case KeyBindingSearchColumn::all: return QStringLiteral("All");
    case KeyBindingSearchColumn::keys: return QStringLiteral("Keys");
    case KeyBindingSearchColumn::action: return QStringLiteral("Action");
    case KeyBindingSearchColumn::target: return QStringLiteral("Target");
    case KeyBindingSearchColumn::scope: return QStringLiteral("Scope");
    case KeyBindingSearchColumn::status: return QStringLiteral("Status");
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// Differs from rawValue where the table uses another word: keys reads "Shortcut" and status reads
// "Enabled". The untranslated titles are also words that columnForPrefix accepts, so they must
// stay in step with its lists.
QString displayTitle(KeyBindingSearchColumn column) {
  switch (column) {
    case KeyBindingSearchColumn::all: return {};
    case KeyBindingSearchColumn::keys: return localized("Shortcut");
    case KeyBindingSearchColumn::action: return localized("Action");
    case KeyBindingSearchColumn::target: return localized("Target");
    case KeyBindingSearchColumn::scope: return localized("Scope");
    case KeyBindingSearchColumn::status: return localized("Enabled");
  }
  return {};
}

std::optional<KeyBindingSearchColumn> columnForPrefix(const QString& prefix) {
  // Built once, on the first call, and only read afterwards.
  static const QHash<QString, KeyBindingSearchColumn> words = [] {
    QHash<QString, KeyBindingSearchColumn> map;
    const auto add = [&map](KeyBindingSearchColumn column, std::initializer_list<const char*> list) {
      // The words must be written in lower case, since only the typed prefix is lowered before the
      // lookup. A word listed under two columns would end up with the later one, because insert
      // replaces.
      for (const char* word : list) map.insert(QString::fromLatin1(word), column);
    };
    add(KeyBindingSearchColumn::all, {"all", "a"});
    add(KeyBindingSearchColumn::keys, {"shortcut", "shortcuts", "key", "keys", "k", "trigger", "triggers"});
    add(KeyBindingSearchColumn::action, {"action", "actions", "act", "kind", "type"});
    // "app" means the application an action opens, whereas "application" below means where the
    // binding is available.
    add(KeyBindingSearchColumn::target, {"target", "targets", "url", "app", "path"});
    add(KeyBindingSearchColumn::scope, {"scope", "scopes", "application", "applications"});
    add(KeyBindingSearchColumn::status, {"enabled", "status", "state"});
    return map;
  }();
  const auto it = words.constFind(prefix.toLower());
  if (it == words.constEnd()) return std::nullopt;
  return it.value();
}

// Covers the same two fields that operator== compares, so equal conditions hash alike. The value
// is hashed as typed: "K" and "k" are different conditions although they match the same rows.
size_t qHash(const KeyBindingFilterCondition& condition, size_t seed) {
  return qHashMulti(seed, rawValue(condition.column), condition.value);
}

// ---- Parsing

QStringList splitFilterText(const QString& text, const QString& pattern) {
  // The two fixed patterns are compiled once; Unicode properties make \s
  // match every Unicode white space character, as in ICU.
  static const QRegularExpression alternatives(kMatchLimit + kAlternativePattern,
                                               QRegularExpression::UseUnicodePropertiesOption);
  // Held apart from the alternatives because each is chosen by comparing the pattern text, not by
  // a flag.
  static const QRegularExpression conditions(kMatchLimit + kConditionPattern,
                                             QRegularExpression::UseUnicodePropertiesOption);
  // Declared outside the branches because `expression` may point to it until the function returns.
  QRegularExpression other;
  const QRegularExpression* expression = nullptr;
  if (pattern == kAlternativePattern) {
    expression = &alternatives;
  } else if (pattern == kConditionPattern) {
    expression = &conditions;
  } else {
    other = QRegularExpression(kMatchLimit + pattern, QRegularExpression::UseUnicodePropertiesOption);
    expression = &other;
  }
  if (!expression->isValid()) return {trimmedText(text)};

  QStringList pieces;
  // The two positions differ only after an empty match: the search steps over one character, but
  // that character still belongs to the next piece. Splitting "ab" with "x*" therefore gives an
  // empty piece, "a", "b" and another empty piece.
  qsizetype pieceStart = 0;
  qsizetype searchFrom = 0;
  while (searchFrom <= text.size()) {
    // A failed match, including one stopped by the work limit, ends the
    // splitting: the rest of the text stays one piece.
    const QRegularExpressionMatch match = expression->match(text, searchFrom);
    if (!match.hasMatch()) break;
    const qsizetype start = match.capturedStart(0);
    const qsizetype end = match.capturedEnd(0);
    pieces.append(trimmedText(text.mid(pieceStart, start - pieceStart)));
    pieceStart = end;
    // An empty match must not stop progress.
    searchFrom = end > start ? end : end + 1;
  }
  // The text after the last separator, or the whole text when nothing matched. "a|" ends with an
  // empty piece here, which from() skips.
  pieces.append(trimmedText(text.mid(pieceStart)));
  return pieces;
}

std::pair<KeyBindingSearchColumn, QString> parseFilterInput(const QString& text) {
  qsizetype separator = -1;
  // Only the first ":" or "=" separates, so later ones stay in the value: "target: a=b" searches
  // the target column for "a=b".
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char(':') || text.at(i) == QLatin1Char('=')) {
      separator = i;
      break;
    }
  }
  if (separator < 0) return {KeyBindingSearchColumn::all, text};
  const QString prefix = trimmedText(text.left(separator));
  const QString value = trimmedText(text.mid(separator + 1));
  if (const auto column = columnForPrefix(prefix)) return {*column, value};
  // An unknown word before the separator is ordinary text, so "12:30" is searched whole in all
  // columns rather than losing its "12:".
  return {KeyBindingSearchColumn::all, text};
}

// "keys: k, scope: files | sleep" yields two alternatives: the first holds "k" in keys and "files"
// in scope, the second holds "sleep" in all columns.
std::optional<KeyBindingFilterExpression> KeyBindingFilterExpression::from(const QString& text) {
  const QString trimmed = trimmedText(text);
  if (trimmed.isEmpty()) return std::nullopt;
  KeyBindingFilterExpression expression;
  for (const QString& alternativeText : splitFilterText(trimmed, kAlternativePattern)) {
    std::vector<KeyBindingFilterCondition> conditions;
    for (const QString& conditionText : splitFilterText(alternativeText, kConditionPattern)) {
      const QString condition = trimmedText(conditionText);
      if (condition.isEmpty()) continue;
      auto [column, value] = parseFilterInput(condition);
      // A half-typed "keys:" ends here. Kept, its empty value would match any row, because
      // contains() accepts an empty value.
      if (value.isEmpty()) continue;
      conditions.push_back({column, value});
    }
    // An alternative such as the one after the bar in "a |" has no conditions. Stored, it would
    // make matches() true for any row, since no condition could fail.
    if (!conditions.empty()) expression.alternatives.push_back(std::move(conditions));
  }
  // Callers get nothing instead of an expression without alternatives, which matches() would
  // answer with false for any row.
  if (expression.alternatives.empty()) return std::nullopt;
  return expression;
}

// ---- Matching

namespace {

// A "+" between a letter and another character that is not white space: the
// joiner of a combination ("Ctrl+K"), not the name of a key ("Keypad +").
bool isShortcutJoiner(const QString& text, qsizetype i) {
  // The bounds are checked before the neighbours are read. In "Ctrl++" the first "+" joins and the
  // second does not, as it follows no letter, so the key "+" survives. A digit before the "+" does
  // not count either: "F1+K" stays one word.
  return text.at(i) == QLatin1Char('+') && i > 0 && i + 1 < text.size() && text.at(i - 1).isLetter() &&
         !text.at(i + 1).isSpace();
}

// Without white space or "+" in the value, normalising the text changes
// nothing the value could match.
bool isPlainWord(const QString& value) {
  return std::none_of(value.begin(), value.end(), [](QChar c) { return c.isSpace() || c == QLatin1Char('+'); });
}

// Must exceed the highest rank below. matches() walks the ranks up to this number, and a condition
// ranked beyond it would never be tested and so count as met.
constexpr int kColumnCostRanks = 6;

// Relative cost of building a column's search text.
int columnCostRank(KeyBindingSearchColumn column) {
  // The whole text comes last because building it also builds the text of the five other columns.
  switch (column) {
    case KeyBindingSearchColumn::status: return 0;
    case KeyBindingSearchColumn::action: return 1;
    case KeyBindingSearchColumn::scope: return 2;
    case KeyBindingSearchColumn::target: return 3;
    case KeyBindingSearchColumn::keys: return 4;
    case KeyBindingSearchColumn::all: return 5;
  }
  // A value outside the enumerators still gets a rank the loop in matches() reaches.
  return 5;
}

bool isAsciiText(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The lower-cased form of an ASCII text, a null string otherwise. For ASCII
// texts, case-insensitive containment is containment of the lower-cased forms.
QString foldedAscii(const QString& text) { return isAsciiText(text) ? text.toLower() : QString(); }

// Case-folded words of a shortcut text: split at white space, commas and the
// "+" that joins a modifier to a key ("Ctrl+K"); a lone "+" is a key name.
// "then" only joins keys ("Space, then T"), so "space t" finds that shortcut.
QStringList searchWords(const QString& text) {
  // "Tap Ctrl+K, then T" becomes "tap", "ctrl", "k", "t", so the value "k t" finds it as two
  // neighbouring words.
  QStringList words;
  QString word;
  const auto add = [&] {
    // Neighbouring separators, such as a comma followed by a space, leave an empty word that is
    // dropped here.
    if (!word.isEmpty() && word.compare(QLatin1String("then"), Qt::CaseInsensitive) != 0) words << word.toCaseFolded();
    word.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isSpace() || c == QLatin1Char(',') || isShortcutJoiner(text, i)) {
      add();
      continue;
    }
    word += c;
  }
  // The last word has no separator after it, so it is added here.
  add();
  return words;
}

// Whether `wanted` appears in `words` as a run of whole, consecutive words.
bool containsWordRun(const QStringList& words, const QStringList& wanted) {
  // A value made only of separators or the word "then" leaves nothing to look for and matches.
  if (wanted.isEmpty()) return true;
  // Words are compared whole, so "ct" does not find "ctrl". When more words are wanted than exist,
  // the loop body does not run.
  for (qsizetype start = 0; start + wanted.size() <= words.size(); ++start) {
    if (std::equal(wanted.begin(), wanted.end(), words.begin() + start)) return true;
  }
  return false;
}

}  // namespace

const QString& KeyBindingRowSearchTexts::text(const FlatKeysAndActionRow& row, KeyBindingSearchColumn column) {
  // The enumerator's number is the slot in all the cache arrays, so a new column needs larger
  // arrays as well as its own cases.
  const auto index = static_cast<size_t>(column);
  // Once the slot is filled, `row` is no longer looked at; passing another row would return the
  // first row's text.
  if (!m_texts[index]) {
    // The whole text reuses the column texts that other conditions built.
    m_texts[index] = column == KeyBindingSearchColumn::all ? allText(row) : searchableText(row, column);
  }
  // The reference points into this object and stays good while the object lives and is not
  // assigned to. allText relies on that while it fills other slots.
  return *m_texts[index];
}

bool KeyBindingRowSearchTexts::contains(const FlatKeysAndActionRow& row, KeyBindingSearchColumn column,
                                        const QString& value, const QString& foldedValue) {
  const auto index = static_cast<size_t>(column);
  const QString& whole = text(row, column);
  if (value.isEmpty()) return true;
  if (column == KeyBindingSearchColumn::keys) {
    // Split line by line, so that a run of words cannot begin at the end of one line and finish on
    // the next.
    if (!m_keyWords) {
      m_keyWords.emplace();
      for (const QString& line : whole.split(QLatin1Char('\n'))) m_keyWords->push_back(searchWords(line));
    }
    // Both sides are case-folded by searchWords, so this column ignores `foldedValue`.
    const QStringList wanted = searchWords(value);
    return std::any_of(m_keyWords->begin(), m_keyWords->end(),
                       [&](const QStringList& words) { return containsWordRun(words, wanted); });
  }
  // Null, as opposed to empty, marks a value that is not ASCII; such a value goes to the localized
  // comparison below.
  if (!foldedValue.isNull()) {
    // For a text that is not ASCII a null string is stored, so the check is not repeated for the
    // next condition.
    if (!m_folded[index]) m_folded[index] = foldedAscii(whole);
    const QString& folded = *m_folded[index];
    if (!folded.isNull()) {
      // Lower-casing ASCII commutes with normalizing.
      if (folded.contains(foldedValue)) return true;
      if (isPlainWord(value)) return false;
      if (!m_normalizedFolded[index]) m_normalizedFolded[index] = normalizedSearchText(folded);
      // The value "ctrl+k" misses the text "ctrl k" above but finds it here, where both read "ctrl
      // k". Line breaks also become spaces, so a value with a space can match across two lines of
      // the text.
      return m_normalizedFolded[index]->contains(normalizedSearchText(foldedValue));
    }
  }
  // Taken when the value or the text has characters outside ASCII. The raw texts are tried first,
  // so the normalized copy is built only if they fail and the value could profit from it.
  if (localizedCaseInsensitiveContains(whole, value)) return true;
  if (isPlainWord(value)) return false;
  if (!m_normalized[index]) m_normalized[index] = normalizedSearchText(whole);
  return localizedCaseInsensitiveContains(*m_normalized[index], normalizedSearchText(value));
}

QString KeyBindingRowSearchTexts::allText(const FlatKeysAndActionRow& row) {
  // Asks text() for the five other columns but not for `all`, which would recurse without end. The
  // pieces and their order mirror the `all` case of searchableText; change both together. Here the
  // shortcut is plain text, so an unprefixed "t" also finds "tap".
  QStringList pieces{text(row, KeyBindingSearchColumn::status), text(row, KeyBindingSearchColumn::keys),
                     text(row, KeyBindingSearchColumn::action)};
  if (const QString& target = text(row, KeyBindingSearchColumn::target); !target.isEmpty()) pieces << target;
  pieces << text(row, KeyBindingSearchColumn::scope);
  if (row.action.actionDescription) pieces << *row.action.actionDescription;
  pieces << actionKindDescription(row.action.kind);
  return pieces.join(QLatin1Char('\n'));
}

bool KeyBindingFilterExpression::matches(const FlatKeysAndActionRow& row) const {
  // The texts built here are thrown away on return; use the other overload to test the same row
  // repeatedly.
  KeyBindingRowSearchTexts texts;
  return matches(row, texts);
}

bool KeyBindingFilterExpression::matches(const FlatKeysAndActionRow& row, KeyBindingRowSearchTexts& texts) const {
  if (alternatives.empty()) return false;
  for (const auto& alternative : alternatives) {
    // Every condition must hold, so the cheap columns are tested first and
    // the costly texts are built only for rows that pass them.
    bool all = true;
    // For "keys: k, status: yes" the status is tested first although it was typed second. A
    // disabled row fails there, and its shortcut text is not built.
    for (int rank = 0; rank < kColumnCostRanks && all; ++rank) {
      for (const auto& condition : alternative) {
        if (columnCostRank(condition.column) != rank) continue;
        if (!texts.contains(row, condition.column, condition.value, foldedAscii(condition.value))) {
          all = false;
          // Leaves this rank's conditions; the `all` test in the outer loop then stops the
          // remaining ranks.
          break;
        }
      }
    }
    // One alternative that holds is enough, so later ones are not tested.
    if (all) return true;
  }
  return false;
}

QString KeyBindingFilterExpression::displayText() const {
  QStringList alternativeTexts;
  for (const auto& alternative : alternatives) {
    QStringList conditionTexts;
    for (const auto& condition : alternative) {
      // This column has no title, and a bare value already means all columns to the parser.
      if (condition.column == KeyBindingSearchColumn::all) {
        conditionTexts.append(condition.value);
      } else {
        // Both arguments go into one arg() call, so a "%1" typed by the user in the value is not
        // taken as a placeholder.
        conditionTexts.append(localized("%1: %2").arg(displayTitle(condition.column), condition.value));
      }
    }
    alternativeTexts.append(conditionTexts.join(localized(" AND ")));
  }
  return alternativeTexts.join(localized(" OR "));
}

QString normalizedSearchText(const QString& text) {
  // One pass: a "+" that joins a modifier to what follows ("Ctrl+K") becomes
  // a space, runs of white space one space, both ends trimmed.
  QString out(text.size(), Qt::Uninitialized);
  // The result cannot outgrow the input: a space is written only in place of at least one
  // character that was skipped.
  QChar* data = out.data();
  qsizetype length = 0;
  bool pendingSpace = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isSpace() || isShortcutJoiner(text, i)) {
      // Nothing is written yet, only remembered. White space at the start is ignored as `length`
      // is still 0, and white space at the end is dropped as no character follows to trigger the
      // write. "  Ctrl+K  x " becomes "Ctrl K x".
      pendingSpace = length > 0;
      continue;
    }
    if (pendingSpace) data[length++] = QLatin1Char(' ');
    pendingSpace = false;
    data[length++] = c;
  }
  // Cuts off the tail of the buffer that was never written.
  out.truncate(length);
  return out;
}

// ---- Search texts

QString keyBindingLeaderKeySearchText(const LeaderKey& leaderKey) {
  if (const auto* tap = leaderKey.tapInfo()) return QStringLiteral("tap ") + hotKeyText(tap->hotKey);
  // A leader key is taken to be either a tap or a hold, so the hold data is expected whenever
  // there is no tap data.
  const auto* hold = leaderKey.holdInfo();
  // Both the key's name and its number are included, so either one finds the row.
  return QStringLiteral("hold ") + displayString(hold->keyCode) + QLatin1Char(' ') + QString::number(hold->keyCode) +
         (hold->keepsTapFunction ? QStringLiteral(" keeps quick tap behavior")
                                 : QStringLiteral(" removes quick tap behavior"));
}

// The same words as the first line of keysSearchText.
QString keyBindingTriggerSearchText(const FlatKeysAndActionRow& row) {
  return keyBindingLeaderKeySearchText(row.leaderKey) + QLatin1Char(' ') + keyNames(row.keys, QStringLiteral(" "));
}

// The fixed English counterpart of conflictTriggerText, and the same words as the second line of
// keysSearchText.
QString keyBindingConflictTriggerText(const FlatKeysAndActionRow& row) {
  QString leader;
  if (const auto* tap = row.leaderKey.tapInfo()) {
    leader = QStringLiteral("Tap ") + hotKeyText(tap->hotKey);
  } else {
    leader = QStringLiteral("Hold ") + displayString(row.leaderKey.holdInfo()->keyCode);
  }
  return leader + QStringLiteral(", then ") + keyNames(row.keys, QStringLiteral(", "));
}

QString keyBindingActionKindText(const Action::Kind& kind) {
  using C = Action::Kind::Case;
  switch (kind.kindCase()) {
    case C::notification:
    // Both notification kinds share one text, so "action: notification" finds either; the two menu
    // kinds below do the same.
    case C::notificationWithClick: return QStringLiteral("Notification");
    case C::openURL: return QStringLiteral("Open URL");
    case C::openApp: return QStringLiteral("Open App");
    case C::openFile: return QStringLiteral("Open File");
    case C::openFolder: return QStringLiteral("Open Folder");
    case C::runAppleScript: return QStringLiteral("Run AppleScript");
    case C::menu:
    case C::menuCommand: return QStringLiteral("Menu Command");
    case C::executeFile: return QStringLiteral("Execute File");
    case C::runShellCommand: return QStringLiteral("Run Shell Command");
    case C::simulateKeystroke: return QStringLiteral("Simulate Keystroke");
    case C::switchInputMethod: return QStringLiteral("Switch Input Method");
    case C::focusBrowserTab: return QStringLiteral("Focus Browser Tab");
    case C::moveResizeWindow: return QStringLiteral("Move/Resize Window");
    case C::continueFromInterruption: return QStringLiteral("Continue From Interruption");
    case C::stopKeySequenceAfterDelay: return QStringLiteral("Stop Key Sequence After Delay");
    case C::internalMethod: return QStringLiteral("Internal Method");
    case C::getFrontmostApp: return QStringLiteral("Get Frontmost App");
    case C::getLeaderKey: return QStringLiteral("Get Leader Key");
    case C::insertText: return QStringLiteral("Insert Text");
    case C::openFinder: return QStringLiteral("Open File Manager");
    case C::toggleConfigurationWindow: return QStringLiteral("Toggle Key Bindings");
    case C::switchWindow: return QStringLiteral("Switch Window");
    case C::sleep: return QStringLiteral("Sleep");
    case C::reWaitTriggerKeys: return QStringLiteral("Re-Wait Trigger Key");
    case C::toggleInputActivityLogWindow: return QStringLiteral("Toggle Input Activity Log");
  }
  return {};
}

// A bag of words to search in, not a sentence to show; scopeDisplayText provides the readable
// form.
QString keyBindingFilterSearchText(const ApplicationScope& scope) {
  QStringList words;
  if (scope.isOnly()) {
    words << QStringLiteral("only applications");
  } else {
    words << QStringLiteral("all applications") << QStringLiteral("except");
  }
  // Sorted so that the same scope always reads the same.
  for (const QString& path : scope.sortedPaths()) {
    const QString last = lastPathComponent(path);
    // The path, its last component and that name without its extension stand side by side, so a
    // value can match any of these forms.
    words << path << last << deletingPathExtension(last);
  }
  return words.join(QLatin1Char(' '));
}

// Splits an action's target into up to three terms. A kind without a branch, such as sleep, leaves
// all of them unset, which targetSearchText treats as no target. ActionListPresentation makes a
// similar split for display, with labels and localized wording that are not wanted here.
ActionTargetSearchTerms actionTargetSearchTerms(const Action& action) {
  using K = Action::Kind;
  const K& kind = action.kind;
  ActionTargetSearchTerms terms;
  if (const auto* p = kind.getIf<K::Notification>()) {
    terms.primary = p->title;
  } else if (const auto* p = kind.getIf<K::NotificationWithClick>()) {
    terms.primary = p->info.title;
    // Only a click that opens a URL has something to search for; other click actions leave the
    // term unset.
    if (p->info.clickAction.kind == K::NotificationClickAction::Kind::openURL) {
      terms.secondary = p->info.clickAction.url;
    }
  } else if (const auto* p = kind.getIf<K::OpenURL>()) {
    terms.primary = p->url;
    QStringList pieces;
    if (p->applicationPath) pieces << pathName(*p->applicationPath);
    if (p->slotName) {
      const QString slot = trimmedText(*p->slotName);
      if (!slot.isEmpty()) pieces << slot;
      // Tested inside the slot branch, so the behaviour is searchable only when a slot name is
      // set, even a blank one.
      if (p->brimbleBehavior == K::OpenURLBrimbleBehavior::replaceCurrentTab) {
        pieces << localized("replace current slot tab");
      }
    }
    if (!pieces.isEmpty()) terms.secondary = pieces.join(QLatin1Char(' '));
  } else if (const auto* p = kind.getIf<K::OpenApp>()) {
    terms.primary = pathName(p->path);
    terms.secondary = p->launchArgumentsText;
    terms.detail = p->path;
  } else if (const auto* p = kind.getIf<K::OpenFile>()) {
    terms.primary = pathName(p->filePath);
    if (p->applicationPath) terms.secondary = pathName(*p->applicationPath);
    terms.detail = p->filePath;
  } else if (const auto* p = kind.getIf<K::OpenFolder>()) {
    terms.primary = pathName(p->folderPath);
    if (p->applicationPath) terms.secondary = pathName(*p->applicationPath);
    terms.detail = p->folderPath;
  } else if (const auto* p = kind.getIf<K::RunAppleScript>()) {
    terms.primary = pathName(p->path);
    terms.detail = p->path;
  } else if (const auto* p = kind.getIf<K::ExecuteFile>()) {
    terms.primary = pathName(p->path);
    terms.detail = p->path;
  } else if (const auto* p = kind.getIf<K::Menu>()) {
    terms.primary = p->menuItems.join(QStringLiteral(" > "));
  } else if (const auto* p = kind.getIf<K::MenuCommand>()) {
    // replace() edits in place, so it works on a copy. "File->New" becomes "File > New", the form
    // the menu item list above also takes.
    QString title = p->info.menuTitle;
    terms.primary = title.replace(QStringLiteral("->"), QStringLiteral(" > "));
  } else if (const auto* p = kind.getIf<K::RunShellCommand>()) {
    terms.primary = p->command;
  } else if (const auto* p = kind.getIf<K::SwitchInputMethod>()) {
    terms.primary = p->inputSourceID;
  } else if (const auto* p = kind.getIf<K::SimulateKeystroke>()) {
    terms.primary = p->keystroke.description();
  } else if (const auto* p = kind.getIf<K::FocusBrowserTab>()) {
    terms.primary = p->info.matchValue;
    terms.secondary = ::browserName(p->info.browser) + QLatin1Char(' ') + matchKindDescription(p->info.matchKind);
    // An optional is passed on as it is: without a fallback the detail stays unset.
    terms.detail = p->info.normalizedFallbackURL();
  } else if (const auto* p = kind.getIf<K::MoveResizeWindow>()) {
    terms.primary = windowLayoutDescription(p->layout);
  } else if (const auto* p = kind.getIf<K::InternalMethod>()) {
    terms.primary = internalMethodDebugText(p->info);
  } else if (const auto* p = kind.getIf<K::GetFrontmostApp>()) {
    terms.primary = frontmostAppKindDescription(p->kind);
  } else if (const auto* p = kind.getIf<K::GetLeaderKey>()) {
    if (p->kind == K::GetLeaderKeyKind::displayName) terms.primary = localized("Display Name");
    if (p->kind == K::GetLeaderKeyKind::keyCodeText) terms.primary = localized("Key Code");
  } else if (const auto* p = kind.getIf<K::InsertText>()) {
    terms.primary = p->mode == K::InsertTextInfo::Mode::typing ? localized("Typing") : localized("Pasting");
    terms.secondary = p->text;
  }
  return terms;
}

namespace {

QString targetSearchText(const Action& action) {
  const ActionTargetSearchTerms terms = actionTargetSearchTerms(action);
  QStringList lines;
  // The braces need four values of one type, here optional strings. The user's description is
  // included, so "target: word" finds it too.
  for (const auto& term : {terms.primary, terms.secondary, terms.detail, action.actionDescription}) {
    if (term) lines << *term;
  }
  return lines.join(QLatin1Char('\n'));
}

QString statusSearchText(bool enabled) {
  // Synonyms, so that "enabled: yes" finds enabled rows and "enabled: off" finds disabled ones.
  return enabled ? QStringLiteral("enabled on active yes true") : QStringLiteral("disabled off inactive no false");
}

QString keysSearchText(const FlatKeysAndActionRow& row) {
  // Built in one buffer: the filter runs this for every row on every change.
  const QString leader = keyBindingLeaderKeySearchText(row.leaderKey);
  QString names;
  QString listed;
  // A guess at the length per key; longer names only cost another allocation.
  names.reserve(static_cast<qsizetype>(row.keys.size()) * 6);
  listed.reserve(static_cast<qsizetype>(row.keys.size()) * 7);
  for (size_t i = 0; i < row.keys.size(); ++i) {
    const QString name = displayString(row.keys[i]);
    if (i > 0) {
      names += QLatin1Char(' ');
      listed += QStringLiteral(", ");
    }
    names += name;
    listed += name;
  }
  // Repeats the wording of keyBindingConflictTriggerText; keep both alike.
  QString conflictLeader;
  if (const auto* tap = row.leaderKey.tapInfo()) {
    conflictLeader = QStringLiteral("Tap ") + hotKeyText(tap->hotKey);
  } else {
    conflictLeader = QStringLiteral("Hold ") + displayString(row.leaderKey.holdInfo()->keyCode);
  }
  QString text;
  // The fixed pieces add up to 11 characters (one space, three line breaks and the seven of ",
  // then "), so 16 leaves a little room.
  text.reserve(2 * leader.size() + 2 * names.size() + conflictLeader.size() + listed.size() + 16);
  // Four lines follow: leader with keys, the conflict wording, the leader alone and the keys
  // alone. contains() splits at the line breaks and searches each line separately.
  text += leader;
  text += QLatin1Char(' ');
  text += names;
  text += QLatin1Char('\n');
  text += conflictLeader;
  text += QStringLiteral(", then ");
  text += listed;
  text += QLatin1Char('\n');
  text += leader;
  text += QLatin1Char('\n');
  text += names;
  return text;
}

}  // namespace

// Builds the text afresh on each call; KeyBindingRowSearchTexts adds the caching.
QString searchableText(const FlatKeysAndActionRow& row, KeyBindingSearchColumn column) {
  switch (column) {
    case KeyBindingSearchColumn::keys: return keysSearchText(row);
    case KeyBindingSearchColumn::action: return keyBindingActionKindText(row.action.kind);
    case KeyBindingSearchColumn::target: return targetSearchText(row.action);
    case KeyBindingSearchColumn::scope: return keyBindingFilterSearchText(row.applicationScope);
    case KeyBindingSearchColumn::status: return statusSearchText(row.enabled);
    // Has to give the same text as KeyBindingRowSearchTexts::allText, which assembles it from
    // cached columns.
    case KeyBindingSearchColumn::all: {
      QStringList pieces;
      pieces << statusSearchText(row.enabled) << keysSearchText(row) << keyBindingActionKindText(row.action.kind);
      const QString target = targetSearchText(row.action);
      // An action without a target adds no blank line.
      if (!target.isEmpty()) pieces << target;
      pieces << keyBindingFilterSearchText(row.applicationScope);
      if (row.action.actionDescription) pieces << *row.action.actionDescription;
      pieces << actionKindDescription(row.action.kind);
      return pieces.join(QLatin1Char('\n'));
    }
  }
  return {};
}

}  // namespace editor
