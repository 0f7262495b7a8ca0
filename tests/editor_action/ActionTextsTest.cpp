// Scope drafts, description display and the insert-text rules.
#include <gtest/gtest.h>

#include "editor/action/ActionDescriptionText.h"
#include "editor/ApplicationScopeDraft.h"
#include "editor/action/InsertTextEditing.h"

using namespace editor;

TEST(ApplicationScopeDraft, ConversionsAndHelpText) {
  // Excluding no application is the same as allowing every one, so an allBut scope without paths
  // becomes the kind all. One path is enough to keep the kind allBut, with one row.
  EXPECT_EQ(ApplicationScopeDraft(ApplicationScope::allBut()).kind, ApplicationScopeDraftKind::all);
  const ApplicationScopeDraft allBut(ApplicationScope::allBut({"/usr/bin/xterm"}));
  EXPECT_EQ(allBut.kind, ApplicationScopeDraftKind::allBut);
  EXPECT_EQ(allBut.appRows.size(), 1u);

  ApplicationScopeDraft draft;
  // With no rows yet, the help text speaks of selected applications in general, and the scope is
  // still built, with an empty list.
  draft.kind = ApplicationScopeDraftKind::only;
  EXPECT_EQ(draft.scope(), ApplicationScope::only({}));
  EXPECT_EQ(draft.helpText(), "Available only in selected applications.");
  draft.kind = ApplicationScopeDraftKind::allBut;
  EXPECT_EQ(draft.helpText(), "Available in all applications except selected applications.");
  draft.add("/usr/bin/xterm");
  // Adding a path that is already listed changes nothing, so the draft keeps one row.
  draft.add("/usr/bin/xterm");
  EXPECT_EQ(draft.appRows.size(), 1u);
  EXPECT_EQ(draft.scope(), ApplicationScope::allBut({"/usr/bin/xterm"}));
  // A listed application appears by the last part of its path: /usr/bin/xterm reads as xterm.
  EXPECT_EQ(draft.helpText(), "Available in all applications except xterm");
  draft.kind = ApplicationScopeDraftKind::all;  // rows stay, but take no part
  EXPECT_EQ(draft.helpText(), "Available in all applications");
  EXPECT_EQ(draft.scope(), ApplicationScope::allBut());
  EXPECT_EQ(draft.appRows.size(), 1u);
}

TEST(ApplicationScopeDraft, RemovalSelectsTheNeighbour) {
  const std::vector<ApplicationScopeAppRow> rows{{"/a"}, {"/b"}, {"/c"}};
  // The row that moves up into the gap is selected: without /b, /c takes its place. Removing the
  // last row has no such follower, so the selection falls back to the row before it, and removing
  // the sole row leaves none.
  auto middle = ApplicationScopeDraft::removingSelected(rows, QString("/b"));
  EXPECT_EQ(middle.rows.size(), 2u);
  EXPECT_EQ(middle.selection, QString("/c"));
  EXPECT_EQ(ApplicationScopeDraft::removingSelected(rows, QString("/c")).selection, QString("/b"));
  EXPECT_EQ(ApplicationScopeDraft::removingSelected({{"/a"}}, QString("/a")).selection, std::nullopt);
  // Without a selection nothing is removed and the rows come back unchanged.
  EXPECT_EQ(ApplicationScopeDraft::removingSelected(rows, std::nullopt).rows, rows);
}

TEST(ActionDescriptionText, HtmlGateAndStarterTexts) {
  // Spaces inside the tag brackets do not stop text from counting as HTML, while a lone less-than
  // sign leaves it plain. Both forms hand the text back as it was given.
  EXPECT_EQ(ActionDescriptionText::display("say < b >hi</ b >"),
            (ActionDescriptionText::Display{ActionDescriptionText::Form::html, "say < b >hi</ b >"}));
  EXPECT_EQ(ActionDescriptionText::display("a < b"),
            (ActionDescriptionText::Display{ActionDescriptionText::Form::plain, "a < b"}));
  EXPECT_EQ(ActionDescriptionText::display("Starter: Open Files").text, "Starter: Open Files");
  EXPECT_EQ(ActionDescriptionText::display(" Starter: x").text, " Starter: x");
}

namespace {

struct FocusedView final : FocusedTextView {
  QString value;
  std::optional<std::pair<int, int>> range;
  QString text() const override { return value; }
  std::optional<std::pair<int, int>> firstSelectedRange() const override { return range; }
};

}  // namespace

TEST(InsertTextEditing, TypingFilterAndCursorPlaceholder) {
  // The é and the emoji are dropped and so is the CR LF pair, which joins "ok" to "end"; the tab
  // and the lone line feed at the end stay.
  EXPECT_EQ(InsertTextEditing::filteredInsertTextTypingString("café 😀\tok\r\nend\n"), "caf \tokend\n");

  FocusedView view;
  view.value = "hello world";
  // The pair is a start and a length. {5, 0} is a caret after "hello", so nothing is replaced; {6,
  // 5} covers "world", which gives way to the placeholder.
  view.range = {{5, 0}};
  EXPECT_EQ(InsertTextEditing::insertingCursorPlaceholder("hello world", &view), "hello{{cursor}} world");
  view.range = {{6, 5}};
  EXPECT_EQ(InsertTextEditing::insertingCursorPlaceholder("hello world", &view), "hello {{cursor}}");
  // The view still holds "hello world", not "other", so its range does not apply and the
  // placeholder goes to the end. A missing view or a missing range ends the same way.
  EXPECT_EQ(InsertTextEditing::insertingCursorPlaceholder("other", &view), "other{{cursor}}");
  EXPECT_EQ(InsertTextEditing::insertingCursorPlaceholder("x", nullptr), "x{{cursor}}");
  view.value = "x";
  view.range = std::nullopt;
  EXPECT_EQ(InsertTextEditing::insertingCursorPlaceholder("x", &view), "x{{cursor}}");
}
