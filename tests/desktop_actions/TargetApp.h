#pragma once
// The desktop target program (target/DesktopTargetApp.cpp) as a test drives
// it: started in its own process, its window active, its text field's state
// and exported file read back from the files it writes.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "desktop/TestDesktop.h"
#include "platform/linux/X11Workspace.h"
#include "support/BuildPaths.h"

namespace testdesktop {

class TargetApp {
 public:
  explicit TargetApp(QStringList extraArguments = {}) {
    m_process.setProgram(testsupport::builtProgram("desktop-target-app"));
    m_process.setArguments(QStringList{"--state", statePath(), "--export", exportPath()} + extraArguments);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start();
  }
  ~TargetApp() {
    m_process.kill();
    m_process.waitForFinished(5000);
  }

  // Started, its window the active one and its text field focused.
  bool waitUntilFrontmost() {
    if (!m_process.waitForStarted(10000)) return false;
    platform::linux_x11::X11Workspace workspace;
    return waitFor([&] {
      const auto front = workspace.frontmostApplication();
      return state().value("focused").toBool() && front && front->processId == pid();
    });
  }

  qint64 pid() const { return m_process.processId(); }
  QString statePath() const { return m_dir.filePath("state.json"); }
  QString exportPath() const { return m_dir.filePath("export.txt"); }
  QString filePath(const QString& name) const { return m_dir.filePath(name); }

  QJsonObject state() const {
    QFile file(statePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }
  QString text() const { return state().value("text").toString(); }
  int cursor() const { return state().value("cursor").toInt(-1); }

  void command(const QString& line) {
    m_process.write((line + '\n').toUtf8());
    m_process.waitForBytesWritten(5000);
  }

  // The clipboard as the target reads it: format -> data.
  QJsonObject clipboardSeenByTarget() {
    const QString path = m_dir.filePath("clipboard-" + QString::number(++m_dumps) + ".json");
    command("dump-clipboard " + path);
    if (!waitFor([&] { return QFile::exists(path); })) return {};
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
  }

  QProcess& process() { return m_process; }

 private:
  QTemporaryDir m_dir;
  QProcess m_process;
  int m_dumps = 0;
};

}  // namespace testdesktop
