// The parts of the key-bindings and settings windows as a person meets them,
// in the app as shipped: the quick filter, the app-scope strip, the manual
// shortcut editor, the export, the settings panes, and what the app says when
// something fails. xdotool types and clicks; the accessibility bus and the X
// server show what is on screen. Each step waits for what a person would see,
// bounded.
#include <gtest/gtest.h>


#include "desktop/KeyBindingsWindow.h"
#include "desktop/WindowPicture.h"

namespace {

using namespace orvanetest;
using testatspi::Node;

class WindowParts : public KeyBindingsWindowTest {
 protected:
  // Gives the binding described `description` the scope of one application.
  void scopeToOneApplication(const QString& description, const QString& applicationPath) {
    ASSERT_NO_FATAL_FAILURE(
        scopeInConfig(description, QJsonObject{{"only", QJsonObject{{"paths", QJsonArray{applicationPath}}}}}));
  }
};

// The filter field is on screen when the window opens; a shortcut condition
// finds the bindings with that key; a middle click elsewhere leaves the empty
// field where it is; a letter the window has no command for does not jump
// through the rows (the table's type-to-select is off).
TEST_F(WindowParts, QuickFilterIsOnScreenAndFiltersByKey) {
  addShellBinding("g", home.filePath("g.txt"), "Greeting");
  addShellBinding("h", home.filePath("h.txt"), QString::fromUtf8("Übersicht"));
  addShellBinding("t", home.filePath("t.txt"), "Tea time");
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_TRUE(waitFor([&] { return targets().size() == 3; })) << targets().join(", ").toStdString();

  const auto window = editor();
  ASSERT_TRUE(window);
  std::optional<Node> field;
  ASSERT_TRUE(waitFor([&] { return (field = find("text", "Quick filter key bindings")).has_value(); }))
      << "no filter field on screen until / is pressed";
  EXPECT_TRUE(window->geometry.contains(field->extents())) << "the filter field is not inside the window";
  EXPECT_GT(field->extents().width(), 200);

  click(*field);
  xdotool({"type", "--delay", "30", "shortcut:t"});
  EXPECT_TRUE(waitFor([&] { return targets() == QStringList{"Tea time"}; }))
      << "shortcut:t left " << targets().join(", ").toStdString();
  xdotool({"key", "ctrl+a", "BackSpace"});
  ASSERT_TRUE(waitFor([&] { return targets().size() == 3; })) << targets().join(", ").toStdString();

  // A middle click on the list takes the focus from the empty field; the field stays.
  ASSERT_TRUE(waitFor([&] {
    const auto node = find("text", "Quick filter key bindings");
    return node && node->focused;
  })) << "the filter field lost the focus before the click";
  click(waitForNode("table cell", "Greeting"), 2);
  ASSERT_TRUE(waitFor([&] {
    const auto node = find("text", "Quick filter key bindings");
    return !node || !node->focused;
  })) << "the middle click left the focus in the field";
  EXPECT_TRUE(find("text", "Quick filter key bindings").has_value()) << "a middle click hid the empty filter";

  // A letter without a command on the selected row, then x: the row that was
  // selected is the one turned off.
  ASSERT_NO_FATAL_FAILURE(selectRow("Greeting"));
  xdotool({"type", "--delay", "30", QString::fromUtf8("ü")});
  xdotool({"key", "x"});
  EXPECT_TRUE(waitFor([&] { return enabledOf("Greeting") == false; }, 20s))
      << "x did not reach Greeting; selected: " << targets(true).join(", ").toStdString();
  EXPECT_EQ(enabledOf(QString::fromUtf8("Übersicht")), true) << "typing ü selected another row";
}

// Debug launch arguments act each time the window comes on screen; an export
// named without an extension is saved as a key-bindings file.
TEST_F(WindowParts, LaunchArgumentsOnEveryShowAndExportNamesItsFile) {
  addShellBinding("g", home.filePath("g.txt"), "Greeting");
  addShellBinding("h", home.filePath("h.txt"), "Farewell");
  ASSERT_NO_FATAL_FAILURE(startApp({"--debug-select-first-key-binding"}));
  ASSERT_NO_FATAL_FAILURE(openByURL());
  EXPECT_TRUE(waitFor([&] { return targets(true) == QStringList{"Greeting"}; }))
      << "selected: " << targets(true).join(", ").toStdString();
  ASSERT_NO_FATAL_FAILURE(selectRow("Farewell"));

  click(waitForNode("push button", "Export key binding"));
  ASSERT_NO_FATAL_FAILURE(chooseFile("Export Key Bindings", home.filePath("mine")));
  EXPECT_TRUE(waitFor([&] { return QFile::exists(home.filePath("mine.ovbindings")); }))
      << "no mine.ovbindings; mine exists: " << QFile::exists(home.filePath("mine"));
  EXPECT_FALSE(QFile::exists(home.filePath("mine")));

  ASSERT_NO_FATAL_FAILURE(closeEditor());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  EXPECT_TRUE(waitFor([&] { return targets(true) == QStringList{"Greeting"}; }))
      << "the second show kept " << targets(true).join(", ").toStdString();
}

// At twice the scale on the 1280x800 monitor the window's least size is larger
// than the monitor: the window opens wholly on it (its menus at the top, its
// content scrolling where it is cut).
TEST_F(WindowParts, AtTwiceTheScaleTheWindowOpensWhollyOnItsMonitor) {
  ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS"), "1280x800 1024x768")
      << "runs in the acceptance suite's two-monitor desktop";
  const QRect monitor(0, 0, 1280, 800);
  env.insert("QT_SCALE_FACTOR", "2");
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  std::optional<XWindow> window;
  EXPECT_TRUE(waitFor([&] { return (window = editor()) && monitor.contains(window->geometry); }))
      << "the window is at " << (window ? window->geometry.x() : -1) << "," << (window ? window->geometry.y() : -1)
      << " " << (window ? window->geometry.width() : -1) << "x" << (window ? window->geometry.height() : -1);
}

// Choosing an application scope keeps the selected binding of that scope; the
// strip over the list says where new bindings go, and Done leaves the scope.
TEST_F(WindowParts, AppScopeStripKeepsTheSelectionAndDoneLeaves) {
  addShellBinding("g", home.filePath("g.txt"), "Greeting");
  addShellBinding("n", home.filePath("n.txt"), "Notes only");
  ASSERT_NO_FATAL_FAILURE(scopeToOneApplication("Notes only", "/usr/share/applications/orvane-notes.desktop"));
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"ShowDebugAppScopeEditingMode", true}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(selectRow("Notes only"));

  const Node scopes = waitForNode("push button", "All Scopes");
  click(scopes);
  // Down once the menu is on screen: a busy app opens it late, and before
  // that Down would move the list's selection.
  ASSERT_TRUE(waitFor([&] { return menuIsOpenAt(scopes.extents()); }, 20s))
      << "the click did not open the App Scope menu: " << describeWindows().toStdString();
  testatspi::FocusWatcher focus;
  xdotool({"key", "Down"});
  std::optional<Node> only;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& item : testatspi::FocusWatcher::siblings(focus.focused())) {
      if (item.name.startsWith("Only ")) only = item;
    }
    return only.has_value();
  })) << "the App Scope menu offers no Only scope";
  click(*only);

  EXPECT_TRUE(waitFor([&] { return find("label", "Editing in App Scope:").has_value(); }))
      << "the strip does not say which scope is edited";
  EXPECT_TRUE(waitFor([&] { return targets(true) == QStringList{"Notes only"}; }))
      << "the scope dropped the selection: " << targets(true).join(", ").toStdString();

  click(waitForNode("push button", "Finish editing this App Scope"));
  EXPECT_TRUE(waitFor([&] { return !find("label", "Editing in App Scope:").has_value(); })) << "Done left the strip";
  EXPECT_TRUE(waitFor([&] { return find("push button", "All Scopes").has_value(); }));
}

// The Disabled Apps sheet of the key-bindings window: at least 460 by 420,
// its title, lists and buttons inside the card's padding, clear of its
// rounded corners and edges.
TEST_F(WindowParts, DisabledAppsSheetIsPaddedAndFullSize) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  click(waitForNode("push button", "Disabled applications"));
  const Node title = waitForNode("label", "Disabled Applications");
  const Node done = waitForNode("push button", "Done");
  ASSERT_TRUE(title.object && done.object) << "no Disabled Apps sheet";
  // The card: the element below the scrim that covers the window's content.
  const auto window = editor();
  ASSERT_TRUE(window);
  std::optional<QRect> card;
  testatspi::Ref object = done.object;
  while (object) {
    GError* error = nullptr;
    testatspi::Ref parent = testatspi::adopt(atspi_accessible_get_parent(object.get(), &error));
    if (!testatspi::succeeded(error) || !parent) break;
    if (testatspi::read(parent).extents().width() >= window->geometry.width() - 20) {
      card = testatspi::read(object).extents();
      break;
    }
    object = parent;
  }
  ASSERT_TRUE(card.has_value()) << "no card around the sheet";
  EXPECT_GE(card->width(), 460);
  EXPECT_GE(card->height(), 420);
  const QRect heading = title.extents(), button = done.extents();
  EXPECT_GE(heading.top() - card->top(), 16) << "the title touches the card's top edge";
  EXPECT_GE(heading.left() - card->left(), 16) << "the title touches the card's left edge";
  EXPECT_GE(card->right() - button.right(), 16) << "Done touches the card's right edge";
  EXPECT_GE(card->bottom() - button.bottom(), 16) << "Done touches the card's bottom edge";
  saveWindowPicture(*window, "disabled-apps-sheet");
}

// The manual shortcut editor of a binding whose shortcut another binding has
// too: the conflict shows, and Cancel and Save stay on the 800-pixel screen.
TEST_F(WindowParts, ManualShortcutEditorKeepsItsButtonsOnScreen) {
  // The tool refuses a second binding of one shortcut in one scope: the
  // first is narrowed to one application first.
  addShellBinding("g", home.filePath("g.txt"), "Greeting");
  ASSERT_NO_FATAL_FAILURE(scopeToOneApplication("Greeting", "/usr/share/applications/orvane-notes.desktop"));
  addShellBinding("g", home.filePath("again.txt"), "Greeting again");
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(selectRow("Greeting again"));
  click(waitForNode("push button", "Edit Shortcut Manually"));
  std::optional<XWindow> sheet;
  ASSERT_TRUE(waitFor([&] { return (sheet = appWindow("Manual shortcut editor")).has_value(); }))
      << "the manual editor did not open";
  const Node save = waitForNode("push button", "Save", "Manual shortcut editor");
  const Node cancel = waitForNode("push button", "Cancel", "Manual shortcut editor");
  const QRect screen(0, 0, 1280, 800);
  EXPECT_TRUE(screen.contains(save.extents())) << "Save at " << save.extents().y() << "+" << save.extents().height();
  EXPECT_TRUE(screen.contains(cancel.extents())) << "Cancel at " << cancel.extents().y();
  sheet = appWindow("Manual shortcut editor");
  ASSERT_TRUE(sheet);
  EXPECT_LE(sheet->geometry.bottom(), screen.bottom()) << "the editor reaches " << sheet->geometry.bottom();

  // Cancel closes it, leaving the shortcut as it was.
  click(cancel);
  EXPECT_TRUE(waitFor([&] { return !appWindow("Manual shortcut editor").has_value(); })) << "Cancel left it open";
}

// The settings panes have their heights: the window fits each pane it shows.
// Without a browser, the AI pane's Integration Guide says why nothing opened.
TEST_F(WindowParts, SettingsPanesFitTheirHeightsAndTheGuideSaysWhenNothingOpens) {
  ASSERT_NO_FATAL_FAILURE(
      setPreferences({{"ShowsDeveloperDebugSettings", true}, {"ShowDebugAIIntegrationOptions", true}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  xdotool({"key", "ctrl+comma"});
  std::optional<XWindow> settings;
  ASSERT_TRUE(waitFor([&] { return (settings = appWindow("General")).has_value(); }, 20s)) << "no settings window";
  const auto heightOf = [&](const QString& pane) {
    std::optional<Node> button;
    EXPECT_TRUE(waitFor([&] {
      for (const auto& node : testatspi::tree(app.processId(), 40)) {
        if (node.showing && node.name == pane && node.role == "check box") button = node;
      }
      return button.has_value();
    })) << "no pane button " << pane.toStdString();
    if (!button) return -1;
    click(*button);
    std::optional<XWindow> window;
    EXPECT_TRUE(waitFor([&] { return (window = appWindow(pane)).has_value(); })) << "pane " << pane.toStdString();
    // The window manager applies the new height a moment after the title.
    int height = -1;
    waitFor([&] {
      const auto now = appWindow(pane);
      const bool settled = now && now->geometry.height() == height;
      if (now) height = now->geometry.height();
      return settled;
    }, 5s);
    return height;
  };
  const int general = heightOf("General");
  EXPECT_EQ(general - heightOf("Updates"), 660 - 300);
  EXPECT_EQ(general - heightOf("Developer"), 660 - 640);
  EXPECT_EQ(general - heightOf("AI"), 660 - 330);

  click(waitForNode("push button", "Integration Guide", "AI"));
  EXPECT_TRUE(waitFor([&] { return appWindow("The integration guide could not be opened.").has_value(); }, 20s))
      << "nothing said that the guide did not open";
}

// Without a notification service, a binding whose folder is missing says so
// in one alert that names the folder.
TEST_F(WindowParts, BareDesktopFailedOpenNamesThePathInOneAlert) {
  const QString missing = home.filePath("no-such-folder");
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "o", "--open-folder",
       missing});
  const QString keyLog = home.filePath("keys.log");
  ASSERT_NO_FATAL_FAILURE(startApp({"--runtime-smoke-debug-log", keyLog}));
  TargetApp target;
  ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  holdSpaceAndType("o");
  QString text;
  ASSERT_TRUE(waitFor([&] { return !(text = alertLabels()).isEmpty(); }, 20s))
      << "no alert came up; the app's windows: " << describeWindows().toStdString()
      << "; the target: " << QJsonDocument(target.state()).toJson(QJsonDocument::Compact).constData()
      << "; the keys the app saw:\n" << [&] {
           QFile file(keyLog);
           return file.open(QIODevice::ReadOnly) ? file.readAll().right(4000).toStdString() : std::string("(no log)");
         }();
  EXPECT_TRUE(text.contains(missing) && text.contains("does not exist")) << text.toStdString();
  EXPECT_FALSE(text.contains("no notification service")) << "a second message about the service: " << text.toStdString();
}

// Several bindings selected: the inspector turns them off together. Copied,
// deleted and pasted, a binding comes back. In the outline, a group of
// bindings gets its name in the group inspector.
TEST_F(WindowParts, MultipleSelectionCopyPasteAndTheGroupInspector) {
  addShellBinding("g", home.filePath("g.txt"), "Greeting");
  addShellBinding("h", home.filePath("h.txt"), "Farewell");
  addShellBinding("a,b", home.filePath("ab.txt"), "Apps one");
  addShellBinding("a,c", home.filePath("ac.txt"), "Apps two");
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());

  // Two rows, one check box for both.
  ASSERT_NO_FATAL_FAILURE(selectRow("Greeting"));
  const Node farewell = waitForNode("table cell", "Farewell");
  const QPoint centre = farewell.extents().center();
  xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "keydown", "ctrl", "click", "1",
           "keyup", "ctrl"});
  ASSERT_TRUE(waitFor([&] { return targets(true).size() == 2; })) << targets(true).join(", ").toStdString();
  click(waitForNode("check box", "Selected enabled"));
  EXPECT_TRUE(waitFor([&] { return enabledOf("Greeting") == false && enabledOf("Farewell") == false; }, 20s))
      << "the multiple selection's check box did not turn both off";

  // Copy, delete, paste.
  ASSERT_NO_FATAL_FAILURE(selectRow("Greeting"));
  xdotool({"key", "ctrl+c"});
  xdotool({"key", "Delete"});
  std::optional<XWindow> question;
  ASSERT_TRUE(waitFor([&] {
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      if (window.name != "Key Bindings" && !window.overrideRedirect && window.geometry.height() > 60) question = window;
    }
    return question.has_value();
  })) << "Delete asked nothing";
  ASSERT_TRUE(focusWindow(question->id));
  xdotool({"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return !enabledOf("Greeting").has_value(); }, 20s)) << "Delete kept the binding";
  ASSERT_TRUE(editor() && focusWindow(editor()->id));
  ASSERT_NO_FATAL_FAILURE(selectRow("Farewell"));
  xdotool({"key", "ctrl+v"});
  EXPECT_TRUE(waitFor([&] { return enabledOf("Greeting").has_value(); }, 20s)) << "the pasted binding did not come back";
  EXPECT_TRUE(waitFor([&] { return targets().contains("Greeting"); })) << targets().join(", ").toStdString();

  // The outline: the first entry is the group of the two "a" bindings; its
  // inspector names it.
  std::optional<Node> outline;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& node : inside()) {
      if (node.showing && node.name == "Outline" && node.role == "check box") outline = node;
    }
    return outline.has_value();
  })) << "no Outline view";
  click(*outline);
  // Escape takes the keyboard back to the list, g selects its first entry.
  xdotool({"key", "Escape"});
  xdotool({"key", "g"});
  const Node name = waitForNode("text", "Name");
  click(name);
  xdotool({"type", "--delay", "20", "Launchers"});
  xdotool({"key", "Tab"});
  EXPECT_TRUE(waitFor([&] {
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("Launchers");
  }, 20s)) << "the group's name was not saved";
}

// A screen reader presses Discard in the new-binding panel, presses it again
// while the question is up (the bus passes by the question's modality), then
// Discard in the question: no question stays and the panel closes.
TEST_F(WindowParts, DiscardPressedByAScreenReaderClosesItsQuestion) {
  addShellBinding("g", home.filePath("g.txt"), "Greeting");
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  xdotool({"key", "ctrl+n"});
  const Node description = waitForNode("text", "Description");
  click(description);
  xdotool({"type", "--delay", "20", "Draft"});
  ASSERT_TRUE(waitFor([&] {
    const auto field = find("text", "Description");
    return field && field->text() == "Draft";
  })) << "the description was not typed";
  const Node discard = waitForNode("push button", "Discard");
  ASSERT_TRUE(discard.press());
  std::optional<XWindow> question;
  ASSERT_TRUE(waitFor([&] { return (question = box()).has_value(); })) << "Discard asked nothing";
  ASSERT_TRUE(discard.press());
  std::optional<Node> answer;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& node : testatspi::insideWindow(testatspi::tree(app.processId(), 20), question->geometry)) {
      if (node.role == "push button" && node.name == "Discard" && node.object.get() != discard.object.get()) {
        answer = node;
      }
    }
    return answer.has_value();
  })) << "the question has no Discard button";
  ASSERT_TRUE(answer->press());
  EXPECT_TRUE(waitFor([&] { return !box().has_value(); })) << "a question stayed on screen: " << box().value_or(XWindow{}).name.toStdString();
  EXPECT_TRUE(waitFor([&] { return !find("push button", "Discard").has_value(); })) << "the panel stayed open";
}

}  // namespace
