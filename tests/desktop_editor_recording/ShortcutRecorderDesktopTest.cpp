// The recorder on a real X server: keys typed by the user reach the recorder
// and nothing else while it records.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "desktop/TestDesktop.h"
#include "editor/recording/ShortcutRecorderView.h"
#include "ui/LocalEventMonitor.h"

using testdesktop::waitFor;

namespace {

void xdotool(const QStringList& arguments) { testdesktop::toolOutput("xdotool", arguments); }

}  // namespace

TEST(ShortcutRecorderDesktop, RecordsTypedKeysWithoutFiringWindowShortcuts) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";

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
  ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
  field->setFocus();

  recorder->primaryButton()->click();
  ASSERT_TRUE(recorder->controller().isRecording());
  // Space held long enough to auto-repeat before the trigger keys.
  xdotool({"keydown", "space", "sleep", "0.8", "key", "j", "k"});
  xdotool({"keyup", "space"});
  ASSERT_TRUE(waitFor([&] { return !recorded.empty(); }));
  EXPECT_EQ(recorded[0], (editor::ShortcutRecordingState::RecordedShortcut{LeaderKey::hold(49, true), {38, 40}}));
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(engine, (QStringList{"disable", "invalidate", "enable"}));

  // While recording, the window's Ctrl+K shortcut does not fire: the keys are
  // the recording's (here a combination leader, then Escape cancels).
  int cancelled = 0;
  recorder->controller().inputs().didCancel = [&] { ++cancelled; };
  recorder->primaryButton()->click();
  xdotool({"key", "ctrl+k"});
  ASSERT_TRUE(waitFor([&] { return recorder->controller().recordingState().recordingLeaderKey() != nullptr; }));
  EXPECT_EQ(*recorder->controller().recordingState().recordingLeaderKey(), LeaderKey::tap(HotKey::combo(40, 0x100)));
  xdotool({"key", "Escape"});
  ASSERT_TRUE(waitFor([&] { return cancelled == 1; }));
  EXPECT_EQ(fired, 0);

  // Not recording: the keys reach the window again.
  xdotool({"key", "ctrl+k"});
  EXPECT_TRUE(waitFor([&] { return fired == 1; }));

  // A click on the text field, outside the recorder, ends a recording.
  recorder->primaryButton()->click();
  const QPoint inField = field->mapToGlobal(field->rect().center());
  xdotool({"mousemove", QString::number(inField.x()), QString::number(inField.y()), "click", "1"});
  EXPECT_TRUE(waitFor([&] { return clickedOutside == 1; }));
  EXPECT_FALSE(recorder->controller().isRecording());
}
