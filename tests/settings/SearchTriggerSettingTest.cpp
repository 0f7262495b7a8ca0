// The Search Trigger row: the picker and "Never" over the stored trigger,
// the summary and list of bindings that use it, and "Show Binding".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>

#include "editor/list/FindingViews.h"
#include "model/KeyCodes.h"
#include "platform/FileUserDefaults.h"
#include "settings/SearchTriggerSetting.h"
#include "settings/SearchTriggerSettingView.h"
#include "settings/SettingsContent.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"
#include "ui/InspectorControls.h"

using namespace settings;

namespace {

// The code the picker holds with nothing stored, and the one a stored number outside the allowed
// keys reads as. The tests below rely on both, so it has to stay equal to the default trigger.
constexpr int kSlash = 44;

// The key under test comes second, after a fixed 38, so a conflict has to be found past the first
// key of a sequence: rowUsing(kSlash, true) holds {38, 44}.
FlatKeysAndActionRow rowUsing(int keyCode, bool enabled) {
  FlatKeysAndActionRow row;
  row.keys = {38, keyCode};
  row.enabled = enabled;
  return row;
}

// Pages are locals of the test bodies and so are destroyed before the preferences and the
// notification center they work with. Each test gets a new temporary folder, so it starts with
// nothing stored.
class SearchTriggerTest : public ::testing::Test {
 protected:
  SearchTriggerTest() {
    services.userDefaults = defaults;
    services.notificationCenter = &center;
    // The window request and the reveal notification append to the same list, which is what lets a
    // test check their order and not just that both happened.
    services.showKeyBindingsWindow = [this] { events.push_back("show window"); };
    center.addObserver(NotificationNames::OrvaneShowKeyBindingRow,
                       [this](const QVariant& id) { events.push_back("reveal " + id.toUuid().toString()); });
  }
  // Each call builds a new page over the same preferences, so a test can change a stored number
  // and call this again to see how it is read.
  std::unique_ptr<SettingsContent> content(std::vector<FlatKeysAndActionRow> rows = {}) {
    return std::make_unique<SettingsContent>(services, SettingsPane::general, std::move(rows));
  }
  // Reads the preference itself, not the page's copy of the choice, so a control that changed only
  // what it shows would fail. Empty means nothing was ever written.
  std::optional<double> stored() const { return defaults->numberValue("HintSearchTriggerKeyCode"); }

  QTemporaryDir folder;
  std::shared_ptr<platform::UserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(folder.path(), QStringLiteral("name.tirl.Orvane"));
  NotificationCenter center;
  SettingsServices services;
  std::vector<QString> events;
};

// The key and "Never" share one preference: turning the trigger off writes -1 over the picked
// code. The picked key therefore has to be remembered apart from that number, or the second click
// would have nothing to restore.
TEST_F(SearchTriggerTest, NeverRemembersThePickedKeyAndRestoresIt) {
  auto page = content({rowUsing(kSlash, true)});
  SearchTriggerSettingView view(*page);
  // Nothing stored: "/" picked, "Never" off, the reserved-key line, one conflict.
  EXPECT_EQ(view.picker()->currentData().toInt(), kSlash);
  EXPECT_TRUE(view.picker()->isEnabled());
  EXPECT_FALSE(view.neverToggle()->isChecked());
  EXPECT_TRUE(view.explanation()->text().startsWith("This key is reserved at every hint level."));
  ASSERT_TRUE(view.conflictBlock());

  const int other = availableHintSearchTriggerKeyCodes().at(1);
  ASSERT_NE(other, kSlash);
  view.picker()->setCurrentIndex(view.picker()->findData(other));
  // In Qt, setCurrentIndex does not emit activated, which is kept for a user's choice, so the
  // signal is sent by hand.
  Q_EMIT view.picker()->activated(view.picker()->currentIndex());
  EXPECT_EQ(stored(), other);
  EXPECT_FALSE(view.conflictBlock());  // the row uses "/", not the new key

  view.neverToggle()->click();
  EXPECT_EQ(stored(), -1);
  EXPECT_FALSE(view.picker()->isEnabled());
  EXPECT_EQ(view.picker()->currentData().toInt(), other);
  EXPECT_EQ(view.explanation()->text(), "Search Trigger is off. Hint search will not be available.");

  view.neverToggle()->click();
  EXPECT_EQ(stored(), other);
  EXPECT_TRUE(view.picker()->isEnabled());
  EXPECT_EQ(view.picker()->currentData().toInt(), other);
}

// Being off and holding an unusable number are different states: -1 means no key and no conflicts,
// while 999 falls back to "/" and leaves the trigger on.
TEST_F(SearchTriggerTest, OffRemovesTheConflictsAndAKeyNotAllowedReadsAsSlash) {
  auto page = content({rowUsing(kSlash, true)});
  SearchTriggerSetting setting(*page);
  setting.setNever(true);
  EXPECT_TRUE(setting.conflicts().empty());
  // Built after setNever on the same page, so the view has to take the off state from its first
  // drawing. No other key was picked, hence "/" in the picker.
  SearchTriggerSettingView view(*page);
  EXPECT_FALSE(view.conflictBlock());
  EXPECT_TRUE(view.neverToggle()->isChecked());
  EXPECT_EQ(view.picker()->currentData().toInt(), kSlash);

  defaults->setNumber("HintSearchTriggerKeyCode", 999);
  auto again = content();
  EXPECT_EQ(again->hintSearchTriggerSelectionValue, kSlash);
  EXPECT_FALSE(SearchTriggerSetting(*again).isNever());
}

TEST_F(SearchTriggerTest, SummaryCountsEnabledBindingsFirst) {
  struct Case {
    int enabled, disabled;
    QString summary;
  };
  // Disabled bindings are named only when no enabled one conflicts: 1 enabled and 3 disabled give
  // "1 enabled key binding", although four rows conflict.
  const std::vector<Case> cases{
      {1, 3, "The Search Trigger conflicts with 1 enabled key binding."},
      {3, 1, "The Search Trigger conflicts with 3 enabled key bindings."},
      {0, 1, "The Search Trigger only conflicts with 1 disabled key binding."},
      {0, 2, "The Search Trigger only conflicts with 2 disabled key bindings."},
  };
  for (const Case& c : cases) {
    // Its keys are {38, 12}; if it were counted, both the size and the enabled count below would
    // be one too high.
    std::vector<FlatKeysAndActionRow> rows{rowUsing(12, true)};  // one without the trigger
    for (int i = 0; i < c.enabled; ++i) rows.push_back(rowUsing(kSlash, true));
    for (int i = 0; i < c.disabled; ++i) rows.push_back(rowUsing(kSlash, false));
    auto page = content(rows);
    const SearchTriggerSetting setting(*page);
    EXPECT_EQ(setting.conflicts().size(), size_t(c.enabled + c.disabled));
    EXPECT_EQ(setting.conflictSummary(), c.summary);
  }
}

TEST_F(SearchTriggerTest, ListsFiveConflictsAndCountsTheRest) {
  struct Case {
    int conflicts;
    QString more;  // empty: no line
  };
  for (const Case& c : std::vector<Case>{{4, ""}, {5, ""}, {6, "1 more conflicts not shown."},
                                         {9, "4 more conflicts not shown."}}) {
    // Copies of one row, so equal rows must each count. Nine of them give five cards and "4 more",
    // while the message above the cards still states all nine.
    auto page = content(std::vector<FlatKeysAndActionRow>(c.conflicts, rowUsing(kSlash, true)));
    SearchTriggerSettingView view(*page);
    ASSERT_TRUE(view.conflictBlock());
    // The card and message views have no meta-object of their own.
    int rows = 0;
    ui::InspectorValidationMessage* message = nullptr;
    // Only direct children are examined, so widgets nested inside a card or message are not
    // considered.
    for (QWidget* child : view.conflictBlock()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      rows += dynamic_cast<editor::ReservedTriggerConflictRowView*>(child) != nullptr;
      if (!message) message = dynamic_cast<ui::InspectorValidationMessage*>(child);
    }
    EXPECT_EQ(rows, std::min(c.conflicts, 5));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message(),
              QString("The Search Trigger conflicts with %1 enabled key bindings.").arg(c.conflicts));
    auto* more = view.conflictBlock()->findChild<QLabel*>("hint-search-trigger-more-conflicts");
    // No label and an empty text compare equal here, which is how the cases with 4 and 5 conflicts
    // expect no line.
    EXPECT_EQ(more ? more->text() : QString(), c.more) << c.conflicts;
  }
}

// A disabled row is used on purpose: its binding can be shown as well as an enabled one.
TEST_F(SearchTriggerTest, ShowBindingBringsUpTheWindowThenRevealsTheRow) {
  const FlatKeysAndActionRow row = rowUsing(kSlash, false);
  auto page = content({row});
  SearchTriggerSettingView view(*page);
  QAbstractButton* show = nullptr;
  for (auto* button : view.findChildren<QAbstractButton*>()) {
    if (button->text() == "Show Binding") show = button;
  }
  ASSERT_TRUE(show);
  show->click();
  // The reveal waits for a later turn of the event loop.
  EXPECT_EQ(events, std::vector<QString>{"show window"});
  QApplication::processEvents();
  EXPECT_EQ(events, (std::vector<QString>{"show window", "reveal " + row.id.toString()}));

  // With the app's own route to the binding, only that route is taken.
  events.clear();
  // Set before the second page is made from these services. The call then goes through the setting
  // directly, without a view or a button.
  services.showBinding = [this](const QUuid& id) { events.push_back("show binding " + id.toString()); };
  auto routed = content({row});
  SearchTriggerSetting(*routed).showKeyBindingRow(row);
  // Gives a queued reveal the chance to arrive; without this turn of the event loop, the check
  // could pass before an unwanted second event was recorded.
  QApplication::processEvents();
  EXPECT_EQ(events, std::vector<QString>{"show binding " + row.id.toString()});
}

}  // namespace
