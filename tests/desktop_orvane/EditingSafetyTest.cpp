// The key-bindings window used beside orvane-cli, as people and assistants
// use them together: what the tool writes while the window edits, asks or
// undoes stays; a save the disk refuses is reported and the window shows the
// file; undo keeps its steps through the app's own bookkeeping and keeps
// separate edits apart. Every step waits for what a person would see, bounded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "desktop/KeyBindingsWindow.h"
#include "support/BuildPaths.h"

namespace {

using namespace orvanetest;

class EditingSafety : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
    marker = home.filePath("marker.txt");
    addShellBinding("g", marker, "Greeting");
    addShellBinding("h", home.filePath("other.txt"), "Farewell");
    ASSERT_NO_FATAL_FAILURE(startApp());
  }

  // Types `text` over the inspector's Description field.
  void typeDescription(const QString& text) {
    std::optional<testatspi::Node> field;
    ASSERT_TRUE(waitFor([&] { return (field = find("text", "Description")).has_value(); })) << "no Description field";
    click(*field);
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", text});
  }
  std::optional<bool> greetingEnabled() {
    const auto found = listedWithCommandContaining("marker.txt");
    if (found.size() != 1) return std::nullopt;
    return found[0].value("enabled").toBool();
  }

  QString marker;
};

// The tool adds a binding while the paste's duplicate question is open:
// "Replace" keeps it, and Ctrl+Z takes back the paste alone.
TEST_F(EditingSafety, APasteAnsweredAfterTheToolAddedKeepsTheToolsBinding) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  xdotool({"key", "ctrl+c"});
  // The binding changed after the copy, so that pasting it back shows.
  ASSERT_NO_FATAL_FAILURE(typeDescription("Changed"));
  ASSERT_TRUE(waitFor([&] { return configText().contains("Changed"); }, 20s));
  ASSERT_NO_FATAL_FAILURE(clickRow("Changed"));
  xdotool({"key", "ctrl+v"});
  ASSERT_TRUE(waitFor([&] { return box().has_value(); })) << "no duplicate question";

  addShellBinding("k", home.filePath("tool.txt"), "Added by the tool");
  ASSERT_TRUE(waitFor([&] { return targets().contains("Added by the tool"); }, 20s))
      << "the window never heard of the tool's binding: " << targets().join(", ").toStdString();
  ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());  // Replace
  ASSERT_TRUE(waitFor([&] { return targets().contains("Greeting"); }, 20s))
      << "the paste did not replace the binding: " << targets().join(", ").toStdString();
  EXPECT_TRUE(waitFor([&] { return configText().contains("Greeting") && !configText().contains("Changed"); }, 20s));
  EXPECT_EQ(listedWithCommandContaining("tool.txt").size(), 1u) << "the paste wrote away the tool's binding";
  EXPECT_TRUE(targets().contains("Added by the tool")) << targets().join(", ").toStdString();

  ASSERT_NO_FATAL_FAILURE(focusEditor());
  xdotool({"key", "ctrl+z"});
  EXPECT_TRUE(waitFor([&] { return configText().contains("Changed"); }, 20s)) << "Ctrl+Z did not undo the paste";
  EXPECT_EQ(listedWithCommandContaining("tool.txt").size(), 1u) << "Ctrl+Z put back a list without the tool's binding";
  EXPECT_EQ(listedWithCommandContaining("other.txt").size(), 1u);
}

// A save the disk refuses is reported by a notification, and the window goes
// back to what the file holds.
TEST_F(EditingSafety, AFailedSaveIsReportedAndTheWindowShowsTheFile) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_TRUE(waitFor([&] { return targets().contains("Farewell"); }));
  testdesktop::notificationSummaries();  // the history from here on
  const auto failing = savesFail();
  ASSERT_FALSE(HasFailure());
  const QByteArray before = configText().toUtf8();

  ASSERT_NO_FATAL_FAILURE(clickRow("Farewell"));
  xdotool({"key", "Delete"});
  ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
  EXPECT_TRUE(waitFor([&] { return testdesktop::notificationSummaries().contains("Orvane Configuration Not Saved"); },
                      20s))
      << "no notice of the failed save: " << testdesktop::notificationSummaries().join(", ").toStdString();
  EXPECT_TRUE(waitFor([&] { return targets().contains("Farewell"); }, 20s))
      << "the window kept a deletion the file never got: " << targets().join(", ").toStdString();
  EXPECT_EQ(configText().toUtf8(), before);
}

// Another application coming to the front makes the app note it (a write of
// its own bookkeeping): the window's undo steps stay. Two edits of one field
// with the focus elsewhere in between are two steps, while the keystrokes of
// one are one.
TEST_F(EditingSafety, UndoKeepsItsStepsAndKeepsSeparateEditsApart) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  xdotool({"key", "x"});
  ASSERT_TRUE(waitFor([&] { return greetingEnabled() == false; }, 20s)) << "x did not disable the binding";

  {
    TargetApp target;
    ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
    ASSERT_TRUE(waitFor([&] { return configText().contains("desktop-target-app"); }, 20s))
        << "the app did not note the application in front";
  }
  ASSERT_NO_FATAL_FAILURE(focusEditor());
  xdotool({"key", "ctrl+z"});
  EXPECT_TRUE(waitFor([&] { return greetingEnabled() == true; }, 20s))
      << "Ctrl+Z did nothing after another application came to the front";

  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  ASSERT_NO_FATAL_FAILURE(typeDescription("First"));
  ASSERT_TRUE(waitFor([&] { return configText().contains("First"); }, 20s));
  ASSERT_NO_FATAL_FAILURE(clickRow("First"));
  ASSERT_NO_FATAL_FAILURE(typeDescription("Second"));
  ASSERT_TRUE(waitFor([&] { return configText().contains("Second"); }, 20s));
  ASSERT_NO_FATAL_FAILURE(clickRow("Second"));  // Ctrl+Z in the field would be the field's own
  xdotool({"key", "ctrl+z"});
  EXPECT_TRUE(waitFor([&] { return configText().contains("\"First\""); }, 20s))
      << "one Ctrl+Z went back past the first edit: " << targets().join(", ").toStdString();
  ASSERT_NO_FATAL_FAILURE(clickRow("First"));
  xdotool({"key", "ctrl+z"});
  EXPECT_TRUE(waitFor([&] { return configText().contains("\"Greeting\""); }, 20s))
      << "the keystrokes of one edit were more than one step: " << targets().join(", ").toStdString();
}

// Window edits alternating with tool additions, three tools writing at once
// beside the window, the focus going to another application now and then,
// and pastes answered with "Replace": nothing is lost.
// ORVANE_EDITING_SOAK_COUNT sets the rounds (a modest default for the suite).
TEST_F(EditingSafety, AlternatingWindowEditsAndToolAddsLoseNothing) {
  const int rounds = qEnvironmentVariableIsSet("ORVANE_EDITING_SOAK_COUNT")
                         ? qEnvironmentVariableIntValue("ORVANE_EDITING_SOAK_COUNT")
                         : 6;
  constexpr int tools = 3;
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  // Four trigger keys from the round and the tool, none a prefix of another
  // or of the window's bindings.
  const auto triggerKeys = [](int n) {
    const QString letters = QStringLiteral("abcdefijklmnopqrstuvwyz");
    QStringList keys{QString(QChar(u'q'))};
    for (int i = 0; i < 3; ++i) {
      keys << QString(letters[n % letters.size()]);
      n /= static_cast<int>(letters.size());
    }
    return keys.join(',');
  };
  QStringList added;  // what the tools reported added
  bool enabled = true;
  int pastes = 0, focusChanges = 0;
  for (int round = 0; round < rounds; ++round) {
    const bool paste = round % 5 == 4;
    if (paste) {
      // Copy the binding and paste it back: the duplicate question stays open
      // while the tools write.
      xdotool({"key", "ctrl+c"});
      xdotool({"key", "ctrl+v"});
      ASSERT_TRUE(waitFor([&] { return box().has_value(); })) << "no duplicate question in round " << round;
    }
    std::vector<std::unique_ptr<QProcess>> running;
    for (int t = 0; t < tools; ++t) {
      const QString tag = QStringLiteral("soak-%1-%2").arg(round).arg(t);
      auto tool = std::make_unique<QProcess>();
      tool->setProcessEnvironment(env);
      tool->setProperty("tag", tag);
      tool->start(testsupport::builtProgram("orvane-cli"),
                  {"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys",
                   triggerKeys(round * tools + t), "--run-shell-command", "echo " + tag, "--description", tag});
      running.push_back(std::move(tool));
    }
    if (paste) {
      for (auto& tool : running) ASSERT_TRUE(tool->waitForFinished(60000));
      ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
      ++pastes;
    } else {
      // The window's edit, while the tools write.
      ASSERT_TRUE(editor() && focusIsIn(editor()->id)) << "the window lost the focus in round " << round;
      xdotool({"key", "x"});
      enabled = !enabled;
    }
    for (auto& tool : running) {
      ASSERT_TRUE(tool->state() == QProcess::NotRunning || tool->waitForFinished(60000));
      if (tool->exitCode() == 0) {
        added << tool->property("tag").toString();
      } else {
        ADD_FAILURE() << "orvane-cli failed in round " << round << ": " << tool->readAllStandardError().constData();
      }
    }
    ASSERT_TRUE(waitFor([&] { return greetingEnabled() == enabled; }, 20s))
        << "the window's edit of round " << round << " did not reach the file";
    if ((round + 1) % 50 == 0) {
      std::printf("[ soak     ] %d rounds, %lld tool additions so far\n", round + 1, static_cast<long long>(added.size()));
      std::fflush(stdout);
    }
    if (round % 7 == 3) {
      // Another application comes to the front and the focus comes back.
      TargetApp target;
      ASSERT_TRUE(target.start(home.path()));
      target.stop();
      ASSERT_NO_FATAL_FAILURE(focusEditor());
      ++focusChanges;
    }
  }
  // Once every write is in, the file holds every binding the tools reported
  // added, once, and the window's last state.
  QStringList found;
  ASSERT_TRUE(waitFor([&] {
    found.clear();
    for (const auto& value : listed()) {
      const QString description = descriptionOf(value.toObject());
      if (description.startsWith("soak-")) found << description;
    }
    return found.size() >= added.size();
  }, 30s)) << found.size() << " of " << added.size() << " tool bindings in the file";
  QStringList missing;
  for (const QString& tag : added) {
    if (found.count(tag) != 1) missing << tag;
  }
  EXPECT_TRUE(missing.isEmpty()) << "lost or doubled: " << missing.join(", ").toStdString();
  EXPECT_EQ(found.size(), added.size());
  EXPECT_EQ(greetingEnabled(), enabled);
  EXPECT_EQ(listedWithCommandContaining("other.txt").size(), 1u);
  std::printf("[ soak     ] %d rounds: %lld tool additions, %d window edits, %d pastes, %d focus changes\n", rounds,
              static_cast<long long>(added.size()), rounds - pastes, pastes, focusChanges);
}

}  // namespace
