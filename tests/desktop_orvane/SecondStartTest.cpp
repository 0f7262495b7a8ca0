// Starting the shipped app while it runs, as the applications menu does
// (`orvane %u` without a URL), a start that cannot take the instance lock, the
// app's runtime files removed by a cleaner of old files, and quitting from the
// key-bindings window where there is no tray to quit from.
#include <gtest/gtest.h>

#include <QDirIterator>

#include "desktop/KeyBindingsWindow.h"
#include "desktop/WindowPicture.h"

namespace {

using namespace orvanetest;

class SecondStart : public KeyBindingsWindowTest {
 protected:
  QString runtimeFile(const QString& name) const { return home.filePath("runtime/orvane/" + name); }

  // Runs orvane with `arguments` beside the running app and waits until it
  // leaves; its exit status (-1 when it stayed).
  int secondStart(const QStringList& arguments = {}) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(testsupport::builtProgram("orvane"), arguments);
    // A fresh start of the program alone takes seconds on a loaded machine.
    if (!second.waitForFinished(60000)) {
      second.kill();
      second.waitForFinished();
      return -1;
    }
    return second.exitCode();
  }

};

// The applications menu starts `orvane` while it runs: the running app shows
// its key-bindings window, each time it was closed, and the start leaves.
TEST_F(SecondStart, AStartWithoutAURLShowsTheWindowOfTheRunningApp) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_FALSE(editor().has_value());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(secondStart(), 0) << "the second start did not leave as one that was handled";
    ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "the key-bindings window did not come up active";
    ASSERT_NO_FATAL_FAILURE(closeEditor());
  }
  EXPECT_EQ(app.state(), QProcess::Running);
}

// The X server's time now, as a launcher writes it into a startup id.
unsigned long serverTime() {
  XConnection x;
  if (!x) return 0;
  Display* display = x.get();
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  const Atom atom = XInternAtom(display, "ORVANE_TEST_TIME", False);
  XChangeProperty(display, window, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event{};
  XWindowEvent(display, window, PropertyChangeMask, &event);
  XDestroyWindow(display, window);
  return event.xproperty.time;
}

// Started from the menu while the window is open on another workspace: the
// window comes to the workspace that shows, active (a window manager
// activates no window elsewhere at a program's request), with the launcher's
// startup id and without one.
TEST_F(SecondStart, AStartBringsTheWindowFromAnotherWorkspace) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  const Window window = editor()->id;
  ASSERT_EQ(workspaceOf(window), 0);
  const QProcessEnvironment plain = env;
  for (const long workspace : {1L, 2L}) {
    SCOPED_TRACE(workspace);
    xdotool({"set_desktop", QString::number(workspace)});
    ASSERT_TRUE(waitFor([&] { return currentWorkspace() == workspace; })) << "openbox did not switch workspaces";
    ASSERT_FALSE(editor().has_value()) << "the window shows on every workspace";
    env = plain;
    if (workspace == 2) env.insert("DESKTOP_STARTUP_ID", QStringLiteral("menu-start-1_TIME%1").arg(serverTime()));
    EXPECT_EQ(secondStart(), 0);
    EXPECT_TRUE(waitFor([&] { return editorIsActive() && workspaceOf(window) == currentWorkspace(); }, 20s))
        << "the window is on workspace " << workspaceOf(window) << ", workspace " << currentWorkspace()
        << " shows; active: " << editorIsActive();
  }
  env = plain;
}

// A cleaner of old files removes the app's socket while it runs: the app makes
// it again, and a URL still reaches it.
TEST_F(SecondStart, ASocketRemovedWhileTheAppRunsIsMadeAgain) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString socket = runtimeFile("name.tirl.Orvane.sock");
  ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socket); }));
  ASSERT_TRUE(QFile::remove(socket));
  EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(socket); }, 20s)) << "the app did not make its socket again";
  ASSERT_NO_FATAL_FAILURE(openByURL());
}

// A cleaner of old files empties the runtime folder while the app runs: the
// app takes its lock again, so a later start hands over to it instead of
// running beside it, and makes its sockets again, so the tool's changes reach it.
TEST_F(SecondStart, ARuntimeFolderEmptiedWhileTheAppRunsIsMadeAgain) {
  const QString marker = home.filePath("ran.txt");
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString lock = runtimeFile("name.tirl.Orvane.lock");
  const QString socket = runtimeFile("name.tirl.Orvane.sock");
  const auto changeSignalSockets = [&] {
    QStringList found;
    QDirIterator it(runtimeFile("signals"), {"*.sock"}, QDir::System | QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
  };
  const auto madeAgain = [&] {
    return QFileInfo::exists(lock) && QFileInfo::exists(socket) && !changeSignalSockets().isEmpty();
  };
  ASSERT_TRUE(waitFor(madeAgain, 20s));
  // The app may make a file again while the folder is being emptied, so the
  // removal itself can end with files in it.
  QDir(runtimeFile("")).removeRecursively();
  ASSERT_TRUE(waitFor(madeAgain, 20s)) << "the app did not make its lock file and sockets again: lock "
                                       << QFileInfo::exists(lock) << ", socket " << QFileInfo::exists(socket)
                                       << ", change signal " << changeSignalSockets().size();
  // The tool's change reaches the running app: the binding it adds runs.
  addShellBinding("g", marker, "Made Again");
  holdSpaceAndType("g");
  EXPECT_TRUE(waitFor([&] { return lineCount(marker) >= 1; }, 20s)) << "the tool's change did not reach the app";
  // A start from the applications menu shows the running app's window and leaves.
  EXPECT_EQ(secondStart(), 0) << "the second start did not hand over to the running app";
  EXPECT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "the key-bindings window did not come up";
  EXPECT_EQ(app.state(), QProcess::Running);
}

// A lock that cannot be taken while no Orvane runs is not "already running":
// the start says what is wrong, in an alert, since a start from the menu has
// no terminal.
TEST_F(SecondStart, ALockThatCannotBeTakenIsToldAsItIs) {
  ASSERT_TRUE(QDir().mkpath(runtimeFile("name.tirl.Orvane.lock")));
  ASSERT_NO_FATAL_FAILURE(startApp({}, false));
  QString text;
  ASSERT_TRUE(waitFor([&] { return !(text = alertLabels()).isEmpty(); }, 60s)) << "no alert came up";
  EXPECT_TRUE(text.contains("name.tirl.Orvane.lock") && text.contains("is not a file")) << text.toStdString();
  EXPECT_FALSE(text.contains("already running")) << text.toStdString();
  if (const auto alert = box()) {
    saveWindowPicture(*alert, "lock-cannot-be-taken");
    ASSERT_TRUE(focusWindow(alert->id));
  }
  xdotool({"key", "Return"});
  ASSERT_TRUE(app.waitForFinished(20000)) << "the start stayed after its alert";
  EXPECT_EQ(app.exitCode(), 1);
  EXPECT_FALSE(spaceIsGrabbed()) << "the start went on";
}

// Without a tray the key-bindings window is the way to quit: its File menu's
// Quit Orvane, and Ctrl+Q.
TEST_F(SecondStart, BareDesktopTheWindowQuitsTheApp) {
  for (const bool byMenu : {true, false}) {
    SCOPED_TRACE(byMenu ? "File > Quit Orvane" : "Ctrl+Q");
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openByURL());
    if (byMenu) {
      click(waitForNode("menu item", "File"));
      // The menu is a window of its own.
      std::optional<testatspi::Node> found;
      ASSERT_TRUE(waitFor([&] {
        for (const auto& node : testatspi::tree(app.processId(), 20)) {
          if (node.showing && node.role == "menu item" && node.name == "Quit Orvane") found = node;
        }
        return found.has_value();
      })) << "the File menu offers no Quit Orvane";
      const testatspi::Node quit = *found;
      if (const auto window = editor()) saveWindowPicture(*window, "file-menu-open");
      click(quit);
    } else {
      ASSERT_NO_FATAL_FAILURE(focusEditor());
      xdotool({"key", "ctrl+q"});
    }
    ASSERT_TRUE(app.waitForFinished(20000)) << "the app did not quit";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(spaceIsGrabbed()) << "the keyboard was left grabbed";
  }
}

}  // namespace
