// The key-bindings window of the app as shipped, used as a person uses it:
// from the keyboard, with a click where a person clicks, read through the
// accessibility bus as a screen reader reads it, and checked in the
// configuration file and through orvane-cli. Every step waits for what a
// person would see, bounded.
#include <gtest/gtest.h>

#include "desktop/Atspi.h"  // glib first

#include <QJsonArray>

#include "desktop/OrvaneApp.h"

namespace {

using namespace orvanetest;

class KeyBindingsEditor : public OrvaneAppTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::SetUp());
    marker = home.filePath("marker.txt");
    addShellBinding("g", marker, "Greeting");
    addShellBinding("h", home.filePath("other.txt"), "<b>Bold</b> farewell");
    ASSERT_NO_FATAL_FAILURE(startApp());
  }

  std::optional<XWindow> editor() { return viewableWindow("Key Bindings", app.processId()); }

  // Opens the window by its URL, as another program would, and waits until
  // the window manager made it the active window.
  void openByURL() {
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane"), {"orvane://show-key-bindings-window"});
    ASSERT_TRUE(second.waitForFinished(20000));
    ASSERT_TRUE(waitFor([&] {
      const auto window = editor();
      return window && activeWindow() == window->id && focusIsIn(window->id);
    }, 20s)) << "the window did not come up active";
  }

  // What a screen reader finds inside the window now.
  std::vector<testatspi::Node> inside() {
    const auto window = editor();
    if (!window) return {};
    return testatspi::insideWindow(testatspi::tree(app.processId(), 40), window->geometry);
  }
  std::optional<testatspi::Node> find(const QString& role, const QString& name) {
    for (const auto& node : inside()) {
      if (node.showing && node.role == role && node.name == name) return node;
    }
    return std::nullopt;
  }
  // The names of the table's cells in one column, as shown (the Target column
  // shows a binding's description).
  QStringList shownTargets() {
    QStringList targets;
    int column = 0;
    for (const auto& node : inside()) {
      if (node.role == "table column header") column = 0;
      if (node.role != "table cell" || !node.showing) continue;
      if (column % 5 == 2) targets << node.name;
      ++column;
    }
    return targets;
  }
  // The shell command of the binding in the inspector, when one shows.
  QString inspectedCommand() {
    const auto field = find("text", "Shell command");
    return field ? field->text() : QString();
  }

  // A click in the middle of an element, as a person clicks.
  static void click(const testatspi::Node& node) {
    const QPoint centre = node.extents().center();
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
  }
  // Clicks the table row whose Target cell reads `target`; the list takes the keyboard.
  void clickRow(const QString& target) {
    std::optional<testatspi::Node> cell;
    ASSERT_TRUE(waitFor([&] { return (cell = find("table cell", target)).has_value(); }))
        << "no row " << target.toStdString() << ": " << shownTargets().join(", ").toStdString();
    click(*cell);
  }

  // A box of the app over the window (a question, a file dialog) whose
  // title contains `title` (any title when empty).
  std::optional<XWindow> box(const QString& title = {}) {
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      if (window.name == "Key Bindings" || window.overrideRedirect || window.geometry.height() < 60) continue;
      if (title.isEmpty() || window.name.contains(title)) return window;
    }
    return std::nullopt;
  }
  // Answers the box with Return (its default button).
  void answerBoxWithReturn() {
    std::optional<XWindow> shown;
    ASSERT_TRUE(waitFor([&] { return (shown = box()).has_value(); })) << "no question came up";
    ASSERT_TRUE(focusWindow(shown->id));
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !box().has_value(); })) << "the question stayed";
  }
  // Types `path` into the app's file dialog called `title` and accepts it.
  void chooseFile(const QString& title, const QString& path) {
    std::optional<XWindow> dialog;
    ASSERT_TRUE(waitFor([&] { return (dialog = box(title)).has_value(); }, 20s)) << "no file dialog " << title.toStdString();
    ASSERT_TRUE(focusWindow(dialog->id));
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "10", path});
    // The first Return may only take the completion offered for the path.
    ASSERT_TRUE(waitFor([&] {
      if (const auto open = box(title); open && focusIsIn(open->id)) xdotool({"key", "Return"});
      return waitFor([&] { return !box(title).has_value(); }, 2s);
    }, 20s)) << "the file dialog stayed open";
  }

  QString configText() const {
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // The bindings as orvane-cli lists them, with their stored form.
  QJsonArray listed() {
    const QJsonObject answer = QJsonDocument::fromJson(cli({"bindings", "list", "--json", "--fields", "id,enabled,raw"})).object();
    return answer.value("data").toObject().value("keyBindings").toArray();
  }
  std::optional<QJsonObject> listedWithCommand(const QString& command) {
    for (const auto& value : listed()) {
      const QJsonObject binding = value.toObject();
      if (binding.value("raw").toObject().value("action").toObject().value("runShellCommand").toObject().value("command").toString() == command) {
        return binding;
      }
    }
    return std::nullopt;
  }

  QString marker;
};

TEST_F(KeyBindingsEditor, EditingFromTheKeyboardReachesTheFileAndTheTool) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_TRUE(waitFor([&] { return shownTargets() == QStringList{"Greeting", "Bold farewell"}; }))
      << shownTargets().join(", ").toStdString();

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
  EXPECT_TRUE(waitFor([&] { return shownTargets() == QStringList{"Bold farewell"}; }))
      << shownTargets().join(", ").toStdString();
  ASSERT_TRUE(editor() && focusWindow(editor()->id));
  xdotool({"key", "ctrl+z"});
  EXPECT_TRUE(waitFor([&] { return listedWithCommand(edited).has_value(); }, 20s)) << "Ctrl+Z did not bring it back";
  EXPECT_TRUE(waitFor([&] { return shownTargets().size() == 2; })) << shownTargets().join(", ").toStdString();

  // / filters the list.
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  xdotool({"key", "slash"});
  xdotool({"type", "--delay", "30", "farewell"});
  EXPECT_TRUE(waitFor([&] { return shownTargets() == QStringList{"Bold farewell"}; }))
      << "the filter left: " << shownTargets().join(", ").toStdString();
  xdotool({"key", "Escape"});
  xdotool({"key", "Escape"});
  EXPECT_TRUE(waitFor([&] { return shownTargets().size() == 2; }))
      << "Escape left the filter: " << shownTargets().join(", ").toStdString();

  // A binding the tool adds meanwhile shows up without reopening.
  addShellBinding("k", home.filePath("added.txt"), "Added meanwhile");
  EXPECT_TRUE(waitFor([&] { return shownTargets().contains("Added meanwhile"); }, 20s))
      << shownTargets().join(", ").toStdString();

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
  EXPECT_TRUE(waitFor([&] { return shownTargets().contains("Greeting"); })) << shownTargets().join(", ").toStdString();
}

// While a shortcut is recorded the key engine is off (its keys are free for
// the recorder); closing the window mid-recording switches it back on.
TEST_F(KeyBindingsEditor, RecordingAShortcutSwitchesTheKeysOffUntilTheWindowCloses) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  ASSERT_TRUE(waitFor([&] { return inspectedCommand().contains("marker.txt"); })) << inspectedCommand().toStdString();
  ASSERT_TRUE(spaceIsGrabbed());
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
  // The picker beside its "Input method" label (a combo box reads as its
  // current entry; the label names it).
  const auto inputMethodPicker = [&]() -> std::optional<testatspi::Node> {
    bool afterLabel = false;
    for (const auto& node : inside()) {
      if (!node.showing) continue;
      if (node.role == "label" && node.name == "Input method") afterLabel = true;
      if (afterLabel && node.role == "combo box") return node;
    }
    return std::nullopt;
  };
  // The picker's entries, as a screen reader reads them in its list.
  const auto offered = [&] {
    QStringList names;
    const auto picker = inputMethodPicker();
    if (!picker) return names;
    for (const auto& list : testatspi::childrenOf(picker->object.get())) {
      for (const auto& item : testatspi::childrenOf(list.get())) names << testatspi::nameOf(item.get());
    }
    return names;
  };
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("German layout"));
  ASSERT_TRUE(waitFor([&] { return inputMethodPicker().has_value(); })) << "no input method picker";
  QStringList names = offered();
  EXPECT_EQ(names.size(), 3) << names.join(", ").toStdString();

  // A layout added while the window is closed shows when it opens again.
  ASSERT_TRUE(editor() && focusWindow(editor()->id));
  xdotool({"key", "alt+F4"});
  ASSERT_TRUE(waitFor([&] { return !editor().has_value(); }));
  QProcess::execute("setxkbmap", {"-layout", "us,de,fr"});
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("German layout"));
  ASSERT_TRUE(waitFor([&] { return inputMethodPicker().has_value(); })) << "no input method picker";
  names = offered();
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
