// Insert Text into a real text field of another process: typing through the
// layout in use, pasting through the clipboard with the user's contents back.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "TargetApp.h"
#include "actions/InsertTextExecutor.h"
#include "actions/InsertTextRuntime.h"
#include "platform/Alerts.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11ClipboardRequests.h"
#include "platform/linux/X11KeyTyper.h"
#include "platform/linux/XTestKeyEventPoster.h"

using actions::InsertTextExecutor;
using testdesktop::TargetApp;
using testdesktop::waitFor;
using Info = Action::Kind::InsertTextInfo;

namespace {

// Stores each alert as "title|message", so a test can compare a whole alert with one string and
// see from the list's length that no further alert came.
class RecordingAlerts : public platform::Alerts {
 public:
  QStringList shown;
  void showCriticalAlert(const QString& title, const QString& message) override { shown << title + "|" + message; }
};

// Google Test builds a new fixture for each test, so recorded alerts and failures start empty.
// Members are destroyed in reverse order of declaration: the executor and the runtime go first,
// while the pasteboard, poster, typer and alerts that the runtime was built from still exist. Keep
// that order when adding members.
class InsertTextDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here skips the test body, so no keys are sent outside the test desktop or
    // before the target is in front.
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
    ASSERT_TRUE(target.waitUntilFrontmost());
    // The last two callbacks only note which step failed; a test that expects a clean run checks
    // that the list stayed empty.
    runtime = actions::makeInsertTextRuntime({pasteboard, poster, typer, requests, alerts, [] { return false; }, [] {},
                                              [this] { failures << "keystroke"; },
                                              [this] { failures << "restore"; }});
  }
  // The layout belongs to the X server and outlives the test, so it is reset here, which also runs
  // after a failed assertion.
  void TearDown() override { QProcess::execute("setxkbmap", {"us"}); }

  // This covers the executor's side only. The target handles its input in another process, so
  // tests still wait for its text afterwards.
  bool waitUntilIdle() { return waitFor([&] { return !executor.isBusy(); }); }

  TargetApp target;
  platform::linux_x11::QtPasteboard pasteboard;
  platform::linux_x11::XTestKeyEventPoster poster;
  platform::linux_x11::X11KeyTyper typer;
  platform::linux_x11::X11ClipboardRequests requests;
  RecordingAlerts alerts;
  QStringList failures;
  InsertTextExecutor::Runtime runtime;
  InsertTextExecutor executor;
};

TEST_F(InsertTextDesktop, TypingLeavesTheCaretWhereTheMarkerStood) {
  // The marker itself is not typed: "ab" arrives and the caret ends at 1, between the two letters.
  executor.perform({Info::Mode::typing, "a{{cursor}}b"}, runtime);
  EXPECT_TRUE(waitFor([&] { return target.text() == "ab" && target.cursor() == 1; }))
      << target.text().toStdString() << " @" << target.cursor();
  EXPECT_TRUE(failures.isEmpty());
}

TEST_F(InsertTextDesktop, TypingWritesTheTextAsWrittenOnAnotherLayout) {
  // German: y and z trade places, @ is AltGr+Q, and shifted digits differ.
  ASSERT_EQ(QProcess::execute("setxkbmap", {"de"}), 0);
  const QString text = "Yz@ {[x]}~ \"Quote\" 1+2=3? a_b/c\\d";
  executor.perform({Info::Mode::typing, text}, runtime);
  EXPECT_TRUE(waitFor([&] { return target.text() == text; })) << target.text().toStdString();
}

TEST_F(InsertTextDesktop, TypingStopsAtACharacterWithoutAKey) {
  // The text is typed up to the first character without a key: "ok" arrives, while the é and the
  // "no" after it do not.
  executor.perform({Info::Mode::typing, QString::fromUtf8("ok\u00e9no")}, runtime);
  // Checked without waiting, so the alert has to be raised before perform returns.
  EXPECT_EQ(alerts.shown, QStringList{QString::fromUtf8(
                              "Insert Text Failed|Typing mode cannot input \"\u00e9\". Use Pasting mode for that text.")});
  EXPECT_TRUE(waitFor([&] { return target.text() == "ok"; })) << target.text().toStdString();
}

TEST_F(InsertTextDesktop, PastingALargeTextBringsTheEarlierClipboardBack) {
  target.command("own-clipboard");
  // The target takes the clipboard in its own time; a snapshot taken before the image is offered
  // could show the previous contents.
  ASSERT_TRUE(waitFor([&] { return pasteboard.types().contains("image/png"); }));
  const QJsonObject before = target.clipboardSeenByTarget();
  // Without this check, a format missing both before and after would compare as equal below.
  ASSERT_TRUE(before.contains("text/html"));

  // Each line carries the length reached so far (the first says 0, the next 26), so lines differ
  // and a lost or swapped piece would show. The loop ends at 102400 characters or slightly more.
  QString text;
  while (text.size() < 100 * 1024) text += QString("line %1 of the pasted text\n").arg(text.size());
  executor.perform({Info::Mode::pasting, text + "{{cursor}}tail"}, runtime);
  ASSERT_TRUE(waitUntilIdle());
  // The caret belongs before "tail", four characters short of the end.
  EXPECT_TRUE(waitFor([&] { return target.text() == text + "tail" && target.cursor() == text.size(); }))
      << target.text().size() << " @" << target.cursor();
  EXPECT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();

  const QJsonObject after = target.clipboardSeenByTarget();
  for (const char* format : {"text/html", "text/plain", "image/png"}) {
    EXPECT_EQ(after.value(format), before.value(format)) << format;
  }
}

TEST_F(InsertTextDesktop, PastingWorksWhereTheLayoutMovesTheLetterV) {
  // Dvorak: the US V position types K, so the shortcut must follow the letter.
  ASSERT_EQ(QProcess::execute("setxkbmap", {"us", "-variant", "dvorak"}), 0);
  executor.perform({Info::Mode::pasting, "pasted"}, runtime);
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_TRUE(waitFor([&] { return target.text() == "pasted"; })) << target.text().toStdString();
}

TEST_F(InsertTextDesktop, RunsStartedTenMillisecondsApartBothLandAndTheClipboardComesBack) {
  target.command("own-clipboard");
  ASSERT_TRUE(waitFor([&] { return pasteboard.types().contains("text/html"); }));
  const QJsonObject before = target.clipboardSeenByTarget();
  executor.perform({Info::Mode::pasting, "first "}, runtime);
  bool secondStarted = false;
  // Starts the second run from the event loop, shortly after the first perform call has returned.
  QTimer::singleShot(10, [&] {
    executor.perform({Info::Mode::pasting, "second"}, runtime);
    secondStarted = true;
  });
  // Must come before the idle wait: the executor could be idle between the two runs, and the test
  // would then go on too early.
  ASSERT_TRUE(waitFor([&] { return secondStarted; }));
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_TRUE(waitFor([&] { return target.text() == "first second"; })) << target.text().toStdString();
  const QJsonObject after = target.clipboardSeenByTarget();
  // The contents from before both runs must return, not the "first " that the first run put there.
  EXPECT_EQ(after.value("text/html"), before.value("text/html"))
      << after.value("text/html").toString().toStdString() << " / " << before.value("text/html").toString().toStdString();
}

}  // namespace
