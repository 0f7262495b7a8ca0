/*
 * Checks the input activity log's view and window against a simulated workspace and pasteboard and
 * a clock moved by hand. Notes go into a shared recorder, the view's model takes them up when
 * refreshed, and the tests then read the text widget, its selection and its scroll bar. A test
 * must therefore refresh after adding notes and, where layout or signals matter, let Qt process
 * its events. The window tests build their own controller on the same recorder and preferences.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>

#include "app/InputActivityLogWindowController.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimPasteboard.h"
#include "platform/sim/SimPlatform.h"
#include "store/PreferencesManager.h"

namespace {

class InputActivityLogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults = std::make_shared<platform::FileUserDefaults>(dir.path(), "name.tirl.Orvane");
    PreferencesManager::registerDefaultPreferences(*defaults);
    preferences = std::make_unique<PreferencesManager>(defaults);
    InputActivityLogView::Dependencies deps;
    deps.recorder = &recorder;
    deps.preferences = preferences.get();
    deps.workspace = workspace;
    deps.pasteboard = pasteboard;
    deps.clock = clock;
    deps.scheduler = clock;
    view = std::make_unique<InputActivityLogView>(deps);
  }

  // Recording is switched on first so that the notes are kept. Numbering starts again at 0 with
  // each call.
  void addNotes(int count) {
    recorder.setEnabled(true);
    for (int i = 0; i < count; ++i) recorder.recordNote(QStringLiteral("note %1").arg(i));
  }

  QTemporaryDir dir;
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<PreferencesManager> preferences;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(1772356527.0);
  InputActivityRecorder recorder{clock};
  std::shared_ptr<platform::sim::SimWorkspace> workspace = std::make_shared<platform::sim::SimWorkspace>();
  std::shared_ptr<platform::sim::SimPasteboard> pasteboard = std::make_shared<platform::sim::SimPasteboard>();
  // The view is given plain pointers to the recorder and the preferences. Declared last, it is
  // destroyed before them.
  std::unique_ptr<InputActivityLogView> view;
};

}  // namespace

TEST_F(InputActivityLogWindowTest, WidgetsFollowTheModel) {
  QCheckBox* record = view->findChild<QCheckBox*>();
  ASSERT_NE(record, nullptr);
  record->setChecked(true);
  EXPECT_TRUE(defaults->boolValue("DebugInputActivityRecordingEnabled"));
  // Changed elsewhere (the settings window): the switch follows.
  defaults->setBool("DebugInputActivityRecordingEnabled", false);
  // The change made through the defaults reaches the check box by way of the event loop.
  QCoreApplication::processEvents();
  EXPECT_FALSE(record->isChecked());

  addNotes(2);
  view->model().refresh(false);
  // Two notes give one line break: lines are separated by it, and none follows the last.
  EXPECT_EQ(view->textView()->toPlainText().count('\n'), 1);
  view->model().setPaused(true);
  const auto buttons = view->findChildren<QPushButton*>();
  EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->text() == "Resume"; }));
}

TEST_F(InputActivityLogWindowTest, ToggleHidesAndShowsTheWindow) {
  // No workspace, pasteboard or scheduler is given, so the window must open without them.
  InputActivityLogView::Dependencies deps;
  deps.recorder = &recorder;
  deps.preferences = preferences.get();
  deps.clock = clock;
  InputActivityLogWindowController controller(deps);
  controller.toggle();
  EXPECT_TRUE(controller.window()->isVisible());
  EXPECT_EQ(controller.window()->windowTitle(), "Input Activity Log");
  controller.toggle();
  EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(InputActivityLogWindowTest, ClosedWindowKeepsItsFrameForTheNextRun) {
  InputActivityLogView::Dependencies deps;
  deps.recorder = &recorder;
  deps.preferences = preferences.get();
  deps.clock = clock;
  QRect frame;
  {
    InputActivityLogWindowController controller(deps);
    controller.toggle();
    controller.window()->setGeometry(40, 60, 700, 400);
    frame = controller.window()->geometry();
    controller.toggle();  // closing only hides it
    ASSERT_FALSE(controller.window()->isVisible());
    controller.toggle();
    // Hiding and showing again within one run keeps position and size. For the next run, below,
    // only the size is compared.
    EXPECT_EQ(controller.window()->geometry(), frame);
    controller.toggle();
  }
  // The first controller is gone by now, so the size must come from something stored, not from the
  // old window.
  InputActivityLogWindowController nextRun(deps);
  EXPECT_EQ(nextRun.window()->size(), frame.size());
}

TEST_F(InputActivityLogWindowTest, SelectionIsCutToTheNewTextOrMovedToItsEnd) {
  addNotes(3);
  view->model().refresh(true);
  // The notes have one-digit numbers and the clock stands still, so this length holds for each
  // line.
  const int oneLine = static_cast<int>(view->textView()->toPlainText().split('\n').first().size());
  struct Case {
    const char* name;
    int start;
    int keptNotes;
    int expectedStart;
    int expectedEnd;  // -1: the new text's end
  } cases[] = {
      {"selection ending beyond the new text is cut", 4, 1, 4, -1},
      {"selection starting beyond it becomes empty at the end", oneLine + 5, 1, -1, -1},
  };
  for (const Case& c : cases) {
    // The previous case left a single note, so each case starts again from three.
    recorder.clear();
    addNotes(3);
    view->model().refresh(true);
    QTextCursor cursor(view->textView()->document());
    cursor.setPosition(c.start);
    // With L for one line's length, the first case selects from 4 to L + 4 and the second from L +
    // 5 to 2L + 5. The new text is L long, so the first is cut to 4..L and the second collapses to
    // L.
    cursor.setPosition(c.start + oneLine, QTextCursor::KeepAnchor);
    view->textView()->setTextCursor(cursor);
    recorder.clear();
    addNotes(c.keptNotes);
    view->model().refresh(true);
    const int n = static_cast<int>(view->textView()->toPlainText().size());
    const QTextCursor after = view->textView()->textCursor();
    EXPECT_EQ(after.selectionStart(), c.expectedStart < 0 ? n : c.expectedStart) << c.name;
    EXPECT_EQ(after.selectionEnd(), c.expectedEnd < 0 ? n : c.expectedEnd) << c.name;
  }
}

// The window must be shown and its events processed before the scroll bar has a real range.
TEST_F(InputActivityLogWindowTest, NewLinesFollowTheBottomButLeaveAScrolledUpViewAlone) {
  view->resize(600, 300);
  view->show();
  addNotes(200);
  view->model().refresh(true);
  QCoreApplication::processEvents();
  QScrollBar* bar = view->textView()->verticalScrollBar();
  // If all lines fitted, every position would be both top and bottom, and the checks below would
  // mean nothing.
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());  // the first fill scrolls to the end

  // 40 above the bottom counts as scrolled up, while 3, further down, still counts as being at the
  // bottom.
  bar->setValue(bar->maximum() - 40);  // scrolled up
  const int scrolledUp = bar->value();
  addNotes(5);
  view->model().refresh(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), scrolledUp);

  bar->setValue(bar->maximum() - 3);  // within the tolerance of the bottom
  const int oldMaximum = bar->maximum();
  addNotes(5);
  view->model().refresh(false);
  QCoreApplication::processEvents();
  // The range must have grown; otherwise standing at the maximum would not show that the view
  // moved along with the new lines.
  EXPECT_GT(bar->maximum(), oldMaximum);
  EXPECT_EQ(bar->value(), bar->maximum());
}
