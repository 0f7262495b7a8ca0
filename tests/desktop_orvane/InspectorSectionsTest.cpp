// The inspector's Availability and After Running sections of the shipped app,
// set with the mouse as a person sets them, then checked where they matter:
// in the stored file, on screen, and in what a held Space sequence runs with
// a real application in front.
#include <gtest/gtest.h>

#include "desktop/KeyBindingsWindow.h"
#include "support/BuildPaths.h"

namespace {

using namespace orvanetest;

class InspectorSections : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
    marker = home.filePath("marker.txt");
  }

  // The stored binding whose shell command writes to `file`.
  QJsonObject storedWriting(const QString& file) {
    for (const auto& binding : listedWithCommandContaining(file)) return binding.value("raw").toObject();
    return {};
  }

  QString marker;
};

// "Only" with one application chosen in "Choose Application": the file keeps
// that application, the section names it, and the sequence runs with that
// application in front and not with another one in front.
TEST_F(InspectorSections, AvailabilityOnlyRunsTheBindingInTheChosenApplication) {
  // Two applications: the scoped one is a copy of the test application under
  // a name of its own, with a desktop entry that names it.
  const QString scopedProgram = home.filePath("scoped-target");
  ASSERT_TRUE(QFile::copy(testsupport::builtProgram("desktop-target-app"), scopedProgram));
  ASSERT_TRUE(QFile::setPermissions(scopedProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QString entries = home.filePath("data/applications");
  ASSERT_TRUE(QDir().mkpath(entries));
  {
    QFile entry(entries + "/scoped-target.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Scoped Target\nExec=%1\n")
                    .arg(scopedProgram)
                    .toUtf8());
  }
  addShellBinding("g", marker, "Greeting");
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  ASSERT_TRUE(waitFor([&] { return inspectedCommand().contains("marker.txt"); })) << inspectedCommand().toStdString();

  ASSERT_NO_FATAL_FAILURE(choose("Scope", "Only"));
  click(waitForNode("push button", "Add scoped application"));
  ASSERT_TRUE(waitFor([&] { return appWindow("Choose Application").has_value(); }, 20s)) << "no application chooser";
  ASSERT_TRUE(focusWindow(appWindow("Choose Application")->id));
  xdotool({"type", "--delay", "30", "scoped"});
  ASSERT_TRUE(waitFor([&] { return find("list item", "Scoped Target", "Choose Application").has_value(); }))
      << "the chooser does not list the application";
  xdotool({"key", "Return"});

  const QString entryPath = entries + "/scoped-target.desktop";
  EXPECT_TRUE(waitFor([&] {
    const QJsonObject only = storedWriting("marker.txt").value("applicationScope").toObject().value("only").toObject();
    return only.value("paths").toArray() == QJsonArray{entryPath};
  }, 20s)) << "the file keeps another scope: " << configText().toStdString();
  EXPECT_TRUE(waitFor([&] { return find("list item", "Scoped Target").has_value(); }))
      << "the section does not list the chosen application";
  EXPECT_TRUE(waitFor([&] { return find("label", "Available in Scoped Target").has_value(); }))
      << "the section's help does not name the application";
  ASSERT_NO_FATAL_FAILURE(closeEditor());

  // Another application in front first: nothing runs there. Then the scoped
  // one: the binding runs, once (a run in the other one would make it two).
  {
    TargetApp other;
    ASSERT_TRUE(other.start(home.path())) << "the other application did not take the focus";
    holdSpaceAndType("g");
  }
  TargetApp scoped;
  ASSERT_TRUE(scoped.start(home.filePath("data"), scopedProgram)) << "the scoped application did not take the focus";
  holdSpaceAndType("g");
  ASSERT_TRUE(waitFor([&] { return lineCount(marker) >= 1; })) << "the binding did not run in its application";
  holdSpaceAndType("g");
  EXPECT_TRUE(waitFor([&] { return lineCount(marker) >= 2; })) << "the binding ran once only in its application";
  EXPECT_EQ(lineCount(marker), 2) << "the binding also ran in the other application";
}

// "Keep listening after G" for Space, G, H: the file stores the level, the
// section shows it, and with Space still held one more H runs the binding
// again, which it does not while the binding returns to the top level.
TEST_F(InspectorSections, AfterRunningKeepsListeningAfterTheChosenKeys) {
  addShellBinding("g,h", marker, "Twice");
  ASSERT_NO_FATAL_FAILURE(startApp());
  {
    TargetApp target;
    ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
    holdSpaceAndType("ghh");
    ASSERT_TRUE(waitFor([&] { return lineCount(marker) >= 1; })) << "the binding did not run";
  }

  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Twice"));
  ASSERT_TRUE(waitFor([&] { return shownEntry("Continue") == "Return to top level"; }))
      << "\"Continue\" shows " << shownEntry("Continue").toStdString();
  EXPECT_EQ(entriesOf("Continue"), (QStringList{"Return to top level", "Keep listening after G", "Keep listening after G H"}));
  ASSERT_NO_FATAL_FAILURE(choose("Continue", "Keep listening after G"));
  EXPECT_TRUE(waitFor([&] {
    return storedWriting("marker.txt").value("holdContinuationIndexAfterAction").toInt(0) == -2;
  }, 20s)) << "the file keeps another level: " << configText().toStdString();
  ASSERT_NO_FATAL_FAILURE(closeEditor());

  const int before = lineCount(marker);
  EXPECT_EQ(before, 1) << "one more H ran the binding again while it returned to the top level";
  TargetApp target;
  ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  holdSpaceAndType("ghh");
  EXPECT_TRUE(waitFor([&] { return lineCount(marker) == before + 2; }))
      << "one more H did not run the binding again: " << lineCount(marker) - before << " run(s)";
}

}  // namespace
