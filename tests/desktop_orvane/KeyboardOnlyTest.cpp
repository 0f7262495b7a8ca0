// The key-bindings and settings windows of the shipped app used as a person
// who lives on the keyboard uses them, and heard as a screen reader hears
// them: xdotool presses the keys, the accessibility bus tells where the
// focus went and what it is called, and the configuration file tells what
// changed. Every step waits for what a person would notice, bounded.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "desktop/KeyBindingsWindow.h"
#include "desktop/AutoRepeat.h"  // Xlib: after the Qt headers

namespace {

using namespace orvanetest;
using testatspi::FocusWatcher;
using testatspi::Node;

// The labels that name `object` on the bus (a drop-down is named by its
// label there, not by its own name, which is the entry it shows).
QStringList labelsOf(AtspiAccessible* object) {
  QStringList labels;
  GError* error = nullptr;
  GArray* relations = atspi_accessible_get_relation_set(object, &error);
  if (!testatspi::succeeded(error) || !relations) return labels;
  for (guint i = 0; i < relations->len; ++i) {
    AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
    if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY) {
      for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t) {
        const testatspi::Ref target = testatspi::adopt(atspi_relation_get_target(relation, t));
        if (target) labels << testatspi::nameOf(target.get());
      }
    }
    g_object_unref(relation);
  }
  g_array_free(relations, TRUE);
  return labels;
}

class KeyboardOnly : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
    addShellBinding("g", home.filePath("g.txt"), "Greeting");
    addShellBinding("h", home.filePath("h.txt"), "Farewell");
    addShellBinding("m", home.filePath("m.txt"), "Morning");
  }

  // Opens the window and waits until it shows the three bindings, in the
  // list or (`outline`) in the outline.
  void openWithBindings(bool outline = false) {
    ASSERT_NO_FATAL_FAILURE(openByURL());
    ASSERT_TRUE(waitFor([&] {
      if (!outline) return targets().size() == 3;
      const auto nodes = inside();
      return std::any_of(nodes.begin(), nodes.end(), [](const Node& node) { return node.name.startsWith("Morning, "); });
    }, 20s)) << "the bindings do not show";
  }

  // Presses `key` and waits until the focus moves (a screen reader hears of
  // it); the element it moved to, or an empty one when it stayed.
  Node press(FocusWatcher& focus, const QString& key) {
    const testatspi::Ref before = focus.focused();
    xdotool({"key", key});
    if (!waitFor([&] { return focus.focused() && focus.focused() != before; }, 10s)) return {};
    return testatspi::read(focus.focused());
  }

  // The focus stops `key` walks through from where the focus is, up to the
  // first stop met again (the walk's round), at most `limit` presses; empty
  // when a press left the focus where it was.
  // `silentStops`: a press may move the focus to a control that says
  // nothing of it (it counts as no stop).
  // `until`: the walk also ends at the stop of that name (a field that
  // takes Tab as text).
  std::vector<Node> round(FocusWatcher& focus, const QString& key, int limit = 60, bool silentStops = false,
                          const QString& until = {}) {
    std::vector<Node> stops;
    for (int i = 0; i < limit; ++i) {
      const Node stop = press(focus, key);
      if (!stop.object && silentStops) continue;
      if (!stop.object) {
        ADD_FAILURE() << key.toStdString() << " left the focus where it was after " << describe(stops).toStdString();
        return {};
      }
      if (!until.isEmpty() && stop.name == until) {
        stops.push_back(stop);
        return stops;
      }
      const auto seen = std::find_if(stops.begin(), stops.end(),
                                     [&](const Node& node) { return node.object.get() == stop.object.get(); });
      if (seen != stops.end()) return std::vector<Node>(seen, stops.end());
      stops.push_back(stop);
    }
    ADD_FAILURE() << key.toStdString() << " never came round: " << describe(stops).toStdString();
    return {};
  }

  static QString describe(const std::vector<Node>& stops) {
    QStringList parts;
    for (const Node& stop : stops) parts << stop.role + " \"" + stop.name + "\"";
    return parts.join(", ");
  }
  static qsizetype countRole(const std::vector<Node>& stops, const QString& role) {
    return std::count_if(stops.begin(), stops.end(), [&](const Node& node) { return node.role == role; });
  }
  static bool hasName(const std::vector<Node>& stops, const QString& name) {
    return std::any_of(stops.begin(), stops.end(), [&](const Node& node) { return node.name == name; });
  }
  static QStringList unnamed(const std::vector<Node>& stops) {
    QStringList found;
    for (const Node& stop : stops) {
      if (stop.name.trimmed().isEmpty()) found << stop.role;
    }
    return found;
  }

  // Waits until the focus is on the element `matches` accepts (now or after it moved).
  bool focusSettlesOn(FocusWatcher& focus, const std::function<bool(const Node&)>& matches) {
    return waitFor([&] { return focus.focused() && matches(testatspi::read(focus.focused())); }, 20s);
  }
  static std::function<bool(const Node&)> named(const QString& name) {
    return [name](const Node& node) { return node.name == name; };
  }
  // The name of the window `object` is in: its frame's or its dialog's.
  static QString windowOf(testatspi::Ref object) {
    while (object) {
      const QString role = testatspi::roleOf(object.get());
      if (role == "frame" || role == "dialog") return testatspi::nameOf(object.get());
      GError* error = nullptr;
      object = testatspi::adopt(atspi_accessible_get_parent(object.get(), &error));
      if (!testatspi::succeeded(error)) break;
    }
    return {};
  }

  // Whether `node` is a cell of the table row whose Target cell reads `target`.
  bool onTheRowOf(const Node& node, const QString& target) {
    if (node.role != "table cell") return false;
    for (const Node& cell : inside()) {
      if (cell.role == "table cell" && cell.name == target) {
        const QRect row = cell.extents();
        const int middle = node.extents().center().y();
        return middle >= row.top() && middle <= row.bottom();
      }
    }
    return false;
  }

  // Whether each binding (by description) is enabled, in the file.
  QList<bool> enabledFlags() {
    QList<bool> flags;
    for (const QString& description : {"Greeting", "Farewell", "Morning"}) flags << enabledOf(description).value_or(false);
    return flags;
  }
};

// Tab goes through the whole window: the table is one stop on the way (the
// arrow keys move inside it), the bottom bar and the inspector are reached,
// every stop has a name a screen reader can say, and Ctrl+Tab leaves the
// one field that takes Tab as text.
TEST_F(KeyboardOnly, TabPassesTheTableOnceAndReachesTheWholeWindow) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openWithBindings());
  xdotool({"key", "j"});
  ASSERT_TRUE(waitFor([&] { return inspectedCommand().contains("g.txt"); })) << "j selected no binding";
  FocusWatcher focus;
  xdotool({"key", "ctrl+f"});
  ASSERT_TRUE(focusSettlesOn(focus, named("Quick filter key bindings"))) << "Ctrl+F did not reach the filter";
  // Up to the inspector's command field, which takes Tab as text.
  const std::vector<Node> stops = round(focus, "Tab", 60, false, "Shell command");
  ASSERT_FALSE(stops.empty());
  EXPECT_EQ(countRole(stops, "table cell") + countRole(stops, "table"), 1) << describe(stops).toStdString();
  for (const QString& part : {"Disabled applications", "Orvane enabled", "Settings", "Inspector", "Shell command"}) {
    EXPECT_TRUE(hasName(stops, part)) << part.toStdString() << " not reached: " << describe(stops).toStdString();
  }
  EXPECT_TRUE(unnamed(stops).isEmpty()) << "unnamed: " << unnamed(stops).join(", ").toStdString() << " in "
                                        << describe(stops).toStdString();
  // The command field takes Tab as text; Ctrl+Tab leaves it, for the next control.
  const Node next = press(focus, "ctrl+Tab");
  EXPECT_TRUE(next.object && next.name != "Shell command" && !next.name.isEmpty())
      << "Ctrl+Tab went to " << next.role.toStdString() << " \"" << next.name.toStdString() << "\"";
  EXPECT_TRUE(inspectedCommand().contains("g.txt") && !inspectedCommand().contains('\t')) << inspectedCommand().toStdString();
}

// With the new-binding panel open, Tab and Shift+Tab go round the panel's
// own controls, each with a name; the list behind it is never reached, so a
// Space typed on the way changes no binding there.
TEST_F(KeyboardOnly, TabStaysInTheNewBindingPanel) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openWithBindings());
  const QList<bool> before = enabledFlags();
  ASSERT_EQ(before, (QList<bool>{true, true, true}));
  FocusWatcher focus;
  xdotool({"key", "ctrl+n"});
  ASSERT_TRUE(waitForNode("push button", "Save").object) << "no new-binding panel";
  // The panel may start recording a shortcut: Escape ends that first.
  if (waitFor([] { return !spaceIsGrabbed(); }, 3s)) {
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([] { return spaceIsGrabbed(); })) << "the recording did not end";
  }
  for (const QString key : {"Tab", "shift+Tab"}) {
    SCOPED_TRACE(key.toStdString());
    const std::vector<Node> stops = round(focus, key);
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(countRole(stops, "table cell"), 0) << describe(stops).toStdString();
    for (const QString& behind : {"New key binding", "More key binding actions", "List", "Disabled applications", "Orvane enabled",
                                "Settings"}) {
      EXPECT_FALSE(hasName(stops, behind)) << behind.toStdString() << " behind the panel: " << describe(stops).toStdString();
    }
    EXPECT_TRUE(hasName(stops, "Save")) << describe(stops).toStdString();
    EXPECT_TRUE(unnamed(stops).isEmpty()) << "unnamed: " << unnamed(stops).join(", ").toStdString() << " in "
                                          << describe(stops).toStdString();
  }
  EXPECT_TRUE(find("push button", "Save").has_value()) << "the panel closed";
  EXPECT_EQ(enabledFlags(), before);
}

// A screen reader that asks which element is focused and showing, rather
// than listening for the focus to move, hears a name at every Tab stop: in
// the new-binding panel and in the main window up to the inspector.
TEST_F(KeyboardOnly, EveryElementFocusedOnTheWayHasAName) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openWithBindings());
  FocusWatcher focus;
  // The elements focused and showing without a name at a stop (it and the
  // parts it is made of, where the toolkit's focus proxies sit), with the
  // stop and the one before it.
  const auto unnamedFocused = [&](const Node& stop, const QString& after) {
    QStringList found;
    std::function<void(const Node&, int)> visit = [&](const Node& node, int depth) {
      if (node.focused && node.showing && node.name.trimmed().isEmpty()) {
        found << node.role + " at " + stop.role + " \"" + stop.name + "\" after \"" + after + "\"";
      }
      if (depth == 0) return;
      for (const auto& child : testatspi::childrenOf(node.object.get())) visit(testatspi::read(child), depth - 1);
    };
    visit(stop, 2);
    return found;
  };
  // Tab from where the focus is, reading at each stop, up to the stop
  // `until` or round to a stop met before (at most `count` presses).
  const auto walk = [&](int count, const QString& until) {
    QStringList found;
    QString last = "the start";
    std::vector<testatspi::Ref> seen;
    for (int i = 0; i < count; ++i) {
      const Node stop = press(focus, "Tab");
      if (!stop.object) break;
      found << unnamedFocused(stop, last);
      last = stop.name;
      const bool again = std::any_of(seen.begin(), seen.end(),
                                     [&](const testatspi::Ref& object) { return object.get() == stop.object.get(); });
      if (again || (!until.isEmpty() && stop.name == until)) break;
      seen.push_back(stop.object);
    }
    return found;
  };
  xdotool({"key", "j"});
  ASSERT_TRUE(waitFor([&] { return inspectedCommand().contains("g.txt"); })) << "j selected no binding";
  xdotool({"key", "ctrl+f"});
  ASSERT_TRUE(focusSettlesOn(focus, named("Quick filter key bindings"))) << "Ctrl+F did not reach the filter";
  const QStringList inWindow = walk(40, "Shell command");
  EXPECT_TRUE(inWindow.isEmpty()) << "unnamed: " << inWindow.join(", ").toStdString();

  xdotool({"key", "ctrl+n"});
  ASSERT_TRUE(waitForNode("push button", "Save").object) << "no new-binding panel";
  if (waitFor([] { return !spaceIsGrabbed(); }, 3s)) {
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([] { return spaceIsGrabbed(); })) << "the recording did not end";
  }
  const QStringList inPanel = walk(30, QString());
  EXPECT_TRUE(inPanel.isEmpty()) << "unnamed: " << inPanel.join(", ").toStdString();
}

// Escape in the empty filter hands the keyboard back to the list.
TEST_F(KeyboardOnly, EscapeInTheEmptyFilterReturnsToTheList) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openWithBindings());
  xdotool({"key", "j"});
  ASSERT_TRUE(waitFor([&] { return targets(true) == QStringList{"Greeting"}; })) << "j selected no binding";
  {
    FocusWatcher focus;
    xdotool({"key", "ctrl+f"});
    ASSERT_TRUE(focusSettlesOn(focus, named("Quick filter key bindings"))) << "Ctrl+F did not reach the filter";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(focusSettlesOn(focus, [](const Node& node) { return node.role.startsWith("table"); }))
        << "the focus went to " << testatspi::read(focus.focused()).role.toStdString();
  }
  // The list has the keys again: x switches the selected binding off.
  xdotool({"key", "x"});
  EXPECT_TRUE(waitFor([&] { return enabledFlags() == QList<bool>{false, true, true}; }, 20s)) << configText().toStdString();
}

// A row the window selects itself (after a delete and its undo, a binding
// saved from the new-binding panel) is the row the keys act on next: Space
// switches off that binding and no other, and a screen reader is told the
// focus is on it.
TEST_F(KeyboardOnly, SpaceActsOnTheRowTheWindowSelected) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openWithBindings());
  FocusWatcher focus;
  for (const QString key : {"j", "Down", "Down"}) xdotool({"key", key});
  ASSERT_TRUE(waitFor([&] { return targets(true) == QStringList{"Morning"}; })) << targets(true).join(", ").toStdString();
  xdotool({"key", "Delete"});
  ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
  ASSERT_TRUE(waitFor([&] { return listed().size() == 2; }, 20s)) << "Delete removed nothing";
  ASSERT_TRUE(waitFor([&] { return editorIsActive(); })) << "the window did not get the keyboard back";
  // The window selects a row after the delete and after its undo.
  xdotool({"key", "ctrl+z"});
  ASSERT_TRUE(waitFor([&] { return listed().size() == 3 && targets().size() == 3; }, 20s)) << "Undo put nothing back";
  QStringList selected;
  ASSERT_TRUE(waitFor([&] { return (selected = targets(true)).size() == 1; })) << selected.join(", ").toStdString();
  EXPECT_TRUE(focusSettlesOn(focus, [&](const Node& node) { return onTheRowOf(node, selected[0]); }))
      << selected[0].toStdString() << " is selected, the focus is on "
      << testatspi::read(focus.focused()).name.toStdString();
  xdotool({"key", "space"});
  QList<bool> expected{true, true, true};
  expected[QStringList{"Greeting", "Farewell", "Morning"}.indexOf(selected[0])] = false;
  EXPECT_TRUE(waitFor([&] { return enabledFlags() == expected; }, 20s))
      << "Space did not switch off " << selected[0].toStdString() << ": " << configText().toStdString();

  // A new binding, made and saved from the keyboard alone.
  ASSERT_NO_FATAL_FAILURE(newBindingRecordingHeldSpaceThen("k"));
  for (int i = 0; i < 20 && !(testatspi::read(focus.focused()).role == "combo box" &&
                              labelsOf(focus.focused().get()) == QStringList{"Action type"});
       ++i) {
    press(focus, "Tab");
  }
  ASSERT_EQ(labelsOf(focus.focused().get()), QStringList{"Action type"}) << "Tab did not reach the action type";
  // Typed on the closed drop-down, a letter picks the first entry it starts.
  // One letter: the drop-down starts its search afresh after a pause between
  // letters, which a busy machine can make of a longer word.
  xdotool({"key", "T"});
  ASSERT_TRUE(waitFor([&] { return testatspi::read(focus.focused()).name == "Toggle Key Bindings Window"; }))
      << "the action type reads " << testatspi::read(focus.focused()).name.toStdString();
  xdotool({"key", "ctrl+s"});
  ASSERT_TRUE(waitFor([&] { return listed().size() == 4; }, 20s)) << "the new binding was not saved";
  ASSERT_TRUE(waitFor([&] { return !find("push button", "Save").has_value(); })) << "the panel stayed open";
  const auto newBinding = [&]() -> std::optional<QJsonObject> {
    for (const auto& value : listed()) {
      if (value.toObject().value("raw").toObject().value("action").toObject().contains("toggleConfigurationWindow"))
        return value.toObject();
    }
    return std::nullopt;
  };
  ASSERT_TRUE(newBinding().has_value()) << configText().toStdString();
  xdotool({"key", "space"});
  EXPECT_TRUE(waitFor([&] { return !newBinding().value_or(QJsonObject{}).value("enabled").toBool(true); }, 20s))
      << "Space did not switch off the binding just saved: " << configText().toStdString();
  EXPECT_EQ(enabledFlags(), expected);
}

// The outline, heard as a screen reader hears it: the view is chosen with
// Tab and an arrow key, and each arrow key moves the focus to the row it reached,
// told as selected and named as the row reads on screen.
TEST_F(KeyboardOnly, TheOutlineTellsWhichRowTheKeysReached) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openWithBindings());
  FocusWatcher focus;
  xdotool({"key", "ctrl+f"});
  ASSERT_TRUE(focusSettlesOn(focus, named("Quick filter key bindings"))) << "Ctrl+F did not reach the filter";
  for (int i = 0; i < 10 && testatspi::read(focus.focused()).name != "List"; ++i) press(focus, "Tab");
  ASSERT_EQ(testatspi::read(focus.focused()).name, "List") << "Tab did not reach the view's choice";
  xdotool({"key", "Right"});
  ASSERT_TRUE(waitFor([&] {
    const auto nodes = inside();
    return std::any_of(nodes.begin(), nodes.end(), [](const Node& node) { return node.role == "tree" && node.showing; });
  })) << "the outline does not show";
  xdotool({"key", "Escape"});
  // A binding's row, read as on screen: its description first, then what it
  // does and its keys.
  const QStringList descriptions{"Greeting", "Farewell", "Morning"};
  const auto bindingOf = [&](const QString& name) {
    for (const QString& description : descriptions) {
      if (name.startsWith(description + ", ")) return description;
    }
    return QString();
  };
  QStringList heard;
  for (const QString key : {"g", "Down", "Down", "Up"}) {
    const testatspi::Ref before = focus.focused();
    xdotool({"key", key});
    ASSERT_TRUE(waitFor([&] { return focus.focused() && focus.focused() != before; }, 10s))
        << key.toStdString() << " moved the focus nowhere a screen reader hears of";
    ASSERT_TRUE(focusSettlesOn(focus, [&](const Node& node) { return node.selected && !bindingOf(node.name).isEmpty(); }))
        << key.toStdString() << ": the focus is on " << testatspi::read(focus.focused()).role.toStdString() << " \""
        << testatspi::read(focus.focused()).name.toStdString() << "\"";
    const QString name = testatspi::read(focus.focused()).name;
    EXPECT_FALSE(QRegularExpression("\\b\\d+\\b").match(name).hasMatch()) << "a key code in " << name.toStdString();
    heard << bindingOf(name);
  }
  // Down, Down, Up: three rows, the last one again.
  EXPECT_EQ(QSet<QString>(heard.begin(), heard.end()).size(), 3) << heard.join(", ").toStdString();
  EXPECT_EQ(heard[3], heard[1]) << heard.join(", ").toStdString();
  // The inspector follows, and x acts on the row heard last.
  const QString file = QStringList{"g.txt", "h.txt", "m.txt"}[descriptions.indexOf(heard[3])];
  EXPECT_TRUE(waitFor([&] { return inspectedCommand().contains(file); })) << inspectedCommand().toStdString();
  xdotool({"key", "x"});
  QList<bool> expected{true, true, true};
  expected[descriptions.indexOf(heard[3])] = false;
  EXPECT_TRUE(waitFor([&] { return enabledFlags() == expected; }, 20s)) << configText().toStdString();
}

// A screen reader listens on the accessibility bus: the toolkit then hands
// every key to the bus first and delivers it again afterwards. The list's
// single keys still act once each, whether the reader was there before the
// app started or came later.
class KeyboardOnlyWithAScreenReader : public KeyboardOnly, public ::testing::WithParamInterface<bool> {};

TEST_P(KeyboardOnlyWithAScreenReader, SingleKeysOfTheListActOnce) {
  const bool readerFirst = GetParam();
  std::optional<FocusWatcher> reader;
  if (readerFirst) reader.emplace();
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openWithBindings());
  if (!readerFirst) reader.emplace();
  xdotool({"key", "j"});
  ASSERT_TRUE(waitFor([&] { return targets(true) == QStringList{"Greeting"}; })) << targets(true).join(", ").toStdString();
  xdotool({"key", "Down"});
  ASSERT_TRUE(waitFor([&] { return targets(true) == QStringList{"Farewell"}; })) << targets(true).join(", ").toStdString();
  xdotool({"key", "x"});
  EXPECT_TRUE(waitFor([&] { return enabledFlags() == QList<bool>{true, false, true}; }, 20s)) << configText().toStdString();
  // Nothing else followed: the list kept its row and the file its flags.
  xdotool({"key", "ctrl+f"});
  ASSERT_TRUE(focusSettlesOn(*reader, named("Quick filter key bindings")));
  EXPECT_EQ(targets(true), QStringList{"Farewell"});
  EXPECT_EQ(enabledFlags(), (QList<bool>{true, false, true}));
}

INSTANTIATE_TEST_SUITE_P(Reader, KeyboardOnlyWithAScreenReader, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "BeforeTheApp" : "AfterTheApp"; });

// Escape in the new-binding panel, and in the panel of a duplicated binding,
// once a shortcut is recorded: one question whether to discard it, asked
// once, also while a screen reader listens (the toolkit hands each key to
// it and back).
TEST_F(KeyboardOnly, EscapeOnAChangedPanelAsksOnce) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openWithBindings());
  FocusWatcher reader;
  const auto escapeAsksOnce = [&](const QString& question) {
    xdotool({"key", "Escape"});
    std::optional<XWindow> asked;
    ASSERT_TRUE(waitFor([&] { return (asked = box()).has_value(); }, 20s)) << "Escape asked nothing";
    EXPECT_TRUE(waitFor([&] { return boxText().contains(question); })) << boxText().toStdString();
    ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
    ASSERT_TRUE(waitFor([&] { return !find("push button", "Save").has_value(); }, 20s)) << "the panel stayed open";
    // Typed into the filter, a key is handed to the reader and back after
    // the Escape before it: once it shows, the Escape has done all it does.
    xdotool({"key", "ctrl+f"});
    ASSERT_TRUE(focusSettlesOn(reader, named("Quick filter key bindings"))) << "Ctrl+F did not reach the filter";
    xdotool({"key", "z"});
    ASSERT_TRUE(waitFor([&] { return box().has_value() || find("text", "Quick filter key bindings").value_or(Node{}).text() == "z"; },
                        20s));
    EXPECT_FALSE(box().has_value()) << "asked again: " << boxText().toStdString();
    if (box()) ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
    xdotool({"key", "BackSpace", "Escape"});
    ASSERT_TRUE(focusSettlesOn(reader, [](const Node& node) { return node.role.startsWith("table"); }));
  };
  ASSERT_NO_FATAL_FAILURE(newBindingRecordingHeldSpaceThen("k"));
  ASSERT_NO_FATAL_FAILURE(escapeAsksOnce("Discard new key binding?"));

  xdotool({"key", "g"});
  ASSERT_TRUE(waitFor([&] { return inspectedCommand().contains("g.txt"); })) << "g selected no binding";
  click(waitForNode("push button", "Duplicate key binding"));
  ASSERT_TRUE(waitForNode("push button", "Save").object) << "no panel for the duplicate";
  ASSERT_NO_FATAL_FAILURE(recordHeldSpaceThenInThePanel("l"));
  ASSERT_NO_FATAL_FAILURE(escapeAsksOnce("Discard duplicated key binding?"));
  EXPECT_EQ(listed().size(), 3);
}

// Keys held in the list: X held past the keyboard's repeat delay switches
// its binding off once, not once per repeat; a held Down moves on and on.
TEST_F(KeyboardOnly, AHeldXTogglesOnceAndAHeldMoveRepeats) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openWithBindings());
  const testdesktop::AutoRepeat repeat(660, 25);
  ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
  xdotool({"key", "j"});
  ASSERT_TRUE(waitFor([&] { return targets(true) == QStringList{"Greeting"}; })) << targets(true).join(", ").toStdString();
  xdotool({"keydown", "x", "sleep", "1.3", "keyup", "x"});
  // Keys act in their order: once Down moved on, every repeat of X was heard.
  xdotool({"key", "Down"});
  ASSERT_TRUE(waitFor([&] { return targets(true) == QStringList{"Farewell"}; }, 20s)) << targets(true).join(", ").toStdString();
  EXPECT_EQ(enabledFlags(), (QList<bool>{false, true, true})) << configText().toStdString();
  xdotool({"key", "k"});
  ASSERT_TRUE(waitFor([&] { return targets(true) == QStringList{"Greeting"}; })) << targets(true).join(", ").toStdString();
  xdotool({"keydown", "Down", "sleep", "1.3", "keyup", "Down"});
  EXPECT_TRUE(waitFor([&] { return targets(true) == QStringList{"Morning"}; }, 20s))
      << "a held Down stopped at " << targets(true).join(", ").toStdString();
}

// X let go where the window did not hear it begins a press when pressed
// again: after a repeat of X was under way when another window took the
// focus, and after a tap leader's grab took the keyboard while X was down.
TEST_F(KeyboardOnly, AKeyLetGoUnheardActsWhenPressedAgain) {
  const QString tapped = home.filePath("tapped.txt");
  addShellBinding({"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl"}, "t", tapped);
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_TRUE(waitFor([&] { return targets().size() == 4; }, 20s)) << targets().join(", ").toStdString();
  const testdesktop::AutoRepeat repeat(660, 25);
  ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
  xdotool({"key", "j"});
  ASSERT_TRUE(waitFor([&] { return targets(true) == QStringList{"Greeting"}; })) << targets(true).join(", ").toStdString();

  // Repeating when another window takes the focus, and let go there.
  xdotool({"keydown", "x", "sleep", "1.3"});
  EXPECT_TRUE(waitFor([&] { return enabledFlags() == QList<bool>{false, true, true}; }, 20s)) << configText().toStdString();
  TargetApp target;
  const bool targetUp = target.start(home.path());
  xdotool({"keyup", "x"});
  ASSERT_TRUE(targetUp) << "the target application did not take the focus";
  ASSERT_NO_FATAL_FAILURE(focusEditor());
  ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "the window did not come back";
  xdotool({"key", "x"});
  EXPECT_TRUE(waitFor([&] { return enabledFlags() == QList<bool>{true, true, true}; }, 20s))
      << "X pressed again did nothing: " << configText().toStdString();

  // Down when the tap leader takes the keyboard, let go under its grab.
  xdotool({"keydown", "x"});
  EXPECT_TRUE(waitFor([&] { return enabledFlags() == QList<bool>{false, true, true}; }, 20s)) << configText().toStdString();
  xdotool({"key", "ctrl+k"});
  xdotool({"keyup", "x"});
  xdotool({"key", "t"});
  ASSERT_TRUE(waitFor([&] { return lineCount(tapped) == 1; }, 20s)) << "the tap leader's binding did not run";
  ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "the window did not get the keyboard back";
  xdotool({"key", "x"});
  EXPECT_TRUE(waitFor([&] { return enabledFlags() == QList<bool>{true, true, true}; }, 20s))
      << "X pressed again did nothing: " << configText().toStdString();
}

// With a screen reader listening, the toolkit hands each key to the bus and
// in again once the bus answered, after the next keys came: keys typed
// quicker than that still act once each, a double tap of X included.
class KeyboardOnlyWithAScreenReaderTypingFast : public KeyboardOnly, public ::testing::WithParamInterface<int> {};

TEST_P(KeyboardOnlyWithAScreenReaderTypingFast, QuickKeysActOnceEach) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openWithBindings());
  FocusWatcher reader;
  xdotool({"key", "j"});
  ASSERT_TRUE(waitFor([&] { return targets(true) == QStringList{"Greeting"}; }, 20s)) << targets(true).join(", ").toStdString();
  // Off, down, off and on again, up: the first binding off, back on the first row.
  xdotool({"key", "--delay", QString::number(GetParam()), "x", "j", "x", "x", "k"});
  EXPECT_TRUE(waitFor([&] { return enabledFlags() == QList<bool>{false, true, true} && targets(true) == QStringList{"Greeting"}; },
                      20s))
      << targets(true).join(", ").toStdString() << ": " << configText().toStdString();
  // Nothing else followed once the keys were handed in again.
  xdotool({"key", "ctrl+f"});
  ASSERT_TRUE(focusSettlesOn(reader, named("Quick filter key bindings"))) << "Ctrl+F did not reach the filter";
  EXPECT_EQ(enabledFlags(), (QList<bool>{false, true, true})) << configText().toStdString();
  EXPECT_EQ(targets(true), QStringList{"Greeting"});
}

INSTANTIATE_TEST_SUITE_P(Reader, KeyboardOnlyWithAScreenReaderTypingFast, ::testing::Values(5, 80),
                         [](const auto& info) { return std::to_string(info.param) + "msApart"; });

// The default leader key's tap recorder keeps the keys off while it has the
// focus, also when it is cleared (BackSpace, its clear button), which writes
// the setting: another binding's tap leader, Ctrl+K, is recorded, not run.
TEST_F(KeyboardOnly, ClearingTheLeaderRecorderKeepsTheKeysOff) {
  const QString tapped = home.filePath("tapped.txt");
  addShellBinding({"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl"}, "t", tapped);
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  xdotool({"key", "ctrl+comma"});
  ASSERT_TRUE(waitFor([&] { return appWindow("General").has_value(); }, 20s)) << "no settings window";
  click(waitForNode("push button", "Change…", "General"));
  const QString sheet = "Default Leader Key";
  ASSERT_TRUE(waitFor([&] { return appWindow(sheet).has_value(); }, 20s)) << "no leader key sheet";
  const Node kind = waitForNode("combo box", "Hold as a leader key", sheet);
  click(kind);
  ASSERT_TRUE(waitFor([&] { return testatspi::read(testatspi::childrenOf(kind.object.get()).at(0)).showing; }))
      << "the kind's drop-down did not open";
  xdotool({"key", "Down", "Return"});
  ASSERT_TRUE(waitForNode("combo box", "Tap as a leader key", sheet).object) << "the tap form did not show";
  // The recorder by what it reads: empty, then what it recorded.
  const auto recorderReading = [&](const QString& reading) {
    std::optional<Node> found;
    EXPECT_TRUE(waitFor([&] {
      for (const Node& node : inside(sheet)) {
        if (node.showing && node.name == reading) found = node;
      }
      return found.has_value();
    }, 20s)) << "no recorder reads " << reading.toStdString();
    return found.value_or(Node{});
  };
  const QString recorded = "Ctrl+K";
  const Node empty = recorderReading("Record Shortcut");
  ASSERT_TRUE(empty.object);
  click(empty);
  ASSERT_TRUE(waitFor([] { return !spaceIsGrabbed(); })) << "the keys stayed on while the recorder has the focus";
  xdotool({"key", "ctrl+k"});
  ASSERT_TRUE(recorderReading(recorded).object);
  for (const QString& clear : {"BackSpace", "the clear button"}) {
    SCOPED_TRACE(clear.toStdString());
    ASSERT_TRUE(waitFor([&] { return QJsonDocument(preferences()).toJson().contains("carbonKeyCode"); }, 20s));
    const Node recorder = recorderReading(recorded);
    ASSERT_TRUE(recorder.object);
    click(recorder);
    ASSERT_TRUE(waitFor([] { return !spaceIsGrabbed(); })) << "the keys stayed on while the recorder has the focus";
    if (clear == "BackSpace") {
      xdotool({"key", "BackSpace"});
    } else {
      click(waitForNode("push button", "Clear shortcut", sheet));
    }
    // The cleared recorder is stored before the next key.
    ASSERT_TRUE(waitFor([&] { return !QJsonDocument(preferences()).toJson().contains("carbonKeyCode"); }, 20s));
    ASSERT_TRUE(recorderReading("Record Shortcut").object);
    xdotool({"key", "ctrl+k"});
    ASSERT_TRUE(recorderReading(recorded).object) << "Ctrl+K was not recorded";
  }
  // Recorded, the recorder lets go of the focus and the keys are on again.
  EXPECT_TRUE(waitFor([] { return spaceIsGrabbed(); })) << "the keys stayed off";
  EXPECT_EQ(lineCount(tapped), 0);
}

// Settings from the keyboard: its first focus and every stop have a name,
// the two "Never" boxes say what each is for, the drop-down is named by its
// label; Escape closes a sheet first, then the window.
TEST_F(KeyboardOnly, SettingsAreNamedAndEscapeClosesThem) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  FocusWatcher focus;
  xdotool({"key", "ctrl+comma"});
  std::optional<XWindow> settings;
  ASSERT_TRUE(waitFor([&] { return (settings = appWindow("General")).has_value(); }, 20s)) << "no settings window";
  // The key-bindings window may tell of its own first focus only now, after
  // the settings window is up: the focus that counts is the first one inside
  // the settings window (its frame is named after the pane).
  ASSERT_TRUE(waitFor([&] { return focus.focused() && windowOf(focus.focused()) == "General"; }))
      << "nothing in the settings window took the focus; the focus: "
      << (focus.focused() ? testatspi::read(focus.focused()).name.toStdString() : "none");
  EXPECT_EQ(testatspi::read(focus.focused()).name, "General");

  const std::vector<Node> stops = round(focus, "Tab", 60, true);
  ASSERT_FALSE(stops.empty());
  EXPECT_TRUE(unnamed(stops).isEmpty()) << "unnamed: " << unnamed(stops).join(", ").toStdString() << " in "
                                        << describe(stops).toStdString();
  QStringList boxes;
  for (const Node& stop : stops) {
    if (stop.role == "check box") {
      EXPECT_FALSE(boxes.contains(stop.name)) << "two check boxes called " << stop.name.toStdString();
      boxes << stop.name;
    }
    if (stop.role == "combo box") {
      EXPECT_EQ(labelsOf(stop.object.get()), QStringList{"Search Trigger"}) << "the drop-down showing "
                                                                             << stop.name.toStdString();
    }
  }
  EXPECT_EQ(countRole(stops, "combo box"), 1) << describe(stops).toStdString();

  // The Disabled Applications sheet: named when it opens, named throughout,
  // closed by Escape while the settings stay.
  const auto edit = std::find_if(stops.begin(), stops.end(), named("Edit Disabled Applications"));
  ASSERT_NE(edit, stops.end()) << describe(stops).toStdString();
  ASSERT_TRUE(edit->press());
  std::optional<XWindow> sheet;
  ASSERT_TRUE(waitFor([&] { return (sheet = appWindow("Disabled Applications")).has_value(); }, 20s)) << "no sheet";
  EXPECT_TRUE(focusSettlesOn(focus, named("Disabled Applications")))
      << "the sheet's first focus: " << testatspi::read(focus.focused()).role.toStdString();
  const std::vector<Node> sheetStops = round(focus, "Tab", 20, true);
  EXPECT_TRUE(unnamed(sheetStops).isEmpty()) << describe(sheetStops).toStdString();
  xdotool({"key", "Escape"});
  EXPECT_TRUE(waitFor([&] { return !appWindow("Disabled Applications").has_value(); })) << "Escape left the sheet open";
  EXPECT_TRUE(appWindow("General").has_value()) << "Escape in the sheet closed the settings too";
  ASSERT_TRUE(focusWindow(appWindow("General")->id));
  xdotool({"key", "Escape"});
  EXPECT_TRUE(waitFor([&] { return !appWindow("General").has_value(); })) << "Escape left the settings open";
}

}  // namespace
