/*
 * Builds the part of a result that tells what a change did to the configuration file and whether
 * the running app was told. mutationMetadata decides on the signal and may post it;
 * mutationRuntimeNote later reads the finished report back to word the text line, so the two must
 * agree on the member names.
 */
#include "cli/MutationReport.h"

#include <QDir>
#include <QMap>

#include "cli/CLIError.h"
#include "cli/ConfigStore.h"
#include "cli/PathUtilities.h"
#include "common/AtomicFile.h"
#include "common/ChangeSignal.h"
#include "common/InstanceRegistry.h"
#include "common/Paths.h"

namespace cli {

bool isDefaultConfigPath(const QString& path) {
  QString defaultFile;
  try {
    // Without a default path no path can equal it, so the failure counts as "custom" and no signal
    // is sent.
    defaultFile = ConfigStore::defaultPath();
  } catch (const CLIError&) {
    return false;
  }
  auto standardized = [](const QString& p) { return common::absolutePathAsOpened(p); };
  const auto expanded = expandTildeInPath(path);
  return expanded && standardized(*expanded) == standardized(defaultFile);
}

bool isOrvaneRunning() { return common::InstanceRegistry::isRunning(QString::fromLatin1(common::paths::kBundleIdentifier)); }

bool postExternalConfigChangeNotification() {
  // The app listens on the signal; reaching no listener means the post did not
  // get through to the running app.
  return common::ChangeSignal::post(kConfigDidChangeExternally) > 0;
}

// Has a side effect: with `applied` set it may post the signal. Call it once per change and after
// the save, or a listener could read the old file.
JSONValue mutationMetadata(bool dryRun, bool applied, const QString& configPath) {
  const bool isDefault = isDefaultConfigPath(configPath);
  const bool running = isOrvaneRunning();
  QString post;
  // The first reason that holds is reported. A dry run on a custom file with the app closed gives
  // "not_posted_no_change", as its callers pass `applied` as false.
  if (!applied) post = QStringLiteral("not_posted_no_change");
  else if (!isDefault) post = QStringLiteral("not_posted_custom_config");
  else if (!running) post = QStringLiteral("not_posted_app_not_detected");
  else post = postExternalConfigChangeNotification() ? QStringLiteral("posted") : QStringLiteral("post_failed");
  return QJsonObject{{QStringLiteral("dryRun"), dryRun},
                     {QStringLiteral("applied"), applied},
                     {QStringLiteral("configPath"), configPath},
                     {QStringLiteral("appDetection"), running ? QStringLiteral("running") : QStringLiteral("not_running")},
                     {QStringLiteral("runningAppDetected"), running},
                     {QStringLiteral("darwinNotificationPost"), post}};
}

QString mutatingStatus(const QString& word, bool dryRun) {
  if (!dryRun) return word;
  static const QMap<QString, QString> forms{{"added", "would_add"},       {"replaced", "would_replace"},
                                            {"updated", "would_update"},   {"enabled", "would_enable"},
                                            {"disabled", "would_disable"}, {"deleted", "would_delete"},
                                            {"restored", "would_restore"}};
  // A word outside the table only gets the prefix, so "skipped" would become "would_skipped"; a
  // new status word needs its own entry.
  return forms.value(word, QStringLiteral("would_") + word);
}

std::optional<QString> mutationRuntimeNote(const QJsonValue& mutation) {
  if (!mutation.isObject()) return std::nullopt;
  const QJsonObject object = mutation.toObject();
  const QJsonValue detection = object.value(QStringLiteral("appDetection"));
  // A missing or non-text member is treated like "not_running".
  if (detection.isString() && detection.toString() == QLatin1String("running")) {
    const QJsonValue post = object.value(QStringLiteral("darwinNotificationPost"));
    return QStringLiteral("Orvane app detected running. Reload notice: ") +
           (post.isString() ? post.toString() : QStringLiteral("unknown")) + QLatin1Char('.');
  }
  return QStringLiteral("Orvane app was not detected running.");
}

}  // namespace cli
