/*
 * Drives the application scope editor through its own buttons, list and picker, and checks what
 * the user would see against the draft it holds. Each test builds a fixture that shows the editor,
 * fills in a kind and rows, and then counts change reports. Clicks on the add button take their
 * applications from a queue of prepared answers instead of a dialog. The tests cover adding,
 * removing, and switching the kind while rows are kept.
 */
#include <gtest/gtest.h>

#include "editor/action/ApplicationScopeDraftEditor.h"

using namespace editor;
using Kind = ApplicationScopeDraftKind;

namespace {

// The callbacks given to the editor capture this, so a fixture must stay where it was built and is
// not to be copied or moved.
struct Fixture {
  std::vector<std::optional<QString>> answers;
  int changes = 0;
  std::unique_ptr<ApplicationScopeDraftEditor> editor;

  explicit Fixture(Kind kind = Kind::only, std::vector<QString> paths = {}) {
    ApplicationScopeDraftEditorOptions options;
    options.pickerTitle = "App Scope";
    options.pickerAccessibilityIdentifier = "key-binding-inspector-scope-picker";
    options.listAccessibilityIdentifier = "key-binding-inspector-scope-list";
    options.emptyText = "No applications";
    options.addAccessibilityLabel = "Add Application";
    options.removeAccessibilityLabel = "Remove Application";
    options.chooseApplication = [this]() -> std::optional<QString> {
      // Each click on the add button uses up one answer from the front. An empty queue gives the
      // same result as a queued nullopt: the choice was cancelled.
      if (answers.empty()) return std::nullopt;
      auto answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
    options.applicationIcon = [](const QString&) { return QIcon(); };
    editor = std::make_unique<ApplicationScopeDraftEditor>(options);
    editor->setAttribute(Qt::WA_DontShowOnScreen);
    // Child widgets report isVisible() as true only when their parents are shown, so the
    // visibility checks need this call. The attribute set before it keeps a real window off the
    // screen.
    editor->show();
    editor->setKind(kind);
    std::vector<ApplicationScopeAppRow> rows;
    for (const auto& path : paths) rows.push_back({path});
    editor->setAppRows(rows);
    // Connected after the kind and rows are set, so the count starts at zero and holds only what
    // the test itself causes.
    editor->onChange = [this] { ++changes; };
  }
  QStringList listedPaths() const {
    QStringList paths;
    for (const auto& row : editor->appRows()) paths << row.path;
    return paths;
  }
};

}  // namespace

TEST(ApplicationScopeDraftEditor, AddingListsOnceAndSelectsTheApplication) {
  Fixture f(Kind::only);
  EXPECT_TRUE(f.editor->emptyLabel()->isVisible());
  EXPECT_EQ(f.editor->helpLabel()->text(), "Available only in selected applications.");
  EXPECT_FALSE(f.editor->removeButton()->isEnabled());

  // The four clicks below take these in order: a cancel, a, b, then a once more.
  f.answers = {std::nullopt, QString("/usr/share/applications/a.desktop"), QString("/usr/share/applications/b.desktop"),
               QString("/usr/share/applications/a.desktop")};
  f.editor->addButton()->click();  // cancelled
  EXPECT_EQ(f.changes, 0);
  f.editor->addButton()->click();
  f.editor->addButton()->click();
  EXPECT_EQ(f.editor->selectedApplicationRowPath(), QString("/usr/share/applications/b.desktop"));
  f.editor->addButton()->click();  // already listed: selected, not listed twice
  EXPECT_EQ(f.listedPaths(),
            (QStringList{"/usr/share/applications/a.desktop", "/usr/share/applications/b.desktop"}));
  // The selection moves from b back to a, although the list did not grow.
  EXPECT_EQ(f.editor->selectedApplicationRowPath(), QString("/usr/share/applications/a.desktop"));
  EXPECT_EQ(f.editor->list()->currentItem()->toolTip(), "/usr/share/applications/a.desktop");
  EXPECT_TRUE(f.editor->list()->currentItem()->icon().isNull());  // no icon: the name alone
  EXPECT_FALSE(f.editor->emptyLabel()->isVisible());
  EXPECT_TRUE(f.editor->removeButton()->isEnabled());
  EXPECT_TRUE(f.editor->helpLabel()->text().startsWith("Available in "));
}

TEST(ApplicationScopeDraftEditor, RemovingSelectsTheRowThatTakesItsPlace) {
  struct Case {
    const char* removed;
    std::optional<QString> selectedAfter;
    QStringList left;
  };
  const std::vector<QString> three{"/apps/a", "/apps/b", "/apps/c"};
  // Removing b from a, b, c selects c, which moves into its place. Removing c leaves nothing after
  // it, so b is selected.
  const Case cases[] = {
      {"/apps/b", QString("/apps/c"), {"/apps/a", "/apps/c"}},
      {"/apps/c", QString("/apps/b"), {"/apps/a", "/apps/b"}},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, because the removal changes the rows.
    Fixture f(Kind::allBut, three);
    f.editor->setSelectedApplicationRowPath(QString(c.removed));
    f.editor->removeButton()->click();
    EXPECT_EQ(f.listedPaths(), c.left) << c.removed;
    EXPECT_EQ(f.editor->selectedApplicationRowPath(), c.selectedAfter) << c.removed;
    // The path alone could be right while the list widget shows no highlight, so the widget's own
    // selection is checked too.
    EXPECT_EQ(f.editor->list()->selectedItems().size(), 1) << c.removed;
  }
  Fixture only(Kind::only, {"/apps/a"});
  // Changing the row in the list widget must reach the editor's selected path, which the remove
  // button then acts on.
  only.editor->list()->setCurrentRow(0);  // the user selects the row
  EXPECT_EQ(only.editor->selectedApplicationRowPath(), QString("/apps/a"));
  only.editor->removeButton()->click();
  EXPECT_TRUE(only.listedPaths().isEmpty());
  EXPECT_EQ(only.editor->selectedApplicationRowPath(), std::nullopt);
  EXPECT_FALSE(only.editor->removeButton()->isEnabled());
}

TEST(ApplicationScopeDraftEditor, AllApplicationsHidesTheListButKeepsItsRows) {
  Fixture f(Kind::allBut, {"/apps/a"});
  EXPECT_TRUE(f.editor->applicationArea()->isVisible());
  // The picker's items carry the kind as an integer, so the index is looked up rather than assumed
  // from the order.
  const int all = f.editor->picker()->findData(int(Kind::all));
  f.editor->picker()->setCurrentIndex(all);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal is
  // sent by hand. The two steps together must report one change.
  Q_EMIT f.editor->picker()->activated(all);
  EXPECT_EQ(f.editor->kind(), Kind::all);
  EXPECT_EQ(f.changes, 1);
  EXPECT_FALSE(f.editor->applicationArea()->isVisible());
  EXPECT_EQ(f.editor->helpLabel()->text(), "Available in all applications");
  EXPECT_EQ(f.listedPaths(), QStringList{"/apps/a"});
  // The row for /apps/a is still listed but takes no part in the scope while the kind is all.
  EXPECT_EQ(f.editor->draft().scope(), ApplicationScope::allBut());
  const int allBut = f.editor->picker()->findData(int(Kind::allBut));
  // Only the signal is sent this time, without setCurrentIndex, so the picker text checked below
  // shows that the editor moves the picker itself. The kept row is back in the scope without being
  // added again.
  Q_EMIT f.editor->picker()->activated(allBut);
  EXPECT_EQ(f.editor->draft().scope(), ApplicationScope::allBut({"/apps/a"}));
  EXPECT_EQ(f.editor->picker()->currentText(), "All Except");
}
