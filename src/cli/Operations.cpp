/*
 * Carries out the listing, changing, exporting and restoring of key bindings, taking parsed
 * Options and returning JSON data together with text lines. Changes share one path: open the
 * store, take the lock and prepare the backup in beginChange, load, alter the rows, save, release
 * the lock, and only then build the report, which may signal the app. A dry run follows the same
 * path without lock, backup or save. Changes to bindings are saved through saveRows, which checks
 * both the file read and the file to be written, while a restore hands the store a whole
 * configuration. Reading operations take no lock.
 */
#include "cli/Operations.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <memory>

#include "cli/BackupPackage.h"
#include "cli/ConfigChangeLock.h"
#include "cli/ConfigStore.h"
#include "cli/Conflicts.h"
#include "cli/DocumentCheck.h"
#include "cli/KeyBindingModel.h"
#include "cli/KeyBindingPackage.h"
#include "cli/MutationReport.h"
#include "cli/PackageHeader.h"
#include "cli/PathUtilities.h"
#include "cli/Payloads.h"
#include "cli/ShortcutParsing.h"
#include "cli/Summaries.h"
#include "common/AtomicFile.h"
#include "common/ConfigurationRules.h"
#include "common/Paths.h"
#include "common/RegularFile.h"

namespace cli {

namespace {

bool isDryRun(const Options& options) { return options.hasFlag(QStringLiteral("--dry-run")); }

// The app refuses a whole configuration over one binding it cannot read:
// such a binding is never written.
void requireLoadable(const QJsonObject& row) {
  if (auto problem = unloadableBindingProblem(row)) {
    throw CLIError::usage(QStringLiteral("The key binding cannot be saved: %1.").arg(*problem));
  }
}

// Only the first positional counts as the id.
QString requireID(const Options& options) {
  if (options.positionals.isEmpty()) throw CLIError::missingValue(QStringLiteral("id"));
  return options.positionals.first();
}

// Throws instead of returning -1, so callers may use the index unchecked. If several rows share
// the id, the first one is meant.
qsizetype indexOfID(const FlatRows& rows, const QString& id) {
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows.idAt(i) == id) return i;
  }
  throw CLIError::keyBindingNotFound(id);
}

// Takes the configuration and the rows by value, so the caller's configuration stays as it was
// read. `removed` names what the change takes out, which the check of the file read may then
// disregard.
void saveRows(const ConfigStore& store, AppConfiguration configuration, FlatRows rows,
              const RemovedBindings& removed = {}) {
  // The app sets a whole file aside over one binding it cannot load, and the
  // trees written are rebuilt from the rows: what the change keeps of a file
  // the app would refuse is refused, not quietly mended (the change may
  // remove the culprit). What is written is checked by the app's rules too:
  // a document the app would refuse is never written. Both checks run while
  // the new file is made.
  std::future<bool> readIsLoadable = std::async(
      std::launch::async, [document = loaderDocument(configuration)] { return isLoadableDocument(document); });
  // The capture above has already built its document on this thread, so that check sees the
  // configuration as read and not the trees set here. buildForest also has to run before the rows
  // are moved away below.
  configuration.derivedTrees = rows.buildForest(true);
  const auto trees = configuration.derivedTrees;
  // The trees are checked in their own form, and the rest of the document with an empty tree list.
  // This spares turning all trees into JSON, which happens below only when a problem has to be
  // worded.
  std::future<bool> writtenIsLoadable =
      std::async(std::launch::async, [rest = loaderDocument(configuration, QJsonArray()), trees] {
        return !common::configurationRules::checkDocument(rest) && trees->isLoadable();
      });
  // Copied before commandTrees and legacyRows are emptied: the callback hands this copy to
  // requireLoadableRead, which has to judge what the file held.
  const AppConfiguration read = configuration;
  configuration.commandTrees = QJsonArray();
  configuration.legacyRows.reset();
  configuration.derivedRows = std::make_shared<const FlatRows>(std::move(rows));
  // The messages below say that nothing was written, so save must run this callback before it puts
  // the new file in place; a throw from here is what stops the save. Should save fail earlier, the
  // futures from std::async still wait in their destructors, and no check outlives this function.
  store.save(configuration, [&] {
    const bool readLoads = readIsLoadable.get();
    // A file that does not load is not refused outright. If its one bad binding is the one being
    // deleted, requireLoadableRead can let it pass, and the check of the written document then
    // decides. If the bad binding stays, the refusal comes from here.
    if (!readLoads) requireLoadableRead(read, removed);
    if (writtenIsLoadable.get()) return;
    const QString problem = unloadableDocumentProblem(loaderDocument(configuration, trees->toJSON()))
                                .value_or(QStringLiteral("the app cannot load it"));
    // The file read was already at fault, so the remaining problem is blamed on the configuration.
    if (!readLoads) throw CLIError::invalidConfig(problem + QStringLiteral(". Nothing was written."));
    // The file read is sound: the fault is the tool's own.
    throw CLIError::platform(QStringLiteral("The change could not be saved: %1. Nothing was written.").arg(problem));
  });
  if (documentsKeptUntilExit()) {
    // Tens of thousands of values, freed one by one, would delay the exit.
    static auto* const kept = new std::vector<AppConfiguration>;
    // The vector is never deleted, so no destructor walks through its contents at exit. The move
    // comes last because the callback above uses the configuration by reference.
    kept->push_back(std::move(configuration));
  }
}

QString capitalized(const QString& word) { return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1); }

// The note tells what became of the signal. A dry run posts none, so its text leaves the line out,
// while the JSON report still carries the members.
QStringList withRuntimeNote(QStringList lines, const QJsonValue& mutation, bool dryRun) {
  if (!dryRun) {
    if (auto note = mutationRuntimeNote(mutation)) lines.append(*note);
  }
  return lines;
}

// A save that made no automatic backup when one was due: the change stays,
// and the result says so.
void addSaveWarnings(const ConfigStore& store, QJsonObject& data, QStringList& warnings) {
  if (const auto& failure = store.backupFailure()) {
    warnings.append(QStringLiteral("The change was saved, but no automatic backup was made: %1").arg(*failure));
  }
  // The member exists only when there is something to warn about; readers must not expect an empty
  // list.
  if (!warnings.isEmpty()) data.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
}

// A file that could not be read, kept beside the one that replaces it: its
// name in the data ("keptUnreadableFile") and a line that says why.
void addUnreadableFileNote(const ConfigStore& store, bool dryRun, QJsonObject& data, QStringList& lines) {
  const auto& unreadable = store.unreadable();
  if (!unreadable) return;
  data.insert(QStringLiteral("keptUnreadableFile"), unreadable->keptAs);
  QString reason = unreadable->reason;
  // The sentence goes on after the reason, so its full stop is dropped: "The file is damaged."
  // becomes "The file is damaged; it was kept as ...".
  if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
  // The three texts go in through one arg call, which fills all places at once. With chained
  // calls, a "%2" inside the reason would be taken for a place to fill.
  lines.append(QStringLiteral("%1; it %2 kept as %3.")
                   .arg(reason, dryRun ? QStringLiteral("would be") : QStringLiteral("was"),
                        common::paths::abbreviateWithTilde(unreadable->keptAs)));
}

// Call this after the save and after the lock is released, since mutationMetadata may signal the
// app. `row` is the binding to show: the new one, or for a deletion the one that went.
OperationResult mutationResult(const QString& status, const QJsonValue& row, bool dryRun, bool applied,
                               const ConfigStore& store, const QString& textLine) {
  const JSONValue mutation = mutationMetadata(dryRun, applied, store.path());
  QJsonObject data{{QStringLiteral("status"), status},
                   {QStringLiteral("keyBinding"), keyBindingSummaryObject(row)},
                   {QStringLiteral("mutation"), mutation}};
  QStringList lines{textLine};
  if (const auto note = unsupportedActionNote(row)) {
    data.insert(QStringLiteral("note"), *note);
    lines.append(*note);
  }
  QStringList warnings;
  // A dry run or a skipped add saved nothing, so there is no backup failure to report.
  if (applied) addSaveWarnings(store, data, warnings);
  OperationResult result{data, withRuntimeNote(lines, mutation, dryRun)};
  result.warnings = warnings;
  return result;
}

// How a path appears in messages; an empty one is shown as "".
QString shownPath(const QString& path) {
  return path.isEmpty() ? QStringLiteral("\"\"") : common::paths::abbreviateWithTilde(path);
}

// An `errorNumber` of 0 stands for a failure that came without a system error number.
[[noreturn]] void cannotWrite(const QString& path, const QString& reason, int errorNumber = 0) {
  throw CLIError::fileSystem(QStringLiteral("The file %1 could not be written: %2").arg(shownPath(path), reason),
                             errorNumber);
}

// Regular files are replaced atomically. A FIFO or character device
// ("/dev/stdout") is written into as it is: renaming a file over it would
// replace the pipe or device node itself.
void writeOutputFile(const QString& path, const QByteArray& bytes) {
  // An empty path gets the text of ENOENT, the error POSIX systems give when an empty path is
  // opened.
  if (path.isEmpty()) cannotWrite(path, QString::fromLocal8Bit(std::strerror(ENOENT)));
  const QString folder = QFileInfo(path).absolutePath();
  QString error;
  // The folder comes first, so that a file can be written into one that does not exist yet: for
  // "out/a/keys.json" it is "out/a".
  if (!common::ensureDirectory(folder, &error)) {
    throw CLIError::platform(QStringLiteral("The folder %1 could not be created: %2")
                                 .arg(common::paths::abbreviateWithTilde(folder), error));
  }
  switch (common::outputTarget(path)) {
    case common::OutputTarget::stream:
      if (const auto failure = common::writeIntoStream(path, bytes)) cannotWrite(path, *failure);
      return;
    // cannotWrite never returns, so this case cannot run on into the next one and reach the atomic
    // replacement.
    case common::OutputTarget::unsupported:
      cannotWrite(path, QStringLiteral("It is not a regular file, a pipe or a character device."));
    case common::OutputTarget::file:
      break;
  }
  const auto result = common::writeFileAtomically(path, bytes);
  if (!result) cannotWrite(path, result.reason, result.errorNumber);
}

QByteArray readInputFile(const QString& path) {
  common::RegularFileContents file = common::readRegularFile(path, common::kMaximumInputFileSize);
  // Asks whether there is a byte array at all, not whether it holds anything: an empty one is
  // passed on for the decoder to judge.
  if (!file.bytes) {
    throw CLIError::platform(QStringLiteral("The file %1 could not be read: %2").arg(shownPath(path), file.error));
  }
  return std::move(*file.bytes);
}

// The limit must be a non-negative base-10 whole number ("+2" is fine).
std::optional<qint64> parseLimit(const Options& options) {
  auto text = options.value(QStringLiteral("--limit"));
  if (!text) return std::nullopt;
  // The pattern is needed beside toLongLong, which also accepts surrounding spaces. "+2" gives 2
  // and "-0" gives 0; "-1" matches but is negative; "1e3" does not match, so `ok` stays false; a
  // number of thirty digits matches but overflows, which clears `ok`. The last three are refused.
  static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
  bool ok = false;
  const qlonglong value = pattern.match(*text).hasMatch() ? text->toLongLong(&ok, 10) : 0;
  if (!ok || value < 0) throw CLIError::invalidValue(QStringLiteral("--limit"), *text);
  return value;
}

std::optional<QSet<QString>> parseFields(const Options& options) {
  auto text = options.value(QStringLiteral("--fields"));
  if (!text) return std::nullopt;
  QSet<QString> fields;
  // Blank pieces are dropped and repeats merge, so "id, ,id" gives one field. A text of commas
  // alone gives an empty set, which the listing treats like no selection.
  for (const QString& piece : text->split(QLatin1Char(','))) {
    const QString name = piece.trimmed();
    if (!name.isEmpty()) fields.insert(name);
  }
  QStringList unknown;
  for (const QString& name : fields) {
    if (!kKeyBindingListFields.contains(name)) unknown.append(name);
  }
  if (!unknown.isEmpty()) {
    // A QSet has no fixed order; sorting makes the error name the same field on every run.
    std::sort(unknown.begin(), unknown.end());
    throw CLIError::invalidValue(QStringLiteral("--fields"), unknown.first());
  }
  return fields;
}

}  // namespace

// Works in stages: summarise the rows in parallel, pick the matches in order, then prepare the
// output. Without selected fields, the JSON rows are left to closures that run only if asked for.
// Those closures may run after this function has returned, so what they need is held by shared
// pointers or copied, not referenced.
OperationResult listKeyBindings(const Options& options) {
  const ConfigStore store = ConfigStore::fromOptions(options);
  const auto rows = std::make_shared<const FlatRows>(store.loadRows());
  // Lowered once here and compared with lowered texts below, which makes the search ignore case. A
  // missing and an empty query both mean no filter.
  const QString query = options.value(QStringLiteral("--query")).value_or(QString()).toLower();
  const auto limit = parseLimit(options);
  const auto fields = parseFields(options);
  if (documentsKeptUntilExit()) {
    // Never deleted, so the rows are not freed one by one at exit.
    static auto* const kept = new std::vector<std::shared_ptr<const FlatRows>>;
    kept->push_back(rows);
  }

  // Each row's two summaries are made once, for the query, the JSON summary
  // and the text line alike. A thread takes on no fewer than 500 rows: with
  // fewer, starting it costs about what it saves.
  const qsizetype total = rows->size();
  // Without a query the first rows are the answer, so 10000 rows with a limit of 20 need only 20
  // summaries, and 3 rows with a limit of 10 need 3. With a query every row must be tried, because
  // nobody knows beforehand where the matches lie.
  const qsizetype considered = query.isEmpty() && limit ? std::min<qsizetype>(total, *limit) : total;
  struct Listed {
    FlatRows::SummaryParts row;  // what the summary reads of the row
    QString shortcut;
    QString action;
    bool matches = true;
  };
  // Given its full size up front: each thread writes only the slots of its own range, so the
  // vector must not grow and needs no lock.
  auto listed = std::make_shared<std::vector<Listed>>(static_cast<size_t>(considered));
  const bool selected = fields && !fields->isEmpty();
  // Selected fields may need any part of the row, so the full row is fetched; a whole summary
  // needs only the parts already collected. The captures are by value because makeWholeData can
  // call this later.
  auto summaryOf = [rows, fields](qsizetype i, const Listed& item) {
    if (fields && !fields->isEmpty()) return keyBindingSummaryObject(rows->at(i), item.shortcut, item.action, fields);
    return keyBindingSummaryObject(item.row.id, item.row.enabled, item.shortcut, item.action);
  };
  // Whole summaries are written straight as JSON text, and only when the
  // JSON output asks for them; selected fields are made as objects. Without
  // a query every row considered is listed, and its object is made in the
  // same pass.
  const bool allListed = query.isEmpty() && selected;
  // Has its size already when the threads fill it by row index; otherwise it stays empty until the
  // matches are known.
  std::vector<QJsonObject> summaries(allListed ? size_t(considered) : 0);
  constexpr qsizetype kRowsPerThread = 500;
  parallelFor(
      considered,
      [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
          Listed& item = (*listed)[size_t(i)];
          item.row = rows->summaryPartsAt(i);
          const FlatRows::SummaryParts& row = item.row;
          item.shortcut = shortcutSummaryOf(row.keys, row.leaderKey);
          // A row held in flat form gets its action text from that form, without building the JSON
          // action first.
          item.action = row.flat ? actionSummaryOf(*row.flat, row.flatAction) : actionSummaryOf(row.action);
          if (!query.isEmpty()) {
            const auto id = row.id.isString() ? std::optional<QString>(row.id.toString()) : std::nullopt;
            // Searches just the texts that the listing shows: shortcut, action and id. An id that
            // is not a string cannot match.
            item.matches = item.shortcut.toLower().contains(query) || item.action.toLower().contains(query) ||
                           (id && id->toLower().contains(query));
          }
          if (allListed) summaries[size_t(i)] = summaryOf(i, item);
        }
      },
      kRowsPerThread);
  // Runs on one thread after the parallel pass, so the matches keep the order of the file. With
  // matches at 1, 4 and 7 and a limit of 2 it keeps 1 and 4; a limit of 0 keeps none.
  auto kept = std::make_shared<std::vector<qsizetype>>();
  for (qsizetype i = 0; i < considered && (!limit || qsizetype(kept->size()) < *limit); ++i) {
    if ((*listed)[size_t(i)].matches) kept->push_back(i);
  }
  // With a query, objects are made only for the rows kept. Slot k then belongs to row kept[k]; in
  // the pass above the two numbers are equal, because without a query nothing is left out.
  if (!allListed && selected) {
    summaries.resize(kept->size());
    parallelFor(
        qsizetype(kept->size()),
        [&](qsizetype begin, qsizetype end) {
          for (qsizetype k = begin; k < end; ++k) {
            const qsizetype i = (*kept)[size_t(k)];
            summaries[size_t(k)] = summaryOf(i, (*listed)[size_t(i)]);
          }
        },
        kRowsPerThread);
  }
  // "count" is the number of rows listed, "totalCount" the number in the configuration, whatever
  // the query and limit.
  QJsonObject data{{QStringLiteral("count"), double(kept->size())}, {QStringLiteral("totalCount"), double(total)}};
  auto wholeData = [data, summaryOf, listed, kept](const std::vector<QJsonObject>& made) {
    QJsonArray list;
    for (size_t k = 0; k < kept->size(); ++k) {
      // Uses the objects already made and builds the others now. The call for selected fields
      // passes them all, makeWholeData passes none.
      list.append(k < made.size() ? made[k] : summaryOf((*kept)[k], (*listed)[size_t((*kept)[k])]));
    }
    QJsonObject whole = data;
    whole.insert(QStringLiteral("keyBindings"), list);
    return whole;
  };
  // With selected fields the data is complete from here on and needs no lazy member.
  if (selected) data = wholeData(summaries);
  OperationResult result(data, [rows, listed, kept] {
    QStringList lines;
    lines.reserve(qsizetype(kept->size()));
    for (size_t k = 0; k < kept->size(); ++k) {
      const qsizetype i = (*kept)[k];
      const Listed& item = (*listed)[size_t(i)];
      // The number is the place in this listing, counted from 1, not the place in the
      // configuration. It cannot be used to name a binding.
      lines.append(QStringLiteral("%1. %2 -> %3 [%4]")
                       .arg(qsizetype(k + 1))
                       .arg(item.shortcut, item.action, rows->idAt(i).value_or(QStringLiteral("no-id"))));
    }
    if (lines.isEmpty()) lines.append(QStringLiteral("No key bindings."));
    return lines;
  });
  // The same rows are offered in two forms: as objects for callers that want the whole data, and
  // as JSON text written straight from the summaries. A change to the summary has to be made in
  // both.
  if (!selected) {
    result.makeWholeData = [wholeData] { return wholeData({}); };
    result.lazyData.push_back(LazyMember{QStringLiteral("keyBindings"), [rows, listed, kept](int depth) {
                                           return encodeArrayPiecesInParallel(
                                               qsizetype(kept->size()),
                                               [&](QByteArray& out, qsizetype k, int at) {
                                                 const Listed& item = (*listed)[size_t((*kept)[size_t(k)])];
                                                 appendKeyBindingSummaryJSON(out, item.row.id, item.row.enabled,
                                                                             item.shortcut, item.action, at);
                                               },
                                               depth);
                                         }});
  }
  return result;
}

namespace {

// A change holds the lock beside the configuration from load to save and has
// its backup prepared first; a dry run writes nothing and takes neither.
std::unique_ptr<ConfigChangeLock> beginChange(ConfigStore& store, bool dryRun) {
  if (dryRun) return nullptr;
  // The lock comes before the backup and the load, so that both see a file no other holder of the
  // lock is changing. If the preparation throws, the pointer releases the lock.
  auto lock = std::make_unique<ConfigChangeLock>(store);
  store.prepareForChange();
  return lock;
}

}  // namespace

// Shortcut, action and the finished row are checked before the store is opened, so a bad one fails
// without taking the lock. `ifExistsOptionName` is only the name shown in an error, as callers
// know the option by different names.
OperationResult addKeyBinding(const Options& options, const QString& ifExistsOptionName) {
  const auto shortcut = Shortcut::parse(options, true);
  const auto action = actionFromOptions(options);
  if (!action) throw CLIError::invalidAction();
  const QJsonObject newRow = makeKeyBinding(*shortcut, *action, options.value(QStringLiteral("--description")),
                                            options.value(QStringLiteral("--hold-continuation")));
  requireLoadable(newRow);
  const bool dryRun = isDryRun(options);
  ConfigStore store = ConfigStore::fromOptions(options);
  std::unique_ptr<ConfigChangeLock> lock = beginChange(store, dryRun);
  const AppConfiguration configuration = store.load();
  FlatRows rows = FlatRows::fromTrees(configuration.commandTrees);

  const QString newIdentity = identity(newRow);
  const QJsonValue newKeys = newRow.value(QStringLiteral("keys"));
  // -1 means that no stored binding has this identity; otherwise it is the first that does.
  qsizetype duplicate = -1;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // Rows whose trigger keys differ exactly cannot have the same identity
    // text; only the others are written out and compared.
    if (rows.keysAt(i) != newKeys) continue;
    if (identity(rows.at(i)) == newIdentity) {
      duplicate = i;
      break;
    }
  }
  // Read even when there is no duplicate, so that a wrong policy is reported on the first add and
  // not only once a clash occurs.
  const QString policyText = options.value(QStringLiteral("--if-exists")).value_or(QStringLiteral("error"));
  const auto policy = ifExistsPolicy(policyText);
  if (!policy) throw CLIError::invalidValue(ifExistsOptionName, policyText);

  QString status;
  QJsonValue reported = newRow;
  bool applied = false;
  if (duplicate < 0) {
    status = QStringLiteral("added");
    if (dryRun) {
      // A dry run also refuses a file that the real run would refuse to build on.
      requireLoadableRead(configuration);
    } else {
      rows.append(newRow);
      saveRows(store, configuration, std::move(rows));
      applied = true;
    }
  } else if (*policy == IfExistsPolicy::error) {
    throw CLIError::duplicateKeyBinding();
  } else if (*policy == IfExistsPolicy::skip) {
    status = QStringLiteral("skipped");
    // Reports the stored binding, so the caller gets the id that is really in the file. `applied`
    // stays false, and so no signal is posted.
    reported = rows.at(duplicate);
  } else {
    status = QStringLiteral("replaced");
    // The new content takes over the id of the binding it replaces, so the id still works for
    // later updates and deletions. If the old one had none, the new row keeps its own.
    if (auto existingID = idOf(rows.at(duplicate))) reported = keyBindingWithID(newRow, *existingID);
    if (dryRun) {
      requireLoadableRead(configuration);
    } else {
      rows.replace(duplicate, reported.toObject());
      saveRows(store, configuration, std::move(rows));
      applied = true;
    }
  }
  // Released before the report, which may signal the app, so the app does not react while the
  // change still holds the lock. On a throw the pointer releases it instead.
  lock.reset();
  const QString line = capitalized(status) + QStringLiteral(": ") + shortcut->displayText + QStringLiteral(" -> ") +
                       actionSummary(reported);
  // "skipped" has no dry-run form.
  const QString reportedStatus = status == QLatin1String("skipped") ? status : mutatingStatus(status, dryRun);
  return mutationResult(reportedStatus, reported, dryRun, applied, store, line);
}

namespace {

// A change to the one binding named by the id: what to report, how to change
// the rows (skipped on a dry run), the status word and the text line.
struct BindingChange {
  // The binding as it stands after the change; for a deletion, as it stood before.
  QJsonObject reported;
  // Gets the index found for the id and must change no other row. Being stored, it outlives the
  // call that made it and has to own what it captures.
  std::function<void(FlatRows&, qsizetype)> apply;
  // The plain form, such as "updated"; mutatingStatus makes "would_update" from it on a dry run.
  QString word;
  QString line;
  bool removes = false;  // the change takes the binding out
};

// Loads the rows under the change lock (not on a dry run, which writes nothing),
// finds the binding, makes the change and saves.
OperationResult changeOneBinding(const Options& options,
                                 const std::function<BindingChange(const QJsonObject& current)>& makeChange) {
  const QString id = requireID(options);
  const bool dryRun = isDryRun(options);
  ConfigStore store = ConfigStore::fromOptions(options);
  std::unique_ptr<ConfigChangeLock> lock = beginChange(store, dryRun);
  const AppConfiguration configuration = store.load();
  FlatRows rows = FlatRows::fromTrees(configuration.commandTrees);
  const qsizetype index = indexOfID(rows, id);
  // Called on dry runs too, so a check inside it, such as the one update makes, refuses the same
  // input either way.
  const BindingChange change = makeChange(rows.at(index));
  // A removal takes the binding's entries out of what the change keeps of the
  // file, unless another binding has the same id.
  RemovedBindings removed;
  if (change.removes) {
    qsizetype sharing = 0;
    // Counted before the change, while the binding is still among the rows. With two rows of id
    // "a" the count is 2 and `removed` stays empty: the second row remains in the file, so entries
    // with that id must still be checked.
    for (qsizetype i = 0; i < rows.size(); ++i) sharing += rows.idAt(i) == id ? 1 : 0;
    if (sharing == 1) removed.id = id;
  }
  if (dryRun) {
    requireLoadableRead(configuration, removed);
  } else {
    change.apply(rows, index);
    saveRows(store, configuration, std::move(rows), removed);
  }
  lock.reset();
  // Every real run counts as applied, even when the new values equal the old ones.
  return mutationResult(mutatingStatus(change.word, dryRun), change.reported, dryRun, !dryRun, store, change.line);
}

}  // namespace

OperationResult updateKeyBinding(const Options& options) {
  return changeOneBinding(options, [&](const QJsonObject& current) {
    const QJsonObject updated = keyBindingUpdating(current, options);
    requireLoadable(updated);
    // The row is captured by value because changeOneBinding calls this after the enclosing lambda
    // has returned.
    return BindingChange{updated, [updated](FlatRows& rows, qsizetype index) { rows.replace(index, updated); },
                         QStringLiteral("updated"),
                         QStringLiteral("Updated: ") + shortcutSummary(updated) + QStringLiteral(" -> ") +
                             actionSummary(updated)};
  });
}

OperationResult setKeyBindingEnabled(const Options& options, bool enabled) {
  return changeOneBinding(options, [&](const QJsonObject& current) {
    const QJsonObject changed = keyBindingWithEnabled(current, enabled).toObject();
    const QString word = enabled ? QStringLiteral("enabled") : QStringLiteral("disabled");
    return BindingChange{changed, [changed](FlatRows& rows, qsizetype index) { rows.replace(index, changed); }, word,
                         capitalized(word) + QStringLiteral(": ") + shortcutSummary(changed)};
  });
}

OperationResult deleteKeyBinding(const Options& options) {
  return changeOneBinding(options, [&](const QJsonObject& current) {
    // The closing `true` marks a removal. Through it the deleted binding can be left out of the
    // check of the file read, which makes it possible to delete the very binding that keeps the
    // file from loading.
    return BindingChange{current, [](FlatRows& rows, qsizetype index) { rows.removeAt(index); },
                         QStringLiteral("deleted"),
                         QStringLiteral("Deleted: ") + shortcutSummary(current) + QStringLiteral(" -> ") +
                             actionSummary(current),
                         true};
  });
}

OperationResult findConflicts(const Options& options) {
  const ConfigStore store = ConfigStore::fromOptions(options);
  const AppConfiguration configuration = store.load();
  const Rows rows = flattenCommandTrees(configuration.commandTrees);
  QList<KeyBindingConflict> found;
  QString mode;
  // The shortcut options choose the mode: given, one candidate is compared with the stored
  // bindings; not given, the stored ones are compared among themselves.
  if (hasShortcutOptions(options)) {
    const auto shortcut = Shortcut::parse(options, true);
    found = conflicts(makeConflictCandidate(*shortcut), rows);
    mode = QStringLiteral("candidate");
  } else {
    found = conflicts(rows);
    mode = QStringLiteral("existing");
  }
  QJsonArray list;
  QStringList lines;
  // Conflicts are a normal result and not an error; callers tell the serious ones by this count,
  // and the text calls the others "warning".
  qint64 blocking = 0;
  for (const KeyBindingConflict& conflict : found) {
    if (conflict.blocking) ++blocking;
    list.append(QJsonObject{{QStringLiteral("kind"), conflict.kind},
                            {QStringLiteral("blocking"), conflict.blocking},
                            {QStringLiteral("first"), keyBindingSummaryObject(conflict.first)},
                            {QStringLiteral("second"), keyBindingSummaryObject(conflict.second)}});
    lines.append(conflict.kind + QLatin1Char(' ') +
                 (conflict.blocking ? QStringLiteral("blocking") : QStringLiteral("warning")) + QStringLiteral(": ") +
                 shortcutSummary(conflict.first) + QStringLiteral(" conflicts with ") + shortcutSummary(conflict.second));
  }
  if (lines.isEmpty()) lines.append(QStringLiteral("No conflicts."));
  const QJsonObject data{{QStringLiteral("mode"), mode},
                         {QStringLiteral("count"), double(found.size())},
                         {QStringLiteral("blockingCount"), double(blocking)},
                         {QStringLiteral("conflicts"), list}};
  return OperationResult{data, lines};
}

OperationResult exportKeyBindings(const Options& options) {
  // The command line finds its path in "--output"; callers that already have one use the variant
  // below directly.
  return exportKeyBindingsTo(options, options.require(QStringLiteral("--output")));
}

OperationResult exportKeyBindingsTo(const Options& options, const QString& output) {
  // Settled before the configuration is loaded, so a bad path fails first.
  const QString path = toolFilePath(output, QStringLiteral("--output"));
  const ConfigStore store = ConfigStore::fromOptions(options);
  const AppConfiguration configuration = store.load();
  KeyBindingPackage package;
  package.exportedAt = QDateTime::currentDateTimeUtc();
  package.keyBindings = flattenCommandTrees(configuration.commandTrees);
  writeOutputFile(path, encodeJSON(package.toJSON()));
  const QJsonObject data{{QStringLiteral("count"), double(package.keyBindings.size())},
                         {QStringLiteral("outputPath"), path}};
  return OperationResult{data, {QStringLiteral("Exported %1 key binding(s) to %2").arg(package.keyBindings.size()).arg(path)}};
}

OperationResult importKeyBindings(const Options& options) {
  if (options.positionals.isEmpty()) throw CLIError::usage(QStringLiteral("Missing import file path."));
  const QString inputPath = toolFilePath(options.positionals.first(), QStringLiteral("path"));
  // Decoded before the store is opened, so a bad import file fails with no lock taken and no
  // backup prepared.
  const Rows imported = decodeImportPayload(readInputFile(inputPath));
  const bool dryRun = isDryRun(options);
  ConfigStore store = ConfigStore::fromOptions(options);
  std::unique_ptr<ConfigChangeLock> lock = beginChange(store, dryRun);
  // Replacing every binding, it also replaces a file that is no configuration.
  const bool replacing = options.hasFlag(QStringLiteral("--replace"));
  // When replacing, a file that yields no configuration counts as an empty one; the store
  // remembers it as unreadable for the note further down. A merge uses the plain load, as it has
  // to build on what is there.
  const AppConfiguration configuration =
      replacing ? store.loadForReplacing().value_or(AppConfiguration{}) : store.load();
  const Rows existing = flattenCommandTrees(configuration.commandTrees);
  Rows rows;
  if (replacing) {
    rows = imported;
  } else {
    rows = existing;
    QSet<QString> identities;
    QSet<QString> ids;
    for (const QJsonValue& row : existing) {
      identities.insert(identity(row));
      if (auto id = idOf(row)) ids.insert(*id);
    }
    for (const QJsonValue& row : imported) {
      // A binding already in the configuration is left as it is, with its own id and state.
      if (identities.contains(identity(row))) continue;
      // An imported binding must not share its id with another binding: ids
      // name bindings for update, enable, disable and delete.
      QJsonValue added = row;
      if (auto id = idOf(row); id && ids.contains(*id)) added = keyBindingWithID(row, newUUIDString());
      // The id joins the set at once, so clashes within the import are caught too: of two imported
      // rows with id "b", the first keeps it and the second gets a new one.
      if (auto id = idOf(added)) ids.insert(*id);
      rows.append(added);
    }
  }
  // A dry run changes nothing, so it reports the total as it stands.
  qsizetype currentCount = existing.size();
  RemovedBindings removed;
  // Nothing of the old bindings is kept, so one that cannot be loaded need not stand in the way of
  // its replacement.
  removed.all = options.hasFlag(QStringLiteral("--replace"));
  if (dryRun) {
    requireLoadableRead(configuration, removed);
  } else {
    // With 10 bindings and an import of 3, one of them already present, the real run reports 12
    // and a dry run 10. "importedCount" is 3 in both, as it counts the rows of the import file and
    // not those added.
    currentCount = rows.size();
    saveRows(store, configuration, FlatRows(rows), removed);
  }
  lock.reset();
  const JSONValue mutation = mutationMetadata(dryRun, !dryRun, store.path());
  QJsonObject data{{QStringLiteral("importedCount"), double(imported.size())},
                   {QStringLiteral("previousCount"), store.unreadable() ? QJsonValue() : double(existing.size())},
                   {QStringLiteral("currentCount"), double(currentCount)},
                   {QStringLiteral("mutation"), mutation}};
  QStringList lines;
  addUnreadableFileNote(store, dryRun, data, lines);
  lines.append(QStringLiteral("Imported %1 key binding(s). Current total: %2.").arg(imported.size()).arg(currentCount));
  QStringList warnings;
  if (!dryRun) addSaveWarnings(store, data, warnings);
  OperationResult result{data, withRuntimeNote(lines, mutation, dryRun)};
  result.warnings = warnings;
  return result;
}

OperationResult createBackup(const Options& options) {
  return createBackupTo(options, options.require(QStringLiteral("--output")));
}

// Packs the configuration as loaded, not the bytes of the file.
OperationResult createBackupTo(const Options& options, const QString& output) {
  const QString path = toolFilePath(output, QStringLiteral("--output"));
  const ConfigStore store = ConfigStore::fromOptions(options);
  const AppConfiguration configuration = store.load();
  BackupPackage package;
  package.exportedAt = QDateTime::currentDateTimeUtc();
  package.configuration = configuration;
  writeOutputFile(path, encodeJSON(package.toJSON()));
  const QJsonObject data{{QStringLiteral("outputPath"), path},
                         {QStringLiteral("exportedAt"), iso8601String(package.exportedAt)},
                         {QStringLiteral("configuration"), configurationSummaryObject(configuration)}};
  return OperationResult{data, {QStringLiteral("Created backup at ") + path}};
}

OperationResult restoreBackup(const Options& options) {
  if (options.positionals.isEmpty()) throw CLIError::usage(QStringLiteral("Missing backup file path."));
  const QString inputPath = toolFilePath(options.positionals.first(), QStringLiteral("path"));
  // Decoded before the lock is taken, so an unusable backup leaves the configuration untouched.
  const BackupPackage package = decodeBackupPayload(readInputFile(inputPath));
  const bool dryRun = isDryRun(options);
  ConfigStore store = ConfigStore::fromOptions(options);
  std::unique_ptr<ConfigChangeLock> lock = beginChange(store, dryRun);
  // A restore replaces the whole document, a file that is no configuration too.
  const std::optional<AppConfiguration> current = store.loadForReplacing();
  // The backup's configuration goes in whole, with nothing merged from the current one. The
  // current one has to be loaded before this line, for it supplies the "previousConfiguration"
  // summary and is gone from the file after the save.
  if (!dryRun) store.save(package.configuration);
  lock.reset();
  const JSONValue mutation = mutationMetadata(dryRun, !dryRun, store.path());
  // "previousConfiguration" is null when no configuration could be loaded, which differs from a
  // summary of an empty one.
  QJsonObject data{{QStringLiteral("status"), mutatingStatus(QStringLiteral("restored"), dryRun)},
                   {QStringLiteral("inputPath"), inputPath},
                   {QStringLiteral("backupExportedAt"), iso8601String(package.exportedAt)},
                   {QStringLiteral("previousConfiguration"),
                    current ? QJsonValue(configurationSummaryObject(*current)) : QJsonValue()},
                   {QStringLiteral("restoredConfiguration"), configurationSummaryObject(package.configuration)},
                   {QStringLiteral("mutation"), mutation}};
  QStringList lines;
  // Comes first, so the text mentions the file set aside before the restore that took its place.
  addUnreadableFileNote(store, dryRun, data, lines);
  lines.append((dryRun ? QStringLiteral("Would restore backup from ") : QStringLiteral("Restored backup from ")) +
               inputPath);
  QStringList warnings;
  if (!dryRun) addSaveWarnings(store, data, warnings);
  OperationResult result{data, withRuntimeNote(lines, mutation, dryRun)};
  result.warnings = warnings;
  return result;
}

}  // namespace cli
