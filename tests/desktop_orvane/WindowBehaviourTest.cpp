// What a person does in the key-bindings window of the shipped app and what
// happens: the window's toggle key, the mouse wheel over drop-downs, undo,
// keys typed in the inspector's lists and fields, the keyboard hint badges
// and saving a new binding. Driven with the keyboard and the mouse, read
// through the accessibility bus and checked in the configuration; every step
// waits for what a person would see, bounded.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "desktop/KeyBindingsWindow.h"

namespace {

using namespace orvanetest;

class WindowBehaviour : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
    marker = home.filePath("marker.txt");
    original = QStringLiteral("echo ran >> '%1'").arg(marker);
    addShellBinding("g", marker, "Greeting");
    addShellBinding("h", home.filePath("other.txt"), "Farewell");
  }

  bool greetingEnabled(bool enabled) {
    const auto binding = listedWithCommand(original);
    return binding && binding->value("enabled").toBool() == enabled;
  }

  // Hint badges showing in the window: labels that read as a Ctrl key.
  std::vector<testatspi::Node> badges() {
    std::vector<testatspi::Node> found;
    for (const auto& node : inside()) {
      if (node.showing && node.role == "label" && node.name.startsWith("Ctrl+")) found.push_back(node);
    }
    return found;
  }
  // What keeps a badge from being read as it is: cut by the element that
  // draws it, or over another badge or over a control that is not its own (a
  // badge sits on one control's corner), among what is drawn with it.
  QStringList unreadableBadges() {
    static const QStringList controlRoles{"push button", "combo box", "text", "check box", "toggle button"};
    // What an element draws: its showing elements below it with their places,
    // read once for all the badges it draws (each element read is a question
    // to the app).
    struct Drawn {
      testatspi::Node node;
      QRect rect;
    };
    std::map<AtspiAccessible*, std::pair<testatspi::Ref, std::vector<Drawn>>> drawnBy;
    const auto drawn = [&](const testatspi::Ref& parent) -> const std::vector<Drawn>& {
      auto [entry, added] = drawnBy.try_emplace(parent.get());
      if (!added) return entry->second.second;
      entry->second.first = parent;  // keeps the key's element alive
      std::vector<Drawn>& found = entry->second.second;
      std::function<void(const testatspi::Ref&, int)> walk = [&](const testatspi::Ref& object, int depth) {
        for (const auto& child : testatspi::childrenOf(object.get())) {
          const testatspi::Node node = testatspi::read(child);
          if (!node.showing) continue;
          found.push_back({node, node.extents()});
          if (depth < 30) walk(child, depth + 1);
        }
      };
      walk(parent, 0);
      return found;
    };
    QStringList problems;
    for (const auto& badge : badges()) {
      const QRect rect = badge.extents();
      GError* error = nullptr;
      testatspi::Ref parent = testatspi::adopt(atspi_accessible_get_parent(badge.object.get(), &error));
      if (!testatspi::succeeded(error) || !parent) continue;
      if (!testatspi::read(parent).extents().contains(rect)) problems << badge.name + " is cut by the element that draws it";
      QStringList covered;
      for (const Drawn& other : drawn(parent)) {
        if (other.node.object.get() == badge.object.get() || !other.rect.intersects(rect)) continue;
        if (other.node.role == "label" && other.node.name.startsWith("Ctrl+")) covered << "badge " + other.node.name;
        if (controlRoles.contains(other.node.role)) covered << other.node.role + " " + other.node.name.left(20);
      }
      const qsizetype controls = std::count_if(covered.begin(), covered.end(), [](const QString& c) { return !c.startsWith("badge "); });
      if (controls > 1 || controls < covered.size()) problems << badge.name + " covers " + covered.join(", ");
    }
    return problems;
  }

  QString marker;
  QString original;
};

// The banner's first suggestion: Space+A shows the window and hides it again.
// While Space is held the key engine holds the keyboard, so the window is not
// active for the toolkit; what counts is the window in front before that.
TEST_F(WindowBehaviour, SpaceAHidesTheWindowInFrontAndBringsItBack) {
  bindSpaceAToTheWindow();
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  holdSpaceAndType("a");
  EXPECT_TRUE(waitFor([&] { return !editor().has_value(); })) << "Space+A left the window on screen";
  holdSpaceAndType("a");
  EXPECT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "Space+A did not bring the window back";

  // Behind another application, the window comes to the front instead.
  TargetApp target;
  ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  ASSERT_TRUE(editor().has_value());
  holdSpaceAndType("a");
  EXPECT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "Space+A did not bring the window to the front";
}

// Hidden by its binding, the window gives the focus to the window the user
// was in just before they came back to it, not the one it was opened from.
TEST_F(WindowBehaviour, HidingByItsBindingGivesTheFocusToTheWindowTheUserCameFrom) {
  ASSERT_NO_FATAL_FAILURE(hidingByItsBindingGivesTheFocusToTheWindowTheUserCameFrom());
}

// ...unless the user has minimized that window or sent it to another
// workspace since: the hide never brings it back nor switches the workspace.
TEST_F(WindowBehaviour, HidingByItsBindingLeavesAMinimizedWindowMinimized) {
  ASSERT_NO_FATAL_FAILURE(hidingByItsBindingLeavesAWindowPutAwayAlone(PutAway::minimized));
}

TEST_F(WindowBehaviour, HidingByItsBindingKeepsTheWorkspace) {
  ASSERT_NO_FATAL_FAILURE(hidingByItsBindingLeavesAWindowPutAwayAlone(PutAway::onAnotherWorkspace));
}

// A wheel turn over a drop-down in the new-binding panel scrolls the panel:
// the action stays what it was.
TEST_F(WindowBehaviour, WheelOverADropDownLeavesItsValue) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  xdotool({"key", "ctrl+n"});
  // The picker beside its "Action type" label (a combo box reads as its
  // current entry; the label names it).
  const auto actionType = [&]() -> std::optional<testatspi::Node> {
    bool afterLabel = false;
    for (const auto& node : inside()) {
      if (!node.showing) continue;
      if (node.role == "label" && node.name == "Action type") afterLabel = true;
      if (afterLabel && node.role == "combo box") return node;
    }
    return std::nullopt;
  };
  std::optional<testatspi::Node> kind;
  ASSERT_TRUE(waitFor([&] { return (kind = actionType()).has_value(); })) << "no new-binding panel";
  ASSERT_EQ(kind->name, "Open App");
  ASSERT_TRUE(waitForNode("push button", "Choose App").object) << "the panel does not open an application";
  const QPoint centre = kind->extents().center();
  xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "5"});
  xdotool({"click", "4"});
  xdotool({"click", "5"});
  // Typed after the wheel: once the text shows, the wheel has been handled.
  const auto description = waitForNode("text", "Description");
  ASSERT_TRUE(description.object);
  click(description);
  xdotool({"type", "--delay", "20", "after"});
  ASSERT_TRUE(waitFor([&] {
    const auto field = find("text", "Description");
    return field && field->text() == "after";
  })) << "the description field did not take the typing";
  EXPECT_EQ(actionType().value_or(testatspi::Node{}).name, "Open App") << "the wheel changed the action type";
  EXPECT_TRUE(find("push button", "Choose App").has_value()) << "the wheel changed the action's editor";
}

// A click inside the new-binding panel (its title, a label, its blank room)
// stays in the panel: an edited draft is neither closed nor questioned. Only
// a click beside the panel, on the dimmed window, asks whether to discard it.
TEST_F(WindowBehaviour, ClicksInsideTheNewBindingPanelStayInIt) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  xdotool({"key", "ctrl+n"});
  const auto description = waitForNode("text", "Description");
  ASSERT_TRUE(description.object) << "no new-binding panel";
  const auto descriptionReads = [&](const QString& text) {
    return waitFor([&] {
      const auto field = find("text", "Description");
      return field && field->text() == text;
    });
  };
  click(description);
  xdotool({"type", "--delay", "20", "kept"});
  ASSERT_TRUE(descriptionReads("kept")) << "the description field did not take the typing";
  const auto title = waitForNode("label", "Add Key Binding");
  const auto label = waitForNode("label", "Action type");
  ASSERT_TRUE(title.object && label.object);
  const QRect heading = title.extents();
  const auto clickAt = [](const QPoint& at) {
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  };
  clickAt(heading.center());
  clickAt(label.extents().center());
  clickAt(QPoint(heading.left() - 5, heading.center().y()));  // the header's blank margin
  // Typed after the clicks: once the text shows, the clicks have been handled.
  click(description);
  xdotool({"key", "End"});
  xdotool({"type", "--delay", "20", "!"});
  EXPECT_TRUE(descriptionReads("kept!")) << "the panel lost the typing; asked: " << boxText().toStdString();
  EXPECT_FALSE(box().has_value()) << "a click inside the panel asked: " << boxText().toStdString();
  if (box()) return;
  // Beside the panel: the dimmed window behind it.
  clickAt(QPoint(heading.left() - 120, heading.center().y() + 100));
  EXPECT_TRUE(waitFor([&] { return boxText().contains("Discard new key binding?"); }, 20s))
      << "a click beside the panel asked nothing";
  if (box()) ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
}

// The keys an open drop-down of the new-binding panel takes choose or close
// the drop-down only: Return takes the entry and leaves the panel open,
// unsaved; Escape closes the list, not the panel.
TEST_F(WindowBehaviour, ReturnAndEscapeInAnOpenDropDownStayInTheDropDown) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  const qsizetype before = listed().size();
  ASSERT_NO_FATAL_FAILURE(newBindingRecordingHeldSpaceThen("n"));
  ASSERT_NO_FATAL_FAILURE(choose("Action type", "Toggle Key Bindings Window"));
  EXPECT_TRUE(find("push button", "Save").has_value()) << "Return in the drop-down closed the panel";
  EXPECT_EQ(listed().size(), before) << "Return in the drop-down saved the panel";
  EXPECT_FALSE(box().has_value()) << "Return in the drop-down asked: " << boxText().toStdString();

  const auto combo = picker("Action type");
  ASSERT_TRUE(combo.has_value());
  const auto listShows = [&] {
    const auto open = picker("Action type");
    if (!open) return false;
    const auto lists = testatspi::childrenOf(open->object.get());
    return !lists.empty() && testatspi::read(lists.front()).showing;
  };
  click(*combo);
  ASSERT_TRUE(waitFor(listShows)) << "the drop-down did not open";
  xdotool({"key", "Escape"});
  ASSERT_TRUE(waitFor([&] { return !listShows(); })) << "Escape left the drop-down open";
  // Typed after the Escape: once the text shows, the Escape has done all it does.
  const auto description = waitForNode("text", "Description");
  ASSERT_TRUE(description.object) << "Escape in the drop-down closed the panel";
  click(description);
  xdotool({"type", "--delay", "20", "after"});
  EXPECT_TRUE(waitFor([&] {
    const auto field = find("text", "Description");
    return field && field->text() == "after";
  })) << "the panel lost the typing; asked: " << boxText().toStdString();
  EXPECT_FALSE(box().has_value()) << "Escape in the drop-down asked: " << boxText().toStdString();
  EXPECT_TRUE(find("push button", "Save").has_value()) << "Escape in the drop-down closed the panel";
  EXPECT_EQ(listed().size(), before);
}

// Undo puts the stored action back, and the inspector shows it.
TEST_F(WindowBehaviour, AfterUndoTheInspectorShowsTheStoredAction) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(inspect("Greeting", original));
  const QString edited = QStringLiteral("echo edited >> '%1'").arg(marker);
  const auto field = find("text", "Shell command");
  ASSERT_TRUE(field.has_value());
  click(*field);
  xdotool({"key", "ctrl+a"});
  xdotool({"type", "--delay", "10", edited});
  ASSERT_TRUE(waitFor([&] { return listedWithCommand(edited).has_value(); }, 20s)) << "the edit was not saved";

  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  // Typing is one undo step while its edits come less than three seconds
  // apart: a busy machine may keep the app longer between two of them and
  // split it into several. Ctrl+Z until the stored action is back; nothing
  // was done before the typing, so a Ctrl+Z too many undoes nothing.
  ASSERT_TRUE(waitFor([&] {
    if (listedWithCommand(original).has_value()) return true;
    xdotool({"key", "ctrl+z"});
    return waitFor([&] { return listedWithCommand(original).has_value(); }, 5s);
  }, 60s)) << "Ctrl+Z did not undo the edit";
  EXPECT_TRUE(waitFor([&] { return inspectedCommand() == original; }))
      << "the inspector still shows " << inspectedCommand().toStdString();
}

// Keys typed in the Availability list belong to the list: x, j and Backspace
// do not disable, move away from or delete the binding.
TEST_F(WindowBehaviour, KeysTypedInTheApplicationListStayInTheList) {
  // Greeting is off in one application, listed under Availability.
  ASSERT_NO_FATAL_FAILURE(
      scopeInConfig("marker.txt", QJsonObject{{"allBut", QJsonObject{{"paths", QJsonArray{"/usr/bin/xterm"}}}}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(inspect("Greeting", original));
  const auto application = [&]() -> std::optional<testatspi::Node> {
    for (const auto& node : inside()) {
      if (node.showing && node.role == "list item" && node.name.contains("xterm")) return node;
    }
    return std::nullopt;
  };
  std::optional<testatspi::Node> item;
  ASSERT_TRUE(waitFor([&] { return (item = application()).has_value(); })) << "Availability lists no application";

  // x in the list, then x on the row: the binding is off (once, not twice).
  click(*item);
  xdotool({"key", "x"});
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  xdotool({"key", "x"});
  EXPECT_TRUE(waitFor([&] { return greetingEnabled(false); }, 20s)) << "x in the application list toggled the binding";

  // j and Backspace in the list, then x on the row: on again, nothing asked.
  ASSERT_TRUE(waitFor([&] { return (item = application()).has_value(); }));
  click(*item);
  xdotool({"key", "j"});
  xdotool({"key", "BackSpace"});
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  xdotool({"key", "x"});
  EXPECT_TRUE(waitFor([&] { return greetingEnabled(true); }, 20s)) << "the row's x did not reach the binding";
  EXPECT_FALSE(box().has_value()) << "Backspace in the application list asked to delete the binding";
  EXPECT_EQ(inspectedCommand(), original) << "j in the application list moved the selection";
}

// Ctrl+Z in an action's field undoes the typing: holding Ctrl (which shows
// the hint badges) keeps the field and its history.
TEST_F(WindowBehaviour, CtrlZUndoesTypingInAnActionField) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(inspect("Greeting", original));
  const auto field = find("text", "Shell command");
  ASSERT_TRUE(field.has_value());
  click(*field);
  xdotool({"key", "ctrl+End"});
  xdotool({"type", "--delay", "20", " two"});
  const QString typed = original + " two";
  ASSERT_TRUE(waitFor([&] { return listedWithCommand(typed).has_value(); }, 20s)) << "the typing was not saved";
  xdotool({"key", "ctrl+z"});
  EXPECT_TRUE(waitFor([&] { return inspectedCommand() == original; }))
      << "Ctrl+Z left the field at " << inspectedCommand().toStdString();
  EXPECT_TRUE(waitFor([&] { return listedWithCommand(original).has_value(); }, 20s)) << "the undone text was not saved";
}

// With "Show Keyboard Shortcuts" on (Ctrl+/), the inspector's and the
// new-binding panel's badges show without Ctrl held, each readable on the
// corner of its own control.
TEST_F(WindowBehaviour, HintBadgesShowWithKeyboardShortcutsOnAndStayReadable) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(inspect("Greeting", original));
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  xdotool({"key", "ctrl+slash"});
  const auto badgeNames = [&] {
    QStringList names;
    for (const auto& badge : badges()) names << badge.name;
    return names;
  };
  // The inspector's sections and its Duplicate button.
  EXPECT_TRUE(waitFor([&] {
    const QStringList names = badgeNames();
    return names.contains("Ctrl+1") && names.contains("Ctrl+2") &&
           names.contains("Ctrl+3") && names.contains("Ctrl+D");
  })) << "badges shown: " << badgeNames().join(", ").toStdString();
  EXPECT_TRUE(unreadableBadges().isEmpty()) << unreadableBadges().join("; ").toStdString();

  xdotool({"key", "ctrl+n"});
  ASSERT_TRUE(waitForNode("push button", "Save").object) << "no new-binding panel";
  EXPECT_TRUE(waitFor([&] {
    const QStringList names = badgeNames();
    return names.contains("Ctrl+S") && names.contains("Ctrl+2");
  })) << "badges shown: " << badgeNames().join(", ").toStdString();
  // The panel slides in over the inspector, whose controls stay beneath it:
  // read while it still moves (slowly on a busy machine), its Save badge
  // passed over them. Judged once it is at rest; a badge that stays over
  // another control fails.
  QStringList unreadable;
  EXPECT_TRUE(waitFor([&] {
    unreadable = unreadableBadges();
    return unreadable.isEmpty();
  }, 20s)) << unreadable.join("; ").toStdString();
}

// Save on a new binding whose application was never chosen asks for it and
// stores nothing; the binding is stored once it has one.
TEST_F(WindowBehaviour, SavingANewBindingAsksForWhatItsActionNeeds) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  const int before = static_cast<int>(listed().size());
  ASSERT_NO_FATAL_FAILURE(newBindingRecordingHeldSpaceThen("q"));

  const auto save = find("push button", "Save");
  ASSERT_TRUE(save.has_value());
  click(*save);
  EXPECT_TRUE(waitForNode("label", "Invalid path.").object) << "Save did not say what the action needs";
  EXPECT_TRUE(find("push button", "Save").has_value()) << "the panel closed";
  EXPECT_EQ(listed().size(), before) << "a binding that cannot run was stored: " << configText().toStdString();
}

}  // namespace
