#pragma once
// The key-bindings window of the shipped app, driven as a person drives it:
// opened by its URL as another program opens it, its elements found as a
// screen reader finds them, clicked where a person clicks, its questions and
// file dialogs answered from the keyboard, and what it stored read back from
// the configuration file and through orvane-cli. Every step waits for what a
// person would see, bounded.
#include "desktop/Atspi.h"

#include <QJsonArray>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop/OrvaneApp.h"
#include "support/BuildPaths.h"

namespace orvanetest {

class KeyBindingsWindowTest : public OrvaneAppTest {
 protected:
  static QString windowTitle() { return QStringLiteral("Key Bindings"); }

  std::optional<XWindow> editor() { return viewableWindow(windowTitle(), app.processId()); }
  bool editorIsActive() {
    const auto window = editor();
    return window && activeWindow() == window->id && focusIsIn(window->id);
  }

  // Opens the window by its URL, as another program would, and waits until
  // the window manager made it the active window.
  void openByURL() {
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(testsupport::builtProgram("orvane"), {"orvane://show-key-bindings-window"});
    ASSERT_TRUE(second.waitForFinished(60000));  // a fresh start alone takes seconds on a loaded machine
    ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "the window did not come up active";
  }
  void focusEditor() { ASSERT_TRUE(editor() && focusWindow(editor()->id)); }
  // Closes the window with the window manager's Alt+F4, which closes the
  // window the manager holds active: typed once it names this one active
  // (the keyboard focus alone can be ahead of the manager taking the window in).
  void closeEditor() {
    const auto window = editor();
    ASSERT_TRUE(window) << "no key-bindings window to close";
    const Window id = window->id;
    ASSERT_TRUE(activateUntilFocused(id, [&] { return focusIsIn(id); }))
        << "the window did not become the active window (the active window is " << activeWindow() << ", the window "
        << id << ")";
    xdotool({"key", "alt+F4"});
    // What held it, should it stay: another window active, or a box of the app's.
    ASSERT_TRUE(waitFor([&] { return !editor().has_value(); }))
        << "the window stayed (the active window is " << activeWindow() << ", the window " << (editor() ? editor()->id : 0)
        << "; boxes: \"" << alertLabels().toStdString() << "\")";
  }

  // Space+A shows the window and hides it again (the banner's first suggestion).
  void bindSpaceAToTheWindow() {
    cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "a",
         "--toggle-key-bindings-window", "--description", "Key bindings window"});
  }

  // Space+A bound to the window, `target` started, the app started, and
  // `target` in front, where the user works.
  void startWithSpaceAToTheWindowOver(TargetApp& target) {
    bindSpaceAToTheWindow();
    ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(target.activate());
  }

  // Hidden by Space+A in round `round`, and the keyboard back in `target`.
  void expectHiddenWithTheFocusBackIn(TargetApp& target, int round) {
    ASSERT_TRUE(waitFor([&] { return !editor().has_value(); }, 20s))
        << "round " << round << ": Space+A left the key-bindings window on screen";
    EXPECT_TRUE(waitFor([&] { return activeWindow() == target.window()->id && target.focused(); }, 20s))
        << "round " << round << ": the focus did not go back to the target";
  }

  // Binds Space+A to the window, opens it by that from `first`, starts
  // `second` (which takes the focus) and goes back to the window.
  void openFromOneAndComeBackFromAnother(TargetApp& first, TargetApp& second) {
    bindSpaceAToTheWindow();
    ASSERT_TRUE(QDir(home.path()).mkpath("first") && QDir(home.path()).mkpath("second"));
    ASSERT_TRUE(first.start(home.filePath("first"))) << "the first application did not take the focus";
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(first.activate());
    holdSpaceAndType("a");
    ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "Space+A did not bring the window up active";
    ASSERT_TRUE(second.start(home.filePath("second"))) << "the second application did not take the focus";
    ASSERT_NO_FATAL_FAILURE(focusEditor());
    ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "the window did not take the focus back";
  }

  // Opens the window by its binding from one application, goes to a second
  // one and back to the window, and hides it by its binding: the second
  // application gets the focus back.
  void hidingByItsBindingGivesTheFocusToTheWindowTheUserCameFrom() {
    TargetApp first, second;
    ASSERT_NO_FATAL_FAILURE(openFromOneAndComeBackFromAnother(first, second));
    const Window secondWindow = second.window()->id;
    holdSpaceAndType("a");
    ASSERT_TRUE(waitFor([&] { return !editor().has_value(); })) << "Space+A left the window on screen";
    EXPECT_TRUE(waitFor([&] { return activeWindow() == secondWindow && second.focused(); }, 20s))
        << "the focus went to window " << activeWindow() << ", not back to " << secondWindow << " (the first is "
        << (first.window() ? first.window()->id : 0) << ")";
  }

  // As above, but the second application is put away before the hide:
  // minimized, or sent to the next workspace. The hide leaves it there and
  // keeps the workspace that shows; the window manager chooses the focus.
  enum class PutAway { minimized, onAnotherWorkspace };
  void hidingByItsBindingLeavesAWindowPutAwayAlone(PutAway how) {
    TargetApp first, second;
    ASSERT_NO_FATAL_FAILURE(openFromOneAndComeBackFromAnother(first, second));
    const QString secondWindow = QString::number(second.window()->id);
    const long workspace = currentWorkspace();
    if (how == PutAway::minimized) {
      xdotool({"windowminimize", secondWindow});
    } else {
      xdotool({"set_desktop_for_window", secondWindow, QString::number(workspace + 1)});
    }
    ASSERT_TRUE(waitFor([&] { return !second.window().has_value(); }, 20s)) << "the second application stays in view";
    ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "the window lost the focus";
    const Window editorWindow = editor()->id;
    holdSpaceAndType("a");
    ASSERT_TRUE(waitFor([&] { return !editor().has_value(); })) << "Space+A left the window on screen";
    // The window manager has taken the hide in once it names another window
    // (or none) active; a request to bring the second back comes no later.
    waitFor([&] { return activeWindow() != editorWindow; }, 20s);
    EXPECT_FALSE(waitFor([&] { return second.window().has_value() || currentWorkspace() != workspace; }, 3s))
        << "the hide brought the second application back (workspace " << currentWorkspace() << ", was "
        << workspace << ")";
  }

  // What a screen reader finds inside the app's window `title` now.
  std::vector<testatspi::Node> inside(const QString& title = windowTitle()) {
    const auto window = viewableWindow(title, app.processId());
    if (!window) return {};
    return testatspi::insideWindow(testatspi::tree(app.processId(), 40), window->geometry);
  }
  std::optional<testatspi::Node> find(const QString& role, const QString& name, const QString& title = windowTitle()) {
    for (const auto& node : inside(title)) {
      if (node.showing && node.role == role && node.name == name) return node;
    }
    return std::nullopt;
  }
  // Waits for a showing element and returns it (an empty one, and a failure,
  // when none comes).
  testatspi::Node waitForNode(const QString& role, const QString& name, const QString& title = windowTitle()) {
    std::optional<testatspi::Node> node;
    EXPECT_TRUE(waitFor([&] { return (node = find(role, name, title)).has_value(); }))
        << "no " << role.toStdString() << " \"" << name.toStdString() << "\" in " << title.toStdString();
    return node.value_or(testatspi::Node{});
  }

  // The toolbar item of the pane `pane` in the settings window titled
  // `title` (a checkable item: a screen reader reads a check box).
  std::optional<testatspi::Node> settingsToolbarItem(const QString& title, const QString& pane) {
    std::optional<int> toolBarDepth;
    for (const auto& node : inside(title)) {
      if (node.role == "tool bar") {
        toolBarDepth = node.depth;
      } else if (toolBarDepth && node.depth <= *toolBarDepth) {
        toolBarDepth.reset();
      } else if (toolBarDepth && node.showing && node.name == pane) {
        return node;
      }
    }
    return std::nullopt;
  }

  // The Target cells of the table rows shown (a binding's description), or
  // those of the selected rows.
  QStringList targets(bool selectedOnly = false) {
    QStringList result;
    int column = 0;
    for (const auto& node : inside()) {
      if (node.role == "table column header") column = 0;
      if (node.role != "table cell" || !node.showing) continue;
      if (column % 5 == 2 && (!selectedOnly || node.selected)) result << node.name;
      ++column;
    }
    return result;
  }
  // The drop-down beside the label `title` (a drop-down reads as the entry
  // it shows; its label names it).
  std::optional<testatspi::Node> picker(const QString& title) {
    bool afterLabel = false;
    for (const auto& node : inside()) {
      if (!node.showing) continue;
      if (node.role == "label" && node.name == title) afterLabel = true;
      if (afterLabel && node.role == "combo box") return node;
    }
    return std::nullopt;
  }
  QString shownEntry(const QString& title) {
    const auto combo = picker(title);
    return combo ? combo->name : QString();
  }
  // Its entries, in their order, as a screen reader reads them.
  QStringList entriesOf(const QString& title) {
    QStringList names;
    const auto combo = picker(title);
    if (!combo) return names;
    for (const auto& list : testatspi::childrenOf(combo->object.get())) {
      for (const auto& item : testatspi::childrenOf(list.get())) names << testatspi::nameOf(item.get());
    }
    return names;
  }
  // Opens the drop-down with a click, walks to `entry` with the arrow keys
  // and takes it with Return.
  void choose(const QString& title, const QString& entry) {
    std::optional<testatspi::Node> combo;
    ASSERT_TRUE(waitFor([&] { return (combo = picker(title)).has_value(); })) << "no drop-down " << title.toStdString();
    const QStringList entries = entriesOf(title);
    const qsizetype from = entries.indexOf(combo->name);
    const qsizetype to = entries.indexOf(entry);
    ASSERT_TRUE(from >= 0 && to >= 0) << title.toStdString() << " offers " << entries.join(", ").toStdString();
    click(*combo);
    ASSERT_TRUE(waitFor([&] {
      const auto open = picker(title);
      if (!open) return false;
      const auto lists = testatspi::childrenOf(open->object.get());
      return !lists.empty() && testatspi::read(lists.front()).showing;
    })) << "the drop-down " << title.toStdString() << " did not open";
    const QString key = to > from ? "Down" : "Up";
    for (qsizetype step = 0; step < std::abs(to - from); ++step) xdotool({"key", key});
    xdotool({"key", "Return"});
    EXPECT_TRUE(waitFor([&] { return shownEntry(title) == entry; }))
        << title.toStdString() << " shows " << shownEntry(title).toStdString();
  }
  // Opens the new-binding panel with Ctrl+N and records "hold Space, then
  // `key`" as its shortcut. The key engine is off while the panel records;
  // Ctrl+1 starts the recording when the panel did not.
  void newBindingRecordingHeldSpaceThen(const QString& key) {
    xdotool({"key", "ctrl+n"});
    ASSERT_TRUE(waitForNode("push button", "Save").object) << "no new-binding panel";
    ASSERT_NO_FATAL_FAILURE(recordHeldSpaceThenInThePanel(key));
  }
  // Records "hold Space, then `key`" in the panel that shows.
  void recordHeldSpaceThenInThePanel(const QString& key) {
    if (!waitFor([] { return !spaceIsGrabbed(); }, 3s)) xdotool({"key", "ctrl+1"});
    ASSERT_TRUE(waitFor([] { return !spaceIsGrabbed(); })) << "the panel is not recording a shortcut";
    holdSpace(800ms);
    xdotool({"key", key});
    xdotool({"keyup", "space"});
    ASSERT_TRUE(waitFor([] { return spaceIsGrabbed(); }, 20s)) << "the recording did not end";
  }

  // The shell command of the binding in the inspector, when one shows.
  QString inspectedCommand() {
    const auto field = find("text", "Shell command");
    return field ? field->text() : QString();
  }

  // A click in the middle of an element, as a person clicks.
  static void click(const testatspi::Node& node, int button = 1) {
    const QPoint centre = node.extents().center();
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", QString::number(button)});
  }
  // Clicks the table row whose Target cell reads `target`; the list takes the keyboard.
  void clickRow(const QString& target) {
    std::optional<testatspi::Node> cell;
    ASSERT_TRUE(waitFor([&] { return (cell = find("table cell", target)).has_value(); }, 20s))
        << "no row " << target.toStdString() << ": " << targets().join(", ").toStdString();
    click(*cell);
  }
  // Types into the inspector's Description field of the selected row, whose
  // saves fail: the failure is told, and the row and the field go back to
  // what is stored (`stored`). `field` is left on the field as found last.
  void typeDescriptionThatIsNotSaved(std::optional<testatspi::Node>& field, const QString& stored) {
    testdesktop::notificationSummaries();  // the history from here on
    click(*field);
    xdotool({"key", "End"});
    xdotool({"type", "--delay", "20", "Unsaved"});
    ASSERT_TRUE(waitFor([&] { return testdesktop::notificationSummaries().contains("Orvane Configuration Not Saved"); },
                        20s))
        << "no notice of the failed save";
    EXPECT_TRUE(waitFor([&] { return targets().contains(stored); }, 20s)) << targets().join(", ").toStdString();
    EXPECT_TRUE(waitFor([&] {
      field = find("text", "Description");
      return field && field->text() == stored;
    }, 20s)) << "the field shows " << (field ? field->text().toStdString() : std::string("nothing"));
  }
  // Clicks the row and waits until it is the one selected row.
  void selectRow(const QString& target) {
    ASSERT_NO_FATAL_FAILURE(clickRow(target));
    ASSERT_TRUE(waitFor([&] { return targets(true) == QStringList{target}; }))
        << "selected: " << targets(true).join(", ").toStdString();
  }
  // Selects the row and waits until the inspector shows its command.
  void inspect(const QString& target, const QString& command) {
    ASSERT_NO_FATAL_FAILURE(clickRow(target));
    ASSERT_TRUE(waitFor([&] { return inspectedCommand() == command; }))
        << "the inspector shows " << inspectedCommand().toStdString();
  }

  // A window of the app titled exactly `title`, other than the key-bindings
  // window (a settings pane, a sheet, an alert).
  std::optional<XWindow> appWindow(const QString& title) {
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      if (!window.overrideRedirect && window.name == title) return window;
    }
    return std::nullopt;
  }
  // A box of the app over the window (a question, a file dialog) whose
  // title contains `title` (any title when empty).
  std::optional<XWindow> box(const QString& title = {}) {
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      if (window.name == windowTitle() || window.overrideRedirect || window.geometry.height() < 60) continue;
      if (title.isEmpty() || window.name.contains(title)) return window;
    }
    return std::nullopt;
  }
  // Everything a screen reader reads in the box.
  QString boxText() {
    const auto shown = box();
    if (!shown) return {};
    QStringList texts;
    for (const auto& node : testatspi::insideWindow(testatspi::tree(app.processId(), 40), shown->geometry)) {
      texts << node.name << node.text();
    }
    return texts.join(QLatin1Char('\n'));
  }
  // The labels of every box of the app showing now (alerts, not the
  // key-bindings window, menus or toasts), joined by " | ".
  QString alertLabels() {
    QStringList texts;
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      if (window.overrideRedirect || window.name == windowTitle()) continue;
      for (const auto& node : testatspi::insideWindow(testatspi::tree(app.processId(), 20), window.geometry)) {
        if (node.role == "label" && !node.name.isEmpty()) texts << node.name;
      }
    }
    return texts.join(" | ");
  }
  // Whether the menu of the button at `button` is on screen: a window of the
  // app placed by the app itself, along the button's lower or upper edge and
  // across it (the toolkit gives its menu windows no menu type here).
  bool menuIsOpenAt(const QRect& button) {
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      const QRect& menu = window.geometry;
      const bool across = menu.left() <= button.right() && menu.right() >= button.left();
      const bool alongAnEdge = std::abs(menu.top() - button.bottom()) <= 8 || std::abs(menu.bottom() - button.top()) <= 8;
      if (window.overrideRedirect && across && alongAnEdge && menu.height() > 40) return true;
    }
    return false;
  }
  // For a failure message: the app's windows as the X server has them and its
  // top-level elements as the accessibility bus has them.
  QString describeWindows() {
    const auto rect = [](const QRect& r) {
      return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    };
    QStringList lines;
    XConnection x;
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      QStringList types;
      for (unsigned long type : x ? longsProperty(x.get(), window.id, "_NET_WM_WINDOW_TYPE") : std::vector<unsigned long>{}) {
        if (char* name = XGetAtomName(x.get(), static_cast<Atom>(type))) {
          types << QString::fromLatin1(name);
          XFree(name);
        }
      }
      lines << QStringLiteral("X: \"%1\" %2%3 %4").arg(window.name, rect(window.geometry),
                                                      window.overrideRedirect ? " (override-redirect)" : "",
                                                      types.join(","));
    }
    for (const auto& node : testatspi::tree(app.processId(), 0)) {
      if (node.depth == 0) {
        lines << QStringLiteral("bus: %1 \"%2\" %3%4").arg(node.role, node.name, rect(node.extents()),
                                                         node.showing ? "" : " (not showing)");
      }
    }
    return lines.isEmpty() ? QStringLiteral("none") : lines.join("; ");
  }
  // Makes every save of the configuration fail until the guard it returns
  // goes: the data folder read-only and, since permission bits mean nothing
  // to root, a folder where the lock file goes, which no one can open.
  [[nodiscard]] auto savesFail() {
    struct Restore {
      QString folder, lock;
      ~Restore() {
        QDir(lock).removeRecursively();
        ::chmod(QFile::encodeName(folder).constData(), 0700);
      }
    };
    std::unique_ptr<Restore> restore(new Restore{QFileInfo(configPath()).path(), configPath() + ".lock"});
    EXPECT_EQ(::chmod(QFile::encodeName(restore->folder).constData(), 0500), 0);
    if (::geteuid() == 0) {
      QFile::remove(restore->lock);
      EXPECT_TRUE(QDir().mkdir(restore->lock));
    }
    return restore;
  }
  // Answers the box with Return (its default button).
  void answerBoxWithReturn() { answerWithReturn([this] { return box(); }, "question"); }
  // Waits for the window `find` finds (a `what`), answers it with Return and
  // waits until it has gone.
  void answerWithReturn(const std::function<std::optional<XWindow>()>& find, const std::string& what) {
    std::optional<XWindow> shown;
    ASSERT_TRUE(waitFor([&] { return (shown = find()).has_value(); })) << "no " << what << " came up";
    ASSERT_TRUE(focusWindow(shown->id));
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !find().has_value(); })) << "the " << what << " stayed";
  }
  // Types `path` into the app's file dialog called `title` and accepts it.
  void chooseFile(const QString& title, const QString& path) {
    std::optional<XWindow> dialog;
    ASSERT_TRUE(waitFor([&] { return (dialog = box(title)).has_value(); }, 20s))
        << "no file dialog " << title.toStdString();
    ASSERT_TRUE(focusWindow(dialog->id));
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "10", path});
    // The first Return may only take the completion offered for the path.
    ASSERT_TRUE(waitFor([&] {
      if (const auto open = box(title); open && focusIsIn(open->id)) xdotool({"key", "Return"});
      return waitFor([&] { return !box(title).has_value(); }, 2s);
    }, 20s)) << "the file dialog stayed open";
  }

  // `value` with `change` applied to every object in it, innermost first, and
  // only to objects none of whose members `change` changed; `change` says
  // whether it changed the object.
  static QJsonValue changeInnermostObjects(const QJsonValue& value, const std::function<bool(QJsonObject&)>& change,
                                           bool* changedInside = nullptr) {
    if (value.isArray()) {
      QJsonArray array;
      for (const auto& item : value.toArray()) array.append(changeInnermostObjects(item, change, changedInside));
      return array;
    }
    if (!value.isObject()) return value;
    QJsonObject object = value.toObject();
    bool inside = false;
    for (auto it = object.begin(); it != object.end(); ++it) it.value() = changeInnermostObjects(it.value(), change, &inside);
    if (!inside) inside = change(object);
    if (changedInside) *changedInside = *changedInside || inside;
    return object;
  }
  // Gives the binding whose stored form mentions `text` (its description or
  // a file its command writes) the application scope `scope` in config.json,
  // before the app starts.
  void scopeInConfig(const QString& text, const QJsonObject& scope) {
    QFile file(configPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    int changes = 0;
    // The innermost scoped object that mentions the text is the binding.
    const QJsonObject changed = changeInnermostObjects(config, [&](QJsonObject& object) {
      if (!object.contains("applicationScope") || !QJsonDocument(object).toJson().contains(text.toUtf8())) return false;
      object.insert("applicationScope", scope);
      ++changes;
      return true;
    }).toObject();
    // A binding stands in the file twice: in the list and in its command tree.
    ASSERT_GT(changes, 0) << "no binding mentions " << text.toStdString() << " in " << configText().toStdString();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(changed).toJson());
  }

  QString configText() const {
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // The bindings as orvane-cli lists them, with their stored form.
  QJsonArray listed() {
    const QJsonObject answer =
        QJsonDocument::fromJson(cli({"bindings", "list", "--json", "--fields", "id,enabled,raw"})).object();
    return answer.value("data").toObject().value("keyBindings").toArray();
  }
  static QString commandOf(const QJsonObject& binding) {
    return binding.value("raw").toObject().value("action").toObject().value("runShellCommand").toObject().value("command").toString();
  }
  static QString descriptionOf(const QJsonObject& binding) {
    return binding.value("raw").toObject().value("action").toObject().value("actionDescription").toString();
  }
  // The listed binding whose shell command is `command`.
  std::optional<QJsonObject> listedWithCommand(const QString& command) {
    for (const auto& value : listed()) {
      if (commandOf(value.toObject()) == command) return value.toObject();
    }
    return std::nullopt;
  }
  // The listed bindings whose shell command contains `part`.
  std::vector<QJsonObject> listedWithCommandContaining(const QString& part) {
    std::vector<QJsonObject> found;
    for (const auto& value : listed()) {
      if (commandOf(value.toObject()).contains(part)) found.push_back(value.toObject());
    }
    return found;
  }
  // Whether the binding described `description` is enabled.
  std::optional<bool> enabledOf(const QString& description) {
    for (const auto& value : listed()) {
      if (descriptionOf(value.toObject()) == description) return value.toObject().value("enabled").toBool();
    }
    return std::nullopt;
  }
};

}  // namespace orvanetest
