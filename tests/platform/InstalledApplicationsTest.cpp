// The installed applications through GIO, as the application chooser lists
// them: the entries of the user's and the system's XDG data folders with
// their names and icons, the user's entry over a system one of the same id,
// and what menus hide left out. Run in a helper process with its own folders
// (GIO reads them once per process).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include "support/BuildPaths.h"

namespace {

void writeEntry(const QString& folder, const QString& id, const QByteArray& body) {
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile file(folder + "/" + id);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Desktop Entry]\nType=Application\n" + body);
}

TEST(InstalledApplications, ListsTheUserAndSystemEntriesByNameWithIconsAsMenusDo) {
  QTemporaryDir root;
  const QString user = root.filePath("home/applications");
  const QString system = root.filePath("system/applications");
  writeEntry(user, "field-notes.desktop",
             "Name=Field Notes\nGenericName=Note Taker\nKeywords=notes;jot;\nIcon=accessories-text-editor\nExec=true\n");
  writeEntry(system, "zebra.desktop", "Name=Zebra Viewer\nIcon=/opt/zebra/zebra.png\nExec=true %f\n");
  writeEntry(system, "atlas.desktop", "Name=atlas\nExec=true\n");
  // The user's copy of a system entry replaces it.
  writeEntry(system, "shadowed.desktop", "Name=System Copy\nExec=true\n");
  writeEntry(user, "shadowed.desktop", "Name=My Copy\nExec=true\n");
  // Entries menus leave out: hidden, not for display, a program that is missing.
  writeEntry(system, "hidden.desktop", "Name=Hidden\nExec=true\nHidden=true\n");
  writeEntry(system, "helper.desktop", "Name=Helper\nExec=true\nNoDisplay=true\n");
  writeEntry(system, "gone.desktop", "Name=Gone\nExec=orvane-no-such-program\n");

  QProcess lister;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", root.filePath("home"));
  env.insert("XDG_DATA_DIRS", root.filePath("system"));
  lister.setProcessEnvironment(env);
  lister.start(testsupport::builtProgram("installed_applications"), {});
  ASSERT_TRUE(lister.waitForFinished(30000));
  ASSERT_EQ(lister.exitCode(), 0) << lister.readAllStandardError().constData();

  QStringList names;
  QHash<QString, QJsonObject> byName;
  for (const QByteArray& line : lister.readAllStandardOutput().split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject application = QJsonDocument::fromJson(line).object();
    names << application["name"].toString();
    byName.insert(names.last(), application);
  }
  // Sorted by name, ignoring case.
  EXPECT_EQ(names, (QStringList{"atlas", "Field Notes", "My Copy", "Zebra Viewer"}));
  const QJsonObject notes = byName.value("Field Notes");
  EXPECT_EQ(notes["path"].toString(), user + "/field-notes.desktop");
  EXPECT_EQ(notes["icon"].toString(), "accessories-text-editor");
  EXPECT_EQ(notes["genericName"].toString(), "Note Taker");
  EXPECT_EQ(notes["keywords"].toArray(), (QJsonArray{"notes", "jot"}));
  EXPECT_EQ(byName.value("Zebra Viewer")["icon"].toString(), "/opt/zebra/zebra.png");
  EXPECT_EQ(byName.value("Zebra Viewer")["path"].toString(), system + "/zebra.desktop");
  EXPECT_EQ(byName.value("My Copy")["path"].toString(), user + "/shadowed.desktop");
}

}  // namespace
