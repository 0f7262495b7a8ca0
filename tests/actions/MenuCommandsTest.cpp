/*
 * Runs MenuCommands::pressMenuItems against an in-memory accessibility tree, so the walk along a
 * menu path needs no desktop. node() and item() build the elements, and Fixture joins them into
 * one sample application whose menu elements share a single list of presses. The tests compare
 * that list, or the returned failure with its kind, title, depth and context path; no failure
 * means the press went through. Presses accumulate and some cases alter the tree, so the table
 * tests build a new Fixture for each row.
 */
#include <gtest/gtest.h>

#include "actions/MenuCommands.h"

using actions::AccessibilityMenuPressingFailure;
using actions::MenuCommands;
using Kind = AccessibilityMenuPressingFailure::Kind;

namespace {

// An element tree built from a compact description; presses are recorded.
struct FakeElement : platform::AccessibleElement {
  std::optional<QString> roleValue;
  std::optional<QString> titleValue;
  std::shared_ptr<FakeElement> bar;
  // Unset means the element reports no children at all, which is not the same as an empty list;
  // node() leaves it unset for a leaf.
  std::optional<std::vector<std::shared_ptr<AccessibleElement>>> kids;
  int pressResult = kSuccess;
  // Not owned. It stays null until Fixture links the element, and presses are then not recorded.
  QStringList* presses = nullptr;

  std::optional<QString> role() const override { return roleValue; }
  std::optional<QString> title() const override { return titleValue; }
  std::shared_ptr<AccessibleElement> menuBar() const override { return bar; }
  std::optional<std::vector<std::shared_ptr<AccessibleElement>>> children() const override { return kids; }
  int press() override {
    // The press is recorded before the result is returned, so a refused press is listed too. An
    // element without a title appears as "?".
    if (presses) presses->append(titleValue.value_or("?"));
    return pressResult;
  }
};

std::shared_ptr<FakeElement> node(std::optional<QString> role, std::optional<QString> title,
                                  std::vector<std::shared_ptr<FakeElement>> children = {}) {
  auto element = std::make_shared<FakeElement>();
  element->roleValue = std::move(role);
  element->titleValue = std::move(title);
  // Building from the iterators converts each pointer to the base type that children() must
  // return.
  if (!children.empty()) element->kids.emplace(children.begin(), children.end());
  return element;
}
// A menu-bar item or submenu item with its menu.
std::shared_ptr<FakeElement> item(const QString& title, std::vector<std::shared_ptr<FakeElement>> menuItems = {}) {
  if (menuItems.empty()) return node("AXMenuItem", title);
  // The entries hang below an AXMenu element, not below the item itself: Export, then AXMenu, then
  // "As PDF".
  return node("AXMenuItem", title, {node("AXMenu", std::nullopt, std::move(menuItems))});
}

struct Fixture {
  // The elements keep a raw pointer to this list, so a Fixture must stay where it was built and
  // outlive any press.
  QStringList presses;
  std::shared_ptr<FakeElement> app;

  Fixture() {
    app = node("AXApplication", "Editor");
    // The sample covers the awkward shapes: a separator without a title, "Edit" without a menu,
    // and two "Zoom" items that differ only in how the ellipsis is written.
    app->bar = node("AXMenuBar", std::nullopt,
                    {item("Editor", {item("Settings…"), item("Quit Editor")}),
                     item("File", {item("New"), node("AXSeparator", std::nullopt),
                                   item("Export", {item("As PDF"), item("As Text…")}), item("Save As...")}),
                     item("Edit"), item("View", {item("Zoom..."), item("Zoom…")})});
    // A std::function, because the lambda has to call itself by name. The downcast holds since
    // node() creates every element of this tree.
    std::function<void(const std::shared_ptr<FakeElement>&)> wire = [&](const std::shared_ptr<FakeElement>& e) {
      e->presses = &presses;
      if (e->kids) {
        for (auto& child : *e->kids) wire(std::static_pointer_cast<FakeElement>(child));
      }
    };
    wire(app->bar);
  }
  std::optional<AccessibilityMenuPressingFailure> press(QStringList path, std::optional<QString> name = "Editor") {
    return MenuCommands::pressMenuItems(*app, std::move(path), std::move(name), "org.example.editor");
  }
};

TEST(MenuCommands, PressesTheItemAtTheEndOfThePath) {
  struct Case {
    QStringList path;
    QString pressed;
  };
  // Each row gives the path asked for and the title of the element that must receive the press, as
  // the tree spells it. "ThisApp" stands for the item named after the application, here "Editor".
  const Case cases[] = {
      {{"File", "Export", "As Text…"}, "As Text…"},
      // Normalised titles: three full stops and the ellipsis character, either way.
      {{"File", "Export", "As Text..."}, "As Text…"},
      {{"File", "Save As…"}, "Save As..."},
      {{"File", "Export", "As Text"}, "As Text…"},
      // An exact title wins over an earlier normalised one.
      {{"View", "Zoom…"}, "Zoom…"},
      {{"ThisApp", "Settings..."}, "Settings…"},
      // One title presses the top-level item itself.
      {{"Edit"}, "Edit"},
  };
  for (const auto& c : cases) {
    Fixture f;
    EXPECT_EQ(f.press(c.path), std::nullopt) << c.path.join(" > ").toStdString();
    // Comparing the whole list also proves that the items on the way, such as "File" and "Export",
    // are not pressed.
    EXPECT_EQ(f.presses, QStringList{c.pressed}) << c.path.join(" > ").toStdString();
  }
}

TEST(MenuCommands, FailuresNameWhereTheWalkStopped) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> arrange;
    QStringList path;
    Kind kind;
    QString title;
    int depth;
    QStringList contextPath;
  };
  // Depth counts from zero, so "Print" in File > Print fails at depth 1. A missing submenu is
  // charged to the item that lacks it: Edit > Copy > Special stops at "Edit", depth 0. The first
  // row has both a wrong role and an empty path, which fixes the order of the two checks. The
  // context path shows "ThisApp" already replaced, even without a menu bar.
  const Case cases[] = {
      {"not an application, even with an empty path", [](Fixture& f) { f.app->roleValue = "AXWindow"; }, {},
       Kind::notApplicationRole, "", 0, {}},
      {"empty path", [](Fixture&) {}, {}, Kind::emptyMenuPath, "", 0, {}},
      {"no menu bar", [](Fixture& f) { f.app->bar.reset(); }, {"ThisApp", "Quit"}, Kind::menuBarNotExist, "", 0,
       {"Editor", "Quit"}},
      {"missing top level", [](Fixture&) {}, {"Window"}, Kind::menuItemNotExist, "Window", 0, {"Window"}},
      {"missing second level", [](Fixture&) {}, {"File", "Print"}, Kind::menuItemNotExist, "Print", 1,
       {"File", "Print"}},
      {"top level without submenu", [](Fixture&) {}, {"Edit", "Copy", "Special"}, Kind::submenuNotExist, "Edit", 0,
       {"Edit", "Copy", "Special"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.arrange(f);
    const auto failure = f.press(c.path);
    // An assertion that stops the test, because the lines below dereference the failure.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, c.kind);
    EXPECT_EQ(failure->title, c.title);
    EXPECT_EQ(failure->depth, c.depth);
    EXPECT_EQ(failure->context.menuPath, c.contextPath);
    EXPECT_TRUE(f.presses.isEmpty());
  }
}

TEST(MenuCommands, DescriptionsAreTheExactTexts) {
  Fixture f;
  // The text counts levels from one, so depth 1 reads as "menu level 2".
  EXPECT_EQ(f.press({"File", "Print"})->errorDescription(),
            "Orvane could not find \"Print\" at menu level 2.\n\n"
            "App: Editor (org.example.editor)\nMenu path: File > Print\n\n"
            "Menu commands depend on the focused app, its localization, and whether the menu item is currently "
            "available.");
  EXPECT_EQ(f.press({"Edit", "Copy"})->errorDescription(),
            "Orvane found \"Edit\" at menu level 1, but it does not expose a submenu.\n\n"
            "App: Editor (org.example.editor)\nMenu path: Edit > Copy");

  // An absent role fails like a wrong one and is printed as "nil". It is reported ahead of the
  // empty path.
  f.app->roleValue.reset();
  EXPECT_EQ(f.press({})->errorDescription(),
            "The focused accessibility element is not an application. Role: nil.\n\n"
            "App: Editor (org.example.editor)\nMenu path: (empty)");

  // Without a given name the element's title names the application; an empty
  // name counts as none.
  Fixture g;
  // With no title, no name and no identifier, the description falls back to "Unknown application"
  // and leaves out the brackets.
  g.app->titleValue.reset();
  const auto unnamed = MenuCommands::pressMenuItems(*g.app, {}, QString(), std::nullopt);
  EXPECT_EQ(unnamed->errorDescription(), "The menu command is empty.\n\nApp: Unknown application\nMenu path: (empty)");
  Fixture h;
  EXPECT_EQ(h.press({}, std::nullopt)->context.applicationName, "Editor");

  Fixture refused;
  // Entry 1 of the menu bar is "File", its first child is the AXMenu, and the first child of that
  // is "New".
  auto newItem = std::static_pointer_cast<FakeElement>(
      std::static_pointer_cast<FakeElement>(refused.app->bar->kids->at(1))->kids->front()->children()->front());
  newItem->pressResult = platform::AccessibleElement::kActionUnsupported;
  const auto failure = refused.press({"File", "New"});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, Kind::accessibilityPerformActionFailure);
  EXPECT_EQ(failure->errorDescription(),
            "Orvane found the menu item but Editor (org.example.editor) refused the press action on the "
            "accessibility bus.\n\n"
            "App: Editor (org.example.editor)\nMenu path: File > New\n"
            "Accessibility error: actionUnsupported - this item offers no press action.");
  // A code without a known text is given as its bare number.
  EXPECT_EQ(AccessibilityMenuPressingFailure::description(-31000), "-31000");
}

}  // namespace
