#pragma once
// How the configuration and usage stores report what went wrong. They run on
// background queues and at launch, where no window can show an alert, so they
// report through three replaceable functions (the runtime-error hooks) that do
// nothing until the application installs real ones.
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "model/Action.h"

namespace common {
struct WriteResult;
}

// A file-system failure with the platform's error domain and code
// ("posix" and errno).
class FileError : public std::exception {
 public:
  FileError(QString domain, qint64 code, QString description);
  static FileError fromErrno(int errorNumber, const QString& path, const QString& action);
  // A failed common::writeFileAtomically: its errno and its text, which names the file.
  static FileError fromFailedWrite(const common::WriteResult& failed);
  const QString& domain() const { return m_domain; }
  qint64 code() const { return m_code; }
  const QString& description() const { return m_description; }
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  QString m_domain;
  qint64 m_code;
  QString m_description;
  std::string m_what;
};

// Errors of the configuration store that carry no text of their own.
class ConfigurationStoreError : public std::exception {
 public:
  enum class Kind { debugKeyBindingsFileIsReadOnly, automaticBackupRestoreUnavailableInDebugMode };
  explicit ConfigurationStoreError(Kind kind) : m_kind(kind) {}
  Kind kind() const { return m_kind; }
  const char* what() const noexcept override;

 private:
  Kind m_kind;
};

// The domain and code of any error the stores meet, as the records carry them.
std::pair<QString, qint64> errorDomainAndCode(const std::exception& error);

// One file of a load chain that failed to read or decode.
struct ConfigurationLoadFailure {
  QString source;  // "mainConfig", "automaticBackup" or "debugConfig"
  QString errorKind;
  QStringList codingPath;
  std::optional<QString> underlyingDomain;
  std::optional<qint64> underlyingCode;
  // For the user: the file, and what failed in it (the binding that did not
  // decode, or why the file was refused).
  QString file;
  QString detail;

  // The error's kind and coding path ("typeMismatch", "keyNotFound" with the
  // missing key appended, "valueNotFound", "dataCorrupted", or
  // "nsError:<domain>:<code>" with no path).
  static std::pair<QString, QStringList> shape(const std::exception& error);
  // Array positions become "[N]", member names stay as they are.
  static QStringList codingPathStrings(const QStringList& decoderPath);
  // A failure record of `source` built from `error`, domain and code filled.
  static ConfigurationLoadFailure make(const QString& source, const std::exception& error);

  bool operator==(const ConfigurationLoadFailure&) const = default;
};

struct ConfigurationRuntimeError {
  QString kind;
  std::optional<QString> operation;
  std::optional<QString> underlyingDomain;
  std::optional<qint64> underlyingCode;
  std::vector<ConfigurationLoadFailure> loadFailures;

  // "Configuration runtime event: <kind>[, operation=..][, domain=..][, code=..][, loadFailures=a;b]".
  QString description() const;
  // "source=<s>, errorKind=<k>[, codingPath=a.b][, domain=..][, code=..]".
  static QString describe(const ConfigurationLoadFailure& failure);

  bool operator==(const ConfigurationRuntimeError&) const = default;
};

struct ConfigurationStoreRuntimeErrorHooks {
  using NotificationClickAction = Action::Kind::NotificationClickAction;
  // Shows a user notification whose click performs `clickAction`; `fallback`,
  // when given, runs instead when the app may not post notifications.
  using ShowNotification = std::function<void(const QString& title, const QString& body,
                                              const NotificationClickAction& clickAction,
                                              const std::function<void()>& fallback)>;
  // Shows a short-lived toast with an optional symbol.
  using ShowToast = std::function<void(const QString& message, const std::optional<QString>& symbolName)>;
  // Hands the error to the crash reporter.
  using NotifyError = std::function<void(const ConfigurationRuntimeError& error)>;
  // Shows an alert window at once (callable from any thread; does not wait).
  using ShowAlert = std::function<void(const QString& message, const QString& informativeText)>;

  ShowNotification showNotification;
  ShowToast showToast;
  NotifyError notifyError;
  ShowAlert showAlert;

  static ConfigurationStoreRuntimeErrorHooks noop();
};

// The process's current hooks. Each accessor copies one function under the
// lock; callers call the copy after the lock is released.
namespace ConfigurationStoreRuntimeErrorHandling {
void install(ConfigurationStoreRuntimeErrorHooks hooks);
ConfigurationStoreRuntimeErrorHooks::ShowNotification showNotification();
ConfigurationStoreRuntimeErrorHooks::ShowToast showToast();
ConfigurationStoreRuntimeErrorHooks::NotifyError notifyError();
ConfigurationStoreRuntimeErrorHooks::ShowAlert showAlert();
}  // namespace ConfigurationStoreRuntimeErrorHandling

// What became of an unusable main file when the store replaced it.
struct DamagedMainFile {
  std::optional<QString> keptAs;  // the copy beside it; nullopt when it could not be kept
  bool operator==(const DamagedMainFile&) const = default;
};

// The reports of the configuration store: a user notification first (where
// the report has one), then the error to the crash reporter.
namespace ConfigurationErrorPresenter {
// `file`: the file left unsaved when it is not config.json (a developer's
// key-bindings file); the notice's click opens its folder.
void writeFailed(const std::exception& error, const QString& operation,
                 const std::optional<QString>& file = std::nullopt);
void maintenanceFailed(const std::exception& error, const QString& operation);
// The automatic backup before a save could not be made (the save went on):
// the user is told why, then the error goes to the crash reporter.
void automaticBackupFailed(const std::exception& error);
// `damagedFile`: what became of the unusable main file when it was replaced;
// the notice names the copy so the user can get the file back, or says that
// it could not be kept.
void recoveredFromBackup(const std::vector<ConfigurationLoadFailure>& loadFailures,
                         const std::optional<DamagedMainFile>& damagedFile = std::nullopt);
void recoveredFromLegacy(const std::vector<ConfigurationLoadFailure>& loadFailures,
                         const std::optional<DamagedMainFile>& damagedFile = std::nullopt);
void reloadFailed(const std::vector<ConfigurationLoadFailure>& loadFailures);
// A preferences file (`file`) that could not be used (`reason`, a sentence)
// was set aside and the preferences in use were written in its place, or
// could not be (`writeError`, a sentence).
void replacedUnusablePreferencesFile(const QString& file, const QString& reason, const DamagedMainFile& damagedFile,
                                     const std::optional<QString>& writeError = std::nullopt);
// The preferences could not be written to `file` (`error`, a sentence).
void preferencesNotSaved(const QString& file, const QString& error);
// A save found the file changed by another writer into one that does not
// load, and wrote the configuration in use in its place.
void replacedUnloadableFile(const std::vector<ConfigurationLoadFailure>& loadFailures,
                            const DamagedMainFile& damagedFile);
// The text of the alert that a load event shows: what failed in which file,
// and where the file is now.
QString loadFailureAlertText(const QString& body, const std::vector<ConfigurationLoadFailure>& loadFailures,
                             const std::optional<DamagedMainFile>& damagedFile);
// The folder of the default configuration file, as a local path.
QString defaultConfigDirectoryURL();
}  // namespace ConfigurationErrorPresenter
