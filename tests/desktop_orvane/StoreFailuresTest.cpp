// What the app says, and what it leaves on disk, when its files do not go
// as planned: the developer's key-bindings file keeps its bindings through an
// edit, and a binding the tool added to it meanwhile; a refused config.json
// is named in an alert of a sane size; a file hand-edited into one that does
// not load is told once and left as told; a backup, a login item or the
// usage statistics that cannot be written are told or logged with their
// reason; the inspector shows what is stored after a save failed. Every
// step waits for what a person would see, bounded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <functional>

#include "desktop/KeyBindingsWindow.h"
#include "support/BuildPaths.h"
#include "support/FileModes.h"

namespace {

using namespace orvanetest;

// The screen's part `area` as a PNG in $ORVANE_TEST_SCREENSHOTS (nothing
// without it), to look at what people see.
void screenshot(const QString& name, const QRect& area) {
  const QString folder = qEnvironmentVariable("ORVANE_TEST_SCREENSHOTS");
  if (folder.isEmpty()) return;
  XConnection x;
  if (!x) return;
  const Window root = DefaultRootWindow(x.get());
  XWindowAttributes attributes{};
  XGetWindowAttributes(x.get(), root, &attributes);
  const QRect shown = area.intersected(QRect(0, 0, attributes.width, attributes.height));
  XImage* image = XGetImage(x.get(), root, shown.x(), shown.y(), static_cast<unsigned>(shown.width()),
                            static_cast<unsigned>(shown.height()), AllPlanes, ZPixmap);
  if (!image) return;
  QImage picture(shown.width(), shown.height(), QImage::Format_RGB32);
  for (int row = 0; row < shown.height(); ++row) {
    for (int column = 0; column < shown.width(); ++column) {
      picture.setPixel(column, row, static_cast<QRgb>(XGetPixel(image, column, row) | 0xff000000u));
    }
  }
  XDestroyImage(image);
  QDir().mkpath(folder);
  picture.save(QDir(folder).filePath(name + ".png"));
}

class StoreFailures : public KeyBindingsWindowTest {
 protected:
  // Three bindings, described One, Two and Three.
  void addThreeBindings() {
    const std::pair<const char*, const char*> bindings[] = {{"o", "One"}, {"w", "Two"}, {"e", "Three"}};
    for (const auto& [keys, name] : bindings) {
      addShellBinding(keys, home.filePath(QString::fromUtf8(name) + ".txt"), name);
    }
  }
  QString dataFolder() const { return QFileInfo(configPath()).path(); }
  QStringList damagedCopies() const { return QDir(dataFolder()).entryList({"config.json.damaged-*"}, QDir::Files); }

  // The app's alert box (titled "Orvane") with everything a screen reader
  // reads in it; a screenshot of it as `name`.
  std::optional<XWindow> alert(QString* text = nullptr, const QString& name = {}) {
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      if (window.name != "Orvane" || window.overrideRedirect || window.geometry.height() < 60) continue;
      if (text) {
        QStringList texts;
        for (const auto& node : testatspi::insideWindow(testatspi::tree(app.processId(), 40), window.geometry)) {
          texts << node.name << node.text();
        }
        *text = texts.join(QLatin1Char('\n'));
      }
      if (!name.isEmpty()) screenshot(name, window.geometry);
      return window;
    }
    return std::nullopt;
  }
  // Closes the alert shown with Return.
  void closeAlert() { answerWithReturn([this] { return alert(); }, "alert"); }
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
  }
};

// A developer's key-bindings file, as rows or as a whole configuration: an
// edit in the window (x disables a binding) writes the bindings in use into
// it, all three, and the file still starts the app with them.
TEST_F(StoreFailures, DebugKeyBindingsFileKeepsItsBindingsThroughAnEdit) {
  addThreeBindings();
  QJsonArray rows;
  for (const auto& binding : listed()) rows.append(binding.toObject().value("raw"));
  ASSERT_EQ(rows.size(), 3);
  const std::pair<const char*, QByteArray> forms[] = {
      {"rows", QJsonDocument(rows).toJson()},
      {"configuration", read(configPath())},
  };
  for (const auto& [form, original] : forms) {
    SCOPED_TRACE(form);
    const QByteArray bytes = original;
    const QString file = home.filePath(QStringLiteral("debug-%1.json").arg(form));
    ASSERT_TRUE(write(file, bytes));
    ASSERT_NO_FATAL_FAILURE(startApp({"--debug-key-bindings-config", file}));
    ASSERT_NO_FATAL_FAILURE(openByURL());
    ASSERT_NO_FATAL_FAILURE(clickRow("Two"));
    xdotool({"key", "x"});
    ASSERT_TRUE(waitFor([&] { return read(file) != bytes; }, 20s)) << "the edit was not written";
    const QByteArray written = read(file);
    for (const char* name : {"\"One\"", "\"Two\"", "\"Three\""}) {
      EXPECT_TRUE(written.contains(name)) << name << " is gone: " << written.left(400).constData();
    }
    if (QByteArray(form) == "rows") EXPECT_EQ(QJsonDocument::fromJson(written).array().size(), 3);
    ASSERT_TRUE(endApp(SIGTERM));

    ASSERT_NO_FATAL_FAILURE(startApp({"--debug-key-bindings-config", file}));
    ASSERT_NO_FATAL_FAILURE(openByURL());
    EXPECT_TRUE(waitFor([&] {
      const QStringList shown = targets();
      return shown.contains("One") && shown.contains("Two") && shown.contains("Three");
    })) << "started on the file, the window shows " << targets().join(", ").toStdString();
    ASSERT_TRUE(endApp(SIGTERM));
  }
}

// A binding added to the developer's key-bindings file by orvane-cli while
// the app runs on it: the next edit in the window keeps it, in the file and
// in the window, as config.json does.
TEST_F(StoreFailures, DebugKeyBindingsFileKeepsABindingTheToolAddedMeanwhile) {
  addThreeBindings();
  const QString file = home.filePath("debug-keys.json");
  ASSERT_TRUE(write(file, read(configPath())));
  ASSERT_NO_FATAL_FAILURE(startApp({"--debug-key-bindings-config", file}));
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_TRUE(waitFor([&] { return targets().contains("Three"); })) << targets().join(", ").toStdString();
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "f",
       "--run-shell-command", "echo ran >> '" + home.filePath("Four.txt") + "'", "--description", "Four", "--config",
       file});
  const QByteArray withFour = read(file);
  ASSERT_TRUE(withFour.contains("\"Four\"")) << "the tool did not add the binding";

  ASSERT_NO_FATAL_FAILURE(clickRow("Two"));
  xdotool({"key", "x"});
  ASSERT_TRUE(waitFor([&] { return read(file) != withFour; }, 20s)) << "the edit was not written";
  const QByteArray written = read(file);
  for (const char* name : {"\"One\"", "\"Two\"", "\"Three\"", "\"Four\""}) {
    EXPECT_TRUE(written.contains(name)) << name << " is gone: " << written.left(600).constData();
  }
  EXPECT_TRUE(waitFor([&] { return targets().contains("Four"); }, 20s))
      << "the window shows " << targets().join(", ").toStdString();
}

// config.json with a refused binding whose description is 40,000 characters
// long: the alert names the binding by the start of its description and fits
// on the screen.
TEST_F(StoreFailures, ARefusedBindingWithAHugeDescriptionIsNamedByItsStart) {
  addThreeBindings();
  QJsonObject config = QJsonDocument::fromJson(read(configPath())).object();
  const QString huge = QString(40000, u'w');
  int changed = 0;
  config = changeInnermostObjects(config, [&](QJsonObject& object) {
    // The binding (its id beside its action) described Two: a huge
    // description, and an id that is none.
    QJsonObject action = object.value("action").toObject();
    if (!object.contains("id") || action.value("actionDescription").toString() != "Two") return false;
    action.insert("actionDescription", huge);
    object.insert("action", action);
    object.insert("id", "not-an-id");
    ++changed;
    return true;
  }).toObject();
  ASSERT_GT(changed, 0);
  ASSERT_TRUE(write(configPath(), QJsonDocument(config).toJson()));

  ASSERT_NO_FATAL_FAILURE(startApp());
  QString text;
  std::optional<XWindow> shown;
  ASSERT_TRUE(waitFor([&] { return (shown = alert(&text)).has_value() && text.contains("could not be loaded"); }, 30s))
      << "no alert about config.json: " << text.left(300).toStdString();
  alert(&text, "refused-binding-with-a-huge-description");
  EXPECT_LT(text.size(), 3000) << "the alert repeats the whole description";
  EXPECT_TRUE(text.contains("wwww") && text.contains(QChar(0x2026))) << text.left(600).toStdString();
  XConnection x;
  const int screenWidth = DisplayWidth(x.get(), DefaultScreen(x.get()));
  EXPECT_LE(shown->geometry.width(), screenWidth) << "the alert is wider than the screen";
  EXPECT_GE(shown->geometry.left(), 0);
  ASSERT_NO_FATAL_FAILURE(closeAlert());
}

// config.json hand-edited into a file that does not load, met when another
// application comes to the front: one alert says the file was left as it is,
// and it is, while the user goes between applications (each of which the app
// would note in the file). Mended, the file is taken in at the next switch.
TEST_F(StoreFailures, AHandEditedFileThatDoesNotLoadIsToldOnceAndLeftAsTold) {
  addThreeBindings();
  const QString otherProgram = home.filePath("other-target");
  ASSERT_TRUE(QFile::copy(testsupport::builtProgram("desktop-target-app"), otherProgram));
  ASSERT_TRUE(QFile::setPermissions(otherProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  ASSERT_TRUE(QDir().mkpath(home.filePath("other")));
  TargetApp target, other;
  ASSERT_TRUE(target.start(home.path()));
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(other.start(home.filePath("other"), otherProgram));
  ASSERT_TRUE(waitFor([&] { return configText().contains("other-target"); }, 20s))
      << "the app did not note the application in front";

  const QByteArray good = read(configPath());
  // One id that is none, as a slip of the hand makes it.
  const QByteArray broken = QString::fromUtf8(good)
                                .replace(QRegularExpression("\"id\"\\s*:\\s*\"[0-9A-Fa-f-]+\""),
                                         "\"id\": \"not-an-id\"")
                                .toUtf8();
  ASSERT_NE(broken, good);
  ASSERT_TRUE(write(configPath(), broken));
  ASSERT_TRUE(target.activate());
  QString text;
  ASSERT_TRUE(waitFor([&] { return alert(&text).has_value() && text.contains("could not be loaded"); }, 30s))
      << "no alert about the file";
  alert(&text, "hand-edited-file-not-reloaded");
  EXPECT_TRUE(text.contains("Orvane Configuration Not Reloaded")) << text.toStdString();
  EXPECT_TRUE(text.contains("was left unchanged at")) << text.toStdString();
  ASSERT_NO_FATAL_FAILURE(closeAlert());

  for (TargetApp* front : {&other, &target, &other}) ASSERT_TRUE(front->activate());
  ASSERT_TRUE(write(configPath(), good));
  ASSERT_TRUE(target.activate());
  EXPECT_TRUE(waitFor([&] {
    const QJsonArray suggested =
        QJsonDocument::fromJson(read(configPath())).object().value("suggestedDisabledApplicationPaths").toArray();
    return !suggested.isEmpty() && suggested.first().toString().endsWith("desktop-target-app");
  }, 20s)) << "the mended file was not taken in: " << configText().left(300).toStdString();
  EXPECT_TRUE(damagedCopies().isEmpty()) << "the file was replaced after all: " << damagedCopies().join(", ").toStdString();
  EXPECT_FALSE(alert(&text).has_value()) << "a second alert: " << text.toStdString();
}

// An automatic backup that cannot be made (something else where the backups
// folder belongs): the change is saved and the user is told why, once.
TEST_F(StoreFailures, ABackupThatCannotBeMadeIsTold) {
  addThreeBindings();
  ASSERT_TRUE(QDir(dataFolder() + "/backups").removeRecursively());
  ASSERT_TRUE(write(dataFolder() + "/backups", "not a folder"));
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  testdesktop::notificationSummaries();  // the history from here on
  const auto told = [] {
    QStringList bodies;
    for (const auto& notification : testdesktop::receivedNotifications()) {
      if (notification.summary == "Orvane Backup Not Made") bodies << notification.body;
    }
    return bodies;
  };
  for (const QString& row : {QStringLiteral("Two"), QStringLiteral("Three")}) {
    const QByteArray before = read(configPath());
    ASSERT_NO_FATAL_FAILURE(clickRow(row));
    xdotool({"key", "x"});
    ASSERT_TRUE(waitFor([&] { return read(configPath()) != before; }, 20s)) << "the change was not saved";
    EXPECT_TRUE(waitFor([&] { return !told().isEmpty(); }, 20s))
        << "no notice: " << testdesktop::notificationSummaries().join(", ").toStdString();
  }
  const QStringList bodies = told();
  ASSERT_EQ(bodies.size(), 1) << bodies.join("\n").toStdString();
  EXPECT_TRUE(bodies[0].contains("Not a directory")) << bodies[0].toStdString();
}

// config.json linked into a dotfiles folder before the file is there. While
// the folder is not there (not cloned yet), the start says that the file the
// link names cannot be made, naming it, and keeps the link; no reset is told.
// Once the folder is there, the start is a first run: silent, its bindings
// written through the link, which stays, and the tool lists them.
TEST_F(StoreFailures, AConfigLinkToAFileNotThereYetIsAFirstRun) {
  const QString dotfiles = home.filePath("dotfiles");
  const QString target = dotfiles + "/orvane-config.json";
  ASSERT_TRUE(QDir().mkpath(dataFolder()));
  ASSERT_TRUE(QFile::link(target, configPath()));
  testdesktop::notificationSummaries();  // the history from here on
  const auto told = [](const QString& summary) {
    QStringList bodies;
    for (const auto& notification : testdesktop::receivedNotifications()) {
      if (notification.summary == summary) bodies << notification.body;
    }
    return bodies;
  };
  const qsizetype resets = told("Orvane Configuration Reset").size();
  const qsizetype notSaved = told("Orvane Configuration Not Saved").size();

  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(waitFor([&] { return told("Orvane Configuration Not Saved").size() > notSaved; }, 20s))
      << "no notice: " << testdesktop::notificationSummaries().join(", ").toStdString();
  const QString body = told("Orvane Configuration Not Saved").last();
  EXPECT_TRUE(body.contains(target) && body.contains("does not exist")) << body.toStdString();
  EXPECT_TRUE(QFileInfo(configPath()).isSymLink()) << "the link was replaced";
  EXPECT_TRUE(damagedCopies().isEmpty()) << damagedCopies().join(' ').toStdString();
  ASSERT_TRUE(endApp(SIGTERM));

  ASSERT_TRUE(QDir().mkpath(dotfiles));
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(waitFor([&] { return QJsonDocument::fromJson(read(target)).isObject(); }, 20s))
      << "nothing was written through the link";
  EXPECT_TRUE(QFileInfo(configPath()).isSymLink()) << "the link was replaced";
  EXPECT_TRUE(damagedCopies().isEmpty()) << damagedCopies().join(' ').toStdString();
  const QJsonObject listed = QJsonDocument::fromJson(cli({"bindings", "list", "--json"})).object();
  EXPECT_GT(listed.value("data").toObject().value("count").toInt(), 0) << "the starter bindings are not in the file";
  EXPECT_EQ(told("Orvane Configuration Reset").size(), resets) << "a reset was told";
  EXPECT_FALSE(alertLabels().contains("Reset")) << alertLabels().toStdString();
}

// "Open Orvane at login" where the autostart entry cannot be written: the
// switch stays off and an alert says why.
TEST_F(StoreFailures, ALoginItemThatCannotBeWrittenIsAlertedWithTheReason) {
  ASSERT_TRUE(write(home.filePath("config/autostart"), "not a folder"));
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  xdotool({"key", "ctrl+comma"});
  ASSERT_TRUE(waitFor([&] { return appWindow("General").has_value(); }, 20s)) << "no settings window";
  click(waitForNode("check box", "Open Orvane at login", "General"));
  const QString title = "Orvane could not be set to open at login.";
  std::optional<XWindow> shown;
  ASSERT_TRUE(waitFor([&] { return (shown = appWindow(title)).has_value(); }, 20s)) << "no alert";
  screenshot("login-item-not-written", shown->geometry);
  QStringList texts;
  for (const auto& node : testatspi::insideWindow(testatspi::tree(app.processId(), 40), shown->geometry)) {
    texts << node.name;
  }
  EXPECT_TRUE(texts.join("\n").contains(home.filePath("config/autostart") + ": Not a directory."))
      << texts.join("\n").toStdString();
  EXPECT_TRUE(waitFor([&] {
    const auto box = find("check box", "Open Orvane at login", "General");
    return box && !box->checked;
  })) << "the switch shows on";
  EXPECT_FALSE(QFileInfo(home.filePath("config/autostart")).isDir());
}

// Started under umask 000 (as from a session that sets it): nothing the app
// keeps for itself is left for other users to change. The preferences, like
// the data, are the user's alone, and the autostart entry behind "Open Orvane
// at login", which runs as the user, is written by the user alone in folders
// no one else may write to.
TEST_F(StoreFailures, UnderAnOpenUmaskOtherUsersCannotChangeTheAppsFiles) {
  launcher = QStringList{"/bin/sh", "-c", "umask 000; exec \"$0\" \"$@\""};
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(waitFor([&] { return QFile::exists(preferencesPath()); }));
  ASSERT_NO_FATAL_FAILURE(openByURL());
  xdotool({"key", "ctrl+comma"});
  ASSERT_TRUE(waitFor([&] { return appWindow("General").has_value(); }, 20s)) << "no settings window";
  click(waitForNode("check box", "Open Orvane at login", "General"));
  const QString entry = home.filePath("config/autostart/orvane.desktop");
  ASSERT_TRUE(waitFor([&] { return QFile::exists(entry); })) << "no autostart entry";

  struct Case {
    QString path;
    int mode;
  };
  const Case cases[] = {
      {dataFolder(), 0700},
      {configPath(), 0600},
      {home.filePath("config"), 0700},
      {QFileInfo(preferencesPath()).path(), 0700},
      {preferencesPath(), 0600},
      {home.filePath("config/autostart"), 0700},
      {entry, 0644},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QString::number(testsupport::modeOf(c.path), 8), QString::number(c.mode, 8)) << c.path.toStdString();
  }
}

// Usage statistics that cannot be written (a folder where the file goes):
// the binding runs, and standard error says why the statistics were not saved.
TEST_F(StoreFailures, UsageStatisticsThatCannotBeWrittenAreLogged) {
  const QString marker = home.filePath("marker.txt");
  addShellBinding("g", marker, "Greeting");
  ASSERT_TRUE(QDir().mkpath(dataFolder() + "/usage.json/in-the-way"));
  TargetApp target;
  ASSERT_TRUE(target.start(home.path()));
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::SeparateChannels);
  app.start(testsupport::builtProgram("orvane"), {"--debug-hide-key-bindings-window"});
  ASSERT_TRUE(app.waitForStarted());
  ASSERT_TRUE(waitFor([] { return spaceIsGrabbed(); }, 30s)) << "the app never grabbed Space";
  ASSERT_TRUE(target.activate());
  holdSpaceAndType("g");
  ASSERT_TRUE(waitFor([&] { return lineCount(marker) == 1; })) << "the binding did not run";
  QByteArray errors;
  EXPECT_TRUE(waitFor([&] {
    errors += app.readAllStandardError();
    return errors.contains("Usage statistics not saved: ");
  }, 20s)) << errors.right(2000).constData();
  EXPECT_TRUE(errors.contains(QFile::encodeName(dataFolder() + "/usage.json"))) << errors.right(2000).constData();
}

// A description typed while saves fail (a folder the app cannot write): the
// field, still being typed in, goes back to what is stored, as the table does.
TEST_F(StoreFailures, TheDescriptionFieldShowsWhatIsStoredAfterAFailedSave) {
  addThreeBindings();
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Two"));
  std::optional<testatspi::Node> field;
  ASSERT_TRUE(waitFor([&] { return (field = find("text", "Description")).has_value() && field->text() == "Two"; }))
      << "no Description field showing Two";
  const auto failing = savesFail();
  ASSERT_FALSE(HasFailure());
  ASSERT_NO_FATAL_FAILURE(typeDescriptionThatIsNotSaved(field, "Two"));
  EXPECT_TRUE(field && field->focused) << "the field lost the keyboard";
}

}  // namespace
