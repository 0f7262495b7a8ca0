// Insert Text into a real text field of another process: typing through the
// layout in use, pasting through the clipboard with the user's contents back,
// terminals pasting with their own shortcut.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include "InsertTextServices.h"
#include "TargetApp.h"
#include "actions/InsertTextExecutor.h"
#include "support/BuildPaths.h"

using actions::InsertTextExecutor;
using testdesktop::TargetApp;
using testdesktop::waitFor;
using Info = Action::Kind::InsertTextInfo;

namespace {

using testdesktop::InsertTextServices;
using testdesktop::RecordingAlerts;

class InsertTextDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
    ASSERT_TRUE(target.waitUntilFrontmost());
    runtime = services.runtime();
  }
  void TearDown() override { QProcess::execute("setxkbmap", {"us"}); }

  bool waitUntilIdle() { return waitFor([&] { return !executor.isBusy(); }); }

  TargetApp target;
  InsertTextServices services;
  platform::linux_x11::QtPasteboard& pasteboard = services.pasteboard;
  RecordingAlerts& alerts = services.alerts;
  QStringList& failures = services.failures;
  InsertTextExecutor::Runtime runtime;
  InsertTextExecutor executor;
};

TEST_F(InsertTextDesktop, TypingLeavesTheCaretWhereTheMarkerStood) {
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
  executor.perform({Info::Mode::typing, QString::fromUtf8("ok\u00e9no")}, runtime);
  const QStringList alert{QString::fromUtf8(
      "Insert Text Failed|Typing mode cannot input \"\u00e9\". Use Pasting mode for that text.")};
  EXPECT_TRUE(waitFor([&] { return alerts.shown == alert; })) << alerts.shown.join('\n').toStdString();
  EXPECT_TRUE(waitFor([&] { return target.text() == "ok"; })) << target.text().toStdString();
}

TEST_F(InsertTextDesktop, PastingALargeTextBringsTheEarlierClipboardBack) {
  target.command("own-clipboard");
  ASSERT_TRUE(waitFor([&] { return pasteboard.types().contains("image/png"); }));
  const QJsonObject before = target.clipboardSeenByTarget();
  ASSERT_TRUE(before.contains("text/html"));

  QString text;
  while (text.size() < 100 * 1024) text += QString("line %1 of the pasted text\n").arg(text.size());
  executor.perform({Info::Mode::pasting, text + "{{cursor}}tail"}, runtime);
  ASSERT_TRUE(waitUntilIdle());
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
  QTimer::singleShot(10, [&] {
    executor.perform({Info::Mode::pasting, "second"}, runtime);
    secondStarted = true;
  });
  ASSERT_TRUE(waitFor([&] { return secondStarted; }));
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_TRUE(waitFor([&] { return target.text() == "first second"; })) << target.text().toStdString();
  const QJsonObject after = target.clipboardSeenByTarget();
  EXPECT_EQ(after.value("text/html"), before.value("text/html"))
      << after.value("text/html").toString().toStdString() << " / " << before.value("text/html").toString().toStdString();
}

// The user's clipboard is read as a pasting client reads it: what can be
// written back, one image encoding, within the size bound.
TEST_F(InsertTextDesktop, ACaptureReadsOnlyWhatCanBeWrittenBack) {
  using platform::linux_x11::X11ClipboardCapture;
  target.command("own-clipboard-image 640 480");
  ASSERT_TRUE(waitFor([&] { return pasteboard.string() == "earlier picture"; }));
  const platform::ClipboardContents all = X11ClipboardCapture::captureNow({});
  EXPECT_TRUE(all.complete);
  // The toolkit offers the picture in a dozen encodings, and TARGETS, MULTIPLE
  // and TIMESTAMP besides: one picture and the text are kept.
  EXPECT_EQ(all.formats.keys(), (QStringList{"image/png", "text/plain"}));
  EXPECT_EQ(all.formats.value("text/plain"), "earlier picture");
  EXPECT_EQ(QImage::fromData(all.formats.value("image/png"), "PNG").size(), QSize(640, 480));

  // Within a size bound the picture does not fit in, the text is kept.
  const platform::ClipboardContents bounded = X11ClipboardCapture::captureNow({std::chrono::seconds(5), 1000, {}});
  EXPECT_FALSE(bounded.complete);
  EXPECT_EQ(bounded.formats.keys(), QStringList{"text/plain"});
}

// The picture takes its owner a while to convert (a second on a busy
// machine, more than the app's five seconds on a machine as busy as some
// test runs): the capture waits for it, and the picture comes back. The bound
// here is generous, as this is about waiting for a slow owner, not the bound.
TEST_F(InsertTextDesktop, PastingAroundALargePictureBringsThePictureBack) {
  actions::InsertTextPlatform platform = services.platform();
  platform.captureTimeBound = std::chrono::seconds(60);
  runtime = actions::makeInsertTextRuntime(platform);
  // A clipboard this process still holds from an earlier run offers the same
  // text: let it go, so that the text read next is the target's.
  pasteboard.clearContents();
  target.command("own-clipboard-image 3840 2160");
  ASSERT_TRUE(waitFor([&] { return pasteboard.string() == "earlier picture"; }));
  executor.perform({Info::Mode::pasting, "over the picture"}, runtime);
  ASSERT_TRUE(waitFor([&] { return !executor.isBusy(); }, std::chrono::seconds(90)));
  EXPECT_TRUE(waitFor([&] { return target.text() == "over the picture"; })) << target.text().toStdString();
  EXPECT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();
  const QJsonObject after = target.clipboardSeenByTarget();
  EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(after.value("image/png").toString().toLatin1()), "PNG").size(),
            QSize(3840, 2160));
  EXPECT_EQ(QByteArray::fromBase64(after.value("text/plain").toString().toLatin1()), "earlier picture");
}

// Terminals take Ctrl+Shift+V: known by their desktop entry's category, or by
// the window class of one started without an entry.
TEST(InsertTextTerminal, TerminalsPasteWithCtrlShiftV) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  QTemporaryDir data;
  const QString applications = data.filePath("applications");
  QDir().mkpath(applications);
  QFile entry(applications + "/orvane-test-terminal.desktop");
  ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.write("[Desktop Entry]\nType=Application\nName=Test Terminal\nExec=" +
              QFile::encodeName(testsupport::builtProgram("desktop-target-app")) +
              "\nStartupWMClass=OrvaneTestTerminal\nCategories=System;TerminalEmulator;\n");
  entry.close();
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  qputenv("XDG_DATA_DIRS", data.path().toUtf8() + ":" + (dataDirs.isEmpty() ? "/usr/share" : dataDirs));

  struct Case {
    const char* name;
    QString windowClass;
  };
  const Case cases[] = {{"desktop entry in the category", "OrvaneTestTerminal"}, {"window class", "Alacritty"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TargetApp terminal({"--terminal", "--class", c.windowClass});
    ASSERT_TRUE(terminal.waitUntilFrontmost());
    InsertTextServices services;
    InsertTextExecutor executor;
    executor.perform({Info::Mode::pasting, "echo pasted"}, services.runtime());
    ASSERT_TRUE(waitFor([&] { return !executor.isBusy(); }));
    EXPECT_TRUE(waitFor([&] { return terminal.text() == "echo pasted"; })) << terminal.text().toStdString();
    EXPECT_TRUE(services.failures.isEmpty()) << services.failures.join(", ").toStdString();
  }
  qputenv("XDG_DATA_DIRS", dataDirs);
}

}  // namespace
