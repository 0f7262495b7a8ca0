// The app's own files replaced by something that is not a regular file: the
// app still comes up, is live, and ends on SIGTERM; a link planted where it
// writes a scratch file is replaced, not written through.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "desktop/OrvaneApp.h"
#include "support/BuildPaths.h"

namespace {

using namespace orvanetest;

class HostileFiles : public OrvaneAppTest {};

// A FIFO where the preferences file belongs: opening it would wait for a
// writer that never comes.
TEST_F(HostileFiles, AFIFOAsThePreferencesFileDoesNotStopTheApp) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(preferencesPath()).path()));
  ASSERT_EQ(::mkfifo(QFile::encodeName(preferencesPath()).constData(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(endApp(SIGTERM)) << "the app did not end on SIGTERM";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_FALSE(spaceIsGrabbed());

  // The instance lock went with it: the next start comes up too.
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(endApp(SIGTERM));
}

// A link planted where orvane://available-keys writes its list, to a file of
// the user's: the list takes the link's place, and the file it named keeps
// its text and its mode.
TEST_F(HostileFiles, ALinkWhereTheListOfKeysGoesIsReplacedNotWrittenThrough) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString list = home.filePath("runtime/orvane/orvane-available-keys.txt");
  const QString notes = home.filePath("notes.txt");
  {
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's notes\n");
  }
  ASSERT_TRUE(QFile::setPermissions(notes, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  ASSERT_TRUE(QFileInfo(list).dir().exists()) << "no runtime folder";
  ASSERT_TRUE(QFile::link(notes, list));

  QProcess second;
  second.setProcessEnvironment(env);
  second.start(testsupport::builtProgram("orvane"), {"orvane://available-keys"});
  ASSERT_TRUE(second.waitForFinished(60000));
  const auto read = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  // Written either way: in the link's place, or through it.
  EXPECT_TRUE(waitFor([&] { return !QFileInfo(list).isSymLink() || read(notes).contains("'A'"); }, 20s))
      << "the list was not written";
  EXPECT_FALSE(QFileInfo(list).isSymLink()) << "the link stayed";
  EXPECT_TRUE(read(list).contains("'A'")) << read(list).left(200).constData();
  EXPECT_EQ(read(notes), "the user's notes\n");
  EXPECT_TRUE(QFileInfo(notes).permissions() & QFile::ReadOther) << "the linked file was made private";
}

// HOME unset or relative: the app and the tool both take the home folder the
// password database names (here the test's folder, through a preloaded
// stand-in for the database, so the real user's files stay untouched), and a
// binding the tool adds runs in the app. Neither the file-system root nor a
// folder relative to where the app started is used.
TEST_F(HostileFiles, WithoutAUsableHomeTheAppAndTheToolShareTheAccountsFiles) {
  const QString account = home.filePath("account");
  ASSERT_TRUE(QDir().mkpath(account));
  QProcessEnvironment base = env;
  base.remove("XDG_DATA_HOME");
  base.insert("XDG_CONFIG_HOME", "config");  // relative: ignored
  base.insert("LD_PRELOAD", testsupport::builtProgram("libaccount-home.so"));
  base.insert("ORVANE_ACCOUNT_HOME", account);
  // The stand-in works before anything could reach the real home folder: the
  // tool reads a file of the test's through "~".
  {
    QFile probe(account + "/probe.json");
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.write("not json");
  }
  env = base;
  env.remove("HOME");
  QProcess tool;
  tool.setProcessEnvironment(env);
  tool.start(testsupport::builtProgram("orvane-cli"), {"bindings", "list", "--config", "~/probe.json"});
  ASSERT_TRUE(tool.waitForFinished(30000));
  ASSERT_NE(tool.exitCode(), 0) << "\"~\" is not the stand-in's home folder";

  struct Case {
    const char* name;
    std::optional<QString> home;  // nothing: unset
  };
  const Case cases[] = {{"unset", std::nullopt}, {"relative", QStringLiteral("relative/home")}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env = base;
    if (c.home) env.insert("HOME", *c.home);
    else env.remove("HOME");
    app.setWorkingDirectory(home.path());
    ASSERT_NO_FATAL_FAILURE(startApp());
    EXPECT_TRUE(waitFor([&] { return QFile::exists(account + "/.local/share/Orvane/config.json"); }))
        << "the app keeps no configuration in the account's home folder";
    EXPECT_TRUE(waitFor([&] { return QFile::exists(account + "/.config/Orvane/name.tirl.Orvane.json"); }))
        << "the app keeps no preferences in the account's home folder";
    const QString marker = home.filePath(QStringLiteral("ran-%1.txt").arg(round));
    const QString key(QChar('g' + round));
    addShellBinding(key, marker);
    EXPECT_TRUE(waitFor([&] {
      holdSpaceAndType(key);
      return waitFor([&] { return lineCount(marker) > 0; }, 2s);
    })) << "the binding the tool added did not run in the app";
    ASSERT_TRUE(endApp(SIGTERM));
    EXPECT_FALSE(QFile::exists(home.filePath("relative")));
    EXPECT_FALSE(QFile::exists(home.filePath("config")));
    ++round;
  }
}

}  // namespace
