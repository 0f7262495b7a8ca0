// The key-bindings window of the app as shipped, used as a person uses it:
// from the keyboard, with a click where a person clicks, read through the
// accessibility bus as a screen reader reads it, and checked in the
// configuration file and through orvane-cli.
#include <gtest/gtest.h>

#include "desktop/Atspi.h"  // glib first

#include <QGuiApplication>
#include <QScreen>
#include <QPixmap>

#include "desktop/OrvaneApp.h"

namespace {

using namespace orvanetest;

class KeyBindingsEditor : public OrvaneAppTest {
 protected:
  std::optional<XWindow> editor() { return viewableWindow("Key Bindings", app.processId()); }

  // What a screen reader finds inside the window now.
  std::vector<testatspi::Node> inside() {
    const auto window = editor();
    if (!window) return {};
    return testatspi::insideWindow(testatspi::tree(app.processId(), 40), window->geometry);
  }
};

TEST_F(KeyBindingsEditor, Explore) {
  const QString marker = home.filePath("marker.txt");
  addShellBinding("g", marker, "Greeting");
  addShellBinding("h", marker, "<b>Bold</b> farewell");
  ASSERT_NO_FATAL_FAILURE(startApp());
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane"), {"orvane://show-key-bindings-window"});
  second.waitForFinished(20000);
  waitFor([&] { return editor().has_value(); }, 10s);
  std::printf("app state %d status %d code %d\n", int(app.state()), int(app.exitStatus()), app.exitCode());
  for (const XWindow& w : namedWindows()) {
    if (w.pid == app.processId())
      std::printf("window '%s' viewable=%d %dx%d+%d+%d\n", w.name.toUtf8().constData(), w.viewable, w.geometry.width(),
                  w.geometry.height(), w.geometry.x(), w.geometry.y());
  }
  xdotool({"key", "j"});
  waitFor([] { return false; }, 2s);
  for (const auto& node : inside()) {
    std::printf("%*s[%s] '%s'%s\n", node.depth * 2, "", node.role.toUtf8().constData(), node.name.toUtf8().constData(),
                node.showing ? "" : " (hidden)");
  }
  QGuiApplication::primaryScreen()->grabWindow(0).save("/tmp/roads-explore.png");
}

}  // namespace
