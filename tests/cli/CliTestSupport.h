#pragma once
// Shared fixtures of the orvane-cli tests: running the real binary, and small
// configuration documents.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "common/Paths.h"

namespace clitest {

inline const QString kCli = QStringLiteral(ORVANE_BINARY_DIR "/orvane-cli");

struct CliRun {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
  QJsonObject outJSON() const { return QJsonDocument::fromJson(out).object(); }
  QJsonObject errJSON() const { return QJsonDocument::fromJson(err).object(); }
};

inline CliRun runCli(const QStringList& arguments, const QString& workingDirectory = QString()) {
  QProcess process;
  if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
  process.start(kCli, arguments);
  process.closeWriteChannel();
  process.waitForFinished(60000);
  return CliRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
             process.readAllStandardError()};
}

inline QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes);
}

inline QJsonObject holdLeader(int keyCode) {
  return QJsonObject{{"hold", QJsonObject{{"info", QJsonObject{{"keepsTapFunction", true}, {"keyCode", keyCode}}}}}};
}

inline QJsonObject row(const QString& id, const QJsonObject& leader, const QJsonArray& keys,
                       const QJsonObject& action = QJsonObject{{"sleep", QJsonObject{}}}) {
  return QJsonObject{{"id", id},
                     {"enabled", true},
                     {"applicationScope", QJsonObject{{"allBut", QJsonObject{{"paths", QJsonArray{}}}}}},
                     {"keys", keys},
                     {"action", action},
                     {"leaderKey", leader}};
}

// A legacy document: rows under "bindings", no trees.
inline QByteArray legacyDocument(const QJsonArray& rows, const QJsonObject& extra = {}) {
  QJsonObject document = extra;
  document.insert("bindings", rows);
  return QJsonDocument(document).toJson();
}

}  // namespace clitest
