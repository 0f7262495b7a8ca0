// The disabled-applications sheet: its working copy (selection, suggestions,
// repeats), Done's two saves, closing without Done, its settings row, and the
// older chooser that appends one application at once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "model/Assertion.h"
#include "platform/FileUserDefaults.h"
#include "settings/DisabledApplicationListViewController.h"
#include "settings/DisabledApplicationsList.h"
#include "settings/DisabledApplicationsSettingView.h"
#include "settings/DisabledApplicationsView.h"
#include "settings/SettingsContent.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"

using namespace settings;

namespace {

// Follows the list of disabled applications from an in-memory working copy to the configuration
// file. The first tests drive the list alone; the rest use a fixture with a real store on a
// temporary file and count its change notifications. Tests of saving first call seed(), which
// writes the starting lists and resets the count, then act through the sheet, the settings row or
// the older chooser, and read the file again. Edits in the sheet stay in its working copy until
// Done, whereas the chooser saves on every choice.
const QString kEditor = QStringLiteral("/usr/share/applications/editor.desktop");
const QString kTerminal = QStringLiteral("/usr/share/applications/terminal.desktop");
const QString kBrowser = QStringLiteral("/usr/share/applications/browser.desktop");
const QString kGone = QStringLiteral("/opt/removed/gone-app");

// Replaces the icon lookup, so the tests do not depend on which applications are installed.
QIcon noIcon(const QString&) { return {}; }

// Keeps order and repeats, so comparing the result also checks where a row landed and whether it
// is listed twice.
QStringList pathsOf(const std::vector<DisabledApplicationRow>& rows) {
  QStringList paths;
  for (const auto& row : rows) paths << row.path;
  return paths;
}

TEST(DisabledApplicationsList, StartsFromTheGivenListsLeavingOutDisabledSuggestions) {
  // The first row starts out selected, and an empty list has no selection. In the second case
  // kTerminal is both disabled and suggested, so only kBrowser remains a suggestion.
  struct Case {
    QStringList paths, suggested;
    QStringList rows, suggestions;
    std::optional<QString> selected;
  };
  const std::vector<Case> cases{
      {{}, {}, {}, {}, std::nullopt},
      {{kEditor, kTerminal}, {kTerminal, kBrowser}, {kEditor, kTerminal}, {kBrowser}, kEditor},
      // A repeat written by another writer stays until Done.
      {{kEditor, kEditor}, {kEditor}, {kEditor, kEditor}, {}, kEditor},
      {{}, {kBrowser, kTerminal}, {}, {kBrowser, kTerminal}, std::nullopt},
  };
  for (const Case& c : cases) {
    DisabledApplicationsList list(c.paths, c.suggested, noIcon);
    EXPECT_EQ(pathsOf(list.applicationRows()), c.rows) << c.paths.join(',').toStdString();
    EXPECT_EQ(pathsOf(list.suggestedDisabledApplicationRows()), c.suggestions);
    EXPECT_EQ(list.selectedApplicationRowPath(), c.selected);
  }
}

TEST(DisabledApplicationsList, AddingSelectsAndTakesTheSuggestionAwayOnce) {
  DisabledApplicationsList list({kEditor}, {kBrowser, kTerminal}, noIcon);
  // The new row goes to the end, becomes the selection and leaves the suggestions; the other
  // suggestion keeps its place.
  list.addApplicationRow({QIcon(), kTerminal});
  EXPECT_EQ(pathsOf(list.applicationRows()), (QStringList{kEditor, kTerminal}));
  EXPECT_EQ(pathsOf(list.suggestedDisabledApplicationRows()), QStringList{kBrowser});
  EXPECT_EQ(list.selectedApplicationRowPath(), kTerminal);

  // Already listed (from the open panel or a suggestion): selected, nothing added.
  list.addChosenPath(kEditor);
  list.addApplicationRow({QIcon(), kEditor});
  EXPECT_EQ(pathsOf(list.applicationRows()), (QStringList{kEditor, kTerminal}));
  EXPECT_EQ(list.selectedApplicationRowPath(), kEditor);

  // A path needs no matching suggestion to be added.
  list.addChosenPath(kGone);
  EXPECT_EQ(pathsOf(list.applicationRows()), (QStringList{kEditor, kTerminal, kGone}));
  EXPECT_EQ(list.selectedApplicationRowPath(), kGone);
}

TEST(DisabledApplicationsList, RemovingSelectsTheNextRowElseTheLastAndNeverSuggestsAgain) {
  // The selection moves to the row that takes the removed one's place. Taking kTerminal out of
  // three rows selects kBrowser, now at its index, even though kEditor was selected before; taking
  // out the last row falls back to the new last one. Removing a path that is not listed leaves
  // rows and selection alone.
  struct Case {
    QStringList paths;
    QString removed;
    QStringList rows;
    std::optional<QString> selected;
  };
  const std::vector<Case> cases{
      {{kEditor, kTerminal, kBrowser}, kTerminal, {kEditor, kBrowser}, kBrowser},
      {{kEditor, kTerminal, kBrowser}, kBrowser, {kEditor, kTerminal}, kTerminal},
      {{kEditor}, kEditor, {}, std::nullopt},
      {{kEditor, kTerminal, kEditor}, kEditor, {kTerminal, kEditor}, kTerminal},  // the first of a repeat
      {{kEditor}, kBrowser, {kEditor}, kEditor},                                  // not listed: nothing
  };
  for (const Case& c : cases) {
    DisabledApplicationsList list(c.paths, {}, noIcon);
    list.removeApplicationRow(c.removed);
    EXPECT_EQ(pathsOf(list.applicationRows()), c.rows) << c.removed.toStdString();
    EXPECT_EQ(list.selectedApplicationRowPath(), c.selected) << c.removed.toStdString();
    EXPECT_TRUE(list.suggestedDisabledApplicationRows().empty());
  }
}

TEST(DisabledApplicationsList, RemovingWithoutASelectionIsASoftAssertion) {
  std::vector<QString> reasons;
  setDiagnosticsConsentProvider([] { return true; });
  setAssertionReporter([&](const AssertionException& e) { reasons.push_back(e.reason); });
  DisabledApplicationsList list({}, {}, noIcon);
  list.removeSelectedApplicationRow();
  // Both hooks are reset before the first ASSERT, which returns at once on failure; otherwise the
  // reporter could outlive the local vector it refers to.
  setAssertionReporter({});
  setDiagnosticsConsentProvider({});
  ASSERT_EQ(reasons.size(), 1u);
  // Only the start is compared, so the reason may carry further details after it.
  EXPECT_TRUE(reasons[0].startsWith("remove disabled application requested without a selected row"));
}

class DisabledApplicationsStoreTest : public ::testing::Test {
 protected:
  DisabledApplicationsStoreTest() {
    // The store gets its file, its notification center and an empty legacy configuration from
    // here, so it touches nothing of the user's. The observer is registered before any seed()
    // call, and seed() clears whatever that save counted.
    ConfigurationStore::Options options;
    options.configURL = configPath();
    options.legacyConfigurationProvider = [] { return AppConfiguration(); };
    options.notificationCenter = &center;
    store = std::make_unique<ConfigurationStore>(options);
    center.addObserver(NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows,
                       [this](const QVariant&) { ++updates; });
  }
  QString configPath() const { return folder.filePath("config.json"); }
  // Starts from the store's current configuration and replaces just the two lists. The synchronous
  // write puts the file on disk before a test hashes or reads it, and the count is cleared last so
  // that it covers only what the test does afterwards.
  void seed(const QStringList& disabled, const QStringList& suggested) {
    AppConfiguration configuration = store->configuration();
    configuration.disabledApplications = disabled;
    configuration.suggestedDisabledApplicationPaths = suggested;
    store->save(configuration, ConfigurationStore::WriteMode::synchronous);
    updates = 0;
  }
  // Parses the file itself and not the store's copy in memory, so a change that was never written
  // would be noticed.
  AppConfiguration onDisk() const { return ConfigurationStore::readConfigurationFile(configPath()); }
  // Compares the file byte for byte, which catches a rewrite with other contents even where the
  // parsed lists would look equal.
  QByteArray fileHash() const {
    QFile file(configPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
  }
  // Buttons are found by accessible name, such as "Add browser", which tells apart the buttons of
  // different rows. Gives null if there is no match.
  static QToolButton* buttonNamed(QWidget& root, const QString& name) {
    for (auto* button : root.findChildren<QToolButton*>()) {
      if (button->accessibleName() == name) return button;
    }
    return nullptr;
  }

  // The order matters on teardown: the store goes before the center it points to, and the folder
  // with the file goes last.
  QTemporaryDir folder;
  NotificationCenter center;
  std::unique_ptr<ConfigurationStore> store;
  int updates = 0;
};

TEST_F(DisabledApplicationsStoreTest, DoneWritesTheListWithoutRepeatsAndThePrunedSuggestionsAndCloses) {
  seed({kEditor, kEditor, kTerminal}, {kBrowser, kGone});
  // The open panel is left empty because this test adds its application through a suggestion.
  DisabledApplicationsEditorDialog sheet(*store, nullptr, {.chooseApplication = {}, .icon = noIcon});
  sheet.show();
  // The suggestion added in the sheet leaves the suggestions of the file.
  QToolButton* add = buttonNamed(sheet, "Add gone-app");
  ASSERT_TRUE(add);
  add->click();
  // Handles what the click has queued before the key press follows.
  QApplication::processEvents();
  // Return presses Done.
  sheet.activateWindow();
  // Without an active window there may be no focus widget, and the next line sends the key to
  // exactly that widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  const AppConfiguration written = onDisk();
  // The working copy held kEditor twice, then kTerminal and the added kGone. Saving keeps the
  // first kEditor and the order of the rest.
  EXPECT_EQ(written.disabledApplications, (QStringList{kEditor, kTerminal, kGone}));
  EXPECT_EQ(written.suggestedDisabledApplicationPaths, QStringList{kBrowser});
  EXPECT_EQ(updates, 1);  // one change of both lists
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_FALSE(sheet.isVisible());
}

TEST_F(DisabledApplicationsStoreTest, ClosedWithoutDoneLeavesTheFileUntouched) {
  seed({kEditor}, {kBrowser});
  const QByteArray before = fileHash();
  DisabledApplicationsEditorDialog sheet(*store, nullptr, {.chooseApplication = {}, .icon = noIcon});
  sheet.show();
  sheet.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  // No control starts focused.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), sheet.view());
  // Both lists are changed in the working copy first, so that Escape has something to discard.
  sheet.view()->removeSelected();
  buttonNamed(sheet, "Add browser")->click();
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(fileHash(), before);
  EXPECT_EQ(updates, 0);
}

TEST_F(DisabledApplicationsStoreTest, SheetShowsItsListsAndActsOnlyThroughTheirButtons) {
  // The view takes plain lists and no store, so nothing in this test reaches the file.
  DisabledApplicationsView empty({}, {kEditor}, {.chooseApplication = {}, .icon = noIcon});
  EXPECT_FALSE(empty.removeButton()->isEnabled());
  auto* emptyText = empty.disabledListBox()->findChild<QLabel*>("disabled-applications-empty");
  ASSERT_TRUE(emptyText);
  EXPECT_EQ(emptyText->text(), "No disabled applications");
  // isHidden() tells whether the section itself was hidden; isVisible() would be false anyway, as
  // this view is never shown.
  EXPECT_FALSE(empty.suggestionsSection()->isHidden());

  // Adding the last suggestion removes the section and selects the new row.
  buttonNamed(empty, "Add editor")->click();
  EXPECT_TRUE(empty.suggestionsSection()->isHidden());
  EXPECT_EQ(empty.list().selectedApplicationRowPath(), kEditor);
  EXPECT_TRUE(empty.removeButton()->isEnabled());

  // Every suggestion already disabled: no section.
  DisabledApplicationsView allDisabled({kEditor}, {kEditor}, {.chooseApplication = {}, .icon = noIcon});
  EXPECT_TRUE(allDisabled.suggestionsSection()->isHidden());

  // A tap on a line of the disabled list selects it; on a recent one, nothing.
  DisabledApplicationsView view({kEditor, kGone}, {kBrowser}, {.chooseApplication = {}, .icon = noIcon});
  view.resize(460, 420);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // Lines carry their path in a dynamic property. A widget without it gives an empty string, which
  // matches none of the paths looked for.
  auto lineOf = [](QWidget* box, const QString& path) -> QWidget* {
    for (auto* widget : box->findChildren<QWidget*>()) {
      if (widget->property("applicationPath").toString() == path) return widget;
    }
    return nullptr;
  };
  QWidget* recent = lineOf(view.suggestionsListBox(), kBrowser);
  ASSERT_TRUE(recent);
  QTest::mouseClick(recent, Qt::LeftButton, {}, QPoint(20, 10));
  // kEditor was selected from the start, so the click on the recent line has neither moved the
  // selection nor added a row.
  EXPECT_EQ(view.list().selectedApplicationRowPath(), kEditor);
  EXPECT_EQ(pathsOf(view.list().applicationRows()), (QStringList{kEditor, kGone}));
  QWidget* gone = lineOf(view.disabledListBox(), kGone);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->toolTip(), kGone);
  QTest::mouseClick(gone, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(view.list().selectedApplicationRowPath(), kGone);

  // A path that no longer exists is listed by its name and path, and removable.
  QStringList texts;
  // The texts are gathered before the removal below, while the line for kGone still exists.
  for (auto* label : view.disabledListBox()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("gone-app"));
  buttonNamed(view, "Remove gone-app")->click();
  EXPECT_EQ(pathsOf(view.list().applicationRows()), QStringList{kEditor});
  // kGone was the selected last row, so the selection falls back to kEditor, now the last.
  EXPECT_EQ(view.list().selectedApplicationRowPath(), kEditor);
}

TEST_F(DisabledApplicationsStoreTest, OpenPanelAddsANewApplicationAndSelectsAListedOne) {
  // The panel callback reads this by reference, so each assignment decides what the next click on
  // the add button returns; nullopt stands for a cancelled panel.
  std::optional<QString> chosen;
  DisabledApplicationsView view({kEditor, kTerminal}, {}, {.chooseApplication = [&] { return chosen; }, .icon = noIcon});
  view.addButton()->click();  // cancelled
  EXPECT_EQ(pathsOf(view.list().applicationRows()), (QStringList{kEditor, kTerminal}));
  chosen = kTerminal;
  view.addButton()->click();
  EXPECT_EQ(pathsOf(view.list().applicationRows()), (QStringList{kEditor, kTerminal}));
  EXPECT_EQ(view.list().selectedApplicationRowPath(), kTerminal);
  chosen = kBrowser;
  view.addButton()->click();
  EXPECT_EQ(pathsOf(view.list().applicationRows()), (QStringList{kEditor, kTerminal, kBrowser}));
  EXPECT_EQ(view.list().selectedApplicationRowPath(), kBrowser);
  // Removes the selected row, the kBrowser just added; as it was the last, kTerminal above it
  // becomes the selection.
  view.removeButton()->click();
  EXPECT_EQ(view.list().selectedApplicationRowPath(), kTerminal);
}

TEST_F(DisabledApplicationsStoreTest, SettingsRowCountsTheListAndOpensTheSheet) {
  seed({kEditor}, {});
  // The defaults get a path of their own inside the temporary folder, apart from the configuration
  // file.
  auto defaults = std::make_shared<platform::FileUserDefaults>(folder.filePath("defaults"), "name.tirl.Orvane");
  SettingsServices services;
  services.userDefaults = defaults;
  services.store = store.get();
  services.notificationCenter = &center;
  SettingsContent content(services, SettingsPane::general, std::vector<FlatKeysAndActionRow>{});
  QWidget host;
  auto* row = new DisabledApplicationsSettingView(content, &host);
  host.show();
  EXPECT_EQ(row->summaryLabel()->text(), "1 application");
  row->editButton()->click();
  ASSERT_TRUE(row->sheet());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(row->sheet()));
  // kEditor is selected when the sheet opens, so this empties the list without a click on a row.
  row->sheet()->view()->removeSelected();
  row->sheet()->view()->doneButton()->click();
  // The row gives up its sheet only after further events, so the test waits instead of checking at
  // once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !row->sheet(); }));
  EXPECT_EQ(row->summaryLabel()->text(), "None");
  EXPECT_TRUE(onDisk().disabledApplications.isEmpty());

  // Another writer's save shows too.
  seed({kEditor, kTerminal}, {});
  // The summary may follow the save only after events are processed, hence a wait and not a direct
  // comparison.
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->summaryLabel()->text() == "2 applications"; }));
}

TEST_F(DisabledApplicationsStoreTest, LegacyChooserAppendsEvenARepeatAndLeavesSuggestions) {
  seed({kEditor}, {kBrowser});
  std::optional<QString> chosen;
  DisabledApplicationListViewController chooser(*store, nullptr, [&] { return chosen; });
  const QByteArray before = fileHash();
  // This choice goes through the button; the later ones call chooseApplication() directly.
  chooser.chooseButton()->click();  // cancelled
  EXPECT_EQ(fileHash(), before);
  EXPECT_EQ(updates, 0);

  chosen = kBrowser;
  chooser.chooseApplication();
  chosen = kEditor;
  chooser.chooseApplication();
  const AppConfiguration written = onDisk();  // written before the action returned
  // Each choice is appended as it is: kEditor ends up listed twice, and kBrowser stays among the
  // suggestions although it is now disabled.
  EXPECT_EQ(written.disabledApplications, (QStringList{kEditor, kBrowser, kEditor}));
  EXPECT_EQ(written.suggestedDisabledApplicationPaths, QStringList{kBrowser});
  // Each choice is a save of its own, unlike Done in the sheet, which reports one change for
  // everything.
  EXPECT_EQ(updates, 2);

  // The sheet then writes the repeat once and prunes the suggestion.
  DisabledApplicationsList::save(*store, DisabledApplicationsList(written.disabledApplications, {}, noIcon).pathsToSave());
  EXPECT_EQ(onDisk().disabledApplications, (QStringList{kEditor, kBrowser}));
  EXPECT_TRUE(onDisk().suggestedDisabledApplicationPaths.isEmpty());
}

}  // namespace
