/*
 * Turns exceptions and failed loads into records for the error reporter and into texts for the
 * user. The first half classifies an exception by its dynamic type; the resulting domain and code
 * go into both load-failure and runtime records. The second half composes the texts and sends them
 * through hooks kept in one mutex-guarded state: a caller fetches a copy of a hook, then calls it
 * once the lock is released. The hooks do nothing until install replaces them, so a report made
 * earlier leaves no trace.
 */
#include "store/ConfigurationErrorReporting.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/AtomicFile.h"
#include "common/JSONDecoder.h"
#include "common/Paths.h"
#include "store/StoreTranslation.h"

// The text for what() is built from m_description, not from the parameter, which has already been
// moved from. This relies on m_description being declared before m_what in the class. Keeping the
// bytes in a member lets what() return a pointer that lives as long as the error.
FileError::FileError(QString domain, qint64 code, QString description)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(description)),
      m_what(m_description.toStdString()) {}

// The caller passes errno in, so it must be saved before any later call can overwrite it. With
// action "open", path "/a/b" and ENOENT the text is "open /a/b: " followed by the system's
// message. The three values go into one arg call, so a "%2" inside a path stays literal.
FileError FileError::fromErrno(int errorNumber, const QString& path, const QString& action) {
  return FileError(QStringLiteral("posix"), errorNumber,
                   QStringLiteral("%1 %2: %3").arg(action, path, QString::fromLocal8Bit(std::strerror(errorNumber))));
}

// An errorNumber of 0 means the failed write gave no errno; EIO takes its place so that the record
// never carries 0, which would read as success.
FileError FileError::fromFailedWrite(const common::WriteResult& failed) {
  return FileError(QStringLiteral("posix"), failed.errorNumber ? failed.errorNumber : EIO, failed.error);
}

// Returns string literals, so nothing is allocated and the pointer never dangles. A kind other
// than the first gets the second text: a new enumerator needs its own branch here.
const char* ConfigurationStoreError::what() const noexcept {
  return m_kind == Kind::debugKeyBindingsFileIsReadOnly ? "ConfigurationStoreError.debugKeyBindingsFileIsReadOnly"
                                                        : "ConfigurationStoreError.automaticBackupRestoreUnavailableInDebugMode";
}

// The casts are tried from top to bottom and an exception of none of these types ends as {"Error",
// 1}, so the caller gets a pair for whatever it caught.
std::pair<QString, qint64> errorDomainAndCode(const std::exception& error) {
  if (const auto* decoding = dynamic_cast<const common::DecodingError*>(&error)) {
    // Decoding errors seen as platform errors: one domain, the coder's codes.
    const bool missing = decoding->kind() == common::DecodingError::Kind::KeyNotFound ||
                         decoding->kind() == common::DecodingError::Kind::ValueNotFound;
    // KeyNotFound and ValueNotFound give 4865; the other decoding kinds give 4864.
    return {QStringLiteral("DecodingError"), missing ? 4865 : 4864};
  }
  if (const auto* file = dynamic_cast<const FileError*>(&error)) return {file->domain(), file->code()};
  if (const auto* store = dynamic_cast<const ConfigurationStoreError*>(&error)) {
    // The code is the enumerator's position: 0 for debugKeyBindingsFileIsReadOnly, 1 for the
    // other. Reordering the enum would change the codes that are reported.
    return {QStringLiteral("ConfigurationStoreError"), static_cast<qint64>(store->kind())};
  }
  if (dynamic_cast<const EncodingError*>(&error)) return {QStringLiteral("EncodingError"), 4866};
  return {QStringLiteral("Error"), 1};
}

// Rewrites the decoder's array steps: {"Index 2", "keys"} becomes {"[2]", "keys"}. The pattern is
// anchored at both ends, so a key that merely contains such text, like "Index 2b", passes through
// unchanged.
QStringList ConfigurationLoadFailure::codingPathStrings(const QStringList& decoderPath) {
  static const QRegularExpression index(QStringLiteral("^Index (\\d+)$"));
  QStringList out;
  out.reserve(decoderPath.size());
  for (const QString& key : decoderPath) {
    const auto match = index.match(key);
    out.append(match.hasMatch() ? QStringLiteral("[%1]").arg(match.captured(1)) : key);
  }
  return out;
}

// A decoding error returns from inside the switch with its path. Other errors reach the end, where
// domain and code form the kind: a posix error 28 gives "nsError:posix:28" and an empty path.
std::pair<QString, QStringList> ConfigurationLoadFailure::shape(const std::exception& error) {
  if (const auto* decoding = dynamic_cast<const common::DecodingError*>(&error)) {
    QStringList path = codingPathStrings(decoding->codingPath());
    switch (decoding->kind()) {
      case common::DecodingError::Kind::TypeMismatch:
        return {QStringLiteral("typeMismatch"), path};
      case common::DecodingError::Kind::ValueNotFound:
        return {QStringLiteral("valueNotFound"), path};
      case common::DecodingError::Kind::KeyNotFound: {
        // The decoder names the missing key in its text: No value associated with key "order".
        static const QRegularExpression quoted(QStringLiteral("key \"(.*)\""));
        // The decoder's path stops at the object that lacks the key, so the key is appended to it:
        // {"[0]"} becomes {"[0]", "order"}. If the text does not match, the path still points at
        // that object.
        const auto match = quoted.match(decoding->debugDescription());
        if (match.hasMatch()) path.append(match.captured(1));
        return {QStringLiteral("keyNotFound"), path};
      }
      case common::DecodingError::Kind::DataCorrupted:
        return {QStringLiteral("dataCorrupted"), path};
    }
  }
  const auto [domain, code] = errorDomainAndCode(error);
  return {QStringLiteral("nsError:%1:%2").arg(domain).arg(code), {}};
}

// The initializers follow the order of the struct's fields. The last two, file and detail, stay
// empty for the caller to fill in; loadFailureAlertText skips a failure whose detail is empty.
ConfigurationLoadFailure ConfigurationLoadFailure::make(const QString& source, const std::exception& error) {
  auto [kind, path] = shape(error);
  const auto [domain, code] = errorDomainAndCode(error);
  return ConfigurationLoadFailure{source, kind, path, domain, code, {}, {}};
}

// Optional fields are tested for presence, not value, so a code of 0 is still written. The
// failure's file and detail are left out. Example: "source=mainConfig, errorKind=keyNotFound,
// codingPath=[0].order, domain=DecodingError, code=4865".
QString ConfigurationRuntimeError::describe(const ConfigurationLoadFailure& failure) {
  QString text = QStringLiteral("source=") + failure.source + QStringLiteral(", errorKind=") + failure.errorKind;
  if (!failure.codingPath.isEmpty()) text += QStringLiteral(", codingPath=") + failure.codingPath.join(QLatin1Char('.'));
  if (failure.underlyingDomain) text += QStringLiteral(", domain=") + *failure.underlyingDomain;
  if (failure.underlyingCode) text += QStringLiteral(", code=") + QString::number(*failure.underlyingCode);
  return text;
}

QString ConfigurationRuntimeError::description() const {
  QString text = QStringLiteral("Configuration runtime event: ") + kind;
  if (operation) text += QStringLiteral(", operation=") + *operation;
  if (underlyingDomain) text += QStringLiteral(", domain=") + *underlyingDomain;
  if (underlyingCode) text += QStringLiteral(", code=") + QString::number(*underlyingCode);
  if (!loadFailures.empty()) {
    QStringList parts;
    // Failures are joined with ';' because each description already uses commas between its own
    // fields.
    for (const auto& failure : loadFailures) parts.append(describe(failure));
    text += QStringLiteral(", loadFailures=") + parts.join(QLatin1Char(';'));
  }
  return text;
}

ConfigurationStoreRuntimeErrorHooks ConfigurationStoreRuntimeErrorHooks::noop() {
  return ConfigurationStoreRuntimeErrorHooks{
      [](const QString&, const QString&, const NotificationClickAction&, const std::function<void()>&) {},
      [](const QString&, const std::optional<QString>&) {},
      [](const ConfigurationRuntimeError&) {},
      [](const QString&, const QString&) {},
  };
}

namespace ConfigurationStoreRuntimeErrorHandling {
namespace {

struct State {
  std::mutex lock;  // held only to copy or replace a function
  ConfigurationStoreRuntimeErrorHooks hooks = ConfigurationStoreRuntimeErrorHooks::noop();
};

// The instance is created on first use, which the language makes thread-safe, and is never
// deleted. A background thread that reports while the process exits therefore still finds a live
// mutex and live hooks.
State& state() {
  static State* instance = new State();
  return *instance;
}

}  // namespace

// Calling an empty std::function throws, so missing hooks are filled with no-ops and callers need
// no test. The whole set is replaced: a hook left empty here does not keep the one installed
// before. Only the final move happens under the lock.
void install(ConfigurationStoreRuntimeErrorHooks hooks) {
  const auto noop = ConfigurationStoreRuntimeErrorHooks::noop();
  if (!hooks.showNotification) hooks.showNotification = noop.showNotification;
  if (!hooks.showToast) hooks.showToast = noop.showToast;
  if (!hooks.notifyError) hooks.notifyError = noop.notifyError;
  if (!hooks.showAlert) hooks.showAlert = noop.showAlert;
  State& s = state();
  std::lock_guard guard(s.lock);
  s.hooks = std::move(hooks);
}

// Returning a copy lets the hook run without the lock held. The mutex is not recursive, so a hook
// that called install or one of these accessors under it would deadlock. A copy fetched before an
// install still calls the older function.
ConfigurationStoreRuntimeErrorHooks::ShowNotification showNotification() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.hooks.showNotification;
}

ConfigurationStoreRuntimeErrorHooks::ShowToast showToast() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.hooks.showToast;
}

ConfigurationStoreRuntimeErrorHooks::NotifyError notifyError() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.hooks.notifyError;
}

ConfigurationStoreRuntimeErrorHooks::ShowAlert showAlert() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.hooks.showAlert;
}

}  // namespace ConfigurationStoreRuntimeErrorHandling

namespace ConfigurationErrorPresenter {
namespace {

using ClickAction = Action::Kind::NotificationClickAction;

// Builds the record for a single failed operation. Its load failures stay empty, so description()
// ends after the code.
ConfigurationRuntimeError errorRecord(const QString& kind, const std::exception& error, const QString& operation) {
  const auto [domain, code] = errorDomainAndCode(error);
  return ConfigurationRuntimeError{kind, operation, domain, code, {}};
}

// Reports one load event three ways, in this order: notification, alert, record. The title and
// bodyText arrive untranslated and are translated here, while kind goes into the record as it is,
// so records do not vary with the user's language.
void notifyLoadEvent(const char* title, const char* bodyText, const QString& kind,
                     const std::vector<ConfigurationLoadFailure>& loadFailures,
                     const std::optional<DamagedMainFile>& damagedFile = std::nullopt) {
  QString body = StoreTranslation::tr(bodyText);
  // There are three cases: no value means that no file was replaced and adds no sentence, a value
  // with keptAs names the copy, and a value without it says that the copy failed.
  if (damagedFile && damagedFile->keptAs) {
    body += QLatin1Char(' ') + StoreTranslation::tr("The unreadable file was kept as %1.")
                                   .arg(common::paths::abbreviateWithTilde(*damagedFile->keptAs));
  } else if (damagedFile) {
    body += QLatin1Char(' ') + StoreTranslation::tr("The unreadable file could not be kept.");
  }
  const auto show = ConfigurationStoreRuntimeErrorHandling::showNotification();
  // Where no notification can be shown, the alert below tells it: the
  // fallback has nothing to add.
  show(StoreTranslation::tr(title), body, ClickAction::showKeyBindingsWindow(), [] {});
  // A file that could not be loaded is never passed over quietly: the alert
  // names what failed, in which file, and where that file is now.
  const auto alert = ConfigurationStoreRuntimeErrorHandling::showAlert();
  // The alert is given the plain bodyText, not the extended body, since loadFailureAlertText adds
  // its own sentence about the kept file and the user would otherwise read it twice.
  alert(StoreTranslation::tr(title), loadFailureAlertText(StoreTranslation::tr(bodyText), loadFailures, damagedFile));
  const auto notify = ConfigurationStoreRuntimeErrorHandling::notifyError();
  // The operation, domain and code stay empty at this level because each load failure carries its
  // own domain and code.
  notify(ConfigurationRuntimeError{kind, std::nullopt, std::nullopt, std::nullopt, loadFailures});
}

// A failure to keep something on disk: a notification whose click opens
// `folder`, or a toast where no notification can be shown.
void showDiskFailure(const QString& title, const QString& body, const QString& folder) {
  const QString folderURL = QUrl::fromLocalFile(folder + QLatin1Char('/')).toString(QUrl::FullyEncoded);
  const auto show = ConfigurationStoreRuntimeErrorHandling::showNotification();
  // The fallback captures body by value because it may run after this function has returned. It
  // fetches the toast hook only when it runs, so it uses whichever one is installed by then.
  show(title, body, ClickAction::openURL(folderURL), [body] {
    const auto toast = ConfigurationStoreRuntimeErrorHandling::showToast();
    toast(body, QStringLiteral("externaldrive.badge.exclamationmark"));
  });
}

}  // namespace

// Builds the paragraphs in a fixed order: the body, one per failure that has a detail, then at
// most one on where the file is now. With no details and no file to name, the result is the body
// alone.
QString loadFailureAlertText(const QString& body, const std::vector<ConfigurationLoadFailure>& loadFailures,
                             const std::optional<DamagedMainFile>& damagedFile) {
  QStringList paragraphs{body};
  for (const ConfigurationLoadFailure& failure : loadFailures) {
    if (failure.detail.isEmpty()) continue;
    const QString file = failure.file.isEmpty() ? QString() : common::paths::abbreviateWithTilde(failure.file);
    // A failure without a file shows its detail alone, as the text around it needs a file name to
    // make sense.
    paragraphs.append(file.isEmpty() ? failure.detail
                                     : StoreTranslation::tr("%1 could not be loaded. %2").arg(file, failure.detail));
  }
  if (damagedFile && damagedFile->keptAs) {
    paragraphs.append(StoreTranslation::tr("The file that could not be loaded was kept as %1.")
                          .arg(common::paths::abbreviateWithTilde(*damagedFile->keptAs)));
  } else if (damagedFile) {
    paragraphs.append(StoreTranslation::tr("The file that could not be loaded could not be kept."));
  } else {
    // With no damagedFile nothing was replaced, so the main file is still in its place. Only a
    // "mainConfig" failure that names its file counts, and the loop stops at the first, so the
    // sentence appears once even if several match.
    for (const ConfigurationLoadFailure& failure : loadFailures) {
      if (failure.source != QLatin1String("mainConfig") || failure.file.isEmpty()) continue;
      paragraphs.append(StoreTranslation::tr("The file was left unchanged at %1.")
                            .arg(common::paths::abbreviateWithTilde(failure.file)));
      break;
    }
  }
  return paragraphs.join(QStringLiteral("\n\n"));
}

QString defaultConfigDirectoryURL() { return common::paths::applicationSupportDirectory(); }

// Tells the user first, then records the error with the operation's name. The composed text goes
// only to the user; the record holds the domain and code.
void writeFailed(const std::exception& error, const QString& operation, const std::optional<QString>& file) {
  // A document larger than the app reads is no matter of disk space: the
  // notice says what was refused.
  const auto* fileError = dynamic_cast<const FileError*>(&error);
  // Through a symbolic link, the cause names the file the link names (a
  // dotfiles folder not there yet, or not writable): the notice gives it.
  const bool throughLink = fileError && file && QFileInfo(*file).isSymLink();
  // The size test comes first, so a document refused with EFBIG gets that text even when the file
  // is a symbolic link. An error that is not a FileError has no description to quote and gets the
  // general advice.
  const QString body =
      fileError && fileError->code() == EFBIG
          ? StoreTranslation::tr("Orvane did not save the latest configuration changes: %1 Nothing was written.")
                .arg(fileError->description())
      : throughLink
          ? StoreTranslation::tr("Orvane could not save the latest configuration changes. %1. The link was kept.")
                .arg(fileError->description())
          : StoreTranslation::tr(
                "Orvane could not save the latest configuration changes. Check disk space and file permissions, then "
                "try again.");
  // absolutePath does not resolve links, so for a linked file the click opens the folder that
  // holds the link, not the folder of its target.
  showDiskFailure(StoreTranslation::tr("Orvane Configuration Not Saved"), body,
                  file ? QFileInfo(*file).absolutePath() : defaultConfigDirectoryURL());
  const auto notify = ConfigurationStoreRuntimeErrorHandling::notifyError();
  notify(errorRecord(QStringLiteral("configWriteFailed"), error, operation));
}

// Sends only the record and shows nothing to the user; a caller that wants a notice must show it
// itself, as automaticBackupFailed does.
void maintenanceFailed(const std::exception& error, const QString& operation) {
  const auto notify = ConfigurationStoreRuntimeErrorHandling::notifyError();
  notify(errorRecord(QStringLiteral("configMaintenanceFailed"), error, operation));
}

void automaticBackupFailed(const std::exception& error) {
  const auto* file = dynamic_cast<const FileError*>(&error);
  // A FileError gives its QString description directly; other exceptions offer only the bytes of
  // what(), which are read as UTF-8.
  const QString reason = file ? file->description() : QString::fromUtf8(error.what());
  const QString body =
      StoreTranslation::tr("The change was saved, but Orvane could not make an automatic backup of the configuration "
                           "before it. %1")
          .arg(reason);
  showDiskFailure(StoreTranslation::tr("Orvane Backup Not Made"), body, defaultConfigDirectoryURL());
  // Recorded as maintenance rather than as a failed write, because the user's change itself was
  // saved.
  maintenanceFailed(error, QStringLiteral("createAutomaticBackup"));
}

void recoveredFromBackup(const std::vector<ConfigurationLoadFailure>& loadFailures,
                         const std::optional<DamagedMainFile>& damagedFile) {
  notifyLoadEvent("Orvane Configuration Restored",
                  "The main configuration could not be loaded, so Orvane restored a recent automatic backup snapshot.",
                  QStringLiteral("configRecoveredFromBackup"), loadFailures, damagedFile);
}

void recoveredFromLegacy(const std::vector<ConfigurationLoadFailure>& loadFailures,
                         const std::optional<DamagedMainFile>& damagedFile) {
  notifyLoadEvent("Orvane Configuration Reset",
                  "The saved configuration and automatic backup snapshots could not be loaded, so Orvane rebuilt "
                  "settings from older preferences.",
                  QStringLiteral("configRecoveredFromLegacy"), loadFailures, damagedFile);
}

// The record has the same kind as that of reloadFailed, and what became of the file is not part of
// it; only the user's texts tell the two events apart. As damagedFile is required here, those
// texts always say whether a copy was kept.
void replacedUnloadableFile(const std::vector<ConfigurationLoadFailure>& loadFailures,
                            const DamagedMainFile& damagedFile) {
  notifyLoadEvent("Orvane Configuration Not Reloaded",
                  "The configuration file was changed outside Orvane and could not be loaded, so Orvane saved the "
                  "key bindings in use in its place.",
                  QStringLiteral("configReloadFailed"), loadFailures, damagedFile);
}

void replacedUnusablePreferencesFile(const QString& file, const QString& reason, const DamagedMainFile& damagedFile,
                                     const std::optional<QString>& writeError) {
  // Filled in by hand because there is no exception to classify: domain and code stay unset, and
  // describe leaves them out.
  ConfigurationLoadFailure failure;
  failure.source = QStringLiteral("preferences");
  failure.errorKind = QStringLiteral("unusableFile");
  failure.file = file;
  failure.detail = reason;
  if (writeError) {
    // Set aside, but nothing written in its place: the preferences in use
    // last only as long as this run.
    ConfigurationLoadFailure write;
    // This second failure names no file, so the alert shows its detail as a paragraph of its own
    // instead of saying that the file could not be loaded.
    write.source = QStringLiteral("preferences");
    write.errorKind = QStringLiteral("writeFailed");
    write.detail = *writeError;
    notifyLoadEvent("Orvane Preferences Not Saved",
                    "The preferences file could not be read and was set aside, but Orvane could not save its "
                    "preferences in a new file. Changes to them are lost when Orvane quits.",
                    QStringLiteral("preferencesFileNotReplaced"), {failure, write}, damagedFile);
    // Without this return the user would also be told that the preferences had been saved in a new
    // file.
    return;
  }
  notifyLoadEvent("Orvane Preferences Replaced",
                  "The preferences file could not be read, so Orvane saved its preferences in a new file.",
                  QStringLiteral("preferencesFileReplaced"), {failure}, damagedFile);
}

void preferencesNotSaved(const QString& file, const QString& error) {
  const QString body =
      StoreTranslation::tr("Orvane could not save its preferences in %1. %2 Changes to them are lost when Orvane quits.")
          .arg(common::paths::abbreviateWithTilde(file), error);
  showDiskFailure(StoreTranslation::tr("Orvane Preferences Not Saved"), body, QFileInfo(file).path());
  const auto notify = ConfigurationStoreRuntimeErrorHandling::notifyError();
  // Only the kind is recorded; the path and the error sentence are shown to the user and do not
  // reach the reporter.
  notify(ConfigurationRuntimeError{QStringLiteral("preferencesWriteFailed"), std::nullopt, std::nullopt, std::nullopt, {}});
}

void reloadFailed(const std::vector<ConfigurationLoadFailure>& loadFailures) {
  // No damagedFile is passed, so the alert can say that the file was left unchanged, provided a
  // "mainConfig" failure names it.
  notifyLoadEvent("Orvane Configuration Not Reloaded",
                  "External configuration changes could not be loaded. Your current key bindings are still active.",
                  QStringLiteral("configReloadFailed"), loadFailures);
}

}  // namespace ConfigurationErrorPresenter
