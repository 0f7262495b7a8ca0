// The shipped app's preferences file when it cannot be used or written: a
// damaged file on a full disk, a preferences folder that cannot be made, a
// file far larger than any preferences, and a damaged file on a desktop
// without a notification service. What the user is told is what happened.
#include <gtest/gtest.h>

#include "desktop/KeyBindingsWindow.h"
#include "desktop/WindowPicture.h"
#include "support/FullDisk.h"

namespace {

using namespace orvanetest;

class PreferencesFailures : public KeyBindingsWindowTest {
 protected:
  static qsizetype received(const QString& summary, const QString& bodyPart = {}) {
    qsizetype count = 0;
    for (const auto& notification : testdesktop::receivedNotifications()) {
      if (notification.summary == summary && notification.body.contains(bodyPart)) ++count;
    }
    return count;
  }
  QStringList keptFiles(const QString& folder) const {
    return QDir(folder).entryList({"name.tirl.Orvane.json.damaged-*"}, QDir::AllEntries | QDir::System);
  }
  void writeDamagedPreferences() {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferencesPath()).path()));
    QFile file(preferencesPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"TapLeaderIdleTimeout\": 2,");
  }
};

// A damaged preferences file with no room for a new one: it is set aside, and
// the notice says that nothing could be saved in its place.
TEST_F(PreferencesFailures, ADamagedFileOnAFullDiskIsNotCalledReplaced) {
  QTemporaryDir scratch;
  if (const QString missing = testsupport::smallFileSystemUnavailable(scratch.path()); !missing.isEmpty()) {
    FAIL() << missing.toStdString();
  }
  ASSERT_NO_FATAL_FAILURE(writeDamagedPreferences());
  const QString folder = QFileInfo(preferencesPath()).path();
  launcher = QStringList{"sh"} + testsupport::onSmallFileSystem(folder, {}, {"--fill"});
  // The notification history of the desktop holds the earlier tests' too.
  const qsizetype notSaved = received("Orvane Preferences Not Saved");
  const qsizetype notSavedButKept = received("Orvane Preferences Not Saved", "name.tirl.Orvane.json.damaged-");
  const qsizetype replaced = received("Orvane Preferences Replaced");
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(waitFor([&] { return received("Orvane Preferences Not Saved", "name.tirl.Orvane.json.damaged-") > notSavedButKept; }, 20s))
      << "received: " << testdesktop::notificationSummaries().join(", ").toStdString();
  EXPECT_EQ(received("Orvane Preferences Replaced"), replaced) << "told that a new file was saved";
  if (waitFor([&] { return alertLabels().contains("could not save its preferences in a new file"); })) {
    if (const auto alert = box()) saveWindowPicture(*alert, "preferences-not-saved");
  }
  EXPECT_FALSE(alertLabels().contains("Replaced")) << alertLabels().toStdString();
  const QString asTheAppSees = QStringLiteral("/proc/%1/root%2").arg(app.processId()).arg(folder);
  EXPECT_EQ(keptFiles(asTheAppSees).size(), 1);
  EXPECT_FALSE(QFileInfo::exists(asTheAppSees + "/name.tirl.Orvane.json"));
  EXPECT_EQ(received("Orvane Preferences Not Saved"), notSaved + 1) << "the failed write was told twice";
}

// The preferences folder cannot be made: told once, though the start and the
// window write preferences again and again.
TEST_F(PreferencesFailures, APreferencesFolderThatCannotBeMadeIsToldOnce) {
  const QString folder = QFileInfo(preferencesPath()).path();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.write("a file where the folder belongs");
  blocker.close();
  // The notification history of the desktop holds the earlier tests' too.
  const qsizetype before = received("Orvane Preferences Not Saved");
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(waitFor([&] { return received("Orvane Preferences Not Saved") == before + 1; }, 20s))
      << "received: " << testdesktop::notificationSummaries().join(", ").toStdString();
  // The window stores its place when it closes: another failed write.
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(closeEditor());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  QStringList bodies;
  for (const auto& notification : testdesktop::receivedNotifications()) bodies << notification.body;
  EXPECT_EQ(received("Orvane Preferences Not Saved"), before + 1) << bodies.join("\n").toStdString();
  EXPECT_TRUE(bodies.filter("Could not create the folder").size() > 0) << bodies.join("\n").toStdString();
}

// A preferences file far larger than any the app writes (valid JSON) is set
// aside unread and told like other unusable ones; the app starts as usual.
TEST_F(PreferencesFailures, AHugePreferencesFileIsSetAsideAndTold) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(preferencesPath()).path()));
  QFile file(preferencesPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"Padding\": \"" + QByteArray(20 * 1024 * 1024, 'x') + "\"}");
  file.close();
  const qsizetype before = received("Orvane Preferences Replaced");
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(waitFor([&] { return received("Orvane Preferences Replaced") == before + 1; }, 20s))
      << "received: " << testdesktop::notificationSummaries().join(", ").toStdString();
  // The alert says why.
  EXPECT_TRUE(waitFor([&] { return alertLabels().contains("It is larger than 4 MB."); })) << alertLabels().toStdString();
  const QString folder = QFileInfo(preferencesPath()).path();
  ASSERT_EQ(keptFiles(folder).size(), 1);
  EXPECT_EQ(QFileInfo(QDir(folder).filePath(keptFiles(folder).first())).size(), 20 * 1024 * 1024 + 15);
  EXPECT_TRUE(waitFor([&] { return preferences().contains("ApplicationLaunchTime"); }));
  EXPECT_FALSE(preferences().contains("Padding"));
}

// A preferences file that is a link to itself (a dotfiles link made under a
// wrong name) cannot be used: the link is kept aside and told, as a damaged
// file is, and the preferences are written in its place.
TEST_F(PreferencesFailures, APreferencesLinkLoopIsKeptAsideAndTold) {
  const QString folder = QFileInfo(preferencesPath()).path();
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(::symlink(QFile::encodeName(preferencesPath()).constData(), QFile::encodeName(preferencesPath()).constData()),
            0);
  const qsizetype before = received("Orvane Preferences Replaced", "name.tirl.Orvane.json.damaged-");
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(waitFor([&] { return received("Orvane Preferences Replaced", "name.tirl.Orvane.json.damaged-") > before; },
                      20s))
      << "received: " << testdesktop::notificationSummaries().join(", ").toStdString();
  ASSERT_EQ(keptFiles(folder).size(), 1);
  EXPECT_TRUE(QFileInfo(QDir(folder).filePath(keptFiles(folder).first())).isSymLink()) << "not kept as it was";
  EXPECT_TRUE(waitFor([&] { return preferences().contains("ApplicationLaunchTime"); }));
  EXPECT_FALSE(QFileInfo(preferencesPath()).isSymLink());
}

// Without a notification service the damaged file is told in one alert, with
// no second one about a key binding's notification.
TEST_F(PreferencesFailures, BareDesktopADamagedFileBringsOneAlert) {
  ASSERT_NO_FATAL_FAILURE(writeDamagedPreferences());
  ASSERT_NO_FATAL_FAILURE(startApp());
  QString text;
  ASSERT_TRUE(waitFor([&] { return (text = alertLabels()).contains("Orvane Preferences Replaced"); }, 30s))
      << "no alert about the preferences file: " << text.toStdString();
  EXPECT_FALSE(text.contains("notification")) << text.toStdString();
  if (const auto alert = box()) saveWindowPicture(*alert, "preferences-replaced-bare");
  ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
  // URL commands wait while an alert is open: once one has run, any alert of
  // the start has come up.
  const QString availableKeys = home.filePath("runtime/orvane/orvane-available-keys.txt");
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(testsupport::builtProgram("orvane"), {"orvane://available-keys"});
  ASSERT_TRUE(second.waitForFinished(60000));
  waitFor([&] { return QFile::exists(availableKeys) || !alertLabels().isEmpty(); }, 20s);
  text = alertLabels();
  EXPECT_FALSE(text.contains("tried to show a notification")) << text.toStdString();
}

}  // namespace
