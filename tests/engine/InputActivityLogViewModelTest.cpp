/*
 * Drives InputActivityLogViewModel with a real recorder and file-backed preferences, but with a
 * simulated workspace and pasteboard and a clock moved by hand. Notes go straight into the
 * recorder; the model shows them only when a refresh or a timer tick lets them through. The tests
 * read the results from the model's texts, its entries, the pasteboard and the number of change
 * signals. Signals caused by outside preference changes need the event loop to run first.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>

#include "engine/InputActivityLogViewModel.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimPasteboard.h"
#include "platform/sim/SimPlatform.h"
#include "store/PreferencesManager.h"

namespace {

class InputActivityLogViewModelTest : public ::testing::Test {
 protected:
  // The default values are registered before the preferences manager and the model are built on
  // top of them.
  void SetUp() override {
    defaults = std::make_shared<platform::FileUserDefaults>(dir.path(), "name.tirl.Orvane");
    PreferencesManager::registerDefaultPreferences(*defaults);
    preferences = std::make_unique<PreferencesManager>(defaults);
    InputActivityLogViewModel::Dependencies deps;
    deps.recorder = &recorder;
    deps.preferences = preferences.get();
    deps.workspace = workspace;
    deps.pasteboard = pasteboard;
    deps.clock = clock;
    // The same manual clock gives the time and runs the scheduled work, so a test moves both with
    // one advance().
    deps.scheduler = clock;
    model = std::make_unique<InputActivityLogViewModel>(deps);
    QObject::connect(model.get(), &InputActivityLogViewModel::changed, [this] { ++changes; });
  }

  // Turns recording on in the recorder itself, not through the model's switch. The note numbers
  // start again at 0 on each call, while the recorder's ids go on.
  void addNotes(int count) {
    recorder.setEnabled(true);
    for (int i = 0; i < count; ++i) recorder.recordNote(QStringLiteral("note %1").arg(i));
  }

  // Members are destroyed in reverse order, so the model goes before the recorder and the
  // preferences it holds by plain pointer, and the directory is removed last.
  QTemporaryDir dir;
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<PreferencesManager> preferences;
  // This start time is 2026-03-01T09:15:27Z, the "generated" line the copy test expects.
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(1772356527.0);
  // Has to stay below clock, because members are initialised in the order they are declared.
  InputActivityRecorder recorder{clock};
  std::shared_ptr<platform::sim::SimWorkspace> workspace = std::make_shared<platform::sim::SimWorkspace>();
  std::shared_ptr<platform::sim::SimPasteboard> pasteboard = std::make_shared<platform::sim::SimPasteboard>();
  std::unique_ptr<InputActivityLogViewModel> model;
  int changes = 0;
};

}  // namespace

TEST_F(InputActivityLogViewModelTest, EmptyStatesFollowTheRecordSwitch) {
  model->refresh(true);
  EXPECT_TRUE(model->showsEmptyState());
  EXPECT_EQ(model->emptyStateText(), "Recording is off.");
  EXPECT_TRUE(model->showsEmptyStateCaption());
  model->setRecordingEnabled(true);
  // The switch is stored under this preference key, the same one that is changed from outside
  // below.
  EXPECT_TRUE(defaults->boolValue("DebugInputActivityRecordingEnabled"));
  EXPECT_EQ(model->emptyStateText(), "Waiting for input events...");
  EXPECT_FALSE(model->showsEmptyStateCaption());
  // Changed elsewhere (the settings window): the view is told to read it again.
  changes = 0;
  defaults->setBool("DebugInputActivityRecordingEnabled", false);
  // The notice of the outside change may still be waiting in the event loop. The check asks for at
  // least one signal, not for an exact number.
  QCoreApplication::processEvents();
  EXPECT_GE(changes, 1);
  EXPECT_FALSE(model->isRecordingEnabled());
  EXPECT_EQ(model->emptyStateText(), "Recording is off.");
}

TEST_F(InputActivityLogViewModelTest, RefreshFollowsTheRevisionAndPauseOrSelectionFreezesTheDisplay) {
  addNotes(2);
  model->refresh(false);
  EXPECT_EQ(model->entries().size(), 2u);
  EXPECT_EQ(model->lines().size(), 2u);
  EXPECT_EQ(model->statusText(), "2 entries");
  changes = 0;
  model->refresh(false);  // same revision: nothing to show
  EXPECT_EQ(changes, 0);

  model->setPaused(true);
  addNotes(1);
  // The recorder now holds three entries, but the tick must leave the paused display at two.
  model->onTimerTick();
  EXPECT_EQ(model->entries().size(), 2u);
  EXPECT_EQ(model->statusText(), "2 entries · display paused");
  EXPECT_EQ(model->pauseButtonTitle(), "Resume");
  EXPECT_FALSE(model->followsNewLines());
  model->setPaused(false);  // resuming refreshes at once
  EXPECT_EQ(model->entries().size(), 3u);

  model->setTextSelectionActive(true);
  addNotes(1);
  model->onTimerTick();
  EXPECT_EQ(model->entries().size(), 3u);
  EXPECT_EQ(model->statusText(), "3 entries · selection active");
  model->setTextSelectionActive(false);
  // Ending the selection is followed by a tick before the new entry is expected, while resuming
  // from pause needs none.
  model->onTimerTick();
  EXPECT_EQ(model->entries().size(), 4u);

  // The display empties at once, without waiting for a tick.
  model->clearLog();
  EXPECT_TRUE(model->entries().empty());
  EXPECT_EQ(model->statusText(), "0 entries");
}

TEST_F(InputActivityLogViewModelTest, DroppedEntriesShowInTheStatus) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));  // no grouping, whatever the locale
  // One note over the recorder's limit of 1000, so exactly one is reported as dropped.
  addNotes(1001);
  model->refresh(false);
  EXPECT_EQ(model->statusText(), "1000 entries · 1 older dropped");
}

TEST_F(InputActivityLogViewModelTest, CopyAllPutsHeaderLegendAndFrozenLinesOnThePasteboard) {
  addNotes(2);
  model->refresh(true);
  model->setPaused(true);
  addNotes(5);  // not shown, so not copied
  // With no trigger key set, the header must say Disabled.
  preferences->setHintSearchTriggerKeyCode(std::nullopt);
  model->copyAll();
  const auto text = pasteboard->string();
  ASSERT_TRUE(text.has_value());
  const QStringList lines = text->split('\n');
  EXPECT_EQ(lines[0], "Orvane Input Activity Log");
  EXPECT_EQ(lines[1], "generated: 2026-03-01T09:15:27Z");
  EXPECT_TRUE(text->contains("\nhintSearchTrigger: Disabled\n"));
  EXPECT_TRUE(text->contains("\nfrontmostApp: unknown\n"));
  EXPECT_TRUE(text->contains("\nlegend: "));
  // The recorder holds seven notes, but only the two shown before the pause may be copied.
  EXPECT_EQ(text->count("note "), 2);
  EXPECT_EQ(model->copyButtonTitle(), "Copied");
  // Moving the clock 1.5 seconds is enough for the button to get its usual title back, with no
  // real waiting.
  clock->advance(1.5);
  QCoreApplication::processEvents();
  EXPECT_EQ(model->copyButtonTitle(), "Copy All");
}

TEST_F(InputActivityLogViewModelTest, HeaderNamesTheFrontmostApplication) {
  workspace->setFrontmost(platform::ApplicationInfo{"/usr/share/applications/org.editor.desktop", "org.editor",
                                                    "Editor", 42});
  const QString header = model->exportHeader();
  // The frontmost application is the last line of the header, with no line break after it; in
  // copied text the legend comes later.
  EXPECT_TRUE(header.endsWith("frontmostApp: Editor (org.editor)")) << header.toStdString();
  // No preference was changed in this test, so this line and the next show the registered
  // defaults.
  EXPECT_TRUE(header.contains("\nglobalEnabled: true\n"));
  EXPECT_TRUE(header.contains("\ntapLeaderIdleTimeout: 5.000s\n"));
}
