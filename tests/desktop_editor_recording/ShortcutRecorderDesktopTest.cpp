// The recorder on a real X server: keys typed by the user reach the recorder
// and nothing else while it records.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

#include "desktop/TestDesktop.h"
#include "editor/recording/ShortcutRecorderView.h"
#include "ui/LocalEventMonitor.h"

using testdesktop::waitFor;

namespace {

// Types or clicks through xdotool; false when it failed or did not finish.
// The bound is generous: on a busy machine a short run can take seconds, and
// one cut short leaves keys unsent (or a key held).
bool xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start("xdotool", arguments);
  if (!tool.waitForFinished(60000)) {
    tool.kill();
    tool.waitForFinished();
    return false;
  }
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Whether the window manager names `window` the active window and the X
// server has its keyboard focus in it. The toolkit's own word comes first and
// can be early: the window manager may still be bringing the window up, and
// moving the focus away and back deactivates the window, which ends a
// recording.
bool windowManagerFocused(const QWidget& window) {
  const QByteArray id = QByteArray::number(window.winId());
  return testdesktop::toolOutput("xdotool", {"getactivewindow"}).trimmed() == id &&
         testdesktop::toolOutput("xdotool", {"getwindowfocus"}).trimmed() == id;
}

// Whether the toolkit has handled the X server's FocusIn for a window. Until
// it has, the toolkit may already call the window active (it activates a
// window it asked the window manager for) and still deactivate and activate
// it again when the FocusIn comes; a recording started in between ends at the
// deactivation.
class FocusInWatch : public QAbstractNativeEventFilter {
 public:
  FocusInWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }
  ~FocusInWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  bool handled(const QWidget& window) const { return m_windows.contains(window.winId()); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_FOCUS_IN) {
      m_windows.insert(static_cast<const xcb_focus_in_event_t*>(message)->event);
    }
    return false;
  }

 private:
  QSet<WId> m_windows;
};

}  // namespace

TEST(ShortcutRecorderDesktop, RecordsTypedKeysWithoutFiringWindowShortcuts) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";

  FocusInWatch focusIns;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  layout->addWidget(field);
  QStringList engine;
  std::vector<editor::ShortcutRecordingState::RecordedShortcut> recorded;
  int clickedOutside = 0;
  editor::ShortcutRecorderController::Inputs inputs;
  inputs.didRecord = [&](const auto& shortcut) { recorded.push_back(shortcut); };
  inputs.didClickOutsideWhileRecording = [&] { ++clickedOutside; };
  editor::ShortcutRecorderView::Environment environment;
  environment.engine = {[&] { engine << "disable"; }, [&] { engine << "invalidate"; }, [&] { engine << "enable"; }};
  auto* recorder = new editor::ShortcutRecorderView(inputs, environment, &window);
  layout->addWidget(recorder);
  int fired = 0;
  auto* action = new QAction(&window);
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  window.addAction(action);
  QObject::connect(action, &QAction::triggered, [&] { ++fired; });
  window.resize(460, 200);
  window.show();
  window.activateWindow();
  // Active for the toolkit, the window manager and the X server alike, and
  // the toolkit has handled the X server's FocusIn: the keys typed next go to
  // the window, and nothing takes the focus away.
  ASSERT_TRUE(waitFor(
      [&] { return focusIns.handled(window) && window.isActiveWindow() && windowManagerFocused(window); }))
      << "the window did not get the focus";
  field->setFocus();
  // Auto-repeated Space presses the app receives, watched beside the recorder;
  // all keys it receives are counted for the message when a step fails.
  int spaceRepeats = 0;
  int keysReceived = 0;
  const auto watching = ui::LocalEventMonitor::instance().add(
      ui::LocalEventMonitor::keyEvents, ui::LocalEventMonitor::Mode::observing, [&](const ui::MonitoredEvent& event) {
        ++keysReceived;
        if (event.type == ui::MonitoredEvent::Type::keyDown && event.isRepeat && event.keyCode == 49) ++spaceRepeats;
      });

  // A modifier held when recording begins makes the recorder wait for its release.
  const auto heldAtStart = QGuiApplication::queryKeyboardModifiers();
  recorder->primaryButton()->click();
  ASSERT_TRUE(recorder->controller().isRecording());
  const auto keyReport = [&] {
    return QString("; still recording: %6, window active: %7; the app received %1 key events (%2 Space repeats), "
                   "modifiers held at the start: %3, X focus: %4 (the window: %5)")
        .arg(keysReceived)
        .arg(spaceRepeats)
        .arg(int(heldAtStart), 0, 16)
        .arg(QString::fromLatin1(testdesktop::toolOutput("xdotool", {"getwindowfocus"}).trimmed()))
        .arg(window.winId())
        .arg(recorder->controller().isRecording() ? "yes" : "no")
        .arg(window.isActiveWindow() ? "yes" : "no")
        .toStdString();
  };
  // Space held until it auto-repeats (as the recorder sees it), then the
  // trigger keys, then Space let go: each step waits for what the recorder
  // received, not for a time, so a busy machine only makes it slower.
  const auto& state = recorder->controller().recordingState();
  ASSERT_TRUE(xdotool({"keydown", "space"}));
  EXPECT_TRUE(waitFor([&] { return state.recordingLeaderKey() != nullptr && spaceRepeats > 0; }))
      << "Space did not reach the recorder, or did not repeat" << keyReport();
  ASSERT_TRUE(xdotool({"key", "j", "k"}));
  EXPECT_TRUE(waitFor([&] { return state.triggerKeys().size() == 2 || !recorded.empty(); }))
      << "the trigger keys did not reach the recorder" << keyReport();
  ASSERT_TRUE(xdotool({"keyup", "space"}));
  ui::LocalEventMonitor::instance().remove(watching);
  ASSERT_TRUE(waitFor([&] { return !recorded.empty(); }));
  EXPECT_EQ(recorded[0], (editor::ShortcutRecordingState::RecordedShortcut{LeaderKey::hold(49, true), {38, 40}}));
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(engine, (QStringList{"disable", "invalidate", "enable"}));

  // While recording, the window's Ctrl+K shortcut does not fire: the keys are
  // the recording's (here a combination leader, then Escape cancels).
  int cancelled = 0;
  recorder->controller().inputs().didCancel = [&] { ++cancelled; };
  recorder->primaryButton()->click();
  ASSERT_TRUE(xdotool({"key", "ctrl+k"}));
  ASSERT_TRUE(waitFor([&] { return recorder->controller().recordingState().recordingLeaderKey() != nullptr; }));
  EXPECT_EQ(*recorder->controller().recordingState().recordingLeaderKey(), LeaderKey::tap(HotKey::combo(40, 0x100)));
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(waitFor([&] { return cancelled == 1; }));
  EXPECT_EQ(fired, 0);

  // Not recording: the keys reach the window again.
  ASSERT_TRUE(xdotool({"key", "ctrl+k"}));
  EXPECT_TRUE(waitFor([&] { return fired == 1; }));

  // A click on the text field, outside the recorder, ends a recording.
  recorder->primaryButton()->click();
  const QPoint inField = field->mapToGlobal(field->rect().center());
  ASSERT_TRUE(xdotool({"mousemove", QString::number(inField.x()), QString::number(inField.y()), "click", "1"}));
  EXPECT_TRUE(waitFor([&] { return clickedOutside == 1; }));
  EXPECT_FALSE(recorder->controller().isRecording());
}
