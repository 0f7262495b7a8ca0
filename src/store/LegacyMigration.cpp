/*
 * Rebuilds key bindings and disabled applications found in the user defaults as flat rows and
 * plain paths, and holds the row class with the older hint texts. The closures from
 * configurationStoreSources lead to legacyFlatRowsForMigration, which tries stored JSON text, then
 * a stored tree of entries, then the starter rows. The tree is walked recursively: each level
 * hands its key path and enabled state down, and each leaf is converted by action and, for URLs,
 * actionFromLegacyURLString. An entry that cannot be converted gives no rows while its siblings
 * still do. KeyAndActionRow shares only its action type constants with this conversion.
 */
#include "store/LegacyMigration.h"

#include <QFileInfo>
#include <QMetaType>
#include <QTimeZone>
#include <cmath>

#include "common/JSONDecoder.h"
#include "common/Paths.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "model/PreferenceKeys.h"
#include "platform/Workspace.h"
#include "platform/UserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"
#include "store/StarterKeyBindings.h"

namespace {

const QString kSourceFile = QStringLiteral("store/LegacyMigration.cpp");

// The line is a parameter so that each call can pass its own __LINE__; read in here, it would be
// the same for every report.
void softAssert(const QString& message, int line) { reportSoftAssertion(message, kSourceFile, line); }

bool isNumber(const QVariant& value) { return platform::UserDefaults::isNumber(value); }

bool isMap(const QVariant& value) { return value.typeId() == QMetaType::QVariantMap; }

// A missing key arrives as an invalid QVariant and ends up false, so an entry without "Disabled"
// counts as enabled. Any nonzero number counts as true, not just 1.
bool isTrueNumberOrBool(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (isNumber(value)) return value.toDouble() != 0;
  return false;
}

// Entries that are dictionaries, in order; anything else is reported and left out.
std::vector<QVariantMap> dictionaries(const QVariant& value) {
  std::vector<QVariantMap> out;
  // A value that is not a list gives an empty result without a report, which
  // legacyFlatRowsForMigration treats like having no old entries at all.
  if (value.typeId() != QMetaType::QVariantList) return out;
  for (const QVariant& element : value.toList()) {
    if (isMap(element)) {
      out.push_back(element.toMap());
    } else {
      softAssert(QStringLiteral("unexpectedly found a legacy key/action item with an unsupported shape"), __LINE__);
    }
  }
  return out;
}

// Nothing in the old entry is consulted for scope or leader key, so each migrated row gets the
// same ones. The id is random: rows from two runs over the same entry cannot be matched by it.
FlatKeysAndActionRow migratedRow(std::vector<int> keys, bool enabled, Action action) {
  FlatKeysAndActionRow row;
  row.id = QUuid::createUuid();
  row.enabled = enabled;
  row.applicationScope = ApplicationScope::allBut();
  row.keys = std::move(keys);
  row.action = std::move(action);
  row.holdContinuationIndexAfterAction = std::nullopt;
  row.leaderKey = LeaderKey::hold(KeyCodes::space, true);
  return row;
}

// The path of a URL as the legacy model read it: percent-decoded, without the
// query, and without a trailing slash.
QString decodedPath(const QUrl& url) {
  // isFinder compares this result as plain text, so a slash left at the end would make equal paths
  // differ. "/Applications/My%20App.app/" becomes "/Applications/My App.app"; the size test below
  // keeps the root "/" from becoming empty.
  QString path = url.path(QUrl::FullyDecoded);
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

}  // namespace

// ---- Migration of entries

std::vector<FlatKeysAndActionRow> LegacyPreferencesMigration::flatRows(const std::vector<QVariantMap>& legacyPropertyLists,
                                                                       const platform::Workspace* workspace) {
  std::vector<FlatKeysAndActionRow> rows;
  for (const QVariantMap& entry : legacyPropertyLists) {
    // Top-level entries start with no keys before them and no disabled group above them.
    std::vector<FlatKeysAndActionRow> entryRows = flatRows(entry, {}, true, workspace);
    rows.insert(rows.end(), std::make_move_iterator(entryRows.begin()), std::make_move_iterator(entryRows.end()));
  }
  return rows;
}

// Flattens one entry depth first, so rows keep the order of the tree. prefixKeys holds the key
// codes of the enclosing groups: a group on key 5 with a leaf on key 7 gives one row with the keys
// 5, 7. The group gets no row of its own.
std::vector<FlatKeysAndActionRow> LegacyPreferencesMigration::flatRows(const QVariantMap& entry,
                                                                       const std::vector<int>& prefixKeys,
                                                                       bool ancestorsEnabled,
                                                                       const platform::Workspace* workspace) {
  const QVariant keyCode = entry.value(QStringLiteral("KeyCode"));
  const QVariant actionValue = entry.value(QStringLiteral("Action"));
  const QVariantMap actionPropertyList = isMap(actionValue) ? actionValue.toMap() : QVariantMap{};
  const QVariant type = actionPropertyList.value(QStringLiteral("Type"));
  // A group needs a key code as much as a leaf does, because the code becomes part of every
  // descendant's key path. A missing or mistyped "Action" was already turned into an empty map
  // above, so the emptiness test covers both cases.
  if (entry.isEmpty() || !isNumber(keyCode) || actionPropertyList.isEmpty() ||
      type.typeId() != QMetaType::QString) {
    softAssert(QStringLiteral("Invalid legacy key/action row shape"), __LINE__);
    return {};
  }

  // Disabling is inherited: flat rows have no group row that could carry the flag, so each leaf
  // below a disabled group must come out disabled itself.
  const bool enabled = ancestorsEnabled && !isTrueNumberOrBool(entry.value(QStringLiteral("Disabled")));
  std::vector<int> keys = prefixKeys;
  keys.push_back(static_cast<int>(keyCode.toDouble()));
  const QString actionType = type.toString();

  if (actionType == KeyAndActionRow::groupActionType) {
    const QVariant children = actionPropertyList.value(QStringLiteral("GroupKeyAndActionPairs"));
    if (children.typeId() != QMetaType::QVariantList) return {};
    const QVariantList list = children.toList();
    // The whole list is checked before any child is converted, so a non-dictionary child never
    // leaves half a group behind. A child that is a dictionary but fails the shape test in the
    // recursive call drops out alone.
    for (const QVariant& child : list) {
      if (!isMap(child)) return {};  // a malformed group yields nothing, silently
    }
    std::vector<FlatKeysAndActionRow> rows;
    for (const QVariant& child : list) {
      // By now keys ends with this group's own key and enabled includes its flag, so the child
      // sees the whole chain above it.
      std::vector<FlatKeysAndActionRow> childRows = flatRows(child.toMap(), keys, enabled, workspace);
      rows.insert(rows.end(), std::make_move_iterator(childRows.begin()), std::make_move_iterator(childRows.end()));
    }
    return rows;
  }

  // Read after the group branch, so only a leaf's comment reaches a row. A comment that is not a
  // string is dropped, and the row is still migrated.
  const QVariant commentValue = entry.value(QStringLiteral("Comment"));
  const std::optional<QString> comment =
      commentValue.typeId() == QMetaType::QString ? std::optional<QString>(commentValue.toString()) : std::nullopt;
  std::optional<Action> migrated = action(actionPropertyList, actionType, comment, workspace);
  // Each path on which action returns nothing has raised its own soft assertion, so the row is
  // left out here without a second report.
  if (!migrated) return {};
  return {migratedRow(std::move(keys), enabled, std::move(*migrated))};
}

// Converts the action of a leaf. Groups do not get here, since flatRows handles them before
// calling; any other unknown type is reported and gives nothing.
std::optional<Action> LegacyPreferencesMigration::action(const QVariantMap& actionPropertyList,
                                                         const QString& actionType,
                                                         const std::optional<QString>& comment,
                                                         const platform::Workspace* workspace) {
  if (actionType == KeyAndActionRow::urlActionType) {
    const QVariant url = actionPropertyList.value(QStringLiteral("URL"));
    if (url.typeId() != QMetaType::QString) {
      softAssert(QStringLiteral("Invalid legacy URL action shape"), __LINE__);
      return std::nullopt;
    }
    return actionFromLegacyURLString(url.toString(), comment, workspace);
  }
  if (actionType == KeyAndActionRow::keystrokeActionType) {
    const QVariant keystroke = actionPropertyList.value(QStringLiteral("Keystroke"));
    if (!isNumber(keystroke)) {
      softAssert(QStringLiteral("Invalid legacy keystroke action shape"), __LINE__);
      return std::nullopt;
    }
    // One number packs the key code into its low eight bits and the modifiers into single bits
    // above. 780 is 512 + 256 + 12: key code 12 with shift and command. The bit worth 1024 is not
    // read.
    const qint64 v = static_cast<qint64>(keystroke.toDouble());
    Keystroke k;
    k.mainKeyCode = static_cast<int>(v & 255);
    k.cmd = (v & 256) != 0;
    k.shift = (v & 512) != 0;
    k.option = (v & 2048) != 0;
    k.control = (v & 4096) != 0;
    return Action(Action::Kind::SimulateKeystroke{k}, comment);
  }
  softAssert(QStringLiteral("Unsupported legacy action type"), __LINE__);
  return std::nullopt;
}

QString LegacyPreferencesMigration::migratedArgumentsText(const QString& legacyParameters) {
  // Text without the separator stays exactly as it was. With it, the arguments "a b", "c" and "d"
  // become three lines, the first still holding its space.
  if (!legacyParameters.contains(magicalSeparator)) return legacyParameters;
  // The separator stood between arguments, each of which could hold spaces.
  // The arguments text is split at line breaks when it has any, so one line
  // per argument keeps them apart and keeps each whole.
  const QStringList pieces = legacyParameters.split(magicalSeparator);
  QString text = pieces.join(QLatin1Char('\n'));
  if (!text.contains(QLatin1Char('\n'))) text += QLatin1Char('\n');
  return text;
}

std::optional<Action> LegacyPreferencesMigration::actionFromLegacyURLString(const QString& legacyText,
                                                                            const std::optional<QString>& comment,
                                                                            const platform::Workspace* workspace) {
  QString text = legacyText;
  // Both replacements must come before the parse: braces are not legal in a URL, so the strict
  // parser would reject the home placeholder. The separator placeholder turns into the text that
  // migratedArgumentsText later splits at.
  text.replace(homeDirectoryPlaceholder, common::paths::homeDirectory());
  text.replace(separatorPlaceholder, magicalSeparator);

  const QUrl url(text, QUrl::StrictMode);
  // Strict mode does not repair its input, so text with an unescaped space counts as invalid and
  // gives no action.
  if (text.isEmpty() || !url.isValid()) {
    softAssert(QStringLiteral("Invalid legacy action URL"), __LINE__);
    return std::nullopt;
  }
  const std::map<QString, QString> q = queryValuesByName(url);
  // A flag is on only with the exact value "yes"; a missing item, "Yes" or "1" leaves it off.
  const auto queryIs = [&](const char* name) {
    const auto it = q.find(QString::fromLatin1(name));
    return it != q.end() && it->second == QStringLiteral("yes");
  };
  const QString path = decodedPath(url);

  Action::Kind kind;
  // The first matching test decides, so the order matters: a URL with both the execute and the
  // hide flag becomes a file action. The flags also come before isFinder, so a flagged URL of the
  // Finder stays an application or file action.
  if (queryIs("execute-this-file")) {
    // The suffix is compared with case, and the query's parameters are not carried into a script
    // action.
    if (QFileInfo(path).suffix() == QStringLiteral("scpt")) {
      kind = Action::Kind::RunAppleScript{path};
    } else {
      // A missing item leaves the arguments unset, while an item with an empty value gives an
      // empty text.
      const auto parameters = q.find(QStringLiteral("percent-encoded-parameters"));
      std::optional<QString> argumentsText;
      if (parameters != q.end()) argumentsText = migratedArgumentsText(parameters->second);
      kind = Action::Kind::ExecuteFile{path, argumentsText};
    }
  } else if (queryIs("hide-app-if-running")) {
    kind = Action::Kind::OpenApp{path, true, std::nullopt, std::nullopt};
  } else if (queryIs("switch-to-previous-app")) {
    kind = Action::Kind::OpenApp{path, false, std::nullopt, true};
  } else if (isFinder(url, workspace)) {
    kind = Action::Kind::OpenFinder{};
  } else {
    // Stored in encoded form so that it parses back to the same URL; decoding would turn a %26
    // inside a query value into a real item separator.
    kind = Action::Kind::OpenURL{url.toString(QUrl::FullyEncoded), std::nullopt, std::nullopt, std::nullopt};
  }
  return Action(std::move(kind), comment);
}

std::map<QString, QString> LegacyPreferencesMigration::queryValuesByName(const QUrl& url) {
  std::map<QString, QString> values;
  if (!url.isValid() || !url.hasQuery()) return values;
  // Splitting works on the encoded text and decoding comes last, so an escaped separator stays
  // inside its value: "a=x%26y&b=1" gives "x&y" for a and "1" for b.
  const QString query = url.query(QUrl::FullyEncoded);
  for (const QString& item : query.split(QLatin1Char('&'))) {
    // Only the first equals sign divides the item: "k=a=b" gives "a=b", and "k=" gives an empty
    // value that is still recorded. A plus sign stays a plus, since percent-decoding does not turn
    // it into a space.
    const qsizetype equals = item.indexOf(QLatin1Char('='));
    if (equals < 0) continue;  // an item without a value
    const QString name = QUrl::fromPercentEncoding(item.left(equals).toUtf8());
    values[name] = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
  }
  return values;
}

bool LegacyPreferencesMigration::isFinder(const QUrl& url, const platform::Workspace* workspace) {
  // Without a workspace the answer is no, and an unflagged URL of the Finder is then migrated as
  // an ordinary OpenURL action.
  if (!url.isLocalFile() || !workspace) return false;
  const std::optional<QString> finderPath = workspace->pathForBundleIdentifier(QStringLiteral("com.apple.finder"));
  const QString path = decodedPath(url);
  return finderPath && *finderPath == path && workspace->applicationExists(path);
}

QStringList LegacyPreferencesMigration::normalizedDisabledApplicationPaths(const QStringList& values) {
  QStringList paths;
  for (const QString& value : values) {
    // A plain path is kept character for character, so a percent sign in it is not decoded. Only
    // file URLs go through decodedPath, which decodes and removes trailing slashes. Duplicates
    // stay in either case.
    if (value.startsWith(QLatin1Char('/'))) {
      paths << value;
      continue;
    }
    const QUrl url(value, QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile()) paths << decodedPath(url);
  }
  return paths;
}

// ---- Legacy sources over the preferences

std::vector<QVariantMap> LegacyPreferences::legacyKeyAndActionPairPropertyLists(const PreferencesManager& preferences) {
  const std::optional<QVariant> value = preferences.userDefaults().value(PreferenceKeys::LegacyKeyAndActionPairs);
  if (!value) return {};
  return dictionaries(*value);
}

std::vector<FlatKeysAndActionRow> LegacyPreferences::legacyFlatRowsForMigration(const PreferencesManager& preferences,
                                                                                const StarterRowsProvider& starterRows,
                                                                                const platform::Workspace* workspace) {
  const std::optional<QString> flatText = preferences.userDefaults().stringValue(PreferenceKeys::LegacyFlatKeysAndActionRows);
  // The flat text is used whole or not at all, because the return happens only after all rows are
  // decoded. Text that decodes to an empty list is still a result, and neither the tree nor the
  // starter rows are consulted then.
  if (flatText && !flatText->isEmpty()) {
    try {
      const common::JSONDecoder decoder = common::parseJSON(flatText->toUtf8());
      return decoder.decodeArray<FlatKeysAndActionRow>(&FlatKeysAndActionRow::fromJSON);
    } catch (const std::exception&) {
      // An undecodable text falls through to the older form, silently.
    }
  }
  const std::vector<QVariantMap> entries = legacyKeyAndActionPairPropertyLists(preferences);
  // The test is on the entries found, not on the rows made from them: if no entry can be
  // converted, the result is empty and the starter rows are not used.
  if (!entries.empty()) return LegacyPreferencesMigration::flatRows(entries, workspace);
  return starterRows ? starterRows() : StarterKeyBindings::starterFlatRows(workspace);
}

QStringList LegacyPreferences::legacyDisabledApplications(const PreferencesManager& preferences) {
  // The two lists are never merged. The suite's list is used when it holds at least one string,
  // even if normalizing then drops them all; an empty or absent one falls back to the app's own
  // defaults.
  if (const auto suite = preferences.disabledApplicationsDefaults()) {
    const std::optional<QStringList> suiteValue = suite->stringArrayValue(PreferenceKeys::LegacyDisabledApplications);
    if (suiteValue && !suiteValue->isEmpty()) {
      return LegacyPreferencesMigration::normalizedDisabledApplicationPaths(*suiteValue);
    }
  }
  const std::optional<QStringList> ownValue =
      preferences.userDefaults().stringArrayValue(PreferenceKeys::LegacyDisabledApplications);
  return LegacyPreferencesMigration::normalizedDisabledApplicationPaths(ownValue.value_or(QStringList{}));
}

ConfigurationStore::LegacySources LegacyPreferences::configurationStoreSources(
    const PreferencesManager& preferences, std::shared_ptr<platform::Workspace> workspace) {
  // The closures hold a bare pointer to the preferences, which must therefore outlive them, while
  // the captured shared pointer keeps the workspace alive. Nothing is read until a closure is
  // called.
  const PreferencesManager* source = &preferences;
  return ConfigurationStore::LegacySources{
      [source, workspace] { return legacyFlatRowsForMigration(*source, {}, workspace.get()); },
      [source] { return legacyDisabledApplications(*source); },
      [workspace] { return StarterKeyBindings::starterFlatRows(workspace.get()); },
  };
}

// ---- Legacy row model

KeyAndActionRow::KeyAndActionRow(std::shared_ptr<common::Clock> clock)
    : m_clock(clock ? std::move(clock) : common::Clock::system()) {}

void KeyAndActionRow::setDisabled(std::optional<double> value) {
  m_disabled = value;
  // Iterates over a copy because a listener may add another one, and growing the vector during the
  // loop would invalidate its iterators. A listener added that way first runs at the next call.
  // Setting the same value again notifies too.
  const auto listeners = m_disabledListeners;
  for (const auto& listener : listeners) listener();
}

// There is no way to remove a listener, so whatever it captures must stay valid as long as this
// row can change.
void KeyAndActionRow::addDisabledChangeListener(std::function<void()> listener) {
  m_disabledListeners.push_back(std::move(listener));
}

QDateTime KeyAndActionRow::distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()); }

// For a group the date is computed on each call through all its descendants, so a row must never
// be placed below itself.
std::optional<QDateTime> KeyAndActionRow::lastUsed() const {
  if (!isGroupActionType()) return m_lastUsed;
  if (m_groupKeyAndActionPairs.empty()) return std::nullopt;
  QDateTime latest = distantPast();
  for (const auto& child : m_groupKeyAndActionPairs) {
    // A null child counts like one that was never used. If no child has a date, the group returns
    // distantPast and not nothing, so its hint is bold, whereas a single unused row's is not.
    const QDateTime date = (child ? child->lastUsed() : std::nullopt).value_or(distantPast());
    if (date > latest) latest = date;
  }
  return latest;
}

void KeyAndActionRow::setLastUsed(const std::optional<QDateTime>& date) {
  if (isGroupActionType()) {
    softAssert(QStringLiteral("unexpectedly found a group type action while setting the enclosing row's lastUsed"),
               __LINE__);
  }
  // The date is stored even after the report, but lastUsed ignores it for as long as the row is a
  // group.
  m_lastUsed = date;
}

// Children set on a row of another type are kept but hidden; they appear once actionType names a
// group.
std::vector<std::shared_ptr<KeyAndActionRow>> KeyAndActionRow::groupKeyAndActionPairs() const {
  return isGroupActionType() ? m_groupKeyAndActionPairs : std::vector<std::shared_ptr<KeyAndActionRow>>{};
}

void KeyAndActionRow::setGroupKeyAndActionPairs(std::vector<std::shared_ptr<KeyAndActionRow>> rows) {
  m_groupKeyAndActionPairs = std::move(rows);
}

std::optional<QString> KeyAndActionRow::detail() const {
  if (!actionType) return std::nullopt;
  if (*actionType == urlActionType) return url;
  if (*actionType == keystrokeActionType) {
    // Modifiers alone give no text; a main key is required.
    if (!keystrokeMainKeyCode) return std::nullopt;
    Keystroke k;
    k.mainKeyCode = static_cast<int>(*keystrokeMainKeyCode);
    k.cmd = keystrokeCommandModifier != 0;
    k.shift = keystrokeShiftModifier != 0;
    k.option = keystrokeOptionModifier != 0;
    k.control = keystrokeControlModifier != 0;
    return k.description();
  }
  if (*actionType == groupActionType) {
    // A group named "Web" with three children reads "Web (3 child actions)". Without a name and
    // children the text is empty, which still counts as a value.
    QString text = groupName ? *groupName + QLatin1Char(' ') : QString();
    const size_t count = m_groupKeyAndActionPairs.size();
    if (count == 1) {
      text += QStringLiteral("(1 child action)");
    } else if (count > 1) {
      text += QStringLiteral("(") + QString::number(count) + QStringLiteral(" child actions)");
    }
    return text;
  }
  return std::nullopt;  // no text for an unknown type
}

// The result always holds a value. A comment that is set but empty still wins over the detail
// text.
std::optional<QString> KeyAndActionRow::hint() const {
  if (comment) return comment;
  if (const auto d = detail()) return d;
  return QString();
}

std::optional<int> KeyAndActionRow::keyCode() const {
  if (!keyCodeValue) return std::nullopt;
  return static_cast<int>(*keyCodeValue);
}

std::optional<double> KeyAndActionRow::secondsSinceLastUse() const {
  const std::optional<QDateTime> date = lastUsed();
  if (!date) return std::nullopt;
  const double elapsed = m_clock->now() - static_cast<double>(date->toMSecsSinceEpoch()) / 1000.0;
  // An infinite or NaN result is reported yet still returned, so both callers test for it again. A
  // date in the future gives a negative number.
  if (!std::isfinite(elapsed)) {
    softAssert(QStringLiteral("unexpectedly found a time interval since last used which is greater than infinity"),
               __LINE__);
  }
  return elapsed;
}

bool KeyAndActionRow::hintTextFontBold() const {
  const std::optional<double> elapsed = secondsSinceLastUse();
  if (!elapsed) return false;
  // Needs its own test because a comparison with NaN is false, which would leave the text regular.
  if (!std::isfinite(*elapsed)) return true;
  return *elapsed >= 432000;  // five days
}

double KeyAndActionRow::hintTextWhite() const {
  const std::optional<double> elapsed = secondsSinceLastUse();
  if (!elapsed || !std::isfinite(*elapsed)) return 0.9;
  if (*elapsed < 43200) return 0.6;  // used within twelve hours (or the clock was set back)
  return 0.9;
}

QColor KeyAndActionRow::hintTextColor() const {
  const double white = hintTextWhite();
  return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white), 1.0f);
}
