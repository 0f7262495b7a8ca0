// The new-binding panel on the window's state: Return and Ctrl+S save (or
// show why not), Escape discards, and a conflict's show button closes the
// panel and reveals the other binding.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "editor/window/KeyBindingInspectorView.h"
#include "editor/window/NewKeyBindingPanelView.h"
#include "editor_window/EditorWindowFixture.h"
#include "ui/InspectorControls.h"

using namespace editor;

namespace {

constexpr int kA = 0, kD = 2, kO = 31, kSpace = 49;

FlatKeysAndActionRow binding(std::vector<int> keys) {
  FlatKeysAndActionRow row;
  row.keys = std::move(keys);
  row.leaderKey = LeaderKey::hold(kSpace, true);
  row.action = Action(Action::Kind::RunShellCommand{"make docs"});
  return row;
}

class NewKeyBindingPanelViewTest : public editor_window_test::EditorWindowTest {
 protected:
  // The panel in a window of the given size.
  void openPanel(QSize size = QSize(400, 900)) {
    state->newBindingPanel().open();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    panel = new NewKeyBindingPanelView(*state, {});
    layout->addWidget(panel);
    window->resize(size);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  // Keys for the draft, with an action that can run (Save refuses one that cannot).
  void setDraftKeys(std::vector<int> keys) {
    auto draft = *state->newBindingPanel().draft();
    draft.keys = std::move(keys);
    draft.action = Action(Action::Kind::RunShellCommand{"make docs"});
    state->newBindingPanel().setDraft(draft);
    panel->refresh();
  }
  size_t rowCount() const { return state->mirror().flatKeysAndActionRows()->size(); }

  std::unique_ptr<QWidget> window;
  NewKeyBindingPanelView* panel = nullptr;
};

}  // namespace

TEST_F(NewKeyBindingPanelViewTest, ReturnAndCtrlSSaveEscapeDiscards) {
  start(std::vector<FlatKeysAndActionRow>{binding({kO, kD})});
  openPanel();
  EXPECT_EQ(panel->titleLabel()->text(), "Add Key Binding");
  EXPECT_EQ(panel->closeButton()->accessibleName(), "Discard new key binding");
  EXPECT_TRUE(panel->validationMessage()->isHidden());

  // No keys yet: Return is refused and says why.
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_TRUE(state->newBindingPanel().isPresented());
  EXPECT_EQ(rowCount(), 1u);
  EXPECT_FALSE(panel->validationMessage()->isHidden());
  EXPECT_EQ(panel->validationMessage()->message(), "Record a shortcut before saving.");

  setDraftKeys({kA});
  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(rowCount(), 2u);
  EXPECT_FALSE(state->newBindingPanel().isPresented());

  // A fresh draft: Escape closes the unchanged panel at once.
  state->newBindingPanel().open();
  panel->refresh();
  EXPECT_TRUE(panel->validationMessage()->isHidden());  // a new draft starts a fresh panel
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(state->newBindingPanel().isPresented());
  EXPECT_EQ(rowCount(), 2u);
}

TEST_F(NewKeyBindingPanelViewTest, ShowingAnEnabledConflictClosesThePanelAndRevealsTheBinding) {
  const auto existing = binding({kO, kD});
  start(std::vector<FlatKeysAndActionRow>{existing, binding({kA})});
  openPanel();
  setDraftKeys({kO, kD});
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_EQ(panel->validationMessage()->message(), "This shortcut conflicts with an enabled key binding.");
  EXPECT_EQ(rowCount(), 2u);

  auto* conflicts = panel->findChild<QWidget*>("key-binding-shortcut-section-conflicts");
  ASSERT_NE(conflicts, nullptr);
  ASSERT_TRUE(conflicts->isVisible());
  QPushButton* show = nullptr;
  for (auto* button : conflicts->findChildren<QPushButton*>()) {
    if (button->text() != "Record Again") show = button;
  }
  ASSERT_NE(show, nullptr);
  show->click();
  EXPECT_FALSE(state->newBindingPanel().isPresented());
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{existing.id});
  EXPECT_EQ(state->selection().scrollTargetRowID(), existing.id);
  EXPECT_EQ(rowCount(), 2u);
}

TEST_F(NewKeyBindingPanelViewTest, WindowInspectorFollowsTheSelection) {
  const auto first = binding({kO, kD});
  start(std::vector<FlatKeysAndActionRow>{first});
  KeyBindingInspectorView view(*state, {});
  EXPECT_EQ(view.panel().emptyState()->isVisibleTo(&view), true);
  state->selection().setSelectedRowIDs({first.id});
  view.refresh();
  view.panel().enabledCheckbox()->click();
  EXPECT_FALSE(state->mirror().flatKeysAndActionRows()->front().enabled);
  EXPECT_EQ(state->editing().undoStack().undoText(), "Disable Key Binding");
  EXPECT_FALSE(view.panel().enabledCheckbox()->isChecked());
}

// Three quick-tap conflicts in a panel shorter than the footer would need:
// each card keeps the height its lines take (they scroll), none covers
// another, and the buttons stay in the panel.
TEST_F(NewKeyBindingPanelViewTest, ConflictCardsKeepTheirHeightInAShortPanel) {
  constexpr int kF = 3, kM = 46, kS = 1, kT = 17;
  start(std::vector<FlatKeysAndActionRow>{binding({kO, kF}), binding({kO, kT}), binding({kM, kS})});
  openPanel(QSize(380, 600));
  auto draft = *state->newBindingPanel().draft();
  draft.keys = {kD};
  draft.leaderKey = LeaderKey::hold(kSpace, false);
  state->newBindingPanel().setDraft(draft);
  panel->refresh();
  QTest::keyClick(window.get(), Qt::Key_Return);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

  QList<QWidget*> cards;  // each card has one summary
  for (auto* summary : panel->findChildren<QLabel*>("finding-summary")) cards << summary->parentWidget();
  ASSERT_EQ(cards.size(), 3);
  for (int i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE("card " + std::to_string(i));
    EXPECT_GE(cards[i]->height(), cards[i]->heightForWidth(cards[i]->width())) << "pressed below its lines' height";
    for (int j = i + 1; j < cards.size(); ++j) EXPECT_FALSE(cards[i]->geometry().intersects(cards[j]->geometry()));
  }
  const QRect save(panel->saveButton()->mapTo(panel, QPoint(0, 0)), panel->saveButton()->size());
  EXPECT_TRUE(panel->rect().contains(save)) << "the Save button left the panel";
}
