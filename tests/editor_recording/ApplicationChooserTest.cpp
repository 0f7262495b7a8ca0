// The application chooser: the installed applications by name and icon,
// narrowed by the search as one types, Return taking the first match, any
// executable through "Other Executable...", and choosePath's application kind
// going through it with the desktop's list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "editor/recording/ApplicationChooserDialog.h"
#include "editor/recording/PathChooser.h"
#include "platform/sim/SimInstalledApplications.h"

using namespace editor;
using platform::InstalledApplication;

namespace {

// Three entries in name order. The tests depend on that order: they take desktop()[1] for Field
// Notes and expect the chooser to show the names in this sequence. Some words sit in one field
// only, such as "jot" among the keywords, so a search for them proves that this field is read.
std::vector<InstalledApplication> desktop() {
  return {
      {"Calculator", "/usr/share/applications/org.gnome.Calculator.desktop", "accessories-calculator", "", {"math"}, "gnome-calculator"},
      {"Field Notes", "/home/ada/.local/share/applications/field-notes.desktop", "", "Note Taker", {"jot"}, "/opt/fn/field-notes"},
      {"Firefox ESR", "/usr/share/applications/firefox-esr.desktop", "firefox-esr", "Web Browser", {"internet", "www"}, "firefox-esr"},
  };
}

TEST(ApplicationSearch, MatchesEveryWordInNameGenericNameKeywordsProgramOrId) {
  const InstalledApplication notes = desktop()[1];
  // Words match as parts, without regard to case or order: "NOTES fie" finds Field Notes. Every
  // word has to match somewhere, so "field browser" fails on its second word. "fn" fails although
  // the program is /opt/fn/field-notes, because the folders of the program's path are not
  // searched.
  const std::vector<std::pair<QString, bool>> cases{
      {"", true},           {"  ", true},          {"field", true},     {"NOTES fie", true},
      {"note taker", true}, {"jot", true},         {"field-notes", true}, {"fn", false},
      {"browser", false},   {"field browser", false},
  };
  for (const auto& [query, matches] : cases) {
    EXPECT_EQ(applicationMatchesSearch(notes, query), matches) << query.toStdString();
  }
}

TEST(ApplicationChooser, TypingNarrowsTheListAndReturnChoosesTheFirstMatchByItsEntry) {
  ApplicationChooserDialog dialog(desktop(), {});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Choose Application");
  EXPECT_EQ(dialog.shownNames(), (QStringList{"Calculator", "Field Notes", "Firefox ESR"}));
  EXPECT_EQ(QApplication::focusWidget(), dialog.searchField());
  EXPECT_FALSE(dialog.list()->item(0)->icon().isNull()) << "every row has an icon, its own or a generic one";
  EXPECT_TRUE(dialog.list()->item(2)->toolTip().contains("Web Browser"));

  // Calculator has no "fi" in any field and drops out. The first match becomes current by itself,
  // which is why a single Down lands on the second row, Firefox ESR.
  QTest::keyClicks(dialog.searchField(), "fi");
  EXPECT_EQ(dialog.shownNames(), (QStringList{"Field Notes", "Firefox ESR"}));
  // Down from the search field walks the list; the field keeps the typing.
  QTest::keyClick(dialog.searchField(), Qt::Key_Down);
  EXPECT_EQ(dialog.list()->currentItem()->text(), "Firefox ESR");
  // The field now holds "field", since the earlier "fi" is still there. Firefox ESR was current
  // and no longer matches, so the current row has to move to the one left; otherwise Return would
  // have nothing shown to choose.
  QTest::keyClicks(dialog.searchField(), "eld");
  EXPECT_EQ(dialog.shownNames(), QStringList{"Field Notes"});
  EXPECT_EQ(dialog.list()->currentItem()->text(), "Field Notes");
  QTest::keyClick(dialog.searchField(), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.chosenPath(), "/home/ada/.local/share/applications/field-notes.desktop");
}

TEST(ApplicationChooser, NoMatchSaysSoAndChoosesNothing) {
  ApplicationChooserDialog dialog(desktop(), {});
  dialog.show();
  QTest::keyClicks(dialog.searchField(), "spreadsheet");
  EXPECT_TRUE(dialog.shownNames().isEmpty());
  EXPECT_FALSE(dialog.chooseButton()->isEnabled());
  auto* empty = dialog.findChild<QLabel*>("application-chooser-empty");
  ASSERT_TRUE(empty && empty->isVisible());
  EXPECT_EQ(empty->text(), "No application matches \u201cspreadsheet\u201d.");
  // Return must not accept an empty list: the dialog stays open and chosenPath() has no value, so
  // a caller cannot mistake this for a choice.
  QTest::keyClick(dialog.searchField(), Qt::Key_Return);
  EXPECT_FALSE(dialog.chosenPath().has_value());
  EXPECT_TRUE(dialog.isVisible());
}

TEST(ApplicationChooser, OtherExecutableTakesAnyProgramAndItsCancelKeepsTheChooserOpen) {
  // The callback stands in for the file dialog and reads this variable at each click. It starts
  // without a value, which plays a cancel; setting it between the two clicks turns the second into
  // a choice.
  std::optional<QString> answer;
  int asked = 0;
  ApplicationChooserDialog dialog({}, [&] {
    ++asked;
    return answer;
  });
  dialog.show();
  EXPECT_EQ(dialog.findChild<QLabel*>("application-chooser-empty")->text(), "No installed applications were found.");
  dialog.otherExecutableButton()->click();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(dialog.isVisible()) << "a cancelled file dialog leaves the chooser open";
  answer = QStringLiteral("/opt/tools/bin/render");
  dialog.otherExecutableButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.chosenPath(), "/opt/tools/bin/render");
}

// What every "Choose Application" button runs: the chooser over the desktop's list.
TEST(ApplicationChooser, ChoosePathForAnApplicationListsTheDesktopsApplications) {
  platform::setInstalledApplications(std::make_shared<platform::sim::SimInstalledApplications>(desktop()));
  QStringList shown;
  // choosePath blocks until its dialog closes, so the typing is queued first and runs inside the
  // dialog's own event loop. The names are copied out there because the chooser is out of reach
  // once choosePath has returned.
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<ApplicationChooserDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    shown = chooser->shownNames();
    QTest::keyClicks(chooser->searchField(), "calc");
    QTest::keyClick(chooser->searchField(), Qt::Key_Return);
  });
  const std::optional<QString> chosen = choosePath(ChooseFileKind::application);
  // The list is shared by the whole process, so it is taken away again before the checks and later
  // tests do not see these entries.
  platform::setInstalledApplications(nullptr);
  EXPECT_EQ(shown, (QStringList{"Calculator", "Field Notes", "Firefox ESR"}));
  EXPECT_EQ(chosen, "/usr/share/applications/org.gnome.Calculator.desktop");
}

}  // namespace
