#pragma once
// Flat key-binding rows and the command trees that store them, as untyped
// JSON. Pure functions: the callers load and save the document.
#include <QJsonArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <memory>
#include <vector>

#include "cli/JSONValue.h"
#include "cli/Options.h"
#include "cli/ShortcutParsing.h"

namespace common::json {
struct Tree;
}
namespace common::configurationRules {
struct Problem;
}

namespace cli {

using Rows = QJsonArray;

QString newUUIDString();  // 36 upper-case characters
QJsonObject defaultApplicationScope();

std::optional<QString> idOf(const QJsonValue& row);
QJsonValue keyBindingWithID(const QJsonValue& row, const QString& id);
QJsonValue keyBindingWithEnabled(const QJsonValue& row, bool enabled);
std::optional<qint64> holdLeaderKeyCode(const QJsonValue& row);
QJsonValue identityValue(const QJsonValue& row);
QString identity(const QJsonValue& row);

// The leader a row stands for: its "leaderKey", or for older rows without one
// the leader of "spaceOrCommand" (Space held, or Command tapped). nullopt when
// the row names no leader that the app can read.
std::optional<QJsonValue> effectiveLeaderKey(const QJsonValue& row);
// The leader under which a row is stored in the trees: its own "leaderKey",
// else the legacy leader; never null, so the app can read every tree written.
QJsonValue treeLeaderKey(const QJsonValue& row);
// Whether the app can read `leaderKey` as a leader key.
bool isReadableLeaderKey(const QJsonValue& leaderKey);
// Whether `action` is an action object the app can read (one kind member).
bool isReadableAction(const QJsonValue& action);

QJsonObject commandTreeAction(const QJsonValue& row, qint64 order);
// Why the app would refuse `row` once this tool stores it in the trees (the
// shared configuration rules applied to its tree entry, leader and keys);
// nothing when the app loads it.
std::optional<QString> unloadableBindingProblem(const QJsonValue& row);
// Why the app would refuse a whole document (the shared rules): the key
// binding at fault, with its shortcut, action and id, or the member, and the
// reason; nothing when the app loads it.
std::optional<QString> unloadableDocumentProblem(const QJsonObject& document);
// The same text for a problem the shared rules found in `document`; a path
// into the document is shown as `shownPath` (its place in the file as read).
QString describeDocumentProblem(const QJsonObject& document, const common::configurationRules::Problem& problem,
                                const QString& shownPath);
// Whether the app loads the document: the same answer as the shared rules
// check of the whole of it, with its trees checked on several threads.
bool isLoadableDocument(const QJsonObject& document);
// The most keys of any path through the trees (nodes below a tree's root).
qsizetype longestKeySequence(const QJsonArray& trees);
QJsonArray makeCommandTrees(const Rows& rows);
// The trees of `rows` together with the rows that flattening them gives back.
struct CommandTreesBuild {
  QJsonArray trees;
  Rows rows;
};
CommandTreesBuild buildCommandTrees(const Rows& rows);
// Command trees built from rows, kept in a compact form until they are
// written: `encode` gives the same bytes as the shared writer writing
// `toJSON()` at `depth`, without building the JSON objects first.
class CommandForest {
 public:
  struct Node;
  struct Tree;
  CommandForest();
  ~CommandForest();
  QJsonArray toJSON() const;
  QByteArray encode(int depth) const;
  JSONPieces encodePieces(int depth) const;
  // Whether the app loads these trees: the shared rules applied to every
  // tree, node and binding entry, as they are checked in a whole document,
  // on several threads and without building the trees' JSON.
  bool isLoadable() const;

  std::vector<Tree> trees;
};

// The flat rows of a document, in flat-list order. Rows read from the trees
// are built only when asked for, and their tree entries are reused when the
// trees are built again, so that a change to one binding of a large file does
// not rebuild every other one.
class FlatRows {
 public:
  FlatRows();
  explicit FlatRows(const Rows& rows);
  ~FlatRows();
  FlatRows(const FlatRows&);
  FlatRows& operator=(const FlatRows&);
  FlatRows(FlatRows&&) noexcept;
  FlatRows& operator=(FlatRows&&) noexcept;
  static FlatRows fromTrees(const QJsonArray& trees);
  // The same rows from trees read by the flat reader, each document one tree:
  // a row's Qt values are made only when the row is asked for.
  static FlatRows fromFlatTrees(const std::vector<std::shared_ptr<const common::json::Tree>>& trees);

  qsizetype size() const;
  QJsonObject at(qsizetype i) const;
  // Appends the JSON text of at(i) as it stands at `depth`, building the row
  // object only where it does not come straight from a tree entry.
  void appendRowJSON(QByteArray& out, qsizetype i, int depth) const;
  // The members of at(i) that summaries read, made without the others where
  // the row is not built yet (absent members are undefined).
  struct SummaryParts {
    QJsonValue id;
    QJsonValue enabled;
    QJsonValue keys;
    QJsonValue action;  // unless it is still in a flat tree:
    std::shared_ptr<const common::json::Tree> flat;
    std::uint32_t flatAction = 0;
    QJsonValue leaderKey;
  };
  SummaryParts summaryPartsAt(qsizetype i) const;
  QJsonValue keysAt(qsizetype i) const;
  std::optional<QString> idAt(qsizetype i) const;
  void append(const QJsonObject& row);
  void replace(qsizetype i, const QJsonObject& row);
  void removeAt(qsizetype i);
  Rows toRows(qsizetype maxRows = -1) const;
  // The command trees of the rows (new tree and node ids); afterwards the rows
  // are exactly what flattening those trees gives. Safe to read `at` from
  // several threads for distinct rows.
  QJsonArray makeTrees();
  // With `forWriting`, each binding's members that its tree entry and its row
  // share are written to text once, here, for both to use.
  std::shared_ptr<const CommandForest> buildForest(bool forWriting = false);

  struct Entry;  // an action entry met while flattening

 private:
  static FlatRows fromEntries(std::vector<std::vector<Entry>>& parts);
  struct Item;
  std::vector<Item> m_items;
};

// All rows in flat-list order, or only the first `maxRows` of them;
// `totalCount` receives the number of all rows.
Rows flattenCommandTrees(const QJsonArray& trees, qsizetype maxRows = -1, qsizetype* totalCount = nullptr);

// Throws invalid_value for "--hold-continuation".
void applyHoldContinuation(const std::optional<QString>& optionText, QJsonObject& row);

// Building rows from options.
QJsonObject makeKeyBinding(const Shortcut& shortcut, const QJsonValue& action,
                           const std::optional<QString>& description,
                           const std::optional<QString>& holdContinuation);
QJsonObject keyBindingUpdating(const QJsonValue& row, const Options& options);
QJsonObject makeConflictCandidate(const Shortcut& shortcut);

// The action of the action options; nullopt without a primary action option.
// Throws CLIError.
std::optional<QJsonObject> actionFromOptions(const Options& options);

inline const QStringList kPrimaryActionValueOptions{
    "--open-app",         "--open-url",       "--notification",      "--keystroke-key",
    "--menu",             "--open-file",      "--open-folder",       "--run-apple-script",
    "--execute-file",     "--run-shell-command", "--window-layout",  "--switch-input-method"};
inline const QStringList kPrimaryActionFlagOptions{"--open-finder", "--toggle-key-bindings-window", "--sleep"};
inline const QStringList kSecondaryActionValueOptions{"--open-with-app", "--notification-click-url",
                                                      "--keystroke-modifiers", "--launch-argument-lines",
                                                      "--argument-lines"};
inline const QStringList kSecondaryActionFlagOptions{"--hide-app-if-running", "--switch-to-previous-app"};

// The member under which an action keeps the user's description.
inline const QString kActionDescriptionKey = QStringLiteral("actionDescription");

}  // namespace cli
