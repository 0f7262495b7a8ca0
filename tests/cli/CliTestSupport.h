#pragma once
// Shared fixtures of the orvane-cli tests: running the real binary, and small
// configuration documents.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

#include "common/Paths.h"
#include "support/BuildPaths.h"

namespace clitest {

inline const QString kCli = testsupport::builtProgram("orvane-cli");

struct CliRun {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
  QJsonObject outJSON() const { return QJsonDocument::fromJson(out).object(); }
  QJsonObject errJSON() const { return QJsonDocument::fromJson(err).object(); }
};

inline CliRun runCli(const QStringList& arguments, const QString& workingDirectory = QString(),
                     const std::optional<QProcessEnvironment>& environment = std::nullopt,
                     const QString& standardOutputFile = QString()) {
  QProcess process;
  if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
  if (environment) process.setProcessEnvironment(*environment);
  if (!standardOutputFile.isEmpty()) process.setStandardOutputFile(standardOutputFile);
  process.start(kCli, arguments);
  process.closeWriteChannel();
  // Generous: the sanitizer-built tool reading a file at the size cap takes
  // over a minute on a busy machine.
  process.waitForFinished(300000);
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

// A binding id the app reads (a UUID text) made from a short name.
inline QString uuid(const QString& name) {
  return QStringLiteral("00000000-0000-4000-8000-") + QString::fromLatin1(name.toUtf8().toHex()).rightJustified(12, '0').right(12).toUpper();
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

inline QJsonObject treeEntry(const QString& id, int order,
                             const QJsonObject& action = QJsonObject{{"sleep", QJsonObject{}}}) {
  return QJsonObject{{"id", id},
                     {"enabled", true},
                     {"applicationScope", QJsonObject{{"allBut", QJsonObject{{"paths", QJsonArray{}}}}}},
                     {"action", action},
                     {"order", order}};
}

inline QJsonObject treeNode(const QString& id, int key, const QJsonArray& actions, const QJsonArray& children = {}) {
  return QJsonObject{{"id", id}, {"key", key}, {"actions", actions}, {"children", children}};
}

// A document as the app writes it, with one tree (Space held): "good" on J,
// and "bad" on B followed by K until its sequence is `badLength` keys long.
// Every tree and node has a UUID of its own.
inline QJsonObject configurationDocument(int badLength = 1) {
  QJsonObject bad = treeNode(uuid(QStringLiteral("n%1").arg(badLength)), badLength == 1 ? 11 : 40,
                             QJsonArray{treeEntry(uuid("bad"), 1)});
  for (int depth = badLength - 1; depth >= 1; --depth) {
    bad = treeNode(uuid(QStringLiteral("n%1").arg(depth)), depth == 1 ? 11 : 40, QJsonArray{}, QJsonArray{bad});
  }
  const QJsonObject good = treeNode(uuid("j"), 38, QJsonArray{treeEntry(uuid("good"), 0)});
  const QJsonObject tree{{"id", uuid("tree")},
                         {"leaderKey", holdLeader(49)},
                         {"actions", QJsonArray{}},
                         {"children", QJsonArray{good, bad}}};
  return QJsonObject{{"schemaVersion", 3}, {"commandTrees", QJsonArray{tree}}};
}

// A legacy document: rows under "bindings", no trees.
inline QByteArray legacyDocument(const QJsonArray& rows, const QJsonObject& extra = {}) {
  QJsonObject document = extra;
  document.insert("bindings", rows);
  return QJsonDocument(document).toJson();
}

// A test with its own config.json in a temporary folder, run through the real tool.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    config = dir.filePath("config.json");
  }
  CliRun cli(const QStringList& arguments) const { return runCli(arguments + QStringList{"--config", config}); }
  // The "data" member of a successful --json run.
  QJsonObject data(const QStringList& arguments) const {
    const CliRun run = cli(arguments + QStringList{"--json"});
    EXPECT_EQ(run.exitCode, 0) << arguments.join(' ').toStdString() << run.err.constData();
    return run.outJSON().value("data").toObject();
  }
  QTemporaryDir dir;
  QString config;
};

}  // namespace clitest
