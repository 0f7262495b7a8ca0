// The key-bindings window of the app as shipped, used as a person uses it:
// from the keyboard, with a click where a person clicks, read through the
// accessibility bus as a screen reader reads it, and checked in the
// configuration file and through orvane-cli. Every step waits for what a
// person would see, bounded.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>

#include "desktop/KeyBindingsWindow.h"

namespace {

using namespace orvanetest;

class KeyBindingsEditor : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
    marker = home.filePath("marker.txt");
    addShellBinding("g", marker, "Greeting");
    addShellBinding("h", home.filePath("other.txt"), "<b>Bold</b> farewell");
    ASSERT_NO_FATAL_FAILURE(startApp());
  }

  QString marker;
};

TEST_F(KeyBindingsEditor, EditingFromTheKeyboardReachesTheFileAndTheTool) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_TRUE(waitFor([&] { return targets() == QStringList{"Greeting", "Bold farewell"}; }))
      << targets().join(", ").toStdString();

  // The first binding from the keyboard; the inspector shows it.
  xdotool({"key", "j"});
  ASSERT_TRUE(waitFor([&] { return inspectedCommand().contains("marker.txt"); }))
      << "j selected no binding: " << inspectedCommand().toStdString();

  // Its action edited in the inspector: the file and the tool see the change.
  const QString edited = QStringLiteral("echo edited >> '%1'").arg(marker);
  const auto field = find("text", "Shell command");
  ASSERT_TRUE(field.has_value());
  click(*field);
  xdotool({"key", "ctrl+a"});
  xdotool({"type", "--delay", "10", edited});
  EXPECT_TRUE(waitFor([&] { return configText().contains(edited); }, 20s))
      << "config.json kept the old action; the field reads " << inspectedCommand().toStdString();
  EXPECT_TRUE(waitFor([&] { return listedWithCommand(edited).has_value(); }, 20s)) << "orvane-cli lists the old action";

  // x turns the selected binding off and on again.
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  xdotool({"key", "x"});
  EXPECT_TRUE(waitFor([&] {
    const auto binding = listedWithCommand(edited);
    return binding && !binding->value("enabled").toBool();
  }, 20s)) << "x did not disable the binding";
  xdotool({"key", "x"});
  EXPECT_TRUE(waitFor([&] {
    const auto binding = listedWithCommand(edited);
    return binding && binding->value("enabled").toBool();
  }, 20s)) << "x did not enable the binding again";

  // Delete asks first; Return deletes; Ctrl+Z brings it back.
  xdotool({"key", "Delete"});
  ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
  EXPECT_TRUE(waitFor([&] { return !listedWithCommand(edited).has_value(); }, 20s)) << "Delete kept the binding";
  EXPECT_TRUE(waitFor([&] { return targets() == QStringList{"Bold farewell"}; }))
      << targets().join(", ").toStdString();
  ASSERT_TRUE(editor() && focusWindow(editor()->id));
  xdotool({"key", "ctrl+z"});
  EXPECT_TRUE(waitFor([&] { return listedWithCommand(edited).has_value(); }, 20s)) << "Ctrl+Z did not bring it back";
  EXPECT_TRUE(waitFor([&] { return targets().size() == 2; })) << targets().join(", ").toStdString();

  // / filters the list.
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  xdotool({"key", "slash"});
  xdotool({"type", "--delay", "30", "farewell"});
  EXPECT_TRUE(waitFor([&] { return targets() == QStringList{"Bold farewell"}; }))
      << "the filter left: " << targets().join(", ").toStdString();
  xdotool({"key", "Escape"});
  xdotool({"key", "Escape"});
  EXPECT_TRUE(waitFor([&] { return targets().size() == 2; }))
      << "Escape left the filter: " << targets().join(", ").toStdString();

  // A binding the tool adds meanwhile shows up without reopening.
  addShellBinding("k", home.filePath("added.txt"), "Added meanwhile");
  EXPECT_TRUE(waitFor([&] { return targets().contains("Added meanwhile"); }, 20s))
      << targets().join(", ").toStdString();

  // Closed, the window leaves the launcher running the edited binding.
  ASSERT_TRUE(editor() && focusWindow(editor()->id));
  xdotool({"key", "alt+F4"});
  ASSERT_TRUE(waitFor([&] { return !editor().has_value(); })) << "the window stayed";
  const int before = lineCount(marker);
  // From another application, as a person goes back to work.
  TargetApp target;
  ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  holdSpaceAndType("g");
  EXPECT_TRUE(waitFor([&] { return lineCount(marker) == before + 1; })) << "the edited binding did not run";
  QFile file(marker);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("edited"));
}

TEST_F(KeyBindingsEditor, ExportedBindingImportsBack) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  ASSERT_TRUE(waitFor([&] { return inspectedCommand().contains("marker.txt"); })) << inspectedCommand().toStdString();

  // The inspector's Export writes the selected binding to a file.
  const QString exported = home.filePath("greeting.ovbindings");
  std::optional<testatspi::Node> exportButton;
  ASSERT_TRUE(waitFor([&] { return (exportButton = find("push button", "Export key binding")).has_value(); }));
  click(*exportButton);
  ASSERT_NO_FATAL_FAILURE(chooseFile("Export Key Bindings", exported));
  ASSERT_TRUE(waitFor([&] { return QFile::exists(exported); })) << "nothing was exported";
  {
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.contains("Greeting"));
    EXPECT_FALSE(content.contains("farewell")) << "more than the selected binding was exported";
  }

  // Deleted, then imported from that file with More > Import: it is back.
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  xdotool({"key", "Delete"});
  ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
  ASSERT_TRUE(waitFor([&] { return !configText().contains("Greeting"); }, 20s));
  std::optional<testatspi::Node> more;
  ASSERT_TRUE(waitFor([&] { return (more = find("push button", "More key binding actions")).has_value(); }));
  click(*more);
  // Down once the menu is on screen (before, it would move the list's selection).
  ASSERT_TRUE(waitFor([&] { return menuIsOpenAt(more->extents()); }, 20s))
      << "the click did not open the More menu: " << describeWindows().toStdString();
  testatspi::FocusWatcher focus;
  xdotool({"key", "Down"});
  std::optional<testatspi::Node> import;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& item : testatspi::FocusWatcher::siblings(focus.focused())) {
      if (item.name.startsWith("Import Key Bindings")) import = item;
    }
    return import.has_value();
  })) << "the More menu has no Import item";
  click(*import);
  ASSERT_NO_FATAL_FAILURE(chooseFile("Import Key Bindings", exported));
  // "Import 1 key binding?": Return merges.
  ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
  EXPECT_TRUE(waitFor([&] { return configText().contains("Greeting"); }, 20s)) << "the import did not save";
  EXPECT_TRUE(waitFor([&] { return targets().contains("Greeting"); })) << targets().join(", ").toStdString();
}

// Text on the clipboard that is no key-bindings package, pasted with Ctrl+V:
// the refusal speaks of the clipboard, not of a selected file, and nothing
// is written.
TEST_F(KeyBindingsEditor, PastingTextThatIsNoPackageIsRefusedForTheClipboard) {
  const auto clearClipboard = qScopeGuard([] { QGuiApplication::clipboard()->clear(); });
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  const QString refusal = "The clipboard content is not a supported Orvane key bindings or backup package.";
  for (const char* text : {"Tea at five", "{\"keyBindings\": ["}) {
    SCOPED_TRACE(text);
    const QString before = configText();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    ASSERT_NO_FATAL_FAILURE(focusEditor());
    xdotool({"key", "ctrl+v"});
    ASSERT_TRUE(waitFor([&] { return boxText().contains(refusal); }, 30s)) << "box: " << boxText().toStdString();
    EXPECT_FALSE(boxText().contains("selected file"));
    ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
    EXPECT_EQ(configText(), before);
  }
}

// While a shortcut is recorded the key engine is off (its keys are free for
// the recorder); closing the window mid-recording switches it back on.
TEST_F(KeyBindingsEditor, RecordingAShortcutSwitchesTheKeysOffUntilTheWindowCloses) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  ASSERT_TRUE(waitFor([&] { return inspectedCommand().contains("marker.txt"); })) << inspectedCommand().toStdString();
  ASSERT_TRUE(waitFor([] { return spaceIsGrabbed(); }));
  // Ctrl+1: the Shortcut section records once both keys are up.
  xdotool({"key", "ctrl+1"});
  EXPECT_TRUE(waitFor([] { return !spaceIsGrabbed(); })) << "recording left the key engine on";
  ASSERT_TRUE(editor() && focusWindow(editor()->id));
  xdotool({"key", "alt+F4"});
  ASSERT_TRUE(waitFor([&] { return !editor().has_value(); })) << "the window stayed";
  EXPECT_TRUE(waitFor([] { return spaceIsGrabbed(); })) << "the key engine stayed off after the window closed";
  TargetApp target;
  ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  holdSpaceAndType("g");
  EXPECT_TRUE(waitFor([&] { return lineCount(marker) == 1; })) << "the binding did not run after the window closed";
}

// The Switch Input Method picker lists the desktop's keyboard layouts, read
// again each time it shows.
TEST_F(KeyBindingsEditor, InputMethodPickerListsTheDesktopLayouts) {
  struct Layouts {
    explicit Layouts(const QString& layouts) { QProcess::execute("setxkbmap", {"-layout", layouts}); }
    ~Layouts() { QProcess::execute("setxkbmap", {"-layout", "us"}); }
  } layouts("us,de");
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "i",
       "--switch-input-method", "de", "--description", "German layout"});
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("German layout"));
  ASSERT_TRUE(waitFor([&] { return picker("Input method").has_value(); })) << "no input method picker";
  QStringList names = entriesOf("Input method");
  EXPECT_EQ(names.size(), 3) << names.join(", ").toStdString();

  // A layout added while the window is closed shows when it opens again.
  ASSERT_TRUE(editor() && focusWindow(editor()->id));
  xdotool({"key", "alt+F4"});
  ASSERT_TRUE(waitFor([&] { return !editor().has_value(); }));
  QProcess::execute("setxkbmap", {"-layout", "us,de,fr"});
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("German layout"));
  ASSERT_TRUE(waitFor([&] { return picker("Input method").has_value(); })) << "no input method picker";
  names = entriesOf("Input method");
  EXPECT_EQ(names.size(), 4) << names.join(", ").toStdString();
}

// A screen reader names every control of the window it can reach.
TEST_F(KeyBindingsEditor, ControlsCarryNamesAScreenReaderReads) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  ASSERT_TRUE(waitFor([&] { return inspectedCommand().contains("marker.txt"); })) << inspectedCommand().toStdString();
  const QStringList controls{"push button", "toggle button", "check box", "radio button", "text", "combo box",
                             "table", "table cell", "spin button", "slider"};
  QStringList unnamed;
  for (const auto& node : inside()) {
    if (node.showing && controls.contains(node.role) && node.name.trimmed().isEmpty()) {
      unnamed << node.role + " at " + QString::number(node.extents().x()) + "," + QString::number(node.extents().y());
    }
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join("; ").toStdString();
  // The window itself and the selected row read as what they are.
  const auto app = testatspi::tree(this->app.processId(), 0);
  EXPECT_TRUE(std::any_of(app.begin(), app.end(), [](const auto& node) { return node.name == "Key Bindings"; }));
  bool selectedRowNamed = false;
  for (const auto& node : inside()) {
    if (node.role == "table cell" && node.selected && node.name == "Greeting") selectedRowNamed = true;
  }
  EXPECT_TRUE(selectedRowNamed) << "the selected row's cells are not read as selected";
}

}  // namespace
