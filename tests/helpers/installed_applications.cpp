// Test helper: prints the installed applications as the app's chooser gets
// them from GIO, one JSON object a line (name, path, icon, genericName,
// keywords). GIO reads $XDG_DATA_HOME and $XDG_DATA_DIRS once per process,
// so each test runs it with its own folders.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "platform/linux/GioInstalledApplications.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (const platform::InstalledApplication& application :
       platform::linux_x11::GioInstalledApplications().applications()) {
    const QJsonObject line{{"name", application.name},
                           {"path", application.path},
                           {"icon", application.iconName},
                           {"genericName", application.genericName},
                           {"keywords", QJsonArray::fromStringList(application.keywords)}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
  }
  return 0;
}
