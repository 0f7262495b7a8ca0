// The leader key of new bindings: its summary, and the sheet that stores
// every valid edit at once and only shows an invalid one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "editor/recording/ConfigurationLeaderKeyView.h"
#include "editor/recording/LeaderKeyView.h"
#include "ui/HotKeyRecorderControl.h"
#include "platform/FileUserDefaults.h"
#include "settings/DefaultLeaderKeySetting.h"
#include "settings/DefaultLeaderKeySettingView.h"
#include "settings/DefaultLeaderKeySheet.h"
#include "settings/SettingsContent.h"
#include "store/PreferencesManager.h"

using namespace settings;

namespace {

// Checks the leader key of new bindings from its text up to the real sheet. Summaries are compared
// first as plain values; the later tests share a fixture whose user defaults live in a temporary
// folder, so each starts with nothing stored. An edit goes through the setting or the sheet's
// editor into those defaults, and stored() reads it back by a separate route. The widget tests
// open the sheet from its settings row and wait until it is exposed before they drive it.
TEST(DefaultLeaderKeySummary, NamesHoldKeysModifiersAndCombinations) {
  struct Case {
    LeaderKey leaderKey;
    QString summary;
  };
  // The expected names do not follow the enumerators: option shows as Alt, command as Ctrl and
  // control as Super.
  const std::vector<Case> cases{
      {LeaderKey(), "Hold Space"},
      {LeaderKey::hold(49, false), "Hold Space"},  // the quick tap does not show
      {LeaderKey::hold(53, true), "Hold Escape"},
      {LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option)), "Tap Alt"},
      {LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)), "Tap Ctrl"},
      {LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::control)), "Tap Super"},
      {LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::shift)), "Tap Shift"},
      {LeaderKey::tap(HotKey::combo(40, 0x100 | 0x800)), "Tap Ctrl+Alt+K"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultLeaderKeySetting::summary(c.leaderKey), c.summary) << c.summary.toStdString();
  }
}

class DefaultLeaderKeyTest : public ::testing::Test {
 protected:
  // Runs after the member initialisers, so defaults already exists although it is assigned to a
  // member declared later.
  DefaultLeaderKeyTest() { services.userDefaults = defaults; }
  std::unique_ptr<SettingsContent> content() {
    return std::make_unique<SettingsContent>(services, SettingsPane::general,
                                             std::vector<FlatKeysAndActionRow>{});
  }
  // Builds a new PreferencesManager for each call, so the answer comes from the defaults and not
  // from state held by the page or the setting.
  LeaderKey stored() const { return PreferencesManager(defaults).defaultLeaderKeyForNewBindings(); }

  // Declared before defaults, which needs its path; on teardown defaults is released first and the
  // folder goes last.
  QTemporaryDir folder;
  std::shared_ptr<platform::UserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(folder.path(), QStringLiteral("name.tirl.Orvane"));
  SettingsServices services;
};

TEST_F(DefaultLeaderKeyTest, ValidEditsAreStoredAtOnceAndErrorsStoreNothing) {
  auto page = content();
  DefaultLeaderKeySetting setting(*page);
  setting.openSheet();
  const LeaderKey alt = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option));
  setting.handleResult(alt);
  EXPECT_EQ(stored(), alt);
  EXPECT_EQ(setting.summary(), "Tap Alt");
  EXPECT_FALSE(setting.errorMessage());

  // An error result sets the message and leaves the defaults alone. The stored key is compared
  // after closeSheet(), so closing must not change it either.
  setting.handleResult(editor::SettingError::noHotKeyRecorded);
  EXPECT_EQ(setting.errorMessage(), editor::message(editor::SettingError::noHotKeyRecorded));
  setting.closeSheet();
  EXPECT_EQ(stored(), alt);
  EXPECT_EQ(page->defaultLeaderKey, alt);

  // Opening again forgets the old error.
  setting.openSheet();
  EXPECT_TRUE(setting.isSheetPresented());
  EXPECT_FALSE(setting.errorMessage());
}

TEST_F(DefaultLeaderKeyTest, SheetShowsTheEditorsErrorAndReturnPressesDone) {
  auto page = content();
  QWidget host;
  auto* row = new DefaultLeaderKeySettingView(*page, &host);
  host.show();
  EXPECT_EQ(row->summaryLabel()->text(), "Hold Space");
  row->changeButton()->click();
  DefaultLeaderKeySheet* sheet = row->sheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  EXPECT_TRUE(page->isDefaultLeaderKeySheetPresented);
  EXPECT_FALSE(sheet->errorLabel()->isVisibleTo(sheet));

  // Switching the editor to a tap leader with nothing recorded is an error.
  QComboBox* kind = sheet->editor()->kindPicker();
  // findData gives -1 for a missing entry, and setCurrentIndex(-1) would just clear the choice,
  // hence the check before the index is used.
  const int tapIndex = kind->findData(static_cast<int>(LeaderKey::Kind::tap));
  ASSERT_GE(tapIndex, 0);
  kind->setCurrentIndex(tapIndex);
  // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is sent by
  // hand.
  Q_EMIT kind->activated(tapIndex);
  EXPECT_TRUE(sheet->errorLabel()->isVisibleTo(sheet));
  EXPECT_FALSE(sheet->errorLabel()->text().isEmpty());
  EXPECT_EQ(stored(), LeaderKey());  // the last valid key stays

  // Back to holding Space: valid again, stored, the row behind follows.
  const int holdIndex = kind->findData(static_cast<int>(LeaderKey::Kind::hold));
  kind->setCurrentIndex(holdIndex);
  Q_EMIT kind->activated(holdIndex);
  EXPECT_FALSE(sheet->errorLabel()->isVisibleTo(sheet));

  sheet->activateWindow();
  QTest::keyClick(sheet, Qt::Key_Return);
  // The wait keeps processing events until the row no longer reports a sheet; the local sheet
  // pointer must not be used after this.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !row->sheet(); }));
  EXPECT_FALSE(page->isDefaultLeaderKeySheetPresented);
}

TEST_F(DefaultLeaderKeyTest, TheKeyEngineStandsStillWhileTheSheetRecordsACombination) {
  // Declared before the page and the widgets so that it outlives them, because both callbacks hold
  // it by reference.
  QStringList calls;
  services.keyEngine.disable = [&] { calls << "disable"; };
  services.keyEngine.enable = [&] { calls << "enable"; };
  auto page = content();
  QWidget host;
  auto* row = new DefaultLeaderKeySettingView(*page, &host);
  host.show();
  row->changeButton()->click();
  DefaultLeaderKeySheet* sheet = row->sheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  QComboBox* kind = sheet->editor()->kindPicker();
  const int tapIndex = kind->findData(static_cast<int>(LeaderKey::Kind::tap));
  kind->setCurrentIndex(tapIndex);
  Q_EMIT kind->activated(tapIndex);
  ASSERT_TRUE(sheet->editor()->tapView());
  sheet->activateWindow();
  sheet->editor()->tapView()->recorder()->setFocus();
  // The wait ends once the list is exactly one disable; a second one arriving later would show in
  // the last comparison.
  EXPECT_TRUE(QTest::qWaitFor([&] { return calls == QStringList{"disable"}; })) << calls.join(',').toStdString();

  // Closing the sheet while the recorder has the focus switches it on again.
  sheet->doneButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !row->sheet(); }));
  EXPECT_EQ(calls, (QStringList{"disable", "enable"}));
}

}  // namespace
